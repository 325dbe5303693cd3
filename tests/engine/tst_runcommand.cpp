// kovragw-ctl run: the same pass without a window, once or on a schedule until a stop signal.

#include "ctlprocess.h"
#include "engine/host/passlog.h"
#include "labfixture.h"
#include "mappingbuilder.h"

#include <QProcess>
#include <QtTest>

#include <csignal>

using namespace kgwtest;

namespace {

// This is the built kovragw-ctl in the directory named by KGW_BIN_DIR. It is used where the test
// needs its own QProcess that it can signal while the run goes on.
QString ctlPath()
{
    return QDir(qEnvironmentVariable("KGW_BIN_DIR")).filePath(QStringLiteral("kovragw-ctl"));
}

// exitCode stays -1 unless the run sets it.
struct Run {
    int exitCode = -1;
    QStringList out;
    QStringList err;
};

// Puts "run" before the arguments and runs kovragw-ctl to its end through runKovragwCtl. It keeps
// only the exit code and the stdout and stderr lines.
Run runCtl(const QStringList &args)
{
    const kgwtest::CtlRun run = kgwtest::runKovragwCtl(QStringList{QStringLiteral("run")} + args);
    return {run.exitCode, run.outLines(), run.errLines()};
}

// Counts the Kovra track events whose gateway_flag is '1', the mark a pass leaves on an event it
// has handled.
int markedEvents(TestDb &kovra)
{
    return kovra.scalar(QStringLiteral("select count(*) from lab_lis_track where gateway_flag='1'")).toInt();
}

} // namespace

