/*
 * Main window of the gateway: it builds the log, status and controller panes and wires them to a
 * GatewayRuntime and its pass scheduler. The scheduler calls runPass, which executes a
 * TProcessThread against m_host. The host reports log lines, progress and panel texts through
 * signals that reach the widgets over queued connections. The scheduler's connection tests drive
 * the two database status labels, and m_kovraUp and m_gatewayUp keep each database's last answer
 * for later label decisions. Start, Stop, the auto-start countdown and closing coordinate through
 * the scheduler, TimerAutoStart and m_closeWhenPassEnds, so a close during a pass waits for that
 * pass to end.
 */
#include "mainapplicationform.h"

#include "config/configurationstore.h"
#include "config/error.h"
#include "config/gwconfig.h"
#include "config/programfolder.h"
#include "engine/running/processthread.h"
#include "eventsdialog.h"
#include "mappingeditor.h"
#include "passtexts.h"
#include "programfont.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDialog>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <exception>

namespace kgw::ui {

namespace {

// Captions that more than one place shows, translated where they are shown.
const char *const NotConnected = QT_TRANSLATE_NOOP("kgw::ui::TFormMainApplication", "Not Connect.");
const char *const Reconnecting = QT_TRANSLATE_NOOP("kgw::ui::TFormMainApplication", "Reconnect...");
const char *const Connected = QT_TRANSLATE_NOOP("kgw::ui::TFormMainApplication", "Connected.");
const char *const Disconnected = QT_TRANSLATE_NOOP("kgw::ui::TFormMainApplication", "Disconnected. Try Reconnect...");
const char *const StartCaption = QT_TRANSLATE_NOOP("kgw::ui::TFormMainApplication", "&Start Process");
// Length of the countdown in one-second ticks of TimerAutoStart. The automatic start comes about
// ten seconds after setAutoStart(true), and later if the connection is not yet ready.
constexpr int AutoStartTicks = 10;
// Line count above which TrimLogPanes empties a pane entirely; it does not drop only the oldest
// lines.
constexpr int LogPaneLimit = 1000;

// Translates in the same context the captions were marked in with QT_TRANSLATE_NOOP, so the shared
// strings pick up the window's language when they are displayed.
QString shown(const char *caption)
{
    return QCoreApplication::translate("kgw::ui::TFormMainApplication", caption);
}

int lineCount(const QPlainTextEdit *pane)
{
    // A QTextDocument always holds at least one block, so an empty pane is counted as 0 lines
    // rather than 1.
    return pane->document()->isEmpty() ? 0 : pane->document()->blockCount();
}

QLabel *caption(const QString &text, QWidget *parent)
{
    return new QLabel(text, parent);
}

QLineEdit *infoBox(const QString &name, QWidget *parent)
{
    auto *box = new QLineEdit(parent);
    box->setObjectName(name);
    box->setReadOnly(true);
    box->setFocusPolicy(Qt::ClickFocus); // selectable for copying, but no stop on the way through the buttons
    box->setFont(programFont(8, true));
    box->setStyleSheet(QStringLiteral("QLineEdit { background: silver; }"));
    return box;
}

QLabel *statusLabel(const QString &name, QWidget *parent)
{
    // Each status label starts as not connected until a connection test or the startup result
    // reports otherwise.
    auto *label = new QLabel(shown(NotConnected), parent);
    label->setObjectName(name);
    label->setFont(programFont(8, true));
    label->setStyleSheet(QStringLiteral("QLabel { color: navy; }"));
    return label;
}

// A database that did not answer its last test stands out in red, whatever the label says meanwhile.
void showConnection(QLabel *label, const char *text, bool down)
{
    label->setText(shown(text));
    label->setStyleSheet(down ? QStringLiteral("QLabel { color: red; }") : QStringLiteral("QLabel { color: navy; }"));
}

QPlainTextEdit *logPane(const QString &name, QWidget *parent)
{
    auto *pane = new QPlainTextEdit(parent);
    pane->setObjectName(name);
    pane->setReadOnly(true);
    pane->setLineWrapMode(QPlainTextEdit::NoWrap);
    pane->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    pane->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    return pane;
}

QPushButton *button(const QString &name, const QString &text, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(name);
    return b;
}

} // namespace

// The default window creates its own runtime and delegates to the constructor that takes one.
TFormMainApplication::TFormMainApplication(QWidget *parent)
    : TFormMainApplication(std::make_unique<GatewayRuntime>(), parent)
{}

TFormMainApplication::TFormMainApplication(std::unique_ptr<GatewayRuntime> runtime, QWidget *parent)
    : QMainWindow(parent), m_runtime(std::move(runtime))
{
    // Among the window's children as well, so the scheduler's timers are found by their names under the window; the
    // window still ends it itself, before its host.
    m_runtime->setParent(this);
    m_runtime->attachHost(m_host);
    // The names the window has always given its timers.
    scheduler().nameTimers(QStringLiteral("TimerFlatProcess"), QStringLiteral("TimerTestConnection"));
    setObjectName(QStringLiteral("FormMainApplication"));
    setWindowTitle(MainWindowCaption);
    setFont(programFont());
    // The layout must exist before connectHost, whose connections use ProgressBar, m_statusPanel,
    // pnTablesInfo, pnRecordInfo and grpWork as receivers; a connection to a null receiver fails.
    buildLayout();
    connectHost();
    connectScheduler();

    // Created after the layout and started only by setAutoStart. Each one-second tick advances the
    // countdown in TimerAutoStartTimer.
    TimerAutoStart = new QTimer(this);
    TimerAutoStart->setObjectName(QStringLiteral("TimerAutoStart"));
    TimerAutoStart->setInterval(1000);
    connect(TimerAutoStart, &QTimer::timeout, this, &TFormMainApplication::TimerAutoStartTimer);

    // Connection retries begin at construction, so the status labels change before any pass is
    // started.
    scheduler().startConnectionRetry();

    resize(886, 569);
    // Centres the window on the primary screen's available area. With no screen, the window keeps
    // its default position.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

TFormMainApplication::~TFormMainApplication() = default;

void TFormMainApplication::buildLayout()
{
    auto *central = new QWidget(this);
    auto *centralLayout = new QVBoxLayout(central);
    centralLayout->setContentsMargins(2, 2, 2, 2);

    auto *tabs = new QTabWidget(central);
    tabs->setObjectName(QStringLiteral("PageControl1"));
    auto *flatTransfer = new QWidget(tabs);
    flatTransfer->setObjectName(QStringLiteral("tabFlatTransfer"));
    tabs->addTab(flatTransfer, tr("Flat Transfer"));

    auto *tabLayout = new QVBoxLayout(flatTransfer);
    auto *banner = new QLabel(QStringLiteral("Zorvik Kovra LIS Gateways"), flatTransfer);
    banner->setObjectName(QStringLiteral("HeaderBanner"));
    banner->setFont(programFont(QStringLiteral("Arial"), 14, true));
    banner->setStyleSheet(QStringLiteral("QLabel { color: white; background: grey; padding: 6px; }"));
    tabLayout->addWidget(banner);

    auto *body = new QHBoxLayout;
    body->addWidget(buildLogColumn(), 1);
    body->addWidget(buildStatusColumn());
    tabLayout->addLayout(body, 1);

    // Starts checked and hidden, as a named child of the tab page.
    ckMarkTrack = new QCheckBox(QStringLiteral("MarkTrack"), flatTransfer);
    ckMarkTrack->setObjectName(QStringLiteral("ckMarkTrack"));
    ckMarkTrack->setChecked(true);
    ckMarkTrack->setVisible(false);

    centralLayout->addWidget(tabs, 1);
    centralLayout->addWidget(buildBottomStrip());
    setCentralWidget(central);

    // A status bar with one stretching panel, which the host's statusTextChanged fills.
    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    m_statusPanel = new QLabel(StatusBar1);
    m_statusPanel->setObjectName(QStringLiteral("StatusBar1Panel0"));
    StatusBar1->addWidget(m_statusPanel, 1);
    setStatusBar(StatusBar1);
}

QWidget *TFormMainApplication::buildStatusColumn()
{
    auto *status = new QGroupBox(tr("Status"));
    status->setObjectName(QStringLiteral("grpStatus"));
    // The fixed width leaves all extra width to the log column.
    status->setFixedWidth(280);
    auto *statusLayout = new QVBoxLayout(status);

    auto *controller = new QGroupBox(tr(" Controller "), status);
    controller->setObjectName(QStringLiteral("grpController"));
    auto *grid = new QGridLayout(controller);
    btnMapping = button(QStringLiteral("btnMapping"), tr("&Mapping"), controller);
    btnStartProcess = button(QStringLiteral("btnStartProcess"), shown(StartCaption), controller);
    btnConfiguration = button(QStringLiteral("btnConfiguration"), tr("&Configuration"), controller);
    btnStopProcess = button(QStringLiteral("btnStopProcess"), tr("S&top"), controller);
    btnClearLog = button(QStringLiteral("btnClearLog"), tr("C&lear Log"), controller);
    btnEvents = button(QStringLiteral("btnEvents"), tr("&Events"), controller);
    grid->addWidget(btnMapping, 0, 0);
    grid->addWidget(btnStartProcess, 0, 1);
    grid->addWidget(btnConfiguration, 1, 0);
    grid->addWidget(btnStopProcess, 1, 1);
    grid->addWidget(btnClearLog, 2, 0);
    grid->addWidget(btnEvents, 3, 0);
    auto *timerRow = new QHBoxLayout;
    timerRow->addWidget(caption(tr("Timer"), controller));
    spSec = new QSpinBox(controller);
    spSec->setObjectName(QStringLiteral("spSec"));
    // The pass interval in seconds, from 1 to 86400 with a default of 4. Its value is read only
    // when a start happens.
    spSec->setMinimum(1);
    spSec->setMaximum(86400);
    spSec->setValue(4);
    spSec->setFont(programFont(8, true));
    timerRow->addWidget(spSec, 1);
    timerRow->addWidget(caption(tr("Sec."), controller));
    grid->addLayout(timerRow, 2, 1);
    statusLayout->addWidget(controller);

    connect(btnMapping, &QPushButton::clicked, this, &TFormMainApplication::btnMappingClick);
    connect(btnStartProcess, &QPushButton::clicked, this, &TFormMainApplication::btnStartProcessClick);
    connect(btnConfiguration, &QPushButton::clicked, this, &TFormMainApplication::btnConfigurationClick);
    connect(btnStopProcess, &QPushButton::clicked, this, &TFormMainApplication::btnStopProcessClick);
    connect(btnClearLog, &QPushButton::clicked, this, &TFormMainApplication::btnClearLogClick);
    // Events opens its dialog on the host directly rather than through a member slot.
    connect(btnEvents, &QPushButton::clicked, this, [this] { ShowEventsDialog(this, &m_host); });

    auto *info = new QGroupBox(tr(" Database Infomation "), status);
    info->setObjectName(QStringLiteral("grpDatabaseInfo"));
    auto *form = new QGridLayout(info);
    edKovraDBServer = infoBox(QStringLiteral("edKovraDBServer"), info);
    edKovraDBName = infoBox(QStringLiteral("edKovraDBName"), info);
    edGwDBServer = infoBox(QStringLiteral("edGwDBServer"), info);
    edGwDBName = infoBox(QStringLiteral("edGwDBName"), info);
    lbKovraConnStatus = statusLabel(QStringLiteral("lbKovraConnStatus"), info);
    lbGwConnStatus = statusLabel(QStringLiteral("lbGwConnStatus"), info);
    form->addWidget(caption(tr("Kovra DB Server "), info), 0, 0);
    form->addWidget(edKovraDBServer, 0, 1);
    form->addWidget(caption(tr("Kovra DB Name "), info), 1, 0);
    form->addWidget(edKovraDBName, 1, 1);
    // Across both columns, so that the longest state shows whole.
    form->addWidget(lbKovraConnStatus, 2, 0, 1, 2);
    form->addWidget(caption(tr("Gateway DB Server "), info), 3, 0);
    form->addWidget(edGwDBServer, 3, 1);
    form->addWidget(caption(tr("Gateway DB Name "), info), 4, 0);
    form->addWidget(edGwDBName, 4, 1);
    form->addWidget(lbGwConnStatus, 5, 0, 1, 2);
    statusLayout->addWidget(info);
    statusLayout->addStretch(1);
    return status;
}

QWidget *TFormMainApplication::buildLogColumn()
{
    auto *splitter = new QSplitter(Qt::Vertical);
    splitter->setObjectName(QStringLiteral("Splitter1"));

    auto *errors = new QGroupBox(tr("Error Logging"), splitter);
    errors->setObjectName(QStringLiteral("grpErrorLogging"));
    auto *errorsLayout = new QVBoxLayout(errors);
    MemoError = logPane(QStringLiteral("MemoError"), errors);
    errorsLayout->addWidget(MemoError);

    grpWork = new QGroupBox(tr(" Working process "), splitter);
    grpWork->setObjectName(QStringLiteral("grpWork"));
    auto *workLayout = new QVBoxLayout(grpWork);
    memoProcessLog = logPane(QStringLiteral("memoProcessLog"), grpWork);
    workLayout->addWidget(memoProcessLog);

    splitter->addWidget(errors);
    splitter->addWidget(grpWork);
    // Only the working-process pane grows with the splitter; the error pane starts at 152 pixels
    // against 300.
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({152, 300});
    return splitter;
}

QWidget *TFormMainApplication::buildBottomStrip()
{
    auto *strip = new QWidget;
    auto *layout = new QHBoxLayout(strip);
    layout->setContentsMargins(0, 0, 0, 0);
    pnTablesInfo = new QLabel(strip);
    pnTablesInfo->setObjectName(QStringLiteral("pnTablesInfo"));
    pnTablesInfo->setFont(programFont(8, true));
    pnTablesInfo->setFrameShape(QFrame::Panel);
    pnTablesInfo->setFrameShadow(QFrame::Sunken);
    pnRecordInfo = new QLabel(strip);
    pnRecordInfo->setObjectName(QStringLiteral("pnRecordInfo"));
    pnRecordInfo->setFont(programFont(8, true));
    pnRecordInfo->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    pnRecordInfo->setFrameShape(QFrame::Panel);
    pnRecordInfo->setFrameShadow(QFrame::Sunken);
    ProgressBar = new QProgressBar(strip);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->setTextVisible(false);
    ProgressBar->setValue(0);
    // The tables text and the progress bar share the width equally, and the record text gets half
    // as much.
    layout->addWidget(pnTablesInfo, 2);
    layout->addWidget(pnRecordInfo, 1);
    layout->addWidget(ProgressBar, 2);
    return strip;
}

void TFormMainApplication::connectHost()
{
    // Queued even when the update comes from the window's own thread: one queue keeps the worker's order.
    constexpr auto queued = Qt::QueuedConnection;
    connect(
        &m_host, &WindowPassHost::processLineLogged, this,
        [this](const QString &line) { appendLine(memoProcessLog, line); }, queued);
    connect(
        &m_host, &WindowPassHost::errorLineLogged, this, [this](const QString &line) { appendLine(MemoError, line); },
        queued);
    // The progress signals go straight to the bar's own slots, still queued, so they stay in order
    // with the log lines.
    connect(&m_host, &WindowPassHost::progressMinimumChanged, ProgressBar, &QProgressBar::setMinimum, queued);
    connect(&m_host, &WindowPassHost::progressMaximumChanged, ProgressBar, &QProgressBar::setMaximum, queued);
    connect(&m_host, &WindowPassHost::progressPositionChanged, ProgressBar, &QProgressBar::setValue, queued);
    // A step never passes the maximum: at 100 of 100, the bar stays at 100.
    connect(
        &m_host, &WindowPassHost::progressStepped, this,
        [this] { ProgressBar->setValue(std::min(ProgressBar->value() + 1, ProgressBar->maximum())); }, queued);
    // The passes' panel texts are in English, as in their log; the window shows them in its own language.
    connect(
        &m_host, &WindowPassHost::statusTextChanged, m_statusPanel,
        [this](const QString &text) { m_statusPanel->setText(PassTextShown(text)); }, queued);
    connect(
        &m_host, &WindowPassHost::tablesInfoChanged, pnTablesInfo,
        [this](const QString &text) { pnTablesInfo->setText(PassTextShown(text)); }, queued);
    connect(
        &m_host, &WindowPassHost::recordInfoChanged, pnRecordInfo,
        [this](const QString &text) { pnRecordInfo->setText(PassTextShown(text)); }, queued);
    connect(
        &m_host, &WindowPassHost::workCaptionChanged, grpWork,
        [this](const QString &text) { grpWork->setTitle(PassTextShown(text)); }, queued);
    // Trimming comes through the same queue, so it runs after the lines the worker logged before
    // asking for it.
    connect(&m_host, &WindowPassHost::trimRequested, this, &TFormMainApplication::TrimLogPanes, queued);
}

void TFormMainApplication::connectScheduler()
{
    // The scheduler calls runPass as each pass's work and receives its PassReport.
    scheduler().setPassWork([this] { return runPass(); });
    // While a pass runs, Start is disabled and Stop enabled. passFinished does not enable either
    // again.
    connect(&scheduler(), &PassScheduler::passStarted, this, [this] {
        btnStartProcess->setEnabled(false);
        btnStopProcess->setEnabled(true);
    });
    connect(&scheduler(), &PassScheduler::passFinished, this, &TFormMainApplication::passFinished);
    connect(&scheduler(), &PassScheduler::tickWithoutConnection, this, [this] {
        // A database that answered the last test while the other did not keeps its label; when both answered, the
        // labels are older than what stopped the passes, and both say so.
        const bool onlyGatewayDown = m_kovraUp && !m_gatewayUp;
        // For example, with m_kovraUp true and m_gatewayUp false only the gateway label changes.
        // With both flags true, or both false, both labels turn red with Disconnected.
        const bool onlyKovraDown = !m_kovraUp && m_gatewayUp;
        if (!onlyGatewayDown)
            showConnection(lbKovraConnStatus, Disconnected, true);
        if (!onlyKovraDown)
            showConnection(lbGwConnStatus, Disconnected, true);
    });
    connect(&scheduler(), &PassScheduler::connectionTestStarted, this, [this] {
        // During a test each label reads Reconnect..., and shows red only if its database failed
        // the previous test.
        showConnection(lbKovraConnStatus, Reconnecting, !m_kovraUp);
        showConnection(lbGwConnStatus, Reconnecting, !m_gatewayUp);
    });
    connect(&scheduler(), &PassScheduler::kovraConnectionTested, this,
            [this](const QString &error) { showConnectionTested(lbKovraConnStatus, m_kovraUp, error); });
    // The Kovra result arrives through its own signal. Of the two errors here, only the second is
    // used, for the gateway label.
    connect(&scheduler(), &PassScheduler::connectionsTested, this, [this](const QString &, const QString &error) {
        showConnectionTested(lbGwConnStatus, m_gatewayUp, error);
    });
}

void TFormMainApplication::showConnectionTested(QLabel *label, bool &up, const QString &error)
{
    // An empty error means the database answered. The flag is kept for later label decisions, and
    // the label becomes navy Connected or red Disconnected.
    up = error.isEmpty();
    showConnection(label, up ? Connected : Disconnected, !up);
}

void TFormMainApplication::appendLine(QPlainTextEdit *pane, const QString &line)
{
    pane->appendPlainText(line);
}

void TFormMainApplication::setAutoStart(bool value)
{
    // Setting false only clears the flag; a countdown already running is not stopped here.
    FAutoStart = value;
    if (value)
        TimerAutoStart->start();
}

void TFormMainApplication::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // Only shows the program triggers reset the window. A spontaneous show from the window system,
    // such as restoring from minimised, leaves the logs and counters as they are.
    if (!event->spontaneous())
        FormShow();
}

void TFormMainApplication::showStartupResult(bool kovraConnected, bool gatewayConnected)
{
    // The startup results take the same path as a test result. A database that did not connect is
    // marked down, with the Disconnected caption as its error text.
    showConnectionTested(lbKovraConnStatus, m_kovraUp, kovraConnected ? QString() : shown(Disconnected));
    showConnectionTested(lbGwConnStatus, m_gatewayUp, gatewayConnected ? QString() : shown(Disconnected));
}

void TFormMainApplication::FormShow()
{
    ShowDatabaseInfo();
    MemoError->clear();
    memoProcessLog->clear();
    ProgressBar->setValue(0);
    m_host.FWorkProcessCount = 0;
    FAutoStartCount = 0;
    // With FConnectionReady cleared, an auto start waits at the end of its countdown until the
    // flag is set again.
    m_host.FConnectionReady = false;
}

void TFormMainApplication::ShowDatabaseInfo()
{
    const QString path = programFilePath(QStringLiteral("gwconfig.xml"));
    // Without the configuration file, the info boxes keep their text and no message shows.
    if (!QFile::exists(path))
        return;
    // What the program connects with (the child elements), as the configuration dialog shows it.
    ConnectionEntry gateway, kovra;
    QString problem;
    try {
        const ConfigurationStore store(path);
        problem = store.layoutProblem(); // named here, before values that a save would not keep show
        gateway = store.entry(ConfigSection::Gateway);
        kovra = store.entry(ConfigSection::Kovra);
    } catch (const ConfigError &e) {
        // A ConfigError reports its message through the same box as a layout problem, and either
        // leaves the info boxes unchanged.
        problem = e.message();
    }
    if (!problem.isEmpty()) {
        QMessageBox::critical(this, tr("Error"), problem, QMessageBox::Ok);
        return;
    }
    edGwDBServer->setText(gateway.server);
    edGwDBName->setText(gateway.database);
    edKovraDBServer->setText(kovra.server);
    edKovraDBName->setText(kovra.database);
}

void TFormMainApplication::btnMappingClick()
{
    ShowMappingEditor(this);
}

void TFormMainApplication::btnConfigurationClick()
{
    // Without a configuration dialog the button does nothing.
    if (!m_configurationDialog)
        return;
    // Settings saved with OK count at once, also while no pass is scheduled: the labels show whether the databases
    // answer with them, and a failed test brings the retries back.
    if (m_configurationDialog->exec() == QDialog::Accepted)
        TestConnections();
}

void TFormMainApplication::btnStartProcessClick()
{
    // Only the Start button is disabled here. Stop becomes enabled through passStarted, once the
    // scheduler begins a pass.
    scheduler().start(spSec->value());
    btnStartProcess->setEnabled(false);
}

void TFormMainApplication::btnStopProcessClick()
{
    // Stopping also cancels an auto-start countdown and restores the Start caption that the
    // countdown replaces.
    scheduler().stop();
    TimerAutoStart->stop();
    btnStartProcess->setEnabled(true);
    btnStopProcess->setEnabled(false);
    btnStartProcess->setText(shown(StartCaption));
}

void TFormMainApplication::btnClearLogClick()
{
    MemoError->clear();
    memoProcessLog->clear();
}

void TFormMainApplication::TrimLogPanes()
{
    // A pane over the limit is emptied whole; a pane at exactly 1000 lines is kept.
    if (lineCount(MemoError) > LogPaneLimit)
        MemoError->clear();
    if (lineCount(memoProcessLog) > LogPaneLimit)
        memoProcessLog->clear();
}

void TFormMainApplication::TimerFlatProcessTimer()
{
    scheduler().tick();
}

void TFormMainApplication::TimerAutoStartTimer()
{
    // Ticks 1 to 9 show "Start .. (9)" down to "(1)". On tick 10 the start happens if the
    // connection is ready; otherwise the count is held at 10, and each later tick checks again.
    ++FAutoStartCount;
    btnStartProcess->setEnabled(false);
    if (FAutoStartCount < AutoStartTicks) {
        btnStartProcess->setText(tr("Start .. (%1)").arg(AutoStartTicks - FAutoStartCount));
        return;
    }
    if (!m_host.FConnectionReady) {
        // Keep counting at the last tick until the connection retry brings both databases up.
        FAutoStartCount = AutoStartTicks;
        btnStartProcess->setText(tr("Start .. (waiting for connection)"));
        return;
    }
    // The timer is stopped before btnStartProcessClick, so the countdown cannot start a second
    // time.
    TimerAutoStart->stop();
    FAutoStartCount = 0;
    btnStartProcess->setText(shown(StartCaption));
    btnStartProcessClick();
}

void TFormMainApplication::TestConnections()
{
    scheduler().testConnections();
}

PassReport TFormMainApplication::runPass()
{
    // The pass runs synchronously, in the thread the scheduler calls the work from, against the
    // window's host. Its report goes back to the scheduler.
    TProcessThread pass(m_host);
    pass.Execute();
    return pass.report();
}

void TFormMainApplication::passFinished()
{
    // close() re-enters closeEvent. Because m_closeWhenPassEnds is set there, the question is
    // skipped.
    if (m_closeWhenPassEnds)
        close();
}

void TFormMainApplication::closeEvent(QCloseEvent *event)
{
    // Closing ends the gateway's work: with passes scheduled (or about to be) that is worth a question.
    const bool working = scheduler().isScheduling() || TimerAutoStart->isActive();
    // The question is skipped once a close is already waiting for the pass. Any answer but Yes
    // keeps the window open.
    if (working && !m_closeWhenPassEnds &&
        QMessageBox::question(this, ApplicationTitle,
                              tr("The gateway is running: closing the window stops its passes.\n\n"
                                 "Stop the passes and close?"),
                              QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes) {
        event->ignore();
        return;
    }
    // With no pass running, the scheduler is shut down, the countdown stops and the close goes
    // ahead.
    if (!passRunning()) {
        scheduler().shutdown();
        TimerAutoStart->stop();
        QMainWindow::closeEvent(event);
        return;
    }
    // Never leave a pass half-way through a record: ask it to stop and close once it has ended.
    event->ignore();
    // A repeated close while the window waits for the pass changes nothing.
    if (m_closeWhenPassEnds)
        return;
    m_closeWhenPassEnds = true;
    // Stop cancels further passes and the countdown and enables Start again, so Start is disabled
    // once more to keep any new pass from starting before the window closes.
    btnStopProcessClick();
    btnStartProcess->setEnabled(false);
    pnTablesInfo->setText(tr("Closing: finishing the current record..."));
    // The same notice goes to the process log, through the host, as the window's other log lines
    // do.
    m_host.logProcess(QStringLiteral(" Closing: finishing the current record..."));
}

} // namespace kgw::ui
