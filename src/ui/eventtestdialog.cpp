/*
 * Turns the JSON result of a dry run into a table an operator can read. TestMappingOnEvent asks
 * for a direction and tracking id, reads the editor's field mappings, runs DryRunEditedMapping
 * under a wait cursor, and opens TEventTestDialog with the run and the column order taken from
 * those same mappings. The dialog flattens the result's mappings into Line records, one per row
 * inserted, updated, deleted or passed over. It gathers their column names, ranks them by the
 * mapping order, and fills a read-only table under a summary of the run. A std::exception from
 * reading the mappings or from the dry run is shown as an editor error, and the dialog does not
 * open.
 */
#include "eventtestdialog.h"

#include "config/error.h"
#include "dataset/clientdataset.h"
#include "editorerrors.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace kgw::ui {

namespace {

// Null and undefined show as NULL. Numbers use 17 significant digits so a double shows in full: 42
// shows as 42, and 0.1 as 0.10000000000000001. Booleans show as true or false, and anything else
// goes through toString, which gives an empty string for arrays and objects.
QString cellText(const QJsonValue &value)
{
    if (value.isNull() || value.isUndefined())
        return QStringLiteral("NULL");
    if (value.isDouble())
        return QString::number(value.toDouble(), 'g', 17);
    if (value.isBool())
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return value.toString();
}

// One table row of the dialog: the action caption, the entry's table, the cells keyed by column
// name, and a note that only passed-over rows fill, with their reason.
struct Line {
    QString action;
    QString table;
    QMap<QString, QString> cells;
    QString note;
};

// For each mappings entry in turn, its inserted rows come first, then updated, then deleted, then
// skipped rows, and each becomes a Line carrying the entry's table. A key that is missing or not
// an array yields no rows, so an entry with nothing to do adds no line.
QList<Line> linesOf(const QJsonObject &result)
{
    QList<Line> lines;
    for (const QJsonValue &value : result.value(QStringLiteral("mappings")).toArray()) {
        const QJsonObject entry = value.toObject();
        const QString table = entry.value(QStringLiteral("table")).toString();
        for (const QJsonValue &row : entry.value(TEventTestDialog::tr("insert")).toArray()) {
            Line line{TEventTestDialog::tr("insert"), table, {}, {}};
            const QJsonObject values = row.toObject();
            for (auto it = values.begin(); it != values.end(); ++it)
                line.cells.insert(it.key(), cellText(it.value()));
            lines << line;
        }
        for (const QJsonValue &row : entry.value(TEventTestDialog::tr("update")).toArray()) {
            Line line{TEventTestDialog::tr("update"), table, {}, {}};
            const QJsonObject change = row.toObject();
            // An update's cells start with its key columns as plain values.
            const QJsonObject key = change.value(QStringLiteral("key")).toObject();
            for (auto it = key.begin(); it != key.end(); ++it)
                line.cells.insert(it.key(), cellText(it.value()));
            // Each column in after then shows as before → after, replacing a key cell of the same
            // name because QMap::insert overwrites. For example, before price 10 and after price
            // 12 give "10 → 12"; a column absent from before gives "NULL → 12".
            const QJsonObject before = change.value(QStringLiteral("before")).toObject();
            const QJsonObject after = change.value(QStringLiteral("after")).toObject();
            for (auto it = after.begin(); it != after.end(); ++it)
                line.cells.insert(it.key(),
                                  cellText(before.value(it.key())) + QStringLiteral(" → ") + cellText(it.value()));
            lines << line;
        }
        for (const QJsonValue &row : entry.value(TEventTestDialog::tr("delete")).toArray()) {
            Line line{TEventTestDialog::tr("delete"), table, {}, {}};
            const QJsonObject values = row.toObject();
            for (auto it = values.begin(); it != values.end(); ++it)
                line.cells.insert(it.key(), cellText(it.value()));
            lines << line;
        }
        // Skipped entries wrap their values under row and give the reason that fills the Reason
        // column.
        for (const QJsonValue &row : entry.value(QStringLiteral("skipped")).toArray()) {
            const QJsonObject skipped = row.toObject();
            Line line{
                TEventTestDialog::tr("passed over"), table, {}, skipped.value(QStringLiteral("reason")).toString()};
            const QJsonObject values = skipped.value(QStringLiteral("row")).toObject();
            for (auto it = values.begin(); it != values.end(); ++it)
                line.cells.insert(it.key(), cellText(it.value()));
            lines << line;
        }
    }
    return lines;
}

// What the table below shows is a test: it says what would be written, and that nothing was.
QString summary(const DryRun &run, bool anyLine)
{
    const QJsonObject &result = run.result;
    const QString number = result.value(QStringLiteral("lab_order_number")).toString();
    // A direction of kovra reads as Kovra, and any other value, a missing one included, reads as
    // Gateway. A missing track_id shows as 0.
    const QString row = TEventTestDialog::tr("%1 tracking row %2")
                            .arg(result.value(QStringLiteral("direction")).toString() == QLatin1String("kovra")
                                     ? QStringLiteral("Kovra")
                                     : QStringLiteral("Gateway"))
                            .arg(result.value(QStringLiteral("track_id")).toInteger());
    const QString which = number.isEmpty() ? TEventTestDialog::tr("%1, no lab order number").arg(row)
                                           : TEventTestDialog::tr("%1, lab order number %2").arg(row, number);
    QString text =
        anyLine ? TEventTestDialog::tr("%1: the rows below would be written (a test: nothing was written).").arg(which)
                : TEventTestDialog::tr("%1: nothing would be written.").arg(which);
    // An incomplete run appends the result's error as the reason the row stays pending. A
    // completed run mentions marking only when the result carries a mark object; otherwise nothing
    // is added.
    if (!run.completed)
        text +=
            TEventTestDialog::tr("\nThe row would stay pending: ") + result.value(QStringLiteral("error")).toString();
    else if (result.value(QStringLiteral("mark")).isObject())
        text += TEventTestDialog::tr("\nThe row would then be marked done.");
    return text;
}

// The columns as the field mappings name them, gateway columns first, then Kovra columns (a write-back's rows go to
// Kovra): the table shows them in mapping order. Unreadable field mappings give no order.
QStringList mappingColumnOrder(const QByteArray &fieldMappings)
{
    QStringList order;
    try {
        ClientDataSet fields;
        fields.SetData(fieldMappings);
        // Two passes over the same rows: all target names first, then all source names, so a
        // column named on both sides keeps its target position. Repeats are dropped
        // case-insensitively and the first spelling is kept.
        for (const QString &name : {QStringLiteral("targetFieldName"), QStringLiteral("srcFieldName")}) {
            for (fields.First(); !fields.Eof(); fields.Next()) {
                const QString column = fields.FieldByName(name).AsString().trimmed();
                if (!column.isEmpty() && !order.contains(column, Qt::CaseInsensitive))
                    order << column;
            }
        }
    } catch (const std::exception &) {
    }
    return order;
}

// The direction and tracking id to test on; false when the operator cancels.
bool askTrackingRow(QWidget *parent, Direction &direction, qint64 &trackId)
{
    // The question lives on the stack. The widgets parented to it are read after exec returns and
    // before it goes out of scope.
    QDialog ask(parent);
    ask.setObjectName(QStringLiteral("AskTrackingRow"));
    ask.setWindowTitle(TEventTestDialog::tr("Test on event"));
    auto *side = new QComboBox(&ask);
    side->setObjectName(QStringLiteral("cbDirection"));
    side->addItem(TEventTestDialog::tr("Kovra lab_lis_track (order to the gateway)"));
    side->addItem(TEventTestDialog::tr("Gateway login_lab_lis_track (results to Kovra)"));
    auto *id = new QLineEdit(&ask);
    id->setObjectName(QStringLiteral("edTrackId"));
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &ask);
    auto *form = new QFormLayout(&ask);
    form->addRow(TEventTestDialog::tr("Tracking table"), side);
    form->addRow(QStringLiteral("lab_lis_track_id"), id);
    form->addRow(buttons);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &ask, &QDialog::reject);
    // OK accepts only when the trimmed text parses as a 64-bit integer: " 42 " passes, while ""
    // and "12a" fail. On failure the error shows and the dialog stays open. trackId then holds the
    // 0 from the failed parse, which a cancel leaves unused.
    QObject::connect(buttons, &QDialogButtonBox::accepted, &ask, [&] {
        bool ok = false;
        trackId = id->text().trimmed().toLongLong(&ok);
        if (!ok) {
            showEditorError(&ask, TEventTestDialog::tr("'%1' is not a tracking id (a whole number)").arg(id->text()));
            return;
        }
        ask.accept();
    });
    if (ask.exec() != QDialog::Accepted)
        return false;
    // Index 0 is the first item, the Kovra tracking table. The direction is read only when the
    // question was accepted.
    direction = side->currentIndex() == 0 ? Direction::Kovra : Direction::Gateway;
    return true;
}

} // namespace

