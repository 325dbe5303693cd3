#include "eventreads.h"

#include "connectors/bridge.h"

namespace kgw {

namespace {

thread_local EventReads *t_reads = nullptr;

bool isWordCharacter(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

// Whether `text` names `table` as a word of its own (case aside): "lab_order" is named by "... from lab_order where",
// not by "... from lab_order_log".
bool namesTable(const QString &text, const QString &table)
{
    for (qsizetype at = text.indexOf(table, 0, Qt::CaseInsensitive); at >= 0;
         at = text.indexOf(table, at + 1, Qt::CaseInsensitive)) {
        const qsizetype end = at + table.size();
        if ((at == 0 || !isWordCharacter(text[at - 1])) && (end == text.size() || !isWordCharacter(text[end])))
            return true;
    }
    return false;
}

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
    const QString name = table.trimmed(); // a write that names no table forgets every read of its database
    t_reads->m_read.removeIf([&](const auto &read) {
        return read.key().startsWith(prefix) && (name.isEmpty() || namesTable(read.key(), name));
    });
}

} // namespace kgw
