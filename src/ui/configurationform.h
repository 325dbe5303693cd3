#pragma once

#include "config/configurationstore.h"

#include <QDialog>

#include <optional>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QGridLayout;
class QLabel;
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
    // Tries one tab's values, with its PORT, its TLS settings and its password (from PASSWORD_FILE when it names one).
    void TestServerConnection(ConfigSection section);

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
        QLabel *passwordFile = nullptr; // says where the password comes from, when a file holds it
        QString passwordFileName;       // PASSWORD_FILE as the file holds it
        QComboBox *sslMode = nullptr;
        QLineEdit *sslCa = nullptr;
        QLineEdit *sslCert = nullptr;
        QLineEdit *sslKey = nullptr;
    };
    QWidget *buildTab(Tab &tab, const QString &prefix, const QString &datePicker, const QString &testButton);
    // The rows below the track date: where the password comes from, then SSL_MODE and the PEM files.
    void buildSecurityRows(Tab &tab, const QString &prefix, QGridLayout *grid, int firstRow);
    QLineEdit *pemFileRow(const QString &caption, const QString &name, QGridLayout *grid, int row);
    Tab &tabOf(ConfigSection section);
    void loadTab(ConfigSection section);
    ConnectionEntry entryOf(const Tab &tab) const;
    void showRefusal(const ConfigValueRefused &refusal);

    QTabWidget *PageControl1 = nullptr;
    Tab m_kovra;
    Tab m_gateway;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;
    std::optional<ConfigurationStore> m_store; // the file as read when the dialog was shown
};

} // namespace kgw::ui
