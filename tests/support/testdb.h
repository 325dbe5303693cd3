#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

struct st_mysql;

// Access to the throwaway MariaDB that the test-db fixture starts (root / 580927 on a loopback port).
namespace kgwtest {

QString testDbHost();
int testDbPort();
QString testDbUser();
QString testDbPassword();

// A plain Connector/C session for setting up and reading back tables, independent of the code under test.
class TestDb {
public:
    // Connects without a default database when `database` is empty, to the harness server unless `port` names
    // another one. Throws kgw::Error when the server cannot be reached.
    explicit TestDb(const QString &database = QString(), int port = 0);
    ~TestDb();
    TestDb(const TestDb &) = delete;
    TestDb &operator=(const TestDb &) = delete;

    // Runs one statement; throws kgw::Error with the server's message on failure.
    void exec(const QString &sql);
    // Runs a select and returns its rows; NULL comes back as a null QVariant, everything else as text.
    QList<QVariantList> query(const QString &sql);
    // The first column of the first row, or a null QVariant.
    QVariant scalar(const QString &sql);

    // Drops and creates `name` with the given default character set, then makes it the session's database.
    void recreateDatabase(const QString &name, const QString &charset = QStringLiteral("tis620"));

private:
    ::st_mysql *m_mysql = nullptr;
};

// A server of a test's own, for tests that stop a database in the middle of their work (the shared harness server
// must stay up for the tests running beside them), or that need options of the server's own (`serverOptions`, for
// mariadbd). Started in the constructor, stopped in the destructor.
class PrivateServer {
public:
    explicit PrivateServer(const QStringList &serverOptions = {});
    ~PrivateServer();
    PrivateServer(const PrivateServer &) = delete;
    PrivateServer &operator=(const PrivateServer &) = delete;

    int port() const { return m_port; }
    void stop();   // the server goes away; its port refuses connections
    void kill();   // the server dies at once (SIGKILL), as in a crash
    void resume(); // back on the same data and port
    // A session on this server (not the harness one).
    QString dir() const { return m_dir; }

private:
    QString m_dir;
    int m_port = 0;
};

} // namespace kgwtest
