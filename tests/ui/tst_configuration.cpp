/*
 * Drives the configuration dialog through its widgets, without exec(), over a program folder whose
 * gwconfig.xml each test writes first, and checks both what the dialog shows and what it leaves on
 * disk. Helpers in the anonymous namespace find widgets by object name, read and write files, and
 * answer the message box a button opens by arming a poller before the click. Saves are judged byte
 * for byte: sections are cut out of the raw XML and compared, the .bak copy and file modes are
 * checked, and settings are read back through kgw::ReadConnectionSettings. Connection tests reach
 * the harness database or a private TlsServer.
 */
#include "config/gwconfig.h"
#include "editortest.h"
#include "programfolder.h"
#include "testdb.h"
#include "tlsserver.h"
#include "ui/configurationform.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDomDocument>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

using kgw::ui::TformConfiguration;

namespace {

// Stops the whole run through qFatal when no child of class T has exactly this object name,
// instead of handing back a null pointer that would crash later.
template <typename T> T *child(QWidget *dialog, const QString &name)
{
    T *found = dialog->findChild<T *>(name);
    if (!found)
        qFatal("no child %s", qPrintable(name));
    return found;
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    // A missing or unreadable file gives an empty array, so a comparison against expected bytes
    // fails instead of throwing.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QDomElement section(const QDomDocument &document, const QString &name)
{
    // Looks only among the root's direct children; a missing section, or a document that did not
    // parse, gives a null element whose attribute() is an empty string.
    return document.documentElement().firstChildElement(name);
}

QDomDocument parse(const QString &path)
{
    QDomDocument document;
    // Parse errors are not reported; the document just stays empty.
    document.setContent(fileBytes(path));
    return document;
}

// Shows the dialog without blocking (exec() would wait for a person) and lets its loading run.
void show(TformConfiguration &dialog)
{
    dialog.show();
    // One pass of the event loop lets the work the dialog queued on showing run before the test
    // reads the boxes.
    QApplication::processEvents();
}

// Presses `button` and returns the text of the message box that follows.
QString pressAndReadMessage(QPushButton *button, QMessageBox::Icon *icon = nullptr, QString *caption = nullptr)
{
    QString text;
    // The watcher must be armed before the click: mouseClick only returns once the box opened by
    // the button closes, so the poll fires inside that box's event loop. Capturing by reference
    // holds because the box is closed before this function returns. When the first modal widget is
    // not a message box it is left open and the text stays empty.
    editortest::onNextModal([&](QWidget *modal) {
        if (auto *box = qobject_cast<QMessageBox *>(modal)) {
            text = box->text();
            if (icon)
                *icon = box->icon();
            if (caption)
                *caption = box->windowTitle();
            box->accept();
        }
    });
    QTest::mouseClick(button, Qt::LeftButton);
    return text;
}

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // QVERIFY returns from this helper only, so a failed open records a failure while the calling
    // test goes on.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// A file as found in the field: the settings store's attributes (an older dialog's values) disagree with the child
// elements the program connects with, in both connections.
QByteArray fieldFile(const QString &path)
{
    QByteArray xml = fileBytes(path);
    // QByteArray::replace does nothing when the tag is absent, so this relies on writeConfig
    // writing the opening tag exactly as given, without attributes.
    xml.replace("<KovraConfig>", "<KovraConfig ADDRESS=\"stale.kovra\" USER=\"old\" DATABASE=\"old_kovra\">");
    // Adds a whole ExtConfig element, with CRLF, just before the root closes.
    xml.replace("</Configuration>", "  <ExtConfig ADDRESS=\"stale.gw\" PASSWORD=\"old\"/>\r\n</Configuration>");
    return xml;
}

// The text of one section element, from its start tag to its end tag.
QByteArray sectionText(const QByteArray &xml, const QByteArray &name)
{
    const qsizetype from = xml.indexOf("<" + name);
    const QByteArray end = "</" + name + ">";
    // Example: in "a<X>1</X>b" with name "X", `from` is 1, the end tag is found at 5, and the
    // length 5 + 4 - 1 = 8 cuts out "<X>1</X>".
    return xml.mid(from, xml.indexOf(end, from) + end.size() - from);
}

QFile::Permissions modeOf(const QString &path)
{
    // Keeps only the nine owner, group and other bits; Qt also reports the current user's bits,
    // which would spoil a comparison with ReadOwner | WriteOwner.
    return QFile::permissions(path) &
           (QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::WriteGroup |
            QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther);
}

QLineEdit *box(QWidget *dialog, const char *name)
{
    return child<QLineEdit>(dialog, QString::fromLatin1(name));
}

} // namespace

// Each slot is one Qt Test function; a slot ending in _data supplies the rows for the slot of the
// same name.
class TestConfiguration : public QObject {
    Q_OBJECT
private slots:
    void showsWhatTheProgramConnectsWith();
    void okOnOneTabLeavesTheOtherByteForByte();
    void okWritesWhatChanged();
    void blanksAtEitherEndAreRefused_data();
    void blanksAtEitherEndAreRefused();
    void nothingChangedWritesNothing();
    void handWrittenCommentsAreReadAndKept();
    void passwordFromAFile();
    void testConnectionOverTls();
    void testConnection_data();
    void testConnection();
};

void TestConfiguration::showsWhatTheProgramConnectsWith()
{
    kgwtest::ProgramFolder folder;
    // The password holds a quote and a trailing blank, so the box must show it verbatim, neither
    // trimmed nor escaped.
    folder.writeConfig(u"kovra_live"_qs, u"gateway_live"_qs, 3399, u"x\"y "_qs);
    const QString path = folder.filePath(u"gwconfig.xml"_qs);
    // After this the attributes disagree with the child elements, and the checks below expect the
    // boxes to show the elements' values.
    const QByteArray xml = fieldFile(path);
    writeBytes(path, xml);

    TformConfiguration dialog;
    show(dialog);
    QCOMPARE(dialog.windowTitle(), u"Configuration"_qs);
    QCOMPARE(box(&dialog, "edKovraDBServer")->text(), u"127.0.0.1"_qs);
    QCOMPARE(box(&dialog, "edKovraDBName")->text(), u"kovra_live"_qs);
    QCOMPARE(box(&dialog, "edKovraUserName")->text(), u"root"_qs);
    QCOMPARE(box(&dialog, "edKovraPassword")->text(), u"x\"y "_qs);
    QCOMPARE(box(&dialog, "edgwDBServer")->text(), u"127.0.0.1"_qs);
    QCOMPARE(box(&dialog, "edgwDBName")->text(), u"gateway_live"_qs);
    QCOMPARE(child<QDateEdit>(&dialog, u"dtKovraTrackDate"_qs)->date(), QDate(2012, 3, 12));

    // Passwords are dots until "Show" is ticked, and hidden again at the next showing.
    QLineEdit *password = box(&dialog, "edgwPassword");
    QCOMPARE(password->echoMode(), QLineEdit::Password);
    auto *showPassword = child<QCheckBox>(&dialog, u"ckgwShowPassword"_qs);
    QCOMPARE(showPassword->text(), u"Show"_qs);
    // Ticking Show switches the echo mode at once; hiding and showing again must put the dots
    // back.
    QTest::mouseClick(showPassword, Qt::LeftButton);
    QCOMPARE(password->echoMode(), QLineEdit::Normal);
    dialog.hide();
    show(dialog);
    QCOMPARE(password->echoMode(), QLineEdit::Password);

    // Showing writes nothing.
    QCOMPARE(fileBytes(path), xml);
    QVERIFY(!QFile::exists(path + u".bak"_qs));
}

void TestConfiguration::okOnOneTabLeavesTheOtherByteForByte()
{
    kgwtest::ProgramFolder folder;
    folder.writeConfig(u"k"_qs, u"g"_qs, 3399);
    const QString path = folder.filePath(u"gwconfig.xml"_qs);
    const QByteArray before = fieldFile(path);
    writeBytes(path, before);

    TformConfiguration dialog;
    show(dialog);
    // Only the gateway tab's server address changes, so the Kovra section, stale attributes
    // included, must come out unchanged byte for byte.
    box(&dialog, "edgwDBServer")->setText(u"10.0.0.9"_qs);
    QCOMPARE(pressAndReadMessage(child<QPushButton>(&dialog, u"btnOK"_qs)), u"Save Configuration Success."_qs);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));

    const QByteArray after = fileBytes(path);
    QCOMPARE(sectionText(after, "KovraConfig"), sectionText(before, "KovraConfig"));
    QCOMPARE(kgw::ReadConnectionSettings(kgw::ConfigSection::Kovra).address, u"127.0.0.1"_qs);
    const kgw::ConnectionSettings gateway = kgw::ReadConnectionSettings(kgw::ConfigSection::Gateway);
    QCOMPARE(gateway.address, u"10.0.0.9"_qs);
    QCOMPARE(gateway.port, 3399);
    // Only the changed value moved among the gateway's elements.
    QCOMPARE(sectionText(after, "GatewayConfig"),
             sectionText(before, "GatewayConfig").replace("<ADDRESS>127.0.0.1<", "<ADDRESS>10.0.0.9<"));
    // The settings store's layout of that connection now agrees with what it connects with.
    const QDomElement ext = section(parse(path), u"ExtConfig"_qs);
    QCOMPARE(ext.attribute(u"ADDRESS"_qs), u"10.0.0.9"_qs);
    QCOMPARE(ext.attribute(u"PASSWORD"_qs), u"580927"_qs);
    QCOMPARE(ext.attribute(u"HOSTNAME"_qs), kgw::MakerHostName());
    QCOMPARE(ext.attribute(u"TRACKDATE_YYYY"_qs), u"2012"_qs);

    // The backup holds the file as it was before this save.
    QCOMPARE(fileBytes(path + u".bak"_qs), before);
    // Both the file and its backup end up readable and writable by the owner only, which is why
    // modeOf masks the other bits.
    QCOMPARE(modeOf(path), QFile::ReadOwner | QFile::WriteOwner);
    QCOMPARE(modeOf(path + u".bak"_qs), QFile::ReadOwner | QFile::WriteOwner);
}

