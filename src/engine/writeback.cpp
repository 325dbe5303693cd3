#include "writeback.h"

#include "mapping/mappingstore.h"
#include "opdscreen.h"
#include "passcommon.h"

#include <QStringList>
#include <QVariantList>

#include <exception>

namespace kgw {

namespace {

// A fixed track value into a Kovra field, converted by the field's kind: a blank value makes a number 0 and a date
// NULL; text takes the value as it stands.
void writeTrackValue(Field target, const QString &value)
{
    const bool blank = value.trimmed().isEmpty();
    switch (fieldKindOf(target.DataType())) {
    case FieldKind::Numeric:
        if (blank)
            target.SetAsInteger(0);
        else
            target.SetAsString(value);
        break;
    case FieldKind::Date:
        if (blank)
            target.Clear();
        else
            target.SetAsString(value);
        break;
    case FieldKind::Text:
        target.SetAsString(value);
        break;
    }
}

void applyAsyncTrackRows(ClientDataSet &fieldMappings, Field target, const QString &eventType)
{
    ClientDataSet trackRows;
    ReadNestedTable(fieldMappings, QStringLiteral("AsyncTrackData"), trackRows, MappingLayout::Tracks);
    for (trackRows.First(); !trackRows.Eof(); trackRows.Next()) {
        if (trackRowApplies(trackRows, eventType))
            writeTrackValue(target, trackRows.FieldByName(QStringLiteral("TrackValue")).AsString());
    }
}

// The lab order row as it stands now (after the copies so far) offered to the visit's OPD screening row.
void offerToOpdScreen(PassHost &host, ClientDataSet &kovraRows)
{
    UpdateOpdScreen(host, textToInteger(kovraRows.FieldByName(QStringLiteral("lab_order_number")).AsString()),
                    textToInteger(kovraRows.FieldByName(QStringLiteral("lab_items_code")).AsString()),
                    kovraRows.FieldByName(QStringLiteral("lab_order_result")).AsString());
}

void copyFields(PassHost &host, ClientDataSet &kovraRows, ClientDataSet &gatewayRows, ClientDataSet &fieldMappings,
                bool useTracks, const QString &eventType, bool labOrderTable)
{
    for (fieldMappings.First(); !fieldMappings.Eof(); fieldMappings.Next()) {
        const QString sourceName = fieldMappings.FieldByName(QStringLiteral("srcFieldName")).AsString().trimmed();
        if (sourceName.isEmpty())
            continue;
        if (fieldMappings.FieldByName(QStringLiteral("Async")).AsString().trimmed() == QLatin1String("Y")) {
            const QString targetName =
                fieldMappings.FieldByName(QStringLiteral("targetFieldName")).AsString().trimmed();
            kovraRows.FieldByName(sourceName).SetAsVariant(gatewayRows.FieldByName(targetName).AsVariant());
        }
        if (!useTracks)
            continue;
        if (labOrderTable)
            offerToOpdScreen(host, kovraRows);
        if (usesTrackRows(fieldMappings))
            applyAsyncTrackRows(fieldMappings, kovraRows.FieldByName(sourceName), eventType);
    }
}

// A failed post leaves nothing of its row behind.
void postOrReport(PassHost &host, ClientDataSet &kovraRows, qint64 position)
{
    try {
        kovraRows.Post();
        return;
    } catch (const std::exception &e) {
        host.logError(QStringLiteral(" Error (") + QString::number(position) + QStringLiteral(") : ") +
                      QString::fromUtf8(e.what()));
    } catch (...) {
        host.logError(QStringLiteral(" Error (") + QString::number(position) + QStringLiteral(") : unknown error"));
    }
    TestConnectionsAfterRecordError(host);
    try {
        kovraRows.Cancel();
    } catch (...) {
    }
}

} // namespace

bool WriteBackRecords(PassHost &host, ClientDataSet &KovraRows, ClientDataSet &GatewayRows,
                      ClientDataSet &FieldMappings, ClientDataSet &FieldMappingsCopy, bool UseTracks,
                      const QString &EventType, const QString &SourceTable)
{
    const bool labOrderTable = SourceTable.toUpper() == QLatin1String("LAB_ORDER");
    const qint64 total = GatewayRows.RecordCount();
    qint64 done = 0;
    qint64 inserted = 0;
    qint64 updated = 0;

    for (GatewayRows.First(); !GatewayRows.Eof(); GatewayRows.Next()) {
        LocateKey key;
        if (buildLocateKey(host, GatewayRows, FieldMappingsCopy, QStringLiteral("targetFieldName"),
                           QStringLiteral("srcFieldName"), key) == KeyResult::Stopped)
            return false;

        if (!key.hasEmptyValue) {
            if (key.fields.isEmpty()) {
                // No way to pair: counted, and nothing is copied or added.
                ++inserted;
            } else if (locateByKey(KovraRows, key)) { // the write-back never adds a Kovra row
                ++updated;
                KovraRows.Edit();
                copyFields(host, KovraRows, GatewayRows, FieldMappings, UseTracks, EventType, labOrderTable);
                postOrReport(host, KovraRows, done);
            }
        }

        host.stepProgress();
        ++done;
        host.setRecordInfo(QStringLiteral("  ") + formatCount(done) + QStringLiteral(" / ") + formatCount(total) +
                           QStringLiteral(" records"));
    }

    host.logProcess(QStringLiteral(" Insert ") + formatCount(inserted) + QStringLiteral(" records"));
    host.logProcess(QStringLiteral(" Update ") + formatCount(updated) + QStringLiteral(" records"));
    return true;
}

} // namespace kgw
