/*
 * Edits the field mappings of one table mapping. The main grid holds field rows whose source and
 * target names are picked from lists read from the two databases' catalogs, and two track grids
 * show the transfer and async track sets stored as nested tables inside the current field row.
 * Dataset callbacks tie them together: moving, inserting, deleting or cancelling in the field rows
 * reloads both track sets, and posting or deleting a track row serialises its set back into the
 * current field row, with m_storingTracks keeping that write from reloading the sets.
 * settargetTablename reads both column lists, so the source table name must be set before it. OK
 * writes the field stream back, and read problems with columns, fields or tracks turn grids
 * read-only and are listed above the grids.
 */
#include "mappingfieldsform.h"

#include "config/error.h"
#include "connectors/catalog.h"
#include "datagrid.h"
#include "datasetmodel.h"
#include "editorerrors.h"
#include "engine/host/passhost.h"
#include "eventtestdialog.h"
#include "mapping/mappingstore.h"
#include "navigatorbar.h"
#include "savedform.h"

#include <QApplication>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QShowEvent>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace kgw::ui {

namespace {

// The single column of the name lists that feed the source and target lookups.
const QString FieldName = QStringLiteral("FieldName");
// Blob fields of a field mapping row that hold its two track sets as nested tables.
const QString TransferTrackData = QStringLiteral("TransferTrackData");
const QString AsyncTrackData = QStringLiteral("AsyncTrackData");

// The field definitions are cleared before the layout is defined, so the layout's fields are not
// added to the old ones.
void openEmpty(ClientDataSet &dataSet, MappingLayout layout)
{
    dataSet.Close();
    dataSet.FieldDefs().clear();
    DefineMappingLayout(dataSet, layout);
    dataSet.CreateDataSet();
}

// One string column of 200 characters; unlike openEmpty it does not Close first, and the
// constructor calls it only on the fresh lookup datasets.
void openEmptyNameList(ClientDataSet &dataSet)
{
    dataSet.FieldDefs().clear();
    FieldDef name;
    name.name = FieldName;
    name.type = FieldType::String;
    name.size = 200;
    dataSet.FieldDefs().append(name);
    dataSet.CreateDataSet();
}

// Edit or Insert: the current row has changes that are not yet posted.
bool isEditing(const ClientDataSet &dataSet)
{
    return dataSet.State() == DataSetState::Edit || dataSet.State() == DataSetState::Insert;
}

// The columns of `table`, in their order, from the database's catalog. A call that could not be made (a
// connector library missing, a failed connection test), a failed query or a table the catalog does not list throws,
// naming the table and why: an empty list would look like a table without columns.
QList<CatalogColumn> readColumns(ConfigSection database, const QString &table)
{
    // Every failure is wrapped into one message naming the database and the trimmed table name.
    const auto cannotRead = [&](const QString &why) {
        return Error(QCoreApplication::translate("kgw::ui::TformMappingFields",
                                                 "The columns of the %1 table %2 cannot be read: %3")
                         .arg(DatabaseName(database), table.trimmed(), why));
    };
    QList<CatalogColumn> columns;
    try {
        columns = Catalog(database).columns(table);
    } catch (const Error &error) {
        throw cannotRead(error.message());
    }
    if (columns.isEmpty())
        throw cannotRead(QStringLiteral("the %1 database has no such table").arg(DatabaseName(database)));
    return columns;
}

// One posted row per column, in catalog order; existing rows are kept, so a second call would list
// each name twice.
void appendNames(const QList<CatalogColumn> &columns, ClientDataSet &names)
{
    for (const CatalogColumn &column : columns) {
        names.Append();
        names.FieldByName(FieldName).SetAsString(column.name);
        names.Post();
    }
}

// Each column's object name is the prefix plus its field name, e.g.
// "grdFieldsDBTableView1srcFieldName", which is how FormShow and fitNameColumns address the
// columns. The two name columns look up in the source and target lists.
QList<GridColumn> fieldColumns(ClientDataSet *source, ClientDataSet *target)
{
    const QString p = QStringLiteral("grdFieldsDBTableView1");
    auto named = [&p](const char *field, ColumnKind kind, const QString &caption = QString(), bool hidden = false) {
        const QString name = QString::fromLatin1(field);
        return GridColumn(p + name, caption, name, kind, hidden);
    };
    GridColumn sourceName = named("srcFieldName", ColumnKind::Lookup, TformMappingFields::tr("Source FieldName"));
    sourceName.lookup = source;
    GridColumn targetName = named("targetFieldName", ColumnKind::Lookup, TformMappingFields::tr("Target FieldName"));
    targetName.lookup = target;
    return {
        {p + QStringLiteral("Column1"), TformMappingFields::tr("No."), QString(), ColumnKind::RowNumber},
        sourceName,
        targetName,
        named("Async", ColumnKind::CheckBox, TformMappingFields::tr("ASync")),
        named("Acheck", ColumnKind::CheckBox, TformMappingFields::tr("Locate Field")),
        named("TargetValueSQLSTR", ColumnKind::Memo, QString(), true),
        named("SrcValueSQLSTR", ColumnKind::Memo, QString(), true),
        named("TransferType", ColumnKind::PickList),
        named("TransferIsFixValue", ColumnKind::CheckBox),
        named("TransferFixSTRValue", ColumnKind::Text),
        named("TransferSQLData", ColumnKind::Memo),
        named("AsyncType", ColumnKind::PickList),
        named("AsyncIsFixValue", ColumnKind::Text),
        named("AsyncFixSTRValue", ColumnKind::CheckBox),
        named("AsyncSQLData", ColumnKind::Memo),
    };
}

// The row-number column takes its own name and the others the prefix plus field name, e.g.
// "cxGridDBTableView1Track", the names FillTrackLists addresses.
QList<GridColumn> trackColumns(const QString &numberColumn, const QString &prefix)
{
    auto named = [&prefix](const char *field, ColumnKind kind) {
        const QString name = QString::fromLatin1(field);
        return GridColumn(prefix + name, QString(), name, kind);
    };
    return {
        {numberColumn, TformMappingFields::tr("No."), QString(), ColumnKind::RowNumber},
        named("Track", ColumnKind::ComboBox),
        named("TrackType", ColumnKind::ComboBox),
        named("TrackEnable", ColumnKind::CheckBox),
        named("TrackValue", ColumnKind::Memo),
    };
}

DataGrid *newGrid(ClientDataSet &dataSet, const QList<GridColumn> &columns, const QString &name, QWidget *parent)
{
    auto *grid = new DataGrid(dataSet, columns, parent);
    grid->setObjectName(name);
    return grid;
}

QPushButton *newButton(const QString &name, const QString &text, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(name);
    return button;
}

} // namespace

