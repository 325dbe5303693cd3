/*
 * Implements the table-mapping dialog. It builds an eight-column grid over cdsTables and loads the
 * mapping store on a non-spontaneous show, then writes the whole table back on OK. The row buttons
 * open the fields editor or the SQL condition editor, and each of them edits and posts the row
 * when it closes; clicking the Active header inverts every row's flag. Unsaved changes are an open
 * Edit or Insert, or a savedForm(cdsTables) that differs from the m_loaded snapshot taken after
 * loading. A failed load closes the dataset and sets m_loadFailed, so OK writes nothing until a
 * successful import clears the flag.
 */
#include "mappingtablesform.h"

#include "config/error.h"
#include "config/programfolder.h"
#include "datagrid.h"
#include "datasetmodel.h"
#include "editorerrors.h"
#include "engine/host/passhost.h"
#include "mapping/mappingjson.h"
#include "mapping/mappingstore.h"
#include "mappingcheckdialog.h"
#include "mappingfieldsform.h"
#include "savedform.h"
#include "sqlpopupform.h"
#include "textlines.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QSaveFile>
#include <QShowEvent>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

namespace kgw::ui {

namespace {

// tableColumns uses these same constants, so the header and button handlers below find their
// columns by these names.
const QString ColumnSyncType = QStringLiteral("cxGrid1DBTableView1SyncType");
const QString ColumnActive = QStringLiteral("cxGrid1DBTableView1activate");
const QString ColumnFieldsMapping = QStringLiteral("cxGrid1DBTableView1Column2");
const QString ColumnSrcCondition = QStringLiteral("cxGrid1DBTableView1srcCondition");
const QString ColumnTargetCondition = QStringLiteral("cxGrid1DBTableView1targetCondition");

// The order here is the index order that the constructor's widths array follows: row number, the
// two table names, SyncType, activate, the fields-mapping button (no data field) and the two
// condition buttons. The SyncType column has no title.
QList<GridColumn> tableColumns()
{
    return {
        {QStringLiteral("cxGrid1DBTableView1Column1"), TformMappingTables::tr("No."), QString(), ColumnKind::RowNumber},
        {QStringLiteral("cxGrid1DBTableView1table_src_name"), TformMappingTables::tr("Source Table Name"),
         QStringLiteral("table_src_name"), ColumnKind::Text},
        {QStringLiteral("cxGrid1DBTableView1table_target_name"), TformMappingTables::tr("Target Table Name"),
         QStringLiteral("table_target_name"), ColumnKind::Text},
        {ColumnSyncType, QString(), QStringLiteral("SyncType"), ColumnKind::PickList},
        {ColumnActive, TformMappingTables::tr("Active"), QStringLiteral("activate"), ColumnKind::CheckBox},
        {ColumnFieldsMapping, TformMappingTables::tr("Fields Mapping"), QString(), ColumnKind::Button},
        {ColumnSrcCondition, TformMappingTables::tr("Source Condition"), QStringLiteral("srcCondition"),
         ColumnKind::Button},
        {ColumnTargetCondition, TformMappingTables::tr("Target Condition"), QStringLiteral("targetCondition"),
         ColumnKind::Button},
    };
}

} // namespace

TformMappingTables::TformMappingTables(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("formMappingTables"));
    setWindowTitle(tr("Mapping Tables"));
    resize(980, 520);

    // Until the file is loaded the table is empty and open, so rows can be added even when there is no file yet.
    DefineMappingLayout(cdsTables, MappingLayout::Tables);
    cdsTables.CreateDataSet();

    cxGrid1 = new DataGrid(cdsTables, tableColumns(), this);
    cxGrid1->setObjectName(QStringLiteral("cxGrid1"));
    // The widths are matched to tableColumns by index: 40 for the row number, 220 for each table
    // name, and so on. A column added there also needs a width here, or it keeps the view's
    // default.
    const int widths[] = {40, 220, 220, 90, 60, 100, 110, 110};
    for (int i = 0; i < int(std::size(widths)); ++i)
        cxGrid1->view()->setColumnWidth(i, widths[i]);

