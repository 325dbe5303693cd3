/*
 * Builds a table view and a navigator bar over one DataSetModel and keeps the view's current row
 * and the dataset's cursor in step both ways. A row the operator selects is pushed into the
 * dataset by onCurrentRowChanged. When the model refreshes or resets, followCursor moves the view
 * to the dataset's row, and m_following keeps that move from being pushed back. Failures from the
 * model, the delegate's buttons and the navigator all end in showFailure's message box.
 */
#include "datagrid.h"

#include "config/error.h"
#include "datasetmodel.h"
#include "delegates.h"
#include "editorerrors.h"
#include "navigatorbar.h"

#include <QHeaderView>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace kgw::ui {

DataGrid::DataGrid(kgw::ClientDataSet &dataSet, const QList<GridColumn> &columns, QWidget *parent) : QWidget(parent)
{
    m_model = new DataSetModel(dataSet, columns, this);
    m_view = new QTableView(this);
    m_view->setObjectName(QStringLiteral("view"));
    m_view->setModel(m_model);
    m_delegate = new GridDelegate(m_model, m_view);
    m_view->setItemDelegate(m_delegate);
    m_view->setSortingEnabled(false);
    m_view->setShowGrid(false);
    m_view->setAlternatingRowColors(true);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                            QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    m_view->verticalHeader()->hide();
    m_view->horizontalHeader()->setSectionsClickable(true);
    m_view->horizontalHeader()->setHighlightSections(false);
    m_view->setWordWrap(false);
    // Columns start wide enough for their captions; names and texts get room to be read.
    m_view->resizeColumnsToContents();
    for (int i = 0; i < columns.size(); ++i) {
        // View column i is entry i of the GridColumn list, because the model exposes the columns
        // in that order.
        m_view->setColumnHidden(i, columns.at(i).hidden);
        switch (columns.at(i).kind) {
        case ColumnKind::RowNumber:
            // Row-number columns get exactly 40 pixels, whatever their caption needs.
            m_view->setColumnWidth(i, 40);
            break;
        case ColumnKind::Text:
        case ColumnKind::Memo:
        case ColumnKind::Lookup:
        case ColumnKind::ComboBox:
            // Text-like columns only grow from the caption fit, to at least 150 pixels; the
            // default branch does the same with 70.
            m_view->setColumnWidth(i, std::max(m_view->columnWidth(i), 150));
            break;
        default:
            m_view->setColumnWidth(i, std::max(m_view->columnWidth(i), 70));
            break;
        }
    }

    m_navigator = new NavigatorBar(m_model, this);
    m_navigator->setObjectName(QStringLiteral("navigator"));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(m_view, 1);
    layout->addWidget(m_navigator);

    connect(m_view->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int section) { emit headerClicked(m_model->column(section).name); });
    connect(m_delegate, &GridDelegate::buttonClicked, this, [this](const QModelIndex &index) {
        try {
            // The button's row becomes the dataset's current row before the signal goes out, so a
            // handler can read the current record. When that move fails, no signal is sent.
            m_model->moveTo(index.row());
        } catch (const std::exception &error) {
            showFailure(messageOf(error));
            return;
        }
        emit buttonClicked(m_model->column(index.column()).name, index.row());
    });
    connect(m_view->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) { onCurrentRowChanged(current.row()); });
    connect(m_model, &DataSetModel::refreshed, this, &DataGrid::followCursor);
    connect(m_model, &QAbstractItemModel::modelReset, this, &DataGrid::followCursor);
    // Failures inside the view's own calls are shown once the view has finished with them.
    connect(m_model, &DataSetModel::operationFailed, this, &DataGrid::showFailure, Qt::QueuedConnection);
    connect(m_navigator, &NavigatorBar::operationFailed, this, &DataGrid::showFailure);
    // Puts the view on the dataset's starting row once every connection is in place.
    followCursor();
}

int DataGrid::columnIndex(const QString &columnName) const
{
    return m_model->columnIndex(columnName);
}

void DataGrid::setColumnItems(const QString &columnName, const QStringList &items)
{
    m_model->setColumnItems(columnName, items);
}

void DataGrid::widenColumnToContents(const QString &columnName)
{
    const int column = columnIndex(columnName);
    if (column < 0)
        return;
    // The cast reaches QAbstractItemView's public sizeHintForColumn, which QTableView redeclares
    // as protected.
    const int needed = static_cast<const QAbstractItemView *>(m_view)->sizeHintForColumn(column);
    if (needed > m_view->columnWidth(column))
        m_view->setColumnWidth(column, needed);
}

void DataGrid::onCurrentRowChanged(int row)
{
    // m_following is set while followCursor moves the view, so that move is not sent back to the
    // dataset; a row of -1 means there is no current index.
    if (m_following || row < 0)
        return;
    try {
        m_model->moveTo(row);
    } catch (const std::exception &error) {
        showFailure(messageOf(error));
        // After a failed move, the view goes back to the row the dataset still holds.
        followCursor();
    }
}

// The view's current row shows the dataset's cursor.
void DataGrid::followCursor()
{
    const int row = m_model->currentRow();
    // Returning when the view already shows the row also ends the round trip through
    // currentRowChanged.
    if (row < 0 || row == m_view->currentIndex().row())
        return;
    m_following = true;
    int column = m_view->currentIndex().column();
    // The current column is kept unless there is none or it is hidden; then column 0 is used.
    if (column < 0 || m_view->isColumnHidden(column))
        column = 0;
    m_view->setCurrentIndex(m_model->index(row, column));
    m_following = false;
}

void DataGrid::showFailure(const QString &message)
{
    showEditorError(this, message);
}

} // namespace kgw::ui
