// Lab results into the visit's OPD screening row: the real Kovra database through the real connector library.

#include "engine/passes/opdscreen.h"
#include "gatewayworld.h"
#include "labfixture.h"

#include <QtTest>

#include <memory>

using namespace kgwtest;

namespace {

// Visit has an opdscreen row and is the visit of order 2001.
const QString Visit = QStringLiteral("691212083000");
// This value is stored for order 2002 to show that the visit number is quoted correctly in the SQL
// the code builds.
const QString QuotedVisit = QStringLiteral("69\"1\\2'x"); // quote, backslash and apostrophe inside
const QString DecoyVisit = QStringLiteral("69");          // what an unescaped quote would cut the text to
// This visit has a lab_head row (order 2003) but no opdscreen row.
const QString VisitWithoutScreen = QStringLiteral("691212999999");

QString missingColumnLine(const QString &column)
{
    // The fixed error-pane line that names a column. It is compared exactly, including its
    // trailing space.
    return QStringLiteral("Fields ") + column + QStringLiteral(" ในตาราง opdscreen ไม่มี ");
}

} // namespace

class TestOpdScreen : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void columnsOfScreeningCodes();
    void resultReachesTheVisit_data();
    void resultReachesTheVisit();
    void offersTogetherEndAsOneByOne();
    void linksOfLaterItemsAreAskedForToo();
    void visitColumnsOfCollationsThatDoNotMix();

private:
    std::unique_ptr<LabFixture> m_fx;
};

void TestOpdScreen::initTestCase()
{
    m_fx = std::make_unique<LabFixture>(QStringLiteral("gwb_opd"));
    TestDb &kovra = m_fx->kovra();
    createKovraResultTables(kovra);
    insertKovraLabOrder(kovra, {2001, QStringLiteral("D001"), {103}});
    kovra.exec(QStringLiteral("INSERT INTO lab_head (lab_order_number, vn) VALUES (2002, '69\"1\\\\2''x'), "
                              "(2003, '%1')")
                   .arg(VisitWithoutScreen));
    // Screening rows exist for these three visits only, so nothing for order 2003 can land
    // anywhere.
    for (const QString &vn : {Visit, QuotedVisit, DecoyVisit})
        insertOpdScreen(kovra, vn);
    // Each call links a lab item to a screening code. Items 101, 112 and 127 point to codes
    // without a column, and item 104 is given two links on purpose.
    linkLabItem(kovra, 103, 3);  // creatinine
    linkLabItem(kovra, 117, 17); // hba1c
    linkLabItem(kovra, 101, 11);
    linkLabItem(kovra, 112, 12);
    linkLabItem(kovra, 127, 27);
    linkLabItem(kovra, 126, 26); // pth: this opdscreen has no such column
    linkLabItem(kovra, 104, 3);  // two links for one item
    linkLabItem(kovra, 104, 4);
    QCOMPARE(kovra.scalar(QStringLiteral("SELECT vn FROM lab_head WHERE lab_order_number=2002")).toString(),
             QuotedVisit);
}

void TestOpdScreen::columnsOfScreeningCodes()
{
    // Codes 1 to 26 name columns, except 11 and 12. Zero, negative numbers and anything above 26
    // give an empty string.
    QCOMPARE(kgw::OpdScreenColumn(1), QStringLiteral("bun"));
    QCOMPARE(kgw::OpdScreenColumn(10), QStringLiteral("ua"));
    QCOMPARE(kgw::OpdScreenColumn(11), QString());
    QCOMPARE(kgw::OpdScreenColumn(12), QString());
    QCOMPARE(kgw::OpdScreenColumn(13), QStringLiteral("sodium"));
    QCOMPARE(kgw::OpdScreenColumn(19), QStringLiteral("urine_creatinine"));
    QCOMPARE(kgw::OpdScreenColumn(26), QStringLiteral("pth"));
    QCOMPARE(kgw::OpdScreenColumn(0), QString());
    QCOMPARE(kgw::OpdScreenColumn(27), QString());
    QCOMPARE(kgw::OpdScreenColumn(-3), QString());
}

