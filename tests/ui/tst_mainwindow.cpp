/*
 * Tests the main window's controls around its pass scheduler: the Start and Stop buttons, the
 * auto-start countdown, the connection labels, the two log panes, closing while passes run, and
 * standing by behind another gateway's lease. ScriptedWindow replaces the real pass with a body
 * each test sets, and it counts how many passes started and how many ran at once. Most tests call
 * the timer handlers directly instead of waiting on the timers. They also set
 * host().FConnectionReady themselves when no server is needed. Message boxes that would block a
 * call are answered by 10 ms polling timers that keep firing while a modal box is up.
 */
#include "engine/running/gatewaylease.h"
#include "programfolder.h"
#include "testdb.h"
#include "ui/configurationform.h"
#include "ui/mainapplicationform.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSet>
#include <QSpinBox>
#include <QStatusBar>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <functional>

using kgw::ui::TFormMainApplication;

namespace {

// A window whose passes the test controls: each pass runs `body` and counts how many ran at once.
class ScriptedWindow : public TFormMainApplication {
public:
    // started counts the scheduler's passStarted signals, so it counts the passes the scheduler
    // began.
    ScriptedWindow()
    {
        QObject::connect(&scheduler(), &kgw::PassScheduler::passStarted, this, [this] { ++started; });
    }

    // Runs inside runPass, and tests that need a pass to hold set it before the first tick. The
    // counters are atomics because the test reads them while a pass may still be running.
    std::function<void(kgw::PassHost &)> body = [](kgw::PassHost &) {};
    std::atomic<int> started{0};
    std::atomic<int> running{0};
    std::atomic<int> mostAtOnce{0};

protected:
    kgw::PassReport runPass() override
    {
        const int now = ++running;
        mostAtOnce = std::max(mostAtOnce.load(), now);
        body(host());
        host().FCanStartProcess = true;
        --running;
        return {};
    }
};

// qFatal ends the whole run when a named widget is missing, so a renamed object fails at once
// instead of giving a null pointer. layoutAndInitialState calls it bare as an existence check.
template <typename T> T *child(QWidget *window, const char *name)
{
    T *found = window->findChild<T *>(QString::fromLatin1(name));
    if (!found)
        qFatal("no child %s", name);
    return found;
}

QString text(QWidget *window, const char *label)
{
    return child<QLabel>(window, label)->text();
}

// Accepts the next `count` message boxes as they come and keeps their texts. (Boxes shown one after the other by the
// static helpers may reuse one address, so a box is told from the next only by having been accepted.)
void acceptMessages(QStringList *texts, int count)
{
    // The timer has no parent and deletes itself after `count` boxes. It is started before the
    // code that shows the boxes, because that code may not return until each box is closed.
    auto *poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, texts, count] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        texts->append(box->text());
        box->accept();
        if (texts->size() >= count) {
            poll->stop();
            poll->deleteLater();
        }
    });
    poll->start();
}

// Answers the next question box with `answer` and hands back its text.
QString *answerQuestion(QMessageBox::StandardButton answer)
{
    // The text lives in a static, so the returned pointer stays valid after the call. Each call
    // clears it, so only the latest question's text is kept.
    static QString text;
    text.clear();
    auto *poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, answer] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        text = box->text();
        // The box must have the `answer` button. One box is answered and then the timer stops.
        box->button(answer)->click();
        poll->stop();
        poll->deleteLater();
    });
    poll->start();
    return &text;
}

bool shownInRed(QWidget *window, const char *label)
{
    // A label counts as red when its style sheet mentions "red".
    return child<QLabel>(window, label)->styleSheet().contains(u"red"_qs);
}

// A pass that holds until the test releases it.
struct Gate {
    std::atomic<bool> open{false};
    // Waits in 5 ms sleeps until the test sets open, so a pass body that calls it holds its pass
    // without needing an event loop.
    void wait() const
    {
        while (!open)
            QThread::msleep(5);
    }
};

} // namespace

class TestMainWindow : public QObject {
    Q_OBJECT
private slots:
    void layoutAndInitialState();
    void startAndStop();
    void countdown();
    void countdownWaitsForConnection();
    void tickWithoutConnection();
    void noSecondPassWhileOneRuns();
    void updatesArriveInOrder();
    void trimLogPanes_data();
    void trimLogPanes();
    void realPassCountsInCaption();
    void connectionRetry_data();
    void connectionRetry();
    void databaseInfo();
    void unreadableConfigStillOpens();
    void closeWaitsForThePass();
    void closeAsksWhilePassesAreScheduled();
    void labelsShowTheStartupTests();
    void labelsFollowAConfigurationChange();
    void standingByShowsWhoIsActive();
};