    btnOK = new QPushButton(tr("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnCancel = new QPushButton(tr("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCheck = new QPushButton(tr("Check"), this);
    btnCheck->setObjectName(QStringLiteral("btnCheck"));
    btnImport = new QPushButton(tr("Import…"), this);
    btnImport->setObjectName(QStringLiteral("btnImport"));
    btnExport = new QPushButton(tr("Export…"), this);
    btnExport->setObjectName(QStringLiteral("btnExport"));
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(btnCheck);
    buttons->addWidget(btnImport);
    buttons->addWidget(btnExport);
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(cxGrid1, 1);
    layout->addLayout(buttons);

    connect(btnOK, &QPushButton::clicked, this, &TformMappingTables::btnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, &TformMappingTables::btnCancelClick);
    // The rows as they stand in the editor are checked, saved or not.
    connect(btnCheck, &QPushButton::clicked, this, [this] { CheckMappingsAndShow(this, cdsTables.GetData()); });
    connect(btnImport, &QPushButton::clicked, this, &TformMappingTables::btnImportClick);
    connect(btnExport, &QPushButton::clicked, this, &TformMappingTables::btnExportClick);
    connect(cxGrid1, &DataGrid::headerClicked, this, [this](const QString &column) {
        if (column == ColumnActive)
            cxGrid1DBTableView1activateHeaderClick();
    });
    connect(cxGrid1, &DataGrid::buttonClicked, this, [this](const QString &column) {
        if (column == ColumnFieldsMapping)
            cxGrid1DBTableView1Column2PropertiesButtonClick();
        else if (column == ColumnSrcCondition)
            cxGrid1DBTableView1srcConditionPropertiesButtonClick();
        else if (column == ColumnTargetCondition)
            cxGrid1DBTableView1targetConditionPropertiesButtonClick();
    });
}

TformMappingTables::~TformMappingTables()
{
    delete cxGrid1; // the grid watches cdsTables, which goes first otherwise
}

void TformMappingTables::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Only non-spontaneous shows reload the file. Those come from show() or exec(), not from the
    // window system, so restoring a minimized dialog does not throw away edits.
    if (!event->spontaneous())
        FormShow();
}

void TformMappingTables::FormShow()
{
    const QString path = MappingStorePath();
    // A missing file is not an error: the dataset stays the empty open table from the constructor,
    // and m_loaded records that empty state.
    if (QFileInfo::exists(path)) {
        try {
            LoadMappingStore(cdsTables, path);
        } catch (const std::exception &error) {
            // The grid stays without rows and takes none, and OK leaves the file as it is.
            cdsTables.Close();
            m_loadFailed = true;
            const QString message = messageOf(error);
            // A zero-delay timer shows the error box from the event loop once showEvent has
            // returned, so it opens over the visible dialog.
            QTimer::singleShot(0, this, [this, message] { showEditorError(this, message); });
        }
    }
    // This snapshot, taken after a load or after a failed load closed the dataset, is what
    // hasUnsavedChanges compares against.
    m_loaded = savedForm(cdsTables);
    cxGrid1->model()->refresh();
    cxGrid1->setColumnItems(ColumnSyncType, {QStringLiteral("Data"), QStringLiteral("Track")});
}

bool TformMappingTables::hasUnsavedChanges() const
{
    if (m_loadFailed)
        return false; // nothing can be changed, and OK writes nothing
    const DataSetState state = cdsTables.State();
    // An open Edit or Insert counts even if no value changed. Otherwise the saved forms are
    // compared: inverting the Active header twice restores rows whose flag was Y or N, but an
    // empty flag ends as N, which counts as a change.
    return state == DataSetState::Edit || state == DataSetState::Insert || savedForm(cdsTables) != m_loaded;
}

void TformMappingTables::reject()
{
    // No is the default button, so Enter in the question keeps the dialog open.
    if (hasUnsavedChanges() &&
        QMessageBox::question(this, windowTitle(), tr("Discard the unsaved changes to the mappings?"),
                              QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return;
    QDialog::reject();
}

void TformMappingTables::postPendingRow()
{
    const DataSetState state = cdsTables.State();
    // Callers run this before they move the cursor or read the whole table, so a value still being
    // edited in the grid is included. An exception from Post reaches the caller's catch.
    if (state == DataSetState::Edit || state == DataSetState::Insert)
        cdsTables.Post();
}

// Inverts every row's flag: "Y" becomes "N", anything else (empty included) becomes "Y".
void TformMappingTables::cxGrid1DBTableView1activateHeaderClick()
{
    // After a failed load the dataset is closed, and a header click then does nothing.
    if (!cdsTables.Active())
        return;
    DataSetModel *model = cxGrid1->model();
    // endUpdate is called on both the error path and the normal path, so the model does not stay
    // in update mode after the loop.
    model->beginUpdate();
    try {
        postPendingRow();
        cdsTables.First();
        // The count is taken once. Each row is edited, posted and stepped past, and Next is
        // skipped at the end. Example: three rows with Y, N and an empty flag become N, Y and Y.
        const int rows = cdsTables.RecordCount();
        for (int i = 0; i < rows; ++i) {
            cdsTables.Edit();
            Field active = cdsTables.FieldByName(QStringLiteral("activate"));
            active.SetAsString(active.AsString() == u"Y" ? QStringLiteral("N") : QStringLiteral("Y"));
            cdsTables.Post();
            if (!cdsTables.Eof())
                cdsTables.Next();
        }
    } catch (const std::exception &error) {
        model->endUpdate();
        showEditorError(this, messageOf(error));
        return;
    }
    model->endUpdate();
}

void TformMappingTables::cxGrid1DBTableView1Column2PropertiesButtonClick()
{
    try {
        // Posting first means the table names read below include any edit still open in the row.
        postPendingRow();
        const QString source = cdsTables.FieldByName(QStringLiteral("table_src_name")).AsString();
        const QString target = cdsTables.FieldByName(QStringLiteral("table_target_name")).AsString();

        // The editor is destroyed when this method returns, after its stream has been read back.
        auto fields = std::make_unique<TformMappingFields>(this);
        fields->setsrcTableName(source);
        fields->settargetTablename(target); // columns that cannot be read leave the editor read-only
        fields->setfieldSteam(QByteArray());
        fields->setfieldSteam(cdsTables.FieldByName(QStringLiteral("mapping_fields")).AsBytes());
        fields->setWindowTitle(tr("Mapping Fields (%1 <--> %2)").arg(source, target));
        fields->exec();

        // Whatever way the editor was left, its stream goes back into the row: after Cancel it is the old packet.
        cdsTables.Edit();
        cdsTables.FieldByName(QStringLiteral("mapping_fields")).SetAsBytes(fields->fieldSteam());
        cdsTables.Post();
    } catch (const std::exception &error) {
        showEditorError(this, messageOf(error));
    }
}

void TformMappingTables::cxGrid1DBTableView1srcConditionPropertiesButtonClick()
{
    editCondition(QStringLiteral("srcCondition"));
}

void TformMappingTables::cxGrid1DBTableView1targetConditionPropertiesButtonClick()
{
    editCondition(QStringLiteral("targetCondition"));
}

// The condition goes through the editor as lines, so it comes back with CR LF after every line, also after Cancel.
void TformMappingTables::editCondition(const QString &fieldName)
{
    try {
        TFormSQLPopUp editor(this);
        editor.setSQLText(linesFromText(cdsTables.FieldByName(fieldName).AsString()));
        editor.exec();
        // Any exception from reading, editing or posting the field is shown in the editor error
        // box.
        cdsTables.Edit();
        cdsTables.FieldByName(fieldName).SetAsString(textFromLines(editor.SQLText()));
        cdsTables.Post();
    } catch (const std::exception &error) {
        showEditorError(this, messageOf(error));
    }
}

void TformMappingTables::btnOKClick()
{
    // With an unreadable file, OK only closes the dialog and the file stays as it is.
    if (m_loadFailed) {
        accept();
        return;
    }
    try {
        postPendingRow();
        // Which save is used depends on whether an import succeeded while this dialog was open.
        if (m_imported)
            SaveMappingStoreKeepingBackup(cdsTables, MappingStorePath());
        else
            SaveMappingStore(cdsTables, MappingStorePath());
    } catch (const std::exception &error) {
        showEditorError(this, messageOf(error)); // the dialog stays open
        return;
    }
    accept();
}

void TformMappingTables::btnCancelClick()
{
    reject();
}

// Empty when the operator cancels.
QString TformMappingTables::chooseJsonFile(bool forSaving)
{
    QFileDialog dialog(this, forSaving ? tr("Export Mappings") : tr("Import Mappings"));
    dialog.setObjectName(QStringLiteral("dlgMappingFile"));
    dialog.setAcceptMode(forSaving ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // Export accepts any name, including a new file, while import accepts only an existing file.
    // setDefaultSuffix adds .json to a typed name that has no suffix.
    dialog.setFileMode(forSaving ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setNameFilters({tr("JSON files (*.json)"), tr("All files (*)")});
    dialog.setDefaultSuffix(QStringLiteral("json"));
    // Both start in the program folder, where gwdata.data lives; an export is offered a name that tells its day.
    dialog.setDirectory(programFolder());
    if (forSaving)
        dialog.selectFile(QStringLiteral("mapping-%1.json").arg(QDate::currentDate().toString(u"yyyy-MM-dd")));
    // Cancelling, or accepting with no file chosen, gives an empty string, which both callers
    // treat as doing nothing.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}

// The rows of a JSON file replace the grid's, with the same checks as kovragw-ctl mapping import; nothing is written
// until OK. A file that is refused changes nothing.
void TformMappingTables::btnImportClick()
{
    const QString path = chooseJsonFile(false);
    if (path.isEmpty())
        return;
    // The file is parsed into a separate dataset, so a file that cannot be opened or parsed leaves
    // cdsTables untouched.
    ClientDataSet imported;
    try {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw Error(tr("Cannot read '%1': %2").arg(path, file.errorString()));
        MappingStoreFromJson(file.readAll(), imported);
    } catch (const std::exception &error) {
        showEditorError(
            this,
            tr("The mappings in '%1' were not imported.\n%2").arg(QDir::toNativeSeparators(path), messageOf(error)));
        return;
    }
    // A closed dataset counts as zero rows, and so does an empty one, so no question is asked
    // then. Otherwise it reads, for example, Replace the 12 table mappings shown with the 5 in
    // 'x.json'?
    const int present = cdsTables.Active() ? cdsTables.RecordCount() : 0;
    if (present > 0 && QMessageBox::question(this, windowTitle(),
                                             tr("Replace the %1 table mappings shown with the %2 in '%3'?")
                                                 .arg(formatCount(present), formatCount(imported.RecordCount()),
                                                      QFileInfo(path).fileName()),
                                             QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return;
    DataSetModel *model = cxGrid1->model();
    model->beginUpdate();
    try {
        // A pending edit is cancelled, not posted, because every row is replaced.
        if (cdsTables.State() == DataSetState::Edit || cdsTables.State() == DataSetState::Insert)
            cdsTables.Cancel(); // the row is about to go
        // m_loaded is not updated here, so the imported rows are compared with the file as loaded
        // and normally count as unsaved until OK.
        cdsTables.SetData(imported.GetData());
        cdsTables.First();
        m_imported = true;
        m_loadFailed = false; // the unreadable file is kept as the backup when OK writes the new one
    } catch (const std::exception &error) {
        model->endUpdate();
        showEditorError(this, messageOf(error));
        return;
    }
    model->endUpdate();
}

// The rows as the grid shows them (a row being edited is posted first), in the form kovragw-ctl mapping export
// prints.
void TformMappingTables::btnExportClick()
{
    // Export is refused while the dataset is closed, that is, after a failed load with no import
    // since.
    if (!cdsTables.Active()) {
        showEditorError(this, tr("There are no mappings to export: the mapping file could not be read."));
        return;
    }
    const QString path = chooseJsonFile(true);
    if (path.isEmpty())
        return;
    try {
        postPendingRow();
        const QByteArray json = MappingStoreToJson(cdsTables);
        QSaveFile out(path);
        // QSaveFile writes to a temporary file and replaces the target only on commit, so a short
        // write or a failed commit leaves any existing file at that path as it was.
        if (!out.open(QIODevice::WriteOnly) || out.write(json) != json.size() || !out.commit())
            throw Error(tr("Cannot write '%1': %2").arg(path, out.errorString()));
    } catch (const std::exception &error) {
        showEditorError(this, messageOf(error));
        return;
    }
    // The reported count is the row count after the pending row was posted.
    QMessageBox::information(this, windowTitle(),
                             tr("Exported %1 table mappings to '%2'.")
                                 .arg(formatCount(cdsTables.RecordCount()), QDir::toNativeSeparators(path)));
}

} // namespace kgw::ui
