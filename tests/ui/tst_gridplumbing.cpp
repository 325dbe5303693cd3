// The editors' grid plumbing on a real dataset: the model follows the dataset and writes through it, the delegates
// store what their column kind allows, the navigator drives the dataset, and the grid reports header and button
// clicks.

#include "editortest.h"
#include "mapping/mappingstore.h"
#include "ui/datagrid.h"
#include "ui/datasetmodel.h"
#include "ui/delegates.h"
#include "ui/navigatorbar.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QToolButton>

using namespace kgw;
using namespace kgw::ui;

namespace {

// Builds one column of each kind in a fixed order, and the tests address cells by these positions:
// 0 row number, 1 combo box on Track, 2 pick list on TrackType, 3 check box on TrackEnable, 4
// memo, 5 lookup, 6 button, 7 hidden text. Columns 4, 5 and 7 all sit on TrackValue, so a write
// through any of them changes the one field.
QList<GridColumn> columns(ClientDataSet *lookup)
{
    // The lookup column lists the rows of the dataset passed in. The grid only gets the pointer;
    // the fixture's unique_ptr keeps that dataset alive, so cleanup drops the grid before it.
    GridColumn lookupColumn(u"colLookup"_qs, u"Lookup"_qs, u"TrackValue"_qs, ColumnKind::Lookup);
    lookupColumn.lookup = lookup;
    // This column has no title, and modelFollowsDataSet expects its header to show the field name,
    // TrackType, instead.
    GridColumn pick(u"colType"_qs, QString(), u"TrackType"_qs, ColumnKind::PickList);
    pick.items = {u"FixValue"_qs, u"Command"_qs};
    GridColumn combo(u"colTrack"_qs, QString(), u"Track"_qs, ColumnKind::ComboBox);
    combo.items = {u"ORDER-ENTRY"_qs, u"ORDER-REPORT"_qs};
    return {
        GridColumn(u"colNo"_qs, u"No."_qs, QString(), ColumnKind::RowNumber),
        combo,
        pick,
        GridColumn(u"colEnable"_qs, u"Enabled"_qs, u"TrackEnable"_qs, ColumnKind::CheckBox),
        GridColumn(u"colValue"_qs, QString(), u"TrackValue"_qs, ColumnKind::Memo),
        lookupColumn,
        GridColumn(u"colButton"_qs, u"More"_qs, QString(), ColumnKind::Button),
        GridColumn(u"colHidden"_qs, QString(), u"TrackValue"_qs, ColumnKind::Text, true),
    };
}

// Appends one row, fills the four fields and posts it, leaving the cursor on the new row. An empty
// QString leaves a field without a value, which the third fixture row relies on.
void addTrack(ClientDataSet &tracks, const QString &track, const QString &type, const QString &enable,
              const QString &value)
{
    tracks.Append();
    tracks.FieldByName(u"Track"_qs).SetAsString(track);
    tracks.FieldByName(u"TrackType"_qs).SetAsString(type);
    tracks.FieldByName(u"TrackEnable"_qs).SetAsString(enable);
    tracks.FieldByName(u"TrackValue"_qs).SetAsString(value);
    tracks.Post();
}

// Lets pending events run before the model re-reads the dataset, so a check after a post or a
// navigator click sees the dataset as it is now.
void settle(DataSetModel *model)
{
    QCoreApplication::processEvents();
    model->refresh();
}

} // namespace

class TestGridPlumbing : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void modelFollowsDataSet();
    void checkBoxWritesYN();
    void editorsStoreWhatTheirKindAllows_data();
    void editorsStoreWhatTheirKindAllows();
    void lookupListsOtherDataSet();
    void typingInTheViewEditsTheRow();
    void movingToAnotherRowPostsTheEdit();
    void navigatorDrivesDataSet();
    void navigatorInsertCanBeBarred();
    void headerAndButtonClicks();

private:
    std::unique_ptr<ClientDataSet> m_tracks;
    std::unique_ptr<ClientDataSet> m_names;
    // The grid is built on references to both datasets, so cleanup resets it before either of
    // them.
    std::unique_ptr<DataGrid> m_grid;
};

