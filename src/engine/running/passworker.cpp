/*
 * Runs each requested pass on one long-lived std::thread. runPass raises a flag under the mutex
 * and wakes serve, which calls the work outside the lock, stores its report under the same mutex
 * and emits passEnded. end raises m_ending, so serve leaves its loop after the pass under way and
 * emits threadEnded; the destructor joins the thread.
 */
#include "passworker.h"

namespace kgw {

PassWorker::PassWorker(PassWork work, QObject *parent) : QObject(parent), m_work(std::move(work))
{
    m_thread = std::thread([this] { serve(); });
}

PassWorker::~PassWorker()
{
    end();
    if (m_thread.joinable())
        m_thread.join();
}

void PassWorker::serve()
{
    for (;;) {
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_passAsked || m_ending; });
            // A pass asked together with end still runs first; the loop stops only when no pass is
            // pending.
            if (!m_passAsked)
                break;
            m_passAsked = false;
        }
        // The work runs without the lock, so runPass and lastReport never wait for a whole pass.
        PassReport report = m_work();
        {
            const std::lock_guard lock(m_mutex);
            m_report = std::move(report);
        }
        emit passEnded();
    }
    emit threadEnded();
}

void PassWorker::runPass()
{
    {
        const std::lock_guard lock(m_mutex);
        m_passAsked = true;
    }
    m_wake.notify_one();
}

PassReport PassWorker::lastReport()
{
    const std::lock_guard lock(m_mutex);
    return m_report;
}

void PassWorker::end()
{
    {
        const std::lock_guard lock(m_mutex);
        m_ending = true;
    }
    m_wake.notify_one();
}

} // namespace kgw