// All five datasets are opened empty before any grid is built, so every grid starts on a dataset
// whose columns are defined.
TformMappingFields::TformMappingFields(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("formMappingFields"));
    resize(1100, 650);
    setWindowState(windowState() | Qt::WindowMaximized);

    openEmptyNameList(cdsSource);
    openEmptyNameList(cdsTarget);
    openEmpty(cdsMappingFields, MappingLayout::Fields);
    openEmpty(cdsTrackTranferData, MappingLayout::Tracks);
    openEmpty(cdsTrackAsyncData, MappingLayout::Tracks);
    // The saved form of the empty field table is the baseline hasUnsavedChanges compares against
    // until setfieldSteam sets a new one.
    m_loaded = savedForm(cdsMappingFields);

    // The handlers are installed before the grids and lbProblem exist, which is why
    // cdsMappingFieldsAfterScroll and showProblems check for null grids and a null label.
    cdsMappingFields.AfterScroll = [this](ClientDataSet &) { cdsMappingFieldsAfterScroll(); };
    // The track grids must never show another row's tracks: every way the current row can change reloads them.
    cdsMappingFields.AfterInsert = [this](ClientDataSet &) { cdsMappingFieldsAfterScroll(); };
    cdsMappingFields.AfterDelete = [this](ClientDataSet &) { cdsMappingFieldsAfterScroll(); };
    cdsMappingFields.AfterCancel = [this](ClientDataSet &) { cdsMappingFieldsAfterScroll(); };
    // BeforePost fills an empty TrackEnable; AfterPost and AfterDelete both write the whole set
    // back into the field row.
    cdsTrackTranferData.BeforePost = [this](ClientDataSet &) { cdsTrackTranferDataBeforePost(); };
    cdsTrackTranferData.AfterPost = [this](ClientDataSet &) { cdsTrackTranferDataAfterPost(); };
    cdsTrackTranferData.AfterDelete = [this](ClientDataSet &) { cdsTrackTranferDataAfterPost(); };
    cdsTrackAsyncData.BeforePost = [this](ClientDataSet &) { cdsTrackAsyncDataBeforePost(); };
    cdsTrackAsyncData.AfterPost = [this](ClientDataSet &) { cdsTrackAsyncDataAfterPost(); };
    cdsTrackAsyncData.AfterDelete = [this](ClientDataSet &) { cdsTrackAsyncDataAfterPost(); };

    grdFields = newGrid(cdsMappingFields, fieldColumns(&cdsSource, &cdsTarget), QStringLiteral("grdFields"), this);
    grdTrackTranfers = newGrid(cdsTrackTranferData,
                               trackColumns(QStringLiteral("cxGridDBColumn1"), QStringLiteral("cxGridDBTableView1")),
                               QStringLiteral("grdTrackTranfers"), this);
    cxGrid3 = newGrid(cdsTrackAsyncData,
                      trackColumns(QStringLiteral("cxGridDBColumn18"), QStringLiteral("cxGridDBTableView2")),
                      QStringLiteral("cxGrid3"), this);
    // Column 4 is the TrackValue memo column in the order trackColumns builds.
    for (DataGrid *grid : {grdTrackTranfers, cxGrid3})
        grid->view()->setColumnWidth(4, 300);

    // A track row still being edited belongs to the field mapping it was entered for: it is posted before the
    // field mapping cursor moves. Tracks need a field mapping row to live in.
    grdFields->model()->setBeforeLeaveRow([this] { postPendingTracks(); });
    for (DataGrid *grid : {grdTrackTranfers, cxGrid3}) {
        // A track row can be inserted only while there is a field row; the navigator buttons are
        // refreshed whenever the field model is, so they follow field rows appearing and going.
        grid->navigator()->setInsertAllowed([this] { return grdFields->model()->rowCount() > 0; });
        connect(grdFields->model(), &DataSetModel::refreshed, grid->navigator(), &NavigatorBar::updateButtons);
    }

    pageTracks = new QTabWidget(this);
    pageTracks->setObjectName(QStringLiteral("pageTracks"));
    pageTracks->addTab(grdTrackTranfers, tr("Track Transfer"));
    pageTracks->addTab(cxGrid3, tr("Track ASync"));
    lbProblem = new QLabel(this);
    lbProblem->setObjectName(QStringLiteral("lbProblem"));
    lbProblem->setWordWrap(true);
    lbProblem->setStyleSheet(QStringLiteral("color: #b00000; font-weight: bold;"));
    lbProblem->hide();

    auto *splitter = new QSplitter(Qt::Vertical, this);
    splitter->addWidget(grdFields);
    splitter->addWidget(pageTracks);
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 2);
    auto *grids = new QVBoxLayout;
    grids->addWidget(lbProblem);
    grids->addWidget(splitter, 1);

    btnOK = newButton(QStringLiteral("btnOK"), tr("OK"), this);
    btnCancel = newButton(QStringLiteral("btnCancel"), tr("Cancel"), this);
    btnSettingSyncData = newButton(QStringLiteral("btnSettingSyncData"), tr("Condition Setting"), this);
    btnSettingSyncData->setEnabled(false);
    btnGen = newButton(QStringLiteral("btnGen"), tr("Auto Generate Field Name"), this);
    btnClearNoneLinkField = newButton(QStringLiteral("btnClearNoneLinkField"), tr("Clear None Map Field"), this);
    btnTestOnEvent = newButton(QStringLiteral("btnTestOnEvent"), tr("Test on event…"), this);
    auto *panel = new QVBoxLayout;
    for (QPushButton *button : {btnOK, btnCancel, btnSettingSyncData, btnGen, btnClearNoneLinkField, btnTestOnEvent})
        panel->addWidget(button);
    panel->addStretch();

    auto *layout = new QHBoxLayout(this);
    layout->addLayout(grids, 1);
    layout->addLayout(panel);

    connect(btnOK, &QPushButton::clicked, this, &TformMappingFields::btnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, &TformMappingFields::btnCancelClick);
    connect(btnGen, &QPushButton::clicked, this, &TformMappingFields::btnGenClick);
    connect(btnClearNoneLinkField, &QPushButton::clicked, this, &TformMappingFields::btnClearNoneLinkFieldClick);
    // The test dialog gets the two table names and a callback that builds the field packet when
    // asked. The callback posts pending track and field edits first, so the test uses what is on
    // screen, and those edits stay posted afterwards.
    connect(btnTestOnEvent, &QPushButton::clicked, this, [this] {
        TestMappingOnEvent(this, FsrcTableName, FtargetTablename, [this] {
            // The field mappings as they stand, the row being edited included.
            postPendingTracks();
            if (isEditing(cdsMappingFields))
                cdsMappingFields.Post();
            return cdsMappingFields.GetData();
        });
    });
}