void TestConfiguration::okWritesWhatChanged()
{
    kgwtest::ProgramFolder folder;
    folder.writeConfig(u"k"_qs, u"g"_qs, 3399);
    const QString path = folder.filePath(u"gwconfig.xml"_qs);
    const QByteArray before = fileBytes(path);
    TformConfiguration dialog;
    show(dialog);
    const QString thai = QString::fromUtf8("\xe0\xb8\x81\xe0\xb8\x82");
    box(&dialog, "edKovraDBName")->setText(thai);
    box(&dialog, "edKovraUserName")->setText(u"kovra"_qs);
    // Both quote kinds, an ampersand and angle brackets: the round trip shows they are escaped
    // when written and read back unchanged.
    box(&dialog, "edKovraPassword")->setText(u"p<&>\"'"_qs);
    child<QDateEdit>(&dialog, u"dtKovraTrackDate"_qs)->setDate(QDate(2024, 1, 5));
    QCOMPARE(pressAndReadMessage(child<QPushButton>(&dialog, u"btnOK"_qs)), u"Save Configuration Success."_qs);

    const kgw::ConnectionSettings used = kgw::ReadConnectionSettings(kgw::ConfigSection::Kovra);
    QCOMPARE(used.address, u"127.0.0.1"_qs);
    QCOMPARE(used.user, u"kovra"_qs);
    QCOMPARE(used.password, u"p<&>\"'"_qs);
    QCOMPARE(used.database, thai);
    QCOMPARE(used.port, 3399);
    QCOMPARE(kgw::ReadKovraTrackDate(), QDate(2024, 1, 5));
    const QDomElement kovra = section(parse(path), u"KovraConfig"_qs);
    QCOMPARE(kovra.attribute(u"PASSWORD"_qs), u"p<&>\"'"_qs);
    // The day is kept with two digits.
    QCOMPARE(kovra.attribute(u"TRACKDATE_DD"_qs), u"05"_qs);
    // This file had no ExtConfig, because fieldFile was not used here, and saving the Kovra tab
    // must not add one or touch the gateway section.
    QCOMPARE(sectionText(fileBytes(path), "GatewayConfig"), sectionText(before, "GatewayConfig"));
    QVERIFY(section(parse(path), u"ExtConfig"_qs).isNull());

    // The next showing reads back exactly what was saved.
    show(dialog);
    QCOMPARE(box(&dialog, "edKovraPassword")->text(), u"p<&>\"'"_qs);
    QCOMPARE(box(&dialog, "edKovraDBName")->text(), thai);
}

