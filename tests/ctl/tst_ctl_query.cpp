#include "ctlprocess.h"
#include "programfolder.h"
#include "testdb.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

// kovragw-ctl query and serial, run as the operator would: a real program folder, the real libraries, the harness
// server.
class TestCtlQuery : public QObject {
    Q_OBJECT

    using Result = kgwtest::CtlRun;
    static Result ctl(const QStringList &args) { return kgwtest::runKovragwCtl(args); }

    std::unique_ptr<kgwtest::ProgramFolder> m_folder;

private slots:
    void init()
    {
        kgwtest::TestDb db;
        db.recreateDatabase(QStringLiteral("ctlq_gw"));
        db.exec(QStringLiteral("CREATE TABLE doctor (code VARCHAR(6) PRIMARY KEY, name VARCHAR(40), born DATE)"));
        db.exec(QStringLiteral("INSERT INTO doctor VALUES ('D1', 'สมชาย', '1970-01-02'), ('D2', NULL, NULL)"));
        db.recreateDatabase(QStringLiteral("ctlq_kovra"));
        m_folder = std::make_unique<kgwtest::ProgramFolder>();
        m_folder->writeConfig(QStringLiteral("ctlq_kovra"), QStringLiteral("ctlq_gw"));
        m_folder->installConnectors();
    }

    void cleanup() { m_folder.reset(); }

    void queryPrintsThePacketAsJson()
    {
        const Result r = ctl(
            {QStringLiteral("query"), QStringLiteral("gateway"), QStringLiteral("select * from doctor order by code")});
        QCOMPARE(r.exitCode, 0);
        const QJsonObject packet = QJsonDocument::fromJson(r.out).object();
        const QJsonArray fields = packet.value(QStringLiteral("fields")).toArray();
        QCOMPARE(fields.size(), 3);
        QCOMPARE(fields[0].toObject().value(QStringLiteral("name")).toString(), QStringLiteral("code"));
        QCOMPARE(fields[0].toObject().value(QStringLiteral("type")).toString(), QStringLiteral("string.uni"));
        QCOMPARE(fields[0].toObject().value(QStringLiteral("key")).toBool(), true);
        QCOMPARE(fields[2].toObject().value(QStringLiteral("type")).toString(), QStringLiteral("date"));
        const QJsonArray rows = packet.value(QStringLiteral("rows")).toArray();
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0].toObject().value(QStringLiteral("name")).toString(), QStringLiteral("สมชาย"));
        QCOMPARE(rows[0].toObject().value(QStringLiteral("born")).toString(), QStringLiteral("1970-01-02"));
        QVERIFY(rows[1].toObject().value(QStringLiteral("name")).isNull());
    }

    void serialPrintsTheNextValue()
    {
        const Result first = ctl({QStringLiteral("serial"), QStringLiteral("lab_log_number")});
        QCOMPARE(first.exitCode, 0);
        QCOMPARE(first.out.trimmed(), QByteArray("1"));
        QCOMPARE(ctl({QStringLiteral("serial"), QStringLiteral("lab_log_number")}).out.trimmed(), QByteArray("2"));
    }

    void failuresGoToStandardErrorWithTheirReason_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("reason");
        const QStringList query = {QStringLiteral("query"), QStringLiteral("kovra"), QStringLiteral("select 1")};
        const QStringList serial = {QStringLiteral("serial"), QStringLiteral("lab_receive_number")};
        QTest::newRow("query: library missing") << "no library" << query << "could not be loaded";
        QTest::newRow("serial: library missing") << "no library" << serial << "could not be loaded";
        QTest::newRow("query: export missing") << "wrong library" << query << "has no export Kovra_gwGetDataSet";
        QTest::newRow("query: connection test failed") << "bad password" << query << "connection test";
        QTest::newRow("serial: connection test failed") << "bad password" << serial << "connection test";
        QTest::newRow("query: statement fails")
            << "" << QStringList{QStringLiteral("query"), QStringLiteral("kovra"), QStringLiteral("select * from nope")}
            << "doesn't exist";
    }

    void failuresGoToStandardErrorWithTheirReason()
    {
        QFETCH(QString, setup);
        QFETCH(QStringList, args);
        QFETCH(QString, reason);
        const QString kovracon = m_folder->filePath(QStringLiteral("kovracon.so"));
        if (setup == QLatin1String("no library")) {
            QFile::remove(kovracon);
        } else if (setup == QLatin1String("wrong library")) {
            QFile::remove(kovracon);
            QVERIFY(QFile::link(m_folder->filePath(QStringLiteral("extcon.so")), kovracon));
        } else if (setup == QLatin1String("bad password")) {
            m_folder->writeConfig(QStringLiteral("ctlq_kovra"), QStringLiteral("ctlq_gw"), 0, QStringLiteral("no"));
        }
        const Result r = ctl(args);
        QCOMPARE(r.exitCode, 1);
        QVERIFY(r.out.isEmpty());
        QVERIFY2(r.errText().contains(reason), qPrintable(r.errText()));
    }

    void usageErrors()
    {
        QCOMPARE(ctl({QStringLiteral("query"), QStringLiteral("elsewhere"), QStringLiteral("select 1")}).exitCode, 2);
        QCOMPARE(ctl({QStringLiteral("query"), QStringLiteral("kovra")}).exitCode, 2);
        QCOMPARE(ctl({QStringLiteral("serial")}).exitCode, 2);
    }
};

QTEST_GUILESS_MAIN(TestCtlQuery)
#include "tst_ctl_query.moc"
