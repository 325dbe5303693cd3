#pragma once

// The Events window: the tracking rows still waiting in either direction (pending, failing, parked), as
// kovragw-ctl events lists them, refreshed while the window is open. Retry gives the selected rows their attempts
// back; Park makes the passes leave them alone until they are retried. Both leave a line in the process log.

#include "engine/tools/eventlist.h"

#include <QDialog>

class QLabel;
class QPushButton;
class QTableWidget;
class QThread;
class QTimer;

namespace kgw {
class PassHost;
}

namespace kgw::ui {

class TEventsDialog : public QDialog {
    Q_OBJECT

public:
    // Retry and Park are logged through `log` (the main window's host) when there is one.
    explicit TEventsDialog(QWidget *parent = nullptr, PassHost *log = nullptr);
    ~TEventsDialog() override;

    // Reads the list again (off the window's thread: the tracking tables are read through the connector libraries).
    void refresh();

private:
    void showList(const EventList &list);
    QList<EventRow> selectedRows() const;
    void retrySelected();
    void parkSelected();

    QTableWidget *m_table = nullptr;
    QLabel *m_problems = nullptr;
    QPushButton *m_retry = nullptr;
    QPushButton *m_park = nullptr;
    QTimer *m_timer = nullptr;
    QThread *m_reader = nullptr; // the refresh under way, if any
    bool m_refreshAgain = false; // asked for while one was under way
    QList<EventRow> m_rows;      // in the table's order
    PassHost *m_log = nullptr;
};

// Opens the Events window modally over `parent` (the main window's Events button), logging through `log`.
void ShowEventsDialog(QWidget *parent, PassHost *log);

} // namespace kgw::ui