void TestConfiguration::blanksAtEitherEndAreRefused_data()
{
    QTest::addColumn<QString>("boxName");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("reason");
    // A tab counts as a blank too; the reason text names which end is at fault.
    QTest::newRow("password, leading blank") << u"edgwPassword"_qs << u" secret"_qs << u"begins with a blank"_qs;
    QTest::newRow("user, trailing blank") << u"edKovraUserName"_qs << u"root "_qs << u"ends with a blank"_qs;
    QTest::newRow("database, leading tab") << u"edgwDBName"_qs << u"\tgw"_qs << u"begins with a blank"_qs;
}

void TestConfiguration::blanksAtEitherEndAreRefused()
{
    QFETCH(QString, boxName);
    QFETCH(QString, value);
    QFETCH(QString, reason);
    kgwtest::ProgramFolder folder;
    folder.writeConfig(u"k"_qs, u"g"_qs);
    const QString path = folder.filePath(u"gwconfig.xml"_qs);
    const QByteArray before = fileBytes(path);
    TformConfiguration dialog;
    show(dialog);
    auto *tabs = child<QTabWidget>(&dialog, u"PageControl1"_qs);
    // The starting tab is picked from the box name's prefix; after OK the refused box's own page
    // must be the current one.
    tabs->setCurrentIndex(boxName.startsWith(u"edKovra") ? 1 : 0);
    QLineEdit *edited = child<QLineEdit>(&dialog, boxName);
    edited->setText(value);

    // Zero until the message box reports its icon.
    QMessageBox::Icon icon{};
    const QString message = pressAndReadMessage(child<QPushButton>(&dialog, u"btnOK"_qs), &icon);
    QVERIFY2(message.contains(reason), qPrintable(message));
    QVERIFY2(message.contains(u"may not begin or end with a blank"_qs), qPrintable(message));
    QCOMPARE(icon, QMessageBox::Warning);
    QVERIFY(dialog.isVisible()); // still open, on the tab of the refused value
    // The box's parent widget is taken to be its tab page.
    QCOMPARE(tabs->currentWidget(), edited->parentWidget());
    QCOMPARE(fileBytes(path), before);
    QVERIFY(!QFile::exists(path + u".bak"_qs));
}

