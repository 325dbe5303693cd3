// The fields editor on real packets: track rows live in their field mapping row, Auto Generate and Clear None Map
// Field, OK and Cancel, and the column lists read through the real connectors from the harness MariaDB.

#include "editortest.h"
#include "programfolder.h"
#include "testdb.h"
#include "ui/mappingfieldsform.h"
#include "ui/navigatorbar.h"

#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QToolButton>

using namespace kgw;
using namespace kgw::ui;
using namespace editortest;

namespace {

// The columns of the field packets built here, in order. A row passed to fields() gives values for
// the leading columns only, e.g. {"vn", "vn"} carries no track data; the last two take packets
// made by tracks().
const QStringList FieldColumns = {u"srcFieldName"_qs, u"targetFieldName"_qs, u"TransferTrackData"_qs,
                                  u"AsyncTrackData"_qs};
// Rows given to tracks() and rows returned by storedTracks follow this column order.
const QStringList TrackColumns = {u"Track"_qs, u"TrackType"_qs, u"TrackEnable"_qs, u"TrackValue"_qs};
// These databases are separate from the demo test's.
const QString KovraDb = u"kgw_edfields_kovra"_qs;
const QString GatewayDb = u"kgw_edfields_gateway"_qs;

QByteArray tracks(const QList<QVariantList> &rows)
{
    return packetOf(MappingLayout::Tracks, TrackColumns, rows);
}

QByteArray fields(const QList<QVariantList> &rows)
{
    return packetOf(MappingLayout::Fields, FieldColumns, rows);
}

// The track rows stored in a field mapping row's blob.
QList<QStringList> storedTracks(ClientDataSet &mapping, int recNo, const QString &blob)
{
    mapping.SetRecNo(recNo);
    ClientDataSet nested;
    ReadNestedTable(mapping, blob, nested, MappingLayout::Tracks);
    return rowsOf(nested, TrackColumns);
}

// Decodes a field packet, such as the one fieldSteam returns after OK, into rows of the given
// columns.
QList<QStringList> fieldRows(const QByteArray &packet, const QStringList &names)
{
    ClientDataSet dataSet;
    dataSet.SetData(packet);
    return rowsOf(dataSet, names);
}

void click(QWidget *parent, const QString &name)
{
    auto *button = parent->findChild<QPushButton *>(name);
    QVERIFY2(button, qPrintable(name));
    QTest::mouseClick(button, Qt::LeftButton);
}

void clickNav(DataGrid *grid, const char *name)
{
    QToolButton *button = grid->navigator()->button(QString::fromLatin1(name));
    QVERIFY2(button->isEnabled(), name);
    QTest::mouseClick(button, Qt::LeftButton);
    settle(grid);
}

} // namespace

class TestMappingFields : public QObject {
    Q_OBJECT
private slots:
    // initTestCase creates the two databases once. init and cleanup give each test function a
    // fresh program folder, so a test that removes extcon.so or writes a wrong password leaves the
    // next one unaffected.
    void initTestCase();
    void init();
    void cleanup();
    void layoutAndLists();
    void selectingAnotherRowShowsItsTracks();
    void untouchedTrackEnableIsStoredAsN();
    void deletedTrackRowUpdatesTheBlobAtOnce();
    void pendingTrackRowStaysWithItsFieldMapping();
    void noTrackRowsWithoutFieldMappings();
    void clearNoneMapField();
    void okIncludesTheRowBeingEdited();
    void cancelAsksBeforeDiscarding_data();
    void cancelAsksBeforeDiscarding();
    void unreadablePacketIsKeptUnlessReplaced();
    void columnListsComeFromBothDatabases();
    void unreadableColumnsOpenReadOnly_data();
    void unreadableColumnsOpenReadOnly();
    void longNamesShowInFull();
    void damagedTrackSetSurvivesAPost();
    void autoGenerate();
    void autoGenerateErrorChangesNothing();

private:
    std::unique_ptr<TformMappingFields> open(const QByteArray &packet, const QString &source = u"lab_order"_qs,
                                             const QString &target = u"lab_order"_qs);
    std::unique_ptr<kgwtest::ProgramFolder> m_folder;
};

