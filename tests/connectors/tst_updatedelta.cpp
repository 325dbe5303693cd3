/*
 * Tests that GatewayUpdateDelta writes the change packet of a ClientDataSet into the gateway
 * database of a ConnectorFixture, and that it does so as a whole or not at all. Before each test,
 * init builds a new fixture and seeds lab_order with three rows, and cleanup drops the fixture
 * afterwards. Each test loads a dataset through GatewayGetDataSet, edits, appends or deletes rows,
 * and hands Delta() to GatewayUpdateDelta with a select text that names the table. It then
 * compares the count that comes back, or the exception text caught by errorOf, and the rows
 * printed by tableRows before and after.
 */
#include "connectorfixture.h"

#include "connectors/bridge.h"
#include "dataset/clientdataset.h"

#include <QtTest>

using namespace kgw;

// Change packets applied through extcon: all or nothing, rows found by key (or by all their values without one).
class TestUpdateDelta : public QObject {
    Q_OBJECT

    std::unique_ptr<ConnectorFixture> m_fixture;

    // Valid only between init and cleanup, while m_fixture holds a fixture.
    kgwtest::TestDb &db() { return *m_fixture->gatewayDb; }

    // Prints each row as its values joined by '|', with SQL NULL as "NULL". For example, the
    // appended row (1, 12, no result) becomes "1|12|NULL".
    QStringList tableRows(const QString &table)
    {
        QStringList rows;
        // Sorting by the first two columns makes the list independent of the order in which the
        // rows were written, so the table needs at least two columns.
        for (const QVariantList &row : db().query(QStringLiteral("SELECT * FROM %1 ORDER BY 1, 2").arg(table))) {
            QStringList values;
            for (const QVariant &value : row)
                values << (value.isNull() ? QStringLiteral("NULL") : value.toString());
            rows << values.join(QLatin1Char('|'));
        }
        return rows;
    }

    static void load(ClientDataSet &data, const QString &sql) { data.SetData(GatewayGetDataSet(sql)); }

    // Returns an empty string when the packet applies, so QCOMPARE(error, QString()) asserts
    // success; the row count is dropped.
    static QString errorOf(const QByteArray &delta, const QString &sql)
    {
        try {
            GatewayUpdateDelta(delta, sql);
        } catch (const std::exception &e) {
            return QString::fromUtf8(e.what());
        }
        return {};
    }

private slots:
    void init()
    {
        // The first name is for the Kovra database and the second is for the gateway database,
        // where the tables below are created.
        m_fixture = std::make_unique<ConnectorFixture>(QStringLiteral("delta_kovra"), QStringLiteral("delta_gw"));
        // The two-column primary key means a changed or deleted row must be found by both key
        // columns.
        db().exec(QStringLiteral("CREATE TABLE lab_order (lab_order_number INT NOT NULL, lab_items_code INT NOT NULL, "
                                 "lab_order_result VARCHAR(50), PRIMARY KEY (lab_order_number, lab_items_code))"));
        db().exec(QStringLiteral("INSERT INTO lab_order VALUES (1, 10, 'a'), (1, 11, 'b'), (2, 10, 'c')"));
    }

    void cleanup() { m_fixture.reset(); }

    // Puts one update, one delete and one insert into a single packet; the count 3 is one per
    // changed row.
    void insertUpdateDeleteApply()
    {
        ClientDataSet data;
        load(data, QStringLiteral("select * from lab_order where lab_order_number=1"));
        // As the expected rows show, the first record is (1,10) and the next is (1,11).
        data.First();
        data.Edit();
        data.FieldByName(QStringLiteral("lab_order_result")).SetAsString(QStringLiteral("ผลปกติ"));
        data.Post();
        data.Next();
        data.Delete();
        // lab_order_result is never set on the appended row, so it is inserted as NULL.
        data.Append();
        data.FieldByName(QStringLiteral("lab_order_number")).SetAsInteger(1);
        data.FieldByName(QStringLiteral("lab_items_code")).SetAsInteger(12);
        data.Post();
        QCOMPARE(GatewayUpdateDelta(data.Delta(), QStringLiteral("select * from lab_order where lab_order_number=1")),
                 3);
        QCOMPARE(tableRows(QStringLiteral("lab_order")),
                 QStringList({QStringLiteral("1|10|ผลปกติ"), QStringLiteral("1|12|NULL"), QStringLiteral("2|10|c")}));
        // The Kovra database of the same configuration was not touched.
        QVERIFY(m_fixture->kovraDb->query(QStringLiteral("SHOW TABLES")).isEmpty());
    }