TformMappingFields::~TformMappingFields()
{
    // The grids and the handlers watch the datasets, which go first otherwise.
    for (ClientDataSet *dataSet : {&cdsMappingFields, &cdsTrackTranferData, &cdsTrackAsyncData}) {
        dataSet->AfterScroll = nullptr;
        dataSet->AfterInsert = nullptr;
        dataSet->BeforePost = nullptr;
        dataSet->AfterPost = nullptr;
        dataSet->AfterDelete = nullptr;
        dataSet->AfterCancel = nullptr;
    }
    delete grdFields;
    // pageTracks took both track grids as its tabs, so deleting it deletes them too, before the
    // datasets they watch.
    delete pageTracks;
}

// Column lists that cannot be read leave the field mappings readable: the editor opens read-only and says why.
void TformMappingFields::settargetTablename(const QString &name)
{
    // Stored before the lists are read, so a failure message names this table.
    FtargetTablename = name;
    try {
        LoadFieldLists();
    } catch (const std::exception &error) {
        // On failure every grid turns read-only and the two buttons that rewrite field rows are
        // disabled; the field rows already loaded stay visible.
        m_columnsProblem =
            messageOf(error) + tr(" The field mappings are shown read-only: they can be changed here once "
                                  "the columns of both tables can be read.");
        for (DataGrid *grid : {grdFields, grdTrackTranfers, cxGrid3})
            grid->model()->setReadOnly(true);
        for (QPushButton *button : {btnGen, btnClearNoneLinkField})
            button->setEnabled(false);
        showProblems();
    }
}

