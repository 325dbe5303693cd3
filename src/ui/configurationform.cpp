#include "configurationform.h"

#include "config/gwconfig.h"
#include "config/programfolder.h"
#include "config/xmlconfig.h"
#include "connectionelements.h"
#include "programfont.h"

#include <QDateEdit>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QShowEvent>
#include <QTabWidget>
#include <QVBoxLayout>

#include <exception>
#include <optional>

namespace kgw::ui {

namespace {

const QString KovraSection = QStringLiteral("KovraConfig");
const QString GatewaySection = QStringLiteral("ExtConfig");
const QString DefaultAddress = QStringLiteral("localhost");
const QString DefaultUser = QStringLiteral("root");
const QString DefaultPassword = QStringLiteral("580927");
const QString DefaultDatabase = QStringLiteral("dba0");
const QDate InitialTrackDate(2013, 3, 12);

QString configPath()
{
    return programFilePath(QStringLiteral("gwconfig.xml"));
}

// What the connection tests of a section use (its child elements), when they can be read.
std::optional<ConnectionSettings> settingsInUse(ConfigSection section)
{
    try {
        return ReadConnectionSettings(section);
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<QDate> trackDateInUse(ConfigSection section)
{
    try {
        const QDate date = section == ConfigSection::Kovra ? ReadKovraTrackDate() : ReadGatewayTrackDate();
        return date.isValid() ? std::optional<QDate>(date) : std::nullopt;
    } catch (...) {
        return std::nullopt;
    }
}

QString orDefault(const std::optional<ConnectionSettings> &inUse, QString ConnectionSettings::*member,
                  const QString &fallback)
{
    return inUse ? (*inUse).*member : fallback;
}

QLineEdit *textBox(const QString &name, QWidget *parent)
{
    auto *box = new QLineEdit(parent);
    box->setObjectName(name);
    box->setFont(programFont(8, true));
    return box;
}

} // namespace

TformConfiguration::TformConfiguration(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("formConfiguration"));
    setWindowTitle(QStringLiteral("Configuration"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setFont(programFont());

    auto *layout = new QVBoxLayout(this);
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    QWidget *kovraTab = buildTab(m_kovra, QStringLiteral("Kovra"), QStringLiteral("dtKovraTrackDate"),
                                 QStringLiteral("btnTestKovraConnection"));
    kovraTab->setObjectName(QStringLiteral("TabSheet1"));
    PageControl1->addTab(kovraTab, QStringLiteral("Kovra Connection"));
    QWidget *gatewayTab = buildTab(m_gateway, QStringLiteral("gw"), QStringLiteral("dtGwTrackDate"),
                                   QStringLiteral("btnTestGwConnection"));
    gatewayTab->setObjectName(QStringLiteral("TabSheet2"));
    PageControl1->addTab(gatewayTab, QStringLiteral("Gateway Connection"));
    layout->addWidget(PageControl1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(btnOK, &QPushButton::clicked, this, &TformConfiguration::btnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, &TformConfiguration::btnCancelClick);
    connect(m_kovra.test, &QPushButton::clicked, this, &TformConfiguration::btnTestKovraConnectionClick);
    connect(m_gateway.test, &QPushButton::clicked, this, &TformConfiguration::btnTestGwConnectionClick);
}

QWidget *TformConfiguration::buildTab(Tab &tab, const QString &prefix, const QString &datePicker,
                                      const QString &testButton)
{
    auto *page = new QWidget(PageControl1);
    auto *grid = new QGridLayout(page);
    tab.server = textBox(u"ed"_qs + prefix + u"DBServer"_qs, page);
    tab.database = textBox(u"ed"_qs + prefix + u"DBName"_qs, page);
    tab.userName = textBox(u"ed"_qs + prefix + u"UserName"_qs, page);
    tab.password = textBox(u"ed"_qs + prefix + u"Password"_qs, page);
    tab.trackDate = new QDateEdit(InitialTrackDate, page);
    tab.trackDate->setObjectName(datePicker);
    tab.trackDate->setCalendarPopup(true);
    tab.trackDate->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    tab.test = new QPushButton(QStringLiteral("Test Connection"), page);
    tab.test->setObjectName(testButton);

    const QString captions[] = {u"DB Server :"_qs, u"DB Name :"_qs, u"UserName :"_qs, u"Password :"_qs,
                                u"Track Date"_qs};
    QWidget *controls[] = {tab.server, tab.database, tab.userName, tab.password, tab.trackDate};
    for (int row = 0; row < 5; ++row) {
        grid->addWidget(new QLabel(captions[row], page), row, 0);
        grid->addWidget(controls[row], row, 1);
    }
    tab.server->setMinimumWidth(240);
    grid->addWidget(tab.test, 5, 1, Qt::AlignRight);
    return page;
}

void TformConfiguration::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TformConfiguration::FormShow()
{
    LoadKovraSettings();
    LoadGatewaySettings();
}

void TformConfiguration::LoadKovraSettings()
{
    loadSettings(KovraSection, true, m_kovra);
}

void TformConfiguration::LoadGatewaySettings()
{
    loadSettings(GatewaySection, false, m_gateway);
}

void TformConfiguration::loadSettings(const QString &section, bool kovra, Tab &tab)
{
    // Where this section has no values of its own yet, start from what the connection tests use rather than from
    // constants, so OK never replaces working settings with defaults. Read first: reading writes the default file
    // when there is none, and the store below must see that file.
    const ConfigSection elements = kovra ? ConfigSection::Kovra : ConfigSection::Gateway;
    const std::optional<ConnectionSettings> inUse = settingsInUse(elements);
    if (const std::optional<QDate> date = trackDateInUse(elements))
        tab.trackDate->setDate(*date);

    QString address, database, user, password;
    try {
        TXMLConfig config(configPath());
        address = config.ReadString(section, u"ADDRESS"_qs, QString());
        if (address.isEmpty()) {
            config.WriteString(section, u"ADDRESS"_qs, orDefault(inUse, &ConnectionSettings::address, DefaultAddress));
            config.WriteString(section, u"HOSTNAME"_qs, MakerHostName());
            config.WriteString(section, u"USER"_qs, orDefault(inUse, &ConnectionSettings::user, DefaultUser));
            config.WriteString(section, u"PASSWORD"_qs,
                               orDefault(inUse, &ConnectionSettings::password, DefaultPassword));
            config.WriteString(section, u"DATABASE"_qs,
                               orDefault(inUse, &ConnectionSettings::database, DefaultDatabase));
            config.Save();
            rewriteReadable(configPath());
        }
        address = config.ReadString(section, u"ADDRESS"_qs, QString());
        config.ReadString(section, u"HOSTNAME"_qs, QString());
        database = config.ReadString(section, u"DATABASE"_qs, QString());
        user = config.ReadString(section, u"USER"_qs, orDefault(inUse, &ConnectionSettings::user, DefaultUser));
        password = config.ReadString(section, u"PASSWORD"_qs,
                                     orDefault(inUse, &ConnectionSettings::password, DefaultPassword));
        tab.server->setText(address);
        tab.database->setText(database);
        tab.userName->setText(user);
        tab.password->setText(password);
    } catch (const std::exception &e) {
        QMessageBox::critical(this, QStringLiteral("Error"), QString::fromUtf8(e.what()), QMessageBox::Ok);
        QMessageBox::information(this, windowTitle(),
                                 QStringList{address, database, user, password}.join(QLatin1Char('-')));
    }
}

void TformConfiguration::saveSettings()
{
    const QString path = configPath();
    const auto values = [](const Tab &tab) {
        const QDate date = tab.trackDate->date();
        return QList<QPair<QString, QString>>{
            {u"ADDRESS"_qs, tab.server->text()},        {u"HOSTNAME"_qs, MakerHostName()},
            {u"USER"_qs, tab.userName->text()},         {u"PASSWORD"_qs, tab.password->text()},
            {u"DATABASE"_qs, tab.database->text()},     {u"TRACKDATE_DD"_qs, date.toString(u"dd")},
            {u"TRACKDATE_MM"_qs, date.toString(u"MM")}, {u"TRACKDATE_YYYY"_qs, date.toString(u"yyyy")},
        };
    };
    const auto kovra = values(m_kovra);
    const auto gateway = values(m_gateway);
    {
        TXMLConfig config(path);
        for (const auto &[key, value] : kovra)
            config.WriteString(KovraSection, key, value);
        for (const auto &[key, value] : gateway)
            config.WriteString(GatewaySection, key, value);
        config.Save();
    }
    // The same values where the connection tests and the connectors read them (HOSTNAME is nobody's business).
    const auto used = [](QList<QPair<QString, QString>> list) {
        list.removeIf([](const QPair<QString, QString> &pair) { return pair.first == u"HOSTNAME"_qs; });
        return list;
    };
    writeConnectionElements(path, QStringLiteral("KovraConfig"), used(kovra));
    writeConnectionElements(path, QStringLiteral("GatewayConfig"), used(gateway));
}

void TformConfiguration::btnOKClick()
{
    try {
        saveSettings();
    } catch (const std::exception &e) {
        QMessageBox::critical(this, QStringLiteral("Error"), QString::fromUtf8(e.what()), QMessageBox::Ok);
        return;
    }
    QMessageBox::information(this, windowTitle(), QStringLiteral("Save Configuration Success."));
    accept();
}

void TformConfiguration::btnCancelClick()
{
    reject();
}

void TformConfiguration::btnTestKovraConnectionClick()
{
    const auto inUse = settingsInUse(ConfigSection::Kovra);
    TestServerConnection(m_kovra.server->text(), m_kovra.userName->text(), m_kovra.database->text(),
                         m_kovra.password->text(), inUse ? inUse->port : 3306);
}

void TformConfiguration::btnTestGwConnectionClick()
{
    const auto inUse = settingsInUse(ConfigSection::Gateway);
    TestServerConnection(m_gateway.server->text(), m_gateway.userName->text(), m_gateway.database->text(),
                         m_gateway.password->text(), inUse ? inUse->port : 3306);
}

void TformConfiguration::TestServerConnection(const QString &server, const QString &userName, const QString &database,
                                              const QString &password, int port)
{
    const QString error = MyConnectionTest.open(server, userName, password, database, port);
    if (error.isEmpty())
        QMessageBox::information(this, QStringLiteral("Information"), QStringLiteral("Connection Success."));
    else
        QMessageBox::warning(this, QStringLiteral("Warning"), error);
}

} // namespace kgw::ui
