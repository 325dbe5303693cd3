// gwconfig.xml as start-up writes it and the connection tests and the track-date readers use it, against the harness
// MariaDB.

#include "config/configfile.h"
#include "config/gwconfig.h"
#include "config/programfolder.h"
#include "connectors/connectiontest.h"
#include "programfolder.h"
#include "testdb.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace kgw;

namespace {

// The two databases initTestCase recreates; connection tests put kovraDb in the Kovra section and
// gatewayDb in the gateway section, and "right settings" connects only because both exist.
const QString kovraDb = QStringLiteral("tst_gwconfig_kovra");
const QString gatewayDb = QStringLiteral("tst_gwconfig_gateway");

// Builds the exact bytes the default writer must produce: both sections carry the same keys except
// DATABASE, which is "kovra" for KovraConfig and the argument for GatewayConfig. The tests pass
// "dba0" for the start-up writer and "kovragateway" for the gateway-section writer.
QByteArray defaultFile(const char *gatewayDatabase)
{
    // Every comparison against this text is byte for byte, so the three leading bytes, the blank
    // before "?>", the CRLF line ends and the two-blank indentation per level all have to match
    // the writer.
    QByteArray text = "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\" ?>\r\n<Configuration>\r\n";
    // KovraConfig is written first, then GatewayConfig.
    for (const char *section : {"KovraConfig", "GatewayConfig"}) {
        const QByteArray name = section;
        text += "  <" + name +
                ">\r\n"
                "    <ADDRESS>localhost</ADDRESS>\r\n"
                "    <HOSTNAME>" +
                MakerHostName().toUtf8() +
                "</HOSTNAME>\r\n"
                "    <USER>root</USER>\r\n"
                "    <PASSWORD>580927</PASSWORD>\r\n"
                "    <DATABASE>" +
                (name == "KovraConfig" ? QByteArray("kovra") : QByteArray(gatewayDatabase)) +
                "</DATABASE>\r\n"
                "    <TRACKDATE_DD>12</TRACKDATE_DD>\r\n"
                "    <TRACKDATE_MM>03</TRACKDATE_MM>\r\n"
                "    <TRACKDATE_YYYY>2012</TRACKDATE_YYYY>\r\n"
                "  </" +
                name + ">\r\n";
    }
    return text + "</Configuration>\r\n";
}

// All nine owner, group and other bits; masking the result of QFile::permissions with them drops
// the separate user flags, so the check sees only the file's mode.
constexpr QFile::Permissions ownerGroupOther = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                               QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                               QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;

// A file that cannot be opened reads as an empty array, the same as an empty file; tests that must
// tell them apart use QFile::exists.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A failing QVERIFY here returns from this helper only, not from the calling test. Truncate makes
// shorter content fully replace a longer file.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// A Kovra section in the element layout with the given key elements.
QByteArray configWith(const QByteArray &kovraKeys, const QByteArray &gatewayKeys = QByteArray())
{
    // The key elements go inside their sections as given; with no gatewayKeys the GatewayConfig
    // section is empty. There is no leading marker and no indentation, unlike the default file.
    return "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\r\n<Configuration>\r\n<KovraConfig>" + kovraKeys +
           "</KovraConfig>\r\n<GatewayConfig>" + gatewayKeys + "</GatewayConfig>\r\n</Configuration>\r\n";
}

// Values are inserted unchecked, so trackDateErrors can feed malformed numbers straight to the
// reader.
QByteArray dateKeys(const QByteArray &dd, const QByteArray &mm, const QByteArray &yyyy)
{
    return "<TRACKDATE_DD>" + dd + "</TRACKDATE_DD><TRACKDATE_MM>" + mm + "</TRACKDATE_MM><TRACKDATE_YYYY>" + yyyy +
           "</TRACKDATE_YYYY>";
}

// A loopback port that nothing listens on.
int closedPort()
{
    // The zero-initialised address has port 0, so bind lets the kernel choose a free port;
    // getsockname reads back which one, and closing the socket leaves nothing listening there.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length);
    ::close(fd);
    // sin_port is in network byte order; ntohs turns it into the plain number written into the
    // config.
    return ntohs(address.sin_port);
}

// Returns what() as UTF-8 text, or an empty string when the call throws nothing, which the callers
// read as success. Only std::exception and its subclasses are caught.
QString errorOf(const std::function<void()> &call)
{
    try {
        call();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
    return QString();
}

// Sets (or, with an empty value, unsets) an environment variable while it lives.
class EnvironmentVariable {
public:
    // m_had records whether the variable existed at all, because qgetenv gives an empty array both
    // for unset and for set-to-empty; the destructor uses it to restore the exact earlier state.
    // Values are paths, so they are encoded as file names.
    EnvironmentVariable(const char *name, const QString &value)
        : m_name(name), m_had(qEnvironmentVariableIsSet(name)), m_previous(qgetenv(name))
    {
        if (value.isEmpty())
            qunsetenv(name);
        else
            qputenv(name, QFile::encodeName(value));
    }
    ~EnvironmentVariable()
    {
        if (m_had)
            qputenv(m_name, m_previous);
        else
            qunsetenv(m_name);
    }

private:
    // Only the pointer is kept, so the name must outlive this object; the tests pass string
    // literals.
    const char *m_name;
    bool m_had;
    QByteArray m_previous;
};

// mode is an octal mode such as 0400; the password-file checks look at the mode set here, not at
// the one the file was created with.
void writePasswordFile(const QString &path, const QByteArray &content, int mode)
{
    writeFile(path, content);
    QVERIFY(::chmod(QFile::encodeName(path).constData(), mode_t(mode)) == 0);
}

// Verifying that before is present makes a change in the layout writeConfig produces fail the
// test, instead of leaving the old element silently in place. QByteArray::replace changes every
// occurrence, in both sections.
void replaceInFile(const QString &path, const QByteArray &before, const QByteArray &after)
{
    QByteArray bytes = readFile(path);
    QVERIFY(bytes.contains(before));
    writeFile(path, bytes.replace(before, after));
}

} // namespace

// Each test creates a kgwtest::ProgramFolder and writes gwconfig.xml into it; the routines under
// test take no path, apart from WriteDefaultConfigIfMissing, and read the file found there.
class TestGwConfig : public QObject {
    Q_OBJECT

private slots:
    // The databases are recreated once for the whole run; the individual tests only write config
    // files.
    void initTestCase()
    {
        kgwtest::TestDb db;
        db.recreateDatabase(kovraDb);
        db.recreateDatabase(gatewayDb);
    }