// The Kovra table's second column is vn and the gateway's is VN, so the two column lists differ
// only in letter case. autoGenerate and columnListsComeFromBothDatabases depend on that.
void TestMappingFields::initTestCase()
{
    kgwtest::TestDb db;
    db.recreateDatabase(KovraDb);
    db.exec(u"CREATE TABLE lab_order (lab_order_number INT NOT NULL PRIMARY KEY, vn VARCHAR(13))"_qs);
    db.recreateDatabase(GatewayDb);
    db.exec(u"CREATE TABLE lab_order (lab_order_number INT NOT NULL, VN VARCHAR(13))"_qs);
}

void TestMappingFields::init()
{
    m_folder = std::make_unique<kgwtest::ProgramFolder>();
    m_folder->writeConfig(KovraDb, GatewayDb);
    m_folder->installConnectors();
}

void TestMappingFields::cleanup()
{
    m_folder.reset();
}

// The table names are set before the packet; the column lists and the read-only state checked by
// the tests depend on them. Delete confirmation is turned off in all three grids so navDelete
// raises no question.
std::unique_ptr<TformMappingFields> TestMappingFields::open(const QByteArray &packet, const QString &source,
                                                            const QString &target)
{
    auto dialog = std::make_unique<TformMappingFields>();
    dialog->setsrcTableName(source);
    dialog->settargetTablename(target);
    dialog->setfieldSteam(QByteArray());
    dialog->setfieldSteam(packet);
    dialog->fieldsGrid()->navigator()->setConfirmDelete(false);
    dialog->transferGrid()->navigator()->setConfirmDelete(false);
    dialog->asyncGrid()->navigator()->setConfirmDelete(false);
    dialog->show();
    settle(dialog->fieldsGrid());
    return dialog;
}

void TestMappingFields::layoutAndLists()
{
    auto dialog = open(QByteArray());
    DataGrid *grid = dialog->fieldsGrid();
    QStringList captions;
    // Only visible columns count, so the caption list shows what the operator sees, in display
    // order.
    for (int i = 0; i < grid->model()->columnCount(); ++i) {
        if (!grid->view()->isColumnHidden(i))
            captions << grid->model()->headerData(i, Qt::Horizontal).toString();
    }
    QCOMPARE(captions, QStringList({u"No."_qs, u"Source FieldName"_qs, u"Target FieldName"_qs, u"ASync"_qs,
                                    u"Locate Field"_qs, u"TransferType"_qs, u"TransferIsFixValue"_qs,
                                    u"TransferFixSTRValue"_qs, u"TransferSQLData"_qs, u"AsyncType"_qs,
                                    u"AsyncIsFixValue"_qs, u"AsyncFixSTRValue"_qs, u"AsyncSQLData"_qs}));
    // items is the column's list of choices.
    QCOMPARE(grid->model()->column(grid->columnIndex(u"grdFieldsDBTableView1TransferType"_qs)).items,
             QStringList({u"Data"_qs, u"FixValue"_qs, u"SQLData"_qs, u"Track"_qs}));
    QCOMPARE(dialog->asyncGrid()->model()->column(1).items.last(), u"REQUEST-ACCEPT-NUMBER"_qs);
    QCOMPARE(dialog->transferGrid()->model()->column(1).items.first(), u"ORDER-ENTRY"_qs);
    QCOMPARE(dialog->transferGrid()->model()->column(2).items, QStringList({u"FixValue"_qs, u"Command"_qs}));
    auto *pages = dialog->findChild<QTabWidget *>();
    QCOMPARE(pages->tabText(0), u"Track Transfer"_qs);
    QCOMPARE(pages->tabText(1), u"Track ASync"_qs);
    QVERIFY(!dialog->findChild<QPushButton *>(u"btnSettingSyncData"_qs)->isEnabled());
    QVERIFY(dialog->windowState() & Qt::WindowMaximized);
}