void TestMainWindow::layoutAndInitialState()
{
    kgwtest::ProgramFolder folder;
    TFormMainApplication window;
    window.show();
    QCOMPARE(window.windowTitle(), u"Zorvik Kovra LIS Gateway 1.2 "_qs);
    QCOMPARE(child<QPushButton>(&window, "btnStartProcess")->text(), u"&Start Process"_qs);
    // Before any start, both Start and Stop are enabled.
    QVERIFY(child<QPushButton>(&window, "btnStartProcess")->isEnabled());
    QVERIFY(child<QPushButton>(&window, "btnStopProcess")->isEnabled());
    for (const char *name : {"btnMapping", "btnConfiguration", "btnClearLog"})
        QVERIFY(child<QPushButton>(&window, name)->isEnabled());
    auto *spSec = child<QSpinBox>(&window, "spSec");
    // The spin box defaults to 4 seconds with a minimum of 1.
    QCOMPARE(spSec->value(), 4);
    QCOMPARE(spSec->minimum(), 1);
    QCOMPARE(text(&window, "lbKovraConnStatus"), u"Not Connect."_qs);
    QCOMPARE(text(&window, "lbGwConnStatus"), u"Not Connect."_qs);
    // Every button of the controller has a key of its own (Alt + the underlined letter).
    QSet<QString> keys;
    for (const char *name :
         {"btnMapping", "btnStartProcess", "btnConfiguration", "btnStopProcess", "btnClearLog", "btnEvents"}) {
        // QKeySequence::mnemonic reads the Alt key from the "&" in a button's text. Six distinct
        // strings in the set mean that no two buttons share a key.
        const QKeySequence key = QKeySequence::mnemonic(child<QPushButton>(&window, name)->text());
        QVERIFY2(!key.isEmpty(), name);
        keys.insert(key.toString());
    }
    QCOMPARE(keys.size(), 6);
    for (const char *name : {"edKovraDBServer", "edKovraDBName", "edGwDBServer", "edGwDBName"}) {
        QVERIFY(child<QLineEdit>(&window, name)->isReadOnly());
        QVERIFY2(!(child<QLineEdit>(&window, name)->focusPolicy() & Qt::TabFocus), name); // no stop for Tab
        // Thai names must show as glyphs, not boxes: the font in use has the Thai letters.
        QVERIFY(QFontMetrics(child<QLineEdit>(&window, name)->font()).inFont(QChar(0x0E01)));
    }
    auto *mark = child<QCheckBox>(&window, "ckMarkTrack");
    QVERIFY(mark->isChecked());
    // The check box is checked but not shown.
    QVERIFY(!mark->isVisible());
    QCOMPARE(child<QGroupBox>(&window, "grpWork")->title(), u" Working process "_qs);
    for (const char *name : {"MemoError", "memoProcessLog"})
        QVERIFY(child<QPlainTextEdit>(&window, name)->isReadOnly());
    // These are bare calls: child() aborts if any of these widgets is missing.
    child<QProgressBar>(&window, "ProgressBar");
    child<QLabel>(&window, "pnTablesInfo");
    child<QLabel>(&window, "pnRecordInfo");
    // Only the connection test timer runs at start, every 5000 ms; the pass timer and the
    // countdown wait.
    QVERIFY(child<QTimer>(&window, "TimerTestConnection")->isActive());
    QCOMPARE(child<QTimer>(&window, "TimerTestConnection")->interval(), 5000);
    QVERIFY(!child<QTimer>(&window, "TimerFlatProcess")->isActive());
    QVERIFY(!child<QTimer>(&window, "TimerAutoStart")->isActive());
    QVERIFY(!window.ConnectionReady());
    QCOMPARE(window.WorkProcessCount(), 0);
}

