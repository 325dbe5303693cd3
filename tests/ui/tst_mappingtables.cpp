// The tables editor on a real gwdata.data in a temporary program folder: the Active header, conditions through the
// SQL editor, the fields editor round trip against the harness MariaDB, OK and Cancel, and broken files.

#include "editortest.h"
#include "mapping/mappingjson.h"
#include "programfolder.h"
#include "testdb.h"
#include "ui/mainapplicationform.h"
#include "ui/mappingfieldsform.h"
#include "ui/mappingtablesform.h"
#include "ui/navigatorbar.h"
#include "ui/sqlpopupform.h"

#include <Qsci/qsciscintilla.h>

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QToolButton>

using namespace kgw;
using namespace kgw::ui;
using namespace editortest;

namespace {

// Rows passed to writeStore are positional against this list. A shorter row leaves its trailing
// columns empty, for example a four-value row has no srcCondition and no mapping_fields.
const QStringList TableColumns = {u"table_src_name"_qs, u"table_target_name"_qs, u"activate"_qs,
                                  u"SyncType"_qs,       u"srcCondition"_qs,      u"mapping_fields"_qs};
const QString KovraDb = u"kgw_edtables_kovra"_qs;
const QString GatewayDb = u"kgw_edtables_gateway"_qs;

// Returns an empty array when the file cannot be opened, so a missing file compares as empty
// bytes.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A failing QVERIFY here returns only from this helper, not from the calling test.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

void click(QWidget *parent, const QString &name)
{
    // Only direct children are searched, so the named button must be parented to `parent` itself
    // and not to a nested widget.
    auto *button = parent->findChild<QPushButton *>(name, Qt::FindDirectChildrenOnly);
    QVERIFY2(button, qPrintable(name));
    QTest::mouseClick(button, Qt::LeftButton);
}

} // namespace

class TestMappingTables : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void gridColumns();
    void activeHeaderInvertsEveryRow();
    void activeHeaderOnEmptyGrid();
    void okWithoutFileCreatesTheStore();
    void cancelAsksBeforeDiscarding_data();
    void cancelAsksBeforeDiscarding();
    void conditionGoesThroughLines_data();
    void conditionGoesThroughLines();
    void fieldsEditorRoundTrip();
    void columnReadErrorKeepsTheRow_data();
    void columnReadErrorKeepsTheRow();
    void unreadableFileIsLeftAlone();
    void unwritableFileKeepsTheDialogOpen();
    void exportWritesWhatTheToolWould();
    void importReplacesTheRowsUntilOk();
    void mainWindowOpensTheEditor();

private:
    void writeStore(const QList<QVariantList> &rows);
    std::unique_ptr<TformMappingTables> openEditor();
    std::unique_ptr<kgwtest::ProgramFolder> m_folder;
    QString m_store;
};

// The fields editor reads its column lists from these tables. Source lab_head has lab_order_number
// and vn, while gateway LAB_HEAD has only lab_order_number, and fieldsEditorRoundTrip depends on
// that difference.
void TestMappingTables::initTestCase()
{
    kgwtest::TestDb db;
    db.recreateDatabase(KovraDb);
    db.exec(u"CREATE TABLE lab_head (lab_order_number INT NOT NULL PRIMARY KEY, vn VARCHAR(13))"_qs);
    db.recreateDatabase(GatewayDb);
    db.exec(u"CREATE TABLE LAB_HEAD (lab_order_number INT NOT NULL PRIMARY KEY)"_qs);
}

// Each test gets a new program folder with no gwdata.data until writeStore runs, which
// okWithoutFileCreatesTheStore depends on.
void TestMappingTables::init()
{
    m_folder = std::make_unique<kgwtest::ProgramFolder>();
    m_folder->writeConfig(KovraDb, GatewayDb);
    m_folder->installConnectors();
    m_store = m_folder->filePath(u"gwdata.data"_qs);
}

void TestMappingTables::cleanup()
{
    // Dropping the folder between tests keeps any store written by one test away from the next.
    m_folder.reset();
}

void TestMappingTables::writeStore(const QList<QVariantList> &rows)
{
    ClientDataSet tables;
    tables.SetData(packetOf(MappingLayout::Tables, TableColumns, rows));
    SaveMappingStore(tables, m_store);
}