void TestMappingFields::selectingAnotherRowShowsItsTracks()
{
    // Only the first field mapping has track rows: two for transfer and one for async. The second
    // has none.
    const QByteArray packet = fields({{u"lab_order_number"_qs, u"lab_order_number"_qs,
                                       tracks({{u"ORDER-ENTRY"_qs, u"FixValue"_qs, u"Y"_qs, u"1"_qs},
                                               {u"ORDER-REPORT"_qs, u"FixValue"_qs, u"Y"_qs, u"2"_qs}}),
                                       tracks({{u"INIT"_qs, u"Command"_qs, u"N"_qs, QString()}})},
                                      {u"vn"_qs, u"vn"_qs}});
    // On opening, the first field mapping is current, so its two transfer rows and one async row
    // are shown.
    auto dialog = open(packet);
    QCOMPARE(dialog->transferGrid()->model()->rowCount(), 2);
    QCOMPARE(dialog->asyncGrid()->model()->text(0, u"cxGridDBTableView2Track"_qs), u"INIT"_qs);

    QTableView *view = dialog->fieldsGrid()->view();
    view->setCurrentIndex(dialog->fieldsGrid()->model()->index(1, 1));
    settle(dialog->transferGrid());
    settle(dialog->asyncGrid());
    QCOMPARE(dialog->transferGrid()->model()->rowCount(), 0);
    QCOMPARE(dialog->asyncGrid()->model()->rowCount(), 0);

    // Returning to the first row must show its tracks again, with the second row's value still
    // "2".
    view->setCurrentIndex(dialog->fieldsGrid()->model()->index(0, 1));
    settle(dialog->transferGrid());
    QCOMPARE(dialog->transferGrid()->model()->text(1, u"cxGridDBTableView1TrackValue"_qs), u"2"_qs);
}

// Only Track is typed in each grid; the stored row still reads N for TrackEnable, while TrackType
// and TrackValue stay null.
void TestMappingFields::untouchedTrackEnableIsStoredAsN()
{
    auto dialog = open(fields({{u"vn"_qs, u"vn"_qs}}));
    for (DataGrid *grid : {dialog->transferGrid(), dialog->asyncGrid()}) {
        clickNav(grid, "navInsert");
        setCell(grid, 0, grid->model()->column(1).name, u"ORDER-REPORT"_qs);
        clickNav(grid, "navPost");
    }
    ClientDataSet &mapping = dialog->mappingFields();
    const QStringList expected = {u"ORDER-REPORT"_qs, QString(), u"N"_qs, QString()};
    QCOMPARE(storedTracks(mapping, 1, u"TransferTrackData"_qs), QList<QStringList>{expected});
    QCOMPARE(storedTracks(mapping, 1, u"AsyncTrackData"_qs), QList<QStringList>{expected});
    // After the posts the field data set is back in Browse, with no edit left pending.
    QCOMPARE(mapping.State(), DataSetState::Browse);
}

void TestMappingFields::deletedTrackRowUpdatesTheBlobAtOnce()
{
    auto dialog = open(fields({{u"vn"_qs, u"vn"_qs,
                                tracks({{u"ORDER-ENTRY"_qs, u"FixValue"_qs, u"Y"_qs, u"1"_qs},
                                        {u"ORDER-CANCEL"_qs, u"FixValue"_qs, u"Y"_qs, u"9"_qs}})}}));
    // The first track row is current, so ORDER-ENTRY is deleted, and the field mapping's stored
    // blob changes without a post.
    clickNav(dialog->transferGrid(), "navDelete");
    QCOMPARE(storedTracks(dialog->mappingFields(), 1, u"TransferTrackData"_qs),
             QList<QStringList>({{u"ORDER-CANCEL"_qs, u"FixValue"_qs, u"Y"_qs, u"9"_qs}}));
}

// A track row still being edited when the operator moves to another field mapping, or presses OK, is posted into
// the field mapping it was entered for.
void TestMappingFields::pendingTrackRowStaysWithItsFieldMapping()
{
    auto dialog = open(fields({{u"lab_order_number"_qs, u"lab_order_number"_qs}, {u"vn"_qs, u"vn"_qs}}));
    DataGrid *tracksGrid = dialog->transferGrid();
    clickNav(tracksGrid, "navInsert");
    setCell(tracksGrid, 0, u"cxGridDBTableView1TrackValue"_qs, u"first"_qs);
    // The row is still in Insert when the operator moves away.
    QCOMPARE(dialog->transferTracks().State(), DataSetState::Insert);

    dialog->fieldsGrid()->view()->setCurrentIndex(dialog->fieldsGrid()->model()->index(1, 1));
    settle(tracksGrid);
    // Moving to the second field mapping posts the pending row into the first, so the grid now
    // shows the second mapping's empty set.
    QCOMPARE(tracksGrid->model()->rowCount(), 0);

    clickNav(tracksGrid, "navInsert");
    setCell(tracksGrid, 0, u"cxGridDBTableView1TrackValue"_qs, u"second"_qs);
    // The second pending row is not posted by hand; OK posts it into the second field mapping.
    click(dialog.get(), u"btnOK"_qs);
    QCOMPARE(dialog->result(), int(QDialog::Accepted));

    ClientDataSet result;
    result.SetData(dialog->fieldSteam());
    QCOMPARE(storedTracks(result, 1, u"TransferTrackData"_qs),
             QList<QStringList>({{QString(), QString(), u"N"_qs, u"first"_qs}}));
    QCOMPARE(storedTracks(result, 2, u"TransferTrackData"_qs),
             QList<QStringList>({{QString(), QString(), u"N"_qs, u"second"_qs}}));
}

