/*
 * Helpers shared by the passes. RunDirection runs one direction only when the mapping store exists
 * and the connections are ready, and sends any std::exception to HandlePassError. HandlePassError
 * logs the error and clears FConnectionReady when either database test fails, so later directions
 * stop early. The other helpers read mapping-store fields, build panel and message texts, and
 * build a LocateKey from the field mappings that locateByKey then uses to find a row.
 */
#include "passcommon.h"

#include "config/gwconfig.h"
#include "mapping/mappingstore.h"

#include <QFile>
#include <QTime>

namespace kgw {

namespace {

// A connection test reports failure as false; one that raises (a configuration file gone bad mid-pass) counts as
// failed too, so the handler itself never throws.
bool testPassed(bool (*test)())
{
    try {
        return test();
    } catch (...) {
        return false;
    }
}

QString trimmedUpper(const Field &field)
{
    return field.AsString().trimmed().toUpper();
}

} // namespace

void RunDirection(PassHost &host, void (*pass)(PassHost &))
{
    // The progress minimum is reset even when the direction then returns without running.
    host.setProgressMinimum(0);
    if (!QFile::exists(MappingStorePath()) || !host.FConnectionReady)
        return;
    try {
        pass(host);
    } catch (const std::exception &e) {
        HandlePassError(host, QString::fromUtf8(e.what()));
    }
}

void HandlePassError(PassHost &host, const QString &message)
{
    host.logError(QStringLiteral(" Error : ") + message);
    // The two tests run independently, so both disconnect lines can be logged for one error.
    if (!testPassed(&TestGatewayConnection)) {
        host.FConnectionReady = false;
        host.logError(QStringLiteral(" Error : disconnect Gateway database server. "));
    }
    if (!testPassed(&TestKovraConnection)) {
        host.FConnectionReady = false;
        host.logError(QStringLiteral(" Error : disconnect Kovra database server. "));
    }
}

// The same two tests as HandlePassError, without logging a line.
void TestConnectionsAfterRecordError(PassHost &host)
{
    if (!testPassed(&TestGatewayConnection))
        host.FConnectionReady = false;
    if (!testPassed(&TestKovraConnection))
        host.FConnectionReady = false;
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
    // Any type not listed here, such as LargeInt or BCD, counts as text.
    default:
        return FieldKind::Text;
    }
}

bool isBeforeTrackDate(const Field &eventTime, const QDate &trackDate)
{
    // A null or unreadable event time counts as before the date, so the Kovra pass skips that row.
    if (eventTime.IsNull())
        return true;
    const QDateTime when = eventTime.AsDateTime();
    if (!when.isValid())
        return true;
    // The cut-off is midnight at the start of trackDate. An event at that midnight is kept, and
    // one a minute earlier is skipped.
    return when < QDateTime(trackDate, QTime(0, 0));
}

qint64 textToInteger(const QString &text)
{
    bool ok = false;
    // Surrounding spaces are allowed: " 42 " gives 42. An empty text, "4.0" or "12a" raises, and
    // the message quotes the text as given.
    const qint64 value = text.trimmed().toLongLong(&ok, 10);
    if (!ok)
        throw std::runtime_error(QStringLiteral("'%1' is not a valid integer value").arg(text).toStdString());
    return value;
}

QString escapeSqlText(const QString &text)
{
    QString escaped = text;
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    // For example, it's becomes it''s, and a single backslash becomes two.
    escaped.replace(QLatin1Char('\''), QStringLiteral("''"));
    return escaped;
}

QString tablesInfoText(const QString &source, const QString &arrow, const QString &target, int position, int count)
{
    // For example, source " lab_order " with position 2 and count 5 gives " (lab_order" + arrow +
    // "target) 2 of 5 Tables".
    return QStringLiteral(" (") + source.trimmed() + arrow + target.trimmed() + QStringLiteral(") ") +
           QString::number(position) + QStringLiteral(" of ") + QString::number(count) + QStringLiteral(" Tables");
}

QString dataFileText()
{
    return QStringLiteral("Data file.. ") + MappingStorePath();
}

void LoadFieldMappings(ClientDataSet &tableMappings, ClientDataSet &fieldMappings, ClientDataSet &fieldMappingsCopy)
{
    ReadNestedTable(tableMappings, QStringLiteral("mapping_fields"), fieldMappings, MappingLayout::Fields);
    // The copy can be scanned (as buildLocateKey does) without moving the current record of
    // fieldMappings.
    fieldMappingsCopy.SetData(fieldMappings.GetData());
}

bool isLocateField(ClientDataSet &fieldMappings)
{
    // Trimmed and case-sensitive. usesTrackRows uppercases instead, and isActiveMapping neither
    // trims nor uppercases.
    return fieldMappings.FieldByName(QStringLiteral("Acheck")).AsString().trimmed() == QLatin1String("Y");
}

bool usesTrackRows(ClientDataSet &fieldMappings)
{
    return fieldMappings.FieldByName(QStringLiteral("TransferType")).AsString().toUpper() == QLatin1String("TRACK");
}

bool trackRowApplies(ClientDataSet &trackRows, const QString &eventType)
{
    // Track is compared untrimmed and with case, so the caller must pass eventType in the same
    // form, as the Kovra pass does by uppercasing it.
    return trackRows.FieldByName(QStringLiteral("Track")).AsString() == eventType &&
           trimmedUpper(trackRows.FieldByName(QStringLiteral("TrackEnable"))) == QLatin1String("Y") &&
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

KeyResult buildLocateKey(PassHost &host, ClientDataSet &rows, ClientDataSet &fieldMappingsCopy,
                         const QString &rowsFieldName, const QString &otherFieldName, LocateKey &key)
{
    // An inactive copy leaves the key empty, and locateByKey then reports no match.
    if (!fieldMappingsCopy.Active())
        return KeyResult::Ready;
    for (fieldMappingsCopy.First(); !fieldMappingsCopy.Eof(); fieldMappingsCopy.Next()) {
        if (isLocateField(fieldMappingsCopy)) {
            key.fields << fieldMappingsCopy.FieldByName(otherFieldName).AsString().trimmed();
            const Field field = rows.FieldByName(fieldMappingsCopy.FieldByName(rowsFieldName).AsString().trimmed());
            if (field.AsString().trimmed().isEmpty())
                key.hasEmptyValue = true;
            if (fieldKindOf(field.DataType()) == FieldKind::Numeric)
                key.values << QVariant(field.AsInteger());
            else
                key.values << QVariant(field.AsString());
        }
        // The stop is checked after each mapping row, so a Stopped result can leave a partly built
        // key.
        if (host.FStopProcess)
            return KeyResult::Stopped;
    }
    return KeyResult::Ready;
}

bool locateByKey(ClientDataSet &rows, const LocateKey &key)
{
    // One field passes its value directly. Several fields join their names with ';' and pass the
    // values as a list in the same order.
    if (key.fields.size() == 1)
        return rows.Locate(key.fields.first(), key.values.first());
    if (key.fields.size() > 1)
        return rows.Locate(key.fields.join(QLatin1Char(';')), QVariant(key.values));
    return false;
}

} // namespace kgw
