#pragma once

#include <QStyledItemDelegate>

class QComboBox;

namespace kgw::ui {

class DataSetModel;

// Editors and painting for the column kinds of the editors' grids: line and memo editors, fixed and open drop-down
// lists, lookups over another dataset, check boxes (painted by the base class from the check state), and an
// ellipsis button that is always drawn and reports its clicks.
class GridDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit GridDelegate(DataSetModel *model, QObject *parent = nullptr);

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const override;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // Where the ellipsis button of a cell is drawn.
    static QRect buttonRect(const QRect &cell);

signals:
    void buttonClicked(const QModelIndex &index);

protected:
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

private:
    QComboBox *commitOnPick(QComboBox *combo) const;

    DataSetModel *m_model;
};

} // namespace kgw::ui
