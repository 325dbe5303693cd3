#pragma once

// A server-side prepared statement with bound parameters: values never become part of the SQL text.

#include "mysqlsession.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

#include <memory>
#include <vector>

struct st_mysql_stmt;
struct st_mysql_bind;

namespace kgw::plugin {

// The parameter values of one execution, in placeholder order. Each add keeps its own storage.
class Parameters {
public:
    Parameters();
    ~Parameters();
    Parameters(const Parameters &) = delete;
    Parameters &operator=(const Parameters &) = delete;

    void addNull();
    void addInteger(qint64 value);
    void addDouble(double value);
    void addFloat(float value); // a FLOAT column compared with its own value must see the same single
    void addDecimal(const QString &text);
    void addText(const QString &text);
    void addBytes(const QByteArray &bytes);
    void addDate(const QDate &date);
    void addTime(const QTime &time);
    void addDateTime(const QDateTime &dateTime);

    int count() const { return static_cast<int>(m_values.size()); }
    st_mysql_bind *binds();

private:
    struct Value;
    Value &add();
    std::vector<std::unique_ptr<Value>> m_values;
    std::vector<st_mysql_bind> m_binds;
};

class PreparedStatement {
public:
    // Prepares `sql`; throws MySqlError when the server refuses it.
    PreparedStatement(MySqlSession &session, const QByteArray &sql);
    // A statement to be prepared and run at once by runDirect.
    explicit PreparedStatement(MySqlSession &session);
    ~PreparedStatement();
    PreparedStatement(const PreparedStatement &) = delete;
    PreparedStatement &operator=(const PreparedStatement &) = delete;

    st_mysql_stmt *handle() const { return m_stmt; }
    int parameterCount() const;
    void execute(Parameters &parameters);
    void execute();
    // Prepares and runs a text without parameters in one exchange with the server, for a text that runs once.
    void runDirect(const QByteArray &sql);
    quint64 affectedRows() const;
    [[noreturn]] void raise() const;

private:
    st_mysql_stmt *m_stmt = nullptr;
};

} // namespace kgw::plugin