TEventTestDialog::TEventTestDialog(const DryRun &run, const QStringList &columnOrder, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("EventTestDialog"));
    setWindowTitle(TEventTestDialog::tr("Test on event"));
    resize(900, 400);

    const QList<Line> lines = linesOf(run.result);
    // Columns are gathered in first-seen order across all lines. The match is case-sensitive here,
    // so ID and id become two columns.
    QStringList columns;
    for (const Line &line : lines) {
        for (const QString &column : line.cells.keys()) {
            if (!columns.contains(column))
                columns << column;
        }
    }
    // Columns the field mappings name come in their order, any others after them.
    const auto rank = [&columnOrder](const QString &column) {
        // An exact match wins, then a case-insensitive one, and any column not named ranks after
        // all that are. The stable sort keeps those unnamed ones in first-seen order. For example,
        // with order [id, name] and seen [note, Name, id], the ranks are 2, 1, 0, giving id, Name,
        // note.
        const qsizetype at = columnOrder.indexOf(column);
        if (at >= 0)
            return at;
        for (qsizetype i = 0; i < columnOrder.size(); ++i) {
            if (columnOrder[i].compare(column, Qt::CaseInsensitive) == 0)
                return i;
        }
        return columnOrder.size();
    };
    std::stable_sort(columns.begin(), columns.end(),
                     [&rank](const QString &a, const QString &b) { return rank(a) < rank(b); });
    // Besides the data there are three fixed columns: Action and Table before it, and Reason after
    // it. Data column i lands at i + 2, and Reason at columns.size() + 2.
    m_table = new QTableWidget(int(lines.size()), int(columns.size()) + 3, this);
    m_table->setObjectName(QStringLiteral("tblWouldWrite"));
    m_table->setHorizontalHeaderLabels(QStringList{TEventTestDialog::tr("Action"), TEventTestDialog::tr("Table")} +
                                       columns + QStringList{TEventTestDialog::tr("Reason")});
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->verticalHeader()->hide();
    for (int row = 0; row < lines.size(); ++row) {
        const Line &line = lines[row];
        m_table->setItem(row, 0, new QTableWidgetItem(line.action));
        m_table->setItem(row, 1, new QTableWidgetItem(line.table));
        for (int column = 0; column < columns.size(); ++column)
            m_table->setItem(row, column + 2, new QTableWidgetItem(line.cells.value(columns[column])));
        m_table->setItem(row, int(columns.size()) + 2, new QTableWidgetItem(line.note));
    }
    m_table->resizeColumnsToContents();

    // The summary says rows would be written whenever any line exists, passed-over lines included.
    auto *heading = new QLabel(summary(run, !lines.isEmpty()), this);
    heading->setObjectName(QStringLiteral("lbSummary"));
    heading->setWordWrap(true);
    auto *close = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // The Close button emits rejected, so the dialog ends through reject.
    connect(close, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(heading);
    layout->addWidget(m_table, 1);
    layout->addWidget(close);
}

void TestMappingOnEvent(QWidget *parent, const QString &source, const QString &target,
                        const std::function<QByteArray()> &fieldMappings)
{
    Direction direction = Direction::Kovra;
    qint64 trackId = 0;
    // A cancelled question ends here, before fieldMappings is called.
    if (!askTrackingRow(parent, direction, trackId))
        return;
    try {
        // The mappings are read before the wait cursor is set, so a throw from fieldMappings needs
        // no cursor restore. The same bytes feed both the dry run and the column order.
        const QByteArray fields = fieldMappings();
        QApplication::setOverrideCursor(Qt::WaitCursor);
        const DryRun run = DryRunEditedMapping(direction, trackId, source, target, fields);
        // The cursor is restored before the modal dialog opens, so the operator does not see a
        // wait cursor over the result.
        QApplication::restoreOverrideCursor();
        TEventTestDialog shown(run, mappingColumnOrder(fields), parent);
        shown.exec();
    } catch (const std::exception &e) {
        // The throw may come before setOverrideCursor or after the restore, for example from the
        // dialog, so the cursor is restored only while an override is active.
        if (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
        showEditorError(parent, messageOf(e));
    }
}

} // namespace kgw::ui