    // Each row gives a fault to cause and a piece of the error text it must produce.
    void failedRowLeavesTableAsItWas_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("message");
        QTest::newRow("row deleted underneath") << "delete"
                                                << "Record not found or changed by another user";
        QTest::newRow("key changed underneath") << "rekey"
                                                << "Record not found or changed by another user";
        QTest::newRow("duplicate insert in the middle") << "duplicate"
                                                        << "Duplicate entry";
        QTest::newRow("insert lacking a required value") << "required"
                                                         << "doesn't have a default value";
    }

    // The update of (1,10) goes into the packet before the faulty row, so the final comparison
    // proves that an applied step was undone.
    void failedRowLeavesTableAsItWas()
    {
        QFETCH(QString, fault);
        QFETCH(QString, message);
        ClientDataSet data;
        load(data, QStringLiteral("select * from lab_order order by lab_order_number, lab_items_code"));
        data.First(); // (1,10) changes first, so a later failure must undo it
        data.Edit();
        data.FieldByName(QStringLiteral("lab_order_result")).SetAsString(QStringLiteral("changed"));
        data.Post();
        // Both insert faults append a row with lab_order_number 2. "duplicate" also sets
        // lab_items_code 10, which collides with the seeded (2,10). "required" leaves
        // lab_items_code unset, and that column is NOT NULL with no default.
        if (fault == QLatin1String("duplicate") || fault == QLatin1String("required")) {
            data.Append();
            data.FieldByName(QStringLiteral("lab_order_number")).SetAsInteger(2);
            if (fault == QLatin1String("duplicate"))
                data.FieldByName(QStringLiteral("lab_items_code")).SetAsInteger(10);
            data.Post();
        } else {
            // The edit of (1,11) goes into the packet, and the row is then changed directly in the
            // database, so its original values no longer match.
            data.Next();
            data.Edit();
            data.FieldByName(QStringLiteral("lab_order_result")).SetAsString(QStringLiteral("changed too"));
            data.Post();
            // "rekey" moves the row to lab_items_code 13, so its old key finds nothing, just as
            // when it is deleted.
            db().exec(fault == QLatin1String("delete")
                          ? QStringLiteral("DELETE FROM lab_order WHERE lab_items_code=11")
                          : QStringLiteral("UPDATE lab_order SET lab_items_code=13 WHERE lab_items_code=11"));
        }
        // The snapshot is taken after the direct change, so only the packet's own writes are
        // measured.
        const QStringList before = tableRows(QStringLiteral("lab_order"));
        // The select has no where clause; the table named in it is what matters here.
        const QString error = errorOf(data.Delta(), QStringLiteral("select * from lab_order"));
        QVERIFY2(error.contains(message), qPrintable(error));
        QCOMPARE(tableRows(QStringLiteral("lab_order")), before);
    }

    // Updates of rows found by a key of one column go together in one statement (a table refreshed whole changes
    // thousands): each row gets its own changed columns, and a row that is not found fails the packet as it would
    // alone, leaving the table as it was.
    void updatesByKeyGoTogether_data()
    {
        // The key is either code alone or (code, part), and the row with code 2 may be deleted
        // before the apply.
        QTest::addColumn<bool>("twoColumnKey");
        QTest::addColumn<bool>("rowDeletedUnderneath");
        QTest::newRow("key of one column, every row found") << false << false;
        QTest::newRow("key of one column, a row deleted underneath") << false << true;
        QTest::newRow("key of two columns, every row found") << true << false;
        QTest::newRow("key of two columns, a row deleted underneath") << true << true;
    }

    void updatesByKeyGoTogether()
    {
        QFETCH(bool, twoColumnKey);
        QFETCH(bool, rowDeletedUnderneath);
        // With a key of two columns, two changed rows share its first column, and a row left alone shares either
        // column with a changed one: each row must get its own values, found by the whole key.
        db().exec(QStringLiteral("CREATE TABLE items (code INT NOT NULL, part INT NOT NULL, name VARCHAR(50), unit "
                                 "VARCHAR(20), price DECIMAL(8,2), PRIMARY KEY (%1))")
                      .arg(twoColumnKey ? QStringLiteral("code, part") : QStringLiteral("code")));
        // Row (4,8) lies outside the loaded select (code<4), so it must come through unchanged.
        db().exec(QStringLiteral("INSERT INTO items VALUES (1, 7, 'a', 'mg', 1.50), (2, 7, 'b', 'g', NULL), (3, 8, "
                                 "'c', 'l', 3.00), (4, 8, 'd', 'l', 4.00)"));
        // Adds (1,8), which shares code 1 with (1,7) and is edited, and (3,7), which shares code 3
        // with (3,8) and is left alone.
        if (twoColumnKey)
            db().exec(QStringLiteral("INSERT INTO items VALUES (1, 8, 'e', 'mg', 5.00), (3, 7, 'f', 'l', 6.00)"));
        ClientDataSet data;
        load(data, QStringLiteral("select * from items where code<4 order by code, part"));
        for (data.First(); !data.Eof(); data.Next()) {
            const qint64 code = data.FieldByName(QStringLiteral("code")).AsInteger();
            const qint64 part = data.FieldByName(QStringLiteral("part")).AsInteger();
            // (3,7) exists only with the two-column key, and it stays out of the packet.
            if (code == 3 && part == 7)
                continue;
            data.Edit();
            // Code 1 changes only name, code 2 only price (from NULL to "2.25"), and code 3 both,
            // so the rows carry different sets of changed columns.
            if (code != 2)
                data.FieldByName(QStringLiteral("name")).SetAsString(QStringLiteral("ชื่อ %1.%2").arg(code).arg(part));
            if (code != 1)
                data.FieldByName(QStringLiteral("price")).SetAsString(QStringLiteral("%1.25").arg(code));
            data.Post();
        }
        // (2,7) is changed in the packet, but it is gone by the time the packet is applied, so the
        // whole packet must fail.
        if (rowDeletedUnderneath)
            db().exec(QStringLiteral("DELETE FROM items WHERE code=2"));
        const QStringList before = tableRows(QStringLiteral("items"));
        const QString error = errorOf(data.Delta(), QStringLiteral("select * from items"));
        if (rowDeletedUnderneath) {
            QVERIFY2(error.contains(QStringLiteral("Record not found or changed by another user")), qPrintable(error));
            QCOMPARE(tableRows(QStringLiteral("items")), before);
            return;
        }
        QCOMPARE(error, QString());
        // Columns that were not changed keep their values, for example the price 1.50 of (1,7) and
        // the name 'b' of (2,7).
        QStringList expected = {QStringLiteral("1|7|ชื่อ 1.7|mg|1.50"), QStringLiteral("2|7|b|g|2.25"),
                                QStringLiteral("3|8|ชื่อ 3.8|l|3.25"), QStringLiteral("4|8|d|l|4.00")};
        if (twoColumnKey) {
            // The positions follow ORDER BY code, part: inserting at 1 and then at 3 gives 1|7,
            // 1|8, 2|7, 3|7, 3|8, 4|8.
            expected.insert(1, QStringLiteral("1|8|ชื่อ 1.8|mg|5.00"));
            expected.insert(3, QStringLiteral("3|7|f|l|6.00"));
        }
        QCOMPARE(tableRows(QStringLiteral("items")), expected);
    }

    // Applying the same delta twice must count the row as found both times (1, not a failure),
    // even though the second pass finds lab_order_result already "done".
    void updateToValuesTheRowAlreadyHasStillFindsIt()
    {
        // A retried pass sends the same change again: the row is there, only its values are already set.
        ClientDataSet data;
        // Only (2,10) matches this select, so Edit works on it without moving the cursor.
        load(data, QStringLiteral("select * from lab_order where lab_order_number=2"));
        data.Edit();
        data.FieldByName(QStringLiteral("lab_order_result")).SetAsString(QStringLiteral("done"));
        data.Post();
        const QByteArray delta = data.Delta();
        QCOMPARE(GatewayUpdateDelta(delta, QStringLiteral("select * from lab_order")), 1);
        QCOMPARE(GatewayUpdateDelta(delta, QStringLiteral("select * from lab_order")), 1);
        // (2,10) sorts last, so last() is the changed row.
        QCOMPARE(tableRows(QStringLiteral("lab_order")).last(), QStringLiteral("2|10|done"));
    }

    void tableWithoutKeyIsMatchedByAllValues()
    {
        // The table has no primary key, so rows can only be found by the values of all their
        // columns.
        db().exec(QStringLiteral("CREATE TABLE loose (code VARCHAR(5), amount FLOAT, seen DATE, note TEXT)"));
        // Holds two identical rows, a zero date, and a NULL note in the 'y' row.
        db().exec(QStringLiteral("INSERT INTO loose VALUES ('x', 1.1, '0000-00-00', 'n'), ('x', 1.1, '0000-00-00', "
                                 "'n'), ('y', 2.2, '2024-01-01', NULL)"));
        ClientDataSet data;
        load(data, QStringLiteral("select * from loose order by code"));
        data.First(); // one of two identical rows
        data.Edit();
        // Only one of the two identical rows may change, as the expected x and z rows show.
        data.FieldByName(QStringLiteral("code")).SetAsString(QStringLiteral("z"));
        data.Post();
        // The last row is 'y', whose note is NULL, so deleting it needs a match on a NULL value.
        data.Last();
        data.Delete();
        // The table name is given in backquotes here and must still be recognised.
        QCOMPARE(GatewayUpdateDelta(data.Delta(), QStringLiteral("select * from `loose`")), 2);
        QCOMPARE(tableRows(QStringLiteral("loose")),
                 QStringList({QStringLiteral("x|1.1|0000-00-00|n"), QStringLiteral("z|1.1|0000-00-00|n")}));
    }

    // id and active are never set, so AUTO_INCREMENT gives 1 and the default gives 'Y' instead of
    // NULLs being written.
    void insertLeavesNullColumnsToTheirDefaults()
    {
        db().exec(QStringLiteral("CREATE TABLE doctor (id INT AUTO_INCREMENT PRIMARY KEY, code VARCHAR(10) NOT NULL, "
                                 "active CHAR(1) NOT NULL DEFAULT 'Y')"));
        ClientDataSet data;
        load(data, QStringLiteral("select * from doctor"));
        QCOMPARE(data.RecordCount(), 0);
        data.Append();
        data.FieldByName(QStringLiteral("code")).SetAsString(QStringLiteral("D01"));
        data.Post();
        QCOMPARE(GatewayUpdateDelta(data.Delta(), QStringLiteral("select * from doctor")), 1);
        QCOMPARE(tableRows(QStringLiteral("doctor")), QStringList({QStringLiteral("1|D01|Y")}));
    }

    void packetOfInsertsOnly()
    {
        // More rows than one statement carries, and runs of rows that leave different columns to their defaults.
        db().exec(QStringLiteral("CREATE TABLE item (id INT AUTO_INCREMENT PRIMARY KEY, code INT NOT NULL, "
                                 "name VARCHAR(20) NOT NULL DEFAULT 'none', unit VARCHAR(5))"));
        ClientDataSet data;
        load(data, QStringLiteral("select * from item"));
        const int rows = 2500;
        for (int i = 0; i < rows; ++i) {
            data.Append();
            data.FieldByName(QStringLiteral("code")).SetAsInteger(i);
            // Names are set in runs of 350 and left to the default 'none' for the next 350, and
            // unit is set on every third row. For example, i = 2499 gives 2499 % 700 = 399, so the
            // name is 'none', and 2499 % 3 = 0, so the unit is "mg".
            if (i % 700 < 350)
                data.FieldByName(QStringLiteral("name")).SetAsString(QStringLiteral("ชื่อ %1").arg(i));
            if (i % 3 == 0)
                data.FieldByName(QStringLiteral("unit")).SetAsString(QStringLiteral("mg"));
            data.Post();
        }
        QCOMPARE(GatewayUpdateDelta(data.Delta(), QStringLiteral("select * from item")), rows);
        // id = code + 1 on every row shows the rows were inserted in packet order, with the
        // auto-increment starting at 1.
        QCOMPARE(db().scalar(QStringLiteral("SELECT COUNT(*) FROM item WHERE id = code + 1")).toInt(), rows);
        // Index 349 is the last named row of the first run; 349 % 3 is 1, so unit is NULL.
        QCOMPARE(tableRows(QStringLiteral("item")).value(349), QStringLiteral("350|349|ชื่อ 349|NULL"));
        QCOMPARE(tableRows(QStringLiteral("item")).value(350), QStringLiteral("351|350|none|NULL"));
        QCOMPARE(tableRows(QStringLiteral("item")).value(2499), QStringLiteral("2500|2499|none|mg"));

        // A row the server refuses: nothing is written, and the error names that row as it would on its own.
        ClientDataSet more;
        // id=0 matches no row, so the dataset starts empty and carries only the three inserts.
        load(more, QStringLiteral("select * from item where id=0"));
        for (const QString &unit : {QStringLiteral("ml"), QStringLiteral("漢"), QStringLiteral("g")}) {
            more.Append();
            more.FieldByName(QStringLiteral("code")).SetAsInteger(9000);
            more.FieldByName(QStringLiteral("unit")).SetAsString(unit); // the table keeps tis620, which lacks 漢
            more.Post();
        }
        const QString error = errorOf(more.Delta(), QStringLiteral("select * from item"));
        // "at row 1" is the error for the bad row as if it were inserted alone, even though it is
        // second in the packet.
        QVERIFY2(error.startsWith(QStringLiteral("Incorrect string value")) &&
                     error.endsWith(QStringLiteral("for column `delta_gw`.`item`.`unit` at row 1")),
                 qPrintable(error));
        // The count stays at 2500, so the valid "ml" row before the bad one was not written
        // either.
        QCOMPARE(db().scalar(QStringLiteral("SELECT COUNT(*) FROM item")).toInt(), rows);
    }

    void selectTextWithoutTableIsAnError()
    {
        ClientDataSet data;
        load(data, QStringLiteral("select * from lab_order"));
        data.Edit();
        data.FieldByName(QStringLiteral("lab_order_result")).SetAsString(QStringLiteral("x"));
        data.Post();
        const QStringList before = tableRows(QStringLiteral("lab_order"));
        // "select 1" names no table.
        QVERIFY(errorOf(data.Delta(), QStringLiteral("select 1")).contains(QStringLiteral("Cannot tell which table")));
        // Bytes that are not a packet are refused before anything is written.
        QVERIFY(errorOf(QByteArray("garbage"), QStringLiteral("select * from lab_order"))
                    .startsWith(QStringLiteral("Invalid data packet")));
        QCOMPARE(tableRows(QStringLiteral("lab_order")), before);
    }
};

QTEST_GUILESS_MAIN(TestUpdateDelta)
#include "tst_updatedelta.moc"
