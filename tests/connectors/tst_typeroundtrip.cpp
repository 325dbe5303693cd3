/*
 * For each MySQL column type listed in roundTrip_data, roundTrip rebuilds a two-row table types in
 * the kovra database and reads it through KovraGetDataSet into a ClientDataSet. It then checks the
 * field's type, size, decimals, key flag and value. Next it edits row 1, deletes row 2, appends
 * row 3, sends the Delta through KovraUpdateDelta and reads rows 1 and 3 back one at a time with
 * readValue. A single fixture, built in initTestCase and dropped in cleanupTestCase, serves every
 * test, so each test drops and recreates its own table. The remaining tests check three things:
 * values the packet cannot carry raise std::runtime_error, characters a tis620 table cannot store
 * raise it too and change no row, and an empty result still brings its field definitions.
 */
#include "connectorfixture.h"

#include "connectors/bridge.h"
#include "dataset/clientdataset.h"

#include <QtTest>

using namespace kgw;

// Needed so FieldType can be a QTest data column and be read back with QFETCH.
Q_DECLARE_METATYPE(kgw::FieldType)

// Every MySQL column type the connectors map: read into a packet, change in a dataset, send the change back, read
// again. Runs through the bridge and the real kovracon against the harness server.
class TestTypeRoundTrip : public QObject {
    Q_OBJECT

    std::unique_ptr<ConnectorFixture> m_fixture;

    // Two nulls are equal, and a null never equals a value. Otherwise both sides are compared in
    // the type of the expected value, and doubles are compared exactly, which is why the FLOAT
    // rows expect double(1.1f) rather than 1.1.
    static bool sameValue(const QVariant &actual, const QVariant &expected)
    {
        if (expected.isNull() || actual.isNull())
            return expected.isNull() && actual.isNull();
        switch (expected.typeId()) {
        case QMetaType::Double:
            return actual.toDouble() == expected.toDouble();
        case QMetaType::QByteArray:
            return actual.toByteArray() == expected.toByteArray();
        case QMetaType::QDate:
            return actual.toDate() == expected.toDate();
        case QMetaType::QTime:
            return actual.toTime() == expected.toTime();
        case QMetaType::QDateTime:
            return actual.toDateTime() == expected.toDateTime();
        default:
            // Integers and decimals fall through to a text comparison, so an int expectation of
            // -128 matches whatever integer width the field returns. A DECIMAL must come back with
            // every digit, for example "-12345678.90" including its trailing zero.
            return actual.toString() == expected.toString();
        }
    }

    // Loads only the row with this id into a fresh dataset. Anything other than exactly one row
    // throws, so a missing row fails the test instead of yielding a null.
    static QVariant readValue(const QString &column, int id)
    {
        ClientDataSet data;
        data.SetData(KovraGetDataSet(QStringLiteral("select * from types where id=%1").arg(id)));
        if (data.RecordCount() != 1)
            throw std::runtime_error("row not found");
        return data.FieldByName(column).AsVariant();
    }

private slots:
    void initTestCase()
    {
        // One fixture for the whole class; roundTrip and the later tests reuse its kovraDb.
        m_fixture = std::make_unique<ConnectorFixture>(QStringLiteral("types_kovra"), QStringLiteral("types_gw"));
    }

    void cleanupTestCase() { m_fixture.reset(); }

