#pragma once

#include "config/gwconfig.h"
#include "connectors/connectiontest.h"

#include <QString>
#include <QStringList>

#include <functional>

class QApplication;

namespace kgw::ui {

// True when the first argument after the program's name, its letters a-z upper-cased, is "AUTOSTART". Every other
// argument is ignored.
bool isAutoStartRequested(const QStringList &argumentsAfterProgram);

// What start-up checks before any window: the configuration file is there (the default one is written when it is
// missing, once, here) and can be read, then the Kovra connection, then the gateway connection (not tried when the
// Kovra one failed).
struct StartupChecks {
    std::function<void()> writeDefaultFile = &WriteDefaultConfigFile;
    std::function<void(ConfigSection)> readSettings = [](ConfigSection section) { ReadConnectionSettings(section); };
    std::function<bool()> testKovra = &TestKovraConnection;
    std::function<bool()> testGateway = &TestGatewayConnection;
};

struct StartupDecision {
    bool kovraConnected = false;
    bool gatewayConnected = false;
    QString configProblem; // a gwconfig.xml that cannot be read: the message names the file and the fault
    bool showMainWindow = false;
};

// Connected: the main window. Not connected: only the configuration dialog, except for an unattended start
// (AUTOSTART), which opens the main window anyway so its connection retry can bring the passes up once the
// servers answer. A configuration file that cannot be read always leads to the configuration dialog.
StartupDecision decideStartup(bool autoStart, const StartupChecks &checks = {});

// The whole program: decide, then run the main window or the one configuration dialog. Returns the exit code.
int runKovraGW(QApplication &app, const QStringList &arguments);

} // namespace kgw::ui