// Track rows need a field mapping to belong to, so their insert buttons are disabled until the
// fields grid has a row. A row still being inserted counts.
void TestMappingFields::noTrackRowsWithoutFieldMappings()
{
    auto dialog = open(QByteArray());
    for (DataGrid *grid : {dialog->transferGrid(), dialog->asyncGrid()})
        QVERIFY(!grid->navigator()->button(u"navInsert"_qs)->isEnabled());
    clickNav(dialog->fieldsGrid(), "navInsert");
    for (DataGrid *grid : {dialog->transferGrid(), dialog->asyncGrid()})
        QVERIFY(grid->navigator()->button(u"navInsert"_qs)->isEnabled());
}

void TestMappingFields::clearNoneMapField()
{
    // Rows a and c have a null target and b only spaces; all three count as unmapped, and only vn
    // survives in both the data set and the grid.
    auto dialog =
        open(fields({{u"a"_qs, QString()}, {u"b"_qs, u"   "_qs}, {u"c"_qs, QString()}, {u"vn"_qs, u"vn"_qs}}));
    click(dialog.get(), u"btnClearNoneLinkField"_qs);
    QCOMPARE(rowsOf(dialog->mappingFields(), {u"srcFieldName"_qs, u"targetFieldName"_qs}),
             QList<QStringList>({{u"vn"_qs, u"vn"_qs}}));
    settle(dialog->fieldsGrid());
    QCOMPARE(dialog->fieldsGrid()->model()->rowCount(), 1);
}

void TestMappingFields::okIncludesTheRowBeingEdited()
{
    auto dialog = open(fields({{u"vn"_qs, u"vn"_qs}}));
    setCell(dialog->fieldsGrid(), 0, u"grdFieldsDBTableView1TransferFixSTRValue"_qs, u"fixed"_qs);
    // The cell edit leaves the data set in Edit, and OK must post it before it builds the packet.
    QCOMPARE(dialog->mappingFields().State(), DataSetState::Edit);
    click(dialog.get(), u"btnOK"_qs);
    QCOMPARE(fieldRows(dialog->fieldSteam(), {u"srcFieldName"_qs, u"TransferFixSTRValue"_qs}),
             QList<QStringList>({{u"vn"_qs, u"fixed"_qs}}));
}

// Each case pairs a change with a way of leaving. An empty change expects no question at all.
void TestMappingFields::cancelAsksBeforeDiscarding_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("leave");
    QTest::newRow("Cancel after a cell edit") << u"edit"_qs << u"Cancel"_qs;
    QTest::newRow("Escape after Auto Generate") << u"generate"_qs << u"Escape"_qs;
    QTest::newRow("close box after a track row deleted") << u"track"_qs << u"close"_qs;
    QTest::newRow("Escape with nothing changed") << QString() << u"Escape"_qs;
}

