#pragma once

#include "engine/host/passhost.h"

#include <QObject>

namespace kgw::ui {

// The pass host of the main window. The worker calls it from its own thread; every update leaves as a signal that
// the window connects with Qt::QueuedConnection, so the updates reach the window's thread as posted events, in the
// order the worker produced them. Nothing here touches a widget.
class WindowPassHost : public QObject, public PassHost {
    Q_OBJECT
public:
    using QObject::QObject;

    void logLine(LogPane pane, const QString &line) override;
    void setProgressMinimum(int value) override { emit progressMinimumChanged(value); }
    void setProgressMaximum(int value) override { emit progressMaximumChanged(value); }
    void setProgressPosition(int value) override { emit progressPositionChanged(value); }
    void stepProgress() override { emit progressStepped(); }
    void setStatusText(const QString &text) override { emit statusTextChanged(text); }
    void setTablesInfo(const QString &text) override { emit tablesInfoChanged(text); }
    void setRecordInfo(const QString &text) override { emit recordInfoChanged(text); }
    void setWorkCaption(const QString &text) override { emit workCaptionChanged(text); }
    void trimLogPanes() override { emit trimRequested(); }

signals:
    void processLineLogged(const QString &line);
    void errorLineLogged(const QString &line);
    void progressMinimumChanged(int value);
    void progressMaximumChanged(int value);
    void progressPositionChanged(int value);
    void progressStepped();
    void statusTextChanged(const QString &text);
    void tablesInfoChanged(const QString &text);
    void recordInfoChanged(const QString &text);
    void workCaptionChanged(const QString &text);
    void trimRequested();
};

} // namespace kgw::ui
