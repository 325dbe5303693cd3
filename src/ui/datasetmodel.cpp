/*
 * Adapts a ClientDataSet to a Qt table model by holding a snapshot of cell strings, one list per
 * row in column order. takeSnapshot builds it from a copy of the dataset's data plus the live row
 * being edited or inserted. Writes and cursor moves go to the dataset directly and then ask for a
 * refresh. scheduleRefresh merges repeated requests into one queued call, and
 * beginUpdate/endUpdate hold refreshes back until the outermost endUpdate. Leaving a row runs an
 * optional callback and then posts any pending change; read-only mode refuses edits, appends and
 * deletes.
 */
#include "datasetmodel.h"

#include "config/error.h"

#include <QMetaObject>
#include <QPointer>

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace kgw::ui {

namespace {

// Row numbers and buttons carry no field value, so their cells stay empty strings in the snapshot.
bool showsValue(ColumnKind kind)
{
    return kind != ColumnKind::RowNumber && kind != ColumnKind::Button;
}

void refuseWhenReadOnly(bool readOnly)
{
    if (readOnly)
        throw Error("These rows cannot be changed here.");
}

} // namespace

DataSetModel::DataSetModel(kgw::ClientDataSet &dataSet, QList<GridColumn> columns, QObject *parent)
    : QAbstractTableModel(parent), m_dataSet(dataSet), m_columns(std::move(columns))
{
    // The dataset may outlive the model (or the other way round): the callback only reaches a living model.
    QPointer<DataSetModel> self(this);
    // The callback only queues a refresh, so many changes in one event-loop turn cost a single
    // snapshot.
    m_dataSet.OnDataChanged = [self](kgw::ClientDataSet &) {
        if (self)
            self->scheduleRefresh();
    };
    // The first snapshot is taken at once, so the view has rows before the event loop runs.
    takeSnapshot();
}

int DataSetModel::columnIndex(const QString &name) const
{
    for (int i = 0; i < m_columns.size(); ++i) {
        if (m_columns.at(i).name == name)
            return i;
    }
    return -1;
}

void DataSetModel::setColumnItems(const QString &name, const QStringList &items)
{
    const int index = columnIndex(name);
    // An unknown column name is ignored.
    if (index >= 0)
        m_columns[index].items = items;
}

QString DataSetModel::text(int row, const QString &columnName) const
{
    const int column = columnIndex(columnName);
    if (column < 0 || row < 0 || row >= m_rows.size())
        return QString();
    // EditRole gives the raw value: memo text keeps its line breaks, and row numbers count from 1.
    return data(index(row, column), Qt::EditRole).toString();
}

int DataSetModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int DataSetModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QString DataSetModel::cellValue(int row, int column) const
{
    // Each snapshot row holds one string per column, so any index the model hands out is in range.
    return m_rows.at(row).at(column);
}

QVariant DataSetModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return QVariant();
    const GridColumn &column = m_columns.at(index.column());
    const QString value = cellValue(index.row(), index.column());
    switch (role) {
    case Qt::DisplayRole:
        switch (column.kind) {
        case ColumnKind::RowNumber:
            return QString::number(index.row() + 1);
        case ColumnKind::CheckBox:
        case ColumnKind::Button:
            return QVariant();
        case ColumnKind::Memo: {
            QString oneLine = value;
            // Every kind of line break becomes one space, e.g. "a\r\nb" shows as "a b"; the full
            // text stays in EditRole and the tooltip.
            oneLine.replace(QStringLiteral("\r\n"), QStringLiteral(" ")).replace(u'\n', u' ').replace(u'\r', u' ');
            return oneLine;
        }
        default:
            return value;
        }
    case Qt::EditRole:
        return column.kind == ColumnKind::RowNumber ? QString::number(index.row() + 1) : value;
    case Qt::CheckStateRole:
        if (column.kind == ColumnKind::CheckBox)
            return value == u"Y" ? Qt::Checked : Qt::Unchecked;
        return QVariant();
    case Qt::ToolTipRole:
        return column.kind == ColumnKind::Memo && !value.isEmpty() ? QVariant(value) : QVariant();
    case Qt::TextAlignmentRole:
        if (column.kind == ColumnKind::RowNumber)
            return QVariant(Qt::AlignRight | Qt::AlignVCenter);
        return QVariant();
    default:
        return QVariant();
    }
}

bool DataSetModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (m_readOnly || !index.isValid() || index.row() >= m_rows.size())
        return false;
    const GridColumn &column = m_columns.at(index.column());
    QString text;
    // A check toggle becomes "Y" or "N", and text is taken only for editable columns in EditRole;
    // any other role is refused.
    if (column.kind == ColumnKind::CheckBox && role == Qt::CheckStateRole)
        text = value.toInt() == Qt::Checked ? QStringLiteral("Y") : QStringLiteral("N");
    else if (role == Qt::EditRole && (flags(index) & Qt::ItemIsEditable))
        text = value.toString();
    else
        return false;
    try {
        writeCell(index.row(), index.column(), text);
        return true;
    } catch (const std::exception &error) {
        // The error goes out as a signal instead of an exception because setData runs inside the
        // view's own editing call; DataGrid receives it queued.
        emit operationFailed(messageOf(error));
        return false;
    }
}