    void roundTrip_data()
    {
        QTest::addColumn<QString>("ddl");
        QTest::addColumn<QString>("literal");
        QTest::addColumn<FieldType>("type");
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<QVariant>("read");
        QTest::addColumn<QVariant>("written");

        // The DDL is Latin-1 text, but the literal is decoded as UTF-8 because several rows hold
        // Thai or other non-Latin text.
        const auto row = [](const char *name, const char *ddl, const char *literal, FieldType type, int size,
                            int decimals, const QVariant &read, const QVariant &written) {
            QTest::newRow(name) << QString::fromLatin1(ddl) << QString::fromUtf8(literal) << type << size << decimals
                                << read << written;
        };
        // The expected types show that TINYINT UNSIGNED stays SmallInt, while SMALLINT UNSIGNED
        // moves up to Integer and INT UNSIGNED to LargeInt.
        row("tinyint", "TINYINT", "-128", FieldType::SmallInt, 0, 0, -128, 127);
        row("tinyint unsigned", "TINYINT UNSIGNED", "255", FieldType::SmallInt, 0, 0, 255, 0);
        row("smallint", "SMALLINT", "-32768", FieldType::SmallInt, 0, 0, -32768, 32767);
        row("smallint unsigned", "SMALLINT UNSIGNED", "65535", FieldType::Integer, 0, 0, 65535, 40000);
        row("year", "YEAR", "2024", FieldType::SmallInt, 0, 0, 2024, 1999);
        row("mediumint", "MEDIUMINT", "-8388608", FieldType::Integer, 0, 0, -8388608, 8388607);
        // The LL suffix makes the QVariant a 64-bit integer, because 2147483648 does not fit in an
        // int before the minus sign is applied.
        row("int", "INT", "-2147483648", FieldType::Integer, 0, 0, -2147483648LL, 2147483647);
        row("int unsigned", "INT UNSIGNED", "4294967295", FieldType::LargeInt, 0, 0, 4294967295LL, 3000000000LL);
        // -9223372036854775807 rather than the type's minimum, because 9223372036854775808 does
        // not fit in a signed 64-bit literal.
        row("bigint", "BIGINT", "-9223372036854775807", FieldType::LargeInt, 0, 0, Q_INT64_C(-9223372036854775807),
            Q_INT64_C(9223372036854775807));
        // A FLOAT travels as the single the server keeps, so an unchanged one still finds its row.
        row("float", "FLOAT", "1.1", FieldType::Float, 0, 0, double(1.1f), double(3.3f));
        // The server keeps 123456789 as the nearest single, 123456792, and double(123456789.0f)
        // gives that same number. 16777216 is 2 to the 24th and is exact in a single.
        row("float of nine digits", "FLOAT", "123456789", FieldType::Float, 0, 0, double(123456789.0f),
            double(16777216.0f));
        row("double", "DOUBLE", "0.1", FieldType::Float, 0, 0, 0.1, 1e-300);
        // The literal is an expression the server evaluates, giving 0.1 + 0.2, a double that needs
        // seventeen significant digits to come back exact.
        row("double of seventeen digits", "DOUBLE", "0.1e0 + 0.2e0", FieldType::Float, 0, 0, 0.1 + 0.2,
            9007199254740993.0);
        // DECIMAL maps to FMTBcd with size equal to the precision and decimals equal to the scale,
        // here 10 and 2. The values are strings, so sameValue compares them digit by digit.
        row("decimal", "DECIMAL(10,2)", "-12345678.90", FieldType::FMTBcd, 10, 2, QStringLiteral("-12345678.90"),
            QStringLiteral("0.05"));
        row("decimal unsigned", "DECIMAL(5,0) UNSIGNED", "99999", FieldType::FMTBcd, 5, 0, QStringLiteral("99999"),
            QStringLiteral("1"));
        row("decimal wide", "DECIMAL(20,6)", "-12345678901234.567891", FieldType::FMTBcd, 20, 6,
            QStringLiteral("-12345678901234.567891"), QStringLiteral("0.000001"));
        // b'10100101' is 128 + 32 + 4 + 1 = 165, read as a LargeInt.
        row("bit", "BIT(8)", "b'10100101'", FieldType::LargeInt, 0, 0, 165, 3);
        row("date", "DATE", "'2024-02-29'", FieldType::Date, 0, 0, QDate(2024, 2, 29), QDate(1999, 12, 31));
        // A zero date reads as null, and a real date is written over it.
        row("zero date reads as null", "DATE", "'0000-00-00'", FieldType::Date, 0, 0, QVariant(), QDate(2012, 3, 12));
        row("time", "TIME", "'13:45:10'", FieldType::Time, 0, 0, QTime(13, 45, 10), QTime(23, 59, 59));
        // DATETIME(3) keeps the 678 milliseconds in both directions.
        row("datetime", "DATETIME(3)", "'2024-01-02 03:04:05.678'", FieldType::DateTime, 0, 0,
            QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5, 678)), QDateTime(QDate(1970, 1, 1), QTime(0, 0, 1)));
        row("zero datetime reads as null", "DATETIME", "'0000-00-00 00:00:00'", FieldType::DateTime, 0, 0, QVariant(),
            QDateTime(QDate(2030, 6, 1), QTime(12, 0)));
        row("timestamp", "TIMESTAMP NULL", "'2020-05-06 07:08:09'", FieldType::DateTime, 0, 0,
            QDateTime(QDate(2020, 5, 6), QTime(7, 8, 9)), QDateTime(QDate(2021, 1, 1), QTime(10, 0)));
        // CHAR(5) holding 'ab' reads back without trailing blanks, and its size counts characters,
        // so three Thai letters fit.
        row("char", "CHAR(5)", "'ab'", FieldType::WideString, 5, 0, QStringLiteral("ab"), QStringLiteral("กขค"));
        row("varchar thai", "VARCHAR(40)", "'ครีเอตินิน'", FieldType::WideString, 40, 0, QStringLiteral("ครีเอตินิน"),
            QStringLiteral("น้ำตาล"));
        // The emoji lies outside the Basic Multilingual Plane, so this row checks a four-byte
        // utf8mb4 character both ways.
        row("varchar utf8mb4", "VARCHAR(10) CHARACTER SET utf8mb4", "'ไทย😀'", FieldType::WideString, 10, 0,
            QStringLiteral("ไทย😀"), QStringLiteral("漢字"));
        // An ENUM's size is the length of its longest member, 1 here. For the SET below, the size
        // 3 is the length of "a,b".
        row("enum", "ENUM('N','Y')", "'Y'", FieldType::WideString, 1, 0, QStringLiteral("Y"), QStringLiteral("N"));
        row("set", "SET('a','b')", "'a,b'", FieldType::WideString, 3, 0, QStringLiteral("a,b"), QStringLiteral("b"));
        // The C++ \\r\\n puts \r\n into the SQL text, which the server stores as CR LF, matching
        // the expected "\r\n".
        row("text", "TEXT", "'ผลตรวจ\\r\\nline 2'", FieldType::WideMemo, 0, 0, QStringLiteral("ผลตรวจ\r\nline 2"),
            QStringLiteral("ปกติ"));
        // The explicit length 3 keeps the leading zero byte, which the C-string constructor would
        // otherwise stop at.
        row("varbinary", "VARBINARY(8)", "x'00ff10'", FieldType::Blob, 0, 0, QByteArray("\x00\xff\x10", 3),
            QByteArray("\x01\x00", 2));
        // The written value is 300 bytes of 0x7f, longer than the value read.
        row("blob", "BLOB", "x'cafe'", FieldType::Blob, 0, 0, QByteArray("\xca\xfe"), QByteArray(300, '\x7f'));
        // The last two rows cover a null replaced by a value and a value replaced by null.
        row("null becomes a value", "VARCHAR(10)", "NULL", FieldType::WideString, 10, 0, QVariant(),
            QStringLiteral("x"));
        row("value becomes null", "INT", "7", FieldType::Integer, 0, 0, 7, QVariant());
    }

    void roundTrip()
    {
        QFETCH(QString, ddl);
        QFETCH(QString, literal);
        QFETCH(FieldType, type);
        QFETCH(int, size);
        QFETCH(int, decimals);
        QFETCH(QVariant, read);
        QFETCH(QVariant, written);
        kgwtest::TestDb &db = *m_fixture->kovraDb;
        db.exec(QStringLiteral("DROP TABLE IF EXISTS types"));
        db.exec(QStringLiteral("CREATE TABLE types (id INT PRIMARY KEY, v %1)").arg(ddl));
        // Both rows get the same literal, so the edited row and the deleted row start from the
        // value just read.
        db.exec(QStringLiteral("INSERT INTO types VALUES (1, %1), (2, %1)").arg(literal));

        ClientDataSet data;
        data.SetData(KovraGetDataSet(QStringLiteral("select * from types order by id")));
        QCOMPARE(data.RecordCount(), 2);
        // id is the primary key and must arrive flagged inKey. v must not.
        QVERIFY(data.FieldByName(QStringLiteral("id")).Def().inKey);
        const Field v = data.FieldByName(QStringLiteral("v"));
        QCOMPARE(v.DataType(), type);
        QVERIFY(!v.Def().inKey);
        // A size of 0 in the data row means the size is not checked.
        if (size)
            QCOMPARE(v.Def().size, size);
        QCOMPARE(v.Def().decimals, decimals);
        // The failure message shows the value actually read.
        QVERIFY2(sameValue(v.AsVariant(), read), qPrintable(v.AsVariant().toString()));

        // Row 1 changes its value; row 2 is deleted; row 3 is inserted with the new value.
        data.First();
        data.Edit();
        data.FieldByName(QStringLiteral("v")).SetAsVariant(written);
        data.Post();
        data.Next();
        data.Delete();
        data.Append();
        data.FieldByName(QStringLiteral("id")).SetAsInteger(3);
        data.FieldByName(QStringLiteral("v")).SetAsVariant(written);
        data.Post();
        // Three changes are sent: the update of row 1, the delete of row 2 and the insert of row
        // 3. The expected 3 is that total.
        QCOMPARE(KovraUpdateDelta(data.Delta(), QStringLiteral("select * from types order by id")), 3);

        QVERIFY2(sameValue(readValue(QStringLiteral("v"), 1), written),
                 qPrintable(readValue(QStringLiteral("v"), 1).toString()));
        QVERIFY2(sameValue(readValue(QStringLiteral("v"), 3), written),
                 qPrintable(readValue(QStringLiteral("v"), 3).toString()));
        // Rows 1 and 3 remain after the delete, so the count is 2.
        QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM types")).toInt(), 2);
    }

    void valueThePacketCannotCarryIsAnError_data()
    {
        QTest::addColumn<QString>("ddl");
        QTest::addColumn<QString>("literal");
        // TIME values outside 00:00:00 to 23:59:59, and a BIGINT UNSIGNED above the signed 64-bit
        // range, must make the read fail.
        QTest::newRow("time beyond a day") << "TIME"
                                           << "'25:00:00'";
        QTest::newRow("negative time") << "TIME"
                                       << "'-01:00:00'";
        QTest::newRow("bigint unsigned above the signed range") << "BIGINT UNSIGNED"
                                                                << "18446744073709551615";
    }

    void valueThePacketCannotCarryIsAnError()
    {
        QFETCH(QString, ddl);
        QFETCH(QString, literal);
        kgwtest::TestDb &db = *m_fixture->kovraDb;
        db.exec(QStringLiteral("DROP TABLE IF EXISTS odd"));
        db.exec(QStringLiteral("CREATE TABLE odd (odd_value %1)").arg(ddl));
        db.exec(QStringLiteral("INSERT INTO odd VALUES (%1)").arg(literal));
        // The read must throw, and the message must name the column in single quotes, 'odd_value'.
        try {
            KovraGetDataSet(QStringLiteral("select * from odd"));
            QFAIL("a value the packet cannot carry must not be changed silently");
        } catch (const std::runtime_error &e) {
            QVERIFY2(QString::fromUtf8(e.what()).contains(QStringLiteral("'odd_value'")), e.what());
        }
    }

    void emptyResultCarriesItsFields()
    {
        kgwtest::TestDb &db = *m_fixture->kovraDb;
        db.exec(QStringLiteral("DROP TABLE IF EXISTS empty_one"));
        db.exec(QStringLiteral("CREATE TABLE empty_one (a INT, b VARCHAR(7), c DATE)"));
        ClientDataSet data;
        data.SetData(KovraGetDataSet(QStringLiteral("select * from empty_one")));
        // The dataset is active with zero records.
        QVERIFY(data.Active());
        QCOMPARE(data.RecordCount(), 0);
        QCOMPARE(data.FieldCount(), 3);
        // Fields is indexed from 0, so 1 is b and 2 is c.
        QCOMPARE(data.Fields(1).FieldName(), QStringLiteral("b"));
        QCOMPARE(data.Fields(1).DataType(), FieldType::WideString);
        QCOMPARE(data.Fields(2).DataType(), FieldType::Date);
    }

    void characterOutsideTis620IsAnError()
    {
        kgwtest::TestDb &db = *m_fixture->kovraDb;
        db.exec(QStringLiteral("DROP TABLE IF EXISTS thai"));
        // The whole table uses the tis620 character set, so its name column can only hold
        // characters from that set.
        db.exec(QStringLiteral("CREATE TABLE thai (id INT PRIMARY KEY, name VARCHAR(20)) CHARACTER SET tis620"));
        db.exec(QStringLiteral("INSERT INTO thai VALUES (1, 'ก'), (2, 'ข')"));
        ClientDataSet data;
        data.SetData(KovraGetDataSet(QStringLiteral("select * from thai order by id")));
        // Row 1 gets another Thai letter and row 2 a Han character. Both changes go in the same
        // delta.
        data.Edit();
        data.FieldByName(QStringLiteral("name")).SetAsString(QStringLiteral("ฃ"));
        data.Post();
        data.Next();
        data.Edit();
        data.FieldByName(QStringLiteral("name")).SetAsString(QStringLiteral("漢"));
        data.Post();
        try {
            KovraUpdateDelta(data.Delta(), QStringLiteral("select * from thai"));
            QFAIL("a character that tis620 lacks must not be stored");
        } catch (const std::runtime_error &e) {
            QVERIFY2(QString::fromUtf8(e.what()).contains(QStringLiteral("Incorrect string value")), e.what());
        }
        // Neither row changed, not even row 1, whose edit comes before the failing one: the failed
        // delta leaves both stored names as they were.
        const auto rows = db.query(QStringLiteral("SELECT name FROM thai ORDER BY id"));
        QCOMPARE(rows.value(0).value(0).toString(), QStringLiteral("ก"));
        QCOMPARE(rows.value(1).value(0).toString(), QStringLiteral("ข"));
    }
};

QTEST_GUILESS_MAIN(TestTypeRoundTrip)
#include "tst_typeroundtrip.moc"
