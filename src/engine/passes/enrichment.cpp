#include "enrichment.h"

#include "config/error.h"
#include "connectors/bridge.h"
#include "connectors/sqltext.h"
#include "engine/delivery/writegate.h"
#include "engine/host/passcommon.h"

namespace kgw {

namespace {

// One text serves the gateway read, the Kovra read and the gateway change packet. True when a row was added.
bool copyMissing(const QString &table, const QString &sql)
{
    ClientDataSet gatewayRows;
    gatewayRows.SetData(GatewayGetDataSetOrRaise(sql));
    const bool missing = gatewayRows.RecordCount() == 0;
    if (missing) {
        ClientDataSet kovraRows;
        kovraRows.SetData(KovraGetDataSetOrRaise(sql));
        AppendRecords(kovraRows, gatewayRows, table);
    }
    SendChanges(gatewayRows, sql, {Database::Gateway, table, table, table});
    return missing && gatewayRows.RecordCount() > 0;
}

// Looks a code up once per pass; a row added by the open event counts only once that event is committed.
template <typename Code, typename Copy>
void copyOnce(const Code &code, QSet<Code> &known, QSet<Code> &addedByEvent, Copy copy)
{
    if (known.contains(code) || addedByEvent.contains(code))
        return;
    if (copy(code))
        addedByEvent.insert(code);
    else
        known.insert(code);
}

} // namespace

bool CopyMissingDoctor(const QString &doctorCode)
{
    return copyMissing(QStringLiteral("doctor"), QStringLiteral("select * from doctor where code='") +
                                                     escapeSqlText(doctorCode) + QLatin1Char('\''));
}

bool CopyMissingLabItem(qint64 labItemsCode)
{
    return copyMissing(QStringLiteral("lab_items"),
                       QStringLiteral("select * from lab_items where lab_items_code=") + QString::number(labItemsCode));
}

void MasterRowsOfPass::copyMissingDoctor(const QString &doctorCode)
{
    copyOnce(doctorCode, m_doctors, m_addedDoctors, &CopyMissingDoctor);
}

void MasterRowsOfPass::copyMissingLabItem(qint64 labItemsCode)
{
    copyOnce(labItemsCode, m_labItems, m_addedLabItems, &CopyMissingLabItem);
}

void MasterRowsOfPass::beginEvent()
{
    m_addedDoctors.clear();
    m_addedLabItems.clear();
}

void MasterRowsOfPass::eventCommitted()
{
    m_doctors.unite(m_addedDoctors);
    m_labItems.unite(m_addedLabItems);
    beginEvent();
}

void AppendRecords(ClientDataSet &source, ClientDataSet &destination, const QString &table)
{
    // Pairs of (destination, source) field indexes whose names agree exactly.
    QList<QPair<int, int>> pairs;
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
        } catch (const std::exception &e) { // a field's own checks may raise anything
            destination.Cancel();
            throw RecordError((table.isEmpty() ? QString() : table + QStringLiteral(": ")) + messageOf(e), table);
        }
    }
}

} // namespace kgw
