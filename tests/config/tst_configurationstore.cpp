// The configuration store behind the dialog, on files the dialog's tests do not reach: elements missing, a broken
// track date, no file at all, comments written by hand, a layout the program's reader cannot follow.

#include "config/configfile.h"
#include "config/configurationstore.h"
#include "programfolder.h"

#include <QFile>
#include <QTest>

using namespace kgw;

namespace {

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

QString errorOf(const std::function<void()> &call)
{
    try {
        call();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
    return QString();
}

} // namespace

class TestConfigurationStore : public QObject {
    Q_OBJECT

private slots:
    // An older dialog's attributes stand in for elements the file lacks; saving that connection adds the elements.
    void missingElementsComeFromTheAttributes()
    {
        kgwtest::ProgramFolder folder;
        const QString path = ConfigFilePath();
        writeFile(path, "<Configuration>\r\n  <KovraConfig ADDRESS=\"db.kovra\" USER=\"lis\">\r\n"
                        "    <DATABASE>kovra</DATABASE>\r\n  </KovraConfig>\r\n</Configuration>\r\n");
        ConfigurationStore store;
        ConnectionEntry kovra = store.entry(ConfigSection::Kovra);
        QCOMPARE(kovra.server, QStringLiteral("db.kovra"));
        QCOMPARE(kovra.user, QStringLiteral("lis"));
        QCOMPARE(kovra.password, QStringLiteral("580927"));
        QCOMPARE(kovra.database, QStringLiteral("kovra"));
        QCOMPARE(kovra.trackDate, ConfigurationStore::fallbackTrackDate());

        kovra.database = QStringLiteral("kovra2");
        QVERIFY(store.save(kovra, store.entry(ConfigSection::Gateway)));
        const ConnectionSettings used = ReadConnectionSettings(ConfigSection::Kovra);
        QCOMPARE(used.address, QStringLiteral("db.kovra"));
        QCOMPARE(used.user, QStringLiteral("lis"));
        QCOMPARE(used.database, QStringLiteral("kovra2"));
        QCOMPARE(ReadKovraTrackDate(), QDate(2013, 3, 12));
        QVERIFY(!readFile(path).contains("GatewayConfig")); // the connection left alone got nothing
    }

    // A date the file does not hold as a date is left alone unless the operator picks one; then all three parts go.
    void brokenTrackDateIsKeptUntilChanged()
    {
        kgwtest::ProgramFolder folder;
        const QString path = ConfigFilePath();
        QByteArray file = DefaultConfigBytes(ConfigSection::Kovra);
        file.replace("<TRACKDATE_MM>03</TRACKDATE_MM>", "<TRACKDATE_MM>13</TRACKDATE_MM>");
        writeFile(path, file);
        ConfigurationStore store;
        ConnectionEntry kovra = store.entry(ConfigSection::Kovra);
        QCOMPARE(kovra.trackDate, ConfigurationStore::fallbackTrackDate());
        kovra.server = QStringLiteral("db.kovra");
        store.save(kovra, store.entry(ConfigSection::Gateway));
        QVERIFY(readFile(path).contains("<TRACKDATE_DD>12</TRACKDATE_DD>\r\n    <TRACKDATE_MM>13</TRACKDATE_MM>"));

        kovra.trackDate = QDate(2013, 3, 5); // differs from the date shown in the day only
        store.save(kovra, store.entry(ConfigSection::Gateway));
        QCOMPARE(ReadKovraTrackDate(), QDate(2013, 3, 5));
    }

