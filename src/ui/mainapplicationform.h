#pragma once

#include "engine/running/gatewayruntime.h"
#include "engine/running/passscheduler.h"
#include "windowpasshost.h"

#include <QDialog>
#include <QMainWindow>
#include <QPointer>

#include <memory>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QCheckBox;
class QStatusBar;
class QThread;
class QTimer;

namespace kgw::ui {

// The program's main window: Start / Stop of the periodic synchronisation, the connection state of both databases,
// the two log panes and the panels a pass writes to. The pass scheduler starts the passes and retries the connection
// tests (off the window's thread) while they are down; the window adds the auto-start countdown, which presses Start
// by itself, and shows what the scheduler reports. The scheduler is its runtime's, which the window takes over and
// attaches its host to; start-up starts the runtime once the window shows.
class TFormMainApplication : public QMainWindow {
    Q_OBJECT
public:
    // A window with a runtime of its own, which holds no lock and is never started (as the widget tests build it).
    explicit TFormMainApplication(QWidget *parent = nullptr);
    explicit TFormMainApplication(std::unique_ptr<GatewayRuntime> runtime, QWidget *parent = nullptr);
    ~TFormMainApplication() override;

    // The flags the worker shares with the window.
    PassHost &host() { return m_host; }
    bool StopProcess() const { return m_host.FStopProcess; }
    bool CanStartProcess() const { return m_host.FCanStartProcess; }
    int WorkProcessCount() const { return m_host.FWorkProcessCount; }
    bool ConnectionReady() const { return m_host.FConnectionReady; }
    bool AutoStart() const { return FAutoStart; }
    void setAutoStart(bool value);

    // True from the start of a pass until its worker has ended.
    bool passRunning() const { return scheduler().passRunning(); }
    // True while a retry of the connection tests runs.
    bool connectionTestRunning() const { return scheduler().connectionTestRunning(); }
    GatewayRuntime &runtime() { return *m_runtime; }
    PassScheduler &scheduler() const { return m_runtime->scheduler(); }

    // The configuration dialog created at start-up, shown again and again by the Configuration button.
    void setConfigurationDialog(QDialog *dialog) { m_configurationDialog = dialog; }

    // The connection tests made at start-up: the labels say which database answered (the retry timer takes over
    // from there).
    void showStartupResult(bool kovraConnected, bool gatewayConnected);

    void FormShow();
    void ShowDatabaseInfo();
    void TrimLogPanes();
    void TestConnections();

    void btnMappingClick();
    void btnConfigurationClick();
    void btnStartProcessClick();
    void btnStopProcessClick();
    void btnClearLogClick();
    void TimerFlatProcessTimer();
    void TimerAutoStartTimer();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    // One pass on the host, on the pass worker's thread.
    virtual PassReport runPass();

private:
    void buildLayout();
    QWidget *buildStatusColumn();
    QWidget *buildLogColumn();
    QWidget *buildBottomStrip();
    void connectHost();
    void connectScheduler();
    void appendLine(QPlainTextEdit *pane, const QString &line);
    void showConnectionTested(QLabel *label, bool &up, const QString &error);
    void passFinished();

    WindowPassHost m_host;
    // After the host: destroyed first, its scheduler waits for a running pass while the host still exists.
    std::unique_ptr<GatewayRuntime> m_runtime;
    bool FAutoStart = false;
    int FAutoStartCount = 0;
    bool m_closeWhenPassEnds = false;
    bool m_kovraUp = false; // the database answered its last connection test
    bool m_gatewayUp = false;
    QPointer<QDialog> m_configurationDialog;

    QTimer *TimerAutoStart = nullptr;

    QPushButton *btnMapping = nullptr;
    QPushButton *btnStartProcess = nullptr;
    QPushButton *btnConfiguration = nullptr;
    QPushButton *btnStopProcess = nullptr;
    QPushButton *btnClearLog = nullptr;
    QPushButton *btnEvents = nullptr;
    QSpinBox *spSec = nullptr;
    QLineEdit *edKovraDBServer = nullptr;
    QLineEdit *edKovraDBName = nullptr;
    QLineEdit *edGwDBServer = nullptr;
    QLineEdit *edGwDBName = nullptr;
    QLabel *lbKovraConnStatus = nullptr;
    QLabel *lbGwConnStatus = nullptr;
    QPlainTextEdit *MemoError = nullptr;
    QPlainTextEdit *memoProcessLog = nullptr;
    QGroupBox *grpWork = nullptr;
    QCheckBox *ckMarkTrack = nullptr;
    QLabel *pnTablesInfo = nullptr;
    QLabel *pnRecordInfo = nullptr;
    QProgressBar *ProgressBar = nullptr;
    QStatusBar *StatusBar1 = nullptr;
    QLabel *m_statusPanel = nullptr;
};

// The window's texts that tests and the start-up share.
inline constexpr QLatin1String MainWindowCaption{"Zorvik Kovra LIS Gateway 1.2 "};
inline constexpr QLatin1String ApplicationTitle{"Zorvik Kovra LIS Gateway"};

} // namespace kgw::ui
