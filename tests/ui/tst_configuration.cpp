#include "config/gwconfig.h"
#include "editortest.h"
#include "programfolder.h"
#include "testdb.h"
#include "ui/configurationform.h"

#include <QDateEdit>
#include <QDomDocument>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

using kgw::ui::TformConfiguration;

namespace {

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
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QDomElement section(const QDomDocument &document, const QString &name)
{
    return document.documentElement().firstChildElement(name);
}

QDomDocument parse(const QString &path)
{
    QDomDocument document;
    document.setContent(fileBytes(path));
    return document;
}

// Shows the dialog without blocking (exec() would wait for a person) and lets its loading run.
void show(TformConfiguration &dialog)
{
    dialog.show();
    QApplication::processEvents();
}

// Presses `button` and returns the text of the message box that follows.
QString pressAndReadMessage(QPushButton *button, QMessageBox::Icon *icon = nullptr, QString *caption = nullptr)
{
    QString text;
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

} // namespace

class TestConfiguration : public QObject {
    Q_OBJECT
private slots:
    void loadsWhatTheConnectionTestsUse();
    void filledSectionsKeepQuotedValuesReadable();
    void presentAddressWritesNothing();
    void okWritesBothLayouts();
    void cancelWritesNothing();
    void testConnection_data();
    void testConnection();
};

void TestConfiguration::loadsWhatTheConnectionTestsUse()
{
    kgwtest::ProgramFolder folder;
    folder.writeConfig(u"kovra_live"_qs, u"gateway_live"_qs, 3399);
    TformConfiguration dialog;
    show(dialog);
    QCOMPARE(dialog.windowTitle(), u"Configuration"_qs);
    QCOMPARE(child<QLineEdit>(&dialog, u"edKovraDBServer"_qs)->text(), u"127.0.0.1"_qs);
    QCOMPARE(child<QLineEdit>(&dialog, u"edKovraDBName"_qs)->text(), u"kovra_live"_qs);
    QCOMPARE(child<QLineEdit>(&dialog, u"edKovraUserName"_qs)->text(), u"root"_qs);
    QCOMPARE(child<QLineEdit>(&dialog, u"edKovraPassword"_qs)->text(), u"580927"_qs);
    QCOMPARE(child<QLineEdit>(&dialog, u"edgwDBName"_qs)->text(), u"gateway_live"_qs);
    QCOMPARE(child<QDateEdit>(&dialog, u"dtKovraTrackDate"_qs)->date(), QDate(2012, 3, 12));

    // Both sections of the store were filled and saved; the connection tests' elements are untouched.
    const QDomDocument document = parse(folder.filePath(u"gwconfig.xml"_qs));
    const QDomElement ext = section(document, u"ExtConfig"_qs);
    QVERIFY(!ext.isNull());
    QCOMPARE(ext.attribute(u"ADDRESS"_qs), u"127.0.0.1"_qs);
    QCOMPARE(ext.attribute(u"HOSTNAME"_qs), TformConfiguration::MakerHostName());
    QCOMPARE(ext.attribute(u"DATABASE"_qs), u"gateway_live"_qs);
    QCOMPARE(section(document, u"KovraConfig"_qs).attribute(u"DATABASE"_qs), u"kovra_live"_qs);
    QCOMPARE(kgw::ReadConnectionSettings(kgw::ConfigSection::Kovra).port, 3399);
    QVERIFY(QFile::exists(folder.filePath(u"gwconfig.xml.bak"_qs)));
}

void TestConfiguration::filledSectionsKeepQuotedValuesReadable()
{
    // The connection tests' reader treats a raw double quote in a value as the start of a quoted run; filling the
    // store's sections must not leave one behind.
    kgwtest::ProgramFolder folder;
    folder.writeConfig(u"k"_qs, u"g"_qs, 0, u"pa&quot;ss&lt;"_qs);
    TformConfiguration dialog;
    show(dialog);
    QCOMPARE(child<QLineEdit>(&dialog, u"edKovraPassword"_qs)->text(), u"pa\"ss<"_qs);
    QCOMPARE(kgw::ReadConnectionSettings(kgw::ConfigSection::Kovra).password, u"pa\"ss<"_qs);
    QCOMPARE(kgw::ReadConnectionSettings(kgw::ConfigSection::Gateway).database, u"g"_qs);
}

void TestConfiguration::presentAddressWritesNothing()
{
    kgwtest::ProgramFolder folder;
    folder.writeConfig(u"k"_qs, u"g"_qs);
    const QString path = folder.filePath(u"gwconfig.xml"_qs);
    QByteArray xml = fileBytes(path);
    xml.replace("<KovraConfig>", "<KovraConfig ADDRESS=\"db.kovra\" DATABASE=\"hosxp\">");
    xml.replace("</Configuration>",
                "<ExtConfig ADDRESS=\"db.gw\" DATABASE=\"gw\" USER=\"lis\" PASSWORD=\"secret\"/></Configuration>");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(xml);
    file.close();

    TformConfiguration dialog;
    show(dialog);
    QCOMPARE(child<QLineEdit>(&dialog, u"edKovraDBServer"_qs)->text(), u"db.kovra"_qs);
    QCOMPARE(child<QLineEdit>(&dialog, u"edKovraDBName"_qs)->text(), u"hosxp"_qs);
    QCOMPARE(child<QLineEdit>(&dialog, u"edKovraUserName"_qs)->text(), u"root"_qs); // USER missing
    QCOMPARE(child<QLineEdit>(&dialog, u"edgwUserName"_qs)->text(), u"lis"_qs);
    QCOMPARE(child<QLineEdit>(&dialog, u"edgwPassword"_qs)->text(), u"secret"_qs);
    QCOMPARE(fileBytes(path), xml);
    QVERIFY(!QFile::exists(folder.filePath(u"gwconfig.xml.bak"_qs)));
}

void TestConfiguration::okWritesBothLayouts()
{
    kgwtest::ProgramFolder folder;
    folder.writeConfig(u"k"_qs, u"g"_qs, 3399);
    TformConfiguration dialog;
    show(dialog);
    child<QLineEdit>(&dialog, u"edKovraDBServer"_qs)->setText(u"10.0.0.5"_qs);
    child<QLineEdit>(&dialog, u"edKovraDBName"_qs)->setText(QString::fromUtf8("\xe0\xb8\x81\xe0\xb8\x82"));
    child<QLineEdit>(&dialog, u"edKovraUserName"_qs)->setText(u"kovra"_qs);
    child<QLineEdit>(&dialog, u"edKovraPassword"_qs)->setText(u"p<&>\""_qs);
    child<QDateEdit>(&dialog, u"dtKovraTrackDate"_qs)->setDate(QDate(2024, 1, 5));
    child<QLineEdit>(&dialog, u"edgwDBName"_qs)->clear();

    QMessageBox::Icon icon{};
    const QString message = pressAndReadMessage(child<QPushButton>(&dialog, u"btnOK"_qs), &icon);
    QCOMPARE(message, u"Save Configuration Success."_qs);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));

    const QDomDocument document = parse(folder.filePath(u"gwconfig.xml"_qs));
    const QDomElement kovra = section(document, u"KovraConfig"_qs);
    const QDomElement ext = section(document, u"ExtConfig"_qs);
    const QList<QPair<QString, QString>> kovraValues = {
        {u"ADDRESS"_qs, u"10.0.0.5"_qs},    {u"USER"_qs, u"kovra"_qs},
        {u"PASSWORD"_qs, u"p<&>\""_qs},     {u"DATABASE"_qs, QString::fromUtf8("\xe0\xb8\x81\xe0\xb8\x82")},
        {u"TRACKDATE_DD"_qs, u"05"_qs},     {u"TRACKDATE_MM"_qs, u"01"_qs},
        {u"TRACKDATE_YYYY"_qs, u"2024"_qs},
    };
    for (const auto &[key, value] : kovraValues) {
        QCOMPARE(kovra.attribute(key), value);
        QCOMPARE(kovra.firstChildElement(key).text(), value);
    }
    QCOMPARE(kovra.attribute(u"HOSTNAME"_qs), TformConfiguration::MakerHostName());
    QCOMPARE(ext.attribute(u"TRACKDATE_YYYY"_qs), u"2012"_qs);
    QVERIFY(ext.hasAttribute(u"DATABASE"_qs)); // emptied by the operator: saved as an empty value
    QCOMPARE(ext.attribute(u"DATABASE"_qs), QString());
    QCOMPARE(section(document, u"GatewayConfig"_qs).firstChildElement(u"DATABASE"_qs).text(), QString());

    // What the connection tests read now is what the operator saved; PORT is kept.
    const kgw::ConnectionSettings used = kgw::ReadConnectionSettings(kgw::ConfigSection::Kovra);
    QCOMPARE(used.address, u"10.0.0.5"_qs);
    QCOMPARE(used.password, u"p<&>\""_qs);
    QCOMPARE(used.database, QString::fromUtf8("\xe0\xb8\x81\xe0\xb8\x82"));
    QCOMPARE(used.port, 3399);
    QCOMPARE(kgw::ReadKovraTrackDate(), QDate(2024, 1, 5));
}