// With delete confirmation turned off, no extra message box appears to interrupt the modal
// handlers a test sets up. The grid is settled so rows are loaded before the caller looks at them.
std::unique_ptr<TformMappingTables> TestMappingTables::openEditor()
{
    auto dialog = std::make_unique<TformMappingTables>();
    dialog->grid()->navigator()->setConfirmDelete(false);
    dialog->show();
    settle(dialog->grid());
    return dialog;
}

void TestMappingTables::gridColumns()
{
    writeStore({{u"lab_head"_qs, u"LAB_HEAD"_qs, u"Y"_qs, u"Track"_qs}});
    auto dialog = openEditor();
    QCOMPARE(dialog->windowTitle(), u"Mapping Tables"_qs);
    DataSetModel *model = dialog->grid()->model();
    QStringList captions;
    for (int i = 0; i < model->columnCount(); ++i)
        captions << model->headerData(i, Qt::Horizontal).toString();
    // The grid has two columns beyond the stored fields, the No. counter and Target Condition, so
    // the grid's column indexes differ from TableColumns.
    QCOMPARE(captions,
             QStringList({u"No."_qs, u"Source Table Name"_qs, u"Target Table Name"_qs, u"SyncType"_qs, u"Active"_qs,
                          u"Fields Mapping"_qs, u"Source Condition"_qs, u"Target Condition"_qs}));
    // SyncType is edited as a pick list with exactly these two choices.
    QCOMPARE(model->column(3).items, QStringList({u"Data"_qs, u"Track"_qs}));
    QCOMPARE(model->rowCount(), 1);
    // The No. column counts from 1, so the first row reads 1.
    QCOMPARE(model->text(0, u"cxGrid1DBTableView1Column1"_qs), u"1"_qs);
    QCOMPARE(model->text(0, u"cxGrid1DBTableView1table_target_name"_qs), u"LAB_HEAD"_qs);
}

void TestMappingTables::activeHeaderInvertsEveryRow()
{
    // The third row has a null activate value. It is inverted the same way as N, becoming Y.
    writeStore({{u"a"_qs, u"a"_qs, u"Y"_qs}, {u"b"_qs, u"b"_qs, u"N"_qs}, {u"c"_qs, u"c"_qs, QVariant()}});
    auto dialog = openEditor();
    QHeaderView *header = dialog->grid()->view()->horizontalHeader();
    // Clicks 5 pixels inside the left edge of header section 4 (Active), at mid height, so the
    // click lands on that section and not on a border.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(4) + 5, header->height() / 2));
    QCOMPARE(rowsOf(dialog->tables(), {u"activate"_qs}), QList<QStringList>({{u"N"_qs}, {u"Y"_qs}, {u"Y"_qs}}));
    settle(dialog->grid());
    // After the inversion row 1 holds Y, and the grid shows it as a checked box.
    QCOMPARE(dialog->grid()->model()->data(dialog->grid()->model()->index(1, 4), Qt::CheckStateRole).toInt(),
             int(Qt::Checked));
}

void TestMappingTables::activeHeaderOnEmptyGrid()
{
    auto dialog = openEditor();
    QHeaderView *header = dialog->grid()->view()->horizontalHeader();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(4) + 5, header->height() / 2));
    // On an empty grid the header click must not insert a row or leave the data set in edit mode.
    QCOMPARE(dialog->tables().RecordCount(), 0);
    QCOMPARE(dialog->tables().State(), DataSetState::Browse);
}

void TestMappingTables::okWithoutFileCreatesTheStore()
{
    QVERIFY(!QFile::exists(m_store));
    auto dialog = openEditor();
    click(dialog.get(), u"btnOK"_qs);
    QCOMPARE(dialog->result(), int(QDialog::Accepted));
    QVERIFY(QFile::exists(m_store));
    ClientDataSet stored;
    LoadMappingStore(stored, m_store);
    // The store is written even with no rows, and it still carries the field definitions, as the
    // SyncType lookup shows.
    QCOMPARE(stored.RecordCount(), 0);
    QVERIFY(stored.FindField(u"SyncType"_qs));
}

void TestMappingTables::cancelAsksBeforeDiscarding_data()
{
    // The close box and the Cancel button must take the same path, so both are run.
    QTest::addColumn<bool>("closeBox");
    QTest::newRow("Cancel") << false;
    QTest::newRow("close box") << true;
}