    void noFileReadsAsTheDefaultAndIsWrittenOnlyWhenSomethingChanged()
    {
        kgwtest::ProgramFolder folder;
        const QString path = ConfigFilePath();
        ConfigurationStore store;
        ConnectionEntry gateway = store.entry(ConfigSection::Gateway);
        QCOMPARE(gateway.server, QStringLiteral("localhost"));
        QCOMPARE(gateway.database, QStringLiteral("dba0"));
        QVERIFY(!store.save(store.entry(ConfigSection::Kovra), gateway));
        QVERIFY(!QFile::exists(path));

        gateway.database = QStringLiteral("lis");
        QVERIFY(store.save(store.entry(ConfigSection::Kovra), gateway));
        QCOMPARE(ReadConnectionSettings(ConfigSection::Gateway).database, QStringLiteral("lis"));
        QCOMPARE(ReadConnectionSettings(ConfigSection::Kovra).database, QStringLiteral("kovra"));
        QVERIFY(!QFile::exists(path + QStringLiteral(".bak")));
        QCOMPARE(QFile::permissions(path) & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
    }

    // A double quote inside a single-quoted attribute value hides the end of its tag from the program's reader, which
    // knows only double quotes: a value written in that section would not be the value the program connects with,
    // so nothing is written.
    void valueTheProgramWouldNotReadIsRefused()
    {
        kgwtest::ProgramFolder folder;
        const QString path = ConfigFilePath();
        QByteArray file = DefaultConfigBytes(ConfigSection::Kovra);
        file.replace("<KovraConfig>", "<KovraConfig note='a 6\" pipe'>");
        writeFile(path, file);
        ConfigurationStore store;
        ConnectionEntry kovra = store.entry(ConfigSection::Kovra);
        kovra.server = QStringLiteral("db.kovra");
        const QString error = errorOf([&] { store.save(kovra, store.entry(ConfigSection::Gateway)); });
        QVERIFY2(error.contains(u"would not read back") && error.contains(path), qPrintable(error));
        QCOMPARE(readFile(path), file);
    }

    // Comments and processing instructions written by hand, also inside a value's element, read as if they were not
    // there and survive a save byte for byte.
    void commentsAndInstructionsSurviveASave()
    {
        kgwtest::ProgramFolder folder;
        const QString path = ConfigFilePath();
        const QByteArray before = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
                                  "<!-- gateway of ward 3 -->\r\n<?editor keep?>\r\n"
                                  "<Configuration>\r\n"
                                  "  <KovraConfig>\r\n"
                                  "    <ADDRESS>10.0.0.5</ADDRESS>\r\n"
                                  "    <!-- read-only user -->\r\n"
                                  "    <USER>lis</USER>\r\n"
                                  "    <PASSWORD><!-- changed 2024-01 -->s3cret<?vault id=7?></PASSWORD>\r\n"
                                  "    <DATABASE>kovra</DATABASE>\r\n"
                                  "    <TRACKDATE_DD>12</TRACKDATE_DD><TRACKDATE_MM>03</TRACKDATE_MM>"
                                  "<TRACKDATE_YYYY>2012</TRACKDATE_YYYY>\r\n"
                                  "  </KovraConfig>\r\n"
                                  "  <GatewayConfig>\r\n"
                                  "    <ADDRESS>10.0.0.6</ADDRESS><USER>gw</USER><PASSWORD>x</PASSWORD>\r\n"
                                  "    <DATABASE>lis</DATABASE>\r\n"
                                  "  </GatewayConfig>\r\n"
                                  "</Configuration>\r\n<!-- end -->\r\n";
        writeFile(path, before);
        QCOMPARE(ReadConnectionSettings(ConfigSection::Kovra).user, QStringLiteral("lis"));
        ConfigurationStore store;
        ConnectionEntry kovra = store.entry(ConfigSection::Kovra);
        QCOMPARE(kovra.user, QStringLiteral("lis"));
        QCOMPARE(kovra.password, QStringLiteral("s3cret"));

        kovra.password = QStringLiteral("n3w");
        kovra.user = QStringLiteral("lis2");
        QVERIFY(store.save(kovra, store.entry(ConfigSection::Gateway)));
        QByteArray expected = before;
        expected.replace("<USER>lis</USER>", "<USER>lis2</USER>");
        expected.replace("-->s3cret<?vault", "-->n3w<?vault");
        const QByteArray after = readFile(path);
        // The settings store's attributes come on top, in the start tag alone.
        QByteArray withoutAttributes = after;
        const qsizetype tag = withoutAttributes.indexOf("<KovraConfig ");
        QVERIFY(tag > 0);
        withoutAttributes.remove(tag + 12, withoutAttributes.indexOf('>', tag) - tag - 12);
        QCOMPARE(withoutAttributes, expected);
        const ConnectionSettings used = ReadConnectionSettings(ConfigSection::Kovra);
        QCOMPARE(used.user, QStringLiteral("lis2"));
        QCOMPARE(used.password, QStringLiteral("n3w"));
    }

    // A password kept in its own file never reaches gwconfig.xml: not as an element, not as an attribute, whatever
    // the caller hands over.
    void passwordFromAFileIsNeverWritten()
    {
        kgwtest::ProgramFolder folder;
        const QString path = ConfigFilePath();
        QByteArray file = DefaultConfigBytes(ConfigSection::Kovra);
        const QByteArray password = "<PASSWORD>580927</PASSWORD>"; // the Kovra section's: the first
        file.replace(file.indexOf(password), password.size(), "<PASSWORD_FILE>db.password</PASSWORD_FILE>");
        writeFile(path, file);
        ConfigurationStore store;
        ConnectionEntry kovra = store.entry(ConfigSection::Kovra);
        QCOMPARE(kovra.passwordFile, QStringLiteral("db.password"));
        QCOMPARE(kovra.password, QString());

        kovra.server = QStringLiteral("db.kovra");
        kovra.password = QStringLiteral("typed-anyway");
        ConnectionEntry gateway = store.entry(ConfigSection::Gateway);
        gateway.server = QStringLiteral("db.lis");
        gateway.passwordFile = QStringLiteral("not-the-file's-to-say");
        QVERIFY(store.save(kovra, gateway));
        const QByteArray saved = readFile(path);
        QVERIFY(!saved.contains("typed-anyway"));
        const qsizetype tagStart = saved.indexOf("<KovraConfig ");
        const QByteArray kovraTag = saved.mid(tagStart, saved.indexOf('>', tagStart) - tagStart);
        QVERIFY2(kovraTag.contains("ADDRESS=\"db.kovra\"") && !kovraTag.contains("PASSWORD"), kovraTag.constData());
        // The gateway's password is its own: the caller cannot make it come from a file.
        QVERIFY(saved.contains("<ExtConfig ADDRESS=\"db.lis\" HOSTNAME="));
        QVERIFY(saved.contains("PASSWORD=\"580927\" DATABASE=\"dba0\""));
        QCOMPARE(store.entry(ConfigSection::Kovra).password, QString());
        QCOMPARE(store.entry(ConfigSection::Gateway).passwordFile, QString());
    }

    // The TLS settings are child elements only; an emptied one stays as an empty element, which reads as absent.
    void tlsSettingsAreWrittenAsElements()
    {
        kgwtest::ProgramFolder folder;
        const QString path = ConfigFilePath();
        writeFile(path, DefaultConfigBytes(ConfigSection::Kovra));
        ConfigurationStore store;
        ConnectionEntry gateway = store.entry(ConfigSection::Gateway);
        gateway.sslMode = SslMode::VerifyIdentity;
        gateway.sslCa = QStringLiteral("certs/ca.pem");
        QVERIFY(store.save(store.entry(ConfigSection::Kovra), gateway));
        QByteArray saved = readFile(path);
        QVERIFY(saved.contains("<SSL_MODE>VERIFY_IDENTITY</SSL_MODE>\r\n    <SSL_CA>certs/ca.pem</SSL_CA>\r\n  "
                               "</GatewayConfig>"));
        QVERIFY(!saved.contains("SSL_CERT") && !saved.contains("SSL_MODE=\""));
        TlsSettings tls = ReadConnectionSettings(ConfigSection::Gateway).tls;
        QCOMPARE(tls.mode, SslMode::VerifyIdentity);
        QCOMPARE(tls.ca, folder.filePath(QStringLiteral("certs/ca.pem")));
        QCOMPARE(ConfigurationStore().entry(ConfigSection::Gateway).sslCa, QStringLiteral("certs/ca.pem"));

        gateway.sslMode = SslMode::Unset;
        QVERIFY(store.save(store.entry(ConfigSection::Kovra), gateway));
        saved = readFile(path);
        QVERIFY(saved.contains("<SSL_MODE></SSL_MODE>"));
        tls = ReadConnectionSettings(ConfigSection::Gateway).tls;
        QCOMPARE(tls.mode, SslMode::Unset);
        QCOMPARE(tls.ca, QString()); // files count only with a mode that encrypts
    }
};

QTEST_GUILESS_MAIN(TestConfigurationStore)
#include "tst_configurationstore.moc"
