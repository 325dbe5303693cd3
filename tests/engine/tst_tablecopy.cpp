// A whole-table copy (INIT) of more Kovra rows than one packet carries: the rows go over in packets, with the same
// outcome as one copy of the whole table, written whole or not at all.

#include "engine/passes/gatewaypass.h"
#include "gatewayworld.h"
#include "labfixture.h"

#include <QtTest>

using namespace kgwtest;

namespace {

constexpr int kovraItems = 2500; // three packets

// Lab items 1..2,500 named "item N"; the names of items 5 and 1,505 are the same, "twin". The Data mapping pairs
// rows by name, so the second twin updates the row that the first one added.
void fillWorld(LabFixture &fx, bool gatewayKnowsTen = true)
{
    fx.kovra().exec(QStringLiteral("DELETE FROM lab_items"));
    QStringList values;
    for (int code = 1; code <= kovraItems; ++code) {
        const QString name = code == 5 || code == 1505 ? QStringLiteral("twin") : QStringLiteral("item %1").arg(code);
        values << QStringLiteral("(%1, '%2', 'u%1', NULL, %3)").arg(code).arg(name).arg(code % 7);
    }
    fx.kovra().exec(QStringLiteral("INSERT INTO lab_items VALUES ") + values.join(QLatin1Char(',')));
    // The gateway knows the first ten items already, by name, with other units.
    for (int code = 1; code <= 10 && gatewayKnowsTen; ++code) {
        if (code != 5)
            fx.gateway().exec(QStringLiteral("INSERT INTO lab_items VALUES (%1, 'item %1', 'old', NULL)").arg(code));
    }
    insertGatewayEvent(fx.gateway(), 71, QString(), QStringLiteral("INIT"));

    TableMappingDef items;
    items.src = QStringLiteral("lab_items");
    items.target = QStringLiteral("lab_items");
    items.syncType = QStringLiteral("Data");
    items.fields = plainFields(
        {QStringLiteral("lab_items_name"), QStringLiteral("lab_items_code"), QStringLiteral("lab_items_unit")}, 1);
    writeMappingStore({items});
}

int gatewayItems(LabFixture &fx)
{
    return fx.gateway().scalar(QStringLiteral("SELECT COUNT(*) FROM lab_items")).toInt();
}

} // namespace

class TestTableCopy : public QObject {
    Q_OBJECT

private slots:
    // Into a gateway that holds some of the rows, and into an empty one (whose written rows are let go at once).
    void copiesInPacketsAsOneCopy_data()
    {
        QTest::addColumn<bool>("gatewayKnowsTen");
        QTest::addColumn<QString>("inserted");
        QTest::addColumn<QString>("updated");
        QTest::newRow("gateway holds nine") << true << QStringLiteral("2,490") << QStringLiteral("10");
        QTest::newRow("gateway empty") << false << QStringLiteral("2,499") << QStringLiteral("1");
    }

    void copiesInPacketsAsOneCopy()
    {
        QFETCH(bool, gatewayKnowsTen);
        QFETCH(QString, inserted);
        QFETCH(QString, updated);
        LabFixture fx(QStringLiteral("copy_packets"));
        fillWorld(fx, gatewayKnowsTen);

        ResultHost host;
        kgw::ProcessGatewayTracks(host);

        QCOMPARE(LabFixture::rows(fx.gateway(), QStringLiteral("SELECT gateway_flag FROM login_lab_lis_track")),
                 QStringList({QStringLiteral("1")}));
        QCOMPARE(gatewayItems(fx), kovraItems - 1);
        QCOMPARE(LabFixture::rows(fx.gateway(),
                                  QStringLiteral("SELECT lab_items_code, lab_items_unit FROM lab_items WHERE "
                                                 "lab_items_name IN ('twin', 'item 4', 'item 2500') ORDER BY 1")),
                 QStringList({QStringLiteral("4|u4"), QStringLiteral("1505|u1505"), QStringLiteral("2500|u2500")}));
        const QStringList lines = host.processLines();
        QCOMPARE(lines.mid(lines.indexOf(QStringLiteral(" Start transfer data : lab_items --> lab_items")) + 1, 3),
                 QStringList({QStringLiteral(" Insert %1 records").arg(inserted),
                              QStringLiteral(" Update %1 records").arg(updated),
                              QStringLiteral(" Transfer lab_items (2,500 records) to lab_items")}));
        QCOMPARE(host.updates().filter(QStringLiteral("record:")).last(),
                 QStringLiteral("record:  2,500 / 2,500 records"));
        QVERIFY(host.errorLines().filter(QStringLiteral("Error")).isEmpty());
    }