void TestConfiguration::nothingChangedWritesNothing()
{
    kgwtest::ProgramFolder folder;
    folder.writeConfig(u"k"_qs, u"g"_qs);
    const QString path = folder.filePath(u"gwconfig.xml"_qs);
    const QByteArray before = fileBytes(path);
    TformConfiguration dialog;
    show(dialog);
    box(&dialog, "edKovraDBServer")->setText(u"typed.then.cancelled"_qs);
    QTest::mouseClick(child<QPushButton>(&dialog, u"btnCancel"_qs), Qt::LeftButton);
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    // Cancel threw the typed text away, so reloading shows the file's address again.
    show(dialog); // the next showing replaces the typed text with the file's
    QCOMPARE(box(&dialog, "edKovraDBServer")->text(), u"127.0.0.1"_qs);
    // OK with nothing changed closes without claiming a save. (A message box would be shown, and closed here,
    // before the click returns.)
    QString message;
    // A local timer rather than onNextModal: no box is expected, and the heap poller of
    // onNextModal only stops once it finds a modal widget, so it would run on past this test.
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&message] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            message = box->text();
            box->accept();
        }
    });
    poll.start();
    // Had a box appeared, the click would return only after the poll accepted it, leaving its text
    // in `message`.
    QTest::mouseClick(child<QPushButton>(&dialog, u"btnOK"_qs), Qt::LeftButton);
    poll.stop();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QVERIFY(!dialog.isVisible());
    QCOMPARE(message, QString());
    QCOMPARE(fileBytes(path), before);
    QVERIFY(!QFile::exists(path + u".bak"_qs));
}

