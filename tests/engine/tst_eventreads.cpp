// An event's shared reads: a select made again within the event is answered from the first read, until a write to a
// table the select names. Real Kovra database, real connector library.

#include "dataset/clientdataset.h"
#include "engine/delivery/eventreads.h"
#include "labfixture.h"

#include <QtTest>

using namespace kgwtest;

namespace {

// The number of rows a read through the event's reads answers.
int rowsRead(const QString &sql)
{
    kgw::ClientDataSet rows;
    rows.SetData(kgw::ReadKovraRows(sql));
    return rows.RecordCount();
}

} // namespace

class TestEventReads : public QObject {
    Q_OBJECT

private slots:
    // Each row: a write announced for `written`, and whether each of the two reads is made again after it.
    void aWriteForgetsTheReadsThatNameItsTable_data()
    {
        QTest::addColumn<QString>("written");
        QTest::addColumn<bool>("orderReadAgain");
        QTest::addColumn<bool>("logReadAgain");

        QTest::newRow("the table, as the read names it") << "lab_order" << true << false;
        QTest::newRow("the table in other case, with blanks") << " LAB_ORDER " << true << false;
        QTest::newRow("a table whose name holds the other's") << "lab_order_log" << false << true;
        QTest::newRow("a name that is only part of a table's") << "lab_ord" << false << false;
        QTest::newRow("a table neither read names") << "opdscreen" << false << false;
    }

    void aWriteForgetsTheReadsThatNameItsTable()
    {
        QFETCH(QString, written);
        QFETCH(bool, orderReadAgain);
        QFETCH(bool, logReadAgain);

        LabFixture lab(QStringLiteral("ev_reads"));
        TestDb &kovra = lab.kovra();
        kovra.exec(QStringLiteral("CREATE TABLE lab_order_log (lab_order_number INT)"));
        const QString orders = QStringLiteral("select * from lab_order where lab_order_number=7");
        const QString logs = QStringLiteral("select * from lab_order_log where lab_order_number=7");

        const kgw::EventReads reads;
        QCOMPARE(rowsRead(orders), 0);
        QCOMPARE(rowsRead(logs), 0);
        kovra.exec(QStringLiteral("INSERT INTO lab_order VALUES (7, 101, NULL, 'N', NULL)"));
        kovra.exec(QStringLiteral("INSERT INTO lab_order_log VALUES (7)"));
        QCOMPARE(rowsRead(orders), 0); // answered from the first read
        kgw::ForgetEventReads(true, written);
        QCOMPARE(rowsRead(orders), orderReadAgain ? 1 : 0);
        QCOMPARE(rowsRead(logs), logReadAgain ? 1 : 0);
        kgw::ForgetEventReads(false, QStringLiteral("lab_order")); // the gateway's table of that name is another
        QCOMPARE(rowsRead(orders), orderReadAgain ? 1 : 0);
    }
};

QTEST_GUILESS_MAIN(TestEventReads)
#include "tst_eventreads.moc"
