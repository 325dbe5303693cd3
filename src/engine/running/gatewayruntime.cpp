#include "gatewayruntime.h"

#include "gatewaylease.h"
#include "logretention.h"
#include "passscheduler.h"

#include "config/error.h"

namespace kgw {

GatewayRuntime::GatewayRuntime(QObject *parent) : QObject(parent) {}

GatewayRuntime::~GatewayRuntime() = default;

bool GatewayRuntime::acquireLock()
{
    return m_lock.acquire();
}

QStringList GatewayRuntime::readSettings()
{
    try {
        m_settings = ReadOperationSettings();
        return m_settings.problems;
    } catch (const ConfigError &e) {
        m_settings = OperationSettings();
        return {e.message()};
    }
}

void GatewayRuntime::attachHost(PassHost &host)
{
    m_host = &host;
    // A child as well, so a window that holds the runtime finds the scheduler's timers among its own.
    m_scheduler = std::make_unique<PassScheduler>(host, this);
}

void GatewayRuntime::addService(ServiceMaker make)
{
    m_serviceMakers.push_back(std::move(make));
}

void GatewayRuntime::start()
{
    m_retention = std::make_unique<LogRetention>(*m_host, m_settings.logKeepDays);
    m_retention->start();
    // The scheduler follows the lease before any service reads its state; the lease is tried once they all listen.
    m_scheduler->setLease(&lease());
    for (const ServiceMaker &make : m_serviceMakers)
        m_services.push_back(make(*this));
    m_lease->start();
}

int GatewayRuntime::removeOldLogs()
{
    return LogRetention(*m_host, m_settings.logKeepDays).removeOldLogs();
}

GatewayLease &GatewayRuntime::lease()
{
    if (!m_lease)
        m_lease = std::make_unique<GatewayLease>(*m_host);
    return *m_lease;
}

} // namespace kgw