// Leaving without OK keeps the caller's packet; with unsaved changes it asks first, and No keeps the editor open.
void TestMappingFields::cancelAsksBeforeDiscarding()
{
    QFETCH(QString, change);
    QFETCH(QString, leave);
    // The track row gives three values, so its TrackValue is null.
    const QByteArray packet = fields({{u"vn"_qs, u"vn"_qs, tracks({{u"ORDER-ENTRY"_qs, u"FixValue"_qs, u"Y"_qs}})}});
    auto dialog = open(packet);
    if (change == u"edit") {
        setCell(dialog->fieldsGrid(), 0, u"grdFieldsDBTableView1TransferFixSTRValue"_qs, u"fixed"_qs);
    } else if (change == u"generate") {
        // The packet already holds one field mapping, so Auto Generate asks first; Yes replaces it
        // with two rows, one for each Kovra column.
        answerNextQuestion(QMessageBox::Yes, nullptr);
        click(dialog.get(), u"btnGen"_qs);
        QCOMPARE(dialog->mappingFields().RecordCount(), 2);
    } else if (change == u"track") {
        // Deleting a track row counts as an unsaved change even though no field mapping cell is
        // edited.
        clickNav(dialog->transferGrid(), "navDelete");
    }
    const auto leaveDialog = [&] {
        if (leave == u"Cancel")
            click(dialog.get(), u"btnCancel"_qs);
        else if (leave == u"Escape")
            QTest::keyClick(dialog.get(), Qt::Key_Escape);
        else
            dialog->close();
    };
    // With a change, the first attempt is answered No: the question text is checked and the dialog
    // must still be open. The second attempt is answered Yes.
    if (!change.isEmpty()) {
        QString question;
        answerNextQuestion(QMessageBox::No, &question);
        leaveDialog();
        QCOMPARE(question, u"Discard the unsaved changes to the field mappings?"_qs);
        QVERIFY(dialog->isVisible());
        answerNextQuestion(QMessageBox::Yes, nullptr);
    }
    leaveDialog();
    QVERIFY(!dialog->isVisible());
    QCOMPARE(dialog->result(), int(QDialog::Rejected));
    // In every case the caller's bytes come back unchanged.
    QCOMPARE(dialog->fieldSteam(), packet);
}

// Field mappings that cannot be read show as an empty table with the reason above it; OK keeps the stored bytes
// unless field mappings were entered in their place.
void TestMappingFields::unreadablePacketIsKeptUnlessReplaced()
{
    const QByteArray garbage("not a packet at all");
    auto dialog = open(garbage);
    // The unreadable packet gives an empty but active data set and no message box; the reason
    // appears in problem() instead.
    QCOMPARE(dialog->fieldsGrid()->model()->rowCount(), 0);
    QVERIFY(dialog->mappingFields().Active());
    QVERIFY(!QApplication::activeModalWidget());
    QVERIFY2(dialog->problem().contains(u"field mappings stored for this table mapping cannot be read"_qs),
             qPrintable(dialog->problem()));
    click(dialog.get(), u"btnOK"_qs);
    // OK with nothing entered hands back the same unreadable bytes.
    QCOMPARE(dialog->fieldSteam(), garbage);

    auto again = open(garbage);
    // Once a field mapping is entered, OK writes a new packet holding only that row.
    clickNav(again->fieldsGrid(), "navInsert");
    setCell(again->fieldsGrid(), 0, u"grdFieldsDBTableView1srcFieldName"_qs, u"vn"_qs);
    click(again.get(), u"btnOK"_qs);
    QCOMPARE(fieldRows(again->fieldSteam(), {u"srcFieldName"_qs}), QList<QStringList>({{u"vn"_qs}}));
}

void TestMappingFields::columnListsComeFromBothDatabases()
{
    auto dialog = open(QByteArray());
    // The source list comes from the Kovra table and the target list from the gateway table, each
    // keeping its own letter case.
    QCOMPARE(DataSetModel::fieldValues(dialog->sourceFields(), u"FieldName"_qs),
             QStringList({u"lab_order_number"_qs, u"vn"_qs}));
    QCOMPARE(DataSetModel::fieldValues(dialog->targetFields(), u"FieldName"_qs),
             QStringList({u"lab_order_number"_qs, u"VN"_qs}));
}

void TestMappingFields::unreadableColumnsOpenReadOnly_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("breakage"); // what is done to the program folder first
    QTest::addColumn<QString>("reason");
    // The reason column is the text the note must contain: the missing table's name, the missing
    // library's file name, or the words connection test.
    QTest::newRow("no such table") << u"no_such_table"_qs << QString() << u"no_such_table"_qs;
    QTest::newRow("connector library missing") << u"lab_order"_qs << u"extcon"_qs << u"extcon.so"_qs;
    QTest::newRow("connection test fails") << u"lab_order"_qs << u"password"_qs << u"connection test"_qs;
}

