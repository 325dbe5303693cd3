/*
 * Table-driven tests of kgw::plugin::tableOfSelect. It reads a select statement and returns the
 * table named after its top-level FROM. quoted() gives that name in backticks, with a database
 * prefix quoted on its own. The valid rows show that a FROM inside a string literal, a comment or
 * a parenthesised subquery in the column list is passed over, and that letter case and CR/LF
 * breaks make no difference. The error rows expect std::runtime_error for text with no table name
 * or an unclosed backtick.
 */
#include "common/sqltablename.h"

#include <QtTest>

using namespace kgw::plugin;

// Which table a change packet goes to, read from the select text that fetched its rows.
class TestSqlTableName : public QObject {
    Q_OBJECT
private slots:
    void tableOfSelect_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("quoted");
        // The WHERE clause after the name does not become part of it.
        QTest::newRow("plain") << "select * from lab_lis_track where lab_lis_track_id=5"
                               << "`lab_lis_track`";
        QTest::newRow("upper case, new lines") << "SELECT *\r\nFROM\r\n  LAB_HEAD\r\nWHERE 1"
                                               << "`LAB_HEAD`";
        // The alias o after the closing backtick is dropped, while the blank inside the backticks
        // is kept.
        QTest::newRow("backticks with a blank") << "select * from `lab order` o"
                                                << "`lab order`";
        // kovra.`opdscreen` becomes `kovra`.`opdscreen`: each part is quoted separately.
        QTest::newRow("database prefix") << "select * from kovra.`opdscreen`"
                                         << "`kovra`.`opdscreen`";
        QTest::newRow("from inside a literal") << "select 'from x' as a from lab_items"
                                               << "`lab_items`";
        QTest::newRow("from in a subquery of the column list") << "select (select max(id) from other) as m from doctor"
                                                               << "`doctor`";
        // Both the block comment and the comment after -- hold a "from" that must not be taken as
        // the clause.
        QTest::newRow("comment") << "select /* from nowhere */ * from doctor -- from there"
                                 << "`doctor`";
        // A doubled backtick inside a name is kept doubled in the quoted form, not collapsed to
        // one.
        QTest::newRow("backtick inside a name") << "select * from `a``b`"
                                                << "`a``b`";
    }

    void tableOfSelect()
    {
        QFETCH(QString, sql);
        QFETCH(QString, quoted);
        QCOMPARE(kgw::plugin::tableOfSelect(sql).quoted(), quoted);
    }

    void unparsableTextIsAnError_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::newRow("no from") << "select 1";
        QTest::newRow("empty") << "";
        // A derived table has no name to send changes to, so it counts as unparsable.
        QTest::newRow("derived table") << "select * from (select 1) x";
        QTest::newRow("unterminated backtick") << "select * from `lab";
    }

    void unparsableTextIsAnError()
    {
        QFETCH(QString, sql);
        // Fails both when nothing is thrown and when an exception of another type is thrown.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, kgw::plugin::tableOfSelect(sql));
    }
};

QTEST_GUILESS_MAIN(TestSqlTableName)
#include "tst_sqltablename.moc"