// Reads both tables' column names into the lookup lists; nothing is added unless both can be read. Throws, naming the
// table and why.
void TformMappingFields::LoadFieldLists()
{
    // Both tables are read before anything is appended, so a failure on the gateway side leaves
    // the source list empty as well.
    const QList<CatalogColumn> kovra = readColumns(ConfigSection::Kovra, FsrcTableName);
    const QList<CatalogColumn> gateway = readColumns(ConfigSection::Gateway, FtargetTablename);
    appendNames(kovra, cdsSource);
    appendNames(gateway, cdsTarget);
}

// Loads the field mappings from the stream. An empty stream leaves the table as it is; an unreadable one gives an
// empty table and is named above the grids (OK keeps it unless field mappings were entered, Cancel keeps it).
void TformMappingFields::setfieldSteam(const QByteArray &stream)
{
    // Kept even when the stream cannot be read, so OK can hand the stored bytes back unchanged.
    FfieldSteam = stream;
    m_fieldsProblem.clear();
    if (!stream.isEmpty()) {
        try {
            cdsMappingFields.SetData(stream);
        } catch (const std::exception &error) {
            cdsMappingFields.Close();
            m_fieldsProblem = tr("The field mappings stored for this table mapping cannot be read (%1). "
                                 "They are kept unless field mappings are entered here and saved with "
                                 "OK.")
                                  .arg(messageOf(error));
        }
        // Checked after a successful SetData too, so the grid always gets an open dataset with the
        // field layout.
        if (!cdsMappingFields.Active())
            openEmpty(cdsMappingFields, MappingLayout::Fields);
    }
    // The rows just loaded become the new baseline: nothing counts as unsaved until they change.
    m_loaded = savedForm(cdsMappingFields);
    // Loads the track sets of the row now current and, through showProblems, shows or clears the
    // field problem.
    cdsMappingFieldsAfterScroll();
    grdFields->model()->refresh();
    fitNameColumns();
}

