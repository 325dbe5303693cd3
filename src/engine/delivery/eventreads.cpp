#include "eventreads.h"

#include "connectors/bridge.h"

#include <QRegularExpression>

namespace kgw {

namespace {

thread_local EventReads *t_reads = nullptr;

} // namespace

EventReads::EventReads() : m_previous(t_reads)
{
    t_reads = this;
}

EventReads::~EventReads()
{
    t_reads = m_previous;
}

QByteArray EventReads::readOnce(bool kovra, const QString &sql)
{
    const auto read = [kovra, &sql] { return kovra ? KovraGetDataSetOrRaise(sql) : GatewayGetDataSetOrRaise(sql); };
    if (!t_reads)
        return read();
    QByteArray &kept = t_reads->m_read[(kovra ? QStringLiteral("kovra:") : QStringLiteral("gateway:")) + sql.trimmed()];
    if (kept.isEmpty())
        kept = read();
    return kept;
}

QByteArray ReadKovraRows(const QString &sql)
{
    return EventReads::readOnce(true, sql);
}

QByteArray ReadGatewayRows(const QString &sql)
{
    return EventReads::readOnce(false, sql);
}

void ForgetEventReads(bool kovra, const QString &table)
{
    if (!t_reads)
        return;
    const QString prefix = kovra ? QStringLiteral("kovra:") : QStringLiteral("gateway:");
    const QRegularExpression named(QStringLiteral("\\b%1\\b").arg(QRegularExpression::escape(table.trimmed())),
                                   QRegularExpression::CaseInsensitiveOption);
    t_reads->m_read.removeIf(
        [&](const auto &read) { return read.key().startsWith(prefix) && read.key().contains(named); });
}

} // namespace kgw
