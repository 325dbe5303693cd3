#include "mysqlsession.h"

#include <mysql.h>

namespace kgw::plugin {

MySqlSession::MySqlSession(const ConnectionSettings &settings)
{
    m_mysql = mysql_init(nullptr);
    if (!m_mysql)
        throw std::runtime_error("Out of memory");
    // As the connection test: always TCP, so "localhost" with a PORT reaches that port and not a local socket. A
    // server that stops answering ends the call after a while instead of holding a pass for good.
    const unsigned int tcp = MYSQL_PROTOCOL_TCP;
    const unsigned int connectTimeout = 10;
    const unsigned int ioTimeout = 600;
    mysql_options(m_mysql, MYSQL_OPT_PROTOCOL, &tcp);
    mysql_options(m_mysql, MYSQL_OPT_CONNECT_TIMEOUT, &connectTimeout);
    mysql_options(m_mysql, MYSQL_OPT_READ_TIMEOUT, &ioTimeout);
    mysql_options(m_mysql, MYSQL_OPT_WRITE_TIMEOUT, &ioTimeout);
    mysql_options(m_mysql, MYSQL_SET_CHARSET_NAME, "utf8mb4");
    const QByteArray host = settings.address.toUtf8();
    const QByteArray user = settings.user.toUtf8();
    const QByteArray password = settings.password.toUtf8();
    const QByteArray database = settings.database.toUtf8();
    if (!mysql_real_connect(m_mysql, host.constData(), user.constData(), password.constData(), database.constData(),
                            static_cast<unsigned>(settings.port), nullptr, CLIENT_FOUND_ROWS)) {
        const MySqlError error(mysql_errno(m_mysql), mysql_error(m_mysql));
        mysql_close(m_mysql);
        m_mysql = nullptr;
        throw error;
    }
    exec(QByteArrayLiteral("SET SESSION sql_mode='TRADITIONAL'"));
}

MySqlSession::~MySqlSession()
{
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

void MySqlSession::raise() const
{
    throw MySqlError(mysql_errno(m_mysql), mysql_error(m_mysql));
}

Transaction::Transaction(MySqlSession &session) : m_session(session)
{
    m_session.exec(QByteArrayLiteral("START TRANSACTION"));
}

Transaction::~Transaction()
{
    if (m_open)
        mysql_rollback(m_session.handle()); // best effort: the connection closes next anyway
}

void Transaction::commit()
{
    m_session.exec(QByteArrayLiteral("COMMIT"));
    m_open = false;
}

} // namespace kgw::plugin