// Column lists that cannot be read, whether the query fails or the call is never made, never show as empty lists:
// the field mappings open read-only under a note naming the table and why, and OK keeps the caller's packet.
void TestMappingFields::unreadableColumnsOpenReadOnly()
{
    QFETCH(QString, target);
    QFETCH(QString, breakage);
    QFETCH(QString, reason);
    // Each breakage is applied to this test's fresh program folder, so it affects only its own
    // data row.
    if (breakage == u"extcon")
        QFile::remove(m_folder->filePath(u"extcon.so"_qs));
    else if (breakage == u"password")
        m_folder->writeConfig(KovraDb, GatewayDb, 0, u"wrong"_qs);
    const QByteArray packet = fields({{u"vn"_qs, u"vn"_qs, tracks({{u"ORDER-ENTRY"_qs, u"FixValue"_qs, u"Y"_qs}})}});
    auto dialog = open(packet, u"lab_order"_qs, target);
    QVERIFY(dialog->isReadOnly());
    const QString note = dialog->problem();
    QVERIFY2(note.contains(u"table "_qs + target + u" cannot be read"_qs) && note.contains(reason) &&
                 note.contains(u"read-only"_qs),
             qPrintable(note));
    // Read-only still shows the stored field mapping and its one transfer track row.
    QCOMPARE(dialog->fieldsGrid()->model()->text(0, u"grdFieldsDBTableView1srcFieldName"_qs), u"vn"_qs);
    QCOMPARE(dialog->transferGrid()->model()->rowCount(), 1);
    for (DataGrid *grid : {dialog->fieldsGrid(), dialog->transferGrid(), dialog->asyncGrid()}) {
        QVERIFY(!grid->navigator()->button(u"navInsert"_qs)->isEnabled());
        // Appending through the model itself must throw, not only the disabled button refuse.
        QVERIFY_THROWS_EXCEPTION(std::exception, grid->model()->append());
    }
    for (const char *name : {"btnGen", "btnClearNoneLinkField"})
        QVERIFY(!dialog->findChild<QPushButton *>(QString::fromLatin1(name))->isEnabled());
    // OK is accepted, yet the packet comes back unchanged.
    click(dialog.get(), u"btnOK"_qs);
    QCOMPARE(dialog->result(), int(QDialog::Accepted));
    QCOMPARE(dialog->fieldSteam(), packet);
}

// Long column names show in full in both name columns.
void TestMappingFields::longNamesShowInFull()
{
    const QString name = u"lab_items_normal_value_ref_text"_qs;
    auto dialog = open(fields({{u"vn"_qs, name}, {name, u"vn"_qs}}));
    QTableView *view = dialog->fieldsGrid()->view();
    for (const char *column : {"grdFieldsDBTableView1srcFieldName", "grdFieldsDBTableView1targetFieldName"}) {
        const int index = dialog->fieldsGrid()->columnIndex(QString::fromLatin1(column));
        // Each name column must be at least as wide as the long name's text and as its own size
        // hint.
        QVERIFY2(view->columnWidth(index) >= view->fontMetrics().horizontalAdvance(name), column);
        // sizeHintForColumn is public in QAbstractItemView but protected in QTableView, so the
        // call goes through the base class. Virtual dispatch still reaches QTableView's version.
        QVERIFY2(view->columnWidth(index) >= static_cast<QAbstractItemView *>(view)->sizeHintForColumn(index), column);
    }
}