void TestOpdScreen::resultReachesTheVisit_data()
{
    QTest::addColumn<int>("order");
    QTest::addColumn<int>("item");
    QTest::addColumn<QString>("result");
    QTest::addColumn<QString>("changedVisit"); // empty: nothing may change
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QStringList>("errorPane");

    // Items with no usable target change nothing and write nothing to the error pane: codes 11 and
    // 12, code 27, two links, no link, no screening row, no lab_head row.
    QTest::newRow("creatinine") << 2001 << 103 << "1.2" << Visit << "creatinine"
                                << "1.2" << QStringList();
    QTest::newRow("hba1c") << 2001 << 117 << "6.5" << Visit << "hba1c"
                           << "6.5" << QStringList();
    QTest::newRow("visit number in double quotes") << 2002 << 103 << "0.9" << QuotedVisit << "creatinine"
                                                   << "0.9" << QStringList();
    QTest::newRow("code 11 has no column") << 2001 << 101 << "5"
                                           << ""
                                           << ""
                                           << "" << QStringList();
    QTest::newRow("code 12 has no column") << 2001 << 112 << "5"
                                           << ""
                                           << ""
                                           << "" << QStringList();
    QTest::newRow("code beyond the table") << 2001 << 127 << "5"
                                           << ""
                                           << ""
                                           << "" << QStringList();
    QTest::newRow("two links for one item") << 2001 << 104 << "5"
                                            << ""
                                            << ""
                                            << "" << QStringList();
    QTest::newRow("item without link") << 2001 << 999 << "5"
                                       << ""
                                       << ""
                                       << "" << QStringList();
    QTest::newRow("visit without screening row") << 2003 << 103 << "5"
                                                 << ""
                                                 << ""
                                                 << "" << QStringList();
    QTest::newRow("order without head") << 2999 << 103 << "5"
                                        << ""
                                        << ""
                                        << "" << QStringList();
    // Code 26 maps to pth, but this opdscreen has no such column, so only the fixed line appears.
    QTest::newRow("column the table lacks") << 2001 << 126 << "12"
                                            << ""
                                            << ""
                                            << "" << QStringList({missingColumnLine(QStringLiteral("pth"))});
    // The fixed line blames the column; the line after it says what really went wrong.
    QTest::newRow("result the column cannot take")
        << 2001 << 103 << "positive"
        << ""
        << ""
        << ""
        << QStringList({missingColumnLine(QStringLiteral("creatinine")),
                        QStringLiteral(" Error : opdscreen.creatinine of vn ") + Visit +
                            QStringLiteral(" keeps its value: 'positive' is not a valid floating point value")});
}

void TestOpdScreen::resultReachesTheVisit()
{
    QFETCH(int, order);
    QFETCH(int, item);
    QFETCH(QString, result);
    QFETCH(QString, changedVisit);
    QFETCH(QString, column);
    QFETCH(QString, value);
    QFETCH(QStringList, errorPane);

    TestDb &kovra = m_fx->kovra();
    // Rows share the database, so creatinine and hba1c are reset for every row to give each the
    // same starting snapshot.
    kovra.exec(QStringLiteral("UPDATE opdscreen SET creatinine=NULL, hba1c=NULL"));
    const QString snapshotSql = QStringLiteral("SELECT vn, bps, creatinine, hba1c FROM opdscreen ORDER BY vn");
    // The snapshot includes bps to prove that columns other than the target are untouched.
    QStringList expected = LabFixture::rows(kovra, snapshotSql);
    if (!changedVisit.isEmpty()) {
        // Row positions come from the same ORDER BY vn as the snapshot, so indexOf finds the row
        // to edit.
        const int row =
            LabFixture::rows(kovra, QStringLiteral("SELECT vn FROM opdscreen ORDER BY vn")).indexOf(changedVisit);
        QVERIFY(row >= 0);
        QStringList cells = expected[row].split(QLatin1Char('|'));
        // Cell 2 is creatinine and cell 3 is hba1c, following the SELECT. For example, Visit's
        // "vn|bps|NULL|NULL" becomes "vn|bps|1.2|NULL" in the creatinine row.
        cells[column == QLatin1String("creatinine") ? 2 : 3] = value;
        expected[row] = cells.join(QLatin1Char('|'));
    }

    ResultHost host;
    kgw::UpdateOpdScreen(host, order, item, result);

    QCOMPARE(LabFixture::rows(kovra, snapshotSql), expected);
    // ResultHost collects the error-pane lines; any line not in errorPane fails the row.
    QCOMPARE(host.errorPane(), errorPane);
}