void TestMainWindow::startAndStop()
{
    kgwtest::ProgramFolder folder;
    ScriptedWindow window;
    window.show();
    auto *start = child<QPushButton>(&window, "btnStartProcess");
    auto *stop = child<QPushButton>(&window, "btnStopProcess");
    auto *timer = child<QTimer>(&window, "TimerFlatProcess");
    // The spin box is in seconds, so 7 gives a 7000 ms pass timer.
    child<QSpinBox>(&window, "spSec")->setValue(7);

    QTest::mouseClick(start, Qt::LeftButton);
    QVERIFY(timer->isActive());
    QCOMPARE(timer->interval(), 7000);
    QVERIFY(!start->isEnabled());
    QVERIFY(window.CanStartProcess());
    QCOMPARE(window.started.load(), 0); // the first pass waits for the first tick

    QTest::mouseClick(stop, Qt::LeftButton);
    QVERIFY(!timer->isActive());
    // Stop sets the stop flag, re-enables Start, disables Stop and restores Start's caption.
    QVERIFY(window.StopProcess());
    QVERIFY(start->isEnabled());
    QVERIFY(!stop->isEnabled());
    QCOMPARE(start->text(), u"&Start Process"_qs);

    // A tick with both connections up starts a pass and enables Stop again.
    QTest::mouseClick(start, Qt::LeftButton);
    // The tick handler is called directly, with the connection marked ready instead of tested.
    window.host().FConnectionReady = true;
    window.TimerFlatProcessTimer();
    QCOMPARE(window.started.load(), 1);
    // A started pass clears the stop flag, and Stop is enabled again.
    QVERIFY(!window.StopProcess());
    QVERIFY(stop->isEnabled());
    QVERIFY(!start->isEnabled());
    // Waits for the pass to end before the window is destroyed.
    QTRY_VERIFY(!window.passRunning());
}

void TestMainWindow::countdown()
{
    kgwtest::ProgramFolder folder;
    ScriptedWindow window;
    window.show();
    auto *start = child<QPushButton>(&window, "btnStartProcess");
    auto *countdown = child<QTimer>(&window, "TimerAutoStart");
    // Turning auto-start on starts a one-second countdown timer.
    window.setAutoStart(true);
    QVERIFY(window.AutoStart());
    QVERIFY(countdown->isActive());
    QCOMPARE(countdown->interval(), 1000);

    // The caption counts down from 10: one tick shows 9, three ticks show 7, and Start stays
    // disabled meanwhile.
    window.TimerAutoStartTimer();
    QCOMPARE(start->text(), u"Start .. (9)"_qs);
    QVERIFY(!start->isEnabled());
    window.TimerAutoStartTimer();
    window.TimerAutoStartTimer();
    QCOMPARE(start->text(), u"Start .. (7)"_qs);

    // Stop during the countdown hands control back.
    QTest::mouseClick(child<QPushButton>(&window, "btnStopProcess"), Qt::LeftButton);
    // Stop ends the countdown and gives Start back its normal caption and state.
    QVERIFY(!countdown->isActive());
    QVERIFY(start->isEnabled());
    QCOMPARE(start->text(), u"&Start Process"_qs);

    // With the connection up the tenth tick presses Start.
    window.setAutoStart(true);
    window.host().FConnectionReady = true;
    // Seven more ticks, numbered 4 to 10, make ten with the three before Stop. The test expects
    // the tenth to press Start, so turning auto-start on again keeps the earlier ticks.
    for (int tick = 4; tick <= 10; ++tick)
        window.TimerAutoStartTimer();
    QVERIFY(!countdown->isActive());
    QCOMPARE(start->text(), u"&Start Process"_qs);
    // After the automatic press, the countdown is over and the pass timer runs, with Start
    // disabled as after a click.
    QVERIFY(!start->isEnabled());
    QVERIFY(child<QTimer>(&window, "TimerFlatProcess")->isActive());
    QVERIFY(window.CanStartProcess());
}

void TestMainWindow::countdownWaitsForConnection()
{
    kgwtest::ProgramFolder folder;
    ScriptedWindow window;
    window.show();
    auto *start = child<QPushButton>(&window, "btnStartProcess");
    window.setAutoStart(true);
    // Fourteen ticks with no connection take the countdown past ten. It keeps running and only
    // says that it is waiting.
    for (int tick = 1; tick <= 14; ++tick)
        window.TimerAutoStartTimer();
    QVERIFY(child<QTimer>(&window, "TimerAutoStart")->isActive());
    QVERIFY(!child<QTimer>(&window, "TimerFlatProcess")->isActive());
    QCOMPARE(start->text(), u"Start .. (waiting for connection)"_qs);
    QVERIFY(!start->isEnabled());

    window.host().FConnectionReady = true;
    // The first tick after the connection comes up presses Start.
    window.TimerAutoStartTimer();
    QVERIFY(!child<QTimer>(&window, "TimerAutoStart")->isActive());
    QVERIFY(child<QTimer>(&window, "TimerFlatProcess")->isActive());
    QCOMPARE(start->text(), u"&Start Process"_qs);
}