// Each test gets fresh datasets and a fresh grid. There are three tracks: row 2 has a two-line
// value and row 3 has no values at all. A names dataset feeds the lookup column.
void TestGridPlumbing::init()
{
    m_tracks = std::make_unique<ClientDataSet>();
    DefineMappingLayout(*m_tracks, MappingLayout::Tracks);
    m_tracks->CreateDataSet();
    addTrack(*m_tracks, u"ORDER-ENTRY"_qs, u"FixValue"_qs, u"Y"_qs, u"1"_qs);
    addTrack(*m_tracks, u"ORDER-REPORT"_qs, u"Command"_qs, u"N"_qs, u"line one\r\nline two"_qs);
    addTrack(*m_tracks, u"ORDER-CANCEL"_qs, QString(), QString(), QString());
    // addTrack leaves the cursor on the last row, so this puts every test's start on record 1.
    // RecNo counts from 1 while model rows count from 0.
    m_tracks->First();

    // One String field of size 200, filled with three names in order. The loop leaves this
    // dataset's cursor on record 3, and lookupListsOtherDataSet checks that it stays there.
    m_names = std::make_unique<ClientDataSet>();
    FieldDef name;
    name.name = u"FieldName"_qs;
    name.type = FieldType::String;
    name.size = 200;
    m_names->FieldDefs().append(name);
    m_names->CreateDataSet();
    for (const QString &value : {u"lab_order_number"_qs, u"vn"_qs, u"hn"_qs}) {
        m_names->Append();
        m_names->FieldByName(u"FieldName"_qs).SetAsString(value);
        m_names->Post();
    }

    m_grid = std::make_unique<DataGrid>(*m_tracks, columns(m_names.get()));
    // Without this, the navigator's delete would ask first, and the modal question would stall
    // navigatorDrivesDataSet.
    m_grid->navigator()->setConfirmDelete(false);
    m_grid->resize(900, 300);
    // The grid must be on screen before tests compute visual rects and click at them.
    m_grid->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_grid.get()));
}

void TestGridPlumbing::cleanup()
{
    m_grid.reset();
    m_tracks.reset();
    m_names.reset();
}

void TestGridPlumbing::modelFollowsDataSet()
{
    DataSetModel *model = m_grid->model();
    QCOMPARE(model->rowCount(), 3);
    // The row-number column counts from 1, so model row 2 reads "3".
    QCOMPARE(model->data(model->index(2, 0)).toString(), u"3"_qs);
    QCOMPARE(model->text(1, u"colTrack"_qs), u"ORDER-REPORT"_qs);
    QCOMPARE(model->data(model->index(1, 4)).toString(), u"line one line two"_qs); // a memo shows on one line
    QCOMPARE(model->text(1, u"colValue"_qs), u"line one\r\nline two"_qs);
    QVERIFY(!model->data(model->index(0, 6)).isValid()); // a button column shows no text
    // Column 2 has an empty title and its header falls back to the field name; column 3 keeps its
    // own title.
    QCOMPARE(model->headerData(2, Qt::Horizontal).toString(), u"TrackType"_qs);
    QCOMPARE(model->headerData(3, Qt::Horizontal).toString(), u"Enabled"_qs);
    QVERIFY(m_grid->view()->isColumnHidden(7));
    QVERIFY(!m_grid->view()->isColumnHidden(6));
    // The row-number column has no field behind it and takes no edits.
    QVERIFY(!(model->flags(model->index(0, 0)) & Qt::ItemIsEditable));

    // A change made behind the grid's back shows up, and the view's current row is the dataset's cursor.
    m_tracks->Last();
    m_tracks->Edit();
    m_tracks->FieldByName(u"Track"_qs).SetAsString(u"ORDER-IMAGE"_qs);
    m_tracks->Post();
    QTRY_COMPARE(model->text(2, u"colTrack"_qs), u"ORDER-IMAGE"_qs);
    QTRY_COMPARE(m_grid->view()->currentIndex().row(), 2);

    // Delete removes the current (last) row, then EmptyDataSet drops the rest.
    m_tracks->Delete();
    QTRY_COMPARE(model->rowCount(), 2);
    m_tracks->EmptyDataSet();
    QTRY_COMPARE(model->rowCount(), 0);
}

