// kovragw-ctl events: the JSON an operator's script reads, and the retry commands. The databases are out of reach
// here on purpose: the list still shows what the event state knows, and says which tables it could not read.

#include "ctlprocess.h"
#include "engine/delivery/eventstate.h"
#include "programfolder.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

using namespace kgwtest;

// Each test runs against a configuration whose databases cannot be reached, with two failure
// records written into the event state in init.
class TestCtlEvents : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        m_folder = std::make_unique<ProgramFolder>();
        // Port 1 and the database names none_k and none_g leave both connections failing, so the
        // ctl output rests on the event state alone.
        m_folder->writeConfig(QStringLiteral("none_k"), QStringLiteral("none_g"), 1);
        kgw::EventStateStore state;
        // The records differ in their last argument. The gateway record is listed as parked and
        // the Kovra record as failing, as the list test checks.
        state.recordFailure(kgw::Direction::Gateway, 61, QStringLiteral("ABC"), QStringLiteral("not a number"), 1);
        state.recordFailure(kgw::Direction::Kovra, 7, QStringLiteral("1234"), QStringLiteral("refused"), 5);
    }
    void cleanup() { m_folder.reset(); }

    void listsWhatTheStateKnowsWhenTheTablesCannotBeRead()
    {
        // Exits with 1 because the tracking tables cannot be read, and writes one stderr line per
        // database.
        const CtlRun run = runKovragwCtl({QStringLiteral("events"), QStringLiteral("--json")});
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(run.errLines().size(), 2);
        QVERIFY(run.errLines()[0].contains(QStringLiteral("Kovra tracking rows could not be read")));
        QVERIFY(run.errLines()[1].contains(QStringLiteral("gateway tracking rows could not be read")));

        // stdout is a JSON object whose "rows" array holds one entry per recorded failure.
        const QJsonArray rows = QJsonDocument::fromJson(run.out).object().value(QStringLiteral("rows")).toArray();
        QCOMPARE(rows.size(), 2);
        // The Kovra record comes first in the output, even though it was recorded second.
        const QJsonObject kovra = rows[0].toObject();
        // QJsonObject::keys() returns the names sorted, so this is the full key set in sorted
        // order.
        QCOMPARE(kovra.keys(),
                 (QStringList{QStringLiteral("attempts"), QStringLiteral("direction"),
                              QStringLiteral("lab_order_number"), QStringLiteral("last_error"),
                              QStringLiteral("last_failure"), QStringLiteral("state"), QStringLiteral("track_id")}));
        QCOMPARE(kovra.value(QStringLiteral("direction")).toString(), QStringLiteral("kovra"));
        QCOMPARE(kovra.value(QStringLiteral("track_id")).toInteger(), 7);
        QCOMPARE(kovra.value(QStringLiteral("lab_order_number")).toString(), QStringLiteral("1234"));
        QCOMPARE(kovra.value(QStringLiteral("state")).toString(), QStringLiteral("failing"));
        // A single recordFailure call gives one attempt.
        QCOMPARE(kovra.value(QStringLiteral("attempts")).toInt(), 1);
        QCOMPARE(kovra.value(QStringLiteral("last_error")).toString(), QStringLiteral("refused"));
        const QDateTime failed =
            QDateTime::fromString(kovra.value(QStringLiteral("last_failure")).toString(), Qt::ISODate);
        QVERIFY(failed.isValid());
        // The failure was recorded in init, so its ISO time must be within a minute of now.
        QVERIFY(qAbs(failed.secsTo(QDateTime::currentDateTime())) < 60);
        QCOMPARE(rows[1].toObject().value(QStringLiteral("state")).toString(), QStringLiteral("parked"));
    }

    void retry()
    {
        // No gateway record has id 99, so retrying it exits with 1.
        QCOMPARE(runKovragwCtl({QStringLiteral("events"), QStringLiteral("retry"), QStringLiteral("gateway"),
                                QStringLiteral("99")})
                     .exitCode,
                 1);
        const CtlRun all =
            runKovragwCtl({QStringLiteral("events"), QStringLiteral("retry"), QStringLiteral("--all-parked")});
        QCOMPARE(all.exitCode, 0);
        // Only the gateway record 61 is parked, so the count is 1.
        QCOMPARE(all.outLines(), QStringList{QStringLiteral("1 parked rows will be tried again at the next pass")});
        const auto record = kgw::EventStateStore().failure(kgw::Direction::Gateway, 61);
        QVERIFY(!record); // back to no failure at all: attempts 0, not parked
        // The failing Kovra record 7 exists, so retrying it by id exits with 0.
        QCOMPARE(runKovragwCtl(
                     {QStringLiteral("events"), QStringLiteral("retry"), QStringLiteral("kovra"), QStringLiteral("7")})
                     .exitCode,
                 0);
    }

    void usageErrors_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("unknown word") << QStringList{QStringLiteral("events"), QStringLiteral("--yaml")};
        QTest::newRow("unknown direction") << QStringList{QStringLiteral("events"), QStringLiteral("retry"),
                                                          QStringLiteral("sideways"), QStringLiteral("1")};
        QTest::newRow("no id") << QStringList{QStringLiteral("events"), QStringLiteral("retry"),
                                              QStringLiteral("kovra")};
        QTest::newRow("id not a number") << QStringList{QStringLiteral("events"), QStringLiteral("retry"),
                                                        QStringLiteral("kovra"), QStringLiteral("x")};
    }

    // Every malformed events command exits with 2.
    void usageErrors()
    {
        QFETCH(QStringList, args);
        QCOMPARE(runKovragwCtl(args).exitCode, 2);
    }

private:
    // Created in init and reset in cleanup, so each test has its own folder.
    std::unique_ptr<ProgramFolder> m_folder;
};

QTEST_GUILESS_MAIN(TestCtlEvents)
#include "tst_ctl_events.moc"
