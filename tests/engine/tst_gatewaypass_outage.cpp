// The Kovra server going away in the middle of a gateway-to-Kovra pass, on a server of the test's own.

#include "engine/passes/gatewaypass.h"
#include "gatewayworld.h"
#include "labfixture.h"
#include "programfolder.h"

#include <QtTest>

#include <memory>

using namespace kgwtest;

// One PrivateServer serves every slot. Each test may stop it mid-pass and must resume it
// afterwards, so the next pass and the next test find it running.
class TestGatewayPassOutage : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void kovraStoppedMidPass_data();
    void kovraStoppedMidPass();
    void anOutageIsLoggedWithNothingPending();

private:
    std::unique_ptr<PrivateServer> m_kovraServer;
};

void TestGatewayPassOutage::initTestCase()
{
    // Started once before any test, so every Kovra database of this class lives on this server's
    // port.
    m_kovraServer = std::make_unique<PrivateServer>();
}

void TestGatewayPassOutage::kovraStoppedMidPass_data()
{
    // Selects where the server is stopped: at the first transfer start, or in the trim hook.
    QTest::addColumn<bool>("duringWriteBack"); // else while the accept numbers are drawn
    QTest::addColumn<QStringList>("tracksAfterOutage");
    QTest::addColumn<QStringList>("errorsAfterOutage");

    const QString error = QStringLiteral(" Error : ");
    const QString disconnect = QStringLiteral(" Error : disconnect Kovra database server. ");
    // Stopped in the trim hook, no row is marked and no accept number is stored. The pane shows a
    // generic error, then the disconnect line.
    QTest::newRow("accept-number step") << false
                                        << QStringList({QStringLiteral("51|NULL|0"), QStringLiteral("52|NULL|0"),
                                                        QStringLiteral("53|NULL|0"), QStringLiteral("54|NULL|0")})
                                        << QStringList({error, disconnect});
    // The accept numbers are stored at once; the rows are marked only with their write-back.
    QTest::newRow("write-back") << true
                                << QStringList({QStringLiteral("51|NULL|0"), QStringLiteral("52|5001|0"),
                                                QStringLiteral("53|NULL|0"), QStringLiteral("54|5002|0")})
                                << QStringList({QStringLiteral(" lab_order <-- lab_order "), error, disconnect});
}

