// A headless run against two servers that keep dying. Kovra and the gateway each run on a server of their own, with
// a backlog of entered lab orders on one side and reported ones on the other; while kovragw-ctl run works through
// it, the servers are killed (SIGKILL) at random every 0.3 to 3 seconds and brought back. Events must keep being
// marked during the kills; once the servers stay up everything drains, and then every order's rows are in the
// gateway exactly once (its tables have no primary keys here, so a second insert would show), every result was
// written back and audited exactly once, no two requests share an accept number, and the run never died.
//
// KGW_CHAOS_KILLS sets the number of kills (8 by default, for CI); a longer run is a matter of setting it higher.
//
// And kovragw-ctl itself killed (SIGKILL) at random points of a drain, again and again, with gateway tables that roll
// back (InnoDB) and with tables that cannot (MyISAM) and lab order rows without a locate field: afterwards every
// event's rows are in the gateway exactly once. KGW_CHAOS_SELF_KILLS sets the number of kills (10 by default).

#include "backlogworld.h"
#include "ctlprocess.h"
#include "labfixture.h"
#include "mappingbuilder.h"
#include "programfolder.h"
#include "testdb.h"

#include <QElapsedTimer>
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
        signalProcess(run, SIGTERM);
        QVERIFY(run.waitForFinished(60000));
        QCOMPARE(run.exitStatus(), QProcess::NormalExit);
        QCOMPARE(run.exitCode(), 0);
        if (qEnvironmentVariableIsSet("KGW_CHAOS_LOG")) // what the run said, for a look by hand
            QFile::copy(folder.filePath(QStringLiteral("run.out")), qEnvironmentVariable("KGW_CHAOS_LOG"));

        TestDb kovra(kovraName, kovraServer.port());
        TestDb gateway(gatewayName, gatewayServer.port());
        verifyDeliveredExactlyOnce(kovra, gateway, backlog);
    }

    void drainsExactlyOnceWhileItsRunKeepsBeingKilled_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::newRow("tables that roll back") << "InnoDB";
        QTest::newRow("tables that cannot, rows without a locate field") << "MyISAM";
    }

    void drainsExactlyOnceWhileItsRunKeepsBeingKilled()
    {
        QFETCH(QString, engine);
        const int orders = 1000;
        const int kills = qEnvironmentVariableIsSet("KGW_CHAOS_SELF_KILLS")
                              ? qEnvironmentVariableIntValue("KGW_CHAOS_SELF_KILLS")
                              : 10;
        LabFixture lab(QStringLiteral("chaos_self"));
        for (const char *table : {"lab_head", "lab_order", "lab_lis_track", "doctor", "lab_items"})
            lab.gateway().exec(QStringLiteral("alter table %1 engine=%2").arg(QString::fromLatin1(table), engine));
        QStringList heads, rows, events;
        for (int i = 0; i < orders; ++i) {
            const int order = 800001 + i;
            heads << QStringLiteral("(%1, '691212%2', '000123456', '2026-12-12', '08:30:00', 'D00%3', 'เคมีคลินิก', "
                                    "'N', NULL, 'N')")
                         .arg(order)
                         .arg(i, 6, 10, QLatin1Char('0'))
                         .arg(1 + i % 2);
            for (int item : {101, 102, 103})
                rows << QStringLiteral("(%1, %2, NULL, 'N', 'ref')").arg(order).arg(item);
            events << QStringLiteral("(%1, '%2', 'ORDER-ENTRY', '2026-12-12 08:30:00', '0')").arg(i + 1).arg(order);
        }
        lab.kovra().exec(QStringLiteral("insert into lab_head values ") + heads.join(QLatin1Char(',')));
        lab.kovra().exec(QStringLiteral("insert into lab_order values ") + rows.join(QLatin1Char(',')));
        lab.kovra().exec(QStringLiteral("insert into lab_lis_track values ") + events.join(QLatin1Char(',')));
        TableMappingDef orderRows = labOrderMapping();
        for (FieldMappingDef &field : orderRows.fields)
            field.acheck = QStringLiteral("N"); // every row appended: a second write would show
        writeMappingStore({orderRows, labHeadMapping()});

        const QString markedSql = QStringLiteral("select count(*) from lab_lis_track where gateway_flag='1'");
        QRandomGenerator random(20261213);
        int killed = 0;
        const auto marked = [&] { return lab.kovra().scalar(markedSql).toInt(); };
        for (int attempt = 0; attempt < 4 * kills && killed < kills; ++attempt) {
            QProcess run;
            run.start(ctlPath(), {QStringLiteral("run"), QStringLiteral("--once")});
            QVERIFY(run.waitForStarted());
            // Killed once it is at work (after it has taken the lease), at a random point of its drain.
            const int before = marked();
            QElapsedTimer waited;
            waited.start();
            while (marked() == before && !run.waitForFinished(10) && waited.elapsed() < 20000) {
            }
            // (waitForFinished is false for a run that has ended already too: only a live one is killed.)
            if (!run.waitForFinished(30 + int(random.bounded(300))) && run.state() == QProcess::Running) {
                signalProcess(run, SIGKILL);
                QVERIFY(run.waitForFinished(10000));
                ++killed;
            }
            if (marked() == orders)
                break; // drained before every kill was made
        }
        // A run that starts while the server still holds the lease for a killed one stands by (until the server has
        // seen that session end): it is tried again, a second apart.
        QElapsedTimer draining;
        draining.start();
        CtlRun last;
        while (marked() < orders && draining.elapsed() < 120000) {
            last = runKovragwCtl({QStringLiteral("run"), QStringLiteral("--once")});
            QVERIFY2(last.exitCode == 0, qPrintable(last.errText()));
            if (marked() < orders)
                QTest::qWait(1000);
        }
        QVERIFY2(marked() == orders, qPrintable(QString::fromUtf8(last.out + last.err)));

        TestDb &gateway = lab.gateway();
        const auto count = [&](const char *sql) { return gateway.scalar(QString::fromLatin1(sql)).toInt(); };
        QCOMPARE(count("select count(*) from lab_order"), 3 * orders);
        QCOMPARE(count("select count(*) from (select 1 from lab_order group by lab_order_number, lab_items_code "
                       "having count(*) > 1) twice"),
                 0);
        QCOMPARE(count("select count(*) from lab_head"), orders);
        QCOMPARE(count("select count(*) from lab_lis_track"), orders);
        QCOMPARE(count("select count(*) - count(distinct code) from doctor"), 0);
        QCOMPARE(count("select count(*) - count(distinct lab_items_code) from lab_items"), 0);
        qInfo("%d kills of the run", killed);
    }
};

QTEST_GUILESS_MAIN(TestChaos)
#include "tst_chaos.moc"