void TestMainWindow::tickWithoutConnection()
{
    kgwtest::ProgramFolder folder;
    ScriptedWindow window;
    window.show();
    QTest::mouseClick(child<QPushButton>(&window, "btnStartProcess"), Qt::LeftButton);
    // A tick while the connection is not ready marks both labels as disconnected and starts no
    // pass.
    window.TimerFlatProcessTimer();
    QCOMPARE(text(&window, "lbKovraConnStatus"), u"Disconnected. Try Reconnect..."_qs);
    QCOMPARE(text(&window, "lbGwConnStatus"), u"Disconnected. Try Reconnect..."_qs);
    QCOMPARE(window.started.load(), 0);
}

void TestMainWindow::noSecondPassWhileOneRuns()
{
    kgwtest::ProgramFolder folder;
    ScriptedWindow window;
    Gate gate;
    // The gate keeps the first pass running until the test opens it.
    window.body = [&gate](kgw::PassHost &) { gate.wait(); };
    window.show();
    window.host().FConnectionReady = true;
    auto *start = child<QPushButton>(&window, "btnStartProcess");
    auto *stop = child<QPushButton>(&window, "btnStopProcess");

    QTest::mouseClick(start, Qt::LeftButton);
    window.TimerFlatProcessTimer();
    QCOMPARE(window.started.load(), 1);
    window.host().FCanStartProcess = true; // even with the scheduler re-armed, a running pass blocks the next
    window.TimerFlatProcessTimer();
    QCOMPARE(window.started.load(), 1);

    // Stop, then Start again at once: the stopped pass is still finishing its record.
    QTest::mouseClick(stop, Qt::LeftButton);
    QTest::mouseClick(start, Qt::LeftButton);
    // Neither tick starts a pass while the stopped one still runs.
    window.TimerFlatProcessTimer();
    window.TimerFlatProcessTimer();
    QCOMPARE(window.started.load(), 1);

    gate.open = true;
    QTRY_VERIFY(!window.passRunning());
    // Once that pass has ended, the next tick starts the second one. mostAtOnce shows the two
    // never overlapped.
    window.TimerFlatProcessTimer();
    QCOMPARE(window.started.load(), 2);
    QTRY_VERIFY(!window.passRunning());
    QCOMPARE(window.mostAtOnce.load(), 1);
}

void TestMainWindow::updatesArriveInOrder()
{
    kgwtest::ProgramFolder folder;
    ScriptedWindow window;
    // Every update comes from inside the pass: 300 process lines, error lines at 0, 100 and 200,
    // progress and record info for each step, and then the captions.
    window.body = [](kgw::PassHost &host) {
        host.setProgressMaximum(300);
        for (int i = 0; i < 300; ++i) {
            host.logLine(kgw::LogPane::Process, QString::number(i));
            host.setRecordInfo(QString::number(i));
            host.stepProgress();
            if (i % 100 == 0)
                host.logLine(kgw::LogPane::Error, QString::number(i));
        }
        host.setTablesInfo(u"lab_head --> LAB_HEAD"_qs);
        host.setWorkCaption(u"Working process (1)"_qs);
        host.setStatusText(u"gwdata.data"_qs);
    };
    window.show();
    window.host().FConnectionReady = true;
    window.btnStartProcessClick();
    window.TimerFlatProcessTimer();
    QTRY_VERIFY(!window.passRunning());
    // Lets updates still waiting in the event queue reach the widgets before they are read.
    QApplication::processEvents();

    QStringList expected;
    for (int i = 0; i < 300; ++i)
        expected << QString::number(i);
    // The process pane holds all 300 lines in order, joined by newlines with no trailing one.
    QCOMPARE(child<QPlainTextEdit>(&window, "memoProcessLog")->toPlainText(), expected.join(QLatin1Char('\n')));
    QCOMPARE(child<QPlainTextEdit>(&window, "MemoError")->toPlainText(), u"0\n100\n200"_qs);
    QCOMPARE(text(&window, "pnRecordInfo"), u"299"_qs);
    QCOMPARE(text(&window, "pnTablesInfo"), u"lab_head --> LAB_HEAD"_qs);
    // 300 steps against a maximum of 300 fill the bar.
    QCOMPARE(child<QProgressBar>(&window, "ProgressBar")->value(), 300);
    QCOMPARE(child<QGroupBox>(&window, "grpWork")->title(), u"Working process (1)"_qs);
    QCOMPARE(text(&window, "StatusBar1Panel0"), u"gwdata.data"_qs);
}