void DataSetModel::writeCell(int row, int column, const QString &value)
{
    refuseWhenReadOnly(m_readOnly);
    const GridColumn &col = m_columns.at(column);
    // An unbound column takes the value nowhere, yet setData still reports success.
    if (!col.bound())
        return;
    // The cursor moves to the row first, which posts any pending change on the row it leaves.
    moveTo(row);
    // An editor closed without a change must not put the row into edit mode.
    if (!editing() && cellValue(row, column) == value)
        return;
    m_dataSet.Edit();
    m_dataSet.FieldByName(col.fieldName).SetAsString(value);
    scheduleRefresh();
}

Qt::ItemFlags DataSetModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags result = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // Nothing is editable while the model is read-only or the dataset is closed.
    if (m_readOnly || !index.isValid() || !m_dataSet.Active())
        return result;
    switch (m_columns.at(index.column()).kind) {
    case ColumnKind::Text:
    case ColumnKind::Memo:
    case ColumnKind::PickList:
    case ColumnKind::ComboBox:
    case ColumnKind::Lookup:
        return result | Qt::ItemIsEditable;
    case ColumnKind::CheckBox:
        return result | Qt::ItemIsUserCheckable;
    default:
        return result;
    }
}

QVariant DataSetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QVariant();
    if (orientation == Qt::Horizontal)
        return section < m_columns.size() ? m_columns.at(section).headerText() : QString();
    return QString::number(section + 1);
}

void DataSetModel::scheduleRefresh()
{
    // During an update the request is dropped, not queued, and the outermost endUpdate refreshes
    // once.
    if (m_refreshQueued || m_updateDepth > 0)
        return;
    m_refreshQueued = true;
    QMetaObject::invokeMethod(this, &DataSetModel::refresh, Qt::QueuedConnection);
}

void DataSetModel::refresh()
{
    // The flag is cleared first, so changes made during the snapshot can queue another refresh.
    m_refreshQueued = false;
    if (m_updateDepth > 0)
        return;
    takeSnapshot();
}

void DataSetModel::beginUpdate()
{
    ++m_updateDepth;
}

void DataSetModel::endUpdate()
{
    // A call at depth 0 does nothing, and only the call that brings the depth to 0 refreshes, e.g.
    // two beginUpdate calls need two endUpdate calls.
    if (m_updateDepth > 0 && --m_updateDepth == 0)
        refresh();
}

QStringList DataSetModel::fieldValues(const kgw::ClientDataSet &dataSet, const QString &fieldName)
{
    QStringList values;
    if (!dataSet.Active())
        return values;
    // Values are read from a copy, so the given dataset's cursor never moves. An inactive dataset
    // or an unknown field gives an empty list.
    kgw::ClientDataSet copy;
    copy.SetData(dataSet.GetData());
    const auto field = copy.FindField(fieldName);
    if (!field)
        return values;
    for (copy.First(); !copy.Eof(); copy.Next())
        values.append(field->AsString());
    return values;
}

void DataSetModel::takeSnapshot()
{
    QList<QStringList> rows;
    int current = -1;
    if (m_dataSet.Active()) {
        // Rows are read from a copy of the packet, so the dataset's cursor and events stay untouched; the row being
        // edited or inserted is not in the packet yet and is read live. The copy is in stored order: the editors'
        // datasets carry no index.
        kgw::ClientDataSet copy;
        try {
            copy.SetData(m_dataSet.GetData());
        } catch (const std::exception &) {
            copy.Close(); // nothing readable to show
        }
        QList<int> fields;
        for (const GridColumn &column : std::as_const(m_columns)) {
            // fields holds one field index per column and -1 where there is no field, so each row
            // gets exactly one string per column.
            const auto field = showsValue(column.kind) && column.bound() ? copy.FindField(column.fieldName) : nullptr;
            fields.append(field ? field->Index() : -1);
        }
        if (copy.Active()) {
            for (copy.First(); !copy.Eof(); copy.Next()) {
                QStringList row;
                for (int index : std::as_const(fields))
                    row.append(index >= 0 ? copy.Fields(index).AsString() : QString());
                rows.append(row);
            }
        }

        const kgw::DataSetState state = m_dataSet.State();
        // RecNo counts from 1 and snapshot rows from 0.
        current = m_dataSet.RecNo() - 1;
        if (state == kgw::DataSetState::Edit || state == kgw::DataSetState::Insert) {
            QStringList live;
            for (const GridColumn &column : std::as_const(m_columns)) {
                const auto field =
                    showsValue(column.kind) && column.bound() ? m_dataSet.FindField(column.fieldName) : nullptr;
                live.append(field ? field->AsString() : QString());
            }
            if (state == kgw::DataSetState::Insert) {
                // An inserted row is not in the copy yet, so it is spliced in at its position,
                // clamped to the row range. E.g. appending to 3 rows gives insertRow 3 and a list
                // of 4 with the live row last.
                current = std::clamp(insertRow(), 0, int(rows.size()));
                rows.insert(current, live);
            } else if (current >= 0 && current < rows.size()) {
                // An edited row replaces its stored version, so the view shows values not yet
                // posted.
                rows[current] = live;
            }
        }
        // A cursor past the end is pulled back to the last row; with no rows this gives -1.
        if (current >= rows.size())
            current = int(rows.size()) - 1;
    }

    m_currentRow = current;
    // A changed row count needs a full reset; an equal count allows announcing single cells.
    if (rows.size() != m_rows.size()) {
        beginResetModel();
        m_rows = std::move(rows);
        endResetModel();
    } else {
        // Only cells whose value changed are announced: the view puts the model's value back into any open editor
        // of an announced cell, which must not happen to text the operator is still typing.
        const QList<QStringList> previous = std::exchange(m_rows, std::move(rows));
        for (int row = 0; row < m_rows.size(); ++row) {
            for (int column = 0; column < m_columns.size(); ++column) {
                if (previous.at(row).at(column) != m_rows.at(row).at(column))
                    emit dataChanged(index(row, column), index(row, column));
            }
        }
    }
    emit refreshed();
}