// The column names are read in full: the window has room for them.
void TformMappingFields::fitNameColumns()
{
    for (const char *column : {"grdFieldsDBTableView1srcFieldName", "grdFieldsDBTableView1targetFieldName"})
        grdFields->widenColumnToContents(QString::fromLatin1(column));
}

void TformMappingFields::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Only non-spontaneous show events, those caused by the application itself rather than the
    // window system, fill the pick lists.
    if (!event->spontaneous())
        FormShow();
}

void TformMappingFields::FormShow()
{
    // The same four choices serve the transfer type and the async type.
    const QStringList types = {QStringLiteral("Data"), QStringLiteral("FixValue"), QStringLiteral("SQLData"),
                               QStringLiteral("Track")};
    grdFields->setColumnItems(QStringLiteral("grdFieldsDBTableView1TransferType"), types);
    grdFields->setColumnItems(QStringLiteral("grdFieldsDBTableView1AsyncType"), types);
    FillTrackLists();
}

void TformMappingFields::FillTrackLists()
{
    // The two track lists differ: the async list lacks ORDER-ENTRY and adds ORDER-IMAGE, INIT and
    // REQUEST-ACCEPT-NUMBER.
    grdTrackTranfers->setColumnItems(QStringLiteral("cxGridDBTableView1Track"),
                                     {QStringLiteral("ORDER-ENTRY"), QStringLiteral("ORDER-ACCEPT"),
                                      QStringLiteral("ORDER-NONEACCEPT"), QStringLiteral("ORDER-REPORT"),
                                      QStringLiteral("ORDER-CANCEL")});
    cxGrid3->setColumnItems(QStringLiteral("cxGridDBTableView2Track"),
                            {QStringLiteral("ORDER-ACCEPT"), QStringLiteral("ORDER-NONEACCEPT"),
                             QStringLiteral("ORDER-REPORT"), QStringLiteral("ORDER-CANCEL"),
                             QStringLiteral("ORDER-IMAGE"), QStringLiteral("INIT"),
                             QStringLiteral("REQUEST-ACCEPT-NUMBER")});
    const QStringList trackTypes = {QStringLiteral("FixValue"), QStringLiteral("Command")};
    grdTrackTranfers->setColumnItems(QStringLiteral("cxGridDBTableView1TrackType"), trackTypes);
    cxGrid3->setColumnItems(QStringLiteral("cxGridDBTableView2TrackType"), trackTypes);
}

