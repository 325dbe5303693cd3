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
// The caller sets srcTableName, then targetTablename (which reads both tables' column lists and throws, naming the
// table and why, when that fails), then fieldSteam with the row's packet; after the dialog closes fieldSteam holds
// the packet to store: the edited one after OK, the caller's own otherwise. What cannot be read is named above the
// grids and kept: a track set that cannot be read has a read-only grid, and a field mapping packet that cannot be
// read is replaced on OK only when field mappings were entered in its place.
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
    // Empty unless the field mappings or a track set of the current field mapping cannot be read.
    QString problem() const;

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
    QString m_fieldsProblem;     // the packet given in fieldSteam could not be read
    QStringList m_trackProblems; // of the current field mapping
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;
    QPushButton *btnSettingSyncData = nullptr;
    QPushButton *btnGen = nullptr;
    QPushButton *btnTestOnEvent = nullptr;
    QPushButton *btnClearNoneLinkField = nullptr;
};

} // namespace kgw::ui
