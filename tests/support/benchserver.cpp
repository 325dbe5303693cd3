/*
 * Gives a benchmark a MariaDB server: when KGW_TEST_DB_PORT is set it starts nothing, otherwise it
 * starts a server with scripts/test-db in a temporary folder. Only after a successful start does
 * it export that folder as KGW_TEST_DB_DIR, where testDbPort looks for the port file. The
 * destructor stops the server only when this object started one.
 */
#include "benchserver.h"

#include "config/error.h"

#include <QFile>
#include <QProcess>

namespace kgwtest {

BenchServer::BenchServer(const QString &sourceDir) : m_script(sourceDir + QStringLiteral("/scripts/test-db"))
{
    if (qEnvironmentVariableIsSet("KGW_TEST_DB_PORT"))
        return;
    m_dir = std::make_unique<QTemporaryDir>();
    if (run(QStringLiteral("start")) != 0)
        throw kgw::Error("scripts/test-db could not start a server");
    qputenv("KGW_TEST_DB_DIR", QFile::encodeName(m_dir->path()));
}

BenchServer::~BenchServer()
{
    if (m_dir)
        run(QStringLiteral("stop"));
}

int BenchServer::run(const QString &command)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(m_script, {command, m_dir->path()});
    process.waitForFinished(120000);
    // A crash gives -1, so it is never mistaken for an exit code the script chose.
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

} // namespace kgwtest
