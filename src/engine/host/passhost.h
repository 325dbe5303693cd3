#pragma once

// What a pass reads and writes of its window, with no widget in sight. The window's host posts every update to the
// window's thread in the order the worker produced it; the headless host prints it. Both append every log line to
// the daily log file (see PassLog). The flags are shared between the window's thread and the worker.

#include "logpane.h"

#include <QString>

#include <atomic>

namespace kgw {

class PassHost {
public:
    virtual ~PassHost() = default;

    // Shared flags (single values, read and written whole).
    std::atomic<bool> FStopProcess{false};
    std::atomic<bool> FCanStartProcess{false};
    std::atomic<int> FWorkProcessCount{0};
    std::atomic<bool> FConnectionReady{false};
    std::atomic<bool> MarkTrack{true}; // tracking rows are marked done (a hidden option of the window, always on)
    // This gateway may write: it holds the lease of its pair of databases (see GatewayLease), or runs without one.
    std::atomic<bool> FLeaseHeld{true};

    // Ordered updates. `line` is the whole line as it goes into the pane: stamp + message.
    virtual void logLine(LogPane pane, const QString &line) = 0;
    virtual void setProgressMinimum(int value) = 0;
    virtual void setProgressMaximum(int value) = 0;
    virtual void setProgressPosition(int value) = 0;
    virtual void stepProgress() = 0;
    virtual void setStatusText(const QString &text) = 0; // what the program is doing, in the status bar
    virtual void setTablesInfo(const QString &text) = 0; // which table mapping the pass is at
    virtual void setRecordInfo(const QString &text) = 0; // which record of the transfer the pass is at
    // False for a host with no record panel: the passes then spare the text of every record it would not show.
    virtual bool showsRecordInfo() const { return true; }
    virtual void setWorkCaption(const QString &text) = 0; // the count of passes, over the work panel
    virtual void trimLogPanes() = 0;                      // empty a pane that holds more than 1000 lines
    // The writes of the tracking row `row` (named as messages name it) were committed, and the row is about to be
    // marked done. Nothing to show for the window; a host that watches the passes closely may act here.
    virtual void eventCommitted(const QString &row) { Q_UNUSED(row); }

    // Convenience for the passes: stamp + message to a pane (and to the daily log file).
    void logProcess(const QString &message);
    void logError(const QString &message);
    // A line that carries no time stamp of its own, as it stands.
    void logUnstamped(LogPane pane, const QString &line);

protected:
    // Where a host's lines are kept beyond its panes: the daily log file (a dry run keeps none).
    virtual void fileLine(LogPane pane, const QString &line);
};

// A host without a window: only its log lines go somewhere; progress, panels and captions have no place to show.
class LogOnlyPassHost : public PassHost {
public:
    void setProgressMinimum(int) override {}
    void setProgressMaximum(int) override {}
    void setProgressPosition(int) override {}
    void stepProgress() override {}
    void setStatusText(const QString &) override {}
    void setTablesInfo(const QString &) override {}
    void setRecordInfo(const QString &) override {}
    bool showsRecordInfo() const override { return false; }
    void setWorkCaption(const QString &) override {}
    void trimLogPanes() override {}
};

// "[dd-MM-yyyy hh:mm:ss]" in local time.
QString getCurrStrDateTIme();
// Counts in window and log texts: thousands separator, no decimals ("#,##0").
QString formatCount(qint64 value);

} // namespace kgw
