/*
 * Runs kovragw-ctl query and serial against real databases, using a kgwtest::ProgramFolder whose
 * config points at them and which holds the connector libraries. init recreates both databases and
 * a fresh folder before every test function, and cleanup drops the folder, so serial numbers and
 * table contents start over each time. Commands that succeed print JSON or a bare number on
 * standard output. Failures must leave standard output empty, exit with 1 and give their reason on
 * standard error, while usage errors exit with 2. Two tests run a copied executable to control
 * which connector libraries it can reach.
 */
#include "ctlprocess.h"
#include "programfolder.h"
#include "testdb.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

// kovragw-ctl query and serial, run as the operator would: a real program folder, the real libraries, the harness
// server.
class TestCtlQuery : public QObject {
    Q_OBJECT

    using Result = kgwtest::CtlRun;
    static Result ctl(const QStringList &args) { return kgwtest::runKovragwCtl(args); }

    // A copy of kovragw-ctl in `root`/bin, away from the build's connector libraries; `withLibraries` links them into
    // `root`/lib/kovragw, where an installed package keeps them.
    static QString copiedCtl(const QString &root, bool withLibraries)
    {
        // KGW_BIN_DIR is where the build put kovragw-ctl and the connector libraries.
        const QDir bin(qEnvironmentVariable("KGW_BIN_DIR"));
        QDir(root).mkpath(QStringLiteral("bin"));
        const QString program = root + QStringLiteral("/bin/kovragw-ctl");
        // QFile::copy does not overwrite, so an existing root/bin/kovragw-ctl also aborts the
        // whole run here.
        if (!QFile::copy(bin.filePath(QStringLiteral("kovragw-ctl")), program))
            qFatal("cannot copy kovragw-ctl");
        if (withLibraries) {
            QDir(root).mkpath(QStringLiteral("lib/kovragw"));
            // The libraries are symbolic links to the build's files, not copies.
            for (const char *name : {"kovracon.so", "extcon.so", "LISEncryptionUtilsLIB.so"})
                QFile::link(bin.filePath(QString::fromLatin1(name)),
                            root + QStringLiteral("/lib/kovragw/") + QString::fromLatin1(name));
        }
        return program;
    }

    // Created in init after the databases exist and reset in cleanup, so no test function sees
    // another's folder or config.
    std::unique_ptr<kgwtest::ProgramFolder> m_folder;

private slots:
    void init()
    {
        kgwtest::TestDb db;
        // ctlq_gw gets the doctor table with one full row and one row whose name and born are
        // NULL; ctlq_kovra is left empty.
        db.recreateDatabase(QStringLiteral("ctlq_gw"));
        db.exec(QStringLiteral("CREATE TABLE doctor (code VARCHAR(6) PRIMARY KEY, name VARCHAR(40), born DATE)"));
        db.exec(QStringLiteral("INSERT INTO doctor VALUES ('D1', 'สมชาย', '1970-01-02'), ('D2', NULL, NULL)"));
        db.recreateDatabase(QStringLiteral("ctlq_kovra"));
        m_folder = std::make_unique<kgwtest::ProgramFolder>();
        // The gateway section must point at ctlq_gw, because the gateway queries read doctor while
        // a kovra query on a missing table fails.
        m_folder->writeConfig(QStringLiteral("ctlq_kovra"), QStringLiteral("ctlq_gw"));
        m_folder->installConnectors();
    }

    void cleanup() { m_folder.reset(); }

