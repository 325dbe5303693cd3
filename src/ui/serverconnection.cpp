/*
 * Keeps at most one MySQL handle: open first closes any earlier connection, a failed connect frees
 * its new handle and leaves the object closed, and the destructor closes what is open.
 */
#include "serverconnection.h"

#include "config/mysqlconnect.h"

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

QString ServerConnection::open(const ConnectionSettings &settings)
{
    close();
    MYSQL *mysql = NewMySqlHandle();
    if (!mysql)
        return QCoreApplication::translate("ServerConnection", "Out of memory for a MySQL connection");
    SessionOptions options;
    options.characterSet = "tis620";
    options.connectTimeout = 5;
    if (const QString error = ConnectMySql(mysql, settings, options); !error.isEmpty()) {
        // m_mysql is set only after success, so close() would not free this handle.
        mysql_close(mysql);
        return error;
    }
    m_mysql = mysql;
    return QString();
}

} // namespace kgw::ui