// A track set whose packet cannot be read is named above the grids, and its grid takes no edits, so nothing replaces
// the stored bytes; the other set of the row stays editable.
void TestMappingFields::damagedTrackSetSurvivesAPost()
{
    const QByteArray damaged("not a track packet");
    // The transfer blob of the only field mapping holds bytes that are not a track packet, while
    // its async blob is empty.
    auto dialog = open(fields({{u"vn"_qs, u"vn"_qs, damaged}}));
    QVERIFY2(dialog->problem().contains(u"Track Transfer rows of field mapping 1 (vn) cannot be read"_qs),
             qPrintable(dialog->problem()));
    DataGrid *transfer = dialog->transferGrid();
    QVERIFY(!transfer->navigator()->button(u"navInsert"_qs)->isEnabled());
    QVERIFY_THROWS_EXCEPTION(std::exception, transfer->model()->append());

    // The async set of the same row still accepts a new row.
    clickNav(dialog->asyncGrid(), "navInsert");
    setCell(dialog->asyncGrid(), 0, u"cxGridDBTableView2Track"_qs, u"INIT"_qs);
    clickNav(dialog->asyncGrid(), "navPost");
    click(dialog.get(), u"btnOK"_qs);

    ClientDataSet result;
    result.SetData(dialog->fieldSteam());
    // After OK the damaged transfer bytes are stored exactly as given.
    QCOMPARE(result.FieldByName(u"TransferTrackData"_qs).AsBytes(), damaged);
    QCOMPARE(storedTracks(result, 1, u"AsyncTrackData"_qs),
             QList<QStringList>({{u"INIT"_qs, QString(), u"N"_qs, QString()}}));
}

void TestMappingFields::autoGenerate()
{
    auto dialog = open(fields({{u"old"_qs, u"old"_qs, tracks({{u"ORDER-ENTRY"_qs, u"FixValue"_qs, u"Y"_qs}})}}));
    // Existing field mappings go only when the operator agrees.
    for (const auto answer : {QMessageBox::No, QMessageBox::Yes}) {
        QString question;
        answerNextQuestion(answer, &question);
        click(dialog.get(), u"btnGen"_qs);
        QCOMPARE(question, u"Replace 1 field mappings and their track rows?"_qs);
        if (answer == QMessageBox::No)
            QCOMPARE(storedTracks(dialog->mappingFields(), 1, u"TransferTrackData"_qs).size(), 1);
    }
    // Only lab_order_number is matched, with Acheck Y; it is the column declared PRIMARY KEY in
    // the Kovra table. vn gets a null target, both fix values N and both types Data. Neither
    // generated row has track data.
    const QStringList names = {u"srcFieldName"_qs,       u"targetFieldName"_qs,  u"Async"_qs,
                               u"TransferIsFixValue"_qs, u"AsyncFixSTRValue"_qs, u"TransferType"_qs,
                               u"AsyncType"_qs,          u"Acheck"_qs,           u"TransferTrackData"_qs};
    // The gateway's "VN" differs from "vn" in letter case only and is not taken.
    QCOMPARE(rowsOf(dialog->mappingFields(), names),
             QList<QStringList>(
                 {{u"lab_order_number"_qs, u"lab_order_number"_qs, u"N"_qs, u"N"_qs, u"N"_qs, u"Data"_qs, u"Data"_qs,
                   u"Y"_qs, QString()},
                  {u"vn"_qs, QString(), u"N"_qs, u"N"_qs, u"N"_qs, u"Data"_qs, u"Data"_qs, u"N"_qs, QString()}}));
    settle(dialog->fieldsGrid());
    settle(dialog->transferGrid());
    QCOMPARE(dialog->fieldsGrid()->model()->rowCount(), 2);
    // The generated rows carry no tracks, so the transfer grid is empty.
    QCOMPARE(dialog->transferGrid()->model()->rowCount(), 0);
}

void TestMappingFields::autoGenerateErrorChangesNothing()
{
    const QByteArray packet = fields({{u"old"_qs, u"old"_qs}});
    auto dialog = open(packet);
    kgwtest::TestDb db(GatewayDb);
    // With the gateway table renamed, the target column read fails when Auto Generate runs. Its
    // message box is accepted and its text kept.
    db.exec(u"RENAME TABLE lab_order TO lab_order_gone"_qs);
    QString message;
    acceptNextMessage(&message, dialog.get());
    click(dialog.get(), u"btnGen"_qs);
    // The table is renamed back before the checks, so a failing check cannot leave it missing for
    // later tests.
    db.exec(u"RENAME TABLE lab_order_gone TO lab_order"_qs);
    QVERIFY(message.contains(u"lab_order"_qs));
    // The old field mapping is still the only row: a failed generate changes nothing.
    QCOMPARE(rowsOf(dialog->mappingFields(), {u"srcFieldName"_qs}), QList<QStringList>({{u"old"_qs}}));
}

QTEST_MAIN(TestMappingFields)
#include "tst_mappingfields.moc"