void TestOpdScreen::offersTogetherEndAsOneByOne()
{
    // A lab order's results together: the values that can be set are, in order (a later failing value leaves the
    // earlier one), with the lines each would give on its own; another order's visit gets its own.
    TestDb &kovra = m_fx->kovra();
    kovra.exec(QStringLiteral("UPDATE opdscreen SET creatinine=NULL, hba1c=NULL"));
    ResultHost host;
    // links holds what a pass has read and is passed to every call of that pass.
    kgw::ScreeningLinks links;
    // In order: creatinine 1.2 is set, pth gives its line, 7 goes to QuotedVisit's hba1c, 6.5 to
    // Visit's hba1c, and 'positive' fails while leaving the earlier 1.2 in place.
    kgw::UpdateOpdScreens(host, links,
                          {{2001, 103, QStringLiteral("1.2")},
                           {2001, 126, QStringLiteral("12")},
                           {2002, 117, QStringLiteral("7")},
                           {2001, 117, QStringLiteral("6.5")},
                           {2001, 103, QStringLiteral("positive")}});

    QCOMPARE(LabFixture::rows(kovra, QStringLiteral("SELECT vn, creatinine, hba1c FROM opdscreen ORDER BY vn")),
             QStringList({DecoyVisit + QStringLiteral("|NULL|NULL"), QuotedVisit + QStringLiteral("|NULL|7"),
                          Visit + QStringLiteral("|1.2|6.5")}));
    QCOMPARE(host.errorPane(),
             QStringList({missingColumnLine(QStringLiteral("pth")), missingColumnLine(QStringLiteral("creatinine")),
                          QStringLiteral(" Error : opdscreen.creatinine of vn ") + Visit +
                              QStringLiteral(" keeps its value: 'positive' is not a valid floating point value")}));
}

void TestOpdScreen::linksOfLaterItemsAreAskedForToo()
{
    // A pass keeps the links it has read: an item its earlier reports did not have is still asked for, and an item
    // it found without a link stays without one.
    TestDb &kovra = m_fx->kovra();
    kovra.exec(QStringLiteral("UPDATE opdscreen SET creatinine=NULL, hba1c=NULL"));
    ResultHost host;
    kgw::ScreeningLinks links;
    kgw::UpdateOpdScreens(host, links, {{2001, 103, QStringLiteral("1.2")}, {2001, 999, QStringLiteral("3")}});
    // The same links object is used again. Item 117 first appears here and must still be looked
    // up, while 999 stays without a link.
    kgw::UpdateOpdScreens(host, links, {{2002, 117, QStringLiteral("7")}, {2002, 999, QStringLiteral("4")}});
    // An item found without a link is remembered with an empty list of codes.
    QCOMPARE(links.codesOf(999), QList<qint64>());
    QCOMPARE(LabFixture::rows(kovra, QStringLiteral("SELECT vn, creatinine, hba1c FROM opdscreen ORDER BY vn")),
             QStringList({DecoyVisit + QStringLiteral("|NULL|NULL"), QuotedVisit + QStringLiteral("|NULL|7"),
                          Visit + QStringLiteral("|1.2|NULL")}));
    // Unlinked items produce no error lines.
    QCOMPARE(host.errorPane(), QStringList());
}

void TestOpdScreen::visitColumnsOfCollationsThatDoNotMix()
{
    // The visit's screening row is found through lab_head in one read; where the server refuses to compare the two
    // vn columns (collations it will not mix), the value still reaches the visit. Last: it changes the tables.
    TestDb &kovra = m_fx->kovra();
    kovra.exec(QStringLiteral("UPDATE opdscreen SET creatinine=NULL, hba1c=NULL"));
    // After these two ALTER TABLE statements the vn columns have collations that the server
    // refuses to compare. This slot runs last because the change stays.
    kovra.exec(QStringLiteral("ALTER TABLE lab_head MODIFY vn VARCHAR(13) CHARACTER SET utf8mb4 COLLATE "
                              "utf8mb4_unicode_ci"));
    kovra.exec(QStringLiteral("ALTER TABLE opdscreen MODIFY vn VARCHAR(13) CHARACTER SET utf8mb4 COLLATE "
                              "utf8mb4_general_ci NOT NULL"));
    const QString joined = QStringLiteral("SELECT COUNT(*) FROM lab_head JOIN opdscreen ON opdscreen.vn=lab_head.vn");
    // This confirms that a direct join of the two columns now fails before the code is tried.
    QVERIFY_THROWS_EXCEPTION(std::exception, kovra.scalar(joined)); // the server will not compare them
    ResultHost host;
    // The value must still reach QuotedVisit, even though its screening row cannot be found
    // through that join.
    kgw::UpdateOpdScreen(host, 2002, 103, QStringLiteral("0.9"));
    QCOMPARE(LabFixture::rows(kovra, QStringLiteral("SELECT vn, creatinine FROM opdscreen ORDER BY vn")),
             QStringList({DecoyVisit + QStringLiteral("|NULL"), QuotedVisit + QStringLiteral("|0.9"),
                          Visit + QStringLiteral("|NULL")}));
    QCOMPARE(host.errorPane(), QStringList());
}

QTEST_GUILESS_MAIN(TestOpdScreen)
#include "tst_opdscreen.moc"
