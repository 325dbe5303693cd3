#include "mysqlsession.h"

#include "statementcache.h"
#include "tablecatalog.h"

#include "config/mysqlconnect.h"

#include <errmsg.h>
#include <mysql.h>
#include <mysqld_error.h>

#include <memory>

namespace kgw::plugin {

bool isConnectionLoss(unsigned code)
{
    switch (code) {
    case CR_CONNECTION_ERROR:
    case CR_CONN_HOST_ERROR:
    case CR_SERVER_GONE_ERROR:
    case CR_SERVER_LOST:
    case CR_SERVER_LOST_EXTENDED:
    case CR_COMMANDS_OUT_OF_SYNC: // the session's state is lost: it cannot be trusted with another statement
    case ER_SERVER_SHUTDOWN:
    case ER_CONNECTION_KILLED:
        return true;
    default:
        return false;
    }
}

MySqlSession::MySqlSession(const ConnectionSettings &settings) : m_database(settings.database)
{
    m_mysql = NewMySqlHandle();
    if (!m_mysql)
        throw Error("Out of memory");
    // As the connection test, TLS included, but a server that stops answering in the middle of a statement ends the
    // call only after a while instead of holding a pass for good.
    const unsigned int ioTimeout = 600;
    SessionOptions options;
    options.characterSet = "utf8mb4";
    options.connectTimeout = 5;
    options.ioTimeout = ioTimeout;
    options.clientFlags = CLIENT_FOUND_ROWS;
    if (const QString reason = ConnectMySql(m_mysql, settings, options); !reason.isEmpty()) {
        const MySqlError error(mysql_errno(m_mysql), reason.toStdString());
        mysql_close(m_mysql);
        m_mysql = nullptr;
        throw error;
    }
    // A streamed read waits on its receiver between packets (a table copy writes each packet to the other database
    // first), and the server gives up a client that takes no rows for net_write_timeout (a minute by default): it is
    // given as long as this side waits for the server.
    try {
        exec(QByteArrayLiteral("SET SESSION sql_mode='TRADITIONAL', net_write_timeout=") +
             QByteArray::number(ioTimeout));
    } catch (const std::exception &) {
        mysql_close(m_mysql);
        m_mysql = nullptr;
        throw;
    }
    m_statements = std::make_unique<StatementCache>(*this);
    m_tables = std::make_unique<TableCatalog>(*this);
}

MySqlSession::~MySqlSession()
{
    // Statements belong to the connection: they go first.
    m_statements.reset();
    m_tables.reset();
    if (m_mysql)
        mysql_close(m_mysql);
}

void MySqlSession::exec(const QByteArray &sql)
{
    if (mysql_real_query(m_mysql, sql.constData(), static_cast<unsigned long>(sql.size())) != 0)
        raise();
    // Statements run here return no rows; drain anything anyway so the connection stays usable.
    if (MYSQL_RES *result = mysql_store_result(m_mysql))
        mysql_free_result(result);
}

QByteArray MySqlSession::quoted(const QByteArray &text) const
{
    QByteArray escaped(text.size() * 2 + 1, Qt::Uninitialized);
    const unsigned long length =
        mysql_real_escape_string(m_mysql, escaped.data(), text.constData(), static_cast<unsigned long>(text.size()));
    escaped.truncate(static_cast<qsizetype>(length));
    return '\'' + escaped + '\'';
}

std::optional<quint64> MySqlSession::numberOf(const QByteArray &sql)
{
    if (mysql_real_query(m_mysql, sql.constData(), static_cast<unsigned long>(sql.size())) != 0) {
        if (isConnectionLoss(mysql_errno(m_mysql)))
            raise();
        return std::nullopt;
    }
    std::unique_ptr<MYSQL_RES, decltype(&mysql_free_result)> result(mysql_store_result(m_mysql), &mysql_free_result);
    if (!result) {
        if (mysql_errno(m_mysql) != 0)
            raise();
        return std::nullopt;
    }
    const MYSQL_ROW row = mysql_fetch_row(result.get());
    bool ok = false;
    const quint64 number = row && row[0] ? QByteArray(row[0]).toULongLong(&ok) : 0;
    return ok ? std::optional<quint64>(number) : std::nullopt;
}

QStringList MySqlSession::warnings(const QList<unsigned> &passing)
{
    const QByteArray sql = QByteArrayLiteral("SHOW WARNINGS");
    if (mysql_real_query(m_mysql, sql.constData(), static_cast<unsigned long>(sql.size())) != 0)
        raise();
    std::unique_ptr<MYSQL_RES, decltype(&mysql_free_result)> result(mysql_store_result(m_mysql), &mysql_free_result);
    if (!result)
        raise();
    QStringList lines;
    while (const MYSQL_ROW row = mysql_fetch_row(result.get())) {
        const unsigned code = row[1] ? QByteArray(row[1]).toUInt() : 0;
        if (!passing.contains(code))
            lines << QStringLiteral("%1 %2: %3")
                         .arg(QString::fromUtf8(row[0]), QString::number(code), QString::fromUtf8(row[2]));
    }
    return lines;
}

void MySqlSession::raise() const
{
    throw MySqlError(mysql_errno(m_mysql), mysql_error(m_mysql));
}

bool MySqlSession::ping()
{
    return mysql_ping(m_mysql) == 0;
}

Transaction::Transaction(MySqlSession &session) : m_session(session), m_held(session.holdsTransaction())
{
    if (!m_held)
        m_session.exec(QByteArrayLiteral("START TRANSACTION"));
}

Transaction::~Transaction()
{
    // The session serves later calls: nothing of a failed packet may stay pending in it. A connection that is gone
    // cannot roll back, but its server drops the transaction with it. Within a transaction held open, a failed packet
    // fails the event whose transaction it is, and that is rolled back whole.
    if (m_open && !m_held)
        mysql_rollback(m_session.handle());
}

void Transaction::commit()
{
    if (!m_held)
        m_session.exec(QByteArrayLiteral("COMMIT"));
    m_open = false;
}

} // namespace kgw::plugin
