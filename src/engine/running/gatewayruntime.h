#pragma once

// What a running gateway is made of besides its window or its console, put together the same way for both: the one
// instance per program folder, the operation settings, the removal of old daily logs, the lease and the pass
// scheduler. The window and kovragw-ctl run each build one and go through the same steps:
//   acquireLock()    a second instance on the same program folder is refused;
//   readSettings()   the operation settings; what each front end does with a problem is its own affair;
//   attachHost()     the host the passes report to (the window's, the console's): the scheduler is made on it;
//   addService<S>()  something that runs beside the passes and follows the scheduler (the status endpoint);
//   start()          log retention, the lease, the services, and the lease tried.
// A service belongs to a floor above the engine (the status endpoint reads the scheduler and the settings), so it is
// handed in as a way to make it: the runtime makes it at start() and ends it first, and includes nothing of it.

#include "config/instancelock.h"
#include "config/operationsettings.h"

#include <QObject>

#include <functional>
#include <memory>
#include <vector>

namespace kgw {

class GatewayLease;
class LogRetention;
class PassHost;
class PassScheduler;

class GatewayRuntime : public QObject {
    Q_OBJECT
public:
    using ServiceMaker = std::function<std::unique_ptr<QObject>(GatewayRuntime &runtime)>;

    explicit GatewayRuntime(QObject *parent = nullptr);
    // The services go first, then the lease (which stops the passes), then the scheduler (which waits for a pass
    // under way); the lock last.
    ~GatewayRuntime() override;

    // True when this process holds the program folder's instance lock; otherwise lockRefusal() says who does.
    bool acquireLock();
    QString lockRefusal() const { return m_lock.refusal(); }

    // Reads the operation settings of gwconfig.xml. Returns every problem, one line each: a value that cannot be used
    // (its default stands in) or a file that cannot be read (every default stands in).
    QStringList readSettings();
    const OperationSettings &settings() const { return m_settings; }

    // Once, before the scheduler, the lease or a service is asked for; the host outlives the runtime.
    void attachHost(PassHost &host);
    PassHost &host() const { return *m_host; }
    PassScheduler &scheduler() const { return *m_scheduler; }

    // Made at start(), as Service(GatewayRuntime &), once the scheduler follows the lease and before the lease is
    // first tried.
    template <typename Service> void addService()
    {
        addService(
            [](GatewayRuntime &runtime) -> std::unique_ptr<QObject> { return std::make_unique<Service>(runtime); });
    }
    void addService(ServiceMaker make);

    // Scheduled passes: the old logs removed now and once a day, the lease made and followed by the scheduler (no
    // pass runs until it is had), the services made, and the lease tried.
    void start();

    // A single pass (run --once) on its own: the old logs removed once, and the lease, made here on first call and
    // tried by the caller.
    int removeOldLogs();
    GatewayLease &lease();

private:
    InstanceLock m_lock;
    OperationSettings m_settings;
    PassHost *m_host = nullptr;
    std::vector<ServiceMaker> m_serviceMakers;
    std::unique_ptr<PassScheduler> m_scheduler;
    std::unique_ptr<LogRetention> m_retention;
    std::unique_ptr<GatewayLease> m_lease;            // after the scheduler: ended before it
    std::vector<std::unique_ptr<QObject>> m_services; // after the lease: ended before it
};

} // namespace kgw