void TestGridPlumbing::checkBoxWritesYN()
{
    DataSetModel *model = m_grid->model();
    const QModelIndex checked = model->index(0, 3);
    const QModelIndex empty = model->index(2, 3);
    // "Y" reads as checked, and an empty field reads as unchecked.
    QCOMPARE(model->data(checked, Qt::CheckStateRole).toInt(), int(Qt::Checked));
    QCOMPARE(model->data(empty, Qt::CheckStateRole).toInt(), int(Qt::Unchecked));

    // A click on the box of the row with no value checks it and writes "Y"; the row stays in edit mode.
    QTableView *view = m_grid->view();
    // Rebuilds the style option the way the view paints the cell, with the check-indicator feature
    // set, so the style returns the box's rect inside the cell. The scrollTo call first keeps that
    // rect inside the viewport.
    view->scrollTo(empty);
    QStyleOptionViewItem option;
    option.initFrom(view->viewport());
    option.rect = view->visualRect(empty);
    option.features |= QStyleOptionViewItem::HasCheckIndicator;
    const QRect box = view->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, view);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, box.center());
    // The click also moves the cursor to the clicked row: model row 2 is record 3.
    QCOMPARE(m_tracks->RecNo(), 3);
    QCOMPARE(m_tracks->State(), DataSetState::Edit);
    QCOMPARE(m_tracks->FieldByName(u"TrackEnable"_qs).AsString(), u"Y"_qs);

    // Unchecking through the model writes "N" while the row is still in edit.
    QVERIFY(model->setData(empty, Qt::Unchecked, Qt::CheckStateRole));
    QCOMPARE(m_tracks->FieldByName(u"TrackEnable"_qs).AsString(), u"N"_qs);
    // Post and settle, so the text is read from the stored row and not from the pending edit.
    model->post();
    settle(model);
    QCOMPARE(model->text(2, u"colEnable"_qs), u"N"_qs);
}

// The columns used are 2 pick list, 1 combo box and 4 memo. In the refusing row, findText("Other")
// gives -1, so the combo box has no item selected and row 0 keeps its original "FixValue".
void TestGridPlumbing::editorsStoreWhatTheirKindAllows_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("typed");  // what the operator picks or types
    QTest::addColumn<QString>("stored"); // what the dataset holds afterwards
    QTest::newRow("fixed list takes its item") << 2 << u"Command"_qs << u"Command"_qs;
    QTest::newRow("fixed list refuses other text") << 2 << u"Other"_qs << u"FixValue"_qs;
    QTest::newRow("combo box takes an item") << 1 << u"ORDER-REPORT"_qs << u"ORDER-REPORT"_qs;
    QTest::newRow("combo box takes typed text") << 1 << u"ORDER-ACCEPT"_qs << u"ORDER-ACCEPT"_qs;
    QTest::newRow("memo keeps its lines") << 4 << u"a\nb"_qs << u"a\nb"_qs;
}

// Drives one delegate editor outside the view. It creates the editor under a throwaway parent,
// loads the cell's value, changes it as the column kind permits, then writes it back and reads the
// field from the dataset.
void TestGridPlumbing::editorsStoreWhatTheirKindAllows()
{
    QFETCH(int, column);
    QFETCH(QString, typed);
    QFETCH(QString, stored);

    DataSetModel *model = m_grid->model();
    auto *delegate = qobject_cast<GridDelegate *>(m_grid->view()->itemDelegate());
    QVERIFY(delegate);
    const QModelIndex index = model->index(0, column);
    QWidget parent;
    QWidget *editor = delegate->createEditor(&parent, QStyleOptionViewItem(), index);
    QVERIFY(editor);
    delegate->setEditorData(editor, index);
    // An editable combo box takes any text; a fixed one can only select an item, found by its
    // text.
    if (auto *combo = qobject_cast<QComboBox *>(editor)) {
        if (combo->isEditable())
            combo->setCurrentText(typed);
        else
            combo->setCurrentIndex(combo->findText(typed));
    } else if (auto *memo = qobject_cast<QPlainTextEdit *>(editor)) {
        memo->setPlainText(typed);
    }
    delegate->setModelData(editor, model, index);
    // The field comes from the column's definition, so every data row checks the right field.
    const QString field = model->column(column).fieldName;
    QCOMPARE(m_tracks->FieldByName(field).AsString(), stored);
    delete editor;
}

void TestGridPlumbing::lookupListsOtherDataSet()
{
    DataSetModel *model = m_grid->model();
    auto *delegate = qobject_cast<GridDelegate *>(m_grid->view()->itemDelegate());
    // Row 2, column 5 is the lookup cell of the row that has no values.
    const QModelIndex index = model->index(2, 5);
    QWidget parent;
    auto *combo = qobject_cast<QComboBox *>(delegate->createEditor(&parent, QStyleOptionViewItem(), index));
    QVERIFY(combo);
    // A lookup offers only the other dataset's names, in that dataset's order, and takes no typed
    // text.
    QVERIFY(!combo->isEditable());
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items << combo->itemText(i);
    QCOMPARE(items, QStringList({u"lab_order_number"_qs, u"vn"_qs, u"hn"_qs}));
    QCOMPARE(m_names->RecNo(), 3); // listing does not move the other dataset's cursor

    // Picking item 1 writes "vn" into TrackValue of the edited row, and the cursor stays on record
    // 3.
    combo->setCurrentIndex(1);
    delegate->setModelData(combo, model, index);
    QCOMPARE(m_tracks->RecNo(), 3);
    QCOMPARE(m_tracks->FieldByName(u"TrackValue"_qs).AsString(), u"vn"_qs);

    // In the view, a name picked from the open list is in the row at once.
    QTableView *view = m_grid->view();
    // edit() opens the real editor as a child of the viewport. Emitting activated acts as the
    // operator's pick, and the field changes before the editor is closed.
    view->setCurrentIndex(index);
    view->edit(index);
    auto *open = view->viewport()->findChild<QComboBox *>();
    QVERIFY(open);
    open->setCurrentIndex(0);
    emit open->activated(0);
    QCOMPARE(m_tracks->FieldByName(u"TrackValue"_qs).AsString(), u"lab_order_number"_qs);
}

