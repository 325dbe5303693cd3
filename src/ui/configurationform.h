#pragma once

#include "config/configurationstore.h"
#include "serverconnection.h"

#include <QDialog>

#include <optional>

class QCheckBox;
class QDateEdit;
class QLineEdit;
class QPushButton;
class QTabWidget;

namespace kgw::ui {

// The connection settings of both databases, a front to the configuration store: each showing fills the boxes with
// what the program connects with, OK hands the boxes back to the store (which writes only what changed), Cancel
// writes nothing. Passwords show as dots unless "Show" is ticked. Test Connection tries one tab's values.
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

protected:
    void showEvent(QShowEvent *event) override;

private:
    struct Tab {
        QLineEdit *server = nullptr;
        QLineEdit *database = nullptr;
        QLineEdit *userName = nullptr;
        QLineEdit *password = nullptr;
        QCheckBox *showPassword = nullptr;
        QDateEdit *trackDate = nullptr;
        QPushButton *test = nullptr;
        int port = 3306;
    };
    QWidget *buildTab(Tab &tab, const QString &prefix, const QString &datePicker, const QString &testButton);
    Tab &tabOf(ConfigSection section);
    void loadTab(ConfigSection section);
    ConnectionEntry entryOf(const Tab &tab) const;
    void showRefusal(const ConfigValueRefused &refusal);

    QTabWidget *PageControl1 = nullptr;
    Tab m_kovra;
    Tab m_gateway;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;
    ServerConnection MyConnectionTest;
    std::optional<ConfigurationStore> m_store; // the file as read when the dialog was shown
};

} // namespace kgw::ui
