/*
 * Holds the helpers that both directions of a pass share. RunDirection wraps each direction. It
 * returns a report with ran false when the mapping store file is missing or the connection is not
 * ready. Otherwise it times the pass and turns any std::exception into an error line followed by a
 * connection check. ReportConnections clears FConnectionReady when either test fails, so later
 * RunDirection calls skip their pass until that flag is set again. The other helpers read mapping
 * flags, build SQL and panel texts, and build the keys that pair a row on one side with a row on
 * the other.
 */
#include "passcommon.h"

#include "config/error.h"
#include "config/gwconfig.h"
#include "connectors/connectiontest.h"
#include "mapping/mappingstore.h"

#include <QDateTime>
#include <QFile>
#include <QTime>

namespace kgw {

namespace {

// A connection test reports failure as false; one that raises (a configuration file gone bad mid-pass) counts as
// failed too, so the handler itself never throws.
bool testPassed(bool (*test)())
{
    try {
        // The test is passed as a plain function pointer, so each database's test goes through the
        // same wrapper.
        return test();
    } catch (const std::exception &) {
        return false;
    }
}

QString trimmedUpper(const Field &field)
{
    return field.AsString().trimmed().toUpper();
}

} // namespace

DirectionReport RunDirection(PassHost &host, void (*pass)(PassHost &, DirectionReport &))
{
    DirectionReport report;
    host.setProgressMinimum(0);
    // The progress minimum is set even when the pass is skipped.
    if (!QFile::exists(MappingStorePath()) || !host.FConnectionReady)
        return report;
    report.ran = true;
    report.started = QDateTime::currentDateTime();
    try {
        pass(host, report);
    } catch (const std::exception &e) { // whatever ends the direction is its error
        report.endedByError = true;
        HandlePassError(host, messageOf(e));
    }
    // The finish time is set whether the pass returned or raised.
    report.finished = QDateTime::currentDateTime();
    return report;
}

void HandlePassError(PassHost &host, const QString &message)
{
    host.logError(QStringLiteral(" Error : ") + message);
    ReportConnections(host);
}

bool ReportConnections(PassHost &host)
{
    bool answered = true;
    // The Kovra test below runs even when this one fails, so both disconnect lines can appear.
    if (!testPassed(&TestGatewayConnection)) {
        answered = false;
        host.FConnectionReady = false;
        host.logError(QStringLiteral(" Error : disconnect Gateway database server. "));
    }
    if (!testPassed(&TestKovraConnection)) {
        answered = false;
        host.FConnectionReady = false;
        host.logError(QStringLiteral(" Error : disconnect Kovra database server. "));
    }
    return answered;
}

FieldKind fieldKindOf(FieldType type)
{
    switch (type) {
    case FieldType::SmallInt:
    case FieldType::Integer:
    case FieldType::Float:
    case FieldType::Currency:
        return FieldKind::Numeric;
    case FieldType::Date:
    case FieldType::Time:
    case FieldType::DateTime:
        return FieldKind::Date;
    default:
        return FieldKind::Text;
    }
}

bool isBeforeTrackDate(const Field &eventTime, const QDate &trackDate)
{
    // A NULL or unreadable event time counts as before, so every step passes over such rows.
    if (eventTime.IsNull())
        return true;
    const QDateTime when = eventTime.AsDateTime();
    if (!when.isValid())
        return true;
    // An event at 23:59 on the day before the track date is before it; one at 00:00 on the track
    // date is not.
    return when < QDateTime(trackDate, QTime(0, 0));
}

qint64 textToInteger(const QString &text)
{
    bool ok = false;
    // Base 10 after trimming: " 42 " gives 42, while "4.2" and "" raise.
    const qint64 value = text.trimmed().toLongLong(&ok, 10);
    if (!ok)
        throw Error(QStringLiteral("'%1' is not a valid integer value").arg(text));
    return value;
}

qint64 labOrderNumberOf(const QString &text)
{
    // Blank text gets its own message before conversion; otherwise the result matches
    // textToInteger's.
    if (text.trimmed().isEmpty())
        throw Error("The tracking row has no lab_order_number");
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok, 10);
    if (!ok)
        throw Error(QStringLiteral("lab_order_number '%1' is not a whole number").arg(text));
    return value;
}

