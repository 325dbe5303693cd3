#pragma once

#include <QWidget>

#include <functional>

class QToolButton;

namespace kgw::ui {

class DataSetModel;

// The row navigator under a grid: first, prior, next, last, insert, delete, edit, post, cancel. The buttons are
// enabled by the dataset's state; insertion can be barred further by a predicate.
class NavigatorBar : public QWidget {
    Q_OBJECT
public:
    explicit NavigatorBar(DataSetModel *model, QWidget *parent = nullptr);

    void setInsertAllowed(std::function<bool()> allowed);
    void setConfirmDelete(bool confirm) { m_confirmDelete = confirm; }
    void updateButtons();

    QToolButton *button(const QString &objectName) const;

signals:
    void operationFailed(const QString &message);

private:
    QToolButton *addButton(const QString &objectName, const QString &text, const QString &toolTip,
                           void (NavigatorBar::*slot)());
    void run(const std::function<void()> &operation);
    void onFirst();
    void onPrior();
    void onNext();
    void onLast();
    void onInsert();
    void onDelete();
    void onEdit();
    void onPost();
    void onCancel();

    DataSetModel *m_model;
    std::function<bool()> m_insertAllowed;
    bool m_confirmDelete = true;
};

} // namespace kgw::ui