// Comments written by hand, at the top and before a key, neither hide the values nor stop a save, and stay.
void TestConfiguration::handWrittenCommentsAreReadAndKept()
{
    kgwtest::ProgramFolder folder;
    folder.writeConfig(u"k"_qs, u"g"_qs);
    const QString path = folder.filePath(u"gwconfig.xml"_qs);
    QByteArray before = fileBytes(path);
    before.replace("<Configuration>", "<!-- gateway of ward 3 -->\r\n<Configuration>");
    // The first USER element belongs to the Kovra section, as the check on the box and the saved
    // text below show.
    const qsizetype user = before.indexOf("<USER>");
    QVERIFY(user > 0);
    before.insert(user, "<!-- read-only user -->\r\n    ");
    writeBytes(path, before);

    TformConfiguration dialog;
    show(dialog);
    QCOMPARE(box(&dialog, "edKovraUserName")->text(), u"root"_qs);
    QCOMPARE(box(&dialog, "edKovraDBName")->text(), u"k"_qs);
    box(&dialog, "edKovraUserName")->setText(u"reader"_qs);
    QCOMPARE(pressAndReadMessage(child<QPushButton>(&dialog, u"btnOK"_qs)), u"Save Configuration Success."_qs);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(kgw::ReadConnectionSettings(kgw::ConfigSection::Kovra).user, u"reader"_qs);
    const QByteArray after = fileBytes(path);
    // The comments keep their CRLF and indentation, and the changed value is written right after
    // the second one.
    QVERIFY(after.contains("<!-- gateway of ward 3 -->\r\n<Configuration>"));
    QVERIFY(after.contains("<!-- read-only user -->\r\n    <USER>reader</USER>"));
}

void TestConfiguration::testConnection_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("message");
    QTest::newRow("right password") << u"580927"_qs << u"Information"_qs << u"Connection Success."_qs;
    // The window title of the box depends on the outcome, and the text holds the server's own
    // error.
    QTest::newRow("wrong password") << u"wrong"_qs << u"Warning"_qs << u"Access denied"_qs;
}

void TestConfiguration::testConnection()
{
    QFETCH(QString, password);
    QFETCH(QString, caption);
    QFETCH(QString, message);
    kgwtest::ProgramFolder folder;
    {
        // Scoped so this session closes before the dialog connects; the database must exist for
        // the gateway connection to succeed.
        kgwtest::TestDb db;
        db.exec(u"create database if not exists uimain_cfg"_qs);
    }
    folder.writeConfig(u"uimain_cfg"_qs, u"uimain_cfg"_qs);
    TformConfiguration dialog;
    show(dialog);
    box(&dialog, "edgwPassword")->setText(password);
    // Taken after the password was typed, so the comparison shows that testing a connection wrote
    // nothing.
    const QByteArray before = fileBytes(folder.filePath(u"gwconfig.xml"_qs));
    QString shownCaption;
    const QString shown =
        pressAndReadMessage(child<QPushButton>(&dialog, u"btnTestGwConnection"_qs), nullptr, &shownCaption);
    QCOMPARE(shownCaption, caption);
    QVERIFY2(shown.contains(message), qPrintable(shown));
    QCOMPARE(fileBytes(folder.filePath(u"gwconfig.xml"_qs)), before);
}

