/*
 * Turns a StatusSnapshot into the two outputs of the status server: a JSON object and a page in
 * the Prometheus text format. Helpers map each part (times, optional texts, a direction's last
 * pass and counts, a database's last test) to JSON, with null wherever a value is not known. The
 * Metrics class gathers HELP and TYPE lines and samples into one byte array. metricsText walks
 * fixed tables of directions, databases and count members, so each family holds one sample per
 * label value. passOutcome supplies the outcome word used in both forms.
 */
#include "statusformat.h"

#include <QJsonValue>

namespace kgw {

namespace {

// Local time with its offset: the operator reads the wall clock, a program an exact instant.
QJsonValue timeJson(const QDateTime &time)
{
    // An invalid time, such as lastErrorAt before any error, becomes null.
    if (!time.isValid())
        return QJsonValue::Null;
    // Converting to the time's own offset keeps the wall-clock value but makes ISODate print the
    // offset, for example a +02:00 suffix at UTC+2.
    return time.toOffsetFromUtc(time.offsetFromUtc()).toString(Qt::ISODate);
}

double durationSeconds(const DirectionReport &report)
{
    // msecsTo gives whole milliseconds, so 1500 ms becomes 1.5 seconds.
    return report.started.msecsTo(report.finished) / 1000.0;
}

QJsonValue textJson(const QString &text)
{
    // Empty text becomes null, so "no error" and "no holder" read as null rather than "".
    return text.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(text);
}

QJsonObject directionJson(const DirectionStatus &direction)
{
    QJsonObject json;
    // Before any pass that ran, last_pass is null and not an object of zeros.
    if (direction.lastPass) {
        const DirectionReport &pass = *direction.lastPass;
        json.insert(QStringLiteral("last_pass"), QJsonObject{
                                                     {QStringLiteral("started"), timeJson(pass.started)},
                                                     {QStringLiteral("finished"), timeJson(pass.finished)},
                                                     {QStringLiteral("duration_seconds"), durationSeconds(pass)},
                                                     {QStringLiteral("outcome"), passOutcome(pass)},
                                                     {QStringLiteral("delivered"), pass.delivered},
                                                     {QStringLiteral("failed"), pass.failed},
                                                 });
    } else {
        json.insert(QStringLiteral("last_pass"), QJsonValue::Null);
    }
    json.insert(QStringLiteral("delivered_since_start"), direction.delivered);
    json.insert(QStringLiteral("failures_since_start"), direction.failures);
    // Reads one EventCounts member through a pointer to member, so the three counts share one
    // check: with no known events, each is null.
    const auto count = [&direction](int EventCounts::*member) {
        return direction.events ? QJsonValue((*direction.events).*member) : QJsonValue(QJsonValue::Null);
    };
    json.insert(QStringLiteral("pending"), count(&EventCounts::pending));
    json.insert(QStringLiteral("failing"), count(&EventCounts::failing));
    json.insert(QStringLiteral("parked"), count(&EventCounts::parked));
    json.insert(QStringLiteral("events_error"), textJson(direction.eventsError));
    return json;
}

QJsonObject databaseJson(const DatabaseStatus &database)
{
    // Not yet tested is "unknown", kept apart from "down".
    const QString state =
        !database.tested ? QStringLiteral("unknown") : (database.up ? QStringLiteral("up") : QStringLiteral("down"));
    // How the session travels is known only while the database answers.
    const bool known = database.tested && database.up;
    // encrypted and the TLS fields are null unless the database is up; an up database with an
    // empty protocol or cipher still gets null through textJson.
    return QJsonObject{
        {QStringLiteral("state"), state},
        {QStringLiteral("last_error"), textJson(database.lastError)},
        {QStringLiteral("last_error_at"), timeJson(database.lastErrorAt)},
        {QStringLiteral("encrypted"), known ? QJsonValue(database.security.encrypted()) : QJsonValue::Null},
        {QStringLiteral("tls_version"), known ? textJson(database.security.protocol) : QJsonValue::Null},
        {QStringLiteral("tls_cipher"), known ? textJson(database.security.cipher) : QJsonValue::Null},
    };
}

// One metric family: its help and type lines, then a sample per label set.
class Metrics {
public:
    // Called once per family, before its samples; the help text is written as given, without
    // escaping.
    void family(const char *name, const char *type, const char *help)
    {
        m_text += QByteArray("# HELP ") + name + ' ' + help + '\n';
        m_text += QByteArray("# TYPE ") + name + ' ' + type + '\n';
    }
    // `labels` is the ready-made inside of the braces; an empty set writes just the name and the
    // value.
    void sample(const char *name, const QByteArray &labels, double value)
    {
        m_text += name;
        if (!labels.isEmpty())
            m_text += '{' + labels + '}';
        // 'g' with 15 digits prints whole numbers without a decimal point: 42.0 as 42 and 1.5 as
        // 1.5.
        m_text += ' ' + QByteArray::number(value, 'g', 15) + '\n';
    }
    QByteArray text() const { return m_text; }

private:
    QByteArray m_text;
};

QByteArray label(const char *name, const char *value)
{
    // label("direction", "gateway") gives direction="gateway"; the value is inserted as given.
    return QByteArray(name) + "=\"" + value + '"';
}

} // namespace

QString passOutcome(const DirectionReport &report)
{
    // The order sets the priority: an error outranks a stop, which outranks failed rows, so a
    // stopped pass with failed rows reads "stopped".
    if (report.endedByError)
        return QStringLiteral("error");
    if (report.stopped)
        return QStringLiteral("stopped");
    if (report.failed > 0)
        return QStringLiteral("rows_failed");
    return QStringLiteral("ok");
}

QJsonObject statusJson(const StatusSnapshot &status)
{
    // role comes only from lease.active, and holder is null when it is empty.
    return QJsonObject{
        {QStringLiteral("version"), status.version},
        {QStringLiteral("program_folder"), status.programFolder},
        {QStringLiteral("started"), timeJson(status.started)},
        {QStringLiteral("passes"), status.passes},
        {QStringLiteral("role"), status.lease.active ? QStringLiteral("active") : QStringLiteral("standby")},
        {QStringLiteral("holder"), textJson(status.lease.holder)},
        {QStringLiteral("directions"), QJsonObject{{QStringLiteral("kovra"), directionJson(status.kovra)},
                                                   {QStringLiteral("gateway"), directionJson(status.gateway)}}},
        {QStringLiteral("databases"), QJsonObject{{QStringLiteral("kovra"), databaseJson(status.kovraDatabase)},
                                                  {QStringLiteral("gateway"), databaseJson(status.gatewayDatabase)}}},
    };
}

QByteArray metricsText(const StatusSnapshot &status)
{
    // The entries hold references into `status`, valid only during this call.
    const struct {
        const char *name;
        const DirectionStatus &status;
    } directions[] = {{"kovra", status.kovra}, {"gateway", status.gateway}};
    const struct {
        const char *name;
        const DatabaseStatus &status;
    } databases[] = {{"kovra", status.kovraDatabase}, {"gateway", status.gatewayDatabase}};

    Metrics m;
    m.family("kovragw_info", "gauge", "The running program's version.");
    // The info family carries the version in its label, and its value is always 1.
    m.sample("kovragw_info", label("version", status.version.toUtf8().constData()), 1);
    m.family("kovragw_start_time_seconds", "gauge", "When the program started, in seconds since the Unix epoch.");
    // Dividing milliseconds by 1000.0 keeps the fraction, so 123456 ms gives 123.456.
    m.sample("kovragw_start_time_seconds", {}, status.started.toMSecsSinceEpoch() / 1000.0);
    m.family("kovragw_active", "gauge", "1 while this gateway holds the lease and runs the passes, 0 on standby.");
    m.sample("kovragw_active", {}, status.lease.active ? 1 : 0);
    m.family("kovragw_passes_total", "counter", "Passes run since start.");
    m.sample("kovragw_passes_total", {}, double(status.passes));

    m.family("kovragw_events_delivered_total", "counter", "Tracking rows delivered and marked since start.");
    for (const auto &d : directions)
        m.sample("kovragw_events_delivered_total", label("direction", d.name), double(d.status.delivered));
    m.family("kovragw_event_failures_total", "counter", "Counted failures of tracking rows since start.");
    for (const auto &d : directions)
        m.sample("kovragw_event_failures_total", label("direction", d.name), double(d.status.failures));

    const struct {
        const char *name;
        int EventCounts::*member;
        const char *help;
    } counts[] = {
        {"kovragw_events_pending", &EventCounts::pending, "Tracking rows waiting that have not failed."},
        {"kovragw_events_failing", &EventCounts::failing, "Tracking rows that failed and are tried again."},
        {"kovragw_events_parked", &EventCounts::parked, "Tracking rows parked until an operator retries them."},
    };
    // HELP and TYPE are written even when no direction has counts, so a family may have no
    // samples.
    for (const auto &count : counts) {
        m.family(count.name, "gauge", count.help);
        for (const auto &d : directions) {
            // A direction with unknown events is left out instead of being shown as 0.
            if (d.status.events)
                m.sample(count.name, label("direction", d.name), (*d.status.events).*count.member);
        }
    }

    m.family("kovragw_pass_duration_seconds", "gauge", "How long the direction took in its last pass.");
    for (const auto &d : directions) {
        // A direction gets no sample until it has run a pass.
        if (d.status.lastPass)
            m.sample("kovragw_pass_duration_seconds", label("direction", d.name), durationSeconds(*d.status.lastPass));
    }
    m.family("kovragw_pass_last_end_time_seconds", "gauge", "When the direction's last pass ended, Unix time.");
    for (const auto &d : directions) {
        if (d.status.lastPass)
            m.sample("kovragw_pass_last_end_time_seconds", label("direction", d.name),
                     d.status.lastPass->finished.toMSecsSinceEpoch() / 1000.0);
    }
    m.family("kovragw_pass_last_ok", "gauge", "1 when the direction's last pass ended without an error or failure.");
    for (const auto &d : directions) {
        // Only "ok" gives 1; "rows_failed", "stopped" and "error" all give 0.
        if (d.status.lastPass)
            m.sample("kovragw_pass_last_ok", label("direction", d.name),
                     passOutcome(*d.status.lastPass) == QLatin1String("ok") ? 1 : 0);
    }

    m.family("kovragw_database_up", "gauge", "1 when the database answered the last connection test.");
    // An untested database reports 0 just as a down one does; the JSON keeps the two apart as
    // "unknown" and "down".
    for (const auto &db : databases)
        m.sample("kovragw_database_up", label("database", db.name), db.status.tested && db.status.up ? 1 : 0);
    return m.text();
}

} // namespace kgw