// Per these rows, a pane with more than 1000 lines is emptied, and one with exactly 1000 keeps
// them all. Each pane is trimmed on its own count.
void TestMainWindow::trimLogPanes_data()
{
    QTest::addColumn<int>("errorLines");
    QTest::addColumn<int>("processLines");
    QTest::addColumn<int>("errorsAfter");
    QTest::addColumn<int>("processAfter");
    QTest::newRow("1001 errors are emptied, 1000 lines kept") << 1001 << 1000 << 0 << 1000;
    QTest::newRow("1001 progress lines are emptied") << 5 << 1001 << 5 << 0;
    QTest::newRow("both over the limit") << 2000 << 1500 << 0 << 0;
}

void TestMainWindow::trimLogPanes()
{
    QFETCH(int, errorLines);
    QFETCH(int, processLines);
    QFETCH(int, errorsAfter);
    QFETCH(int, processAfter);
    kgwtest::ProgramFolder folder;
    TFormMainApplication window;
    window.show();
    for (int i = 0; i < errorLines; ++i)
        window.host().logLine(kgw::LogPane::Error, u"e"_qs);
    for (int i = 0; i < processLines; ++i)
        window.host().logLine(kgw::LogPane::Process, u"p"_qs);
    window.host().trimLogPanes();
    auto lines = [&](const char *name) {
        const QString all = child<QPlainTextEdit>(&window, name)->toPlainText();
        // Counts lines as newlines plus one, and an empty pane as zero lines.
        return all.isEmpty() ? 0 : int(all.count(QLatin1Char('\n'))) + 1;
    };
    // QTRY is used because the trimmed text may reach the panes later.
    QTRY_COMPARE(lines("MemoError"), errorsAfter);
    QTRY_COMPARE(lines("memoProcessLog"), processAfter);
}

void TestMainWindow::realPassCountsInCaption()
{
    // The real worker with no mapping file: both directions do nothing, the pass is still counted.
    kgwtest::ProgramFolder folder;
    TFormMainApplication window;
    window.show();
    window.host().FConnectionReady = true;
    window.btnStartProcessClick();
    window.TimerFlatProcessTimer();
    QTRY_VERIFY(!window.passRunning());
    // The group box caption counts finished passes.
    QTRY_COMPARE(child<QGroupBox>(&window, "grpWork")->title(), u"Working process (1)"_qs);
    QCOMPARE(window.WorkProcessCount(), 1);
    // The real pass leaves the scheduler ready, so the next tick runs a second pass.
    QVERIFY(window.CanStartProcess());
    window.TimerFlatProcessTimer();
    QTRY_COMPARE(child<QGroupBox>(&window, "grpWork")->title(), u"Working process (2)"_qs);
}

void TestMainWindow::connectionRetry_data()
{
    QTest::addColumn<bool>("serverUp");
    QTest::newRow("both servers answer") << true;
    QTest::newRow("nothing listens") << false;
}

void TestMainWindow::connectionRetry()
{
    QFETCH(bool, serverUp);
    kgwtest::ProgramFolder folder;
    {
        // This helper connection only creates the two databases and is closed at the end of the
        // block.
        kgwtest::TestDb db;
        db.exec(u"create database if not exists uimain_kovra"_qs);
        db.exec(u"create database if not exists uimain_gw"_qs);
    }
    // writeConfig gets 0 when serverUp and 1 otherwise, and the expected labels below follow
    // serverUp.
    folder.writeConfig(u"uimain_kovra"_qs, u"uimain_gw"_qs, serverUp ? 0 : 1);
    TFormMainApplication window;
    window.show();
    window.TestConnections();
    // The connection test runs in the background, so the call returns while the test is still
    // running.
    QVERIFY(window.connectionTestRunning());
    window.TestConnections(); // a retry never starts beside a running one
    // Allows up to 20 s for the test to finish, whatever its outcome.
    QTRY_VERIFY_WITH_TIMEOUT(!window.connectionTestRunning(), 20000);
    const QString expected = serverUp ? u"Connected."_qs : u"Disconnected. Try Reconnect..."_qs;
    QCOMPARE(text(&window, "lbKovraConnStatus"), expected);
    QCOMPARE(text(&window, "lbGwConnStatus"), expected);
    QCOMPARE(window.ConnectionReady(), serverUp);
}

