// The worker around one pass (flags, caption, progress, escaping errors) and the pass host's own helpers: time
// stamp, count format and the daily log file.

#include "engine/host/passlog.h"
#include "engine/running/passscheduler.h"
#include "engine/running/processthread.h"
#include "mappingbuilder.h"
#include "programfolder.h"
#include "recordinghost.h"

#include <QtTest>

using namespace kgw;
using namespace kgwtest;

namespace {

// A host whose error pane fails once, as a failure inside a direction's own error handling would.
class FailingPaneHost : public RecordingHost {
public:
    // The first line sent to the Error pane throws instead of being recorded. Every later line, on
    // any pane, goes on to RecordingHost as usual, so the line that reports the escaped exception
    // is itself recorded.
    void logLine(LogPane pane, const QString &line) override
    {
        if (pane == LogPane::Error && !m_failed) {
            // The flag is set before the throw so that only one line fails; otherwise the error
            // line that reports this throw would throw again.
            m_failed = true;
            throw std::runtime_error("error pane unavailable");
        }
        RecordingHost::logLine(pane, line);
    }

private:
    bool m_failed = false;
};

} // namespace

// Most cases call TProcessThread::Execute on the test's own thread and check the host's flags and
// recorded updates once it returns; one case goes through PassScheduler instead.
class TestProcessThread : public QObject {
    Q_OBJECT

private slots:
    // Two passes on one worker: the host's count reaches 2, and each caption carries the running
    // number, 1 and then 2.
    void everyPassIsCountedAndReArmsTheScheduler()
    {
        ProgramFolder folder; // no gwdata.data: both directions do nothing
        RecordingHost host;
        TProcessThread thread(host);
        thread.Execute();
        // FCanStartProcess is set again at the end of the pass, which is what the test name calls
        // re-arming the scheduler.
        QVERIFY(host.FCanStartProcess);
        thread.Execute();
        QCOMPARE(host.FWorkProcessCount.load(), 2);
        QCOMPARE(host.updates().filter(QStringLiteral("caption:")),
                 (QStringList{QStringLiteral("caption:Working process (1)"),
                              QStringLiteral("caption:Working process (2)")}));
        QVERIFY(host.errorLines().isEmpty());
    }

    // With FStopProcess already set, the pass records only its caption and a progress reset to 0:
    // neither direction logs anything or moves the progress, and FCanStartProcess is still set at
    // the end.
    void aStopSkipsBothDirections()
    {
        ProgramFolder folder;
        folder.writeConfig(QStringLiteral("none_k"), QStringLiteral("none_g"), 1);
        // A mapping is written so that there would be work to do if the stop did not skip it.
        writeMappingStore({labHeadMapping()});
        RecordingHost host;
        host.FStopProcess = true;
        TProcessThread(host).Execute();
        QCOMPARE(host.updates(),
                 (QStringList{QStringLiteral("caption:Working process (1)"), QStringLiteral("position:0")}));
        QVERIFY(host.FCanStartProcess);
    }

    // The pass catches what escapes a direction, logs it as " Error : " followed by the
    // exception's text, and still re-arms the host and counts the pass.
    void anErrorEscapingADirectionIsLoggedAndThePassStillEnds()
    {
        ProgramFolder folder;
        folder.writeConfig(QStringLiteral("none_k"), QStringLiteral("none_g"), 1); // nothing answers there
        writeMappingStore({labHeadMapping()});
        FailingPaneHost host;
        TProcessThread(host).Execute();
        QVERIFY(host.errorLines().contains(QStringLiteral(" Error : error pane unavailable")));
        QVERIFY(host.FCanStartProcess);
        QCOMPARE(host.FWorkProcessCount.load(), 1);
    }

    // A progress of 5 left from before must end as position:0 after the one pass that the single
    // tick starts.
    void aScheduledPassRunsOnceAndResetsTheProgressWhenItsWorkerGoes()
    {
        ProgramFolder folder;
        RecordingHost host;
        host.setProgressPosition(5);
        // The connection is marked ready by hand, so the tick starts a pass instead of reporting a
        // tick without a connection.
        host.FConnectionReady = true;
        PassScheduler scheduler(host);
        QSignalSpy finished(&scheduler, &PassScheduler::passFinished);
        // With an interval of 3600 seconds, only the tick by hand below can start a pass.
        scheduler.start(3600);
        scheduler.tick();
        QTRY_COMPARE(finished.size(), 1);
        QVERIFY(host.updates().contains(QStringLiteral("caption:Working process (1)")));
        QCOMPARE(host.updates().last(), QStringLiteral("position:0"));
    }

    // formatCount groups thousands with commas and keeps the sign in front: -1234 gives "-1,234".
    // The time stamp is bracketed, as two digits, two digits and a four-digit year, then the time
    // in hh:mm:ss.
    void helpers()
    {
        QCOMPARE(formatCount(0), QStringLiteral("0"));
        QCOMPARE(formatCount(999), QStringLiteral("999"));
        QCOMPARE(formatCount(1234567), QStringLiteral("1,234,567"));
        QCOMPARE(formatCount(-1234), QStringLiteral("-1,234"));
        QVERIFY(QRegularExpression(QStringLiteral("^\\[\\d\\d-\\d\\d-\\d{4} \\d\\d:\\d\\d:\\d\\d\\]$"))
                    .match(getCurrStrDateTIme())
                    .hasMatch());
    }

    // Each log call also appends a line to logs/kovragw-yyyy-MM-dd.log under the program folder.
    // The line is the pane letter (P or E), a bracketed time stamp, then the text. Non-ASCII text
    // reads back intact as UTF-8.
    void everyLogLineAlsoGoesToTheDailyFile()
    {
        ProgramFolder folder;
        RecordingHost host;
        host.logProcess(QStringLiteral(" Transfer lab_head (1 records) to lab_head"));
        host.logError(QStringLiteral(" Error : ข้อผิดพลาด"));
        host.trimLogPanes(); // emptying a pane loses nothing from the file

        QFile file(PassLog::filePathFor(QDate::currentDate()));
        QVERIFY(file.fileName().endsWith(QStringLiteral("/logs/kovragw-") +
                                         QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) +
                                         QStringLiteral(".log")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        // SkipEmptyParts drops the empty piece after the last newline, so two lines means one line
        // for each log call.
        const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 2);
        QVERIFY(lines[0].startsWith(QStringLiteral("P [")));
        QVERIFY(lines[0].endsWith(QStringLiteral("] Transfer lab_head (1 records) to lab_head")));
        QVERIFY(lines[1].startsWith(QStringLiteral("E [")));
        QVERIFY(lines[1].endsWith(QStringLiteral("] Error : ข้อผิดพลาด")));
    }
};

QTEST_GUILESS_MAIN(TestProcessThread)
#include "tst_processthread.moc"
