/*
 * Turns compact table, field and track descriptions into client datasets laid out like the mapping
 * store, then saves them. Data flows top down: writeMappingStore appends one table row per
 * definition, and fillFieldMappings fills a field dataset for that table. fillTracks then fills
 * two track datasets for each field. Each child dataset is written into its parent's current row
 * with WriteNestedTable before that row is posted. The two lab mapping functions describe a lab
 * order's head rows and item rows.
 */
#include "mappingbuilder.h"

#include "mapping/mappingstore.h"

namespace kgwtest {

using kgw::ClientDataSet;
using kgw::MappingLayout;

// Only a null QString clears the field so that it stores NULL. Any other value, an empty one
// included, goes through SetAsString.
static void setText(ClientDataSet &dataSet, const char *field, const QString &value)
{
    auto f = dataSet.FieldByName(QString::fromLatin1(field));
    if (value.isNull())
        f.Clear();
    else
        f.SetAsString(value);
}

static void fillTracks(ClientDataSet &tracks, const QList<TrackRowDef> &rows)
{
    // The layout is defined before CreateDataSet, and both happen before any Append; the store and
    // field datasets below follow the same order.
    kgw::DefineMappingLayout(tracks, MappingLayout::Tracks);
    tracks.CreateDataSet();
    for (const TrackRowDef &row : rows) {
        tracks.Append();
        setText(tracks, "Track", row.track);
        setText(tracks, "TrackType", row.trackType);
        setText(tracks, "TrackEnable", row.enable);
        setText(tracks, "TrackValue", row.value);
        tracks.Post();
    }
}

void fillFieldMappings(ClientDataSet &fields, const QList<FieldMappingDef> &rows)
{
    kgw::DefineMappingLayout(fields, MappingLayout::Fields);
    fields.CreateDataSet();
    for (const FieldMappingDef &row : rows) {
        fields.Append();
        setText(fields, "srcFieldName", row.src);
        setText(fields, "targetFieldName", row.target);
        setText(fields, "Acheck", row.acheck);
        setText(fields, "Async", row.async);
        setText(fields, "TransferType", row.transferType);
        // AsyncType is always written as Data, because FieldMappingDef has no member for it.
        setText(fields, "AsyncType", QStringLiteral("Data"));
        // Each field row gets its own transfer and async track datasets, written even when their
        // lists are empty. Both are nested while the row is still open, before Post.
        ClientDataSet transfer;
        fillTracks(transfer, row.transferTracks);
        kgw::WriteNestedTable(transfer, fields, QStringLiteral("TransferTrackData"));
        ClientDataSet async;
        fillTracks(async, row.asyncTracks);
        kgw::WriteNestedTable(async, fields, QStringLiteral("AsyncTrackData"));
        fields.Post();
    }
}

void writeMappingStore(const QList<TableMappingDef> &tables, const QString &path)
{
    ClientDataSet store;
    kgw::DefineMappingLayout(store, MappingLayout::Tables);
    store.CreateDataSet();
    for (const TableMappingDef &table : tables) {
        store.Append();
        setText(store, "table_src_name", table.src);
        setText(store, "table_target_name", table.target);
        setText(store, "activate", table.activate);
        setText(store, "SyncType", table.syncType);
        // Conditions are set only when non-empty, so an empty condition leaves the field unset
        // rather than passing an empty text to setText.
        if (!table.srcCondition.isEmpty())
            setText(store, "srcCondition", table.srcCondition);
        if (!table.targetCondition.isEmpty())
            setText(store, "targetCondition", table.targetCondition);
        ClientDataSet fields;
        fillFieldMappings(fields, table.fields);
        kgw::WriteNestedTable(fields, store, QStringLiteral("mapping_fields"));
        store.Post();
    }
    kgw::SaveMappingStore(store, path);
}

// The first `keys` columns get Acheck 'Y' and the rest 'N'. For example, columns (a, b, c) with
// keys 2 give Y, Y, N. A keys value at or above the column count marks every column.
QList<FieldMappingDef> plainFields(const QStringList &columns, int keys)
{
    QList<FieldMappingDef> fields;
    for (int i = 0; i < columns.size(); ++i) {
        FieldMappingDef field;
        field.src = columns[i];
        field.target = columns[i];
        field.acheck = i < keys ? QStringLiteral("Y") : QStringLiteral("N");
        fields << field;
    }
    return fields;
}

TableMappingDef labHeadMapping()
{
    TableMappingDef table;
    table.src = QStringLiteral("lab_head");
    table.target = QStringLiteral("lab_head");
    table.fields = plainFields({QStringLiteral("lab_order_number"), QStringLiteral("vn"), QStringLiteral("hn"),
                                QStringLiteral("order_date"), QStringLiteral("order_time"),
                                QStringLiteral("doctor_code"), QStringLiteral("form_name")},
                               1);

    // Two mappings read the same source column, receive_status. Both are Track fields with a fixed
    // value per event, so at ORDER-CANCEL lis_status gets 'CANCEL' and receive_flag gets '9'.
    FieldMappingDef status;
    status.src = QStringLiteral("receive_status");
    status.target = QStringLiteral("lis_status");
    status.async = QStringLiteral("Y");
    status.transferType = QStringLiteral("Track");
    status.transferTracks = {{QStringLiteral("ORDER-ENTRY"), QStringLiteral("NEW")},
                             {QStringLiteral("ORDER-CANCEL"), QStringLiteral("CANCEL")}};
    FieldMappingDef flag;
    flag.src = QStringLiteral("receive_status");
    flag.target = QStringLiteral("receive_flag");
    flag.async = QStringLiteral("Y");
    flag.transferType = QStringLiteral("Track");
    flag.transferTracks = {{QStringLiteral("ORDER-ENTRY"), QStringLiteral("0")},
                           {QStringLiteral("ORDER-CANCEL"), QStringLiteral("9")}};
    FieldMappingDef cancelled;
    cancelled.src = QStringLiteral("report_date");
    cancelled.target = QStringLiteral("cancel_datetime");
    cancelled.async = QStringLiteral("Y");
    cancelled.transferType = QStringLiteral("Track");
    // The ORDER-ENTRY value is a null QString, which setText stores as NULL. ORDER-CANCEL carries
    // a fixed time text instead.
    cancelled.transferTracks = {{QStringLiteral("ORDER-ENTRY"), QString()},
                                {QStringLiteral("ORDER-CANCEL"), QStringLiteral("2026-12-12 10:15:00")}};
    // report_date and confirm_report keep the default Data transfer type with Async 'Y', so they
    // carry no track rows.
    FieldMappingDef report;
    report.src = QStringLiteral("report_date");
    report.target = QStringLiteral("report_date");
    report.async = QStringLiteral("Y");
    FieldMappingDef confirm;
    confirm.src = QStringLiteral("confirm_report");
    confirm.target = QStringLiteral("confirm_report");
    confirm.async = QStringLiteral("Y");
    table.fields << status << flag << cancelled << report << confirm;
    return table;
}

TableMappingDef labOrderMapping()
{
    TableMappingDef table;
    table.src = QStringLiteral("lab_order");
    table.target = QStringLiteral("lab_order");
    // lab_order_number and lab_items_code together locate a row, matching the Kovra table's
    // two-column primary key. confirm is copied but is not a key.
    table.fields = plainFields(
        {QStringLiteral("lab_order_number"), QStringLiteral("lab_items_code"), QStringLiteral("confirm")}, 2);
    FieldMappingDef result;
    result.src = QStringLiteral("lab_order_result");
    result.target = QStringLiteral("lab_order_result");
    result.async = QStringLiteral("Y");
    FieldMappingDef status;
    status.src = QStringLiteral("confirm");
    status.target = QStringLiteral("lis_order_status");
    status.async = QStringLiteral("Y");
    status.transferType = QStringLiteral("Track");
    status.transferTracks = {{QStringLiteral("ORDER-ENTRY"), QStringLiteral("ORDERED")},
                             {QStringLiteral("ORDER-CANCEL"), QStringLiteral("CANCELLED")}};
    table.fields << result << status;
    return table;
}

} // namespace kgwtest
