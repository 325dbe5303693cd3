#include "forwardlookups.h"

#include "connectors/bridge.h"
#include "engine/delivery/trackingrows.h"

#include <QStringList>

#include <algorithm>

namespace kgw {

namespace {

constexpr qsizetype IdsPerStatement = 1000;
constexpr qsizetype OrdersPerStatement = 100;
constexpr qint64 FreshForMs = 1000;

// The fields of a result's rows, without a row.
QByteArray fieldsOf(const QByteArray &packet)
{
    ClientDataSet rows;
    rows.SetData(packet);
    return rows.GetFieldsData();
}

} // namespace

void readGatewayCopy(ClientDataSet &copy, qint64 trackId)
{
    copy.SetData(GatewayGetDataSetOrRaise(trackingRowSql(Direction::Kovra, trackId)));
}

GatewayCopies::GatewayCopies(const QSet<qint64> &trackIds)
{
    QList<qint64> ids(trackIds.begin(), trackIds.end());
    std::sort(ids.begin(), ids.end());
    for (qsizetype from = 0; from < ids.size(); from += IdsPerStatement)
        remember(GatewayGetDataSetOrRaise(trackingRowsSql(Direction::Kovra, ids.mid(from, IdsPerStatement))));
}

void GatewayCopies::read(ClientDataSet &copy, qint64 trackId) const
{
    if (m_withCopy.contains(trackId))
        readGatewayCopy(copy, trackId);
    else
        copy.SetData(m_empty);
}

void GatewayCopies::remember(const QByteArray &packet)
{
    ClientDataSet copies;
    copies.SetData(packet);
    for (copies.First(); !copies.Eof(); copies.Next())
        m_withCopy.insert(copies.FieldByName(QStringLiteral("lab_lis_track_id")).AsInteger());
    if (m_empty.isEmpty())
        m_empty = fieldsOf(packet);
}

NewGatewayOrders::NewGatewayOrders(QList<qint64> orders) : m_orders(std::move(orders))
{
    for (qsizetype i = 0; i < m_orders.size(); ++i) {
        if (!m_firstPlace.contains(m_orders[i]))
            m_firstPlace.insert(m_orders[i], i);
    }
    m_clock.start();
}

QByteArray NewGatewayOrders::noRowsOf(const QString &table, qint64 order)
{
    const auto place = m_firstPlace.constFind(order);
    if (place == m_firstPlace.cend())
        return {}; // not among the orders the pass began with: the lab order library answered another
    Answer &answer = m_tables[table];
    if (answer.used.contains(order))
        return {};
    answer.used.insert(order); // whatever the transfer writes, a later one reads it
    const auto asked = answer.askedAt.constFind(order);
    if (asked == answer.askedAt.cend() || m_clock.elapsed() - *asked > FreshForMs)
        ask(table, answer, *place);
    answer.askedAt.remove(order); // an answer serves once: only the coming orders' are kept
    return answer.without.remove(order) ? answer.noRows : QByteArray();
}

// Asks which of the orders from place `from` on (up to OrdersPerStatement of them not yet used) hold rows in `table`.
void NewGatewayOrders::ask(const QString &table, Answer &answer, qsizetype from)
{
    QList<qint64> orders;
    QStringList numbers;
    for (qsizetype i = from; i < m_orders.size() && orders.size() < OrdersPerStatement; ++i) {
        const qint64 order = m_orders[i];
        if (answer.used.contains(order) && i != from)
            continue;
        if (orders.contains(order))
            continue;
        orders << order;
        numbers << QString::number(order);
    }
    const QString where =
        QStringLiteral(" where lab_order_number in (") + numbers.join(QLatin1Char(',')) + QLatin1Char(')');
    if (answer.noRows.isEmpty())
        answer.noRows = fieldsOf(
            GatewayGetDataSetOrRaise(QStringLiteral("select * from ") + table + where + QStringLiteral(" limit 0")));
    ClientDataSet held;
    held.SetData(GatewayGetDataSetOrRaise(QStringLiteral("select distinct lab_order_number from ") + table + where));
    QSet<qint64> holding;
    bool plain = true; // a number held as text the server matched loosely ("0100", "100 ") cannot be told apart
    for (held.First(); !held.Eof(); held.Next()) {
        bool ok = false;
        const QString text = held.Fields(0).AsString();
        const qint64 number = text.toLongLong(&ok);
        plain = plain && ok && text == QString::number(number);
        holding.insert(number);
    }
    const qint64 now = m_clock.elapsed();
    for (qint64 order : orders) {
        answer.askedAt.insert(order, now);
        if (!plain || holding.contains(order))
            answer.without.remove(order);
        else
            answer.without.insert(order);
    }
}

} // namespace kgw
