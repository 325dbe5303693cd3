/*
 * Runs one pass on its own QThread: the Kovra tracks first, then the gateway tracks, each skipped
 * once a stop is requested. When both are done it marks the host ready to start again and shows
 * the updated pass count.
 */
#include "processthread.h"

#include "gatewaypass.h"
#include "kovrapass.h"

#include <exception>

namespace kgw {

namespace {

// A direction handles its own errors; this catches what escapes that handling (a failure inside the handler).
template <typename Direction> DirectionReport runDirection(PassHost &host, Direction direction)
{
    try {
        // Whatever escapes is logged, and the direction is then reported as run and ended by an
        // error.
        return direction(host);
    } catch (const std::exception &e) {
        host.logError(QStringLiteral(" Error : ") + QString::fromUtf8(e.what()));
    } catch (...) {
        host.logError(QStringLiteral(" Error : unknown error"));
    }
    DirectionReport report;
    report.ran = true;
    report.endedByError = true;
    return report;
}

} // namespace

TProcessThread::TProcessThread(PassHost &host, QObject *parent) : QThread(parent), m_host(host) {}

TProcessThread::~TProcessThread()
{
    // Waits until run has returned before the progress is reset, so a running pass cannot move the
    // bar after this point.
    wait();
    m_host.setProgressPosition(0);
}

void TProcessThread::run()
{
    Execute();
}

void TProcessThread::Execute()
{
    // Cleared first, so a skipped direction reports the defaults rather than an earlier pass's
    // values.
    m_report = PassReport();
    if (!m_host.FStopProcess)
        m_report.kovra = runDirection(m_host, &ProcessKovraTracks);
    // Checked again here, so a stop requested during the Kovra direction skips the gateway
    // direction.
    if (!m_host.FStopProcess)
        m_report.gateway = runDirection(m_host, &ProcessGatewayTracks);
    // Set even when both directions were skipped or ended by an error.
    m_host.FCanStartProcess = true;
    // Pre-incremented, so the first pass shows "Working process (1)".
    const int count = ++m_host.FWorkProcessCount;
    m_host.setWorkCaption(QStringLiteral("Working process (") + QString::number(count) + QLatin1Char(')'));
}

} // namespace kgw