// The track grids show the track sets of the current field mapping row. A set that cannot be read is named in the
// warning above the grids and its grid turns read-only, so no posted row can replace the stored bytes.
void TformMappingFields::cdsMappingFieldsAfterScroll()
{
    if (m_storingTracks)
        return; // the track sets are what was just stored
    // An Insert counts as a row even with RecordCount at 0, so the first row being inserted reads
    // its nested track fields like any other row.
    const bool hasRow = cdsMappingFields.Active() &&
                        (cdsMappingFields.RecordCount() > 0 || cdsMappingFields.State() == DataSetState::Insert);
    m_trackProblems.clear();
    // Pairs each track dataset with its blob field, grid and caption so both sets go through the
    // same steps.
    const struct {
        ClientDataSet *tracks;
        const QString &blob;
        DataGrid *grid;
        QString caption;
    } sets[] = {{&cdsTrackTranferData, TransferTrackData, grdTrackTranfers, tr("Track Transfer")},
                {&cdsTrackAsyncData, AsyncTrackData, cxGrid3, tr("Track ASync")}};
    for (const auto &set : sets) {
        bool unreadable = false;
        try {
            if (hasRow)
                ReadNestedTable(cdsMappingFields, set.blob, *set.tracks, MappingLayout::Tracks);
            else
                openEmpty(*set.tracks, MappingLayout::Tracks);
        } catch (const std::exception &error) {
            // The grid shows an empty set; the stored bytes stay untouched because storeTracks
            // skips a read-only grid.
            openEmpty(*set.tracks, MappingLayout::Tracks);
            unreadable = true;
            // The row number and its source field name identify which field mapping holds the
            // unreadable set.
            m_trackProblems << tr("The %1 rows of field mapping %2 (%3) cannot be read (%4). They are kept as "
                                  "stored and cannot be changed here.")
                                   .arg(set.caption)
                                   .arg(cdsMappingFields.RecNo())
                                   .arg(cdsMappingFields.FieldByName(QStringLiteral("srcFieldName")).AsString(),
                                        messageOf(error));
        }
        if (set.grid) // not yet while the grids are being built
            set.grid->model()->setReadOnly(unreadable || isReadOnly());
    }
    showProblems();
}

void TformMappingFields::showProblems()
{
    if (!lbProblem)
        return; // not yet while the dialog is being built
    // Column problems come first in the label, then the field problem, then one line per
    // unreadable track set.
    QStringList problems = m_trackProblems;
    if (!m_fieldsProblem.isEmpty())
        problems.prepend(m_fieldsProblem);
    if (!m_columnsProblem.isEmpty())
        problems.prepend(m_columnsProblem);
    lbProblem->setText(problems.join(QLatin1Char('\n')));
    lbProblem->setVisible(!problems.isEmpty());
}

QString TformMappingFields::problem() const
{
    // Empty while the label is hidden, so an empty result means no problem is shown.
    return lbProblem->isHidden() ? QString() : lbProblem->text();
}

void TformMappingFields::cdsTrackTranferDataBeforePost()
{
    // A track row posted without a TrackEnable value gets "N".
    Field enable = cdsTrackTranferData.FieldByName(QStringLiteral("TrackEnable"));
    if (enable.AsString().isEmpty())
        enable.SetAsString(QStringLiteral("N"));
}

void TformMappingFields::cdsTrackAsyncDataBeforePost()
{
    Field enable = cdsTrackAsyncData.FieldByName(QStringLiteral("TrackEnable"));
    if (enable.AsString().isEmpty())
        enable.SetAsString(QStringLiteral("N"));
}

void TformMappingFields::cdsTrackTranferDataAfterPost()
{
    // Reached after both posts and deletes of a transfer track row.
    storeTracks(cdsTrackTranferData, grdTrackTranfers, TransferTrackData);
}

void TformMappingFields::cdsTrackAsyncDataAfterPost()
{
    storeTracks(cdsTrackAsyncData, cxGrid3, AsyncTrackData);
}