QString orderRowsSql(const QString &table, qint64 orderNumber)
{
    return QStringLiteral("select * from ") + table + QStringLiteral(" where lab_order_number=") +
           QString::number(orderNumber) + QLatin1Char(' ');
}

QString tablesInfoText(const QString &source, const QString &arrow, const QString &target, int position, int count)
{
    return QStringLiteral(" (") + source.trimmed() + arrow + target.trimmed() + QStringLiteral(") ") +
           QString::number(position) + QStringLiteral(" of ") + QString::number(count) + QStringLiteral(" Tables");
}

QString dataFileText()
{
    return QStringLiteral("Data file.. ") + MappingStorePath();
}

void LoadFieldMappings(ClientDataSet &tableMappings, ClientDataSet &fieldMappings, ClientDataSet &fieldMappingsCopy)
{
    // Both from the stored packet: the copy needs no second encoding.
    ReadNestedTable(tableMappings, QStringLiteral("mapping_fields"), fieldMappings, MappingLayout::Fields);
    // Each call reads the nested table separately, giving two data sets with their own cursors.
    ReadNestedTable(tableMappings, QStringLiteral("mapping_fields"), fieldMappingsCopy, MappingLayout::Fields);
}

bool isLocateField(ClientDataSet &fieldMappings)
{
    return fieldMappings.FieldByName(QStringLiteral("Acheck")).AsString().trimmed() == QLatin1String("Y");
}

bool usesTrackRows(ClientDataSet &fieldMappings)
{
    // The value is not trimmed, so "TRACK " does not match.
    return fieldMappings.FieldByName(QStringLiteral("TransferType")).AsString().toUpper() == QLatin1String("TRACK");
}

bool trackRowApplies(ClientDataSet &trackRows, const QString &eventType)
{
    // Track is compared untrimmed and with its case kept.
    return trackRows.FieldByName(QStringLiteral("Track")).AsString() == eventType && isEnabledFixedValue(trackRows);
}

bool isEnabledFixedValue(ClientDataSet &trackRows)
{
    return trimmedUpper(trackRows.FieldByName(QStringLiteral("TrackEnable"))) == QLatin1String("Y") &&
           trimmedUpper(trackRows.FieldByName(QStringLiteral("TrackType"))) == QLatin1String("FIXVALUE");
}

bool isActiveMapping(ClientDataSet &tableMappings)
{
    return tableMappings.FieldByName(QStringLiteral("activate")).AsString() == QLatin1String("Y");
}

QString syncTypeOf(ClientDataSet &tableMappings)
{
    return tableMappings.FieldByName(QStringLiteral("SyncType")).AsString().toUpper();
}

void appendKeyValue(const Field &field, LocateKey &key)
{
    // A blank value marks the key, and its value is still added so fields and values stay the same
    // length.
    if (field.AsString().trimmed().isEmpty())
        key.hasEmptyValue = true;
    if (fieldKindOf(field.DataType()) == FieldKind::Numeric)
        key.values << QVariant(field.AsInteger());
    else
        key.values << QVariant(field.AsString());
}

bool locateByKey(ClientDataSet &rows, const LocateKey &key)
{
    if (key.fields.size() == 1)
        return rows.Locate(key.fields.first(), key.values.first());
    // Several fields are joined with ';' and matched against the list of values, so fields [a, b]
    // with values [1, "x"] locate on "a;b".
    if (key.fields.size() > 1)
        return rows.Locate(key.fields.join(QLatin1Char(';')), QVariant(key.values));
    // A key with no fields never matches.
    return false;
}

} // namespace kgw