void TestMappingTables::cancelAsksBeforeDiscarding()
{
    QFETCH(bool, closeBox);
    writeStore({{u"lab_head"_qs, u"LAB_HEAD"_qs, u"Y"_qs, u"Track"_qs}});
    const QByteArray before = readFile(m_store);
    auto dialog = openEditor();
    QVERIFY(!dialog->hasUnsavedChanges());
    // A cell edit followed by an insert leaves changes that exist only in memory, which is what
    // makes closing ask.
    setCell(dialog->grid(), 0, u"cxGrid1DBTableView1table_src_name"_qs, u"changed"_qs);
    QTest::mouseClick(dialog->grid()->navigator()->button(u"navInsert"_qs), Qt::LeftButton);
    QVERIFY(dialog->hasUnsavedChanges());

    // The first answer, No, must keep the dialog open. The second, Yes, must close it. The same
    // question is asked both times.
    for (const auto answer : {QMessageBox::No, QMessageBox::Yes}) {
        QString question;
        answerNextQuestion(answer, &question);
        if (closeBox)
            dialog->close();
        else
            click(dialog.get(), u"btnCancel"_qs);
        QCOMPARE(question, u"Discard the unsaved changes to the mappings?"_qs);
        QCOMPARE(dialog->isVisible(), answer == QMessageBox::No);
    }
    QCOMPARE(dialog->result(), int(QDialog::Rejected));
    // Discarding writes nothing, so the store keeps its exact bytes.
    QCOMPARE(readFile(m_store), before);
}

void TestMappingTables::conditionGoesThroughLines_data()
{
    // Rows: Cancel still stores a non-empty condition with a CRLF appended; Cancel on an empty one
    // leaves it empty; OK turns each LF into CRLF and ends the text with a line break.
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("typed"); // a null text: leave with Cancel
    QTest::addColumn<QString>("result");
    QTest::newRow("cancel adds the line break")
        << u"lab_order_number > 0"_qs << QString() << u"lab_order_number > 0\r\n"_qs;
    QTest::newRow("cancel on empty stays empty") << QString() << QString() << QString();
    QTest::newRow("OK stores the lines") << u"a = 1"_qs << u"a = 2\nand b = 3"_qs << u"a = 2\r\nand b = 3\r\n"_qs;
}

void TestMappingTables::conditionGoesThroughLines()
{
    QFETCH(QString, stored);
    QFETCH(QString, typed);
    QFETCH(QString, result);
    writeStore({{u"lab_head"_qs, u"LAB_HEAD"_qs, u"Y"_qs, u"Data"_qs, stored}});
    auto dialog = openEditor();
    QString shown;
    onNextModal(
        [&](QWidget *modal) {
            auto *editor = qobject_cast<TFormSQLPopUp *>(modal);
            QVERIFY(editor);
            // The editor receives the stored text exactly as stored, before any line-break
            // handling.
            shown = editor->editor()->text();
            if (typed.isNull()) {
                QTest::mouseClick(editor->findChild<QPushButton *>(u"btnCancel"_qs), Qt::LeftButton);
            } else {
                editor->editor()->setText(typed);
                QTest::mouseClick(editor->findChild<QPushButton *>(u"btnOK"_qs), Qt::LeftButton);
            }
        },
        dialog.get());
    // The cell button opens the SQL editor modally, so the handler above has run by the time this
    // call returns.
    clickCellButton(dialog->grid(), 0, u"cxGrid1DBTableView1srcCondition"_qs);
    QCOMPARE(shown, stored);
    // Browse state shows the edited condition was posted and not left pending.
    QCOMPARE(dialog->tables().State(), DataSetState::Browse);
    QCOMPARE(dialog->tables().FieldByName(u"srcCondition"_qs).AsString(), result);
}

