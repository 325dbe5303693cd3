#include "passwordfile.h"

#include "error.h"
#include "programfolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kgw {

namespace {

// "The password file "P" (KovraConfig/PASSWORD_FILE) <fault>", as every refusal of a password file reads.
ConfigError fault(const QString &path, const QString &element, const QString &what)
{
    return ConfigError(QStringLiteral("The password file \"%1\" (%2) %3").arg(path, element, what), path, element);
}

QString systemReason()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

} // namespace

QString LocatePasswordFile(const QString &name, const QString &element)
{
    if (QDir::isAbsolutePath(name))
        return QDir::cleanPath(name);
    QStringList tried;
    const QString credentials = qEnvironmentVariable("CREDENTIALS_DIRECTORY");
    if (!credentials.isEmpty()) {
        const QString path = QDir(credentials).filePath(name);
        if (QFileInfo::exists(path))
            return path;
        tried << path;
    }
    const QString path = programFilePath(name);
    if (QFileInfo::exists(path))
        return path;
    tried << path;
    throw fault(name, element, QStringLiteral("does not exist; looked for ") + tried.join(QStringLiteral(" and ")));
}

QString ReadPasswordFile(const QString &path, const QString &element)
{
    const QByteArray native = QFile::encodeName(path);
    // Opened first, then examined: what is checked is the file that is read, even if the name is replaced meanwhile.
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw fault(path, element, QStringLiteral("cannot be read: ") + systemReason());
    struct FileCloser {
        int fd;
        ~FileCloser() { ::close(fd); }
    } closer{fd};
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        throw fault(path, element, QStringLiteral("is not a regular file"));
    // A password that anyone on the machine may read is no longer kept apart; the owner must say so by fixing it.
    if (info.st_mode & (S_IRGRP | S_IROTH))
        throw fault(path, element,
                    QStringLiteral("may be read by others than its owner (mode %1); make it readable by its owner "
                                   "only (chmod 600)")
                        .arg(info.st_mode & 0777, 4, 8, QLatin1Char('0')));
    // The first line is all that is wanted; a password file is small, anything beyond a few kilobytes is not one.
    QByteArray bytes(4096, Qt::Uninitialized);
    qsizetype filled = 0;
    while (filled < bytes.size()) {
        const ssize_t got = ::read(fd, bytes.data() + filled, size_t(bytes.size() - filled));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw fault(path, element, QStringLiteral("cannot be read: ") + systemReason());
        if (got == 0)
            break;
        filled += got;
        if (bytes.left(filled).contains('\n'))
            break;
    }
    bytes.truncate(filled);
    const qsizetype end = bytes.indexOf('\n');
    if (end < 0 && filled == 4096)
        throw fault(path, element,
                    QStringLiteral("has no line end in its first 4096 bytes; its first line is the password"));
    QByteArray line = end < 0 ? bytes : bytes.left(end);
    if (line.endsWith('\r'))
        line.chop(1);
    if (line.isEmpty())
        throw fault(path, element, QStringLiteral("holds no password: its first line is the password"));
    return QString::fromUtf8(line);
}

} // namespace kgw
