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

QByteArray ReadKovraRows(const QString &sql)
{
    if (!t_reads)
        return KovraGetDataSetOrRaise(sql);
    QByteArray &read = t_reads->m_read[QStringLiteral("kovra:") + sql.trimmed()];
    if (read.isEmpty())
        read = KovraGetDataSetOrRaise(sql);
    return read;
}

QByteArray ReadGatewayRows(const QString &sql)
{
    if (!t_reads)
        return GatewayGetDataSetOrRaise(sql);
    QByteArray &read = t_reads->m_read[QStringLiteral("gateway:") + sql.trimmed()];
    if (read.isEmpty())
        read = GatewayGetDataSetOrRaise(sql);
    return read;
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