// Leaving the fields editor with Cancel keeps the row's packet byte for byte; OK there changes the row, and Cancel
// in the tables editor still leaves the file as it was.
void TestMappingTables::fieldsEditorRoundTrip()
{
    // One field mapping, vn, with no target. It is used to see whether the row's packet is left
    // untouched.
    const QByteArray fieldsPacket =
        packetOf(MappingLayout::Fields, {u"srcFieldName"_qs, u"targetFieldName"_qs}, {{u"vn"_qs, QString()}});
    // The row starts as old_name, so the caption check below proves that the newly typed name
    // reached the fields editor.
    writeStore({{u"old_name"_qs, u"LAB_HEAD"_qs, u"Y"_qs, u"Track"_qs, QString(), fieldsPacket}});
    const QByteArray before = readFile(m_store);
    auto dialog = openEditor();

    // The source name just typed is posted before the fields editor opens and shows in its caption.
    setCell(dialog->grid(), 0, u"cxGrid1DBTableView1table_src_name"_qs, u"lab_head"_qs);
    QString caption;
    onNextModal(
        [&](QWidget *modal) {
            caption = modal->windowTitle();
            QTest::mouseClick(modal->findChild<QPushButton *>(u"btnCancel"_qs), Qt::LeftButton);
        },
        dialog.get());
    // The Column2 cell button opens the fields editor on the current row.
    clickCellButton(dialog->grid(), 0, u"cxGrid1DBTableView1Column2"_qs);
    QCOMPARE(caption, u"Mapping Fields (lab_head <--> LAB_HEAD)"_qs);
    QCOMPARE(dialog->tables().FieldByName(u"mapping_fields"_qs).AsBytes(), fieldsPacket);

    // Second opening. Answer Yes in advance because generating over the existing vn mapping asks
    // before it replaces it.
    onNextModal(
        [&](QWidget *modal) {
            answerNextQuestion(QMessageBox::Yes, nullptr); // replace the one field mapping there is
            QTest::mouseClick(modal->findChild<QPushButton *>(u"btnGen"_qs), Qt::LeftButton);
            QTest::mouseClick(modal->findChild<QPushButton *>(u"btnOK"_qs), Qt::LeftButton);
        },
        dialog.get());
    clickCellButton(dialog->grid(), 0, u"cxGrid1DBTableView1Column2"_qs);
    ClientDataSet generated;
    ReadNestedTable(dialog->tables(), u"mapping_fields"_qs, generated, MappingLayout::Fields);
    // lab_order_number exists in both tables and is matched and checked. vn exists only in the
    // source, so it stays with an empty target and Acheck N.
    QCOMPARE(rowsOf(generated, {u"srcFieldName"_qs, u"targetFieldName"_qs, u"Acheck"_qs}),
             QList<QStringList>(
                 {{u"lab_order_number"_qs, u"lab_order_number"_qs, u"Y"_qs}, {u"vn"_qs, QString(), u"N"_qs}}));

    // What was accepted in the fields editor is an unsaved change: Cancel asks before it goes.
    QVERIFY(dialog->hasUnsavedChanges());
    answerNextQuestion(QMessageBox::Yes, nullptr);
    click(dialog.get(), u"btnCancel"_qs);
    QCOMPARE(dialog->result(), int(QDialog::Rejected));
    // Cancelling in the tables editor throws away what the fields editor accepted, so the file on
    // disk is unchanged.
    QCOMPARE(readFile(m_store), before);
}

void TestMappingTables::columnReadErrorKeepsTheRow_data()
{
    // Rows: a target table missing from the gateway database, whose name is itself the reason
    // given, and a removed extcon.so, which stops any column read.
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("libraryMissing");
    QTest::addColumn<QString>("reason");
    QTest::newRow("no such table") << u"NO_SUCH_TABLE"_qs << false << u"NO_SUCH_TABLE"_qs;
    QTest::newRow("read skipped") << u"LAB_HEAD"_qs << true << u"extcon.so could not be loaded"_qs;
}

// The fields editor opens read-only on column lists it could not read, naming the table and why; the row keeps its
// field mappings.
void TestMappingTables::columnReadErrorKeepsTheRow()
{
    QFETCH(QString, target);
    QFETCH(bool, libraryMissing);
    QFETCH(QString, reason);
    if (libraryMissing)
        QFile::remove(m_folder->filePath(u"extcon.so"_qs));
    const QByteArray fieldsPacket = packetOf(MappingLayout::Fields, {u"srcFieldName"_qs}, {{u"vn"_qs}});
    writeStore({{u"lab_head"_qs, target, u"Y"_qs, u"Track"_qs, QString(), fieldsPacket}});
    auto dialog = openEditor();
    QString note;
    bool readOnly = false;
    // -1 stays only if no fields editor appeared, so the count check below also proves the right
    // dialog opened.
    int rows = -1;
    onNextModal(
        [&](QWidget *modal) {
            if (auto *fields = qobject_cast<TformMappingFields *>(modal)) {
                note = fields->problem();
                readOnly = fields->isReadOnly();
                rows = fields->fieldsGrid()->model()->rowCount();
            }
            // Whatever modal appears is rejected, so a different dialog cannot leave the test
            // waiting.
            qobject_cast<QDialog *>(modal)->reject();
        },
        dialog.get());
    clickCellButton(dialog->grid(), 0, u"cxGrid1DBTableView1Column2"_qs);
    QTRY_VERIFY(!note.isEmpty());
    QVERIFY(readOnly);
    // Read-only, the editor still lists the row's one stored mapping, vn.
    QCOMPARE(rows, 1);
    QVERIFY2(note.contains(u"gateway table "_qs + target + u" cannot be read"_qs), qPrintable(note));
    QVERIFY2(note.contains(reason), qPrintable(note));
    // Closing the read-only editor leaves the row's field mappings byte for byte as stored.
    QCOMPARE(dialog->tables().FieldByName(u"mapping_fields"_qs).AsBytes(), fieldsPacket);
}

