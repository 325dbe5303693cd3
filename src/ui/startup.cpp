#include "startup.h"

#include "config/error.h"
#include "configurationform.h"
#include "engine/running/gatewayruntime.h"
#include "mainapplicationform.h"
#include "sqlpopupform.h"
#include "status/statusservice.h"
#include "translations.h"

#include <QApplication>
#include <QMessageBox>

#include <exception>

namespace kgw::ui {

namespace {

QString upperAsciiLetters(QString text)
{
    for (QChar &c : text) {
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - u'a' + u'A');
    }
    return text;
}

// What `read` raised about the configuration file, as its message; empty when it went through.
QString configProblemOf(const std::function<void()> &read)
{
    try {
        read();
        return QString();
    } catch (const ConfigError &e) {
        return e.message();
    }
}

int runConfigurationOnly()
{
    TformConfiguration dialog;
    dialog.exec();
    return 0;
}

} // namespace

bool isAutoStartRequested(const QStringList &argumentsAfterProgram)
{
    return !argumentsAfterProgram.isEmpty() && upperAsciiLetters(argumentsAfterProgram.first()) == u"AUTOSTART";
}

StartupDecision decideStartup(bool autoStart, const StartupChecks &checks)
{
    StartupDecision decision;
    decision.configProblem = configProblemOf([&checks] {
        checks.writeDefaultFile(); // when it is missing; once, before anything reads it
        checks.readSettings(ConfigSection::Kovra);
    });
    if (decision.configProblem.isEmpty())
        decision.kovraConnected = checks.testKovra();
    if (decision.kovraConnected) {
        decision.configProblem = configProblemOf([&checks] { checks.readSettings(ConfigSection::Gateway); });
        if (decision.configProblem.isEmpty())
            decision.gatewayConnected = checks.testGateway();
    }
    const bool connected = decision.kovraConnected && decision.gatewayConnected;
    decision.showMainWindow = connected || (autoStart && decision.configProblem.isEmpty());
    return decision;
}

int runKovraGW(QApplication &app, const QStringList &arguments)
{
    InstallTranslations(app);
    try {
        // A second window (or a headless run) on the same program folder would forward every event twice.
        auto runtime = std::make_unique<GatewayRuntime>();
        if (!runtime->acquireLock()) {
            QMessageBox::critical(nullptr, ApplicationTitle, runtime->lockRefusal(), QMessageBox::Ok);
            return 1;
        }
        const bool autoStart = isAutoStartRequested(arguments.mid(1));
        const StartupDecision decision = decideStartup(autoStart);
        if (!decision.configProblem.isEmpty()) {
            QMessageBox::critical(nullptr, QStringLiteral("gwconfig.xml"), decision.configProblem, QMessageBox::Ok);
            return runConfigurationOnly();
        }
        if (!decision.showMainWindow)
            return runConfigurationOnly();

        QApplication::setApplicationName(ApplicationTitle);
        TFormMainApplication mainWindow(std::move(runtime));
        TformConfiguration configuration(&mainWindow);
        TFormSQLPopUp sqlEditor(&mainWindow);
        mainWindow.setConfigurationDialog(&configuration);
        if (autoStart)
            mainWindow.setAutoStart(true);
        mainWindow.show();
        mainWindow.showStartupResult(decision.kovraConnected, decision.gatewayConnected);

        // Beside the passes, as in the headless run: log retention, the lease (this window runs passes only while it
        // holds it) and, with STATUS_PORT, the status endpoint. A setting that cannot be used is an error line, once;
        // the window runs on with its default.
        GatewayRuntime &running = mainWindow.runtime();
        for (const QString &problem : running.readSettings())
            mainWindow.host().logError(QStringLiteral(" Error : ") + problem);
        running.addService<StatusService>();
        running.start();
        return app.exec();
    } catch (const std::exception &e) {
        QMessageBox::critical(nullptr, ApplicationTitle, messageOf(e), QMessageBox::Ok);
        return 1;
    }
}

} // namespace kgw::ui
