// The attribute-layout settings store sharing gwconfig.xml with the connection tests' element layout.

#include "config/configfile.h"
#include "config/gwconfig.h"
#include "config/xmlconfig.h"
#include "programfolder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/resource.h>

using namespace kgw;

namespace {

// Returns an empty array when the file cannot be opened, so a missing backup reads the same as an
// empty one in the checks below.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// QVERIFY returns from this void helper on failure, so the write is skipped and the calling test
// goes on with the file unchanged.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Returns the message of the first std::exception the call throws, or an empty string when it
// returns normally, so `contains` checks on the result fail when nothing was thrown.
QString errorOf(const std::function<void()> &call)
{
    try {
        call();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
    return QString();
}

// Section name shared by the store and by the connection settings read from the same file.
const QString kovra = QStringLiteral("KovraConfig");

// All nine read, write and execute bits; masking with it leaves only the permission bits that the
// checks compare.
constexpr QFile::Permissions ownerGroupOther = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                               QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                               QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;

// Lets this process write files of at most `bytes` bytes while it lives (a full disk, as far as a write can tell).
class FileSizeLimit {
public:
    // Saves the current limit and ignores SIGXFSZ. Without ignoring it, a write past the limit
    // would end the process; with it ignored, the write fails and the store sees an error, as on a
    // full disk.
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_previous);
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_previous;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Restores both the size limit and the previous SIGXFSZ handler, so later tests can write
    // files of any size again.
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_previous);
        std::signal(SIGXFSZ, m_handler);
    }

private:
    rlimit m_previous{};
    void (*m_handler)(int) = nullptr;
};
// Key written as an attribute of the section's element.
const QString address = QStringLiteral("ADDRESS");

} // namespace

// Each test builds its own file, so no state is carried from one test to the next.
class TestXmlConfig : public QObject {
    Q_OBJECT

private slots:
    // The dialog's values go into attributes, the connection tests keep reading the child elements, and each save
    // first copies the file as it was to gwconfig.xml.bak.
    void sharesTheFileWithTheConnectionTests()
    {
        kgwtest::ProgramFolder folder;
        const QString path = ConfigFilePath();
        // The same default bytes are later compared byte for byte against the saved file and the
        // first backup.
        const QByteArray original = DefaultConfigBytes(ConfigSection::Kovra);
        writeFile(path, original);
        {
            TXMLConfig store(path);
            // The keys exist only as child elements in the default file, so attribute reads fall
            // back to the default value "none".
            for (const char *key : {"ADDRESS", "USER", "PASSWORD", "DATABASE", "TRACKDATE_DD"})
                QCOMPARE(store.ReadString(kovra, QString::fromLatin1(key), QStringLiteral("none")),
                         QStringLiteral("none"));
            store.WriteString(kovra, address, QStringLiteral("10.1.1.1"));
            // A section that is not in the file, with a non-ASCII value; it is appended as a new
            // element and written as UTF-8.
            store.WriteString(QStringLiteral("ExtConfig"), QStringLiteral("DATABASE"), QStringLiteral("ฐานข้อมูล"));
            store.Save();
            // The first save backs up the file exactly as it was before any change.
            QCOMPARE(readFile(path + QStringLiteral(".bak")), original);
            store.WriteString(kovra, address, QStringLiteral("10.1.1.2"));
        } // the destructor saves
        const QByteArray saved = readFile(path);
        QCOMPARE(readFile(path + QStringLiteral(".bak")).isEmpty(), false);
        QVERIFY(readFile(path + QStringLiteral(".bak")).contains("10.1.1.1"));

        TXMLConfig again(path);
        QCOMPARE(again.ReadString(kovra, address, QString()), QStringLiteral("10.1.1.2"));
        QCOMPARE(again.ReadString(QStringLiteral("ExtConfig"), QStringLiteral("DATABASE"), QString()),
                 QStringLiteral("ฐานข้อมูล"));
        // These readers use the child elements, so they still see localhost and kovra even though
        // the attribute now says 10.1.1.2.
        const ConnectionSettings settings = ReadConnectionSettings(ConfigSection::Kovra);
        QCOMPARE(settings.address, QStringLiteral("localhost"));
        QCOMPARE(settings.database, QStringLiteral("kovra"));
        QCOMPARE(ReadConnectionSettings(ConfigSection::Gateway).database, QStringLiteral("dba0"));
        QCOMPARE(ReadKovraTrackDate(), QDate(2012, 3, 12));
        // Only the attributes changed: the rest of the file keeps its bytes, and neither file is for other eyes.
        QCOMPARE(saved, QByteArray(original)
                            .replace("<KovraConfig>", "<KovraConfig ADDRESS=\"10.1.1.2\">")
                            .replace("  </GatewayConfig>\r\n", "  </GatewayConfig>\r\n  <ExtConfig DATABASE=\"" +
                                                                   QStringLiteral("ฐานข้อมูล").toUtf8() + "\"/>\r\n"));
        // Only owner read and write may remain on both the file and its backup.
        for (const QString &file : {path, path + QStringLiteral(".bak")})
            QCOMPARE(QFile::permissions(file) & ownerGroupOther, QFile::ReadOwner | QFile::WriteOwner);
    }

