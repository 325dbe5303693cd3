#pragma once

#include "dataset/clientdataset.h"
#include "gridcolumn.h"

#include <QAbstractTableModel>
#include <QList>
#include <QStringList>

#include <functional>

namespace kgw::ui {

// A table model over a ClientDataSet for the editors' grids. The dataset stays the truth: the model shows a snapshot
// of its rows, taken again whenever the dataset reports a change, and every edit goes through the dataset (Edit,
// field write, Post), so the dataset's own events fire as they would for any other caller. The view's current row
// follows the dataset's cursor and the other way round.
//
// The model takes the dataset's OnDataChanged event. Operations that change the dataset throw what the dataset
// throws; the grid turns that into a message.
class DataSetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    DataSetModel(kgw::ClientDataSet &dataSet, QList<GridColumn> columns, QObject *parent = nullptr);

    kgw::ClientDataSet &dataSet() const { return m_dataSet; }
    const GridColumn &column(int index) const { return m_columns.at(index); }
    int columnIndex(const QString &name) const; // -1 when there is no such column
    void setColumnItems(const QString &name, const QStringList &items);

    // The row of the dataset's cursor as of the last snapshot; -1 without rows.
    int currentRow() const { return m_currentRow; }
    // The displayed text of a cell by column name, as of the last snapshot.
    QString text(int row, const QString &columnName) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // A read-only model shows the rows but changes nothing: cells cannot be edited, and appending, deleting and
    // editing rows throw.
    void setReadOnly(bool readOnly);
    bool readOnly() const { return m_readOnly; }

    // Takes a new snapshot now (changes are otherwise picked up on the next turn of the event loop).
    void refresh();
    // Bulk changes: no snapshots in between; the last endUpdate takes one.
    void beginUpdate();
    void endUpdate();

    // Cursor and row operations for the grid and its navigator. Leaving a row posts a pending edit first, after the
    // before-leave hook has run (the fields editor posts its pending track row there).
    void setBeforeLeaveRow(std::function<void()> hook) { m_beforeLeaveRow = std::move(hook); }
    void leaveRow();
    void moveTo(int row);
    void first();
    void prior();
    void next();
    void last();
    void append();
    void deleteCurrent();
    void edit();
    void post();
    void cancel();
    bool editing() const;

    // The values of one field over all rows of a dataset, in row order, without moving its cursor.
    static QStringList fieldValues(const kgw::ClientDataSet &dataSet, const QString &fieldName);

    // Writes one cell through the dataset; throws on failure.
    void writeCell(int row, int column, const QString &value);

signals:
    void refreshed();
    void operationFailed(const QString &message);

private:
    void scheduleRefresh();
    int insertRow() const;
    void takeSnapshot();
    QString cellValue(int row, int column) const;

    kgw::ClientDataSet &m_dataSet;
    QList<GridColumn> m_columns;
    QList<QStringList> m_rows; // one value per column; empty for unbound columns
    int m_currentRow = -1;
    int m_updateDepth = 0;
    bool m_refreshQueued = false;
    bool m_readOnly = false;
    std::function<void()> m_beforeLeaveRow;
};

} // namespace kgw::ui
