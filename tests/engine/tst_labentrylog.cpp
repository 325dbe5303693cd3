// The lab entry log's audit images, written through the real connector libraries into a real Kovra database.

#include "dataset/clientdataset.h"
#include "engine/passes/labentrylog.h"
#include "gatewayworld.h"
#include "labfixture.h"

#include <QtTest>

#include <memory>

using namespace kgwtest;

namespace {

// The lab_items_code values of a packet kept in XML form; "no packet" for a NULL column.
QString itemsOf(const QVariant &xml)
{
    if (xml.isNull())
        return QStringLiteral("no packet");
    kgw::ClientDataSet packet;
    packet.SetData(xml.toString().toUtf8());
    QStringList items;
    for (packet.First(); !packet.Eof(); packet.Next())
        items << packet.FieldByName(QStringLiteral("lab_items_code")).AsString();
    return items.join(QLatin1Char(','));
}

} // namespace

class TestLabEntryLog : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void imagesOfBothSides_data();
    void imagesOfBothSides();
    void takenLogNumberIsNeverOverwritten();

private:
    std::unique_ptr<LabFixture> m_fx;
};

void TestLabEntryLog::initTestCase()
{
    // The fixture gwb_log is built once for all slots: Kovra gets order 3001 with items 101 and
    // 102, and the gateway gets results for 3001 (item 102) and for 3002 (items 103 then 101).
    // Order 3999 is left out of both on purpose.
    m_fx = std::make_unique<LabFixture>(QStringLiteral("gwb_log"));
    createKovraResultTables(m_fx->kovra());
    insertKovraLabOrder(m_fx->kovra(), {3001, QStringLiteral("D001"), {101, 102}});
    insertGatewayResults(m_fx->gateway(), 3001, {{102, QStringLiteral("5.6")}});
    insertGatewayResults(m_fx->gateway(), 3002, {{103, QStringLiteral("1.2")}, {101, QStringLiteral("95")}});
}

void TestLabEntryLog::imagesOfBothSides_data()
{
    QTest::addColumn<int>("order");
    QTest::addColumn<QString>("oldItems");
    QTest::addColumn<QString>("newItems");

    // Rows run in this order against the same database. The old image comes from Kovra's order
    // items and the new one from the gateway's results. "logged again" repeats 3001 to show that a
    // second call writes a further row rather than replacing the first.
    QTest::newRow("on both sides") << 3001 << "101,102"
                                   << "102";
    QTest::newRow("only in the gateway") << 3002 << "no packet"
                                         << "103,101";
    QTest::newRow("in neither") << 3999 << "no packet"
                                << "";
    QTest::newRow("logged again") << 3001 << "101,102"
                                  << "102";
}

void TestLabEntryLog::imagesOfBothSides()
{
    QFETCH(int, order);
    QFETCH(QString, oldItems);
    QFETCH(QString, newItems);

    TestDb &kovra = m_fx->kovra();
    // Rows left by earlier data rows set the expected log number. For example, the third row
    // starts with before=2 and expects log number 203.
    const int before = kovra.scalar(QStringLiteral("SELECT COUNT(*) FROM lab_entry_log")).toInt();
    kgw::WriteLabEntryLog(order);

    // Every call takes the next log number.
    const QList<QVariantList> rows = kovra.query(QStringLiteral(
        "SELECT log_number, lab_order_number, log_date_time, old_delta, new_delta FROM lab_entry_log ORDER BY 1"));
    QCOMPARE(rows.size(), before + 1);
    const QVariantList &row = rows.last();
    // In this database the first call takes 201, so each later call takes the next number.
    QCOMPARE(row[0].toInt(), 201 + before);
    QCOMPARE(row[1].toInt(), order);
    // The column comes back as text in this format, read in local time; a string that does not
    // parse gives an invalid date and fails the next check.
    const QDateTime logged = QDateTime::fromString(row[2].toString(), QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    QVERIFY(logged.isValid());
    // This allows for clock drift and slow test machines, but proves the stamp is the time of
    // writing and not a fixed value.
    QVERIFY(qAbs(logged.secsTo(QDateTime::currentDateTime())) < 60);
    QCOMPARE(itemsOf(row[3]), oldItems);
    QCOMPARE(itemsOf(row[4]), newItems);
    // Even without rows the new image describes the fields.
    kgw::ClientDataSet image;
    // This is parsed again directly, because itemsOf gives "" for an empty packet and so cannot
    // show whether the field list is there.
    image.SetData(row[4].toString().toUtf8());
    QVERIFY(image.FindField(QStringLiteral("lab_order_result")));
}

void TestLabEntryLog::takenLogNumberIsNeverOverwritten()
{
    TestDb &kovra = m_fx->kovra();
    // The serial counter named lab_log_number holds the last number taken, so the next call will
    // use serial_no + 1.
    const int next =
        kovra.scalar(QStringLiteral("SELECT serial_no + 1 FROM serial WHERE name='lab_log_number'")).toInt();
    // A row is planted at exactly the number the next call will take, and it carries recognisable
    // values.
    kovra.exec(QStringLiteral("INSERT INTO lab_entry_log (log_number, lab_order_number, old_delta) "
                              "VALUES (%1, 42, 'kept')")
                   .arg(next));

    // The call must fail with std::runtime_error rather than write over the planted row or skip
    // past it silently.
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, kgw::WriteLabEntryLog(3001));
    // LabFixture::rows joins the columns with '|'. The planted row must still be there, unchanged.
    QCOMPARE(LabFixture::rows(kovra, QStringLiteral("SELECT lab_order_number, old_delta FROM lab_entry_log "
                                                    "WHERE log_number=%1")
                                         .arg(next)),
             QStringList({QStringLiteral("42|kept")}));
}

QTEST_GUILESS_MAIN(TestLabEntryLog)
#include "tst_labentrylog.moc"
