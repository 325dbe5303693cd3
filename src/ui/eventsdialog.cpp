/*
 * Runs the Events window: a seven-column table of the waiting tracking rows, a red label for read
 * problems, and Retry, Park and Close buttons. A timer calls refresh every five seconds, and each
 * refresh reads the list with ListEvents on a worker thread, then hands the result to the GUI
 * thread, where showList rebuilds the table and keeps the selection. Only one read runs at a time;
 * m_reader marks it and m_refreshAgain asks for one more. Retry and Park act on the selected rows
 * through EventStateStore, log through the PassHost when one is given, then refresh.
 */
#include "eventsdialog.h"

#include "config/error.h"
#include "engine/delivery/eventstate.h"
#include "engine/delivery/eventunit.h"
#include "engine/host/passhost.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

namespace kgw::ui {

namespace {

constexpr int RefreshMs = 5000;

QString directionCaption(Direction direction)
{
    return direction == Direction::Kovra ? TEventsDialog::tr("Kovra → gateway") : TEventsDialog::tr("gateway → Kovra");
}

// The state as the window shows it; kovragw-ctl and the JSON keep the English words.
QString stateCaption(EventState state)
{
    switch (state) {
    case EventState::Pending:
        return TEventsDialog::tr("pending");
    case EventState::Failing:
        return TEventsDialog::tr("failing");
    case EventState::Parked:
        return TEventsDialog::tr("parked");
    }
    // Reached only for a value outside the three listed states, which then shows the untranslated
    // name.
    return eventStateName(state);
}

} // namespace

TEventsDialog::TEventsDialog(QWidget *parent, PassHost *log) : QDialog(parent), m_log(log)
{
    setObjectName(QStringLiteral("EventsDialog"));
    setWindowTitle(tr("Events"));
    resize(900, 420);

    m_table = new QTableWidget(0, 7, this);
    m_table->setObjectName(QStringLiteral("tblEvents"));
    m_table->setHorizontalHeaderLabels({tr("Direction"), tr("Tracking id"), tr("Lab order number"), tr("State"),
                                        tr("Attempts"), tr("Last error"), tr("Last failure")});
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->horizontalHeader()->setStretchLastSection(false);
    // Column 5, Last error, takes the spare width; the others are sized to their contents after
    // each refresh.
    m_table->horizontalHeader()->setSectionResizeMode(5, QHeaderView::Stretch);
    m_table->verticalHeader()->hide();

    m_problems = new QLabel(this);
    m_problems->setObjectName(QStringLiteral("lbProblems"));
    m_problems->setWordWrap(true);
    m_problems->setStyleSheet(QStringLiteral("color: #b00000"));
    m_problems->hide();

    m_retry = new QPushButton(tr("Retry"), this);
    m_retry->setObjectName(QStringLiteral("btnRetry"));
    m_park = new QPushButton(tr("Park"), this);
    m_park->setObjectName(QStringLiteral("btnPark"));
    auto *close = new QPushButton(tr("Close"), this);
    close->setObjectName(QStringLiteral("btnClose"));
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_retry);
    buttons->addWidget(m_park);
    buttons->addStretch(1);
    buttons->addWidget(close);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_table, 1);
    layout->addWidget(m_problems);
    layout->addLayout(buttons);

    connect(m_retry, &QPushButton::clicked, this, &TEventsDialog::retrySelected);
    connect(m_park, &QPushButton::clicked, this, &TEventsDialog::parkSelected);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    // Retry and Park are enabled only while at least one row is selected; they start disabled
    // because the table starts empty.
    connect(m_table, &QTableWidget::itemSelectionChanged, this, [this] {
        const bool any = !selectedRows().isEmpty();
        m_retry->setEnabled(any);
        m_park->setEnabled(any);
    });
    m_retry->setEnabled(false);
    m_park->setEnabled(false);

    m_timer = new QTimer(this);
    m_timer->setInterval(RefreshMs);
    connect(m_timer, &QTimer::timeout, this, &TEventsDialog::refresh);
    m_timer->start();
    // The first read starts at once rather than after the first five-second tick.
    refresh();
}

TEventsDialog::~TEventsDialog()
{
    // A read under way finishes on its own; its result has nowhere to go.
    if (m_reader)
        m_reader->wait();
}

