#pragma once

#include "engine/host/passhost.h"
#include "engine/host/passreport.h"

#include <QMutex>
#include <QThread>

namespace kgw {

// The worker that runs one synchronisation pass: the Kovra-to-gateway direction, then the gateway-to-Kovra
// direction, then it re-arms the scheduler (FCanStartProcess), counts the pass and names it in the work caption.
// Every window update goes through the host. On destruction the progress bar goes back to 0. The pass scheduler
// starts it on its own thread and deletes it once the pass has ended.
class TProcessThread : public QThread {
    Q_OBJECT
public:
    explicit TProcessThread(PassHost &host, QObject *parent = nullptr);
    ~TProcessThread() override;

    // One pass on the calling thread. Never throws: an error that escapes a direction is logged as " Error : " and
    // the scheduler is re-armed all the same, so a single bad pass never stops the passes after it.
    void Execute();

    // What the last Execute did, direction by direction; any thread may ask.
    PassReport report() const;

protected:
    void run() override;

private:
    PassHost &m_host;
    mutable QMutex m_reportLock; // the pass thread writes the report, the scheduler's thread reads it
    PassReport m_report;
};

} // namespace kgw