void TestMainWindow::databaseInfo()
{
    kgwtest::ProgramFolder folder;
    // Writes the connection settings as child elements.
    folder.writeConfig(u"kovra_elements"_qs, u"gateway_elements"_qs);
    {
        // Only the connection tests' layout: the boxes show what they connect with.
        TFormMainApplication window;
        window.show();
        QCOMPARE(child<QLineEdit>(&window, "edKovraDBServer")->text(), u"127.0.0.1"_qs);
        QCOMPARE(child<QLineEdit>(&window, "edKovraDBName")->text(), u"kovra_elements"_qs);
        QCOMPARE(child<QLineEdit>(&window, "edGwDBName")->text(), u"gateway_elements"_qs);
    }
    // Attributes of the settings store that differ from the child elements: the boxes still show what the program
    // connects with.
    QFile file(folder.filePath(u"gwconfig.xml"_qs));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QByteArray xml = file.readAll();
    file.close();
    // Adds ADDRESS and DATABASE attributes to KovraConfig and a new ExtConfig element, all with
    // values unlike those in the child elements.
    xml.replace("<KovraConfig>", "<KovraConfig ADDRESS=\"kovra.host\" DATABASE=\"\xe0\xb8\x81kovra\">");
    xml.replace("</Configuration>", "<ExtConfig ADDRESS=\"gw.host\" DATABASE=\"gw\"/></Configuration>");
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(xml);
    file.close();
    TFormMainApplication window;
    window.show();
    QCOMPARE(child<QLineEdit>(&window, "edKovraDBServer")->text(), u"127.0.0.1"_qs);
    QCOMPARE(child<QLineEdit>(&window, "edKovraDBName")->text(), u"kovra_elements"_qs);
    QCOMPARE(child<QLineEdit>(&window, "edGwDBServer")->text(), u"127.0.0.1"_qs);
    QCOMPARE(child<QLineEdit>(&window, "edGwDBName")->text(), u"gateway_elements"_qs);
}

void TestMainWindow::unreadableConfigStillOpens()
{
    kgwtest::ProgramFolder folder;
    QFile file(folder.filePath(u"gwconfig.xml"_qs));
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Writes an XML fragment cut off in the middle of an element.
    file.write("<Configuration><KovraConfig ADDRESS=\"x\"");
    file.close();
    QStringList messages;
    // Armed before the window is built, because the box about the file appears while the window
    // starts.
    acceptMessages(&messages, 1);
    TFormMainApplication window;
    window.show();
    QCOMPARE(messages.size(), 1);
    QVERIFY2(messages.at(0).contains(u"gwconfig.xml"_qs), qPrintable(messages.at(0)));
    // After the message, the window still opens.
    QVERIFY(window.isVisible());
}

void TestMainWindow::closeWaitsForThePass()
{
    kgwtest::ProgramFolder folder;
    ScriptedWindow window;
    std::atomic<bool> sawStop{false};
    // The body spins until the window asks it to stop, then takes another 100 ms, so close() finds
    // a pass in progress.
    window.body = [&sawStop](kgw::PassHost &host) {
        while (!host.FStopProcess)
            QThread::msleep(5);
        sawStop = true;
        QThread::msleep(100); // the record being finished
    };
    window.show();
    window.host().FConnectionReady = true;
    window.btnStartProcessClick();
    window.TimerFlatProcessTimer();
    QVERIFY(window.passRunning());

    answerQuestion(QMessageBox::Yes);
    // The close question is answered Yes, but close() refuses while the pass runs. The window
    // stays up, tells the pass to stop, says it is finishing the record, and hides itself once the
    // pass has ended.
    QVERIFY(!window.close());
    QVERIFY(window.isVisible());
    QTRY_VERIFY(sawStop.load());
    QTRY_VERIFY(text(&window, "pnTablesInfo").contains(u"finishing the current record"_qs));
    QTRY_VERIFY(!window.isVisible());
    QVERIFY(!window.passRunning());
}