void TEventsDialog::refresh()
{
    // A request during a running read is not dropped: the flag makes showList start one more read
    // when this one ends, and several such requests collapse into that one.
    if (m_reader) {
        m_refreshAgain = true;
        return;
    }
    QPointer<TEventsDialog> self(this);
    // The worker holds only a QPointer, so a result that arrives after the dialog is gone is
    // dropped.
    m_reader = QThread::create([self] {
        EventList list;
        try {
            list = ListEvents();
        } catch (const std::exception &e) {
            list.problems << messageOf(e);
        }
        // The queued call on qApp runs showList on the GUI thread, where the widgets live.
        QMetaObject::invokeMethod(
            qApp,
            [self, list] {
                if (self)
                    self->showList(list);
            },
            Qt::QueuedConnection);
    });
    // The thread object deletes itself once its run has finished; the dialog only keeps the
    // pointer until showList clears it.
    connect(m_reader, &QThread::finished, m_reader, &QObject::deleteLater);
    m_reader->start();
}

void TEventsDialog::showList(const EventList &list)
{
    // Cleared first so that a refresh from here on, including the one asked for below, starts a
    // new read.
    m_reader = nullptr;
    // Keep the operator's selection across the refresh.
    QSet<QPair<int, qint64>> selected;
    // Rows are matched by direction and tracking id, since their positions can change between
    // reads.
    for (const EventRow &row : selectedRows())
        selected.insert({int(row.direction), row.trackId});

    m_rows = list.rows;
    m_table->setRowCount(int(m_rows.size()));
    for (int i = 0; i < m_rows.size(); ++i) {
        const EventRow &row = m_rows[i];
        const QStringList cells = {directionCaption(row.direction),
                                   QString::number(row.trackId),
                                   row.labOrderNumber,
                                   stateCaption(row.state),
                                   QString::number(row.attempts),
                                   row.lastError,
                                   row.lastFailure.isValid() ? row.lastFailure.toString(u"yyyy-MM-dd hh:mm:ss")
                                                             : QString()};
        for (int column = 0; column < cells.size(); ++column) {
            auto *item = new QTableWidgetItem(cells[column]);
            // The tooltip shows the whole error when the stretched column cuts it short.
            if (column == 5)
                item->setToolTip(row.lastError);
            m_table->setItem(i, column, item);
        }
    }
    // The selection is rebuilt from the saved keys; a row no longer listed simply drops out of it.
    m_table->clearSelection();
    for (int i = 0; i < m_rows.size(); ++i) {
        if (selected.contains({int(m_rows[i].direction), m_rows[i].trackId}))
            m_table->selectRow(i);
    }
    m_table->resizeColumnsToContents();
    m_problems->setText(list.problems.join(QLatin1Char('\n')));
    m_problems->setVisible(!list.problems.isEmpty());

    if (m_refreshAgain) {
        m_refreshAgain = false;
        refresh();
    }
}

QList<EventRow> TEventsDialog::selectedRows() const
{
    QList<EventRow> rows;
    const QModelIndexList chosen = m_table->selectionModel()->selectedRows();
    for (const QModelIndex &index : chosen) {
        if (index.row() < m_rows.size())
            rows.append(m_rows[index.row()]);
    }
    return rows;
}

// A row that was only pending has nothing to be given back, and gets no line.
void TEventsDialog::retrySelected()
{
    EventStateStore state;
    for (const EventRow &row : selectedRows()) {
        if (state.retry(row.direction, row.trackId) && m_log)
            m_log->logProcess(QStringLiteral(" Retry by the operator: %1 is tried again at the next pass")
                                  .arg(EventUnitRunner::rowLabel(row.direction, row.trackId, row.labOrderNumber)));
    }
    // The refresh shows the new states, or is queued behind a read already under way.
    refresh();
}

void TEventsDialog::parkSelected()
{
    EventStateStore state;
    for (const EventRow &row : selectedRows()) {
        // Unlike Retry, every selected row is parked and logged, whatever its state.
        state.park(row.direction, row.trackId, row.labOrderNumber, QStringLiteral("parked by the operator"));
        if (m_log)
            m_log->logProcess(QStringLiteral(" Parked by the operator: %1; passes leave it alone until it is retried")
                                  .arg(EventUnitRunner::rowLabel(row.direction, row.trackId, row.labOrderNumber)));
    }
    refresh();
}

void ShowEventsDialog(QWidget *parent, PassHost *log)
{
    // The dialog lives on the stack for the modal run; its destructor waits for a read still under
    // way.
    TEventsDialog dialog(parent, log);
    dialog.exec();
}

} // namespace kgw::ui
