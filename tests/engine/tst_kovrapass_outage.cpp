// The gateway server going away in the middle of a Kovra-to-gateway pass, and the passes after it comes back.

#include "engine/passes/kovrapass.h"
#include "labfixture.h"
#include "mappingbuilder.h"
#include "recordinghost.h"

#include <QtTest>

using namespace kgwtest;

// A gateway server the test can stop and resume drives a pass that loses the server in the middle,
// then a pass after it returns.
class TestKovraPassOutage : public QObject {
    Q_OBJECT

private slots:
    void gatewayStoppedMidPass()
    {
        // The fixture connects to this server's port for the gateway database so the test can take
        // it away.
        PrivateServer server;
        LabFixture lab(QStringLiteral("fwd_outage"), server.port());
        insertKovraLabOrder(lab.kovra(), {1001, QStringLiteral("D001"), {101, 102}});
        insertKovraLabOrder(lab.kovra(), {1002, QStringLiteral("D002"), {103}});
        insertKovraEvent(lab.kovra(), 1, QStringLiteral("1001"), QStringLiteral("ORDER-ENTRY"));
        insertKovraEvent(lab.kovra(), 2, QStringLiteral("1002"), QStringLiteral("ORDER-ENTRY"));
        writeMappingStore({labHeadMapping(), labOrderMapping()});

        // Both heads have reached the gateway when the server goes, just as the first order's rows are transferred.
        RecordingHost host;
        // The server stops once, at the first lab_order start line, after both heads were written.
        bool stopped = false;
        host.onLog = [&](kgw::LogPane, const QString &message) {
            if (!stopped && message == QLatin1String(" Start transfer data : lab_order --> lab_order")) {
                stopped = true;
                server.stop();
            }
        };
        kgw::ProcessKovraTracks(host);

        QVERIFY(stopped);
        const QStringList errors = host.errorLines();
        // Two error lines: the failure of the lab_order turn, then a closing line naming the lost
        // gateway server.
        QCOMPARE(errors.filter(QStringLiteral(" Error : ")).size(), 2);
        QCOMPARE(errors.last(), QStringLiteral(" Error : disconnect Gateway database server. "));
        QVERIFY2(errors[errors.size() - 2].startsWith(QStringLiteral(" Error : ")), qPrintable(errors.join(u'\n')));
        // The pass clears the connection flag after the loss.
        QVERIFY(!host.FConnectionReady);
        // No event is marked delivered, so the two heads written before the loss are not counted.
        QCOMPARE(
            lab.kovra().scalar(QStringLiteral("select count(*) from lab_lis_track where gateway_flag='1'")).toInt(), 0);

        // The server returns; the window's reconnection sets the flag again and the next pass forwards both events.
        server.resume();
        // The reconnection sets the connection flag again.
        lab.reconnectGateway();
        RecordingHost next;
        kgw::ProcessKovraTracks(next);
        // A clean pass: only the two headers.
        QCOMPARE(next.errorLines(),
                 (QStringList{QStringLiteral(" lab_head --> lab_head "), QStringLiteral(" lab_order --> lab_order ")}));
        // Both events are now delivered.
        QCOMPARE(LabFixture::rows(lab.kovra(), QStringLiteral("select gateway_flag from lab_lis_track")),
                 (QStringList{QStringLiteral("1"), QStringLiteral("1")}));
        QCOMPARE(LabFixture::rows(lab.gateway(), QStringLiteral("select lab_order_number from lab_head order by 1")),
                 (QStringList{QStringLiteral("1001"), QStringLiteral("1002")}));
        // All three item rows arrive exactly once.
        QCOMPARE(LabFixture::rows(lab.gateway(), QStringLiteral("select lab_order_number, lab_items_code from "
                                                                "lab_order order by 1, 2")),
                 (QStringList{QStringLiteral("1001|101"), QStringLiteral("1001|102"), QStringLiteral("1002|103")}));
        // Two track copies, one per event.
        QCOMPARE(lab.gateway().scalar(QStringLiteral("select count(*) from lab_lis_track")).toInt(), 2);
    }
};

QTEST_GUILESS_MAIN(TestKovraPassOutage)
#include "tst_kovrapass_outage.moc"
