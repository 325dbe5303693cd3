/*
 * Tests how the program decides what to show when it starts. isAutoStartRequested looks only at
 * the first element of the list it is given and accepts AUTOSTART in any mix of ASCII upper and
 * lower case. decideStartup reads the configuration in the program folder, tests Kovra and only
 * then the gateway, and reports whether both connected, whether the main window is shown and any
 * configuration problem. StartupChecks lets a test swap the file writer, the settings reader and
 * the connection tests for lambdas. The last test runs the whole program while another lock holds
 * the folder.
 */
#include "config/instancelock.h"
#include "programfolder.h"
#include "testdb.h"
#include "ui/startup.h"

#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

using kgw::ui::decideStartup;
using kgw::ui::isAutoStartRequested;
using kgw::ui::StartupChecks;

class TestStartup : public QObject {
    Q_OBJECT
private slots:
    void autoStartArgument_data();
    void autoStartArgument();
    void decision_data();
    void decision();
    void gatewayNotTriedAfterKovraFails();
    void brokenConfigNamesTheFile_data();
    void brokenConfigNamesTheFile();
    void missingConfigIsWritten();
    void aSecondInstanceShowsWhoHoldsTheFolderAndQuits();
};

void TestStartup::autoStartArgument_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("autoStart");
    QTest::newRow("none") << QStringList() << false;
    QTest::newRow("upper case") << QStringList{u"AUTOSTART"_qs} << true;
    QTest::newRow("lower case") << QStringList{u"autostart"_qs} << true;
    QTest::newRow("mixed case, more after it") << QStringList{u"AutoStart"_qs, u"x"_qs} << true;
    // Only the first argument counts; AUTOSTART in second place, or with any prefix, suffix or
    // padding, is no request.
    QTest::newRow("second argument") << QStringList{u"x"_qs, u"AUTOSTART"_qs} << false;
    QTest::newRow("with a slash") << QStringList{u"/AUTOSTART"_qs} << false;
    QTest::newRow("with a dash") << QStringList{u"-autostart"_qs} << false;
    QTest::newRow("something appended") << QStringList{u"AUTOSTART1"_qs} << false;
    QTest::newRow("padded") << QStringList{u" AUTOSTART"_qs} << false;
    // Only a-z are upper-cased: a dotless i does not turn into I.
    QTest::newRow("non-ASCII letter") << QStringList{QString::fromUtf8("autostar\xc5\xa3")} << false;
}

void TestStartup::autoStartArgument()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, autoStart);
    QCOMPARE(isAutoStartRequested(arguments), autoStart);
}

void TestStartup::decision_data()
{
    QTest::addColumn<bool>("serverUp");
    QTest::addColumn<bool>("autoStart");
    QTest::addColumn<bool>("connected");
    QTest::addColumn<bool>("mainWindow");
    QTest::newRow("connected") << true << false << true << true;
    QTest::newRow("connected, auto-start") << true << true << true << true;
    QTest::newRow("no server: configuration dialog") << false << false << false << false;
    // With no server, an attended start shows the configuration dialog instead of the main window,
    // while an unattended start still shows the main window.
    QTest::newRow("no server, unattended: main window retries") << false << true << false << true;
}

void TestStartup::decision()
{
    QFETCH(bool, serverUp);
    QFETCH(bool, autoStart);
    QFETCH(bool, connected);
    QFETCH(bool, mainWindow);
    kgwtest::ProgramFolder folder;
    {
        kgwtest::TestDb db;
        // The databases are created in an inner scope so that the TestDb object is gone before
        // decideStartup connects.
        db.exec(u"create database if not exists uimain_start_k"_qs);
        db.exec(u"create database if not exists uimain_start_g"_qs);
    }
    folder.writeConfig(u"uimain_start_k"_qs, u"uimain_start_g"_qs, serverUp ? 0 : 1);
    const kgw::ui::StartupDecision decision = decideStartup(autoStart);
    QCOMPARE(decision.kovraConnected && decision.gatewayConnected, connected);
    QCOMPARE(decision.showMainWindow, mainWindow);
    // Every case writes a valid file, so configProblem stays empty whether or not the servers
    // answer.
    QVERIFY(decision.configProblem.isEmpty());
}

