/*
 * Fills gaps in the gateway's master tables from Kovra. copyMissing runs one select against the
 * gateway, and only when that finds nothing runs the same select against Kovra and appends those
 * rows to the gateway data set. It then sends the changes through SendChanges, so a dry run
 * records the copy instead of writing it. MasterRowsOfPass puts a per-pass set of handled codes in
 * front of the two copy functions. AppendRecords matches fields by name once, then appends row by
 * row.
 */
#include "enrichment.h"

#include "connectors/bridge.h"
#include "passcommon.h"
#include "writegate.h"

#include <stdexcept>

namespace kgw {

namespace {

// One text serves the gateway read, the Kovra read and the gateway change packet.
void copyMissing(const QString &table, const QString &sql)
{
    ClientDataSet gatewayRows;
    gatewayRows.SetData(GatewayGetDataSetOrRaise(sql));
    if (gatewayRows.RecordCount() == 0) {
        ClientDataSet kovraRows;
        kovraRows.SetData(KovraGetDataSetOrRaise(sql));
        AppendRecords(kovraRows, gatewayRows, table);
    }
    // When the gateway already held rows nothing was appended, so the packet has no changes and
    // SendChanges sends nothing.
    SendChanges(gatewayRows, sql, {Database::Gateway, table, table, table});
}

} // namespace

void CopyMissingDoctor(const QString &doctorCode)
{
    // The doctor code is escaped and quoted; the lab item code below is a number and goes in
    // unquoted.
    copyMissing(QStringLiteral("doctor"),
                QStringLiteral("select * from doctor where code='") + escapeSqlText(doctorCode) + QLatin1Char('\''));
}

void CopyMissingLabItem(qint64 labItemsCode)
{
    copyMissing(QStringLiteral("lab_items"),
                QStringLiteral("select * from lab_items where lab_items_code=") + QString::number(labItemsCode));
}

void MasterRowsOfPass::copyMissingDoctor(const QString &doctorCode)
{
    if (m_doctors.contains(doctorCode))
        return;
    CopyMissingDoctor(doctorCode);
    // The code is remembered only after the copy returned; a copy that raised leaves it out, so
    // the next call tries again.
    m_doctors.insert(doctorCode);
}

void MasterRowsOfPass::copyMissingLabItem(qint64 labItemsCode)
{
    if (m_labItems.contains(labItemsCode))
        return;
    CopyMissingLabItem(labItemsCode);
    m_labItems.insert(labItemsCode);
}

void AppendRecords(ClientDataSet &source, ClientDataSet &destination, const QString &table)
{
    // Pairs of (destination, source) field indexes whose names agree exactly.
    QList<QPair<int, int>> pairs;
    // Example: destination fields (code, name, extra) and source fields (name, code) give pairs
    // (0,1) and (1,0); extra is never set.
    for (int d = 0; d < destination.FieldCount(); ++d) {
        for (int s = 0; s < source.FieldCount(); ++s) {
            if (destination.Fields(d).FieldName() == source.Fields(s).FieldName())
                pairs.append({d, s});
        }
    }

    for (source.First(); !source.Eof(); source.Next()) {
        destination.Append();
        try {
            for (const auto &[d, s] : pairs)
                destination.Fields(d).SetAsVariant(source.Fields(s).AsVariant());
            destination.Post();
        } catch (const std::exception &e) {
            // The half-filled row is dropped so it is not left open in the destination; rows
            // posted before it stay appended.
            destination.Cancel();
            // With table "doctor" the message reads "doctor: " followed by the original text; with
            // no table it is the original text alone.
            throw std::runtime_error((table.isEmpty() ? QString() : table + QStringLiteral(": ")).toStdString() +
                                     e.what());
        }
    }
}

} // namespace kgw
