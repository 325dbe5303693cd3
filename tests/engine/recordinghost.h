#pragma once

// A pass host that records every update, for tests to compare with the texts the window would show.

#include "engine/host/passhost.h"

#include <QMutex>
#include <QStringList>

#include <functional>

namespace kgwtest {

class RecordingHost : public kgw::PassHost {
public:
    RecordingHost();

    void logLine(kgw::LogPane pane, const QString &line) override;
    void setProgressMinimum(int value) override;
    void setProgressMaximum(int value) override;
    void setProgressPosition(int value) override;
    void stepProgress() override;
    void setStatusText(const QString &text) override;
    void setTablesInfo(const QString &text) override;
    void setRecordInfo(const QString &text) override;
    void setWorkCaption(const QString &text) override;
    void trimLogPanes() override;

    // Pane lines without their time stamp (which every line must carry: checked as it arrives).
    QStringList processLines() const;
    QStringList errorLines() const;
    // Every update in order, e.g. "status:Data file.. /x/gwdata.data", "process: Insert 1 records", "step".
    QStringList updates() const;
    int progressPosition() const;
    int progressMaximum() const;
    int trims() const;
    bool badStampSeen() const;

    // Called after a log line or record panel update is recorded (on the worker's thread), to act mid-pass.
    std::function<void(kgw::LogPane pane, const QString &message)> onLog;
    std::function<void(const QString &text)> onRecordInfo;

private:
    void record(const QString &update);

    mutable QMutex m_mutex;
    QStringList m_process;
    QStringList m_errors;
    QStringList m_updates;
    int m_position = 0;
    int m_maximum = 0;
    int m_trims = 0;
    bool m_badStamp = false;
};

} // namespace kgwtest
