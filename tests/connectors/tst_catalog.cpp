// The one catalog reader: a table's columns as the fields editor and the mapping check see them, and whether a table
// rolls back, as the passes and the mapping check ask.

#include "connectorfixture.h"
#include "connectors/catalog.h"

#include <QtTest>

using kgw::Catalog;
using kgw::CatalogColumn;
using kgw::ConfigSection;

class TestCatalog : public QObject {
    Q_OBJECT

private slots:
    void columnsInTheirOrder()
    {
        ConnectorFixture fixture(QStringLiteral("catalog_kovra"), QStringLiteral("catalog_gw"));
        fixture.gatewayDb->exec(QStringLiteral("CREATE TABLE lab (b INT UNSIGNED, a VARCHAR(13) CHARACTER SET utf8mb4, "
                                               "k DECIMAL(9,2), PRIMARY KEY (k, b))"));
        Catalog gateway(ConfigSection::Gateway);
        const QList<CatalogColumn> columns = gateway.columns(QStringLiteral(" lab "));
        QStringList seen;
        for (const CatalogColumn &column : columns)
            seen << QStringLiteral("%1 %2 %3 %4 %5/%6 %7")
                        .arg(column.name, column.columnType)
                        .arg(column.maxChars)
                        .arg(column.charset)
                        .arg(column.precision)
                        .arg(column.scale)
                        .arg(column.primaryKey ? QStringLiteral("key") : QStringLiteral("-"));
        QCOMPARE(seen, (QStringList{QStringLiteral("b int(10) unsigned -1  10/0 key"),
                                    QStringLiteral("a varchar(13) 13 utf8mb4 0/0 -"),
                                    QStringLiteral("k decimal(9,2) -1  9/2 key")}));
        // Asked in the database's own connection only: the other database has no such table.
        QVERIFY(Catalog(ConfigSection::Kovra).columns(QStringLiteral("lab")).isEmpty());
        // A name with its database is looked for there.
        QCOMPARE(Catalog(ConfigSection::Kovra).columns(QStringLiteral("catalog_gw.lab")).size(), 3);
    }

    void whichTablesRollBack_data()
    {
        QTest::addColumn<QString>("create");
        QTest::addColumn<QString>("engine");
        QTest::addColumn<bool>("rollsBack");
        QTest::newRow("transactional") << "CREATE TABLE t (a INT) ENGINE=InnoDB"
                                       << "InnoDB" << true;
        QTest::newRow("without transactions") << "CREATE TABLE t (a INT) ENGINE=MyISAM"
                                              << "MyISAM" << false;
        QTest::newRow("a view") << "CREATE VIEW t AS SELECT 1 AS a" << QString() << false;
    }

    void whichTablesRollBack()
    {
        QFETCH(QString, create);
        QFETCH(QString, engine);
        QFETCH(bool, rollsBack);
        ConnectorFixture fixture(QStringLiteral("catalog_kovra"), QStringLiteral("catalog_gw"));
        fixture.kovraDb->exec(create);
        Catalog kovra(ConfigSection::Kovra);
        const std::optional<kgw::CatalogTable> table = kovra.table(QStringLiteral("t"));
        QVERIFY(table);
        QCOMPARE(table->engine, engine);
        QCOMPARE(table->rollsBack, rollsBack);
        QVERIFY(!kovra.table(QStringLiteral("no_such_table")));
    }
};

QTEST_GUILESS_MAIN(TestCatalog)
#include "tst_catalog.moc"