// Every posted or deleted track row re-serialises its whole set into the current field mapping row at once; a set
// that could not be read is never written over.
void TformMappingFields::storeTracks(ClientDataSet &tracks, DataGrid *grid, const QString &blobField)
{
    // A read-only grid means an unreadable set or a read-only form; with no open field table there
    // is no row to write into.
    if (!cdsMappingFields.Active() || grid->model()->readOnly())
        return;
    // Set while the field row is edited and posted, so cdsMappingFieldsAfterScroll returns without
    // reloading the set being stored if it is called in the meantime.
    m_storingTracks = true;
    try {
        cdsMappingFields.Edit();
        WriteNestedTable(tracks, cdsMappingFields, blobField);
        cdsMappingFields.Post();
    } catch (const std::exception &) {
        // Cleared before rethrowing, so a failed store does not block every later reload.
        m_storingTracks = false;
        throw;
    }
    m_storingTracks = false;
}

void TformMappingFields::postPendingTracks()
{
    // Posting fires AfterPost, which writes that set into the current field row.
    for (ClientDataSet *tracks : {&cdsTrackTranferData, &cdsTrackAsyncData}) {
        if (isEditing(*tracks))
            tracks->Post();
    }
}

// Runs an operation and shows any exception in the editor error box instead of passing it on.
void TformMappingFields::guarded(const std::function<void()> &operation)
{
    try {
        operation();
    } catch (const std::exception &error) {
        showEditorError(this, messageOf(error));
    }
}

