#pragma once

#include "engine/host/passhost.h"

#include <QDate>
#include <QObject>

class QTimer;

namespace kgw {

// Removes the daily log files (logs/kovragw-YYYY-MM-DD.log, see PassLog) older than `keepDays` days, that is of a
// day before today minus `keepDays`: once at start, then once a day while the program runs. A removal is
// told in one process line; a file that cannot be removed gets an error line and is tried again the next day. Other
// files in logs/ are never touched.
class LogRetention : public QObject {
    Q_OBJECT
public:
    LogRetention(PassHost &host, int keepDays, QObject *parent = nullptr);

    // Removes the old files now and again every 24 hours.
    void start();
    // One removal now; returns how many files went.
    int removeOldLogs(const QDate &today = QDate::currentDate());

private:
    PassHost &m_host;
    int m_keepDays;
    QTimer *m_daily = nullptr;
};

} // namespace kgw
