#include "passlog.h"

#include "config/programfolder.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace kgw {

namespace {
// Lines from the window's thread and a worker must not interleave within one write.
QMutex &fileMutex()
{
    static QMutex mutex;
    return mutex;
}
} // namespace

QString PassLog::filePathFor(const QDate &day)
{
    return QDir(programFolder()).filePath(QStringLiteral("logs/kovragw-%1.log").arg(day.toString(u"yyyy-MM-dd")));
}

void PassLog::append(LogPane pane, const QString &line)
{
    const QByteArray bytes =
        (pane == LogPane::Error ? QByteArrayLiteral("E ") : QByteArrayLiteral("P ")) + line.toUtf8() + '\n';

    // Straight through the platform: a pass writes lines for every record it moves. The file stays open for a second
    // at most: which file it is can change with the day, and a file moved or removed meanwhile is made again.
    QMutexLocker lock(&fileMutex());
    static qint64 second = -1;
    static QString folder;
    static int fd = -1;
    const qint64 now = QDateTime::currentMSecsSinceEpoch() / 1000;
    if (fd < 0 || now != second || programFolder() != folder) {
        if (fd >= 0)
            ::close(fd);
        second = now;
        folder = programFolder();
        const QByteArray path = QFile::encodeName(filePathFor(QDate::currentDate()));
        const int flags = O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC;
        fd = ::open(path.constData(), flags, 0666);
        if (fd < 0 && errno == ENOENT) { // the logs folder is made by the first line that needs it
            QDir().mkpath(QDir(folder).filePath(QStringLiteral("logs")));
            fd = ::open(path.constData(), flags, 0666);
        }
    }
    if (fd < 0)
        return;
    for (qsizetype written = 0; written < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        written += n;
    }
}

} // namespace kgw
