// kovragw-ctl config check, run as a process against the harness MariaDB.

#include "ctlprocess.h"
#include "programfolder.h"
#include "testdb.h"

#include <QDir>
#include <QFile>
#include <QTest>

namespace {

using Run = kgwtest::CtlRun;

// Runs kovragw-ctl as a process with these arguments and returns its exit code and output.
Run ctl(const QStringList &args)
{
    return kgwtest::runKovragwCtl(args);
}

// Both databases are created anew once in initTestCase; the check test points the configuration at
// them.
const QString kovraDb = QStringLiteral("tst_ctl_config_kovra");
const QString gatewayDb = QStringLiteral("tst_ctl_config_gateway");

QString settingsText(const QString &section, const QString &server, int port, const QString &database)
{
    return QStringLiteral("%1: server %2, port %3, database %4: ").arg(section, server).arg(port).arg(database);
}

} // namespace

class TestCtlConfig : public QObject {
    Q_OBJECT

private slots:
    // Runs once before all tests, so both databases exist on the harness server whenever check
    // connects.
    void initTestCase()
    {
        kgwtest::TestDb db;
        db.recreateDatabase(kovraDb);
        db.recreateDatabase(gatewayDb);
    }

    // Each row gives the gateway database to configure, the exit code expected, and text expected
    // in the gateway line.
    void check_data()
    {
        QTest::addColumn<QString>("gatewayDatabase");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("gatewayResult");
        QTest::newRow("both connect") << gatewayDb << 0 << QStringLiteral("ok, not encrypted");
        // A database that was never created makes the gateway check fail with the server's error
        // and exit code 1.
        QTest::newRow("unknown gateway database")
            << QStringLiteral("tst_ctl_config_nowhere") << 1 << QStringLiteral("Unknown database");
    }

    void check()
    {
        QFETCH(QString, gatewayDatabase);
        QFETCH(int, exitCode);
        QFETCH(QString, gatewayResult);
        // Each test uses its own ProgramFolder; writeConfig points both sections at the harness
        // port.
        kgwtest::ProgramFolder folder;
        const int port = kgwtest::testDbPort();
        folder.writeConfig(kovraDb, gatewayDatabase, port);
        const Run run = ctl({QStringLiteral("config"), QStringLiteral("check")});
        QCOMPARE(run.exitCode, exitCode);
        // There is exactly one line per section, Kovra first, and the Kovra line must match in
        // full even when the gateway check fails.
        QCOMPARE(run.outLines().size(), 2);
        QCOMPARE(run.outLines()[0],
                 settingsText(QStringLiteral("KovraConfig"), QStringLiteral("127.0.0.1"), port, kovraDb) +
                     QStringLiteral("ok, not encrypted"));
        const QString gatewayLine = run.outLines()[1];
        // The gateway line is checked by its start and a substring, since the server's error text
        // follows the settings.
        QVERIFY2(gatewayLine.startsWith(
                     settingsText(QStringLiteral("GatewayConfig"), QStringLiteral("127.0.0.1"), port, gatewayDatabase)),
                 qPrintable(gatewayLine));
        QVERIFY2(gatewayLine.contains(gatewayResult), qPrintable(gatewayLine));
    }

    // A missing file is written with the defaults first; a broken one is reported by its name.
    void missingAndBrokenFiles()
    {
        // No writeConfig here, so gwconfig.xml does not exist yet when ctl runs.
        kgwtest::ProgramFolder folder;
        const QString path = folder.filePath(QStringLiteral("gwconfig.xml"));
        Run run = ctl({QStringLiteral("config"), QStringLiteral("check")});
        QVERIFY(QFile::exists(path));
        QCOMPARE(run.outLines().size(), 2);
        // The defaults written are localhost, port 3306 and database kovra, with dba0 for the
        // gateway.
        QVERIFY2(run.outLines()[0].startsWith(settingsText(QStringLiteral("KovraConfig"), QStringLiteral("localhost"),
                                                           3306, QStringLiteral("kovra"))),
                 qPrintable(run.outLines()[0]));
        QVERIFY2(run.outLines()[1].contains(QStringLiteral("database dba0")), qPrintable(run.outLines()[1]));

        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The Kovra section gets only ADDRESS, so the error line must give the file path and the
        // missing KovraConfig/USER.
        file.write("<Configuration><KovraConfig><ADDRESS>x</ADDRESS></KovraConfig></Configuration>");
        file.close();
        run = ctl({QStringLiteral("config"), QStringLiteral("check")});
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(run.outLines().size(), 2);
        QVERIFY2(run.outLines()[0].contains(path) && run.outLines()[0].contains(QStringLiteral("KovraConfig/USER")),
                 qPrintable(run.outLines()[0]));
        // The gateway section is still reported on its own line after the Kovra error.
        QVERIFY2(run.outLines()[1].contains(QStringLiteral("GatewayConfig")), qPrintable(run.outLines()[1]));
    }

    void usage_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("no subcommand") << QStringList{QStringLiteral("config")};
        QTest::newRow("unknown subcommand") << QStringList{QStringLiteral("config"), QStringLiteral("test")};
        QTest::newRow("extra argument") << QStringList{QStringLiteral("config"), QStringLiteral("check"),
                                                       QStringLiteral("now")};
    }

    // A usage error exits with 2, prints nothing on stdout, shows the usage text on stderr, and
    // writes no configuration file.
    void usage()
    {
        QFETCH(QStringList, args);
        kgwtest::ProgramFolder folder;
        const Run run = ctl(args);
        QCOMPARE(run.exitCode, 2);
        QVERIFY(run.outLines().isEmpty());
        QVERIFY2(run.errText().contains(QStringLiteral("config check")), qPrintable(run.errText()));
        QVERIFY(!QFile::exists(folder.filePath(QStringLiteral("gwconfig.xml"))));
    }

    void helpListsTheCommand()
    {
        // --help exits with 0 and lists "config check" on stdout.
        const Run run = ctl({QStringLiteral("--help")});
        QCOMPARE(run.exitCode, 0);
        QVERIFY(run.outLines().join(QLatin1Char('\n')).contains(QStringLiteral("config check")));
    }
};

QTEST_GUILESS_MAIN(TestCtlConfig)
#include "tst_ctl_config.moc"
