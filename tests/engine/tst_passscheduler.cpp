// The pass scheduler that the window and kovragw-ctl run share, on a host that only logs: passes at the ticks,
// connection retries while a server is down, stop during a pass and restart.

#include "engine/running/passscheduler.h"
#include "programfolder.h"
#include "testdb.h"

#include <QSignalSpy>
#include <QThread>
#include <QtTest>

#include <atomic>

using kgw::PassScheduler;

namespace {

class QuietHost : public kgw::LogOnlyPassHost {
public:
    void logLine(kgw::LogPane, const QString &) override {}
};

// A switch a thread waits on until the test flips it.
struct Gate {
    std::atomic<bool> open{false};
    void wait() const
    {
        while (!open)
            QThread::msleep(5);
    }
};

// Opens the gate when the test leaves, also by a failed check, so nothing waits for ever.
struct OpenOnExit {
    Gate &gate;
    ~OpenOnExit() { gate.open = true; }
};

} // namespace

class TestPassScheduler : public QObject {
    Q_OBJECT

    std::unique_ptr<kgwtest::PrivateServer> m_server; // a server the retry case may stop

private slots:
    void initTestCase() { m_server = std::make_unique<kgwtest::PrivateServer>(); }
    void cleanupTestCase() { m_server.reset(); }

    void startRunsAPassAtEveryTick()
    {
        kgwtest::ProgramFolder folder; // no gwdata.data: the real worker runs passes that find nothing to do
        folder.writeConfig(QStringLiteral("mysql"), QStringLiteral("mysql"));
        QuietHost passHost;
        PassScheduler scheduler(passHost);
        QSignalSpy started(&scheduler, &PassScheduler::passStarted);
        QSignalSpy finished(&scheduler, &PassScheduler::passFinished);
        QSignalSpy tested(&scheduler, &PassScheduler::connectionsTested);

        scheduler.testConnections();
        QTRY_COMPARE(tested.size(), 1);
        QCOMPARE(tested[0], (QVariantList{QString(), QString()}));
        QVERIFY(passHost.FConnectionReady);

        scheduler.start(1);
        QVERIFY(scheduler.isScheduling());
        QCOMPARE(started.size(), 0); // the first pass waits for the first tick
        QTRY_VERIFY_WITH_TIMEOUT(finished.size() >= 2, 15000);
        QVERIFY(passHost.FWorkProcessCount >= 2);
        QVERIFY(passHost.FCanStartProcess || scheduler.passRunning());
    }

    void retriesWhileAServerIsDown()
    {
        kgwtest::ProgramFolder folder;
        folder.writeConfig(QStringLiteral("mysql"), QStringLiteral("mysql"), m_server->port());
        m_server->stop();
        QuietHost passHost;
        PassScheduler scheduler(passHost);
        QSignalSpy started(&scheduler, &PassScheduler::passStarted);
        QSignalSpy waiting(&scheduler, &PassScheduler::tickWithoutConnection);
        QSignalSpy tested(&scheduler, &PassScheduler::connectionsTested);

        scheduler.startConnectionRetry();
        scheduler.testConnections();
        scheduler.start(1);
        QTRY_COMPARE(tested.size(), 1);
        QVERIFY(!tested[0][0].toString().isEmpty());
        QVERIFY(!tested[0][1].toString().isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(waiting.size() >= 2, 10000);
        QCOMPARE(started.size(), 0);

        // The retry brings the passes up once the server answers again.
        m_server->resume();
        QTRY_VERIFY_WITH_TIMEOUT(started.size() >= 1, 20000);
        QVERIFY(tested.size() >= 2);
        QCOMPARE(tested.last(), (QVariantList{QString(), QString()}));
    }

    // A test that waits for its server runs off the caller's thread: the scheduler still ticks meanwhile, and no
    // second test starts beside it.
    void aWaitingConnectionTestHoldsNothingUp()
    {
        QuietHost passHost;
        PassScheduler scheduler(passHost);
        Gate gate;
        std::atomic<int> calls{0};
        scheduler.setConnectionTest([&](kgw::ConfigSection section) {
            ++calls;
            if (section == kgw::ConfigSection::Kovra)
                gate.wait();
            return kgw::ConnectionProbe();
        });
        const OpenOnExit opener{gate};
        QSignalSpy waiting(&scheduler, &PassScheduler::tickWithoutConnection);
        QSignalSpy tested(&scheduler, &PassScheduler::connectionsTested);

        scheduler.testConnections();
        QVERIFY(scheduler.connectionTestRunning());
        QTRY_COMPARE(calls.load(), 1);
        scheduler.testConnections();
        scheduler.tick();
        QCOMPARE(waiting.size(), 1);
        QTest::qWait(50);
        QCOMPARE(calls.load(), 1);

        gate.open = true;
        QTRY_COMPARE(tested.size(), 1);
        QVERIFY(!scheduler.connectionTestRunning());
        QCOMPARE(calls.load(), 2);
        QVERIFY(passHost.FConnectionReady);
    }

    void stopDuringAPassAndRestart()
    {
        QuietHost h;
        PassScheduler scheduler(h);
        std::atomic<int> running{0};
        std::atomic<int> mostAtOnce{0};
        std::atomic<bool> sawStop{false};
        // A pass that works until it is asked to stop, then takes a moment to finish its record.
        scheduler.setPassWork([&] {
            const int now = ++running;
            mostAtOnce = std::max(mostAtOnce.load(), now);
            while (!h.FStopProcess)
                QThread::msleep(5);
            sawStop = true;
            QThread::msleep(100);
            h.FCanStartProcess = true;
            --running;
            return kgw::PassReport();
        });
        QSignalSpy started(&scheduler, &PassScheduler::passStarted);
        QSignalSpy finished(&scheduler, &PassScheduler::passFinished);
        QSignalSpy shutDown(&scheduler, &PassScheduler::finished);
        h.FConnectionReady = true;

        scheduler.start(3600); // only the ticks by hand below
        scheduler.tick();
        QCOMPARE(started.size(), 1);
        QVERIFY(scheduler.passRunning());

        scheduler.stop();
        QVERIFY(!scheduler.isScheduling());
        QVERIFY(h.FStopProcess);
        // Started again at once: the stopped pass is still finishing its record.
        scheduler.start(3600);
        scheduler.tick();
        QCOMPARE(started.size(), 1);
        QTRY_COMPARE(finished.size(), 1);
        QVERIFY(sawStop);
        QVERIFY(!scheduler.passRunning());

        scheduler.tick();
        QCOMPARE(started.size(), 2);
        QVERIFY(!h.FStopProcess);

        // Stop and wait: finished() only once the pass has ended.
        scheduler.shutdown();
        QCOMPARE(shutDown.size(), 0);
        QTRY_COMPARE(shutDown.size(), 1);
        QCOMPARE(finished.size(), 2);
        QVERIFY(!scheduler.passRunning());
        QCOMPARE(mostAtOnce.load(), 1);
    }
};

QTEST_GUILESS_MAIN(TestPassScheduler)
#include "tst_passscheduler.moc"