void TestMainWindow::closeAsksWhilePassesAreScheduled()
{
    kgwtest::ProgramFolder folder;
    ScriptedWindow window;
    window.show();
    // Start with no connection: passes are scheduled but none runs.
    window.btnStartProcessClick();
    // Answering No keeps the window open and the pass timer running.
    QString *question = answerQuestion(QMessageBox::No);
    QVERIFY(!window.close());
    QVERIFY2(question->contains(u"closing the window stops its passes"_qs), qPrintable(*question));
    QVERIFY(window.isVisible());
    QVERIFY(child<QTimer>(&window, "TimerFlatProcess")->isActive());

    // Answering Yes closes the window and stops the timer.
    answerQuestion(QMessageBox::Yes);
    QVERIFY(window.close());
    QVERIFY(!child<QTimer>(&window, "TimerFlatProcess")->isActive());

    // Stopped, the window closes without a question.
    ScriptedWindow stopped;
    stopped.show();
    // With nothing scheduled, no question is asked, and no poller is armed here.
    QVERIFY(stopped.close());
}

// The start-up tests show at once; a failed one in red, whole at the window's first size.
void TestMainWindow::labelsShowTheStartupTests()
{
    kgwtest::ProgramFolder folder;
    TFormMainApplication window;
    window.show();
    // The first argument is the Kovra connection's outcome and the second is the gateway's, as the
    // labels below show.
    window.showStartupResult(true, true);
    QCOMPARE(text(&window, "lbKovraConnStatus"), u"Connected."_qs);
    QCOMPARE(text(&window, "lbGwConnStatus"), u"Connected."_qs);
    QVERIFY(!shownInRed(&window, "lbKovraConnStatus"));
    QVERIFY(!shownInRed(&window, "lbGwConnStatus"));

    window.showStartupResult(true, false);
    QCOMPARE(text(&window, "lbKovraConnStatus"), u"Connected."_qs);
    QCOMPARE(text(&window, "lbGwConnStatus"), u"Disconnected. Try Reconnect..."_qs);
    QVERIFY(!shownInRed(&window, "lbKovraConnStatus"));
    QVERIFY(shownInRed(&window, "lbGwConnStatus"));
    // Lets the layout settle so the label's width is its shown width; the red text must fit in it
    // in full.
    QApplication::processEvents();
    auto *label = child<QLabel>(&window, "lbGwConnStatus");
    QVERIFY2(label->contentsRect().width() >= label->fontMetrics().horizontalAdvance(label->text()),
             qPrintable(u"%1 < %2"_qs.arg(label->contentsRect().width())
                            .arg(label->fontMetrics().horizontalAdvance(label->text()))));

    // While the gateway is down, a tick leaves the Kovra label alone.
    window.btnStartProcessClick();
    // A tick while the gateway is down touches only the gateway label.
    window.TimerFlatProcessTimer();
    QCOMPARE(text(&window, "lbKovraConnStatus"), u"Connected."_qs);
    QVERIFY(shownInRed(&window, "lbGwConnStatus"));
    // Stops so the window is not left with passes scheduled.
    window.btnStopProcessClick();
}

