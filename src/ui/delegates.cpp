/*
 * Supplies the editors and painting for the grid cells of a DataSetModel, chosen by each column's
 * kind. createEditor builds the widget, setEditorData fills it from the cell's edit text, and
 * setModelData writes its text back through the model's setData. Drop-down editors also commit as
 * soon as an item is picked. Button columns get no editor: paint draws an ellipsis button over the
 * cell, and editorEvent turns a left click released inside it into buttonClicked.
 */
#include "delegates.h"

#include "datasetmodel.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>

namespace kgw::ui {

namespace {

constexpr int MemoEditorHeight = 90;

// Shared by the fixed and open lists; an open list takes typed text as the value without adding it
// to its items.
QComboBox *newComboBox(QWidget *parent, const QStringList &items, bool editable)
{
    auto *combo = new QComboBox(parent);
    combo->setEditable(editable);
    combo->addItems(items);
    if (editable)
        combo->setInsertPolicy(QComboBox::NoInsert);
    return combo;
}

} // namespace

GridDelegate::GridDelegate(DataSetModel *model, QObject *parent) : QStyledItemDelegate(parent), m_model(model) {}

// A value picked from the list reaches the row at once; the editor stays open until the cell is left.
QComboBox *GridDelegate::commitOnPick(QComboBox *combo) const
{
    // The cast is needed because createEditor is const, yet commitData has to be emitted from the
    // delegate itself.
    auto *self = const_cast<GridDelegate *>(this);
    connect(combo, &QComboBox::activated, self, [self, combo] { emit self->commitData(combo); });
    return combo;
}

QWidget *GridDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const GridColumn &column = m_model->column(index.column());
    switch (column.kind) {
    case ColumnKind::Text: {
        auto *line = new QLineEdit(parent);
        // Text fields have a width; the editor does not let the operator type past it.
        if (const auto field = m_model->dataSet().FindField(column.fieldName);
            field && field->DataType() == kgw::FieldType::String && field->Def().size > 0)
            line->setMaxLength(field->Def().size);
        return line;
    }
    case ColumnKind::Memo: {
        auto *memo = new QPlainTextEdit(parent);
        memo->setTabChangesFocus(true);
        return memo;
    }
    case ColumnKind::PickList:
        return commitOnPick(newComboBox(parent, column.items, false));
    case ColumnKind::ComboBox:
        return commitOnPick(newComboBox(parent, column.items, true));
    case ColumnKind::Lookup:
        // The lookup offers the FieldName values of the column's lookup dataset, read without
        // moving its cursor; without a lookup dataset the list is empty.
        return commitOnPick(newComboBox(
            parent,
            column.lookup ? DataSetModel::fieldValues(*column.lookup, QStringLiteral("FieldName")) : QStringList(),
            false));
    // Other kinds, such as Button, get no editor, so their cells are not edited in place.
    default:
        Q_UNUSED(option);
        return nullptr;
    }
}

void GridDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    const QString value = index.data(Qt::EditRole).toString();
    if (auto *memo = qobject_cast<QPlainTextEdit *>(editor)) {
        memo->setPlainText(value);
    } else if (auto *combo = qobject_cast<QComboBox *>(editor)) {
        // An open list shows any text; a fixed list selects only an exact, case-sensitive match
        // and otherwise shows no item (index -1).
        if (combo->isEditable())
            combo->setCurrentText(value);
        else
            combo->setCurrentIndex(combo->findText(value, Qt::MatchExactly | Qt::MatchCaseSensitive));
    } else if (auto *line = qobject_cast<QLineEdit *>(editor)) {
        line->setText(value);
    }
}

void GridDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    if (auto *memo = qobject_cast<QPlainTextEdit *>(editor)) {
        model->setData(index, memo->toPlainText());
    } else if (auto *combo = qobject_cast<QComboBox *>(editor)) {
        // An open list writes whatever is typed, including text that is not among its items.
        if (combo->isEditable())
            model->setData(index, combo->currentText());
        else if (combo->currentIndex() >= 0) // a fixed list stores only its own items
            model->setData(index, combo->currentText());
    } else if (auto *line = qobject_cast<QLineEdit *>(editor)) {
        model->setData(index, line->text());
    }
}

void GridDelegate::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                                        const QModelIndex &index) const
{
    QStyledItemDelegate::updateEditorGeometry(editor, option, index);
    if (qobject_cast<QPlainTextEdit *>(editor)) {
        QRect rect = option.rect;
        // The memo grows below its cell to at least MemoEditorHeight pixels: a 22-pixel row gets a
        // 90-pixel editor, while a taller cell keeps its height.
        rect.setHeight(std::max(rect.height(), MemoEditorHeight));
        editor->setGeometry(rect);
    }
}

QRect GridDelegate::buttonRect(const QRect &cell)
{
    // At most 26 pixels wide, at the right edge, inset one pixel at the top, bottom and right; for
    // a cell spanning x 100 to 199 the button covers x 174 to 198.
    const int width = std::min(cell.width(), 26);
    return QRect(cell.right() - width + 1, cell.top() + 1, width - 1, cell.height() - 2);
}

void GridDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyledItemDelegate::paint(painter, option, index);
    if (m_model->column(index.column()).kind != ColumnKind::Button)
        return;
    QStyleOptionButton button;
    button.rect = buttonRect(option.rect);
    button.text = QStringLiteral("…");
    button.state = QStyle::State_Enabled | QStyle::State_Raised;
    const QWidget *widget = option.widget;
    // Uses the view's style when the option names a widget, otherwise the application style, so
    // the button matches the grid.
    QStyle *style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_PushButton, &button, painter, widget);
}

bool GridDelegate::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                               const QModelIndex &index)
{
    // Button columns never reach the base class here, so only the button reacts to the mouse;
    // every other event on them returns false, unhandled.
    if (m_model->column(index.column()).kind == ColumnKind::Button) {
        if (event->type() == QEvent::MouseButtonRelease) {
            auto *mouse = static_cast<QMouseEvent *>(event);
            if (mouse->button() == Qt::LeftButton && buttonRect(option.rect).contains(mouse->position().toPoint())) {
                emit buttonClicked(index);
                return true;
            }
        }
        return false;
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

} // namespace kgw::ui