    void queryPrintsThePacketAsJson()
    {
        const Result r = ctl(
            {QStringLiteral("query"), QStringLiteral("gateway"), QStringLiteral("select * from doctor order by code")});
        QCOMPARE(r.exitCode, 0);
        const QJsonObject packet = QJsonDocument::fromJson(r.out).object();
        const QJsonArray fields = packet.value(QStringLiteral("fields")).toArray();
        QCOMPARE(fields.size(), 3);
        QCOMPARE(fields[0].toObject().value(QStringLiteral("name")).toString(), QStringLiteral("code"));
        // VARCHAR comes back as string.uni, and the PRIMARY KEY column is flagged as key.
        QCOMPARE(fields[0].toObject().value(QStringLiteral("type")).toString(), QStringLiteral("string.uni"));
        QCOMPARE(fields[0].toObject().value(QStringLiteral("key")).toBool(), true);
        QCOMPARE(fields[2].toObject().value(QStringLiteral("type")).toString(), QStringLiteral("date"));
        const QJsonArray rows = packet.value(QStringLiteral("rows")).toArray();
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0].toObject().value(QStringLiteral("name")).toString(), QStringLiteral("สมชาย"));
        QCOMPARE(rows[0].toObject().value(QStringLiteral("born")).toString(), QStringLiteral("1970-01-02"));
        // The NULL name of D2 becomes a JSON null, not an empty string.
        QVERIFY(rows[1].toObject().value(QStringLiteral("name")).isNull());
    }

    void serialPrintsTheNextValue()
    {
        // Starts at 1 and rises by one per call; this relies on init recreating the databases
        // before each test function.
        const Result first = ctl({QStringLiteral("serial"), QStringLiteral("lab_log_number")});
        QCOMPARE(first.exitCode, 0);
        QCOMPARE(first.out.trimmed(), QByteArray("1"));
        QCOMPARE(ctl({QStringLiteral("serial"), QStringLiteral("lab_log_number")}).out.trimmed(), QByteArray("2"));
    }

    void failuresGoToStandardErrorWithTheirReason_data()
    {
        // setup selects a change made to the folder in the test function; an empty setup runs with
        // the folder as init left it.
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("reason");
        const QStringList query = {QStringLiteral("query"), QStringLiteral("kovra"), QStringLiteral("select 1")};
        const QStringList serial = {QStringLiteral("serial"), QStringLiteral("lab_receive_number")};
        QTest::newRow("query: library missing") << "no library" << query << "could not be loaded";
        QTest::newRow("serial: library missing") << "no library" << serial << "could not be loaded";
        // extcon.so is linked under the name kovracon.so, so the library loads but lacks the
        // export the query looks up.
        QTest::newRow("query: export missing") << "wrong library" << query << "has no export Kovra_gwGetDataSet";
        QTest::newRow("query: connection test failed") << "bad password" << query << "connection test";
        QTest::newRow("serial: connection test failed") << "bad password" << serial << "connection test";
        QTest::newRow("query: statement fails")
            << "" << QStringList{QStringLiteral("query"), QStringLiteral("kovra"), QStringLiteral("select * from nope")}
            << "doesn't exist";
    }

    void failuresGoToStandardErrorWithTheirReason()
    {
        QFETCH(QString, setup);
        QFETCH(QStringList, args);
        QFETCH(QString, reason);
        const QString kovracon = m_folder->filePath(QStringLiteral("kovracon.so"));
        QTemporaryDir elsewhere;
        QString program = QDir(qEnvironmentVariable("KGW_BIN_DIR")).filePath(QStringLiteral("kovragw-ctl"));
        if (setup == QLatin1String("no library")) {
            // Removing kovracon.so alone is not enough, since the executable's own build folder
            // also holds it; the copy placed elsewhere has no libraries beside it.
            QFile::remove(kovracon);
            program = copiedCtl(elsewhere.path(), false);
        } else if (setup == QLatin1String("wrong library")) {
            QFile::remove(kovracon);
            QVERIFY(QFile::link(m_folder->filePath(QStringLiteral("extcon.so")), kovracon));
        } else if (setup == QLatin1String("bad password")) {
            // Rewrites the config for the same databases with extra arguments, after which the
            // connection test fails.
            m_folder->writeConfig(QStringLiteral("ctlq_kovra"), QStringLiteral("ctlq_gw"), 0, QStringLiteral("no"));
        }
        const Result r = kgwtest::runProgram(program, args);
        QCOMPARE(r.exitCode, 1);
        // A failure must not leave partial output on standard output.
        QVERIFY(r.out.isEmpty());
        QVERIFY2(r.errText().contains(reason), qPrintable(r.errText()));
    }

    // The program folder first (the "wrong library" case above shows that a copy there is the one used), then the
    // package's library folder beside the executable's, then the executable's own folder; a library in none of them
    // is named with every place tried.
    void librariesAreFoundBesideTheProgram_data()
    {
        QTest::addColumn<QString>("where");
        QTest::newRow("in the executable's folder") << "build";
        QTest::newRow("in ../lib/kovragw of the executable") << "package";
        QTest::newRow("nowhere") << "nowhere";
    }

    void librariesAreFoundBesideTheProgram()
    {
        QFETCH(QString, where);
        // All three libraries leave the program folder, so only the places beside the executable
        // can supply them; QVERIFY also shows that installConnectors had put each one there.
        for (const char *name : {"kovracon.so", "extcon.so", "LISEncryptionUtilsLIB.so"})
            QVERIFY(QFile::remove(m_folder->filePath(QString::fromLatin1(name))));
        QTemporaryDir elsewhere;
        // The expected message below is built from this path, so it is made canonical in case the
        // temporary path passes through symbolic links.
        const QString root = QDir(elsewhere.path()).canonicalPath();
        // build runs the built executable, whose folder holds the libraries; package and nowhere
        // run a copy, with or without lib/kovragw links.
        const QString program = where == QLatin1String("build")
                                    ? QDir(qEnvironmentVariable("KGW_BIN_DIR")).filePath(QStringLiteral("kovragw-ctl"))
                                    : copiedCtl(root, where == QLatin1String("package"));
        const Result r = kgwtest::runProgram(program, {QStringLiteral("query"), QStringLiteral("gateway"),
                                                       QStringLiteral("select count(*) n from doctor")});
        if (where == QLatin1String("nowhere")) {
            QCOMPARE(r.exitCode, 1);
            // The places are listed in search order: the program folder, then root/lib/kovragw,
            // then root/bin beside the copy.
            const QString expected = QStringLiteral("the connector library extcon.so could not be loaded: not found in "
                                                    "%1/extcon.so, %2/lib/kovragw/extcon.so, %2/bin/extcon.so")
                                         .arg(m_folder->path(), root);
            QVERIFY2(r.errText().contains(expected), qPrintable(r.errText()));
            return;
        }
        QVERIFY2(r.exitCode == 0, qPrintable(r.errText()));
        const QJsonArray rows = QJsonDocument::fromJson(r.out).object().value(QStringLiteral("rows")).toArray();
        QCOMPARE(rows.size(), 1);
        // toVariant().toInt() reads the count as 2 whichever JSON number form the dump used.
        QCOMPARE(rows[0].toObject().value(QStringLiteral("n")).toVariant().toInt(), 2);
    }

    void usageErrors()
    {
        // An unknown section name, a query without SQL, and serial without a name are usage errors
        // with exit code 2.
        QCOMPARE(ctl({QStringLiteral("query"), QStringLiteral("elsewhere"), QStringLiteral("select 1")}).exitCode, 2);
        QCOMPARE(ctl({QStringLiteral("query"), QStringLiteral("kovra")}).exitCode, 2);
        QCOMPARE(ctl({QStringLiteral("serial")}).exitCode, 2);
    }
};

QTEST_GUILESS_MAIN(TestCtlQuery)
#include "tst_ctl_query.moc"
