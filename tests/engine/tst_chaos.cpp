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

#include "ctlprocess.h"
#include "labfixture.h"
#include "mappingbuilder.h"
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

const int ForwardOrders = 200;  // entered in Kovra, each with its ORDER-ENTRY event
const int ReportedOrders = 100; // reported in the gateway, each with an accept-number request and a report
const int FirstForwardOrder = 690001;
const int FirstReportedOrder = 700001;

QString ctlPath()
{
    return QDir(qEnvironmentVariable("KGW_BIN_DIR")).filePath(QStringLiteral("kovragw-ctl"));
}

// The demo's schema, one database's half of it, under the given name.
QStringList schemaStatements(bool kovraHalf, const QString &database)
{
    QFile file(qEnvironmentVariable("KGW_SOURCE_DIR") + QStringLiteral("/scripts/demo-data/schema.sql"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QString text = QString::fromUtf8(file.readAll());
    const qsizetype split = text.indexOf(QStringLiteral("DROP DATABASE IF EXISTS @GATEWAY_DB@"));
    text = kovraHalf ? text.left(split) : text.mid(split);
    text.replace(QStringLiteral("@KOVRA_DB@"), database).replace(QStringLiteral("@GATEWAY_DB@"), database);
    QStringList statements;
    for (QString statement : text.split(QLatin1Char(';'))) {
        QStringList lines = statement.split(QLatin1Char('\n'));
        lines.removeIf([](const QString &line) { return line.trimmed().startsWith(QStringLiteral("--")); });
        statement = lines.join(QLatin1Char('\n')).trimmed();
        if (!statement.isEmpty())
            statements << statement;
    }
    return statements;
}

void createWorld(TestDb &kovra, TestDb &gateway, const QString &kovraName, const QString &gatewayName)
{
    for (const QString &sql : schemaStatements(true, kovraName))
        kovra.exec(sql);
    for (const QString &sql : schemaStatements(false, gatewayName))
        gateway.exec(sql);
    // Without keys a row written twice stays twice, where a key would have refused or hidden it.
    for (const char *sql : {"ALTER TABLE lab_head DROP PRIMARY KEY", "ALTER TABLE lab_order DROP COLUMN lab_order_id",
                            "ALTER TABLE lab_lis_track DROP PRIMARY KEY", "ALTER TABLE doctor DROP PRIMARY KEY",
                            "ALTER TABLE lab_items DROP PRIMARY KEY"})
        gateway.exec(QString::fromLatin1(sql));

    QStringList heads, orders, events;
    for (int i = 0; i < ForwardOrders; ++i) {
        const int order = FirstForwardOrder + i;
        heads << QStringLiteral("(%1, '69121208%2', '%3', '2026-12-12', '08:30:00', 'D00%4', 'เคมีคลินิก', 'N', NULL, "
                                "NULL, 'N')")
                     .arg(order)
                     .arg(i, 4, 10, QLatin1Char('0'))
                     .arg(100000 + i, 9, 10, QLatin1Char('0'))
                     .arg(1 + i % 3);
        for (int item : {101, 102 + i % 3})
            orders << QStringLiteral("(%1, %2, NULL, 'N', 'ref')").arg(order).arg(item);
        events << QStringLiteral("(%1, '%2', 'ORDER-ENTRY', '2026-12-12 08:30:00', '0')").arg(i + 1).arg(order);
    }
    QStringList reportedHeads, reportedOrders, gatewayHeads, gatewayOrders, requests, screens;
    for (int i = 0; i < ReportedOrders; ++i) {
        const int order = FirstReportedOrder + i;
        const QString vn = QStringLiteral("69121209%1").arg(i, 4, 10, QLatin1Char('0'));
        reportedHeads << QStringLiteral("(%1, '%2', '000000001', '2026-12-12', '09:00:00', 'D001', 'เคมีคลินิก', 'Y', "
                                        "NULL, NULL, 'N')")
                             .arg(order)
                             .arg(vn);
        gatewayHeads << QStringLiteral("(%1, '%2', '000000001', '2026-12-12', '09:00:00', 'D001', 'เคมีคลินิก', "
                                       "'REPORTED', 0, NULL, '2026-12-12 10:00:00', NULL, 'N')")
                            .arg(order)
                            .arg(vn);
        screens << QStringLiteral("('%1', '000000001', 120, 80)").arg(vn);
        for (int item : {101, 103}) {
            reportedOrders << QStringLiteral("(%1, %2, NULL, 'N', 'ref')").arg(order).arg(item);
            gatewayOrders << QStringLiteral("(%1, %2, '%3', 'ref', 'N', 'REPORTED')")
                                 .arg(order)
                                 .arg(item)
                                 .arg(item == 101 ? 90 + i % 40 : 1);
        }
        requests
            << QStringLiteral("(%1, %2, 'REQUEST-ACCEPT-NUMBER', '2026-12-12 10:05:00', '0', NULL)")
                   .arg(2 * i + 1)
                   .arg(order)
            << QStringLiteral("(%1, %2, 'ORDER-REPORT', '2026-12-12 10:05:00', '0', NULL)").arg(2 * i + 2).arg(order);
    }
    kovra.exec(QStringLiteral("INSERT INTO lab_head VALUES ") + (heads + reportedHeads).join(QLatin1Char(',')));
    kovra.exec(QStringLiteral("INSERT INTO lab_order VALUES ") + (orders + reportedOrders).join(QLatin1Char(',')));
    kovra.exec(QStringLiteral("INSERT INTO lab_lis_track VALUES ") + events.join(QLatin1Char(',')));
    kovra.exec(QStringLiteral("INSERT INTO opdscreen (vn, hn, bps, bpd) VALUES ") + screens.join(QLatin1Char(',')));
    gateway.exec(QStringLiteral("INSERT INTO lab_head VALUES ") + gatewayHeads.join(QLatin1Char(',')));
    gateway.exec(QStringLiteral("INSERT INTO lab_order (lab_order_number, lab_items_code, lab_order_result, "
                                "normal_value, confirm, lis_order_status) VALUES ") +
                 gatewayOrders.join(QLatin1Char(',')));
    gateway.exec(QStringLiteral("INSERT INTO login_lab_lis_track VALUES ") + requests.join(QLatin1Char(',')));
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
            createWorld(kovra, gateway, kovraName, gatewayName);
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
            markedDuringKills > markedBefore || markedBefore == ForwardOrders,
            qPrintable(
                QStringLiteral("%1 marked before the kills, %2 during them").arg(markedBefore).arg(markedDuringKills)));

        const QString pendingGatewaySql =
            QStringLiteral("SELECT COUNT(*) FROM login_lab_lis_track WHERE gateway_flag='1'");
        QTRY_COMPARE_WITH_TIMEOUT(scalar(kovraName, kovraServer.port(), markedSql), ForwardOrders, 240000);
        QTRY_COMPARE_WITH_TIMEOUT(scalar(gatewayName, gatewayServer.port(), pendingGatewaySql), 2 * ReportedOrders,
                                  240000);
        QCOMPARE(run.state(), QProcess::Running);
        ::kill(pid_t(run.processId()), SIGTERM);
        QVERIFY(run.waitForFinished(60000));
        QCOMPARE(run.exitStatus(), QProcess::NormalExit);
        QCOMPARE(run.exitCode(), 0);
        if (qEnvironmentVariableIsSet("KGW_CHAOS_LOG")) // what the run said, for a look by hand
            QFile::copy(folder.filePath(QStringLiteral("run.out")), qEnvironmentVariable("KGW_CHAOS_LOG"));

        TestDb kovra(kovraName, kovraServer.port());
        TestDb gateway(gatewayName, gatewayServer.port());
        const auto count = [](TestDb &db, const char *sql) { return db.scalar(QString::fromLatin1(sql)).toInt(); };
        // Every forwarded row is in the gateway once.
        QCOMPARE(count(gateway, "SELECT COUNT(*) FROM lab_head WHERE lab_order_number < 700000"), ForwardOrders);
        QCOMPARE(count(gateway, "SELECT COUNT(DISTINCT lab_order_number) FROM lab_head"),
                 ForwardOrders + ReportedOrders);
        QCOMPARE(count(gateway, "SELECT COUNT(*) FROM lab_order WHERE lab_order_number < 700000"), 2 * ForwardOrders);
        QCOMPARE(count(gateway, "SELECT COUNT(*) FROM (SELECT 1 FROM lab_order GROUP BY lab_order_number, "
                                "lab_items_code HAVING COUNT(*) > 1) twice"),
                 0);
        QCOMPARE(count(gateway, "SELECT COUNT(*) FROM lab_lis_track"), ForwardOrders);
        QCOMPARE(count(gateway, "SELECT COUNT(DISTINCT lab_lis_track_id) FROM lab_lis_track"), ForwardOrders);
        QCOMPARE(count(gateway, "SELECT COUNT(*) - COUNT(DISTINCT code) FROM doctor"), 0);
        QCOMPARE(count(gateway, "SELECT COUNT(*) - COUNT(DISTINCT lab_items_code) FROM lab_items"), 0);
        // Every result came back, and each tracking row's write-back is audited once.
        QCOMPARE(count(kovra, "SELECT COUNT(*) FROM lab_order WHERE lab_order_number >= 700000 AND "
                              "lab_order_result IS NOT NULL"),
                 2 * ReportedOrders);
        QCOMPARE(count(kovra, "SELECT COUNT(*) FROM lab_entry_log"), 2 * ReportedOrders);
        QCOMPARE(count(kovra, "SELECT COUNT(*) FROM (SELECT lab_order_number FROM lab_entry_log GROUP BY 1 "
                              "HAVING COUNT(*) <> 2) odd"),
                 0);
        // Every request holds a number of its own.
        QCOMPARE(count(gateway, "SELECT COUNT(DISTINCT lab_lis_accept_number) FROM login_lab_lis_track "
                                "WHERE lab_lis_track_type='REQUEST-ACCEPT-NUMBER'"),
                 ReportedOrders);
        QCOMPARE(count(gateway, "SELECT COUNT(*) FROM login_lab_lis_track WHERE lab_lis_track_type='ORDER-REPORT' "
                                "AND lab_lis_accept_number IS NOT NULL"),
                 0);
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
        for (int attempt = 0; attempt < 4 * kills && killed < kills; ++attempt) {
            QProcess run;
            run.start(ctlPath(), {QStringLiteral("run"), QStringLiteral("--once")});
            QVERIFY(run.waitForStarted());
            if (!run.waitForFinished(30 + int(random.bounded(300)))) {
                ::kill(pid_t(run.processId()), SIGKILL);
                QVERIFY(run.waitForFinished(10000));
                ++killed;
            }
            if (lab.kovra().scalar(markedSql).toInt() == orders)
                break; // drained before every kill was made
        }
        const CtlRun last = runKovragwCtl({QStringLiteral("run"), QStringLiteral("--once")});
        QVERIFY2(last.exitCode == 0, qPrintable(last.errText()));
        QCOMPARE(lab.kovra().scalar(markedSql).toInt(), orders);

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
