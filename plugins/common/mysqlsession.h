#pragma once

// One MySQL connection of a connector library: utf8mb4 on the wire whatever the columns' character sets, and a strict
// sql_mode, so a value that a column cannot hold (a Thai character outside tis620, a number out of range, a bad date)
// is an error instead of being changed silently. Affected-row counts are matched rows (CLIENT_FOUND_ROWS), so an
// update that sets a row to the values it already has still counts as finding it. A session serves many calls (see
// threadsessions.h): it is set up once when it opens, and keeps the prepared statements and table descriptions that
// its writes use again.

#include "config/error.h"
#include "config/gwconfig.h"

#include <QByteArray>
#include <QList>
#include <QStringList>

#include <memory>
#include <optional>
#include <string>

struct st_mysql;

namespace kgw::plugin {

class StatementCache;
class TableCatalog;

// An error the client library reports, with its code; the message is the client's, as it gave it.
class MySqlError : public Error {
public:
    MySqlError(unsigned code, const std::string &message) : Error(message), m_code(code) {}
    unsigned code() const { return m_code; }

private:
    unsigned m_code;
};

// True for the errors that mean the connection itself is gone or unusable (the server went away, shut down or ended
// the session), as opposed to an error of the statement that a working connection reported.
bool isConnectionLoss(unsigned code);

class MySqlSession {
public:
    // Throws MySqlError when the server refuses or does not answer.
    explicit MySqlSession(const ConnectionSettings &settings);
    ~MySqlSession();
    MySqlSession(const MySqlSession &) = delete;
    MySqlSession &operator=(const MySqlSession &) = delete;

    ::st_mysql *handle() const { return m_mysql; }
    // The database the settings named, where tables without a database prefix live.
    const QString &database() const { return m_database; }
    void exec(const QByteArray &sql);
    // `text` as a quoted SQL string literal, escaped for the session's character set.
    QByteArray quoted(const QByteArray &text) const;
    // The number a statement answers in its first column, such as a count. Nothing when the server refuses the
    // statement or answers no number; a connection that is gone raises.
    std::optional<quint64> numberOf(const QByteArray &sql);
    [[noreturn]] void raise() const; // throws the session's last error
    // The warnings and notes of the last statement as "Level Code: Message" lines, those of the codes `passing` left
    // out.
    QStringList warnings(const QList<unsigned> &passing);
    // One exchange with the server; false when it did not answer.
    bool ping();

    // While a transaction is held open across calls (threadsessions.h), a change packet needs no transaction of its
    // own: it is part of that one.
    bool holdsTransaction() const { return m_holdsTransaction; }
    void setHoldsTransaction(bool holds) { m_holdsTransaction = holds; }

    StatementCache &statements() { return *m_statements; }
    TableCatalog &tables() { return *m_tables; }

private:
    ::st_mysql *m_mysql = nullptr;
    QString m_database;
    bool m_holdsTransaction = false;
    std::unique_ptr<StatementCache> m_statements;
    std::unique_ptr<TableCatalog> m_tables;
};

// Rolls back unless committed: a transaction of its own, or nothing within a transaction held open (which is rolled
// back whole when any of its writes fails).
class Transaction {
public:
    explicit Transaction(MySqlSession &session);
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;
    void commit();

private:
    MySqlSession &m_session;
    const bool m_held;
    bool m_open = true;
};

} // namespace kgw::plugin