// Replaces every field mapping with one row per Kovra column, paired with the gateway column of exactly the same
// name. Both tables are read before anything changes, and existing field mappings go only when the operator agrees.
void TformMappingFields::btnGenClick()
{
    QList<CatalogColumn> kovra;
    QList<CatalogColumn> gateway;
    try {
        kovra = readColumns(ConfigSection::Kovra, FsrcTableName);
        gateway = readColumns(ConfigSection::Gateway, FtargetTablename);
    } catch (const std::exception &error) {
        showEditorError(this, messageOf(error) + tr(" The field mappings are unchanged."));
        return;
    }
    // A closed field table counts as empty, so no confirmation is asked.
    const int existing = cdsMappingFields.Active() ? cdsMappingFields.RecordCount() : 0;
    // No is the default button, so pressing Enter keeps the existing field mappings.
    if (existing > 0 &&
        QMessageBox::question(this, windowTitle(),
                              tr("Replace %1 field mappings and their track rows?").arg(formatCount(existing)),
                              QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return;

    // Names are compared exactly and case-sensitively: a Kovra column "Id" is not paired with a
    // gateway column "ID".
    QStringList gatewayNames;
    for (const CatalogColumn &column : std::as_const(gateway))
        gatewayNames.append(column.name);

    DataSetModel *model = grdFields->model();
    // The model update brackets the whole rewrite; endUpdate and the cursor restore are reached
    // even when guarded catches an error.
    model->beginUpdate();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    guarded([&] {
        // Pending track edits are cancelled, not posted, because the rows they belong to are
        // emptied.
        for (ClientDataSet *tracks : {&cdsTrackTranferData, &cdsTrackAsyncData}) {
            if (isEditing(*tracks))
                tracks->Cancel(); // its field mapping row is about to go
        }
        if (isEditing(cdsMappingFields))
            cdsMappingFields.Cancel();
        if (!cdsMappingFields.Active())
            openEmpty(cdsMappingFields, MappingLayout::Fields);
        cdsMappingFields.EmptyDataSet();
        for (const CatalogColumn &column : std::as_const(kovra)) {
            const QString &name = column.name;
            cdsMappingFields.Append();
            auto set = [this](const char *field, const QString &value) {
                cdsMappingFields.FieldByName(QString::fromLatin1(field)).SetAsString(value);
            };
            set("srcFieldName", name);
            set("Async", QStringLiteral("N"));
            set("TransferIsFixValue", QStringLiteral("N"));
            set("AsyncFixSTRValue", QStringLiteral("N"));
            set("TransferType", QStringLiteral("Data"));
            set("AsyncType", QStringLiteral("Data"));
            set("Acheck", column.primaryKey ? QStringLiteral("Y") : QStringLiteral("N"));
            // A Kovra column with no gateway match keeps an empty target, which Clear None Map
            // Field would then delete.
            if (gatewayNames.contains(name, Qt::CaseSensitive))
                set("targetFieldName", name);
            cdsMappingFields.Post();
        }
        // After the rewrite the cursor is put on the first row and its track sets are loaded
        // explicitly.
        cdsMappingFields.First();
        cdsMappingFieldsAfterScroll();
    });
    QApplication::restoreOverrideCursor();
    model->endUpdate();
    // Widened after the new names are in, so the columns fit them.
    fitNameColumns();
}

// Deletes every field mapping whose gateway column is empty or blank; the others keep their order.
void TformMappingFields::btnClearNoneLinkFieldClick()
{
    DataSetModel *model = grdFields->model();
    model->beginUpdate();
    guarded([&] {
        postPendingTracks();
        if (isEditing(cdsMappingFields))
            cdsMappingFields.Post();
        // Walks from the last record to the first, so a delete never shifts a number still to be
        // visited: with 3 rows and row 2 blank, row 3 is kept, row 2 deleted, then row 1 checked.
        for (int recNo = cdsMappingFields.RecordCount(); recNo >= 1; --recNo) {
            cdsMappingFields.SetRecNo(recNo);
            if (cdsMappingFields.FieldByName(QStringLiteral("targetFieldName")).AsString().trimmed().isEmpty())
                cdsMappingFields.Delete();
        }
        // First only when rows remain; the track sets are reloaded either way, and come out empty
        // when no field row is left.
        if (cdsMappingFields.RecordCount() > 0)
            cdsMappingFields.First();
        cdsMappingFieldsAfterScroll();
    });
    model->endUpdate();
}

void TformMappingFields::btnOKClick()
{
    if (isReadOnly()) {
        accept(); // nothing could be changed: the caller's packet stays
        return;
    }
    try {
        postPendingTracks();
        if (isEditing(cdsMappingFields))
            cdsMappingFields.Post();
        // The change log is merged into the data before GetData serialises it.
        cdsMappingFields.MergeChangeLog();
        // Nothing entered in place of field mappings that could not be read: they stay as stored.
        const bool keepUnreadable = !m_fieldsProblem.isEmpty() && cdsMappingFields.RecordCount() == 0;
        if (!keepUnreadable)
            FfieldSteam = cdsMappingFields.GetData();
    } catch (const std::exception &error) {
        // A failure keeps the dialog open with the edits still in place.
        showEditorError(this, messageOf(error));
        return;
    }
    accept();
}

void TformMappingFields::btnCancelClick()
{
    // Goes through the overridden reject, so Cancel asks the same question as Escape.
    reject();
}

bool TformMappingFields::hasUnsavedChanges() const
{
    // A read-only form has nothing to lose and never asks.
    if (isReadOnly())
        return false;
    for (const ClientDataSet *dataSet : {&cdsMappingFields, &cdsTrackTranferData, &cdsTrackAsyncData}) {
        if (isEditing(*dataSet))
            return true;
    }
    // Posted edits count when the saved form differs from the baseline set in the constructor or
    // by setfieldSteam.
    return savedForm(cdsMappingFields) != m_loaded;
}

void TformMappingFields::reject()
{
    // Answering No, the default, leaves the dialog open with its edits.
    if (hasUnsavedChanges() &&
        QMessageBox::question(this, windowTitle(), tr("Discard the unsaved changes to the field mappings?"),
                              QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return;
    QDialog::reject();
}

} // namespace kgw::ui