// The whole chain as an operator uses it: open the cell's editor in the view, type, press Enter.
void TestGridPlumbing::typingInTheViewEditsTheRow()
{
    QTableView *view = m_grid->view();
    // Row 1, column 1 is the editable combo box on Track.
    const QModelIndex cell = m_grid->model()->index(1, 1);
    view->setCurrentIndex(cell);
    view->edit(cell);
    auto *combo = view->viewport()->findChild<QComboBox *>();
    QVERIFY(combo);
    combo->setFocus();
    // Selecting all first makes the typed text replace "ORDER-REPORT" instead of adding to it.
    combo->lineEdit()->selectAll();
    QTest::keyClicks(combo->lineEdit(), u"ORDER-IMAGE"_qs);
    QTest::keyClick(combo->lineEdit(), Qt::Key_Return);
    QTRY_COMPARE(m_grid->model()->text(1, u"colTrack"_qs), u"ORDER-IMAGE"_qs);
    // Return commits the editor into the row. The row stays in edit on record 2, and the
    // navigator's Post is enabled.
    QCOMPARE(m_tracks->RecNo(), 2);
    QCOMPARE(m_tracks->State(), DataSetState::Edit);
    QVERIFY(m_grid->navigator()->button(u"navPost"_qs)->isEnabled());

    // Clicking Post ends the edit and stores the text.
    QTest::mouseClick(m_grid->navigator()->button(u"navPost"_qs), Qt::LeftButton);
    QCOMPARE(m_tracks->State(), DataSetState::Browse);
    QCOMPARE(m_tracks->FieldByName(u"Track"_qs).AsString(), u"ORDER-IMAGE"_qs);
}

void TestGridPlumbing::movingToAnotherRowPostsTheEdit()
{
    DataSetModel *model = m_grid->model();
    // Writing a new value through the model puts the current row in edit.
    QVERIFY(model->setData(model->index(0, 1), u"ORDER-ACCEPT"_qs));
    QCOMPARE(m_tracks->State(), DataSetState::Edit);
    settle(model);
    QCOMPARE(model->text(0, u"colTrack"_qs), u"ORDER-ACCEPT"_qs); // the pending edit shows

    // Moving the view's current row away posts the pending edit and moves the cursor to record 2.
    // First then confirms that the value was stored.
    m_grid->view()->setCurrentIndex(model->index(1, 1));
    QCOMPARE(m_tracks->State(), DataSetState::Browse);
    QCOMPARE(m_tracks->RecNo(), 2);
    m_tracks->First();
    QCOMPARE(m_tracks->FieldByName(u"Track"_qs).AsString(), u"ORDER-ACCEPT"_qs);

    // An editor closed without a change leaves the row in browse mode.
    QVERIFY(model->setData(model->index(0, 1), u"ORDER-ACCEPT"_qs));
    QCOMPARE(m_tracks->State(), DataSetState::Browse);
}

