// A headless run against two servers that keep dying. Kovra and the gateway each run on a server of their own, with
// a backlog of entered lab orders on one side and reported ones on the other; while kovragw-ctl run works through
// it, the servers are killed (SIGKILL) at random every 0.3 to 3 seconds and brought back. Events must keep being
// marked during the kills; once the servers stay up everything drains, and then every order's rows are in the
// gateway exactly once (its tables have no primary keys here, so a second insert would show), every result was
// written back and audited exactly once, no two requests share an accept number, and the run never died.
//
// KGW_CHAOS_KILLS sets the number of kills (8 by default, for CI); a longer run is a matter of setting it higher.

#include "backlogworld.h"
#include "ctlprocess.h"
#include "labfixture.h"
#include "programfolder.h"
#include "testdb.h"

#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QtTest>

#include <csignal>
#include <memory>

using namespace kgwtest;

namespace {

const Backlog backlog;

QString ctlPath()
{
    return QDir(qEnvironmentVariable("KGW_BIN_DIR")).filePath(QStringLiteral("kovragw-ctl"));
}

int scalar(const QString &database, int port, const QString &sql)
{
    try {
        return TestDb(database, port).scalar(sql).toInt();
    } catch (const std::exception &) {
        return -1; // the server is down at this moment
    }
}

} // namespace

class TestChaos : public QObject {
    Q_OBJECT

private slots:
    void drainsExactlyOnceWhileServersKeepDying()
    {
        const int kills =
            qEnvironmentVariableIsSet("KGW_CHAOS_KILLS") ? qEnvironmentVariableIntValue("KGW_CHAOS_KILLS") : 8;
        PrivateServer kovraServer;
        PrivateServer gatewayServer;
        const QString kovraName = QStringLiteral("chaos_k");
        const QString gatewayName = QStringLiteral("chaos_g");
        {
            TestDb kovra(QString(), kovraServer.port());
            TestDb gateway(QString(), gatewayServer.port());
            createBacklogWorld(kovra, gateway, kovraName, gatewayName, backlog);
        }
        ProgramFolder folder;
        folder.installConnectors();
        writeSplitConfig(kovraName, kovraServer.port(), gatewayName, gatewayServer.port());
        const CtlRun import =
            runKovragwCtl({QStringLiteral("mapping"), QStringLiteral("import"),
                           qEnvironmentVariable("KGW_SOURCE_DIR") + QStringLiteral("/scripts/demo-data/mapping.json")});
        QCOMPARE(import.exitCode, 0);

        QProcess run;
        run.setProcessChannelMode(QProcess::MergedChannels);
        run.setStandardOutputFile(folder.filePath(QStringLiteral("run.out")));
        run.start(ctlPath(), {QStringLiteral("run"), QStringLiteral("--interval"), QStringLiteral("1")});
        QVERIFY(run.waitForStarted());

        const QString markedSql = QStringLiteral("SELECT COUNT(*) FROM lab_lis_track WHERE gateway_flag='1'");
        QTRY_VERIFY_WITH_TIMEOUT(scalar(kovraName, kovraServer.port(), markedSql) > 0, 60000);
        const int markedBefore = scalar(kovraName, kovraServer.port(), markedSql);

        QRandomGenerator random(20261212);
        int markedDuringKills = markedBefore;
        for (int kill = 0; kill < kills; ++kill) {
            QTest::qWait(300 + int(random.bounded(2700)));
            PrivateServer &victim = random.bounded(2) ? kovraServer : gatewayServer;
            victim.kill();
            QTest::qWait(int(random.bounded(500)));
            victim.resume();
            markedDuringKills = std::max(markedDuringKills, scalar(kovraName, kovraServer.port(), markedSql));
            QCOMPARE(run.state(), QProcess::Running);
        }
        // Progress did not wait for the servers to settle.
        QVERIFY2(
            markedDuringKills > markedBefore || markedBefore == backlog.forwardOrders,
            qPrintable(
                QStringLiteral("%1 marked before the kills, %2 during them").arg(markedBefore).arg(markedDuringKills)));

        const QString pendingGatewaySql =
            QStringLiteral("SELECT COUNT(*) FROM login_lab_lis_track WHERE gateway_flag='1'");
        QTRY_COMPARE_WITH_TIMEOUT(scalar(kovraName, kovraServer.port(), markedSql), backlog.forwardOrders, 240000);
        QTRY_COMPARE_WITH_TIMEOUT(scalar(gatewayName, gatewayServer.port(), pendingGatewaySql),
                                  2 * backlog.reportedOrders, 240000);
        QCOMPARE(run.state(), QProcess::Running);
        ::kill(pid_t(run.processId()), SIGTERM);
        QVERIFY(run.waitForFinished(60000));
        QCOMPARE(run.exitStatus(), QProcess::NormalExit);
        QCOMPARE(run.exitCode(), 0);
        if (qEnvironmentVariableIsSet("KGW_CHAOS_LOG")) // what the run said, for a look by hand
            QFile::copy(folder.filePath(QStringLiteral("run.out")), qEnvironmentVariable("KGW_CHAOS_LOG"));

        TestDb kovra(kovraName, kovraServer.port());
        TestDb gateway(gatewayName, gatewayServer.port());
        verifyDeliveredExactlyOnce(kovra, gateway, backlog);
    }
};

QTEST_GUILESS_MAIN(TestChaos)
#include "tst_chaos.moc"