    void failureInALaterPacketWritesNothing_data()
    {
        QTest::addColumn<QString>("kovraFault");
        QTest::addColumn<QString>("gatewayFault");
        QTest::addColumn<QString>("error");
        // Item 2,200 travels in the third packet, after two packets were sent.
        QTest::newRow("a record that cannot be carried")
            << "UPDATE lab_items SET lab_items_unit='far too long for it' WHERE lab_items_code=2200"
            << "ALTER TABLE lab_items MODIFY lab_items_unit VARCHAR(10)"
            << " Error : 1 of 2500 rows could not be carried into lab_items; none of them was sent";
        QTest::newRow("a row the server refuses")
            << "SELECT 1"
            << "ALTER TABLE lab_items ADD CONSTRAINT no_2200 CHECK (lab_items_code <> 2200)"
            << " Error : The gateway database did not take the rows for lab_items: ";
    }

    void failureInALaterPacketWritesNothing()
    {
        QFETCH(QString, kovraFault);
        QFETCH(QString, gatewayFault);
        QFETCH(QString, error);
        LabFixture fx(QStringLiteral("copy_fault"));
        fillWorld(fx);
        fx.kovra().exec(kovraFault);
        fx.gateway().exec(gatewayFault);
        const QStringList before =
            LabFixture::rows(fx.gateway(), QStringLiteral("SELECT * FROM lab_items ORDER BY lab_items_code"));

        ResultHost host;
        kgw::ProcessGatewayTracks(host);

        QVERIFY2(!host.errorPane().filter(error).isEmpty(), qPrintable(host.errorPane().join(u'\n')));
        QCOMPARE(LabFixture::rows(fx.gateway(), QStringLiteral("SELECT * FROM lab_items ORDER BY lab_items_code")),
                 before);
        QCOMPARE(LabFixture::rows(fx.gateway(), QStringLiteral("SELECT gateway_flag FROM login_lab_lis_track")),
                 QStringList({QStringLiteral("0")}));
    }

    // The gateway table's faults, named by the server, into an empty table (whose rows the copy need not read to
    // pair with) as into one that holds rows: a locate field it lacks; a table that is not there, also when the Kovra
    // table has no row to copy (the copy asks the gateway table for a row before its first packet).
    void gatewayFaultsAreNamedByTheServer_data()
    {
        QTest::addColumn<QString>("kovraChange");
        QTest::addColumn<QString>("gatewayFault");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("tableAfter");
        QTest::newRow("a locate field the gateway lacks")
            << "SELECT 1"
            << "ALTER TABLE lab_items RENAME COLUMN lab_items_name TO lab_items_title"
            << " Error : Unknown column 'lab_items_name' in 'WHERE'"
            << "lab_items";
        QTest::newRow("no gateway table, no Kovra row") << "DELETE FROM lab_items"
                                                        << "RENAME TABLE lab_items TO lab_items_gone"
                                                        << "lab_items' doesn't exist"
                                                        << "lab_items_gone";
    }

    void gatewayFaultsAreNamedByTheServer()
    {
        QFETCH(QString, kovraChange);
        QFETCH(QString, gatewayFault);
        QFETCH(QString, error);
        QFETCH(QString, tableAfter);
        LabFixture fx(QStringLiteral("copy_no_field"));
        fillWorld(fx, false);
        fx.kovra().exec(kovraChange);
        fx.gateway().exec(gatewayFault);

        ResultHost host;
        kgw::ProcessGatewayTracks(host);

        QVERIFY2(!host.errorPane().filter(error).isEmpty(), qPrintable(host.errorPane().join(u'\n')));
        QCOMPARE(fx.gateway().scalar(QStringLiteral("SELECT COUNT(*) FROM ") + tableAfter).toInt(), 0);
        QCOMPARE(LabFixture::rows(fx.gateway(), QStringLiteral("SELECT gateway_flag FROM login_lab_lis_track")),
                 QStringList({QStringLiteral("0")}));
    }
};

QTEST_GUILESS_MAIN(TestTableCopy)
#include "tst_tablecopy.moc"
