/*
 * Sends the sd_notify messages for the run. The constructor creates the watchdog timer only when
 * sd_watchdog_enabled reports a nonzero interval. ready() sends READY, then one ping at once, then
 * starts the timer, so pings begin only after ready().
 */
#include "servicenotify.h"

#include <QTimer>

#include <algorithm>

#include <systemd/sd-daemon.h>

namespace kgw::ctl {

ServiceNotifier::ServiceNotifier(QObject *parent) : QObject(parent)
{
    uint64_t watchdogUsec = 0;
    if (sd_watchdog_enabled(0, &watchdogUsec) <= 0 || watchdogUsec == 0)
        return;
    m_watchdog = new QTimer(this);
    // watchdogUsec is in microseconds, so dividing by 2000 gives half of it in milliseconds:
    // 30000000 µs becomes 15000 ms. The floor of 1 ms keeps a tiny interval from giving a
    // zero-length timer.
    m_watchdog->setInterval(int(std::max<uint64_t>(watchdogUsec / 2000, 1)));
    connect(m_watchdog, &QTimer::timeout, this, [] { sd_notify(0, "WATCHDOG=1"); });
}

void ServiceNotifier::ready()
{
    sd_notify(0, "READY=1");
    if (m_watchdog) {
        sd_notify(0, "WATCHDOG=1");
        m_watchdog->start();
    }
}

void ServiceNotifier::status(const QString &text)
{
    sd_notify(0, QByteArray("STATUS=" + text.toUtf8()).constData());
}

void ServiceNotifier::stopping()
{
    sd_notify(0, "STOPPING=1");
}

} // namespace kgw::ctl