void TestConfiguration::cancelWritesNothing()
{
    kgwtest::ProgramFolder folder;
    folder.writeConfig(u"k"_qs, u"g"_qs);
    TformConfiguration dialog;
    show(dialog); // fills the store's sections once
    const QByteArray before = fileBytes(folder.filePath(u"gwconfig.xml"_qs));
    child<QLineEdit>(&dialog, u"edKovraDBServer"_qs)->setText(u"typed.then.cancelled"_qs);
    QTest::mouseClick(child<QPushButton>(&dialog, u"btnCancel"_qs), Qt::LeftButton);
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QCOMPARE(fileBytes(folder.filePath(u"gwconfig.xml"_qs)), before);
    show(dialog); // the next showing replaces the typed text with the file's
    QCOMPARE(child<QLineEdit>(&dialog, u"edKovraDBServer"_qs)->text(), u"127.0.0.1"_qs);
}

void TestConfiguration::testConnection_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("message");
    QTest::newRow("right password") << u"580927"_qs << u"Information"_qs << u"Connection Success."_qs;
    QTest::newRow("wrong password") << u"wrong"_qs << u"Warning"_qs << u"Access denied"_qs;
}

void TestConfiguration::testConnection()
{
    QFETCH(QString, password);
    QFETCH(QString, caption);
    QFETCH(QString, message);
    kgwtest::ProgramFolder folder;
    {
        kgwtest::TestDb db;
        db.exec(u"create database if not exists uimain_cfg"_qs);
    }
    folder.writeConfig(u"uimain_cfg"_qs, u"uimain_cfg"_qs);
    TformConfiguration dialog;
    show(dialog);
    child<QLineEdit>(&dialog, u"edgwPassword"_qs)->setText(password);
    const QByteArray before = fileBytes(folder.filePath(u"gwconfig.xml"_qs));
    QString shownCaption;
    const QString shown =
        pressAndReadMessage(child<QPushButton>(&dialog, u"btnTestGwConnection"_qs), nullptr, &shownCaption);
    QCOMPARE(shownCaption, caption);
    QVERIFY2(shown.contains(message), qPrintable(shown));
    QCOMPARE(fileBytes(folder.filePath(u"gwconfig.xml"_qs)), before);
}

QTEST_MAIN(TestConfiguration)
#include "tst_configuration.moc"