    void defaultFileIsWrittenWhenMissing_data()
    {
        QTest::addColumn<bool>("kovraFirst");
        QTest::addColumn<QByteArray>("expected");
        // The start-up writer puts "dba0" in the gateway section, while the gateway-section writer
        // puts "kovragateway" there; each row checks which one wrote.
        QTest::newRow("start-up, as the Kovra test") << true << defaultFile("dba0");
        QTest::newRow("as the gateway test") << false << defaultFile("kovragateway");
    }

    // Only start-up writes the default file. The connection tests, like every reader, take a missing file for the
    // default that start-up writes, and leave it missing.
    void defaultFileIsWrittenWhenMissing()
    {
        QFETCH(bool, kovraFirst);
        QFETCH(QByteArray, expected);
        kgwtest::ProgramFolder folder;
        const QString path = folder.filePath(QStringLiteral("gwconfig.xml"));
        // The results are not checked here, only that the tests run with no file and leave none
        // behind.
        TestKovraConnection();
        TestGatewayConnection();
        // With no file the gateway settings read as the default start-up would write, hence
        // "dba0".
        QCOMPARE(ReadConnectionSettings(ConfigSection::Gateway).database, QStringLiteral("dba0"));
        QVERIFY(!QFile::exists(path));

        // The conditional expression is used only for its side effect of writing the file one way
        // or the other.
        kovraFirst ? WriteDefaultConfigFile() : WriteDefaultConfigIfMissing(path, ConfigSection::Gateway);
        QCOMPARE(readFile(path), expected);
        // After masking, only owner read and write remain, i.e. mode 0600.
        QCOMPARE(QFile::permissions(path) & ownerGroupOther, QFile::ReadOwner | QFile::WriteOwner);
        // The next start-up finds the file and leaves it alone; nothing else is left in the folder.
        WriteDefaultConfigFile();
        QCOMPARE(readFile(folder.filePath(QStringLiteral("gwconfig.xml"))), expected);
        // Hidden files are listed too, so a temporary or lock file left by the writer would show
        // up.
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("gwconfig.xml")});
        // The DD, MM and YYYY keys of the default text are read as day, month and year; the
        // leading zero in "03" still reads as month 3.
        QCOMPARE(ReadKovraTrackDate(), QDate(2012, 3, 12));
        QCOMPARE(ReadGatewayTrackDate(), QDate(2012, 3, 12));
    }

    // The section has an empty password and an empty database name, so both tests fail. The file
    // must still be byte for byte the same afterwards: a failure never replaces it with the
    // default.
    void existingFileIsNeverRewritten()
    {
        kgwtest::ProgramFolder folder;
        const QString path = folder.filePath(QStringLiteral("gwconfig.xml"));
        const QByteArray text = configWith("<ADDRESS>127.0.0.1</ADDRESS><USER>root</USER><PASSWORD></PASSWORD>"
                                           "<DATABASE></DATABASE>");
        writeFile(path, text);
        QVERIFY(!TestKovraConnection());
        QVERIFY(!TestGatewayConnection());
        QCOMPARE(readFile(path), text);
    }

    void connectionTest_data()
    {
        QTest::addColumn<QString>("kovraDatabase");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("connects");
        // The port the harness MariaDB listens on.
        const int harness = kgwtest::testDbPort();
        const QString right = QStringLiteral("580927");
        QTest::newRow("right settings") << kovraDb << harness << right << true;
        QTest::newRow("wrong password") << kovraDb << harness << QStringLiteral("wrong") << false;
        QTest::newRow("unknown database") << QStringLiteral("tst_gwconfig_nowhere") << harness << right << false;
        // Nothing listens on this port, so the connection is refused at once.
        QTest::newRow("closed port") << kovraDb << closedPort() << right << false;
    }

    void connectionTest()
    {
        QFETCH(QString, kovraDatabase);
        QFETCH(int, port);
        QFETCH(QString, password);
        QFETCH(bool, connects);
        kgwtest::ProgramFolder folder;
        // Rows using kovraDb get gatewayDb for the gateway section; any other row uses its own
        // database name for both sections.
        const QString gatewayDatabase = kovraDatabase == kovraDb ? gatewayDb : kovraDatabase;
        folder.writeConfig(kovraDatabase, gatewayDatabase, port, password);
        QCOMPARE(TestKovraConnection(), connects);
        QCOMPARE(TestGatewayConnection(), connects);
        // TestConnectionReason is empty on success and holds the failure text otherwise, so its
        // emptiness equals connects.
        QCOMPARE(TestConnectionReason(ConfigSection::Kovra).isEmpty(), connects);
        const ConnectionSettings settings = ReadConnectionSettings(ConfigSection::Gateway);
        // The port is read back exactly as written, the closed one included.
        QCOMPARE(settings.port, port);
        QCOMPARE(settings.database, gatewayDatabase);
    }

    // A server that accepts the connection but never greets: the test gives up after its time-out instead of
    // holding the caller (without one, this test would hang until ctest kills it).
    void silentServerFailsAfterTheTimeOut()
    {
        // Unlike closedPort, this socket listens: the kernel completes the connection through the
        // backlog, but nothing accepts it or sends the server greeting, so the client waits until
        // its own time-out.
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        QCOMPARE(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
        QCOMPARE(::listen(fd, 4), 0);
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length);
        kgwtest::ProgramFolder folder;
        // The password is left to writeConfig's default.
        folder.writeConfig(kovraDb, gatewayDb, ntohs(address.sin_port));
        const bool connected = TestKovraConnection();
        ::close(fd);
        QVERIFY(!connected);
    }

    // The readers match section and key names ignoring case, ignore attributes (the settings store's layout in the
    // same file) and default the port to 3306.
    void readsChildElementsInAnyCase()
    {
        kgwtest::ProgramFolder folder;
        const QByteArray port = QByteArray::number(kgwtest::testDbPort());
        // The kovraconfig attributes point at an unreachable host; the connection succeeds only if
        // they are ignored and the lower-case child elements are read. Port is in mixed case, and
        // the gateway section has no PORT at all.
        writeFile(folder.filePath(QStringLiteral("gwconfig.xml")),
                  "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<Configuration>\r\n"
                  "<kovraconfig ADDRESS=\"nowhere.invalid\" USER=\"nobody\" PASSWORD=\"x\" DATABASE=\"x\">\r\n"
                  "<address>127.0.0.1</address><user>root</user><password>580927</password>\r\n"
                  "<database>" +
                      kovraDb.toUtf8() + "</database><Port>" + port + "</Port>" + dateKeys("01", "2", "1999") +
                      "</kovraconfig>\r\n<GATEWAYCONFIG><ADDRESS>h</ADDRESS><USER>u</USER><PASSWORD>p</PASSWORD>"
                      "<DATABASE>d</DATABASE>" +
                      dateKeys("29", "02", "2024") + "</GATEWAYCONFIG>\r\n</Configuration>\r\n");
        QVERIFY(TestKovraConnection());
        // DD "01" and MM "2" read as day 1 and month 2, with or without a leading zero.
        QCOMPARE(ReadKovraTrackDate(), QDate(1999, 2, 1));
        // 29 February is valid in a leap year such as 2024.
        QCOMPARE(ReadGatewayTrackDate(), QDate(2024, 2, 29));
        // The gateway section has no PORT element, so the default applies.
        QCOMPARE(ReadConnectionSettings(ConfigSection::Gateway).port, 3306);
    }

    void trackDateErrors_data()
    {
        QTest::addColumn<QByteArray>("dd");
        QTest::addColumn<QByteArray>("mm");
        QTest::addColumn<QByteArray>("yyyy");
        QTest::addColumn<QString>("error");
        // Every out-of-range value gives the same message, whichever part is wrong.
        const QString invalidDate = QStringLiteral("Invalid argument to date encode");
        QTest::newRow("31 February") << QByteArray("31") << QByteArray("02") << QByteArray("2012") << invalidDate;
        QTest::newRow("month 13") << QByteArray("1") << QByteArray("13") << QByteArray("2012") << invalidDate;
        QTest::newRow("year 0") << QByteArray("1") << QByteArray("1") << QByteArray("0") << invalidDate;
        // A value that is not a number is named together with its section and key. The expected
        // text stops before the rest of the message, because the check is only a prefix.
        QTest::newRow("not a number") << QByteArray("1x") << QByteArray("03") << QByteArray("2012")
                                      << QStringLiteral("'1x' is not a valid integer value (KovraConfig/TRACKDATE_DD");
        QTest::newRow("empty") << QByteArray("12") << QByteArray("") << QByteArray("2012")
                               << QStringLiteral("'' is not a valid integer value (KovraConfig/TRACKDATE_MM");
    }

    void trackDateErrors()
    {
        QFETCH(QByteArray, dd);
        QFETCH(QByteArray, mm);
        QFETCH(QByteArray, yyyy);
        QFETCH(QString, error);
        kgwtest::ProgramFolder folder;
        // Only the Kovra section gets the date keys; the gateway section stays empty.
        writeFile(folder.filePath(QStringLiteral("gwconfig.xml")), configWith(dateKeys(dd, mm, yyyy)));
        // If nothing is thrown, errorOf returns an empty string and the prefix check fails;
        // qPrintable(error) shows the expected text in the failure report.
        QVERIFY2(errorOf([] { ReadKovraTrackDate(); }).startsWith(error), qPrintable(error));
    }

    // Whatever is wrong with the file, every routine reports an error that names the file and the element it missed.
    void brokenFilesAreReported_data()
    {
        QTest::addColumn<QByteArray>("content");
        // A piece of text the reason must contain, either the missing element's path or the
        // message for a bad value.
        QTest::addColumn<QString>("missing");
        const QByteArray kovraKeys = "<ADDRESS>a</ADDRESS><USER>u</USER><PASSWORD>p</PASSWORD>";
        // Both the opening and the closing tag are renamed, so the file has no KovraConfig section
        // left.
        QTest::newRow("no section") << configWith(QByteArray()).replace("KovraConfig", "Other")
                                    << QStringLiteral("KovraConfig");
        // kovraKeys has no DATABASE element.
        QTest::newRow("no key") << configWith(kovraKeys) << QStringLiteral("KovraConfig/DATABASE");
        QTest::newRow("not xml") << QByteArray("just some text\r\n") << QStringLiteral("KovraConfig");
        QTest::newRow("empty file") << QByteArray() << QStringLiteral("KovraConfig");
        // Counting 3 leading bytes, 41 for the declaration line, 17 each for the Configuration and
        // KovraConfig lines and 34 for the ADDRESS line gives 112; 120 then cuts inside the
        // HOSTNAME opening tag, so USER is the first required key missing.
        QTest::newRow("truncated") << defaultFile("dba0").left(120) << QStringLiteral("KovraConfig/USER");
        // 70000 is above the largest TCP port, 65535.
        QTest::newRow("bad port") << configWith(kovraKeys + "<DATABASE>d</DATABASE><PORT>70000</PORT>")
                                  << QStringLiteral("KovraConfig/PORT");
        QTest::newRow("unknown SSL mode") << configWith(kovraKeys + "<DATABASE>d</DATABASE><SSL_MODE>ON</SSL_MODE>")
                                          << QStringLiteral("'ON' is not an SSL mode");
        // The lower-case "verify_ca" is accepted as a mode, so the error is about the missing
        // SSL_CA and not about the mode name.
        QTest::newRow("VERIFY_CA without a CA")
            << configWith(kovraKeys + "<DATABASE>d</DATABASE><SSL_MODE>verify_ca</SSL_MODE>")
            << QStringLiteral("SSL_MODE VERIFY_CA needs the CA certificate in SSL_CA (KovraConfig");
    }

    void brokenFilesAreReported()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, missing);
        kgwtest::ProgramFolder folder;
        const QString path = folder.filePath(QStringLiteral("gwconfig.xml"));
        writeFile(path, content);
        // A broken file makes the connection test return false rather than throw.
        QVERIFY(!TestKovraConnection());
        const QString reason = TestConnectionReason(ConfigSection::Kovra);
        QVERIFY2(reason.contains(path) && reason.contains(missing), qPrintable(reason));
        // ReadConnectionSettings throws with exactly the reason text, so both entry points report
        // a broken file the same way.
        QCOMPARE(errorOf([] { ReadConnectionSettings(ConfigSection::Kovra); }), reason);
        // Readers never repair or replace a broken file.
        QCOMPARE(readFile(path), content);
    }

    // PEM files are taken from the program folder when relative, and count only with a mode that encrypts.
    void tlsSettings_data()
    {
        QTest::addColumn<QByteArray>("elements");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("ca");
        QTest::addColumn<QString>("key");
        // A relative CA path and an absolute key path, to check how each is resolved.
        const QByteArray files = "<SSL_CA>certs/ca.pem</SSL_CA><SSL_KEY>/etc/kovragw/client.key</SSL_KEY>";
        // With no SSL_MODE element, the file elements read as empty: only a mode that encrypts
        // makes them count.
        QTest::newRow("absent") << files << int(SslMode::Unset) << QString() << QString();
        QTest::newRow("disabled") << "<SSL_MODE>DISABLED</SSL_MODE>" + files << int(SslMode::Disabled) << QString()
                                  << QString();
        // Blanks around the element and around its value, and lower or mixed case, are all still
        // read as Required.
        QTest::newRow("required") << " <ssl_mode> Required </ssl_mode>" + files << int(SslMode::Required)
                                  << QStringLiteral("certs/ca.pem") << QStringLiteral("/etc/kovragw/client.key");
        // VERIFY_IDENTITY without a CA is accepted here, unlike VERIFY_CA in
        // brokenFilesAreReported.
        QTest::newRow("verify identity without a CA") << QByteArray("<SSL_MODE>VERIFY_IDENTITY</SSL_MODE>")
                                                      << int(SslMode::VerifyIdentity) << QString() << QString();
    }

    void tlsSettings()
    {
        QFETCH(QByteArray, elements);
        QFETCH(int, mode);
        QFETCH(QString, ca);
        QFETCH(QString, key);
        kgwtest::ProgramFolder folder;
        writeFile(
            folder.filePath(QStringLiteral("gwconfig.xml")),
            configWith("<ADDRESS>a</ADDRESS><USER>u</USER><PASSWORD>p</PASSWORD><DATABASE>d</DATABASE>" + elements));
        const TlsSettings tls = ReadConnectionSettings(ConfigSection::Kovra).tls;
        QCOMPARE(int(tls.mode), mode);
        // A relative CA is expected resolved against the program folder, e.g. "certs/ca.pem"
        // becomes folder.filePath("certs/ca.pem"); an empty or absolute path is expected as
        // written.
        QCOMPARE(tls.ca, ca.isEmpty() || ca.startsWith(u'/') ? ca : folder.filePath(ca));
        // The absolute key path is kept unchanged, and SSL_CERT is absent, so cert is empty.
        QCOMPARE(tls.key, key);
        QCOMPARE(tls.cert, QString());
    }

    // PASSWORD_FILE: a relative name is looked for in the unit's credentials first, then in the program folder.
    void passwordFromAFile_data()
    {
        QTest::addColumn<bool>("inCredentials");
        QTest::addColumn<bool>("inProgramFolder");
        QTest::newRow("credentials directory") << true << false;
        QTest::newRow("credentials before the program folder") << true << true;
        QTest::newRow("program folder") << false << true;
    }

    void passwordFromAFile()
    {
        QFETCH(bool, inCredentials);
        QFETCH(bool, inProgramFolder);
        kgwtest::ProgramFolder folder;
        // Objects are destroyed in reverse order: the environment variable is restored first, then
        // the credentials directory is removed, then the program folder.
        QTemporaryDir credentials;
        const EnvironmentVariable credentialsDirectory("CREDENTIALS_DIRECTORY", credentials.path());
        // The wrong inline password is then replaced by PASSWORD_FILE in every section, so the
        // file is the only source of the password.
        folder.writeConfig(kovraDb, gatewayDb, 0, QStringLiteral("wrong"));
        replaceInFile(folder.filePath(QStringLiteral("gwconfig.xml")), "<PASSWORD>wrong</PASSWORD>",
                      "<PASSWORD_FILE>db.password</PASSWORD_FILE>");
        // Whichever file is used must hold the right password; the program folder's is wrong when both exist.
        if (inCredentials)
            writePasswordFile(credentials.filePath(QStringLiteral("db.password")), "580927\n", 0400);
        // When both files exist, the program folder's file holds a wrong password, so passing
        // proves that the credentials directory wins.
        if (inProgramFolder)
            writePasswordFile(folder.filePath(QStringLiteral("db.password")),
                              inCredentials ? QByteArray("wrong\n") : QByteArray("580927\r\nsecond line\n"), 0600);
        const ConnectionSettings settings = ReadConnectionSettings(ConfigSection::Kovra);
        QCOMPARE(settings.passwordFile, inCredentials ? credentials.filePath(QStringLiteral("db.password"))
                                                      : folder.filePath(QStringLiteral("db.password")));
        QCOMPARE(settings.password, QStringLiteral("580927"));
        // The replacement also changed the gateway section, so an empty reason means a connection
        // with the password read from the file succeeded.
        QCOMPARE(TestConnectionReason(ConfigSection::Gateway), QString());
    }

    void passwordFileRefused_data()
    {
        QTest::addColumn<QByteArray>("content"); // empty: no file at all
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("fault");
        // 0640 lets the group read the file and 0604 lets anyone read it; both are refused, and
        // the second reason quotes the octal mode.
        QTest::newRow("readable by the group")
            << QByteArray("580927\n") << 0640 << QStringLiteral("others than its owner");
        QTest::newRow("readable by anyone") << QByteArray("580927\n") << 0604 << QStringLiteral("(mode 0604)");
        // The mode is not used, because no file is written for this row.
        QTest::newRow("missing") << QByteArray() << 0 << QStringLiteral("does not exist; looked for");
        // An empty first line means no password, even though the second line has one.
        QTest::newRow("first line empty") << QByteArray("\n580927\n") << 0600 << QStringLiteral("holds no password");
    }

    void passwordFileRefused()
    {
        QFETCH(QByteArray, content);
        QFETCH(int, mode);
        QFETCH(QString, fault);
        kgwtest::ProgramFolder folder;
        // An empty value unsets the variable, so only the program folder is searched.
        const EnvironmentVariable noCredentials("CREDENTIALS_DIRECTORY", QString());
        folder.writeConfig(kovraDb, gatewayDb);
        // PASSWORD stays next to PASSWORD_FILE; every row still expects a failure reason, so the
        // inline password is not used once a password file is named.
        replaceInFile(folder.filePath(QStringLiteral("gwconfig.xml")), "<PASSWORD>580927</PASSWORD>",
                      "<PASSWORD>580927</PASSWORD><PASSWORD_FILE>db.password</PASSWORD_FILE>");
        const QString path = folder.filePath(QStringLiteral("db.password"));
        if (!content.isEmpty())
            writePasswordFile(path, content, mode);
        const QString reason = TestConnectionReason(ConfigSection::Kovra);
        // A missing file is reported by the name as written in quotes; a refused file is reported
        // by its full quoted path.
        QVERIFY2(reason.contains(content.isEmpty() ? QStringLiteral("\"db.password\"") : u'"' + path + u'"') &&
                     reason.contains(QStringLiteral("KovraConfig/PASSWORD_FILE")) && reason.contains(fault),
                 qPrintable(reason));
    }

    void trackDateWithoutFileNamesTheFile()
    {
        kgwtest::ProgramFolder folder;
        // With no gwconfig.xml the track-date reader throws; its message must contain the path,
        // and no file may be created.
        const QString error = errorOf([] { ReadGatewayTrackDate(); });
        QVERIFY2(error.contains(folder.filePath(QStringLiteral("gwconfig.xml"))), qPrintable(error));
        QVERIFY(!QFile::exists(folder.filePath(QStringLiteral("gwconfig.xml"))));
    }

    // Start-ups that find the file missing at the same moment, beside readers, each read a whole file, and one
    // complete default file remains.
    void concurrentDefaultWriters()
    {
        kgwtest::ProgramFolder folder;
        const QString path = folder.filePath(QStringLiteral("gwconfig.xml"));
        // Twenty rounds, each starting with no file, give the writers more chances to race.
        for (int round = 0; round < 20; ++round) {
            QFile::remove(path);
            QList<QThread *> threads;
            QAtomicInt failures = 0;
            for (int i = 0; i < 6; ++i) {
                // Odd indices use the Kovra section and even ones the gateway section, three
                // threads each.
                const ConfigSection section = i % 2 ? ConfigSection::Kovra : ConfigSection::Gateway;
                // path is captured by reference; it outlives the threads because each one is
                // waited for before the round ends.
                threads << QThread::create([section, &failures, &path] {
                    // Each thread writes if the file is missing and then reads it; any exception,
                    // including one from reading a half-written file, counts as a failure.
                    if (!errorOf([section, &path] {
                             WriteDefaultConfigIfMissing(path, section);
                             ReadConnectionSettings(section);
                         }).isEmpty())
                        failures.fetchAndAddRelaxed(1);
                });
            }
            // All threads are created first and started together, so that they overlap as much as
            // possible.
            for (QThread *thread : threads)
                thread->start();
            for (QThread *thread : threads) {
                // The thread is waited for before it is deleted; a QThread must not be destroyed
                // while it is still running.
                thread->wait();
                delete thread;
            }
            QCOMPARE(failures.loadRelaxed(), 0);
            const QByteArray written = readFile(path);
            // Whichever writer won, the file is exactly one complete default text, never a mix of
            // the two.
            QVERIFY(written == defaultFile("dba0") || written == defaultFile("kovragateway"));
            // Concurrent writers leave no temporary file behind.
            QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden),
                     QStringList{QStringLiteral("gwconfig.xml")});
        }
    }

    // Without KOVRAGW_HOME the file lies beside the executable, whatever the working directory.
    void fileLiesBesideTheExecutable()
    {
        // KOVRAGW_HOME is saved and removed, and the working directory moves to the temp
        // directory, to show that the path depends on neither.
        const QByteArray home = qgetenv("KOVRAGW_HOME");
        qunsetenv("KOVRAGW_HOME");
        const QString previous = QDir::currentPath();
        QVERIFY(QDir::setCurrent(QDir::tempPath()));
        const QString path = ConfigFilePath();
        QDir::setCurrent(previous);
        // The variable is put back only when it held a value before.
        if (!home.isEmpty())
            qputenv("KOVRAGW_HOME", home);
        // applicationDirPath is the directory of the running test executable.
        QCOMPARE(path, QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("gwconfig.xml")));
    }
};

// Runs the tests with a QCoreApplication and no GUI.
QTEST_GUILESS_MAIN(TestGwConfig)
#include "tst_gwconfig.moc"
