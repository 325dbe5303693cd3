#pragma once

// Writing gwconfig.xml: it holds database passwords, so the file and its backup are readable and writable by their
// owner only, and each is replaced whole through a temporary file in the same folder, so a crash or a full disk
// leaves the previous file (and the previous backup) as they were.

#include <QByteArray>
#include <QString>

namespace kgw {

// Writes `bytes` to `path`. With `keepBackup` and an existing file, its current bytes first become path + ".bak"
// (copied into a temporary file that is then renamed over the old backup); when that fails nothing is written.
// Throws ConfigError naming the file and the reason.
void SaveConfigFile(const QString &path, const QByteArray &bytes, bool keepBackup);

} // namespace kgw
