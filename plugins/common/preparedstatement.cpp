/*
 * Parameters collects typed values, each in its own heap Value, and binds() lays a MYSQL_BIND
 * array over them that points into that storage. PreparedStatement prepares SQL on the session's
 * connection, checks the parameter count, binds the values and executes, throwing MySqlError with
 * the statement's own error code and message. Because each bind points at a Value's fields or byte
 * buffer, binds() is called after the last add, and the values stay in place until execution. The
 * one-argument constructor gives an unprepared handle for runDirect.
 */
#include "preparedstatement.h"

#include <mysql.h>

#include <cstring>

namespace kgw::plugin {

// One parameter's storage: only the field matching type is read. The bind points at isNull and
// length, so they live here beside the value.
struct Parameters::Value {
    enum_field_types type = MYSQL_TYPE_NULL;
    long long integer = 0;
    double floating = 0;
    float single = 0;
    MYSQL_TIME time{};
    QByteArray bytes;
    my_bool isNull = 0;
    unsigned long length = 0;
};

Parameters::Parameters() = default;
Parameters::~Parameters() = default;

Parameters::Value &Parameters::add()
{
    // Each value goes on the heap so that pointers into it stay valid when m_values grows.
    m_values.push_back(std::make_unique<Value>());
    return *m_values.back();
}

void Parameters::addNull()
{
    Value &v = add();
    v.type = MYSQL_TYPE_NULL;
    v.isNull = 1;
}

void Parameters::addInteger(qint64 value)
{
    Value &v = add();
    v.type = MYSQL_TYPE_LONGLONG;
    v.integer = value;
}

void Parameters::addDouble(double value)
{
    Value &v = add();
    v.type = MYSQL_TYPE_DOUBLE;
    v.floating = value;
}

void Parameters::addFloat(float value)
{
    Value &v = add();
    v.type = MYSQL_TYPE_FLOAT;
    v.single = value;
}

void Parameters::addDecimal(const QString &text)
{
    Value &v = add();
    v.type = MYSQL_TYPE_NEWDECIMAL;
    // Decimal text is sent as its trimmed Latin-1 characters, so " 12.50" goes as "12.50".
    v.bytes = text.trimmed().toLatin1();
}

void Parameters::addText(const QString &text)
{
    Value &v = add();
    v.type = MYSQL_TYPE_STRING;
    v.bytes = text.toUtf8();
}

void Parameters::addBytes(const QByteArray &bytes)
{
    Value &v = add();
    v.type = MYSQL_TYPE_BLOB;
    v.bytes = bytes;
}

static void setDate(MYSQL_TIME &t, const QDate &date)
{
    t.year = static_cast<unsigned>(date.year());
    t.month = static_cast<unsigned>(date.month());
    t.day = static_cast<unsigned>(date.day());
}

static void setTime(MYSQL_TIME &t, const QTime &time)
{
    t.hour = static_cast<unsigned>(time.hour());
    t.minute = static_cast<unsigned>(time.minute());
    t.second = static_cast<unsigned>(time.second());
    // Milliseconds become microseconds: 250 ms gives a second_part of 250000.
    t.second_part = static_cast<unsigned long>(time.msec()) * 1000;
}

void Parameters::addDate(const QDate &date)
{
    Value &v = add();
    v.type = MYSQL_TYPE_DATE;
    v.time.time_type = MYSQL_TIMESTAMP_DATE;
    setDate(v.time, date);
}

void Parameters::addTime(const QTime &time)
{
    Value &v = add();
    v.type = MYSQL_TYPE_TIME;
    v.time.time_type = MYSQL_TIMESTAMP_TIME;
    setTime(v.time, time);
}

void Parameters::addDateTime(const QDateTime &dateTime)
{
    Value &v = add();
    v.type = MYSQL_TYPE_DATETIME;
    v.time.time_type = MYSQL_TIMESTAMP_DATETIME;
    setDate(v.time, dateTime.date());
    setTime(v.time, dateTime.time());
}

MYSQL_BIND *Parameters::binds()
{
    // The array is rebuilt from scratch on each call and zeroed, so the bind fields a type does
    // not use stay empty.
    m_binds.assign(m_values.size(), MYSQL_BIND{});
    for (size_t i = 0; i < m_values.size(); ++i) {
        Value &v = *m_values[i];
        MYSQL_BIND &b = m_binds[i];
        b.buffer_type = v.type;
        b.is_null = &v.isNull;
        switch (v.type) {
        case MYSQL_TYPE_LONGLONG:
            b.buffer = &v.integer;
            break;
        case MYSQL_TYPE_DOUBLE:
            b.buffer = &v.floating;
            break;
        case MYSQL_TYPE_FLOAT:
            b.buffer = &v.single;
            break;
        case MYSQL_TYPE_DATE:
        case MYSQL_TYPE_TIME:
        case MYSQL_TYPE_DATETIME:
            b.buffer = &v.time;
            b.buffer_length = sizeof(MYSQL_TIME);
            break;
        case MYSQL_TYPE_NULL:
            break;
        // Text, decimal and blob values point at their bytes, and the length comes through the
        // Value so the client reads exactly v.bytes.size() bytes, for example 5 for "hello".
        default:
            v.length = static_cast<unsigned long>(v.bytes.size());
            b.buffer = v.bytes.data();
            b.buffer_length = v.length;
            b.length = &v.length;
            break;
        }
    }
    return m_binds.data();
}

PreparedStatement::PreparedStatement(MySqlSession &session, const QByteArray &sql)
{
    m_stmt = mysql_stmt_init(session.handle());
    if (!m_stmt)
        session.raise();
    if (mysql_stmt_prepare(m_stmt, sql.constData(), static_cast<unsigned long>(sql.size())) != 0) {
        // The error is taken from the statement before it is closed, because closing frees the
        // handle that holds it.
        const MySqlError error(mysql_stmt_errno(m_stmt), mysql_stmt_error(m_stmt));
        mysql_stmt_close(m_stmt);
        m_stmt = nullptr;
        throw error;
    }
}

PreparedStatement::PreparedStatement(MySqlSession &session)
{
    m_stmt = mysql_stmt_init(session.handle());
    if (!m_stmt)
        session.raise();
}

void PreparedStatement::runDirect(const QByteArray &sql)
{
    // The MariaDB client call that prepares and executes the text in one round trip.
    if (mariadb_stmt_execute_direct(m_stmt, sql.constData(), static_cast<size_t>(sql.size())) != 0)
        raise();
}

PreparedStatement::~PreparedStatement()
{
    if (m_stmt)
        mysql_stmt_close(m_stmt);
}

int PreparedStatement::parameterCount() const
{
    return static_cast<int>(mysql_stmt_param_count(m_stmt));
}

void PreparedStatement::execute(Parameters &parameters)
{
    // A mismatch fails here instead of leaving placeholders unbound. With zero parameters, no bind
    // is made.
    if (parameters.count() != parameterCount())
        throw Error("parameter count does not match the statement");
    if (parameters.count() > 0 && mysql_stmt_bind_param(m_stmt, parameters.binds()) != 0)
        raise();
    execute();
}

void PreparedStatement::execute()
{
    if (mysql_stmt_execute(m_stmt) != 0)
        raise();
}

// This counts matched rows, because the session connects with CLIENT_FOUND_ROWS.
quint64 PreparedStatement::affectedRows() const
{
    return mysql_stmt_affected_rows(m_stmt);
}

void PreparedStatement::raise() const
{
    throw MySqlError(mysql_stmt_errno(m_stmt), mysql_stmt_error(m_stmt));
}

} // namespace kgw::plugin
