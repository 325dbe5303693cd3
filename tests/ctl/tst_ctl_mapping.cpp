/*
 * Runs kovragw-ctl mapping import and export as a separate process and checks what ends up on disk
 * and on standard output. Without --file the commands use gwdata.data in a kgwtest::ProgramFolder;
 * with --file they use the named store instead. An import followed by an export must give the
 * fixture back byte for byte. A later import keeps the old store as a .bak, and a rejected import
 * leaves the store as it was. Usage errors exit with 2 and other failures with 1.
 */
#include "ctlprocess.h"
#include "programfolder.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

using CtlResult = kgwtest::CtlRun;

CtlResult runCtl(const QStringList &args, const QByteArray &input = {})
{
    // input goes to the process's standard input; it stays empty unless a test imports from "-".
    return kgwtest::runKovragwCtl(args, input);
}

QString fixture()
{
    // Depends on KGW_SOURCE_DIR; the same file is both the import source and the expected export.
    return qEnvironmentVariable("KGW_SOURCE_DIR") + QStringLiteral("/tests/fixtures/mapping/lab_mapping.json");
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened reads as empty, so a comparison against a missing file is a
    // comparison against an empty array.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestCtlMapping : public QObject {
    Q_OBJECT
private slots:
    // Without --file both commands work on gwdata.data of the program folder.
    void importAndExportInTheProgramFolder()
    {
        kgwtest::ProgramFolder folder;
        const QString store = folder.filePath(QStringLiteral("gwdata.data"));

        CtlResult result = runCtl({QStringLiteral("mapping"), QStringLiteral("import"), fixture()});
        QVERIFY2(result.exitCode == 0, result.err.constData());
        QVERIFY(QFile::exists(store));

        result = runCtl({QStringLiteral("mapping"), QStringLiteral("export")});
        QVERIFY2(result.exitCode == 0, result.err.constData());
        QCOMPARE(result.out, readFile(fixture()));

        // Read before the second import so the .bak check can show the old store was kept
        // unchanged.
        const QByteArray previous = readFile(store);
        result = runCtl({QStringLiteral("mapping"), QStringLiteral("import"), QStringLiteral("-")},
                        R"({"tables":[{"table_src_name":"lab_head","activate":"Y","SyncType":"Track"}]})");
        QVERIFY2(result.exitCode == 0, result.err.constData());
        QCOMPARE(readFile(store + QStringLiteral(".bak")), previous);
    }

    void fileOptionAndErrors()
    {
        kgwtest::ProgramFolder folder;
        QTemporaryDir elsewhere;
        const QString store = elsewhere.filePath(QStringLiteral("mapping.data"));

        CtlResult result =
            runCtl({QStringLiteral("mapping"), QStringLiteral("export"), QStringLiteral("--file"), store});
        // Nothing exists at store yet, so export fails with 1 and its error names the path.
        QCOMPARE(result.exitCode, 1);
        QVERIFY2(result.err.contains(store.toUtf8()), result.err.constData());

        result =
            runCtl({QStringLiteral("mapping"), QStringLiteral("import"), fixture(), QStringLiteral("--file"), store});
        QVERIFY2(result.exitCode == 0, result.err.constData());
        // The default store must stay absent, because --file redirects the write instead of adding
        // a second one.
        QVERIFY(!QFile::exists(folder.filePath(QStringLiteral("gwdata.data"))));
        result = runCtl({QStringLiteral("mapping"), QStringLiteral("export"), QStringLiteral("--file"), store});
        QCOMPARE(result.out, readFile(fixture()));

        const QByteArray before = readFile(store);
        result = runCtl({QStringLiteral("mapping"), QStringLiteral("import"), QStringLiteral("--file"), store,
                         QStringLiteral(R"({"tables":[{"mapping_fields":[{"Asyncc":"Y"}]}]})")});
        QCOMPARE(result.exitCode, 1);
        QVERIFY2(result.err.contains("unknown key 'Asyncc'"), result.err.constData());
        // The rejected import must leave the store byte for byte as it was.
        QCOMPARE(readFile(store), before);

        // No subcommand, import with no source, and --file with no value are usage errors with
        // exit code 2.
        QCOMPARE(runCtl({QStringLiteral("mapping")}).exitCode, 2);
        QCOMPARE(runCtl({QStringLiteral("mapping"), QStringLiteral("import")}).exitCode, 2);
        QCOMPARE(runCtl({QStringLiteral("mapping"), QStringLiteral("export"), QStringLiteral("--file")}).exitCode, 2);
    }
};

QTEST_GUILESS_MAIN(TestCtlMapping)
#include "tst_ctl_mapping.moc"