void TestGridPlumbing::navigatorDrivesDataSet()
{
    NavigatorBar *nav = m_grid->navigator();
    DataSetModel *model = m_grid->model();
    // Clicks a named navigator button, failing with its name if the button is missing or disabled.
    // It then settles the model so each check sees the result.
    auto click = [&](const char *name) {
        QToolButton *button = nav->button(QString::fromLatin1(name));
        QVERIFY2(button && button->isEnabled(), name);
        QTest::mouseClick(button, Qt::LeftButton);
        settle(model);
    };
    // On record 1 in browse, First and Post are disabled.
    QVERIFY(!nav->button(u"navFirst"_qs)->isEnabled());
    QVERIFY(!nav->button(u"navPost"_qs)->isEnabled());
    click("navLast");
    QCOMPARE(m_tracks->RecNo(), 3);
    QVERIFY(!nav->button(u"navNext"_qs)->isEnabled());
    click("navPrior");
    QCOMPARE(m_tracks->RecNo(), 2);
    click("navFirst");
    QCOMPARE(m_tracks->RecNo(), 1);
    click("navNext");
    QCOMPARE(m_tracks->RecNo(), 2);

    // Insert from record 2 adds a row that the model shows at index 3, after the three stored
    // rows, and makes it current.
    click("navInsert");
    QCOMPARE(m_tracks->State(), DataSetState::Insert);
    QCOMPARE(model->rowCount(), 4);
    QCOMPARE(model->currentRow(), 3);
    QVERIFY(model->setData(model->index(3, 1), u"INIT"_qs));
    click("navPost");
    QCOMPARE(m_tracks->RecordCount(), 4);
    QCOMPARE(model->text(3, u"colTrack"_qs), u"INIT"_qs);

    // Cancel throws away the pending edit, so the field reads the posted "INIT" again.
    click("navEdit");
    QCOMPARE(m_tracks->State(), DataSetState::Edit);
    QVERIFY(model->setData(model->index(3, 1), u"ORDER-IMAGE"_qs));
    click("navCancel");
    QCOMPARE(m_tracks->FieldByName(u"Track"_qs).AsString(), u"INIT"_qs);

    // Deleting a row that is still being inserted only drops that row, so both counts stay at 4.
    click("navInsert");
    click("navDelete"); // a row being inserted is dropped
    QCOMPARE(m_tracks->RecordCount(), 4);
    QCOMPARE(model->rowCount(), 4);
    // Deleting record 1 leaves three records, and ORDER-REPORT becomes the first.
    click("navFirst");
    click("navDelete");
    QCOMPARE(m_tracks->RecordCount(), 3);
    m_tracks->First();
    QCOMPARE(m_tracks->FieldByName(u"Track"_qs).AsString(), u"ORDER-REPORT"_qs);
}

void TestGridPlumbing::navigatorInsertCanBeBarred()
{
    bool allowed = false;
    NavigatorBar *nav = m_grid->navigator();
    // The bar asks the predicate when it updates its buttons. It is not told when `allowed`
    // changes, so updateButtons is called to re-read it.
    nav->setInsertAllowed([&allowed] { return allowed; });
    QVERIFY(!nav->button(u"navInsert"_qs)->isEnabled());
    allowed = true;
    nav->updateButtons();
    QVERIFY(nav->button(u"navInsert"_qs)->isEnabled());

    // With the dataset closed, the model shows no rows and every listed button is disabled. That
    // includes Insert, though the predicate still allows it.
    m_tracks->Close(); // a closed dataset takes nothing
    settle(m_grid->model());
    QCOMPARE(m_grid->model()->rowCount(), 0);
    for (const char *name : {"navInsert", "navEdit", "navDelete", "navFirst", "navPost"})
        QVERIFY2(!nav->button(QString::fromLatin1(name))->isEnabled(), name);
}

void TestGridPlumbing::headerAndButtonClicks()
{
    QSignalSpy headers(m_grid.get(), &DataGrid::headerClicked);
    QSignalSpy buttons(m_grid.get(), &DataGrid::buttonClicked);
    QHeaderView *header = m_grid->view()->horizontalHeader();
    // Clicks 5 pixels inside the left edge of section 3, halfway down the header.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(3) + 5, header->height() / 2));
    QCOMPARE(headers.count(), 1);
    // The header signal carries the column's name.
    QCOMPARE(headers.at(0).at(0).toString(), u"colEnable"_qs);
    QCOMPARE(m_grid->model()->text(0, u"colEnable"_qs), u"Y"_qs); // no sorting, no change

    QTableView *view = m_grid->view();
    const QModelIndex cell = m_grid->model()->index(1, 6);
    view->scrollTo(cell);
    // buttonRect gives where the delegate draws the button inside a cell, so the click lands on
    // the button and not elsewhere in the cell.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, GridDelegate::buttonRect(view->visualRect(cell)).center());
    QCOMPARE(buttons.count(), 1);
    QCOMPARE(buttons.at(0).at(0).toString(), u"colButton"_qs);
    // The button signal carries the column name and the model row, here 1.
    QCOMPARE(buttons.at(0).at(1).toInt(), 1);
    QCOMPARE(m_tracks->RecNo(), 2); // the button's row is current when the signal arrives
}

QTEST_MAIN(TestGridPlumbing)
#include "tst_gridplumbing.moc"