// After Stop, settings saved in the configuration dialog are tested at once: the labels show the outcome.
void TestMainWindow::labelsFollowAConfigurationChange()
{
    kgwtest::ProgramFolder folder;
    {
        kgwtest::TestDb db;
        db.exec(u"create database if not exists uimain_kovra"_qs);
        db.exec(u"create database if not exists uimain_gw"_qs);
    }
    folder.writeConfig(u"uimain_kovra"_qs, u"uimain_gw"_qs);
    TFormMainApplication window;
    // The dialog belongs to this test and is handed to the window, which opens it from the
    // Configuration button.
    kgw::ui::TformConfiguration configuration(&window);
    window.setConfigurationDialog(&configuration);
    window.show();
    window.TestConnections();
    QTRY_VERIFY_WITH_TIMEOUT(window.ConnectionReady(), 20000);
    QCOMPARE(text(&window, "lbGwConnStatus"), u"Connected."_qs);

    QStringList messages;
    bool pressed = false;
    auto *poll = new QTimer(&window);
    poll->setInterval(10);
    // Once the dialog is modal, the poll sets a wrong gateway password and clicks OK once. Later
    // firings accept the message box that OK brings up.
    QObject::connect(poll, &QTimer::timeout, [&messages, &configuration, &pressed] {
        QWidget *modal = QApplication::activeModalWidget();
        if (modal == &configuration && !pressed) {
            pressed = true;
            child<QLineEdit>(&configuration, "edgwPassword")->setText(u"wrong"_qs);
            // Queued: this poll must come back for the message box that OK brings up.
            QMetaObject::invokeMethod(child<QPushButton>(&configuration, "btnOK"), &QPushButton::click,
                                      Qt::QueuedConnection);
        } else if (auto *box = qobject_cast<QMessageBox *>(modal); box && box->isVisible()) {
            messages << box->text();
            box->accept();
        }
    });
    poll->start();
    // The click returns once the dialog and its message have both been closed.
    QTest::mouseClick(child<QPushButton>(&window, "btnConfiguration"), Qt::LeftButton);
    poll->stop();
    QCOMPARE(messages, QStringList{u"Save Configuration Success."_qs});
    // Saving starts a new connection test. After it ends, Kovra is still connected and the gateway
    // is not.
    QTRY_VERIFY_WITH_TIMEOUT(!window.connectionTestRunning(), 20000);
    QCOMPARE(text(&window, "lbKovraConnStatus"), u"Connected."_qs);
    QCOMPARE(text(&window, "lbGwConnStatus"), u"Disconnected. Try Reconnect..."_qs);
    QVERIFY(shownInRed(&window, "lbGwConnStatus"));
    QVERIFY(!window.ConnectionReady());
}

// While another gateway holds the lease the window runs no pass and says so, in the status bar and the process pane;
// once the lease is free it takes it and the passes start.
void TestMainWindow::standingByShowsWhoIsActive()
{
    kgwtest::ProgramFolder folder;
    kgwtest::TestDb other;
    other.exec(u"create database if not exists uimain_kovra"_qs);
    other.exec(u"create database if not exists uimain_gw"_qs);
    folder.writeConfig(u"uimain_kovra"_qs, u"uimain_gw"_qs);
    // Reads the hostname, port and session id of the helper connection. The first two build the
    // lease's lock name, and the last appears in the standby text.
    const QList<QVariantList> server = other.query(u"SELECT @@hostname, @@port, CONNECTION_ID()"_qs);
    const QString host = server.value(0).value(0).toString();
    const int port = server.value(0).value(1).toInt();
    const QString lock = kgw::GatewayLease::lockName({host, port, u"uimain_kovra"_qs}, {host, port, u"uimain_gw"_qs});
    // GET_LOCK with timeout 0 takes the lock at once or returns 0. The helper connection then
    // holds it as the other gateway until it is released below.
    QCOMPARE(other.scalar(u"SELECT GET_LOCK('%1', 0)"_qs.arg(lock)).toInt(), 1);

    ScriptedWindow window;
    // The lease works on the window's host and is handed to the scheduler, which then starts
    // passes only while the lease is taken. It is declared after the window, so it is destroyed
    // first.
    kgw::GatewayLease lease(window.host());
    window.scheduler().setLease(&lease);
    window.show();
    lease.start();
    window.host().FConnectionReady = true;
    window.btnStartProcessClick();
    const QString standby = u"standby: another gateway is active (session %1 of the gateway server)"_qs.arg(
        server.value(0).value(2).toString());
    QTRY_COMPARE_WITH_TIMEOUT(child<QLabel>(&window, "StatusBar1Panel0")->text(), standby, 20000);
    QVERIFY(child<QPlainTextEdit>(&window, "memoProcessLog")->toPlainText().contains(u"] "_qs + standby));
    // A tick in standby starts no pass.
    window.TimerFlatProcessTimer();
    QCOMPARE(window.started.load(), 0);

    // Releasing the lock lets the lease take it. The status bar then turns to active, and the next
    // tick starts a pass.
    QCOMPARE(other.scalar(u"SELECT RELEASE_LOCK('%1')"_qs.arg(lock)).toInt(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(child<QLabel>(&window, "StatusBar1Panel0")->text().startsWith(u"active: this gateway"_qs),
                             20000);
    window.TimerFlatProcessTimer();
    QCOMPARE(window.started.load(), 1);
    QTRY_VERIFY(!window.passRunning());
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
