#pragma once

#include "engine/host/passreport.h"

#include <QObject>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace kgw {

// The thread that runs the passes one after another for as long as passes are scheduled. The connector libraries keep
// their database sessions per thread, so a thread that lives from pass to pass keeps its sessions too: a pass with
// nothing to do opens no connection and costs the databases only its reads of the pending rows. The scheduler makes
// the worker when it starts the first pass and ends it after Stop, once the pass under way has finished; the sessions
// close as its thread ends.
//
// Lives on the scheduler's thread and is used from there only. The passes run on the worker's own thread, which has
// no event loop: it waits for the next pass on a condition variable, and it hands each pass's report over under a
// lock, with a signal that only says so. (Work posted through Qt's event queues would be handed over under locks that
// a race detector cannot see.)
class PassWorker : public QObject {
    Q_OBJECT
public:
    // One pass on the worker's thread; its report.
    using PassWork = std::function<PassReport()>;

    explicit PassWorker(PassWork work, QObject *parent = nullptr);
    // Waits for the pass under way, then for the thread to end.
    ~PassWorker() override;

    // Starts one pass on the worker's thread; passEnded follows.
    void runPass();
    // The report of the pass that ended last.
    PassReport lastReport();
    // The thread ends once the pass under way (if any) has finished; threadEnded follows.
    void end();

signals:
    void passEnded();
    void threadEnded();

private:
    void serve();

    PassWork m_work;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_passAsked = false;
    bool m_ending = false;
    PassReport m_report;
    std::thread m_thread;
};

} // namespace kgw
