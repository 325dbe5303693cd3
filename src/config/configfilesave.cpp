#include "configfilesave.h"

#include "error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace kgw {

namespace {

// Replaces `target` whole with `bytes`: a temporary file beside it (created for the owner only), flushed to disk,
// then renamed over it. A file the program replaces keeps its owner where the program may give it, so an
// administrator saving a service's settings does not lock the service out of them.
void replaceWhole(const QString &target, const QByteArray &bytes)
{
    const QFileInfo info(target);
    QTemporaryFile temp(info.dir().filePath(QLatin1Char('.') + info.fileName() + QStringLiteral(".XXXXXX")));
    temp.setAutoRemove(false);
    if (!temp.open())
        throw ConfigError(
            QStringLiteral("Cannot create a temporary file beside \"%1\". %2").arg(target, temp.errorString()), target);
    const QString tempPath = temp.fileName();
    bool written = temp.write(bytes) == bytes.size() && temp.flush() && ::fsync(temp.handle()) == 0;
    QString error = temp.errorString();
    if (written) {
        struct stat old;
        if (::stat(QFile::encodeName(target).constData(), &old) == 0) {
            // Refused for an ordinary user, who owns the file already: nothing to keep then.
            [[maybe_unused]] const int kept = ::fchown(temp.handle(), old.st_uid, old.st_gid);
        }
        if (::fchmod(temp.handle(), S_IRUSR | S_IWUSR) != 0) {
            written = false;
            error = QString::fromLocal8Bit(std::strerror(errno));
        }
    }
    temp.close();
    if (written && std::rename(QFile::encodeName(tempPath).constData(), QFile::encodeName(target).constData()) != 0) {
        written = false;
        error = QString::fromLocal8Bit(std::strerror(errno));
    }
    if (!written) {
        QFile::remove(tempPath);
        throw ConfigError(QStringLiteral("Cannot write file \"%1\". %2").arg(target, error), target);
    }
}

} // namespace

void SaveConfigFile(const QString &path, const QByteArray &bytes, bool keepBackup)
{
    if (keepBackup && QFileInfo::exists(path)) {
        QFile current(path);
        if (!current.open(QIODevice::ReadOnly))
            throw ConfigError(QStringLiteral("Cannot read \"%1\" to keep a backup of it; nothing was saved. %2")
                                  .arg(path, current.errorString()),
                              path);
        const QByteArray previous = current.readAll();
        current.close();
        const QString backup = path + QStringLiteral(".bak");
        try {
            replaceWhole(backup, previous);
        } catch (const ConfigError &e) {
            throw ConfigError(
                QStringLiteral("Cannot keep a backup of \"%1\"; nothing was saved. %2").arg(path, e.message()), path);
        }
    }
    replaceWhole(path, bytes);
}

} // namespace kgw