void TestGatewayPassOutage::kovraStoppedMidPass()
{
    QFETCH(bool, duringWriteBack);
    QFETCH(QStringList, tracksAfterOutage);
    QFETCH(QStringList, errorsAfterOutage);

    const int port = m_kovraServer->port();
    const QString kovraName = QStringLiteral("gwb_out_k");
    const QString gatewayName = QStringLiteral("gwb_out_g");
    ProgramFolder folder;
    folder.installConnectors();
    createKovraDatabase(kovraName, port);
    createGatewayDatabase(gatewayName);
    writeSplitConfig(kovraName, port, gatewayName, 0);
    // Held in a unique_ptr so the connection can be replaced once the server is back.
    auto kovra = std::make_unique<TestDb>(kovraName, port);
    TestDb gateway(gatewayName);

    createKovraResultTables(*kovra);
    for (int order : {1001, 1002, 1003}) {
        insertKovraLabOrder(*kovra, {order, QStringLiteral("D001"), {101, 103}});
        insertGatewayResults(gateway, order, {{101, QStringLiteral("95")}, {103, QStringLiteral("1.2")}});
    }
    insertGatewayEvent(gateway, 51, QStringLiteral("1001"), QStringLiteral("ORDER-REPORT"));
    insertGatewayEvent(gateway, 52, QStringLiteral("1002"), QStringLiteral("REQUEST-ACCEPT-NUMBER"));
    insertGatewayEvent(gateway, 53, QStringLiteral("1003"), QStringLiteral("ORDER-REPORT"));
    insertGatewayEvent(gateway, 54, QStringLiteral("1003"), QStringLiteral("REQUEST-ACCEPT-NUMBER"));
    writeMappingStore({labOrderResultMapping()});
    const QString tracksSql = QStringLiteral("SELECT lab_lis_track_id, lab_lis_accept_number, gateway_flag "
                                             "FROM login_lab_lis_track ORDER BY lab_lis_track_id");

    ResultHost host;
    bool stopped = false;
    // The hooks may fire many times; the flag makes the server stop only on the first call.
    auto stopKovra = [&] {
        if (!stopped) {
            stopped = true;
            m_kovraServer->stop();
        }
    };
    if (duringWriteBack) {
        // Fires on the first transfer start in the process pane, that is, when the first
        // write-back begins.
        host.onLog = [&](kgw::LogPane pane, const QString &message) {
            if (pane == kgw::LogPane::Process && message.startsWith(QStringLiteral(" Start transfer data")))
                stopKovra();
        };
    } else {
        host.onTrim = stopKovra;
    }
    kgw::ProcessGatewayTracks(host);
    // Resumed at once, so the reconnection below and any later test can reach the server.
    m_kovraServer->resume();

    QVERIFY(stopped);
    QVERIFY(!host.FConnectionReady);
    QCOMPARE(LabFixture::rows(gateway, tracksSql), tracksAfterOutage);
    QStringList errors = host.errorPane();
    // Only the prefixes are compared, since each error line carries a server message after them.
    QCOMPARE(errors.size(), errorsAfterOutage.size());
    for (int i = 0; i < errors.size(); ++i)
        QVERIFY2(errors[i].startsWith(errorsAfterOutage[i]), qPrintable(errors[i]));
    // The outage is blamed on the Kovra server alone; no line names the gateway.
    QVERIFY(!errors.join(QString()).contains(QStringLiteral("Gateway")));

    // The window's reconnection succeeds; the next pass handles what was left and hands out no number twice.
    kovra = std::make_unique<TestDb>(kovraName, port);
    // Stands for the window's successful reconnection, which sets the flag again before the next
    // pass.
    host.FConnectionReady = true;
    kgw::ProcessGatewayTracks(host);
    QVERIFY(host.FConnectionReady);
    // The second pass marks every row. In the write-back case, 52 and 54 keep the numbers stored
    // before the outage.
    QCOMPARE(LabFixture::rows(gateway, tracksSql),
             QStringList({QStringLiteral("51|NULL|1"), QStringLiteral("52|5001|1"), QStringLiteral("53|NULL|1"),
                          QStringLiteral("54|5002|1")}));
    // The serial stands at 5002 in both cases: no number was drawn twice and none was skipped.
    QCOMPARE(kovra->scalar(QStringLiteral("SELECT serial_no FROM serial WHERE name='lab_receive_number'")).toInt(),
             5002);
    QCOMPARE(LabFixture::rows(*kovra, QStringLiteral("SELECT lab_order_number, lab_items_code, lab_order_result "
                                                     "FROM lab_order WHERE lab_order_number IN (1001, 1003) "
                                                     "ORDER BY 1, 2")),
             QStringList({QStringLiteral("1001|101|95"), QStringLiteral("1001|103|1.2"), QStringLiteral("1003|101|95"),
                          QStringLiteral("1003|103|1.2")}));
}

// Nothing pending is not to be told from a gateway that does not answer by silence: the outage has its lines.
void TestGatewayPassOutage::anOutageIsLoggedWithNothingPending()
{
    ProgramFolder folder;
    folder.installConnectors();
    createKovraDatabase(QStringLiteral("gwb_quiet_k"));
    // The gateway is configured on a port with no listener, so the pass fails to connect before
    // any row is read.
    writeSplitConfig(QStringLiteral("gwb_quiet_k"), 0, QStringLiteral("gwb_quiet_g"), 1); // nothing listens on 1
    writeMappingStore({labOrderResultMapping()});

    ResultHost host;
    const kgw::DirectionReport report = kgw::ProcessGatewayTracks(host);

    const QStringList errors = host.errorPane();
    // Exactly two lines: the connection failure naming the gateway, then the disconnect line.
    QCOMPARE(errors.size(), 2);
    QVERIFY2(errors[0].startsWith(QStringLiteral(" Error : ")) && errors[0].contains(QStringLiteral("gateway")),
             qPrintable(errors[0]));
    QCOMPARE(errors[1], QStringLiteral(" Error : disconnect Gateway database server. "));
    QVERIFY(!host.FConnectionReady);
    // The returned report flags the error end, so the outage can be told apart from a quiet pass
    // with nothing pending.
    QVERIFY(report.endedByError);
}

QTEST_GUILESS_MAIN(TestGatewayPassOutage)
#include "tst_gatewaypass_outage.moc"
