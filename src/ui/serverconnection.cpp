#include "serverconnection.h"

#include <QCoreApplication>

#include <mysql.h>

namespace kgw::ui {

ServerConnection::~ServerConnection()
{
    close();
}

void ServerConnection::close()
{
    if (m_mysql) {
        mysql_close(m_mysql);
        m_mysql = nullptr;
    }
}

QString ServerConnection::open(const QString &server, const QString &user, const QString &password,
                               const QString &database, int port)
{
    close();
    MYSQL *mysql = mysql_init(nullptr);
    if (!mysql)
        return QCoreApplication::translate("ServerConnection", "Out of memory for a MySQL connection");
    const unsigned int timeout = 5;
    const unsigned int protocol = MYSQL_PROTOCOL_TCP;
    mysql_options(mysql, MYSQL_OPT_CONNECT_TIMEOUT, &timeout);
    mysql_options(mysql, MYSQL_OPT_PROTOCOL, &protocol);
    mysql_options(mysql, MYSQL_SET_CHARSET_NAME, "tis620");
    const QByteArray host = server.toUtf8();
    const QByteArray name = user.toUtf8();
    const QByteArray secret = password.toUtf8();
    const QByteArray schema = database.toUtf8();
    if (!mysql_real_connect(mysql, host.constData(), name.constData(), secret.constData(),
                            schema.isEmpty() ? nullptr : schema.constData(), static_cast<unsigned int>(port), nullptr,
                            0)) {
        const QString error = QString::fromUtf8(mysql_error(mysql));
        mysql_close(mysql);
        return error.isEmpty() ? QCoreApplication::translate("ServerConnection", "Cannot connect to %1").arg(server)
                               : error;
    }
    m_mysql = mysql;
    return QString();
}

} // namespace kgw::ui
