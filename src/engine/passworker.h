#pragma once

#include "passreport.h"

#include <QObject>
#include <QThread>

#include <functional>

namespace kgw {

// The thread that runs the passes one after another for as long as passes are scheduled. The connector libraries keep
// their database sessions per thread, so a thread that lives from pass to pass keeps its sessions too: a pass with
// nothing to do opens no connection and costs the databases only its reads of the pending rows. The scheduler makes
// the worker when it starts the first pass and ends it after Stop, once the pass under way has finished; the sessions
// close as its thread ends.
//
// Lives on the scheduler's thread and is used from there only; the passes run on the worker's own thread, and each
// pass's report comes back to the scheduler's thread as a queued signal.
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
    // The thread ends once the pass under way (if any) has finished; threadEnded follows.
    void end();

signals:
    void passEnded(const kgw::PassReport &report);
    void threadEnded();

private:
    PassWork m_work;
    QThread m_thread;
    QObject *m_onThread = nullptr; // lives on m_thread: what runs there is posted to it
};

} // namespace kgw