// An appended row sits after the last one (the cursor is then past the end); an inserted one before the current.
int DataSetModel::insertRow() const
{
    // At Eof the new row goes after RecordCount existing rows; otherwise it goes at the current
    // 0-based position.
    return m_dataSet.Eof() ? m_dataSet.RecordCount() : m_dataSet.RecNo() - 1;
}

bool DataSetModel::editing() const
{
    const kgw::DataSetState state = m_dataSet.State();
    return state == kgw::DataSetState::Edit || state == kgw::DataSetState::Insert;
}

void DataSetModel::leaveRow()
{
    // The caller's callback runs before any pending edit or insert is posted.
    if (m_beforeLeaveRow)
        m_beforeLeaveRow();
    if (editing())
        m_dataSet.Post();
}

void DataSetModel::moveTo(int row)
{
    if (row < 0 || row >= m_rows.size())
        return;
    // Staying on the row being edited or inserted keeps its pending changes pending.
    const int here = m_dataSet.State() == kgw::DataSetState::Insert ? insertRow() : m_dataSet.RecNo() - 1;
    // Moving to the row the cursor is already on does nothing, so no post happens.
    if (row == here)
        return;
    leaveRow();
    // SetRecNo counts from 1. m_currentRow is set now so currentRow() is right before the queued
    // refresh arrives.
    m_dataSet.SetRecNo(row + 1);
    m_currentRow = row;
    scheduleRefresh();
}

void DataSetModel::first()
{
    leaveRow();
    m_dataSet.First();
    scheduleRefresh();
}

void DataSetModel::prior()
{
    leaveRow();
    m_dataSet.Prior();
    scheduleRefresh();
}

void DataSetModel::next()
{
    leaveRow();
    m_dataSet.Next();
    scheduleRefresh();
}

void DataSetModel::last()
{
    leaveRow();
    m_dataSet.Last();
    scheduleRefresh();
}

void DataSetModel::setReadOnly(bool readOnly)
{
    if (readOnly == m_readOnly)
        return;
    m_readOnly = readOnly;
    scheduleRefresh(); // the navigator follows the refresh
}

void DataSetModel::append()
{
    refuseWhenReadOnly(m_readOnly);
    leaveRow();
    m_dataSet.Append();
    scheduleRefresh();
}

void DataSetModel::deleteCurrent()
{
    refuseWhenReadOnly(m_readOnly);
    if (m_beforeLeaveRow)
        m_beforeLeaveRow();
    // A row being inserted is dropped; a row being edited loses its pending edit together with the row.
    const kgw::DataSetState state = m_dataSet.State();
    if (state == kgw::DataSetState::Insert) {
        m_dataSet.Cancel();
    } else {
        if (state == kgw::DataSetState::Edit)
            m_dataSet.Cancel();
        // Delete is called only when rows exist, so an empty dataset is left alone.
        if (m_dataSet.RecordCount() > 0)
            m_dataSet.Delete();
    }
    scheduleRefresh();
}

void DataSetModel::edit()
{
    refuseWhenReadOnly(m_readOnly);
    m_dataSet.Edit();
    scheduleRefresh();
}

void DataSetModel::post()
{
    // Post and cancel touch the dataset only in Edit or Insert state, but they always refresh.
    if (editing())
        m_dataSet.Post();
    scheduleRefresh();
}

void DataSetModel::cancel()
{
    if (editing())
        m_dataSet.Cancel();
    scheduleRefresh();
}

} // namespace kgw::ui
