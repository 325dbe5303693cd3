#include "mappingtablesform.h"

#include "datagrid.h"
#include "datasetmodel.h"
#include "editorerrors.h"
#include "mapping/mappingstore.h"
#include "mappingfieldsform.h"
#include "sqlpopupform.h"
#include "textlines.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QShowEvent>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

namespace kgw::ui {

namespace {

const QString ColumnSyncType = QStringLiteral("cxGrid1DBTableView1SyncType");
const QString ColumnActive = QStringLiteral("cxGrid1DBTableView1activate");
const QString ColumnFieldsMapping = QStringLiteral("cxGrid1DBTableView1Column2");
const QString ColumnSrcCondition = QStringLiteral("cxGrid1DBTableView1srcCondition");
const QString ColumnTargetCondition = QStringLiteral("cxGrid1DBTableView1targetCondition");

QList<GridColumn> tableColumns()
{
    return {
        {QStringLiteral("cxGrid1DBTableView1Column1"), QStringLiteral("No."), QString(), ColumnKind::RowNumber},
        {QStringLiteral("cxGrid1DBTableView1table_src_name"), QStringLiteral("Source Table Name"),
         QStringLiteral("table_src_name"), ColumnKind::Text},
        {QStringLiteral("cxGrid1DBTableView1table_target_name"), QStringLiteral("Target Table Name"),
         QStringLiteral("table_target_name"), ColumnKind::Text},
        {ColumnSyncType, QString(), QStringLiteral("SyncType"), ColumnKind::PickList},
        {ColumnActive, QStringLiteral("Active"), QStringLiteral("activate"), ColumnKind::CheckBox},
        {ColumnFieldsMapping, QStringLiteral("Fields Mapping"), QString(), ColumnKind::Button},
        {ColumnSrcCondition, QStringLiteral("Source Condition"), QStringLiteral("srcCondition"), ColumnKind::Button},
        {ColumnTargetCondition, QStringLiteral("Target Condition"), QStringLiteral("targetCondition"),
         ColumnKind::Button},
    };
}

// The rows as the file would hold them: pending changes merged, so rows that were changed and changed back count
// as unchanged.
QByteArray savedForm(const ClientDataSet &tables)
{
    if (!tables.Active())
        return {};
    ClientDataSet copy;
    copy.SetData(tables.GetData());
    copy.MergeChangeLog();
    return copy.GetData();
}

} // namespace

TformMappingTables::TformMappingTables(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("formMappingTables"));
    setWindowTitle(QStringLiteral("Mapping Tables"));
    resize(980, 520);

    // Until the file is loaded the table is empty and open, so rows can be added even when there is no file yet.
    DefineMappingLayout(cdsTables, MappingLayout::Tables);
    cdsTables.CreateDataSet();

    cxGrid1 = new DataGrid(cdsTables, tableColumns(), this);
    cxGrid1->setObjectName(QStringLiteral("cxGrid1"));
    const int widths[] = {40, 220, 220, 90, 60, 100, 110, 110};
    for (int i = 0; i < int(std::size(widths)); ++i)
        cxGrid1->view()->setColumnWidth(i, widths[i]);

    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(cxGrid1, 1);
    layout->addLayout(buttons);

    connect(btnOK, &QPushButton::clicked, this, &TformMappingTables::btnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, &TformMappingTables::btnCancelClick);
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
    if (!event->spontaneous())
        FormShow();
}

void TformMappingTables::FormShow()
{
    const QString path = MappingStorePath();
    if (QFileInfo::exists(path)) {
        try {
            LoadMappingStore(cdsTables, path);
        } catch (const std::exception &error) {
            // The grid stays without rows and takes none, and OK leaves the file as it is.
            cdsTables.Close();
            m_loadFailed = true;
            const QString message = QString::fromUtf8(error.what());
            QTimer::singleShot(0, this, [this, message] { showEditorError(this, message); });
        }
    }
    m_loaded = savedForm(cdsTables);
    cxGrid1->model()->refresh();
    cxGrid1->setColumnItems(ColumnSyncType, {QStringLiteral("Data"), QStringLiteral("Track")});
}

bool TformMappingTables::hasUnsavedChanges() const
{
    if (m_loadFailed)
        return false; // nothing can be changed, and OK writes nothing
    const DataSetState state = cdsTables.State();
    return state == DataSetState::Edit || state == DataSetState::Insert || savedForm(cdsTables) != m_loaded;
}

void TformMappingTables::reject()
{
    if (hasUnsavedChanges() &&
        QMessageBox::question(this, windowTitle(), QStringLiteral("Discard the unsaved changes to the mappings?"),
                              QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return;
    QDialog::reject();
}

void TformMappingTables::postPendingRow()
{
    const DataSetState state = cdsTables.State();
    if (state == DataSetState::Edit || state == DataSetState::Insert)
        cdsTables.Post();
}

// Inverts every row's flag: "Y" becomes "N", anything else (empty included) becomes "Y".
void TformMappingTables::cxGrid1DBTableView1activateHeaderClick()
{
    if (!cdsTables.Active())
        return;
    DataSetModel *model = cxGrid1->model();
    model->beginUpdate();
    try {
        postPendingRow();
        cdsTables.First();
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
        showEditorError(this, QString::fromUtf8(error.what()));
        return;
    }
    model->endUpdate();
}

void TformMappingTables::cxGrid1DBTableView1Column2PropertiesButtonClick()
{
    try {
        postPendingRow();
        const QString source = cdsTables.FieldByName(QStringLiteral("table_src_name")).AsString();
        const QString target = cdsTables.FieldByName(QStringLiteral("table_target_name")).AsString();

        auto fields = std::make_unique<TformMappingFields>(this);
        fields->setsrcTableName(source);
        try {
            fields->settargetTablename(target);
        } catch (const std::exception &error) {
            showEditorError(this, QString::fromUtf8(error.what()));
            return;
        }
        fields->setfieldSteam(QByteArray());
        fields->setfieldSteam(cdsTables.FieldByName(QStringLiteral("mapping_fields")).AsBytes());
        fields->setWindowTitle(QStringLiteral("Mapping Fields (") + source + QStringLiteral(" <--> ") + target +
                               QStringLiteral(")"));
        fields->exec();

        // Whatever way the editor was left, its stream goes back into the row: after Cancel it is the old packet.
        cdsTables.Edit();
        cdsTables.FieldByName(QStringLiteral("mapping_fields")).SetAsBytes(fields->fieldSteam());
        cdsTables.Post();
    } catch (const std::exception &error) {
        showEditorError(this, QString::fromUtf8(error.what()));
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
        cdsTables.Edit();
        cdsTables.FieldByName(fieldName).SetAsString(textFromLines(editor.SQLText()));
        cdsTables.Post();
    } catch (const std::exception &error) {
        showEditorError(this, QString::fromUtf8(error.what()));
    }
}

void TformMappingTables::btnOKClick()
{
    if (m_loadFailed) {
        accept();
        return;
    }
    try {
        postPendingRow();
        SaveMappingStore(cdsTables, MappingStorePath());
    } catch (const std::exception &error) {
        showEditorError(this, QString::fromUtf8(error.what())); // the dialog stays open
        return;
    }
    accept();
}

void TformMappingTables::btnCancelClick()
{
    reject();
}

} // namespace kgw::ui
