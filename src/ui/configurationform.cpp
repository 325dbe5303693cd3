/*
 * Builds a fixed-size dialog with one tab per connection section, each made by buildTab and
 * buildSecurityRows from the same Tab structure. Every program-initiated show reopens the
 * configuration store and copies its entries into the widgets through loadTab. OK turns the
 * widgets back into entries with entryOf and hands both to the store; a refused value sends the
 * operator to the box at fault. Test Connection turns one tab's current widgets into connection
 * settings and probes them without saving. The store sits in an optional, so a failed read leaves
 * it empty and OK can retry the read.
 */
#include "configurationform.h"

#include "config/error.h"
#include "config/programfolder.h"
#include "connectors/connectiontest.h"
#include "programfont.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QShowEvent>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

namespace kgw::ui {

namespace {

// Makes a named line edit in programFont(8, true); the server, database, user, password and PEM
// boxes of both tabs all come from here.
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
    setWindowTitle(tr("Configuration"));
    // CustomizeWindowHint keeps only the listed hints: title, system menu and close button, no
    // minimise or maximise, and a fixed-size frame.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setFont(programFont());

    auto *layout = new QVBoxLayout(this);
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    // The prefix goes into each widget's object name, e.g. "Kovra" yields edKovraDBServer and
    // ckKovraShowPassword, "gw" yields edgwDBServer.
    QWidget *kovraTab = buildTab(m_kovra, QStringLiteral("Kovra"), QStringLiteral("dtKovraTrackDate"),
                                 QStringLiteral("btnTestKovraConnection"));
    kovraTab->setObjectName(QStringLiteral("TabSheet1"));
    PageControl1->addTab(kovraTab, tr("Kovra Connection"));
    QWidget *gatewayTab = buildTab(m_gateway, QStringLiteral("gw"), QStringLiteral("dtGwTrackDate"),
                                   QStringLiteral("btnTestGwConnection"));
    gatewayTab->setObjectName(QStringLiteral("TabSheet2"));
    PageControl1->addTab(gatewayTab, tr("Gateway Connection"));
    layout->addWidget(PageControl1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnOK = new QPushButton(tr("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnCancel = new QPushButton(tr("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);
    // SetFixedSize pins the dialog to its layout's size hint, so the rows in the tabs decide its
    // size and it cannot be resized.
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
    tab.password->setEchoMode(QLineEdit::Password);
    tab.showPassword = new QCheckBox(tr("Show"), page);
    tab.showPassword->setObjectName(u"ck"_qs + prefix + u"ShowPassword"_qs);
    // The lambda captures the box itself, and the box is the connection's context object, so the
    // connection goes away with the box.
    QLineEdit *password = tab.password;
    connect(tab.showPassword, &QCheckBox::toggled, password,
            [password](bool shown) { password->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password); });
    // The date starts at the store's fallback until loadTab puts the file's date in.
    tab.trackDate = new QDateEdit(ConfigurationStore::fallbackTrackDate(), page);
    tab.trackDate->setObjectName(datePicker);
    tab.trackDate->setCalendarPopup(true);
    tab.trackDate->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    tab.test = new QPushButton(tr("Test Connection"), page);
    tab.test->setObjectName(testButton);

    const QString captions[] = {tr("DB Server :"), tr("DB Name :"), tr("UserName :"), tr("Password :"),
                                tr("Track Date")};
    QWidget *controls[] = {tab.server, tab.database, tab.userName, tab.password, tab.trackDate};
    // Rows 0 to 4 pair each caption with its control by position, so both arrays must keep the
    // same order and length.
    for (int row = 0; row < 5; ++row) {
        grid->addWidget(new QLabel(captions[row], page), row, 0);
        grid->addWidget(controls[row], row, 1);
    }
    // The Show box sits in column 2 beside the password on row 3.
    grid->addWidget(tab.showPassword, 3, 2);
    tab.server->setMinimumWidth(240);
    // The security rows fill grid rows 5 to 9: password-file note, SSL mode, CA, certificate and
    // key. That is why the test button goes on row 10.
    buildSecurityRows(tab, prefix, grid, 5);
    grid->addWidget(tab.test, 10, 1, Qt::AlignRight);
    return page;
}

void TformConfiguration::buildSecurityRows(Tab &tab, const QString &prefix, QGridLayout *grid, int firstRow)
{
    // The grid's parent widget is the tab page, so every widget made here belongs to that page.
    QWidget *page = grid->parentWidget();
    tab.passwordFile = new QLabel(page);
    tab.passwordFile->setObjectName(u"lb"_qs + prefix + u"PasswordFile"_qs);
    tab.passwordFile->setWordWrap(true);
    tab.passwordFile->setVisible(false);
    // The note spans columns 1 and 2 and stays hidden until loadTab finds a PASSWORD_FILE.
    grid->addWidget(tab.passwordFile, firstRow, 1, 1, 2);

    tab.sslMode = new QComboBox(page);
    tab.sslMode->setObjectName(u"cb"_qs + prefix + u"SslMode"_qs);
    // The first entry leaves SSL_MODE out: the session is opened as it always was.
    tab.sslMode->addItem(tr("(not set)"), QVariant::fromValue(int(SslMode::Unset)));
    // Each item carries its SslMode as int data. loadTab looks it up with findData and entryOf
    // reads it back with currentData.
    for (const SslMode mode : {SslMode::Disabled, SslMode::Required, SslMode::VerifyCa, SslMode::VerifyIdentity})
        tab.sslMode->addItem(SslModeName(mode), QVariant::fromValue(int(mode)));
    grid->addWidget(new QLabel(tr("SSL Mode :"), page), firstRow + 1, 0);
    grid->addWidget(tab.sslMode, firstRow + 1, 1);
    tab.sslCa = pemFileRow(tr("SSL CA :"), u"ed"_qs + prefix + u"SslCa"_qs, grid, firstRow + 2);
    tab.sslCert = pemFileRow(tr("SSL Certificate :"), u"ed"_qs + prefix + u"SslCert"_qs, grid, firstRow + 3);
    tab.sslKey = pemFileRow(tr("SSL Key :"), u"ed"_qs + prefix + u"SslKey"_qs, grid, firstRow + 4);
}

QLineEdit *TformConfiguration::pemFileRow(const QString &caption, const QString &name, QGridLayout *grid, int row)
{
    QWidget *page = grid->parentWidget();
    QLineEdit *box = textBox(name, page);
    auto *choose = new QPushButton(tr("..."), page);
    // The button's name swaps the box name's two-letter prefix for "btn", e.g. edKovraSslCa
    // becomes btnKovraSslCa.
    choose->setObjectName(name.mid(2).prepend(u"btn"_qs));
    choose->setToolTip(tr("Choose a PEM file"));
    connect(choose, &QPushButton::clicked, this, [this, box] {
        // A relative path in the box is resolved against the program folder, an absolute one is
        // kept as it is, and an empty box opens the program folder itself.
        const QString start =
            box->text().isEmpty() ? programFolder() : QDir(programFolder()).absoluteFilePath(box->text());
        const QString file = QFileDialog::getOpenFileName(this, tr("PEM file"), start,
                                                          tr("PEM files (*.pem *.crt *.key);;All files (*)"));
        // Cancelling the file dialog returns an empty string and leaves the box as it was.
        if (!file.isEmpty())
            box->setText(QDir::toNativeSeparators(file));
    });
    grid->addWidget(new QLabel(caption, page), row, 0);
    grid->addWidget(box, row, 1);
    grid->addWidget(choose, row, 2);
    return box;
}

void TformConfiguration::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, such as a restore after minimising;
    // only show() calls made by the program reload the file, so typed but unsaved values survive a
    // restore.
    if (!event->spontaneous())
        FormShow();
}

// Every showing starts from the file as it is now; a password shown last time is hidden again.
void TformConfiguration::FormShow()
{
    for (Tab *tab : {&m_kovra, &m_gateway})
        tab->showPassword->setChecked(false);
    // The old store is dropped before the read, so when reading throws m_store stays empty and
    // loadTab and OK can tell.
    m_store.reset();
    try {
        m_store.emplace();
    } catch (const std::exception &e) {
        QMessageBox::critical(this, tr("Error"), messageOf(e), QMessageBox::Ok);
        return; // the boxes keep what they held
    }
    LoadKovraSettings();
    LoadGatewaySettings();
}

void TformConfiguration::LoadKovraSettings()
{
    loadTab(ConfigSection::Kovra);
}

void TformConfiguration::LoadGatewaySettings()
{
    loadTab(ConfigSection::Gateway);
}

TformConfiguration::Tab &TformConfiguration::tabOf(ConfigSection section)
{
    // Any section other than Kovra maps to the gateway tab.
    return section == ConfigSection::Kovra ? m_kovra : m_gateway;
}

void TformConfiguration::loadTab(ConfigSection section)
{
    // With no store, because the last read failed, the widgets keep what they hold.
    if (!m_store)
        return;
    const ConnectionEntry entry = m_store->entry(section);
    Tab &tab = tabOf(section);
    tab.server->setText(entry.server);
    tab.database->setText(entry.database);
    tab.userName->setText(entry.user);
    tab.password->setText(entry.password);
    tab.trackDate->setDate(entry.trackDate);
    // The port has no widget; it rides in the Tab so that entryOf writes back the value that was
    // read.
    tab.port = entry.port;
    // A password kept in a file is neither shown nor typed here, and OK does not write it into gwconfig.xml.
    tab.passwordFileName = entry.passwordFile;
    const bool fromFile = !entry.passwordFile.isEmpty();
    tab.password->setEnabled(!fromFile);
    tab.showPassword->setEnabled(!fromFile);
    tab.password->setPlaceholderText(fromFile ? tr("from the password file") : QString());
    tab.passwordFile->setText(fromFile ? tr("Password from the file %1 (PASSWORD_FILE)").arg(entry.passwordFile)
                                       : QString());
    tab.passwordFile->setVisible(fromFile);
    // findData gives -1 for a mode not in the list, and std::max turns that into 0, the "(not
    // set)" entry.
    tab.sslMode->setCurrentIndex(std::max(0, tab.sslMode->findData(QVariant::fromValue(int(entry.sslMode)))));
    tab.sslCa->setText(entry.sslCa);
    tab.sslCert->setText(entry.sslCert);
    tab.sslKey->setText(entry.sslKey);
}

ConnectionEntry TformConfiguration::entryOf(const Tab &tab) const
{
    ConnectionEntry entry;
    entry.server = tab.server->text();
    entry.database = tab.database->text();
    entry.user = tab.userName->text();
    entry.password = tab.password->text();
    entry.trackDate = tab.trackDate->date();
    entry.port = tab.port;
    entry.passwordFile = tab.passwordFileName;
    // With a password file named, the box text is discarded, so the entry never carries a typed
    // password next to the file.
    if (!entry.passwordFile.isEmpty())
        entry.password.clear();
    // The int stored with the item becomes the SslMode again, matching what buildSecurityRows
    // stored.
    entry.sslMode = SslMode(tab.sslMode->currentData().toInt());
    entry.sslCa = tab.sslCa->text();
    entry.sslCert = tab.sslCert->text();
    entry.sslKey = tab.sslKey->text();
    return entry;
}

void TformConfiguration::showRefusal(const ConfigValueRefused &refusal)
{
    // The refusal names a section and a field. The matching widget's page is brought to the front
    // and focused before the warning, so the operator lands where the value must change.
    Tab &tab = tabOf(refusal.section());
    QWidget *box = nullptr;
    switch (refusal.field()) {
    case ConnectionField::Server:
        box = tab.server;
        break;
    case ConnectionField::Database:
        box = tab.database;
        break;
    case ConnectionField::User:
        box = tab.userName;
        break;
    case ConnectionField::Password:
        box = tab.password;
        break;
    case ConnectionField::TrackDate:
        box = tab.trackDate;
        break;
    case ConnectionField::SslMode:
        box = tab.sslMode;
        break;
    case ConnectionField::SslCa:
        box = tab.sslCa;
        break;
    case ConnectionField::SslCert:
        box = tab.sslCert;
        break;
    case ConnectionField::SslKey:
        box = tab.sslKey;
        break;
    }
    // The box's parent is the tab page, and that page is what PageControl1 holds as a tab.
    PageControl1->setCurrentWidget(box->parentWidget());
    box->setFocus();
    QMessageBox::warning(this, tr("Warning"), refusal.message());
}

void TformConfiguration::btnOKClick()
{
    bool written = false;
    try {
        // If reading failed at showing there is no store yet, so OK tries the read again; a second
        // failure ends in the generic error branch.
        if (!m_store)
            m_store.emplace();
        // Both entries go in one call, and save reports whether anything was written.
        written = m_store->save(entryOf(m_kovra), entryOf(m_gateway));
    } catch (const ConfigValueRefused &refusal) {
        showRefusal(refusal); // the dialog stays open
        return;
    } catch (const std::exception &e) {
        QMessageBox::critical(this, tr("Error"), messageOf(e), QMessageBox::Ok);
        return;
    }
    if (written) // nothing changed, nothing written: no success to report
        QMessageBox::information(this, windowTitle(), tr("Save Configuration Success."));
    // The dialog closes as accepted whether or not the file changed.
    accept();
}

void TformConfiguration::btnCancelClick()
{
    reject();
}

void TformConfiguration::btnTestKovraConnectionClick()
{
    TestServerConnection(ConfigSection::Kovra);
}

void TformConfiguration::btnTestGwConnectionClick()
{
    TestServerConnection(ConfigSection::Gateway);
}

void TformConfiguration::TestServerConnection(ConfigSection section)
{
    // The one connection test, with the tab's values as they stand (nothing is saved for it).
    QString error;
    try {
        // entryOf reads the widgets, ConnectionSettingsOf turns the entry into the section's
        // settings, and an empty error from ProbeConnection means the connection succeeded.
        error = ProbeConnection(ConnectionSettingsOf(section, entryOf(tabOf(section)))).error;
    } catch (const ConfigError &e) {
        error = e.message(); // a password file or TLS settings that cannot be used
    }
    if (error.isEmpty())
        QMessageBox::information(this, tr("Information"), tr("Connection Success."));
    else
        QMessageBox::warning(this, tr("Warning"), error);
}

} // namespace kgw::ui
