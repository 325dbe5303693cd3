#pragma once

#include "dataset/clientdataset.h"

#include <QByteArray>
#include <QDialog>

class QLabel;
class QPushButton;
class QTabWidget;

namespace kgw::ui {

class DataGrid;

// The modal editor of one table mapping's field mappings and, per field mapping, its two sets of track rows.
// The caller sets srcTableName, then targetTablename (which reads both tables' column lists), then fieldSteam with
// the row's packet; after the dialog closes fieldSteam holds the packet to store: the edited one after OK, the
// caller's own otherwise. What cannot be read is named above the grids and kept: column lists that cannot be read
// (a database down, a table missing) leave the whole editor read-only, a track set that cannot be read has a
// read-only grid, and a field mapping packet that cannot be read is replaced on OK only when field mappings were
// entered in its place. Cancel, Escape and the close box ask before unsaved changes are discarded.
class TformMappingFields : public QDialog {
    Q_OBJECT
public:
    explicit TformMappingFields(QWidget *parent = nullptr);
    ~TformMappingFields() override;

    QString srcTableName() const { return FsrcTableName; }
    void setsrcTableName(const QString &name) { FsrcTableName = name; }
    QString targetTablename() const { return FtargetTablename; }
    void settargetTablename(const QString &name);
    QByteArray fieldSteam() const { return FfieldSteam; }
    void setfieldSteam(const QByteArray &stream);

    kgw::ClientDataSet &mappingFields() { return cdsMappingFields; }
    kgw::ClientDataSet &transferTracks() { return cdsTrackTranferData; }
    kgw::ClientDataSet &asyncTracks() { return cdsTrackAsyncData; }
    kgw::ClientDataSet &sourceFields() { return cdsSource; }
    kgw::ClientDataSet &targetFields() { return cdsTarget; }
    DataGrid *fieldsGrid() const { return grdFields; }
    DataGrid *transferGrid() const { return grdTrackTranfers; }
    DataGrid *asyncGrid() const { return cxGrid3; }
    // Empty unless the column lists, the field mappings or a track set of the current field mapping cannot be read.
    QString problem() const;
    // The column lists could not be read: the field mappings can be looked at, not changed.
    bool isReadOnly() const { return !m_columnsProblem.isEmpty(); }

    // Pending edits count, and so does every posted change that the packet given in fieldSteam does not hold.
    bool hasUnsavedChanges() const;
    // Cancel, Escape and the close box: asks first when there are unsaved changes; No keeps the dialog open.
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void LoadFieldLists();
    void FormShow();
    void FillTrackLists();
    void cdsMappingFieldsAfterScroll();
    void cdsTrackTranferDataBeforePost();
    void cdsTrackAsyncDataBeforePost();
    void cdsTrackTranferDataAfterPost();
    void cdsTrackAsyncDataAfterPost();
    void btnGenClick();
    void btnClearNoneLinkFieldClick();
    void btnOKClick();
    void btnCancelClick();

    void storeTracks(kgw::ClientDataSet &tracks, DataGrid *grid, const QString &blobField);
    void postPendingTracks();
    void guarded(const std::function<void()> &operation);
    void fitNameColumns();
    void showProblems();

    QString FsrcTableName;
    QString FtargetTablename;
    QByteArray FfieldSteam;

    kgw::ClientDataSet cdsSource;
    kgw::ClientDataSet cdsTarget;
    kgw::ClientDataSet cdsMappingFields;
    kgw::ClientDataSet cdsTrackTranferData;
    kgw::ClientDataSet cdsTrackAsyncData;
    bool m_storingTracks = false;

    DataGrid *grdFields = nullptr;
    DataGrid *grdTrackTranfers = nullptr;
    DataGrid *cxGrid3 = nullptr;
    QTabWidget *pageTracks = nullptr;
    QLabel *lbProblem = nullptr;
    QString m_columnsProblem;    // the column lists could not be read: nothing can be changed
    QString m_fieldsProblem;     // the packet given in fieldSteam could not be read
    QByteArray m_loaded;         // the field mappings as loaded, in saved form
    QStringList m_trackProblems; // of the current field mapping
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;
    QPushButton *btnSettingSyncData = nullptr;
    QPushButton *btnGen = nullptr;
    QPushButton *btnTestOnEvent = nullptr;
    QPushButton *btnClearNoneLinkField = nullptr;
};

} // namespace kgw::ui
