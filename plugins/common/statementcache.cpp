/*
 * Prepares each distinct statement text once per session and keeps it in a map by text;
 * statement() hands back the kept one, or prepares and stores a new one.
 */
#include "statementcache.h"

#include "preparedstatement.h"

namespace kgw::plugin {

namespace {
constexpr size_t keptStatements = 64;
}

StatementCache::StatementCache(MySqlSession &session) : m_session(session) {}

StatementCache::~StatementCache() = default;

PreparedStatement &StatementCache::statement(const QByteArray &sql)
{
    auto found = m_statements.find(sql);
    if (found != m_statements.end())
        return *found->second;
    // Reaching 64 texts empties the whole map and destroys every statement returned before it.
    if (m_statements.size() >= keptStatements)
        m_statements.clear();
    auto prepared = std::make_unique<PreparedStatement>(m_session, sql);
    return *m_statements.emplace(sql, std::move(prepared)).first->second;
}

bool StatementCache::holds(const QByteArray &sql) const
{
    return m_statements.count(sql) > 0;
}

void StatementCache::forget(const QByteArray &sql)
{
    m_statements.erase(sql);
}

void StatementCache::clear()
{
    m_statements.clear();
}

} // namespace kgw::plugin
