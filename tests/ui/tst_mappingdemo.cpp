// The demo's whole mapping built in the editors alone, as an operator would: tables typed into the tables editor,
// field mappings generated, pruned and adjusted in the fields editor, track rows added, a condition typed into the
// SQL editor. Exported with kovragw-ctl it must equal the demo's mapping JSON, and a Kovra-to-gateway pass on it
// must move a lab order.

#include "editortest.h"
#include "engine/passes/kovrapass.h"
#include "programfolder.h"
#include "testdb.h"
#include "ui/mappingfieldsform.h"
#include "ui/mappingtablesform.h"
#include "ui/navigatorbar.h"
#include "ui/sqlpopupform.h"

#include <Qsci/qsciscintilla.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QToolButton>

using namespace kgw;
using namespace kgw::ui;
using namespace editortest;

namespace {

// Both names go into the schema script's placeholders and into the program folder's config, so the
// editors, kovragw-ctl and the Kovra pass all work on the same pair of databases.
const QString KovraDb = u"kgw_eddemo_kovra"_qs;
const QString GatewayDb = u"kgw_eddemo_gateway"_qs;

// One row for the Track Transfer or Track ASync grid; addTrack writes the four strings into the
// Track, TrackType, TrackEnable and TrackValue cells, and only "Y" in enable ticks the box.
struct TrackPlan {
    QString track, type, enable, value; // a null value is never typed
};

// The changes made to one field mapping row. editFields applies them in this order: the optional
// row added at the end, then the target, Async, TransferType and TransferFixSTRValue, then the
// transfer track rows and the async track rows, with that row current.
struct FieldEdit {
    QString source; // the field mapping row, by its Kovra column
    QString target; // a gateway column picked by hand; null keeps the generated one
    bool async = false;
    bool track = false; // TransferType "Track"
    QString fixText;    // TransferFixSTRValue; null when not typed
    bool added = false; // a row the operator adds at the end by hand
    // transfer rows go into the Track Transfer grid and async_ rows into the Track ASync grid,
    // each inserted and posted in list order.
    QList<TrackPlan> transfer, async_;
};

// Async is always ticked, so callers only choose the target (QString() keeps the generated one),
// the Track transfer type and the fixText.
FieldEdit fieldEdit(const QString &source, const QString &target, bool track = false, const QString &fixText = {})
{
    FieldEdit edit;
    edit.source = source;
    edit.target = target;
    edit.async = true; // every column the operator touches here flows back from the gateway
    edit.track = track;
    edit.fixText = fixText;
    return edit;
}

// demoTables fills this by aggregate initialisation, so the order of members is the order of the
// values there. A null condition means the SQL editor is never opened for that row.
struct TablePlan {
    QString source, target, syncType, condition;
    // When set, Clear None Map Field is pressed right after Auto Generate, which removes the
    // generated rows whose target is null or blank, before any drop or edit is applied.
    bool clearUnmapped;
    QStringList drop; // generated rows the operator deletes
    QList<FieldEdit> edits;
};

// Keeps only the Error pane lines, so that a pass which moves nothing can name its errors in the
// failure message at the end of the demo test; lines for other panes are dropped here.
class SilentHost : public LogOnlyPassHost {
public:
    QStringList errors;
    void logLine(LogPane pane, const QString &line) override
    {
        if (pane == LogPane::Error)
            errors << line;
    }
};

// The button must be enabled before it is clicked, so an action the editor refuses fails the test
// at once instead of doing nothing. settle afterwards lets the grid catch up before currentRow or
// the model is read again.
void clickNav(DataGrid *grid, const char *name)
{
    QToolButton *button = grid->navigator()->button(QString::fromLatin1(name));
    QVERIFY2(button->isEnabled(), name);
    QTest::mouseClick(button, Qt::LeftButton);
    settle(grid);
}

// Goes through the model with CheckStateRole, as a click on the box would, and asserts that the
// model accepted the value.
void check(DataGrid *grid, int row, const QString &column, bool checked)
{
    DataSetModel *model = grid->model();
    QVERIFY(model->setData(model->index(row, grid->columnIndex(column)), checked ? Qt::Checked : Qt::Unchecked,
                           Qt::CheckStateRole));
}

// Compares the text each row displays in the column and returns the first match, or -1 when no row
// matches; callers assert that the result is not negative.
int rowOf(DataGrid *grid, const QString &column, const QString &value)
{
    for (int row = 0; row < grid->model()->rowCount(); ++row) {
        if (grid->model()->text(row, column) == value)
            return row;
    }
    return -1;
}

// prefix selects the grid's column names: cxGridDBTableView1 for the transfer grid and
// cxGridDBTableView2 for the async grid.
void addTrack(DataGrid *grid, const QString &prefix, const TrackPlan &plan)
{
    clickNav(grid, "navInsert");
    // The row is taken from currentRow because navInsert makes the new row current.
    const int row = grid->model()->currentRow();
    setCell(grid, row, prefix + u"Track"_qs, plan.track);
    setCell(grid, row, prefix + u"TrackType"_qs, plan.type);
    if (plan.enable == u"Y")
        check(grid, row, prefix + u"TrackEnable"_qs, true); // "N" is what an untouched box stores
    if (!plan.value.isNull())
        setCell(grid, row, prefix + u"TrackValue"_qs, plan.value);
    // Each row is posted before the next insert, so every planned row is written to the current
    // field mapping's track data in list order.
    clickNav(grid, "navPost");
}

// What the operator does in the fields editor for one table mapping.
void editFields(TformMappingFields *dialog, const TablePlan &plan)
{
    // The fields grid names its columns with this prefix followed by the field name, e.g.
    // grdFieldsDBTableView1srcFieldName.
    const QString p = u"grdFieldsDBTableView1"_qs;
    DataGrid *fields = dialog->fieldsGrid();
    // With confirmation off, navDelete raises no modal question that would block the test.
    for (DataGrid *grid : {fields, dialog->transferGrid(), dialog->asyncGrid()})
        grid->navigator()->setConfirmDelete(false);
    // No answer is set up for a Replace question here, so this relies on the table mapping row
    // having just been inserted with no field mappings yet.
    QTest::mouseClick(dialog->findChild<QPushButton *>(u"btnGen"_qs), Qt::LeftButton);
    if (plan.clearUnmapped)
        QTest::mouseClick(dialog->findChild<QPushButton *>(u"btnClearNoneLinkField"_qs), Qt::LeftButton);
    // The grid must show the generated and cleared rows before rowOf scans its model.
    settle(fields);
    for (const QString &name : plan.drop) {
        const int row = rowOf(fields, p + u"srcFieldName"_qs, name);
        QVERIFY2(row >= 0, qPrintable(name));
        // Making the row current in the view is what selects the record that navDelete removes.
        // Column 1 is used because column 0 is the row number column.
        fields->view()->setCurrentIndex(fields->model()->index(row, 1));
        clickNav(fields, "navDelete");
    }
    for (const FieldEdit &edit : plan.edits) {
        // An added row gets its source as target too, its three boxes unticked and Data for both
        // types. Once posted it is found again below by name, like a generated row.
        if (edit.added) {
            clickNav(fields, "navInsert");
            const int row = fields->model()->currentRow();
            setCell(fields, row, p + u"srcFieldName"_qs, edit.source);
            setCell(fields, row, p + u"targetFieldName"_qs, edit.source);
            for (const char *flag : {"Acheck", "TransferIsFixValue", "AsyncFixSTRValue"})
                check(fields, row, p + QString::fromLatin1(flag), false);
            setCell(fields, row, p + u"TransferType"_qs, u"Data"_qs);
            setCell(fields, row, p + u"AsyncType"_qs, u"Data"_qs);
            clickNav(fields, "navPost");
        }
        const int row = rowOf(fields, p + u"srcFieldName"_qs, edit.source);
        QVERIFY2(row >= 0, qPrintable(edit.source));
        // The row must be current before its track rows are added, because the track grids show
        // and store the tracks of the current field mapping.
        fields->view()->setCurrentIndex(fields->model()->index(row, 1));
        settle(fields);
        if (!edit.target.isNull())
            setCell(fields, row, p + u"targetFieldName"_qs, edit.target);
        // Async is only ever ticked here, never cleared.
        if (edit.async)
            check(fields, row, p + u"Async"_qs, true);
        if (edit.track)
            setCell(fields, row, p + u"TransferType"_qs, u"Track"_qs);
        if (!edit.fixText.isNull())
            setCell(fields, row, p + u"TransferFixSTRValue"_qs, edit.fixText);
        // The transfer grid is settled so it shows the new current row's tracks before addTrack
        // inserts into it.
        settle(dialog->transferGrid());
        for (const TrackPlan &track : edit.transfer)
            addTrack(dialog->transferGrid(), u"cxGridDBTableView1"_qs, track);
        for (const TrackPlan &track : edit.async_)
            addTrack(dialog->asyncGrid(), u"cxGridDBTableView2"_qs, track);
    }
    // OK closes the fields editor and returns its field packet. The onNextModal callback only sets
    // edited after this returns.
    QTest::mouseClick(dialog->findChild<QPushButton *>(u"btnOK"_qs), Qt::LeftButton);
}

// The three table mappings in the order they are inserted in the tables editor. The export is
// compared with the demo JSON, so the order, the sync types and every edit must match it: lab_head
// and lab_order sync by Track, lab_items by Data with a condition.
QList<TablePlan> demoTables()
{
    FieldEdit receiveNumber = fieldEdit(u"lab_receive_number"_qs, QString());
    FieldEdit confirmReport = fieldEdit(u"confirm_report"_qs, QString(), true);
    // This ORDER-ENTRY row has value N, and N is what the end of the test expects in the gateway's
    // lab_head.confirm_report after an ORDER-ENTRY track is processed.
    confirmReport.transfer = {{u"ORDER-ENTRY"_qs, u"FixValue"_qs, u"Y"_qs, u"N"_qs}};
    confirmReport.async_ = {{u"ORDER-REPORT"_qs, u"FixValue"_qs, u"Y"_qs, u"Y"_qs},
                            {u"ORDER-CANCEL"_qs, u"FixValue"_qs, u"N"_qs, u"N"_qs}};
    FieldEdit result = fieldEdit(u"lab_order_result"_qs, QString());
    // The Kovra and gateway names differ, so the target is picked by hand.
    FieldEdit normal = fieldEdit(u"lab_items_normal_value_ref"_qs, u"normal_value"_qs);
    // The demo lists confirm last: the operator deletes the generated row and adds it again at the end.
    FieldEdit confirm = fieldEdit(u"confirm"_qs, QString(), true, u"ยืนยันผล"_qs);
    confirm.added = true;
    // A Command row with a null value, so its TrackValue cell is never typed.
    confirm.transfer = {{u"ORDER-ENTRY"_qs, u"FixValue"_qs, u"Y"_qs, u"N"_qs},
                        {u"ORDER-CANCEL"_qs, u"Command"_qs, u"Y"_qs, QString()}};
    confirm.async_ = {{u"ORDER-REPORT"_qs, u"FixValue"_qs, u"Y"_qs, u"Y"_qs},
                      {u"ORDER-ACCEPT"_qs, u"FixValue"_qs, u"Y"_qs, u"N"_qs}};
    // Each entry is source, target, sync type, condition, clearUnmapped, the rows to drop and the
    // field edits. lab_order keeps its unmapped rows.
    return {
        {u"lab_head"_qs,
         u"lab_head"_qs,
         u"Track"_qs,
         QString(),
         true,
         {u"form_name"_qs, u"report_date"_qs},
         {receiveNumber, confirmReport}},
        {u"lab_items"_qs, u"lab_items"_qs, u"Data"_qs, u"where lab_items_code > 0"_qs, true, {}, {}},
        {u"lab_order"_qs, u"lab_order"_qs, u"Track"_qs, QString(), false, {u"confirm"_qs}, {result, normal, confirm}},
    };
}

// Reads the schema script from the source tree, puts in the two database names, strips whole-line
// comments, splits it into statements and runs each. For "CREATE TABLE a (x INT);\n-- note\nINSERT
// INTO a VALUES (1);\n" the comment line goes first, and the split then yields the CREATE and the
// INSERT.
void loadSchema()
{
    QFile file(qEnvironmentVariable("KGW_SOURCE_DIR") + u"/scripts/demo-data/schema.sql"_qs);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QString sql = QString::fromUtf8(file.readAll());
    sql.replace(u"@KOVRA_DB@"_qs, KovraDb).replace(u"@GATEWAY_DB@"_qs, GatewayDb);
    // Removing comment lines before the split means a semicolon at the end of a comment cannot cut
    // a statement, and comment text never reaches db.exec.
    sql.remove(QRegularExpression(u"^--[^\n]*\n"_qs, QRegularExpression::MultilineOption));
    kgwtest::TestDb db;
    // The connection sends and receives utf8mb4, so non-ASCII text in the script reaches the
    // server as UTF-8.
    db.exec(u"SET NAMES utf8mb4"_qs);
    // A statement ends at a semicolon followed by whitespace that ends in a newline, so a
    // semicolon inside a line does not split it.
    for (const QString &statement : sql.split(QRegularExpression(u";\\s*\\n"_qs), Qt::SkipEmptyParts)) {
        // SkipEmptyParts drops only empty pieces, so pieces made only of whitespace are skipped
        // here.
        if (!statement.trimmed().isEmpty())
            db.exec(statement);
    }
}

} // namespace

