// kovragw-ctl events: the tracking rows still waiting in either direction (pending, failing, parked), and the retry
// that brings failing or parked rows back to the passes.

#include "commands.h"
#include "output.h"

#include "engine/tools/eventlist.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace kgw::ctl {

namespace {

// Builds one row as a JSON object. An invalid last failure time becomes null rather than an empty
// string.
QJsonObject jsonOf(const EventRow &row)
{
    return QJsonObject{
        {QStringLiteral("direction"), directionName(row.direction)},
        {QStringLiteral("track_id"), row.trackId},
        {QStringLiteral("lab_order_number"), row.labOrderNumber},
        {QStringLiteral("state"), eventStateName(row.state)},
        {QStringLiteral("attempts"), row.attempts},
        {QStringLiteral("last_error"), row.lastError},
        {QStringLiteral("last_failure"),
         row.lastFailure.isValid() ? QJsonValue(row.lastFailure.toString(Qt::ISODate)) : QJsonValue()},
    };
}

void printTable(const QList<EventRow> &rows)
{
    if (rows.isEmpty()) {
        printOut(QStringLiteral("No tracking row is waiting."));
        return;
    }
    // Negative widths left-align and positive ones right-align, so track_id and attempts line up
    // at their right edge under their headers. For example, track_id 42 prints as eight spaces and
    // then "42".
    printOut(QStringLiteral("%1 %2 %3 %4 %5 %6  %7")
                 .arg(QStringLiteral("direction"), -9)
                 .arg(QStringLiteral("track_id"), 10)
                 .arg(QStringLiteral("lab_order_number"), -16)
                 .arg(QStringLiteral("state"), -7)
                 .arg(QStringLiteral("attempts"), 8)
                 .arg(QStringLiteral("last_failure"), -19)
                 .arg(QStringLiteral("last_error")));
    // Each row uses the same widths as the header, and an invalid last failure leaves its column
    // blank.
    for (const EventRow &row : rows) {
        printOut(QStringLiteral("%1 %2 %3 %4 %5 %6  %7")
                     .arg(directionName(row.direction), -9)
                     .arg(row.trackId, 10)
                     .arg(row.labOrderNumber, -16)
                     .arg(eventStateName(row.state), -7)
                     .arg(row.attempts, 8)
                     .arg(row.lastFailure.isValid() ? row.lastFailure.toString(u"yyyy-MM-dd hh:mm:ss") : QString(), -19)
                     .arg(row.lastError));
    }
}

int list(bool json)
{
    const EventList events = ListEvents();
    if (json) {
        QJsonArray rows;
        for (const EventRow &row : events.rows)
            rows.append(jsonOf(row));
        printOut(QString::fromUtf8(
            QJsonDocument(QJsonObject{{QStringLiteral("rows"), rows}}).toJson(QJsonDocument::Compact)));
    } else {
        printTable(events.rows);
    }
    // Problems go to stderr after the rows are printed, so a partial list still appears, but any
    // problem makes the exit status 1.
    for (const QString &problem : events.problems)
        printErr(QStringLiteral("kovragw-ctl: ") + problem);
    return events.problems.isEmpty() ? 0 : 1;
}

int retry(const QStringList &args)
{
    EventStateStore state;
    // "--all-parked" is recognised only as the sole word. The count is reported, and the exit
    // status is 0 even when nothing was parked.
    if (args.size() == 1 && args[0] == QLatin1String("--all-parked")) {
        const int count = state.retryAllParked();
        printOut(QStringLiteral("%1 parked rows will be tried again at the next pass").arg(count));
        return 0;
    }
    const std::optional<Direction> direction = directionFromName(args.value(0));
    bool ok = false;
    const qint64 trackId = args.value(1).toLongLong(&ok);
    // A wrong word count, an unknown direction or a non-numeric id gives the usage text and exit
    // 2.
    if (args.size() != 2 || !direction || !ok)
        return usageError(QStringLiteral("usage: kovragw-ctl events retry kovra|gateway TRACK_ID | --all-parked"));
    // retry() answering false means the row is neither failing nor parked, which is reported with
    // exit 1.
    if (!state.retry(*direction, trackId)) {
        printErr(QStringLiteral("kovragw-ctl: the %1 row %2 is neither failing nor parked")
                     .arg(directionName(*direction))
                     .arg(trackId));
        return 1;
    }
    printOut(QStringLiteral("The %1 row %2 will be tried again at the next pass")
                 .arg(directionName(*direction))
                 .arg(trackId));
    return 0;
}

} // namespace

int runEvents(const QStringList &args)
{
    // No words lists the rows as a table, and "--json" alone lists them as one compact JSON line
    // with a single "rows" member. Anything else except "retry" is a usage error.
    if (args.isEmpty())
        return list(false);
    if (args.size() == 1 && args[0] == QLatin1String("--json"))
        return list(true);
    // Only the words after "retry" are passed on. args is non-empty here because the empty case
    // has already returned.
    if (args[0] == QLatin1String("retry"))
        return retry(args.mid(1));
    return usageError(QStringLiteral("usage: kovragw-ctl events [--json] | events retry kovra|gateway TRACK_ID | "
                                     "events retry --all-parked"));
}

} // namespace kgw::ctl
