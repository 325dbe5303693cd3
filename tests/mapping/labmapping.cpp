/*
 * Builds mapping datasets in code for the mapping tests. Table mappings, field mappings and track
 * rows are three layouts nested through blob fields. Each list of tracks is written into a posted
 * field-mapping row with WriteNestedTable. Each list of field mappings is merged and stored as a
 * binary packet in a table row's mapping_fields. buildLabMapping and buildSyncTypeRows fill the
 * table layout and merge its change log, so the result has no pending changes. fixturePath and
 * readFile locate and read fixture files, and readFile throws when one cannot be read.
 */
#include "labmapping.h"

#include "mapping/mappingstore.h"

#include <QFile>
#include <QVariant>

#include <stdexcept>

using namespace kgw;

namespace mappingtest {

namespace {

// One row of the track layout. A nullptr value leaves TrackValue null instead of setting a text.
struct TrackRow {
    const char *track;
    const char *type;
    const char *enable;
    const char *value; // nullptr: never typed
};

// One field-mapping row. The defaulted members let the short brace initialisers in buildLabMapping
// give only source, target, Async and Acheck, which then get TransferType "Data", no track rows
// and no fixed text.
struct FieldRow {
    const char *src;
    const char *target;
    const char *async;
    const char *acheck;
    const char *transferType = "Data";
    QList<TrackRow> transferTracks = {};
    QList<TrackRow> asyncTracks = {};
    QString transferFix = {};
};

// A nullptr srcCondition leaves the memo null.
struct TableRow {
    const char *src;
    const char *target;
    const char *syncType;
    const char *srcCondition;
    QList<FieldRow> fields;
};

// Every field of these layouts is set as a string, the one-letter flags "Y" and "N" included.
void set(ClientDataSet &dataSet, const char *field, const QString &value)
{
    dataSet.FieldByName(QString::fromLatin1(field)).SetAsString(value);
}

void writeTracks(ClientDataSet &fields, const char *blob, const QList<TrackRow> &rows)
{
    if (rows.isEmpty())
        return; // the field editor leaves a blob it never filled empty
    // A fresh track dataset per call, so the rows of one blob never carry over into the next.
    ClientDataSet tracks;
    DefineMappingLayout(tracks, MappingLayout::Tracks);
    tracks.CreateDataSet();
    for (const TrackRow &row : rows) {
        tracks.Append();
        set(tracks, "Track", QString::fromLatin1(row.track));
        set(tracks, "TrackType", QString::fromLatin1(row.type));
        set(tracks, "TrackEnable", QString::fromLatin1(row.enable));
        if (row.value)
            set(tracks, "TrackValue", QString::fromLatin1(row.value));
        tracks.Post();
    }
    // Called after the field row was posted, so WriteNestedTable gets the row in Browse state and
    // edits and posts it itself.
    WriteNestedTable(tracks, fields, QString::fromLatin1(blob));
}

QByteArray fieldMappingPacket(const QList<FieldRow> &rows)
{
    ClientDataSet fields;
    DefineMappingLayout(fields, MappingLayout::Fields);
    fields.CreateDataSet();
    // Whatever the FieldRow says, every row also gets TransferIsFixValue "N", AsyncType "Data" and
    // AsyncFixSTRValue "N".
    for (const FieldRow &row : rows) {
        fields.Append();
        set(fields, "srcFieldName", QString::fromLatin1(row.src));
        set(fields, "targetFieldName", QString::fromLatin1(row.target));
        set(fields, "Async", QString::fromLatin1(row.async));
        set(fields, "Acheck", QString::fromLatin1(row.acheck));
        set(fields, "TransferType", QString::fromLatin1(row.transferType));
        set(fields, "TransferIsFixValue", QStringLiteral("N"));
        set(fields, "AsyncType", QStringLiteral("Data"));
        set(fields, "AsyncFixSTRValue", QStringLiteral("N"));
        // Only lab_order's confirm mapping has a fixed text (the Thai one); on every other row the
        // field stays null.
        if (!row.transferFix.isEmpty())
            set(fields, "TransferFixSTRValue", row.transferFix);
        fields.Post();
        // Both track blobs go into the row just posted, the transfer tracks first.
        writeTracks(fields, "TransferTrackData", row.transferTracks);
        writeTracks(fields, "AsyncTrackData", row.asyncTracks);
    }
    // Merged so that the packet stored in the parent row carries no change log.
    fields.MergeChangeLog();
    return fields.GetData();
}

} // namespace

void buildLabMapping(ClientDataSet &tables)
{
    // The stored order is lab_head, lab_items, lab_order. The pass order moves the two Track
    // tables ahead of lab_items. lab_order has five field mappings, and its confirm mapping has
    // one transfer track with a null value and two async tracks.
    const QList<TableRow> rows = {
        {"lab_head",
         "LAB_HEAD",
         "Track",
         nullptr,
         {
             {"lab_order_number", "lab_order_number", "N", "Y"},
             {"vn", "vn", "N", "N"},
             {"hn", "hn", "N", "N"},
             {"order_date", "order_date", "N", "N"},
             {"order_time", "order_time", "N", "N"},
             {"doctor_code", "doctor_code", "N", "N"},
             {"lab_receive_number", "lab_receive_number", "Y", "N"},
             {"confirm_report",
              "confirm_report",
              "Y",
              "N",
              "Track",
              {{"ORDER-ENTRY", "FixValue", "Y", "N"}},
              {{"ORDER-REPORT", "FixValue", "Y", "Y"}, {"ORDER-CANCEL", "FixValue", "N", "N"}}},
         }},
        {"lab_items",
         "lab_items",
         "Data",
         "where lab_items_code > 0",
         {
             {"lab_items_code", "lab_items_code", "N", "Y"},
             {"lab_items_name", "lab_items_name", "N", "N"},
             {"lab_items_unit", "lab_items_unit", "N", "N"},
             {"lab_items_normal_value", "lab_items_normal_value", "N", "N"},
         }},
        {"lab_order",
         "LAB_ORDER",
         "Track",
         nullptr,
         {
             {"lab_order_number", "lab_order_number", "N", "Y"},
             {"lab_items_code", "lab_items_code", "N", "Y"},
             {"lab_order_result", "lab_order_result", "Y", "N"},
             {"lab_items_normal_value_ref", "normal_value", "Y", "N"},
             {"confirm",
              "confirm",
              "Y",
              "N",
              "Track",
              {{"ORDER-ENTRY", "FixValue", "Y", "N"}, {"ORDER-CANCEL", "Command", "Y", nullptr}},
              {{"ORDER-REPORT", "FixValue", "Y", "Y"}, {"ORDER-ACCEPT", "FixValue", "Y", "N"}},
              ThaiConfirmText},
         }},
    };

    // Replaces whatever definitions the dataset had, so the same dataset can be rebuilt, as
    // saveReplacesTheFileByRename does.
    DefineMappingLayout(tables, MappingLayout::Tables);
    tables.CreateDataSet();
    for (const TableRow &row : rows) {
        tables.Append();
        set(tables, "table_src_name", QString::fromLatin1(row.src));
        set(tables, "table_target_name", QString::fromLatin1(row.target));
        set(tables, "activate", QStringLiteral("Y"));
        set(tables, "SyncType", QString::fromLatin1(row.syncType));
        if (row.srcCondition)
            set(tables, "srcCondition", QString::fromLatin1(row.srcCondition));
        tables.FieldByName(QStringLiteral("mapping_fields")).SetAsBytes(fieldMappingPacket(row.fields));
        tables.Post();
    }
    // Merged so that the store starts without pending changes.
    tables.MergeChangeLog();
}

// Like buildLabMapping, this rebuilds the dataset from scratch; an empty list gives an open table
// with no rows.
void buildSyncTypeRows(ClientDataSet &tables, const QList<QPair<QString, QString>> &rows)
{
    DefineMappingLayout(tables, MappingLayout::Tables);
    tables.CreateDataSet();
    for (const auto &[name, syncType] : rows) {
        tables.Append();
        tables.FieldByName(QStringLiteral("table_src_name")).SetAsString(name);
        // A null QString leaves SyncType null.
        if (!syncType.isNull())
            tables.FieldByName(QStringLiteral("SyncType")).SetAsString(syncType);
        tables.Post();
    }
    tables.MergeChangeLog();
}

QString fixturePath(const QString &relative)
{
    return qEnvironmentVariable("KGW_SOURCE_DIR") + QStringLiteral("/tests/fixtures/") + relative;
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    // Throwing makes a missing fixture end the test with the path in the message, instead of
    // comparing against an empty array.
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error((QStringLiteral("cannot read ") + path).toStdString());
    return file.readAll();
}

} // namespace mappingtest
