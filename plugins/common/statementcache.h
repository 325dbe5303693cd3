#pragma once

// The prepared statements of one session, kept by their text: a write whose statement ran before sends its values
// only. The texts of a session's writes repeat (the same tables, the same columns), so a small number is kept; when
// more turn up, the cache starts afresh.

#include <QByteArray>

#include <map>
#include <memory>

namespace kgw::plugin {

class MySqlSession;
class PreparedStatement;

class StatementCache {
public:
    explicit StatementCache(MySqlSession &session);
    ~StatementCache();
    StatementCache(const StatementCache &) = delete;
    StatementCache &operator=(const StatementCache &) = delete;

    // The statement of `sql`, prepared at its first use. Throws MySqlError when the server refuses the text.
    PreparedStatement &statement(const QByteArray &sql);
    bool holds(const QByteArray &sql) const;
    void forget(const QByteArray &sql);
    void clear();

private:
    MySqlSession &m_session;
    std::map<QByteArray, std::unique_ptr<PreparedStatement>> m_statements;
};

} // namespace kgw::plugin
