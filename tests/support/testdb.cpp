/*
 * Connects tests to the harness MariaDB and starts private servers through scripts/test-db. The
 * port comes from KGW_TEST_DB_PORT, or else from the port file in KGW_TEST_DB_DIR. A TestDb holds
 * one client session from construction to destruction and returns every value as text. A
 * PrivateServer gives one test its own server in a folder beside the harness one, with its own
 * options file and port, and can stop, kill or resume it on demand.
 */
#include "testdb.h"

#include "config/error.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>

#include <mysql.h>

namespace kgwtest {

static QString dbDir()
{
    return qEnvironmentVariable("KGW_TEST_DB_DIR");
}

QString testDbHost()
{
    return QStringLiteral("127.0.0.1");
}
QString testDbUser()
{
    return QStringLiteral("root");
}
QString testDbPassword()
{
    return QStringLiteral("580927");
}

int testDbPort()
{
    bool ok = false;
    // The environment variable wins over the port file. ok stays false when the variable is unset
    // or not a number, and the port file is used then.
    int port = qEnvironmentVariableIntValue("KGW_TEST_DB_PORT", &ok);
    if (ok)
        return port;
    QFile file(dbDir() + QStringLiteral("/port"));
    if (!file.open(QIODevice::ReadOnly))
        throw kgw::Error("test database not running: no port file in KGW_TEST_DB_DIR (run the tests via ctest)");
    // trimmed drops the newline the script writes after the number.
    return QString::fromLatin1(file.readAll()).trimmed().toInt();
}

TestDb::TestDb(const QString &database, int port)
{
    m_mysql = mysql_init(nullptr);
    // A ten-second connect timeout makes an unreachable server fail within seconds. The utf8mb4
    // character set lets any Unicode text round-trip through the session.
    unsigned int timeout = 10;
    mysql_options(m_mysql, MYSQL_OPT_CONNECT_TIMEOUT, &timeout);
    mysql_options(m_mysql, MYSQL_SET_CHARSET_NAME, "utf8mb4");
    const QByteArray db = database.toUtf8();
    // An empty name connects with no default database, which is what recreateDatabase needs before
    // its database exists. Port 0 means the harness port.
    if (!mysql_real_connect(m_mysql, "127.0.0.1", "root", "580927", database.isEmpty() ? nullptr : db.constData(),
                            unsigned(port ? port : testDbPort()), nullptr, 0)) {
        // The message is copied before mysql_close, which frees the handle that mysql_error reads
        // from.
        std::string message = mysql_error(m_mysql);
        mysql_close(m_mysql);
        m_mysql = nullptr;
        throw kgw::Error("cannot reach the test database: " + message);
    }
}

TestDb::~TestDb()
{
    if (m_mysql)
        mysql_close(m_mysql);
}

void TestDb::exec(const QString &sql)
{
    const QByteArray text = sql.toUtf8();
    // The length is passed explicitly, so the statement is not cut at a NUL byte.
    if (mysql_real_query(m_mysql, text.constData(), text.size()) != 0)
        throw kgw::Error(std::string(mysql_error(m_mysql)) + " in: " + text.toStdString());
    // Drain every result so the session stays usable after multi-result statements.
    do {
        if (MYSQL_RES *res = mysql_store_result(m_mysql))
            mysql_free_result(res);
    } while (mysql_next_result(m_mysql) == 0);
}

QList<QVariantList> TestDb::query(const QString &sql)
{
    const QByteArray text = sql.toUtf8();
    if (mysql_real_query(m_mysql, text.constData(), text.size()) != 0)
        throw kgw::Error(std::string(mysql_error(m_mysql)) + " in: " + text.toStdString());
    QList<QVariantList> rows;
    MYSQL_RES *res = mysql_store_result(m_mysql);
    // A statement that returns no rows, such as INSERT, gives a null result here and an empty list
    // to the caller.
    if (!res)
        return rows;
    const unsigned int columns = mysql_num_fields(res);
    while (MYSQL_ROW row = mysql_fetch_row(res)) {
        unsigned long *lengths = mysql_fetch_lengths(res);
        QVariantList values;
        for (unsigned int i = 0; i < columns; ++i)
            values << (row[i] ? QVariant(QString::fromUtf8(row[i], qsizetype(lengths[i]))) : QVariant());
        rows << values;
    }
    mysql_free_result(res);
    return rows;
}

QVariant TestDb::scalar(const QString &sql)
{
    const QList<QVariantList> rows = query(sql);
    // An empty result gives an invalid QVariant, whose toInt() is 0.
    return rows.isEmpty() || rows.first().isEmpty() ? QVariant() : rows.first().first();
}

void TestDb::recreateDatabase(const QString &name, const QString &charset)
{
    // Drop, create, then USE, so that later statements on this session go to the new database.
    exec(QStringLiteral("DROP DATABASE IF EXISTS `%1`").arg(name));
    exec(QStringLiteral("CREATE DATABASE `%1` DEFAULT CHARACTER SET %2").arg(name, charset));
    exec(QStringLiteral("USE `%1`").arg(name));
}

static QString runTestDbScript(const QString &verb, const QString &dir)
{
    const QString script = qEnvironmentVariable("KGW_SOURCE_DIR") + QStringLiteral("/scripts/test-db");
    QProcess process;
    process.start(script, {verb, dir});
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        throw kgw::Error("scripts/test-db " + verb.toStdString() +
                         " failed: " + process.readAllStandardError().toStdString());
    return QString::fromLatin1(process.readAllStandardOutput()).trimmed();
}

PrivateServer::PrivateServer(const QStringList &serverOptions)
{
    static int counter = 0;
    // The process id and the counter keep folders apart across test processes and within one
    // process, for example "<dir>-private-4242-1" and then "-2".
    m_dir = dbDir() + QStringLiteral("-private-%1-%2").arg(QCoreApplication::applicationPid()).arg(++counter);
    QDir().mkpath(m_dir);
    QFile options(m_dir + QStringLiteral("/server-options"));
    if (!options.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        options.write(serverOptions.join(QLatin1Char('\n')).toUtf8() + '\n') < 0)
        throw kgw::Error("cannot write the private server's options");
    options.close();
    // The script prints the new server's port on stdout.
    m_port = runTestDbScript(QStringLiteral("start"), m_dir).toInt();
}

PrivateServer::~PrivateServer()
{
    // Errors are swallowed here because an exception escaping a destructor would end the program.
    // The folder is removed only when stop succeeded.
    try {
        runTestDbScript(QStringLiteral("stop"), m_dir);
        QDir(m_dir).removeRecursively();
    } catch (const std::exception &) {
    }
}

void PrivateServer::stop()
{
    // Throws kgw::Error when the script fails. The destructor still runs stop again later.
    runTestDbScript(QStringLiteral("stop"), m_dir);
}

void PrivateServer::kill()
{
    runTestDbScript(QStringLiteral("kill"), m_dir);
}

void PrivateServer::resume()
{
    runTestDbScript(QStringLiteral("resume"), m_dir);
}

} // namespace kgwtest