// Each case runs the real binary as a child process on a fixture program folder. Process-pane
// lines come out on stdout and error-pane lines on stderr, and both also go to the daily log with
// their pane letter.
class TestRunCommand : public QObject {
    Q_OBJECT

private slots:
    // One event and one mapping: --once exits 0 after printing the lease line, the transfer lines
    // and one error-pane line naming the mapping, and it marks the event.
    void onceRunsOnePassAndPrintsThePanes()
    {
        LabFixture lab(QStringLiteral("fwd_ctlonce"));
        insertKovraLabOrder(lab.kovra(), {});
        insertKovraEvent(lab.kovra(), 1, QStringLiteral("1234"), QStringLiteral("ORDER-ENTRY"));
        writeMappingStore({labHeadMapping()});

        const Run run = runCtl({QStringLiteral("--once")});
        QCOMPARE(run.exitCode, 0);
        // The pass waits for the lease of its databases, which nobody else holds.
        QCOMPARE(run.out.size(), 5);
        // On failure, QVERIFY2 prints the line that was read. The lease line names this machine's
        // host name and a pid.
        QVERIFY2(
            run.out[0].contains(QStringLiteral("] active: this gateway (%1 (pid ").arg(QSysInfo::machineHostName())),
            qPrintable(run.out[0]));
        QVERIFY(run.out[1].endsWith(QStringLiteral("] Start transfer data : lab_head --> lab_head")));
        QVERIFY(run.out[4].endsWith(QStringLiteral("] Transfer lab_head (1 records) to lab_head")));
        QCOMPARE(run.err.size(), 1);
        QVERIFY(run.err[0].endsWith(QStringLiteral("] lab_head --> lab_head ")));
        QCOMPARE(markedEvents(lab.kovra()), 1);

        // The daily log lies under the fixture's program folder, and its lines carry the same text
        // as the printed ones after the pane letter.
        QFile log(lab.folder.filePath(QStringLiteral("logs/kovragw-") +
                                      QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) +
                                      QStringLiteral(".log")));
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(log.readAll());
        QVERIFY(text.contains(QStringLiteral("E ") + run.err[0]));
        QVERIFY(text.contains(QStringLiteral("P ") + run.out[4]));
    }

    // With connectors installed but both connections pointed at port 1, --once exits 1, prints
    // nothing on stdout, and reports "cannot connect" on stderr.
    void onceWithoutAConnectionFails()
    {
        ProgramFolder folder;
        folder.installConnectors();
        folder.writeConfig(QStringLiteral("none_k"), QStringLiteral("none_g"), 1);
        const Run run = runCtl({QStringLiteral("--once")});
        QCOMPARE(run.exitCode, 1);
        QVERIFY(run.out.isEmpty());
        QVERIFY(!run.err.filter(QStringLiteral("cannot connect")).isEmpty());
    }

    // Start-up writes the default file when there is none, as the window's does; whatever the default server then
    // says is beside the point here.
    void startUpWritesTheMissingFile()
    {
        ProgramFolder folder;
        // The exit code is ignored here; only the written gwconfig.xml is checked.
        runCtl({QStringLiteral("--once")});
        QFile file(folder.filePath(QStringLiteral("gwconfig.xml")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll().contains("<DATABASE>dba0</DATABASE>"));
    }

    // A script must learn that an event was left pending by an error, not only that the pass ran.
    void onceFailsWhenAnEventIsLeftPending()
    {
        // Event 1 carries order number '12A' and event 2 carries '1234'. Only one event gets
        // marked, the run exits 1, and stderr names the track id and order number of the event
        // left pending.
        LabFixture lab(QStringLiteral("fwd_ctlpoison"));
        insertKovraLabOrder(lab.kovra(), {});
        insertKovraEvent(lab.kovra(), 1, QStringLiteral("12A"), QStringLiteral("ORDER-ENTRY"));
        insertKovraEvent(lab.kovra(), 2, QStringLiteral("1234"), QStringLiteral("ORDER-ENTRY"));
        writeMappingStore({labHeadMapping()});

        const Run run = runCtl({QStringLiteral("--once")});
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(markedEvents(lab.kovra()), 1);
        QVERIFY(!run.err.filter(QStringLiteral("lab_lis_track_id=1, lab_order_number '12A'")).isEmpty());
    }

    // Each row is an argument list the run command rejects with exit code 2: a zero interval, a
    // missing value, a value that is not a number, and an unknown option.
    void badArguments_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("interval 0") << QStringList{QStringLiteral("--interval"), QStringLiteral("0")};
        QTest::newRow("interval missing") << QStringList{QStringLiteral("--interval")};
        QTest::newRow("interval not a number") << QStringList{QStringLiteral("--interval"), QStringLiteral("x")};
        QTest::newRow("unknown") << QStringList{QStringLiteral("--forever")};
    }

    void badArguments()
    {
        QFETCH(QStringList, args);
        QCOMPARE(runCtl(args).exitCode, 2);
    }

    // A scheduled run with a one-second interval. The first event is marked, and a second event
    // inserted while the run goes on is marked by a later pass. A second run on the same folder is
    // refused and names the first run's pid. SIGTERM then ends the first run normally with exit
    // code 0.
    void scheduledPassesUntilATermSignal()
    {
        LabFixture lab(QStringLiteral("fwd_ctlsched"));
        insertKovraLabOrder(lab.kovra(), {});
        insertKovraLabOrder(lab.kovra(), {1235, QStringLiteral("D002"), {104}});
        insertKovraEvent(lab.kovra(), 1, QStringLiteral("1234"), QStringLiteral("ORDER-ENTRY"));
        writeMappingStore({labHeadMapping(), labOrderMapping()});

        // A QProcess is used here rather than runCtl, because a scheduled run does not end on its
        // own and has to be signalled.
        QProcess process;
        process.start(ctlPath(), {QStringLiteral("run"), QStringLiteral("--interval"), QStringLiteral("1")});
        QVERIFY(process.waitForStarted());
        QTRY_COMPARE_WITH_TIMEOUT(markedEvents(lab.kovra()), 1, 30000);
        // A later event is picked up by a later pass of the same run.
        insertKovraEvent(lab.kovra(), 2, QStringLiteral("1235"), QStringLiteral("ORDER-ENTRY"));
        QTRY_COMPARE_WITH_TIMEOUT(markedEvents(lab.kovra()), 2, 30000);

        // A second run on the same program folder refuses to start and names the one that holds it.
        const Run second = runCtl({QStringLiteral("--once")});
        QCOMPARE(second.exitCode, 1);
        QCOMPARE(second.err.size(), 1);
        QVERIFY2(second.err[0].contains(QStringLiteral("process %1 ").arg(process.processId())),
                 qPrintable(second.err[0]));

        kgwtest::signalProcess(process, SIGTERM);
        QVERIFY(process.waitForFinished(30000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 0);
        // These are the gateway row counts once both events have been carried.
        QCOMPARE(lab.gateway().scalar(QStringLiteral("select count(*) from lab_order")).toInt(), 4);
        QCOMPARE(lab.gateway().scalar(QStringLiteral("select count(*) from lab_head")).toInt(), 2);
        QCOMPARE(lab.gateway().scalar(QStringLiteral("select count(*) from lab_lis_track")).toInt(), 2);
        // The lock goes with the process: a run after it starts.
        QCOMPARE(runCtl({QStringLiteral("--once")}).exitCode, 0);
    }
};

QTEST_GUILESS_MAIN(TestRunCommand)
#include "tst_runcommand.moc"
