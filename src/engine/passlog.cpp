/*
 * Appends log lines to one file per day under the program folder's logs directory. Each line is
 * prefixed "E " for the error pane or "P " for the process pane, and a mutex keeps concurrent
 * writers whole.
 */
#include "passlog.h"

#include "config/programfolder.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>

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
    // The date is read on every call, so lines written after midnight go to the next day's file.
    const QString path = filePathFor(QDate::currentDate());
    const QByteArray bytes =
        (pane == LogPane::Error ? QByteArrayLiteral("E ") : QByteArrayLiteral("P ")) + line.toUtf8() + '\n';

    QMutexLocker lock(&fileMutex());
    // Made on every append, so a logs folder deleted while running is made again.
    QDir().mkpath(QDir(programFolder()).filePath(QStringLiteral("logs")));
    QFile file(path);
    // When the file cannot be opened, the line is dropped without any error.
    if (file.open(QIODevice::WriteOnly | QIODevice::Append))
        file.write(bytes);
}

} // namespace kgw
