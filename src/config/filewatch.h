#pragma once

// Whether a small file (gwconfig.xml) changed since it was last looked at, mostly at the cost of one stat(): its file,
// size and modification time are compared, and while that time is recent enough for a second write to have left it
// as it was (file times move in steps of a few milliseconds), its bytes are compared too.

#include <QByteArray>
#include <QString>

#include <sys/stat.h>

namespace kgw {

class FileWatch {
public:
    // True at the first call, and when the file at `path` (or `path` itself) differs from what the call before saw.
    bool changed(const QString &path);

private:
    bool m_seen = false;
    QString m_path;
    bool m_exists = false;
    struct stat m_info {};
    QByteArray m_bytes; // kept while the modification time is recent
};

} // namespace kgw
