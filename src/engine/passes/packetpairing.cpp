#include "packetpairing.h"

#include "connectors/sqltext.h"
#include "engine/host/passcommon.h"

namespace kgw {

namespace {

QString quotedName(const QString &name)
{
    return QLatin1Char('`') + QString(name).replace(QLatin1Char('`'), QStringLiteral("``")) + QLatin1Char('`');
}

QString literal(const QVariant &value)
{
    if (value.typeId() == QMetaType::QString)
        return QLatin1Char('\'') + escapeSqlText(value.toString()) + QLatin1Char('\'');
    return value.toString();
}

QString pairedRows(const TransferRoute &route)
{
    return QStringLiteral("select * from (") + route.gatewaySql + QStringLiteral(") as paired");
}

} // namespace

QString PacketPairing::heldSql(const TransferRoute &route)
{
    return pairedRows(route) + QStringLiteral(" limit 1");
}

PacketPairing::PacketPairing(const TransferRoute &route, const MappingPlan &plan, const QByteArray &held)
    : m_route(route), m_plan(plan), m_keyFields(plan.gatewayKeyFields())
{
    m_gatewayFields.SetData(held);
    m_onlyOwnRows = m_gatewayFields.RecordCount() == 0;
    for (const QString &field : m_keyFields) // a locate field the table lacks: its select says so, as ever
        m_onlyOwnRows = m_onlyOwnRows && m_gatewayFields.FindField(field) != nullptr;
    m_noRows = m_gatewayFields.GetFieldsData();
}

QString PacketPairing::selectFor(ClientDataSet &kovraRows, qint64 allRows)
{
    if (m_keyFields.isEmpty())
        return QString();
    if (!m_onlyOwnRows)
        return pairingSql(kovraRows);
    if (!m_written)
        m_written = std::make_unique<WrittenKeys>(allRows);
    bool mayPair = false;
    const std::vector<QString> &keys = keysToLocate(kovraRows);
    for (const QString &key : keys)
        mayPair = mayPair || m_written->mayHold(key);
    for (const QString &key : keys) // after the asking: the packet's own rows pair with each other in the engine
        m_written->add(key);
    return mayPair ? pairingSql(kovraRows) : QString();
}

const std::vector<QString> &PacketPairing::keysToLocate(ClientDataSet &kovraRows)
{
    m_keys.clear();
    const QString fields = m_keyFields.join(QLatin1Char(';'));
    QString key;
    for (kovraRows.First(); !kovraRows.Eof(); kovraRows.Next()) {
        const LocateKey located = m_plan.keyOf(kovraRows, true);
        if (located.hasEmptyValue)
            continue; // passed over: it pairs with nothing
        const QVariant values = located.values.size() == 1 ? located.values.first() : QVariant(located.values);
        if (m_gatewayFields.KeyToLocate(fields, values, key))
            m_keys.push_back(key);
    }
    return m_keys;
}

QString PacketPairing::pairingSql(ClientDataSet &kovraRows) const
{
    QStringList keys;
    for (kovraRows.First(); !kovraRows.Eof(); kovraRows.Next()) {
        const LocateKey key = m_plan.keyOf(kovraRows, true);
        if (key.hasEmptyValue)
            continue; // passed over: it pairs with nothing
        QStringList values;
        for (const QVariant &value : key.values)
            values << literal(value);
        keys << (values.size() == 1 ? values.first()
                                    : QLatin1Char('(') + values.join(QLatin1Char(',')) + QLatin1Char(')'));
    }
    QString condition = QStringLiteral("1=0");
    if (!keys.isEmpty()) {
        QStringList names;
        for (const QString &name : m_keyFields)
            names << quotedName(name);
        condition =
            (names.size() == 1 ? names.first() : QLatin1Char('(') + names.join(QLatin1Char(',')) + QLatin1Char(')')) +
            QStringLiteral(" in (") + keys.join(QLatin1Char(',')) + QLatin1Char(')');
    }
    return pairedRows(m_route) + QStringLiteral(" where ") + condition;
}

} // namespace kgw