void TestMappingTables::unreadableFileIsLeftAlone()
{
    const QByteArray garbage("this is not a data packet");
    writeFile(m_store, garbage);
    QString message;
    auto dialog = std::make_unique<TformMappingTables>();
    // The message handler is installed before show because the store is loaded, and the error
    // reported, when the dialog is shown.
    acceptNextMessage(&message, dialog.get());
    dialog->show();
    QTRY_VERIFY(!message.isEmpty());
    settle(dialog->grid());
    QCOMPARE(dialog->grid()->model()->rowCount(), 0);
    // With no readable store, inserting is disabled so no new rows can be added over the unread
    // file.
    QVERIFY(!dialog->grid()->navigator()->button(u"navInsert"_qs)->isEnabled());
    click(dialog.get(), u"btnOK"_qs);
    // OK does not overwrite a file it could not read.
    QCOMPARE(readFile(m_store), garbage);
}

void TestMappingTables::unwritableFileKeepsTheDialogOpen()
{
    // The program folder is gone: the store cannot be written.
    qputenv("KOVRAGW_HOME", QFile::encodeName(m_folder->filePath(u"missing/folder"_qs)));
    auto dialog = openEditor();
    QTest::mouseClick(dialog->grid()->navigator()->button(u"navInsert"_qs), Qt::LeftButton);
    settle(dialog->grid());
    setCell(dialog->grid(), 0, u"cxGrid1DBTableView1table_src_name"_qs, u"lab_head"_qs);
    QString message;
    acceptNextMessage(&message, dialog.get());
    click(dialog.get(), u"btnOK"_qs);
    QVERIFY(!message.isEmpty());
    QVERIFY(dialog->isVisible());
    // The dialog stays open and its result stays 0 after the failed save.
    QCOMPARE(dialog->result(), 0);
    QCOMPARE(dialog->tables().RecordCount(), 1); // the row was posted and is still there
}

// Picks `path` in the next file dialog.
void chooseFileNext(const QString &path, QWidget *previous)
{
    onNextModal(
        [path](QWidget *modal) {
            auto *dialog = qobject_cast<QFileDialog *>(modal);
            QVERIFY(dialog);
            // Typed as an operator would: selecting a file needs the folder's listing, which comes later.
            auto *name = dialog->findChild<QLineEdit *>(u"fileNameEdit"_qs);
            QVERIFY(name);
            // The full path is typed into the name box, as an operator would enter it, and accept
            // reads it from there.
            name->setText(path);
            static_cast<QDialog *>(dialog)->accept(); // QFileDialog::accept itself is protected
        },
        previous);
}

// The export is offered the program folder and a name with the day; taken as offered, it writes what the tool would.
void TestMappingTables::exportWritesWhatTheToolWould()
{
    // The condition holds a non-ASCII character and a CRLF, so the byte comparison below also
    // covers text encoding and line breaks.
    writeStore({{u"lab_head"_qs, u"LAB_HEAD"_qs, u"Y"_qs, u"Track"_qs, u"a = 'ก'\r\n"_qs}});
    auto dialog = openEditor();
    // The offered name is mapping- followed by today's date as yyyy-MM-dd, placed in the program
    // folder.
    const QString json = m_folder->filePath(u"mapping-%1.json"_qs.arg(QDate::currentDate().toString(u"yyyy-MM-dd")));
    QString offeredFolder;
    QString offeredName;
    onNextModal(
        [&](QWidget *modal) {
            auto *files = qobject_cast<QFileDialog *>(modal);
            QVERIFY(files);
            offeredFolder = files->directory().absolutePath();
            offeredName = files->findChild<QLineEdit *>(u"fileNameEdit"_qs)->text();
            // The dialog is accepted with the offered folder and name unchanged, so the export
            // lands at `json`.
            static_cast<QDialog *>(files)->accept();
        },
        dialog.get());
    QString message;
    onNextMessageBox([&](QMessageBox *box) {
        message = box->text();
        box->accept();
    });
    click(dialog.get(), u"btnExport"_qs);
    QTRY_VERIFY(!message.isEmpty());
    QVERIFY2(message.startsWith(u"Exported 1 table mappings"_qs), qPrintable(message));
    QCOMPARE(offeredFolder, QDir(m_folder->path()).absolutePath());
    QCOMPARE(offeredName, QFileInfo(json).fileName());
    // The exported file must equal, byte for byte, what ExportMappingFile produces from the same
    // store.
    QCOMPARE(readFile(json), ExportMappingFile(m_store));
}

