#pragma once

#include <QString>
#include <QStringList>

namespace kgw {
class ClientDataSet;
}

namespace kgw::ui {

// How a grid column shows and edits its value.
enum class ColumnKind {
    RowNumber, // unbound: the row's position counted from 1, read-only
    Text,      // one-line text
    Memo,      // multi-line text
    CheckBox,  // "Y" when checked, "N" when unchecked; anything else shows unchecked
    PickList,  // drop-down list that accepts only its items
    ComboBox,  // drop-down list whose text may also be typed
    Lookup,    // drop-down list of another dataset's FieldName values
    Button,    // a single ellipsis button, always shown; its value is never displayed
};

struct GridColumn {
    GridColumn() = default;
    GridColumn(QString name, QString caption, QString fieldName, ColumnKind kind, bool hidden = false)
        : name(std::move(name)), caption(std::move(caption)), fieldName(std::move(fieldName)), kind(kind),
          hidden(hidden)
    {}

    QString name;      // the column's object name, how forms and tests refer to it
    QString caption;   // header text; the field name when empty
    QString fieldName; // empty for an unbound column
    ColumnKind kind = ColumnKind::Text;
    QStringList items;                    // PickList and ComboBox
    kgw::ClientDataSet *lookup = nullptr; // Lookup
    bool hidden = false;

    QString headerText() const { return caption.isEmpty() ? fieldName : caption; }
    bool bound() const { return !fieldName.isEmpty(); }
};

} // namespace kgw::ui
