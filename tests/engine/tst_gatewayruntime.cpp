// The runtime that the window and kovragw-ctl run both build: what a settings problem looks like to them, and the order
// in which it makes and ends what runs beside the passes.

#include "engine/running/gatewaylease.h"
#include "engine/running/gatewayruntime.h"
#include "engine/running/passscheduler.h"
#include "programfolder.h"

#include <QDir>
#include <QtTest>

namespace {

class QuietHost : public kgw::LogOnlyPassHost {
public:
    void logLine(kgw::LogPane, const QString &) override {}
};

// A service as the status endpoint is one: made from the runtime, it notes what it found, and its end.
class WatchingService : public QObject {
public:
    static inline bool sawLeaseFollowed = false;
    static inline bool sawLeaseHeld = true;
    static inline QStringList *ends = nullptr;

    explicit WatchingService(kgw::GatewayRuntime &runtime)
    {
        sawLeaseFollowed = !runtime.scheduler().leaseState().active; // without a lease the scheduler says active
        sawLeaseHeld = runtime.host().FLeaseHeld;
    }
    ~WatchingService() override { *ends << QStringLiteral("service"); }
};

} // namespace

class TestGatewayRuntime : public QObject {
    Q_OBJECT

private slots:
    void settingsProblemsComeAsOneList_data()
    {
        QTest::addColumn<QString>("element");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("problem");
        QTest::newRow("a value out of its range") << "LOG_KEEP_DAYS"
                                                  << "0"
                                                  << "'0' is not a valid value for Configuration/LOG_KEEP_DAYS in";
        QTest::newRow("a file that cannot be read") << QString() << QString() << "Cannot open file";
    }

    // A value that cannot be used and a file that cannot be read are both a line of their own, with the defaults in
    // their place.
    void settingsProblemsComeAsOneList()
    {
        QFETCH(QString, element);
        QFETCH(QString, value);
        QFETCH(QString, problem);
        kgwtest::ProgramFolder folder;
        if (element.isEmpty()) {
            QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("gwconfig.xml"))); // there, but no file to read
        } else {
            folder.writeConfig(QStringLiteral("mysql"), QStringLiteral("mysql"));
            folder.setConfigurationOption(QStringLiteral("STATUS_PORT"), QStringLiteral("8080"));
            folder.setConfigurationOption(element, value);
        }
        kgw::GatewayRuntime runtime;
        const QStringList problems = runtime.readSettings();
        QCOMPARE(problems.size(), 1);
        QVERIFY2(problems.first().contains(problem), qPrintable(problems.first()));
        QCOMPARE(runtime.settings().logKeepDays, kgw::OperationSettings().logKeepDays);
        QCOMPARE(runtime.settings().statusPort, element.isEmpty() ? 0 : 8080);
    }

    // A service is made once the scheduler follows the lease and while no pass may run; at the end it goes first,
    // then the lease (which stops the passes), then the scheduler (which waits for a pass under way).
    void servicesComeAfterTheLeaseAndGoBeforeIt()
    {
        kgwtest::ProgramFolder folder;
        folder.writeConfig(QStringLiteral("mysql"), QStringLiteral("mysql"));
        QuietHost host;
        QStringList ended;
        WatchingService::ends = &ended;
        {
            kgw::GatewayRuntime runtime;
            runtime.readSettings();
            runtime.attachHost(host);
            runtime.addService<WatchingService>();
            runtime.start();
            QVERIFY(WatchingService::sawLeaseFollowed);
            QVERIFY(!WatchingService::sawLeaseHeld);
            connect(&runtime.lease(), &QObject::destroyed, this, [&ended] { ended << QStringLiteral("lease"); });
            connect(&runtime.scheduler(), &QObject::destroyed, this,
                    [&ended] { ended << QStringLiteral("scheduler"); });
        }
        QCOMPARE(ended, (QStringList{QStringLiteral("service"), QStringLiteral("lease"), QStringLiteral("scheduler")}));
    }
};

QTEST_GUILESS_MAIN(TestGatewayRuntime)
#include "tst_gatewayruntime.moc"
