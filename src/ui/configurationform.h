#pragma once

#include "serverconnection.h"

#include <QDate>
#include <QDialog>

class QDateEdit;
class QLineEdit;
class QPushButton;
class QTabWidget;

namespace kgw::ui {

// The connection settings of both databases. Each showing loads the boxes from gwconfig.xml (sections KovraConfig
// and ExtConfig of the settings store); OK writes all eight keys of both sections and the same values as the
// elements the connection tests read; Cancel writes nothing. Test Connection tries one tab's values.
class TformConfiguration : public QDialog {
    Q_OBJECT
public:
    explicit TformConfiguration(QWidget *parent = nullptr);

    void FormShow();
    void LoadKovraSettings();
    void LoadGatewaySettings();
    void btnOKClick();
    void btnCancelClick();
    void btnTestKovraConnectionClick();
    void btnTestGwConnectionClick();
    void TestServerConnection(const QString &server, const QString &userName, const QString &database,
                              const QString &password, int port);

    // The web host name written to HOSTNAME; nothing in the program reads it back.
    static QString MakerHostName() { return QStringLiteral("www.zorvik.co.th"); }

protected:
    void showEvent(QShowEvent *event) override;

private:
    struct Tab {
        QLineEdit *server = nullptr;
        QLineEdit *database = nullptr;
        QLineEdit *userName = nullptr;
        QLineEdit *password = nullptr;
        QDateEdit *trackDate = nullptr;
        QPushButton *test = nullptr;
    };
    QWidget *buildTab(Tab &tab, const QString &prefix, const QString &datePicker, const QString &testButton);
    void loadSettings(const QString &section, bool kovra, Tab &tab);
    void saveSettings();

    QTabWidget *PageControl1 = nullptr;
    Tab m_kovra;
    Tab m_gateway;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;
    ServerConnection MyConnectionTest;
};

} // namespace kgw::ui