    // The backup is written aside and renamed over the old one: when it cannot be written (here: no room for it),
    // the previous backup and the file stay as they were and the save reports it.
    void failedBackupKeepsThePreviousOne()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("gwconfig.xml"));
        const QByteArray original = DefaultConfigBytes(ConfigSection::Kovra);
        writeFile(path, original);
        writeFile(path + QStringLiteral(".bak"), "old backup");
        TXMLConfig store(path);
        store.WriteString(kovra, address, QStringLiteral("x"));
        QString error;
        {
            // 64 bytes is smaller than the default file but larger than the 10-byte "old backup".
            // Copying the file into the backup therefore fails, and the failure happens before the
            // file itself is touched.
            const FileSizeLimit limit(64); // smaller than the file, larger than the old backup
            error = errorOf([&] { store.Save(); });
        }
        // The message must name the failed step ("backup") and the file's path.
        QVERIFY2(error.contains(u"backup") && error.contains(path), qPrintable(error));
        QCOMPARE(readFile(path + QStringLiteral(".bak")), QByteArray("old backup"));
        QCOMPARE(readFile(path), original);
        // The change is still pending, so a later save can write it.
        QVERIFY(store.Modified());
        // Hidden files are counted too, so a dot-named temporary file left behind would make the
        // count 3.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2); // no temporary file left
        // With the limit lifted, the same store saves, and the new backup is the original file.
        store.Save();
        QCOMPARE(readFile(path + QStringLiteral(".bak")), original);
    }

    void unchangedValuesWriteNothing()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("gwconfig.xml"));
        const QByteArray text = "<Configuration><KovraConfig ADDRESS=\"a\"/></Configuration>";
        writeFile(path, text);
        {
            TXMLConfig store(path);
            // Writing the value already stored, an empty value to a missing key, and an empty
            // value in a missing section all leave the store unmodified.
            store.WriteString(kovra, address, QStringLiteral("a"));
            store.WriteString(kovra, QStringLiteral("USER"), QString());
            store.WriteString(QStringLiteral("NewSection"), QStringLiteral("KEY"), QString());
            QVERIFY(!store.Modified());
            // Saving with no changes writes nothing: the file keeps its bytes and no backup is
            // created.
            store.Save();
        }
        QCOMPARE(readFile(path), text);
        QVERIFY(!QFile::exists(path + QStringLiteral(".bak")));
    }

    // Section and key names are exact: another letter case is another section.
    void namesMatchExactly()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("gwconfig.xml"));
        writeFile(path, "<Configuration><KovraConfig ADDRESS=\"a\"/></Configuration>");
        TXMLConfig store(path);
        // Lowercase section and key names miss the stored ones and fall back to the default.
        QCOMPARE(store.ReadString(QStringLiteral("kovraconfig"), address, QStringLiteral("d")), QStringLiteral("d"));
        QCOMPARE(store.ReadString(kovra, QStringLiteral("address"), QStringLiteral("d")), QStringLiteral("d"));
        // Creates a separate section named kovraconfig; the existing KovraConfig keeps "a".
        store.WriteString(QStringLiteral("kovraconfig"), address, QStringLiteral("b"));
        store.Save();
        TXMLConfig back(path);
        QCOMPARE(back.ReadString(kovra, address, QString()), QStringLiteral("a"));
        QCOMPARE(back.ReadString(QStringLiteral("kovraconfig"), address, QString()), QStringLiteral("b"));
    }

    void numbers_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<int>("integer");
        QTest::addColumn<bool>("boolean");
        QTest::newRow("one") << QByteArray("1") << 1 << true;
        QTest::newRow("zero") << QByteArray("0") << 0 << false;
        // 256 reads as integer 256 but as boolean false, because its low byte is zero; -1 has a
        // nonzero low byte and reads as true.
        QTest::newRow("low byte empty") << QByteArray("256") << 256 << false;
        QTest::newRow("negative") << QByteArray("-1") << -1 << true;
    }

    void numbers()
    {
        QFETCH(QByteArray, stored);
        QFETCH(int, integer);
        QFETCH(bool, boolean);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("x.xml"));
        writeFile(path, "<Configuration><S K=\"" + stored + "\"/></Configuration>");
        TXMLConfig store(path);
        QCOMPARE(store.ReadInteger(QStringLiteral("S"), QStringLiteral("K"), 7), integer);
        // The default is the opposite of the expected value, so a pass cannot come from the
        // default.
        QCOMPARE(store.ReadBoolean(QStringLiteral("S"), QStringLiteral("K"), !boolean), boolean);
        QCOMPARE(store.ReadInteger(QStringLiteral("S"), QStringLiteral("missing"), 7), 7);
        store.WriteBoolean(QStringLiteral("S"), QStringLiteral("B"), true);
        store.WriteInteger(QStringLiteral("S"), QStringLiteral("I"), -42);
        // true is stored as the string "1".
        QCOMPARE(store.ReadString(QStringLiteral("S"), QStringLiteral("B"), QString()), QStringLiteral("1"));
        QCOMPARE(store.ReadInteger(QStringLiteral("S"), QStringLiteral("I"), 0), -42);
    }

    void errorsNameTheFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("gwconfig.xml"));
        writeFile(path, "<Configuration><S K=\"abc\"/></Configuration>");
        // A non-integer value throws on read. The message starts with the quoted value and
        // includes the file path.
        QString error = errorOf([&] { TXMLConfig(path).ReadInteger(QStringLiteral("S"), QStringLiteral("K"), 0); });
        QVERIFY2(error.startsWith(u"'abc' is not a valid integer value") && error.contains(path), qPrintable(error));

        // The S element is never closed, so the constructor itself throws, and its message names
        // the file.
        writeFile(path, "<Configuration><S K=\"abc\"></Configuration>");
        error = errorOf([&] { TXMLConfig store(path); });
        QVERIFY2(error.contains(path), qPrintable(error));

        const QString unwritable = dir.filePath(QStringLiteral("no/such/folder/gwconfig.xml"));
        // A missing file does not make the constructor throw; only the save fails, because the
        // folder does not exist.
        TXMLConfig store(unwritable);
        store.WriteString(kovra, address, QStringLiteral("x"));
        error = errorOf([&] { store.Save(); });
        QVERIFY2(error.contains(unwritable), qPrintable(error));
        QVERIFY(store.Modified()); // still pending: nothing was lost
    }

    // A store on a missing file starts the document element Configuration; saving creates the file, no backup.
    void newFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("gwconfig.xml"));
        {
            TXMLConfig store(path);
            QCOMPARE(store.ReadString(kovra, address, QStringLiteral("d")), QStringLiteral("d"));
            store.WriteString(kovra, address, QStringLiteral("x"));
        }
        // The file was created by the destructor's save, with Configuration as its document
        // element.
        QVERIFY(readFile(path).contains("<Configuration>"));
        // There was no earlier file, so no backup is made.
        QVERIFY(!QFile::exists(path + QStringLiteral(".bak")));
        QCOMPARE(TXMLConfig(path).ReadString(kovra, address, QString()), QStringLiteral("x"));
    }
};

QTEST_GUILESS_MAIN(TestXmlConfig)
#include "tst_xmlconfig.moc"