// An import runs the tool's checks: a refused file changes nothing; an accepted one replaces the rows (after asking),
// and OK writes them keeping the previous file as gwdata.data.bak.
void TestMappingTables::importReplacesTheRowsUntilOk()
{
    writeStore({{u"lab_head"_qs, u"LAB_HEAD"_qs, u"Y"_qs, u"Track"_qs}});
    const QByteArray before = readFile(m_store);
    const QString json = m_folder->filePath(u"import.json"_qs);
    auto dialog = openEditor();

    // The key Acheks is not one the import accepts, so this file must be refused with a message
    // and must leave no unsaved changes.
    writeFile(json, "{\"tables\": [{\"table_src_name\": \"a\", \"Acheks\": \"Y\"}]}");
    chooseFileNext(json, dialog.get());
    QString message;
    onNextMessageBox([&](QMessageBox *box) {
        message = box->text();
        box->accept();
    });
    click(dialog.get(), u"btnImport"_qs);
    QTRY_VERIFY(!message.isEmpty());
    QVERIFY2(message.contains(u"unknown key 'Acheks'"_qs), qPrintable(message));
    QVERIFY(!dialog->hasUnsavedChanges());

    ClientDataSet planned;
    // Two planned rows replace the one stored row, which gives the counts 1 and 2 in the question
    // below.
    planned.SetData(packetOf(
        MappingLayout::Tables, TableColumns,
        {{u"lab_order"_qs, u"LAB_ORDER"_qs, u"Y"_qs, u"Track"_qs}, {u"doctor"_qs, u"DOCTOR"_qs, u"N"_qs, u"Data"_qs}}));
    writeFile(json, MappingStoreToJson(planned));
    chooseFileNext(json, dialog.get());
    QString question;
    answerNextQuestion(QMessageBox::Yes, &question);
    click(dialog.get(), u"btnImport"_qs);
    QCOMPARE(question, u"Replace the 1 table mappings shown with the 2 in 'import.json'?"_qs);
    settle(dialog->grid());
    // Row 1 is the second planned row, which shows the grid now holds the imported rows.
    QCOMPARE(dialog->grid()->model()->text(1, u"cxGrid1DBTableView1table_src_name"_qs), u"doctor"_qs);
    QCOMPARE(readFile(m_store), before); // nothing written yet

    click(dialog.get(), u"btnOK"_qs);
    QCOMPARE(dialog->result(), int(QDialog::Accepted));
    // After OK the store holds the imported rows, and the file it replaced is kept beside it with
    // the .bak suffix.
    QCOMPARE(ExportMappingFile(m_store), MappingStoreToJson(planned));
    QCOMPARE(readFile(m_store + u".bak"_qs), before);
}

void TestMappingTables::mainWindowOpensTheEditor()
{
    writeStore({{u"lab_head"_qs, u"LAB_HEAD"_qs, u"Y"_qs, u"Track"_qs}});
    TFormMainApplication window;
    window.show();
    int rows = -1;
    // btnMapping opens the tables editor modally. The handler counts its rows and rejects it so
    // that the click returns.
    onNextModal(
        [&](QWidget *modal) {
            auto *editor = qobject_cast<TformMappingTables *>(modal);
            QVERIFY(editor);
            rows = editor->grid()->model()->rowCount();
            editor->reject();
        },
        &window);
    QTest::mouseClick(window.findChild<QPushButton *>(u"btnMapping"_qs), Qt::LeftButton);
    // One row shows that the editor opened from the main window reads the same gwdata.data.
    QCOMPARE(rows, 1);
}

QTEST_MAIN(TestMappingTables)
#include "tst_mappingtables.moc"