class TestMappingDemo : public QObject {
    Q_OBJECT
private slots:
    void demoMappingFromTheEditors();
};

// The mapping is built in the tables editor row by row: for each plan a row is inserted and
// filled, the fields editor is opened from its cell button, and the SQL editor is opened when
// there is a condition. The result is then exported and compared with the demo JSON, and a lab
// order is moved by a Kovra pass.
void TestMappingDemo::demoMappingFromTheEditors()
{
    // The schema has to exist first, because the fields editor reads the column lists of both
    // tables from these databases.
    loadSchema();
    kgwtest::ProgramFolder folder;
    folder.writeConfig(KovraDb, GatewayDb);
    // Without the connectors, the fields editor cannot read column lists and opens read-only.
    folder.installConnectors();

    TformMappingTables tables;
    tables.show();
    DataGrid *grid = tables.grid();
    settle(grid);
    const QString p = u"cxGrid1DBTableView1"_qs;
    for (const TablePlan &plan : demoTables()) {
        clickNav(grid, "navInsert");
        const int row = grid->model()->currentRow();
        setCell(grid, row, p + u"table_src_name"_qs, plan.source);
        setCell(grid, row, p + u"table_target_name"_qs, plan.target);
        setCell(grid, row, p + u"SyncType"_qs, plan.syncType);
        check(grid, row, p + u"activate"_qs, true);

        bool edited = false;
        // The callback is registered before the click, because the fields editor opens modally
        // from the cell button and only the callback closes it.
        onNextModal(
            [&](QWidget *modal) {
                auto *dialog = qobject_cast<TformMappingFields *>(modal);
                QVERIFY(dialog);
                editFields(dialog, plan);
                edited = true;
            },
            &tables);
        clickCellButton(grid, row, p + u"Column2"_qs);
        // Fails with the table's name when the fields editor never opened.
        QVERIFY2(edited, qPrintable(plan.source));

        if (!plan.condition.isNull()) {
            onNextModal(
                [&](QWidget *modal) {
                    auto *editor = qobject_cast<TFormSQLPopUp *>(modal);
                    QVERIFY(editor);
                    // The condition is set on the Scintilla editor directly and accepted with OK,
                    // as typing and confirming would do.
                    editor->editor()->setText(plan.condition);
                    QTest::mouseClick(editor->findChild<QPushButton *>(u"btnOK"_qs), Qt::LeftButton);
                },
                &tables);
            clickCellButton(grid, row, p + u"srcCondition"_qs);
        }
        settle(grid);
    }
    // OK on the tables editor stores the whole mapping, which is what kovragw-ctl then exports.
    QTest::mouseClick(tables.findChild<QPushButton *>(u"btnOK"_qs), Qt::LeftButton);
    QCOMPARE(tables.result(), int(QDialog::Accepted));

    // The export equals the demo's mapping; a condition typed in the SQL editor is stored with its line break.
    QProcess ctl;
    // Runs the command-line export and waits up to 60 seconds; a timeout or a non-zero exit fails
    // before any comparison.
    ctl.start(qEnvironmentVariable("KGW_BIN_DIR") + u"/kovragw-ctl"_qs, {u"mapping"_qs, u"export"_qs});
    QVERIFY(ctl.waitForFinished(60000));
    QCOMPARE(ctl.exitCode(), 0);
    const QJsonDocument exported = QJsonDocument::fromJson(ctl.readAllStandardOutput());
    QFile demoFile(qEnvironmentVariable("KGW_SOURCE_DIR") + u"/scripts/demo-data/mapping.json"_qs);
    QVERIFY(demoFile.open(QIODevice::ReadOnly));
    QJsonObject demo = QJsonDocument::fromJson(demoFile.readAll()).object();
    QJsonArray demoTables = demo.value(u"tables"_qs).toArray();
    // Each string srcCondition in the demo JSON that does not already end in CRLF gets one
    // appended: "where lab_items_code > 0" becomes "where lab_items_code > 0\r\n". Null or absent
    // conditions are left as they are. The modified copies are written back with replace and
    // insert.
    for (int i = 0; i < demoTables.size(); ++i) {
        QJsonObject table = demoTables.at(i).toObject();
        const QJsonValue condition = table.value(u"srcCondition"_qs);
        if (condition.isString() && !condition.toString().endsWith(u"\r\n"_qs))
            table.insert(u"srcCondition"_qs, condition.toString() + u"\r\n"_qs);
        demoTables.replace(i, table);
    }
    demo.insert(u"tables"_qs, demoTables);
    // The whole objects are compared, so any extra, missing or reordered table or field row fails.
    if (exported.object() != demo) {
        QFile dump(qEnvironmentVariable("KGW_DUMP_MAPPING"));
        // When KGW_DUMP_MAPPING is unset the file name is empty and nothing is written; otherwise
        // the export is saved there for inspection.
        if (!dump.fileName().isEmpty() && dump.open(QIODevice::WriteOnly))
            dump.write(exported.toJson());
        QFAIL("the mapping made in the editors differs from the demo's");
    }

    // A lab order entered in Kovra reaches the gateway on the next pass.
    kgwtest::TestDb kovra(KovraDb);
    kovra.exec(u"SET NAMES utf8mb4"_qs);
    // One lab order, 4321, is inserted in Kovra with two lab_order rows.
    kovra.exec(u"INSERT INTO lab_head (lab_order_number, vn, hn, order_date, order_time, doctor_code) VALUES "
               "(4321, '690101000001', '000012345', CURDATE(), CURTIME(), 'D001')"_qs);
    kovra.exec(u"INSERT INTO lab_order (lab_order_number, lab_items_code, lab_items_normal_value_ref) VALUES "
               "(4321, 101, '70-100'), (4321, 102, '4.0-6.0')"_qs);
    // The track row is queued with its last column '0'; the final check expects gateway_flag to
    // read '1' once the pass has handled it.
    kovra.exec(u"INSERT INTO lab_lis_track VALUES (1, '4321', 'ORDER-ENTRY', NOW(), '0')"_qs);
    SilentHost host;
    host.FConnectionReady = true;
    ProcessKovraTracks(host);
    kgwtest::TestDb gateway(GatewayDb);
    // The errors the pass logged become the failure message if the head row did not arrive.
    QVERIFY2(gateway.scalar(u"SELECT COUNT(*) FROM lab_head WHERE lab_order_number = 4321"_qs).toInt() == 1,
             qPrintable(host.errors.join(u'\n')));
    QCOMPARE(gateway.scalar(u"SELECT vn FROM lab_head WHERE lab_order_number = 4321"_qs).toString(),
             u"690101000001"_qs);
    QCOMPARE(gateway.scalar(u"SELECT confirm_report FROM lab_head WHERE lab_order_number = 4321"_qs).toString(),
             u"N"_qs);
    // Both lab_order rows must arrive with confirm N, the value of the ORDER-ENTRY transfer track
    // row planned for confirm.
    QCOMPARE(
        gateway.scalar(u"SELECT COUNT(*) FROM lab_order WHERE lab_order_number = 4321 AND confirm = 'N'"_qs).toInt(),
        2);
    QCOMPARE(kovra.scalar(u"SELECT gateway_flag FROM lab_lis_track WHERE lab_lis_track_id = 1"_qs).toString(), u"1"_qs);
}

QTEST_MAIN(TestMappingDemo)
#include "tst_mappingdemo.moc"