// The password kept in a file: the box neither shows nor takes one, Test Connection uses the file's, and OK leaves
// it out of gwconfig.xml.
void TestConfiguration::passwordFromAFile()
{
    kgwtest::ProgramFolder folder;
    {
        kgwtest::TestDb db;
        db.exec(u"create database if not exists uimain_cfg"_qs);
    }
    folder.writeConfig(u"uimain_cfg"_qs, u"uimain_cfg"_qs);
    const QString path = folder.filePath(u"gwconfig.xml"_qs);
    QByteArray xml = fileBytes(path);
    const QByteArray gatewayPassword = "<PASSWORD>580927</PASSWORD>";
    // lastIndexOf picks the gateway's element, written after the Kovra section, so the Kovra
    // password stays in the file as the checks on its box below need.
    xml.replace(xml.lastIndexOf(gatewayPassword), gatewayPassword.size(), "<PASSWORD_FILE>db.password</PASSWORD_FILE>");
    writeBytes(path, xml);
    // The test expects the connection to succeed, so the trailing newline is not part of the
    // password that gets used.
    writeBytes(folder.filePath(u"db.password"_qs), "580927\n");
    QFile::setPermissions(folder.filePath(u"db.password"_qs), QFile::ReadOwner | QFile::WriteOwner);

    TformConfiguration dialog;
    show(dialog);
    QLineEdit *password = box(&dialog, "edgwPassword");
    QVERIFY(!password->isEnabled());
    QCOMPARE(password->text(), QString());
    QLabel *from = child<QLabel>(&dialog, u"lbgwPasswordFile"_qs);
    QVERIFY(!from->isHidden());
    QVERIFY2(from->text().contains(u"db.password"_qs), qPrintable(from->text()));
    QVERIFY(box(&dialog, "edKovraPassword")->isEnabled());
    QVERIFY(child<QLabel>(&dialog, u"lbKovraPasswordFile"_qs)->isHidden());
    // Test Connection succeeds with the box empty, using the password from the file.
    QCOMPARE(pressAndReadMessage(child<QPushButton>(&dialog, u"btnTestGwConnection"_qs)), u"Connection Success."_qs);

    box(&dialog, "edgwDBServer")->setText(u"localhost"_qs);
    QCOMPARE(pressAndReadMessage(child<QPushButton>(&dialog, u"btnOK"_qs)), u"Save Configuration Success."_qs);
    const QByteArray saved = fileBytes(path);
    QVERIFY(sectionText(saved, "GatewayConfig").contains("<ADDRESS>localhost</ADDRESS>"));
    // Saving leaves the file reference in place: no password element in the gateway section, and
    // none among the ExtConfig attributes.
    QVERIFY(!sectionText(saved, "GatewayConfig").contains("<PASSWORD>"));
    QVERIFY2(!sectionText(saved, "ExtConfig").contains("PASSWORD"), sectionText(saved, "ExtConfig").constData());
}

// Test Connection with the tab's TLS settings, against a server that takes encrypted sessions only.
void TestConfiguration::testConnectionOverTls()
{
    // Declared first, so it is destroyed last, after the dialog and the folder.
    const kgwtest::TlsServer server;
    kgwtest::ProgramFolder folder;
    // The mysql database exists on every server, so nothing has to be created; the port is the
    // private server's.
    folder.writeConfig(u"mysql"_qs, u"mysql"_qs, server.port());
    const QString path = folder.filePath(u"gwconfig.xml"_qs);
    QByteArray xml = fileBytes(path);
    // Starts with the other CA, which did not sign the server's certificate, so verification must
    // fail.
    xml.replace("</GatewayConfig>", "<SSL_MODE>VERIFY_IDENTITY</SSL_MODE><SSL_CA>" + server.otherCaFile().toUtf8() +
                                        "</SSL_CA></GatewayConfig>");
    writeBytes(path, xml);

    TformConfiguration dialog;
    show(dialog);
    auto *mode = child<QComboBox>(&dialog, u"cbgwSslMode"_qs);
    QCOMPARE(mode->currentText(), u"VERIFY_IDENTITY"_qs);
    QCOMPARE(box(&dialog, "edgwSslCa")->text(), server.otherCaFile());
    box(&dialog, "edgwDBServer")->setText(u"localhost"_qs);
    QPushButton *test = child<QPushButton>(&dialog, u"btnTestGwConnection"_qs);
    QString shown = pressAndReadMessage(test);
    QVERIFY2(shown.contains(u"TLS/SSL error"_qs) && shown.contains(u"the gateway database 'mysql' on localhost"_qs),
             qPrintable(shown));

    box(&dialog, "edgwSslCa")->setText(server.caFile());
    QCOMPARE(pressAndReadMessage(test), u"Connection Success."_qs);

    // findData finds the entry whose data is the enum's integer value; the test then expects an
    // Access denied message.
    mode->setCurrentIndex(mode->findData(int(kgw::SslMode::Unset)));
    shown = pressAndReadMessage(test);
    QVERIFY2(shown.contains(u"Access denied"_qs), qPrintable(shown));
    // None of the three tests wrote to the file.
    QCOMPARE(fileBytes(path), xml); // testing writes nothing
}

// QTEST_MAIN creates the QApplication the widgets need and runs every private slot.
QTEST_MAIN(TestConfiguration)
#include "tst_configuration.moc"
