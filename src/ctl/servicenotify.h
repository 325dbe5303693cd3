#pragma once

#include <QObject>
#include <QString>

class QTimer;

namespace kgw::ctl {

// Tells systemd how `kovragw-ctl run` is doing when it runs as a Type=notify unit: READY once the passes are
// scheduled, a short STATUS line, STOPPING when a stop signal came, and a WATCHDOG ping at half the unit's
// WatchdogSec from the event loop, so a run whose loop hangs is restarted. Outside systemd (no NOTIFY_SOCKET) every
// call does nothing.
class ServiceNotifier : public QObject {
    Q_OBJECT
public:
    explicit ServiceNotifier(QObject *parent = nullptr);

    void ready();
    void status(const QString &text);
    void stopping();

private:
    QTimer *m_watchdog = nullptr;
};

} // namespace kgw::ctl