void TestStartup::gatewayNotTriedAfterKovraFails()
{
    int gatewayTests = 0;
    StartupChecks checks;
    checks.writeDefaultFile = [] {};
    checks.readSettings = [](kgw::ConfigSection) {};
    checks.testKovra = [] { return false; };
    // testGateway counts its calls; a count of 0 afterwards shows decideStartup stops at the
    // failed Kovra test.
    checks.testGateway = [&gatewayTests] { return ++gatewayTests > 0; };
    const auto decision = decideStartup(false, checks);
    QCOMPARE(gatewayTests, 0);
    QVERIFY(!decision.showMainWindow);
}

void TestStartup::brokenConfigNamesTheFile_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("not XML at all") << QByteArray("\x01\x02 garbage");
    QTest::newRow("no GatewayConfig") << QByteArray("<Configuration><KovraConfig><ADDRESS>127.0.0.1</ADDRESS>"
                                                    "<USER>root</USER><PASSWORD>580927</PASSWORD>"
                                                    "<DATABASE>k</DATABASE></KovraConfig></Configuration>");
    QTest::newRow("no USER") << QByteArray("<Configuration><KovraConfig><ADDRESS>x</ADDRESS></KovraConfig>"
                                           "</Configuration>");
}

void TestStartup::brokenConfigNamesTheFile()
{
    QFETCH(QByteArray, content);
    kgwtest::ProgramFolder folder;
    QFile file(folder.filePath(u"gwconfig.xml"_qs));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();
    StartupChecks checks;
    checks.testKovra = [] { return true; }; // the file is at fault, whatever the server says
    // Both an attended and an unattended start must name gwconfig.xml and refuse the main window;
    // unlike a missing server, auto-start does not open it here.
    for (const bool autoStart : {false, true}) {
        const auto decision = decideStartup(autoStart, checks);
        QVERIFY2(decision.configProblem.contains(u"gwconfig.xml"_qs), qPrintable(decision.configProblem));
        QVERIFY(!decision.showMainWindow);
    }
}

void TestStartup::missingConfigIsWritten()
{
    kgwtest::ProgramFolder folder;
    StartupChecks checks;
    checks.testKovra = [] { return false; }; // no server is assumed on this machine's default port
    decideStartup(false, checks);
    // Only testKovra is replaced, so the default file writer runs and gwconfig.xml appears even
    // though the connection fails.
    QVERIFY(QFile::exists(folder.filePath(u"gwconfig.xml"_qs)));
}

void TestStartup::aSecondInstanceShowsWhoHoldsTheFolderAndQuits()
{
    kgwtest::ProgramFolder folder;
    kgw::InstanceLock running; // the instance already at work on this folder
    // The lock is taken by this same process, so the message must name this process's id.
    QVERIFY(running.acquire());

    QString shown;
    QTimer answer;
    // The timer answers the message box every 50 ms because runKovraGW shows it modally and blocks
    // until it closes; the text is kept before the box is accepted.
    QObject::connect(&answer, &QTimer::timeout, [&] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            shown = box->text();
            box->accept();
        }
    });
    answer.start(50);
    const int exitCode = kgw::ui::runKovraGW(*qApp, {u"KovraGW"_qs, u"AUTOSTART"_qs});
    // runKovraGW must return 1 when another instance holds the folder.
    QCOMPARE(exitCode, 1);
    QVERIFY2(shown.contains(u"process %1 "_qs.arg(QCoreApplication::applicationPid())), qPrintable(shown));
    // It quit before anything else: no configuration file was even written.
    QVERIFY(!QFile::exists(folder.filePath(u"gwconfig.xml"_qs)));
}

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
