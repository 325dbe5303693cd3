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
    // The text changes once a second; a pass logs many lines within one, each of which would otherwise work out the
    // local time and format it again.
    thread_local qint64 second = -1;
    thread_local QString stamp;
    const qint64 now = QDateTime::currentMSecsSinceEpoch() / 1000;
    if (now != second) {
        second = now;
        stamp =
            QLatin1Char('[') + QDateTime::fromSecsSinceEpoch(now).toString(u"dd-MM-yyyy hh:mm:ss") + QLatin1Char(']');
    }
    return stamp;
}

QString formatCount(qint64 value)
{
    // Fixed separator so the texts do not depend on the machine's locale. Made once: the record panel asks for two
    // counts per record.
    static const QLocale locale(QLocale::English, QLocale::UnitedStates);
    return locale.toString(value);
}

} // namespace kgw
