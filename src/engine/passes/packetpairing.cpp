/*
 * Decides, for each packet of a whole-table copy, which gateway rows to read for pairing. The
 * constructor loads `held` (the answer of heldSql) to learn the gateway fields and whether the
 * table started empty. selectFor turns the packet's Kovra keys, drawn through the plan by keysOf,
 * into a select filtered by key over the route's gateway select. For a table that started empty,
 * it skips the select when no key may be among those the copy wrote before.
 */
#include "packetpairing.h"

#include "connectors/sqltext.h"
#include "engine/host/passcommon.h"

namespace kgw {

namespace {

QString quotedName(const QString &name)
{
    // A backtick inside the name is doubled, so a`b becomes `a``b`.
    return QLatin1Char('`') + QString(name).replace(QLatin1Char('`'), QStringLiteral("``")) + QLatin1Char('`');
}

QString literal(const QVariant &value)
{
    // Only strings are quoted and escaped. Any other value goes in as its toString text, e.g. 42
    // as 42.
    if (value.typeId() == QMetaType::QString)
        return QLatin1Char('\'') + escapeSqlText(value.toString()) + QLatin1Char('\'');
    return value.toString();
}

QString pairedRows(const TransferRoute &route)
{
    // The route's select becomes a derived table, so the where clause added after it can name that
    // select's output columns.
    return QStringLiteral("select * from (") + route.gatewaySql + QStringLiteral(") as paired");
}

} // namespace

QString PacketPairing::heldSql(const TransferRoute &route)
{
    // One row is enough to tell whether the table holds any; an answer without rows still carries
    // the fields.
    return pairedRows(route) + QStringLiteral(" limit 1");
}

PacketPairing::PacketPairing(const TransferRoute &route, const MappingPlan &plan, const QByteArray &held)
    : m_route(route), m_plan(plan), m_keyFields(plan.gatewayKeyFields())
{
    m_gatewayFields.SetData(held);
    // True only when no row was held and, below, every locate field exists. A missing locate field
    // leaves the pairing select to report it.
    m_onlyOwnRows = m_gatewayFields.RecordCount() == 0;
    for (const QString &field : m_keyFields) // a locate field the table lacks: its select says so, as ever
        m_onlyOwnRows = m_onlyOwnRows && m_gatewayFields.FindField(field) != nullptr;
    // The field layout without rows, given as noRows() whenever selectFor answers with a null
    // text.
    m_noRows = m_gatewayFields.GetFieldsData();
}

QString PacketPairing::selectFor(ClientDataSet &kovraRows, qint64 allRows)
{
    if (m_keyFields.isEmpty())
        return QString();
    const QList<LocateKey> keys = keysOf(kovraRows);
    if (!m_onlyOwnRows)
        return pairingSql(keys);
    // The written keys start at the first packet, when allRows is known, and then last for the
    // whole copy.
    if (!m_written)
        m_written = std::make_unique<WrittenKeys>(allRows);
    // As the gateway rows compare them (ClientDataSet::KeyToLocate); a key that fits no row there is left out.
    const QString fields = m_keyFields.join(QLatin1Char(';'));
    std::vector<QString> locatedKeys;
    locatedKeys.reserve(size_t(keys.size()));
    QString located;
    for (const LocateKey &key : keys) {
        // A one-field key is passed as its value, and a longer key as a QVariant list, e.g. (5,
        // 'A') as a two-item list.
        if (m_gatewayFields.KeyToLocate(fields, key.values.size() == 1 ? key.values.first() : QVariant(key.values),
                                        located))
            locatedKeys.push_back(located);
    }
    // A key that KeyToLocate rejected is never asked about. One key that may be held is enough to
    // need the select.
    bool mayPair = false;
    for (const QString &key : locatedKeys)
        mayPair = mayPair || m_written->mayHold(key);
    for (const QString &key : locatedKeys) // after the asking: the packet's own rows pair with each other in the engine
        m_written->add(key);
    return mayPair ? pairingSql(keys) : QString();
}

QList<LocateKey> PacketPairing::keysOf(ClientDataSet &kovraRows) const
{
    QList<LocateKey> keys;
    keys.reserve(kovraRows.RecordCount());
    for (kovraRows.First(); !kovraRows.Eof(); kovraRows.Next()) {
        LocateKey key = m_plan.keyOf(kovraRows, true);
        if (!key.hasEmptyValue) // otherwise passed over: it pairs with nothing
            keys.append(std::move(key));
    }
    return keys;
}

QString PacketPairing::pairingSql(const QList<LocateKey> &keys) const
{
    QStringList listed;
    for (const LocateKey &key : keys) {
        QStringList values;
        for (const QVariant &value : key.values)
            values << literal(value);
        // One field lists a bare value, e.g. 5. Several fields list a tuple, e.g. (5,'A').
        listed << (values.size() == 1 ? values.first()
                                      : QLatin1Char('(') + values.join(QLatin1Char(',')) + QLatin1Char(')'));
    }
    // When every row's key had an empty value, 1=0 keeps the select valid: it returns no rows but
    // still gives the fields. Otherwise it reads e.g. (`a`,`b`) in ((1,'x'),(2,'y')).
    QString condition = QStringLiteral("1=0");
    if (!listed.isEmpty()) {
        QStringList names;
        for (const QString &name : m_keyFields)
            names << quotedName(name);
        condition =
            (names.size() == 1 ? names.first() : QLatin1Char('(') + names.join(QLatin1Char(',')) + QLatin1Char(')')) +
            QStringLiteral(" in (") + listed.join(QLatin1Char(',')) + QLatin1Char(')');
    }
    return pairedRows(m_route) + QStringLiteral(" where ") + condition;
}

} // namespace kgw
