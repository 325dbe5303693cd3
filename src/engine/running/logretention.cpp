/*
 * Deletes daily log files whose name dates them before today minus the kept days, first at start()
 * and then on a 24-hour timer; removeOldLogs() can also run alone with any given day.
 */
#include "logretention.h"

#include "config/programfolder.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTimer>

namespace kgw {

LogRetention::LogRetention(PassHost &host, int keepDays, QObject *parent)
    : QObject(parent), m_host(host), m_keepDays(keepDays)
{
    m_daily = new QTimer(this);
    // 86,400,000 ms, within an int.
    m_daily->setInterval(24 * 60 * 60 * 1000);
    connect(m_daily, &QTimer::timeout, this, [this] { removeOldLogs(); });
}

void LogRetention::start()
{
    removeOldLogs();
    m_daily->start();
}

int LogRetention::removeOldLogs(const QDate &today)
{
    // Anchored, so names the wildcard lets through, such as a suffix after the date, are skipped.
    static const QRegularExpression dailyName(QStringLiteral("^kovragw-(\\d{4}-\\d{2}-\\d{2})\\.log$"));
    // With keepDays 7, a file dated exactly seven days back is kept and one dated eight days back
    // is removed.
    const QDate oldestKept = today.addDays(-m_keepDays);
    const QDir logs(programFilePath(QStringLiteral("logs")));
    int removed = 0;
    // The day comes from the name, which PassLog chose by the day the lines were written; a file's time can change.
    for (const QString &name : logs.entryList({QStringLiteral("kovragw-*.log")}, QDir::Files)) {
        const QRegularExpressionMatch match = dailyName.match(name);
        if (!match.hasMatch())
            continue;
        const QDate day = QDate::fromString(match.captured(1), u"yyyy-MM-dd");
        // A name such as month 13 matches the pattern but gives an invalid date, so it is kept.
        if (!day.isValid() || day >= oldestKept)
            continue;
        QFile file(logs.filePath(name));
        if (file.remove())
            ++removed;
        else
            m_host.logError(QStringLiteral(" Error : cannot remove the old log file %1: %2")
                                .arg(QDir::toNativeSeparators(file.fileName()), file.errorString()));
    }
    // Nothing is logged when no file went.
    if (removed > 0)
        m_host.logProcess(QStringLiteral(" Removed %1 daily log file(s) older than %2 days")
                              .arg(formatCount(removed), QString::number(m_keepDays)));
    return removed;
}

} // namespace kgw
