/*
 * Builds the status board and the server that reads it, but only when the runtime's status port is
 * positive, then listens on that port. It logs either the two endpoint addresses or an error
 * through the scheduler's host. A port of 0 or below leaves both null and listening() false.
 */
#include "statusservice.h"

#include "engine/running/gatewayruntime.h"
#include "engine/running/passscheduler.h"
#include "statusboard.h"
#include "statusserver.h"

namespace kgw {

StatusService::StatusService(GatewayRuntime &runtime, QObject *parent) : QObject(parent)
{
    PassScheduler &scheduler = runtime.scheduler();
    const int port = runtime.settings().statusPort;
    if (port <= 0)
        return;
    m_board = std::make_unique<StatusBoard>(scheduler);
    // The server is built on the board, so the board must exist first.
    m_server = std::make_unique<StatusServer>(*m_board);
    const QString address = QStringLiteral("http://127.0.0.1:%1").arg(port);
    m_listening = m_server->listen(quint16(port));
    if (m_listening)
        scheduler.host().logProcess(QStringLiteral(" Status on %1/status and %1/metrics").arg(address));
    else
        scheduler.host().logError(
            QStringLiteral(" Error : the status endpoint %1 could not be opened: %2").arg(address, m_server->error()));
}

StatusService::~StatusService() = default;

} // namespace kgw
