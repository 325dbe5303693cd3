#pragma once

// One MySQL connection of a connector call: utf8mb4 on the wire whatever the columns' character sets, and a strict
// sql_mode, so a value that a column cannot hold (a Thai character outside tis620, a number out of range, a bad date)
// is an error instead of being changed silently. Affected-row counts are matched rows (CLIENT_FOUND_ROWS), so an
// update that sets a row to the values it already has still counts as finding it.

#include "config/gwconfig.h"

#include <QByteArray>

#include <stdexcept>

struct st_mysql;

namespace kgw::plugin {

class MySqlError : public std::runtime_error {
public:
    MySqlError(unsigned code, const std::string &message) : std::runtime_error(message), m_code(code) {}
    unsigned code() const { return m_code; }

private:
    unsigned m_code;
};

class MySqlSession {
public:
    explicit MySqlSession(const ConnectionSettings &settings);
    ~MySqlSession();
    MySqlSession(const MySqlSession &) = delete;
    MySqlSession &operator=(const MySqlSession &) = delete;

    ::st_mysql *handle() const { return m_mysql; }
    void exec(const QByteArray &sql);
    [[noreturn]] void raise() const; // throws the session's last error

private:
    ::st_mysql *m_mysql = nullptr;
};

// Rolls back unless committed.
class Transaction {
public:
    explicit Transaction(MySqlSession &session);
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;
    void commit();

private:
    MySqlSession &m_session;
    bool m_open = true;
};

} // namespace kgw::plugin
