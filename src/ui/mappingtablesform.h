#pragma once

#include "dataset/clientdataset.h"

#include <QDialog>

class QPushButton;

namespace kgw::ui {

class DataGrid;

// The modal editor of the table mappings in gwdata.data, the only writer of that file. It loads the file when shown,
// keeps every change in cdsTables, and writes the whole table on OK; Cancel and the close box write nothing, and
// when there are unsaved changes they first ask whether to discard them. The fields editor and the SQL editor are
// opened from a row's buttons and post the row when they close. Import… and Export… exchange the rows with a JSON
// file in the form `kovragw-ctl mapping import|export` uses; imported rows replace the grid's and, like any other
// change, reach gwdata.data on OK, which then keeps the previous file as gwdata.data.bak.
class TformMappingTables : public QDialog {
    Q_OBJECT
public:
    explicit TformMappingTables(QWidget *parent = nullptr);
    ~TformMappingTables() override;

    kgw::ClientDataSet &tables() { return cdsTables; }
    DataGrid *grid() const { return cxGrid1; }

    // Pending edits count, and so does every posted change that the file does not hold yet.
    bool hasUnsavedChanges() const;

    // Cancel, Escape and the close box: asks first when there are unsaved changes; No keeps the dialog open.
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void FormShow();
    void cxGrid1DBTableView1activateHeaderClick();
    void cxGrid1DBTableView1Column2PropertiesButtonClick();
    void cxGrid1DBTableView1srcConditionPropertiesButtonClick();
    void cxGrid1DBTableView1targetConditionPropertiesButtonClick();
    void editCondition(const QString &fieldName);
    void btnOKClick();
    void btnCancelClick();
    void btnImportClick();
    void btnExportClick();
    QString chooseJsonFile(bool forSaving);
    void postPendingRow();

    kgw::ClientDataSet cdsTables;
    bool m_loadFailed = false; // an unreadable file is never overwritten
    QByteArray m_loaded;       // the rows as loaded, in the form the file holds them
    bool m_imported = false;   // the rows came from an import: OK keeps the previous file
    DataGrid *cxGrid1 = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;
    QPushButton *btnCheck = nullptr;
    QPushButton *btnImport = nullptr;
    QPushButton *btnExport = nullptr;
};

} // namespace kgw::ui
