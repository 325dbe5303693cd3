#pragma once

#include "gridcolumn.h"

#include <QList>
#include <QWidget>

class QTableView;

namespace kgw {
class ClientDataSet;
}

namespace kgw::ui {

class DataSetModel;
class GridDelegate;
class NavigatorBar;

// One data-bound grid of the editors: a table view over a DataSetModel with the column kinds' delegate, no sorting,
// no grid lines, hidden columns, a header-click signal, a button-click signal and a navigator bar underneath.
// Failures of the dataset reach the operator as a message box.
class DataGrid : public QWidget {
    Q_OBJECT
public:
    DataGrid(kgw::ClientDataSet &dataSet, const QList<GridColumn> &columns, QWidget *parent = nullptr);

    DataSetModel *model() const { return m_model; }
    QTableView *view() const { return m_view; }
    NavigatorBar *navigator() const { return m_navigator; }
    int columnIndex(const QString &columnName) const;
    void setColumnItems(const QString &columnName, const QStringList &items);
    // Widens the column so that its longest text shows in full; never narrows it.
    void widenColumnToContents(const QString &columnName);

signals:
    void headerClicked(const QString &columnName);
    // The row is already the dataset's current row when this arrives.
    void buttonClicked(const QString &columnName, int row);

private:
    void onCurrentRowChanged(int row);
    void followCursor();
    void showFailure(const QString &message);

    DataSetModel *m_model;
    QTableView *m_view;
    GridDelegate *m_delegate;
    NavigatorBar *m_navigator;
    bool m_following = false;
};

} // namespace kgw::ui
