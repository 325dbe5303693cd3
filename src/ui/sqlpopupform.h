#pragma once

#include <QDialog>
#include <QStringList>

class QPushButton;
class QsciScintilla;

namespace kgw::ui {

// The modal SQL condition editor. The caller sets SQLText, shows the dialog and reads SQLText back: OK replaces it
// with the edited lines, Cancel and the close box leave the caller's list as it was.
class TFormSQLPopUp : public QDialog {
    Q_OBJECT
public:
    explicit TFormSQLPopUp(QWidget *parent = nullptr);

    QStringList SQLText() const { return FSQLText; }
    void setSQLText(const QStringList &lines) { FSQLText = lines; }

    QsciScintilla *editor() const { return SynSQL; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void FormShow();
    void btnOKClick();
    void btnCancelClick();
    void setUpEditor();

    QStringList FSQLText;
    QsciScintilla *SynSQL = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;
};

} // namespace kgw::ui
