// Doctor and lab item copies against real databases: a missing master row is appended once, an existing one is left
// alone, and a hostile code stays inside its quotes.

#include "engine/passes/enrichment.h"
#include "labfixture.h"

#include <QtTest>

using namespace kgwtest;

class TestEnrichment : public QObject {
    Q_OBJECT

private slots:
    void doctorCodes_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QStringList>("expected"); // gateway doctor rows afterwards

        QTest::newRow("missing at the gateway") << "D002" << QStringList{QStringLiteral("D002|พญ. สุดา รักษา|ว23456")};
        QTest::newRow("in neither database") << "D999" << QStringList{};
        QTest::newRow("quote") << "O'NEIL" << QStringList{QStringLiteral("O'NEIL|Dr. Kevin O'Neil|ว34567")};
        QTest::newRow("backslash before the quote") << "B\\' OR 1=1 -- " << QStringList{};
        QTest::newRow("trailing backslash") << "Z\\" << QStringList{QStringLiteral("Z\\|Dr. Backslash|NULL")};
    }

    void doctorCodes()
    {
        QFETCH(QString, code);
        QFETCH(QStringList, expected);
        LabFixture lab(QStringLiteral("fwd_doctor"));
        lab.kovra().exec(QStringLiteral("insert into doctor (code, name) values ('Z\\\\', 'Dr. Backslash')"));

        kgw::CopyMissingDoctor(code);
        QCOMPARE(LabFixture::rows(lab.gateway(), QStringLiteral("select * from doctor")), expected);
        // A second call finds the row and changes nothing.
        lab.gateway().exec(QStringLiteral("update doctor set licenseno='kept'"));
        kgw::CopyMissingDoctor(code);
        QCOMPARE(lab.gateway().scalar(QStringLiteral("select count(*) from doctor")).toInt(), expected.size());
    }

    void labItemZeroForAnEmptyCode()
    {
        LabFixture lab(QStringLiteral("fwd_items"));
        lab.kovra().exec(QStringLiteral("insert into lab_items values (0, 'Unspecified', '', '', 0)"));
        kgw::CopyMissingLabItem(0);
        QCOMPARE(LabFixture::rows(lab.gateway(), QStringLiteral("select * from lab_items")),
                 QStringList{QStringLiteral("0|Unspecified||NULL")});
    }
};

QTEST_GUILESS_MAIN(TestEnrichment)
#include "tst_enrichment.moc"
