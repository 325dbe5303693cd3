/*
 * Stamps log messages with the local time, then sends each line both to its pane through logLine
 * and to the day's log file. logUnstamped does the same without a stamp.
 */
#include "passhost.h"

#include "passlog.h"

#include <QDateTime>
#include <QLocale>

namespace kgw {

void PassHost::logProcess(const QString &message)
{
    const QString line = getCurrStrDateTIme() + message;
    logLine(LogPane::Process, line);
    fileLine(LogPane::Process, line);
}

void PassHost::logError(const QString &message)
{
    const QString line = getCurrStrDateTIme() + message;
    logLine(LogPane::Error, line);
    fileLine(LogPane::Error, line);
}

void PassHost::logUnstamped(LogPane pane, const QString &line)
{
    logLine(pane, line);
    fileLine(pane, line);
}

void PassHost::fileLine(LogPane pane, const QString &line)
{
    PassLog::append(pane, line);
}

QString getCurrStrDateTIme()
{
    // The date is written day, month, year, with a 24-hour clock, inside square brackets.
    return QLatin1Char('[') + QDateTime::currentDateTime().toString(u"dd-MM-yyyy hh:mm:ss") + QLatin1Char(']');
}

QString formatCount(qint64 value)
{
    // Fixed separator so the texts do not depend on the machine's locale.
    QLocale locale(QLocale::English, QLocale::UnitedStates);
    // For example, 1234567 becomes "1,234,567" on any machine.
    return locale.toString(value);
}

} // namespace kgw
