// The Debian package as CPack makes it from this build: its files, its declared dependencies, its maintainer scripts,
// and the unpacked kovragw-ctl working from a program folder that holds nothing but gwconfig.xml.

#include "ctlprocess.h"
#include "programfolder.h"

#include <QDir>
#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// exitCode stays -1 when the program does not start, runs past the timeout or crashes, so every
// check against 0 fails in each of these cases.
struct Output {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Blocks for up to 300000 ms (five minutes); on a failed start or a timeout the returned output is
// empty as well as exitCode being -1.
Output run(const QString &program, const QStringList &args, const QString &workingDir = QString())
{
    QProcess process;
    if (!workingDir.isEmpty())
        process.setWorkingDirectory(workingDir);
    process.start(program, args);
    Output output;
    if (!process.waitForStarted() || !process.waitForFinished(300000))
        return output;
    output.out = process.readAllStandardOutput();
    output.err = process.readAllStandardError();
    if (process.exitStatus() == QProcess::NormalExit)
        output.exitCode = process.exitCode();
    return output;
}

// An unreadable or missing file gives an empty string, so the contains() checks on it fail instead
// of the test stopping.
QString readText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

class TestPackage : public QObject {
    Q_OBJECT

    QTemporaryDir m_scratch;
    // Set by initTestCase and used by every test after it: the path of the one .deb CPack wrote
    // into the scratch folder.
    QString m_deb;
    QString m_root; // the package unpacked

private slots:
    // Skips every test of the class when dpkg-deb is missing; otherwise runs the CPack named by
    // KGW_CPACK in KGW_BUILD_DIR with the DEB generator, its output going to the scratch folder,
    // then extracts that package into scratch/root for the tests that read files.
    void initTestCase()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("dpkg-deb")).isEmpty())
            QSKIP(
                "dpkg-deb is not installed (Debian package dpkg-dev): the Debian package is neither built nor checked");
        QVERIFY(m_scratch.isValid());
        const Output cpack = run(qEnvironmentVariable("KGW_CPACK"),
                                 {QStringLiteral("-G"), QStringLiteral("DEB"), QStringLiteral("-B"), m_scratch.path()},
                                 qEnvironmentVariable("KGW_BUILD_DIR"));
        // CPack's own output becomes the failure message.
        QVERIFY2(cpack.exitCode == 0, cpack.out.constData());
        const QStringList debs = QDir(m_scratch.path()).entryList({QStringLiteral("*.deb")}, QDir::Files);
        // Exactly one package: a second .deb in the folder would leave it unclear which one is
        // checked.
        QCOMPARE(debs.size(), 1);
        m_deb = QDir(m_scratch.path()).filePath(debs.first());
        m_root = m_scratch.filePath(QStringLiteral("root"));
        QCOMPARE(run(QStringLiteral("dpkg-deb"), {QStringLiteral("-x"), m_deb, m_root}).exitCode, 0);
    }

    void holdsExactlyTheInstallation()
    {
        const Output list = run(QStringLiteral("dpkg-deb"), {QStringLiteral("--contents"), m_deb});
        QCOMPARE(list.exitCode, 0);
        QStringList files;
        // Each listing line has the mode, owner, size, date and time before the path, so the path
        // is the sixth whitespace-separated field; a leading 'd' in the mode marks a directory.
        for (const QString &line : QString::fromUtf8(list.out).split(u'\n', Qt::SkipEmptyParts)) {
            if (!line.startsWith(u'd')) // directories aside
                files << line.section(QRegularExpression(QStringLiteral("\\s+")), 5);
        }
        // Sorted so the archive's order does not matter; the list below is in sorted order and the
        // comparison is exact, so any extra or missing file fails.
        files.sort();
        QCOMPARE(files, (QStringList{
                            QStringLiteral("./usr/bin/KovraGW"),
                            QStringLiteral("./usr/bin/kovragw-ctl"),
                            QStringLiteral("./usr/lib/kovragw/LISEncryptionUtilsLIB.so"),
                            QStringLiteral("./usr/lib/kovragw/extcon.so"),
                            QStringLiteral("./usr/lib/kovragw/kovracon.so"),
                            QStringLiteral("./usr/lib/systemd/system/kovragw.service"),
                            QStringLiteral("./usr/lib/systemd/system/kovragw@.service"),
                            QStringLiteral("./usr/share/applications/kovragw.desktop"),
                            QStringLiteral("./usr/share/doc/kovragw/README.md"),
                            QStringLiteral("./usr/share/icons/hicolor/scalable/apps/kovragw.svg"),
                            QStringLiteral("./usr/share/kovragw/translations/kovragw_th.qm"),
                        }));
        // The listing does not show whether the extracted files kept their executable bit, so both
        // programs are checked on disk.
        QVERIFY(QFileInfo(m_root + QStringLiteral("/usr/bin/kovragw-ctl")).isExecutable());
        QVERIFY(QFileInfo(m_root + QStringLiteral("/usr/bin/KovraGW")).isExecutable());
    }

    void declaresItsDependencies()
    {
        // dpkg-deb prints each requested control field as a "Name: value" line.
        const Output fields =
            run(QStringLiteral("dpkg-deb"), {QStringLiteral("--field"), m_deb, QStringLiteral("Package"),
                                             QStringLiteral("Version"), QStringLiteral("Depends")});
        QCOMPARE(fields.exitCode, 0);
        const QString text = QString::fromUtf8(fields.out);
        QVERIFY2(text.contains(QStringLiteral("Package: kovragw\n")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("Version: %1\n").arg(QStringLiteral(KGW_VERSION))), qPrintable(text));
        // Everything after the first "Depends: ", trimmed.
        const QString depends = text.section(QStringLiteral("Depends: "), 1).trimmed();
        QStringList names;
        // Each entry such as "libc6 (>= x)" is cut at its first space, so only the package name is
        // compared and version constraints are ignored.
        for (const QString &dependency : depends.split(u','))
            names << dependency.trimmed().section(u' ', 0, 0);
        // What the binaries link, as dpkg-shlibdeps found it, and useradd for the maintainer script.
        for (const char *name : {"passwd", "libc6", "libstdc++6", "libqt6core6", "libqt6widgets6", "libqt6httpserver6",
                                 "libqscintilla2-qt6-15", "libmariadb3", "libsqlite3-0", "libsystemd0"})
            QVERIFY2(names.contains(QLatin1String(name)),
                     qPrintable(QLatin1String(name) + QStringLiteral(" missing from: ") + depends));
    }

    void serviceUnitAndMaintainerScripts()
    {
        // Each expected line is searched with a newline before it, so it must begin a line; the
        // Environment entry also carries its newline, so its value must end there.
        const QString unit = readText(m_root + QStringLiteral("/usr/lib/systemd/system/kovragw.service"));
        for (const char *line :
             {"Type=notify", "WatchdogSec=", "User=kovragw", "Environment=KOVRAGW_HOME=/var/lib/kovragw\n",
              "ExecStart=/usr/bin/kovragw-ctl run", "Restart=on-failure", "WantedBy=multi-user.target"})
            QVERIFY2(unit.contains(QLatin1String("\n") + QLatin1String(line)), line);
        // The template is the same unit with the instance's program folder: the same lines but those naming it.
        const QString folderLines = QStringLiteral("^(Environment=KOVRAGW_HOME|ReadWritePaths)=/var/lib/kovragw.*$");
        const QString perHospital = readText(m_root + QStringLiteral("/usr/lib/systemd/system/kovragw@.service"));
        // Drops blank lines, comments, Description, AssertPathIsDirectory and the program-folder
        // lines, leaving the settings both units must share.
        const auto settings = [&folderLines](const QString &text) {
            QStringList lines;
            for (const QString &line : text.split(u'\n')) {
                if (!line.isEmpty() && !line.startsWith(u'#') && !line.startsWith(QLatin1String("Description=")) &&
                    !line.startsWith(QLatin1String("AssertPathIsDirectory=")) &&
                    !QRegularExpression(folderLines).match(line).hasMatch())
                    lines << line;
            }
            return lines;
        };
        // Lists are compared in order, so the template must keep the settings in the same order as
        // the plain unit.
        QCOMPARE(settings(perHospital), settings(unit));
        // %i is the instance name, so each instance gets a program folder of its own under
        // /var/lib/kovragw.
        for (const char *line : {"Environment=KOVRAGW_HOME=/var/lib/kovragw/%i\n",
                                 "ReadWritePaths=/var/lib/kovragw/%i\n", "AssertPathIsDirectory=/var/lib/kovragw/%i\n"})
            QVERIFY2(perHospital.contains(QLatin1String("\n") + QLatin1String(line)), line);
        const QString desktop = readText(m_root + QStringLiteral("/usr/share/applications/kovragw.desktop"));
        QVERIFY(desktop.contains(QStringLiteral("\nExec=KovraGW\n")));
        QVERIFY(desktop.contains(QStringLiteral("\nIcon=kovragw\n")));

        const QString control = m_scratch.filePath(QStringLiteral("control"));
        // --control extracts the package's control files, maintainer scripts among them, into the
        // given folder.
        QCOMPARE(run(QStringLiteral("dpkg-deb"), {QStringLiteral("--control"), m_deb, control}).exitCode, 0);
        for (const char *script : {"postinst", "prerm", "postrm"}) {
            const QString path = control + QLatin1Char('/') + QLatin1String(script);
            QVERIFY2(QFileInfo(path).isExecutable(), script);
            // sh -n only parses the script, so a syntax error fails the test while nothing in the
            // script runs on the test machine.
            QCOMPARE(run(QStringLiteral("sh"), {QStringLiteral("-n"), path}).exitCode, 0);
        }
        const QString postinst = readText(control + QStringLiteral("/postinst"));
        QVERIFY(postinst.contains(QStringLiteral("useradd --system")));
        QVERIFY(postinst.contains(QStringLiteral("install -d -m 0750 -o kovragw -g kovragw /var/lib/kovragw")));
    }

    // systemd's own check of both units as the package installs them, with the package's kovragw-ctl (an instance
    // stands for the template). The package's root gets the machine's units beside its own, which they refer to.
    void systemdAcceptsTheUnits()
    {
        const QString analyze = QStandardPaths::findExecutable(QStringLiteral("systemd-analyze"));
        if (analyze.isEmpty())
            QSKIP("systemd-analyze is not installed (Debian package systemd): the units are not checked by systemd");
        const QString units = m_root + QStringLiteral("/usr/lib/systemd/system");
        QDirIterator machine(QStringLiteral("/usr/lib/systemd/system"), QDir::Files);
        while (machine.hasNext()) {
            const QString file = machine.next();
            QFile::copy(file, units + QLatin1Char('/') + QFileInfo(file).fileName()); // never over the package's
        }
        // The instance name hospital-a is arbitrary; verify needs a concrete instance of the
        // template.
        for (const char *unit : {"kovragw.service", "kovragw@hospital-a.service"}) {
            const Output verify = run(analyze, {QStringLiteral("verify"), QStringLiteral("--root=") + m_root,
                                                QStringLiteral("/usr/lib/systemd/system/") + QLatin1String(unit)});
            // Warnings (a setting it ignores) leave the exit status at 0: they count as a failure too.
            QVERIFY2(verify.exitCode == 0 && verify.out.isEmpty() && verify.err.isEmpty(),
                     qPrintable(QLatin1String(unit) + u": "_qs + QString::fromUtf8(verify.out + verify.err)));
        }
    }

    // The unpacked program finds its connector libraries in the package's library folder: neither the program
    // folder nor the executable's folder holds one.
    void unpackedCtlWorksFromAFolderWithOnlyItsConfiguration()
    {
        // The program folder gets only gwconfig.xml, checked just below, so anything kovragw-ctl
        // needs beyond it must come from the unpacked package.
        kgwtest::ProgramFolder folder;
        folder.writeConfig(QStringLiteral("mysql"), QStringLiteral("mysql"));
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList{QStringLiteral("gwconfig.xml")});
        const QString ctl = m_root + QStringLiteral("/usr/bin/kovragw-ctl");

        // config check has to pass before the queries below make sense; its error text is the
        // failure message.
        const kgwtest::CtlRun check = kgwtest::runProgram(ctl, {QStringLiteral("config"), QStringLiteral("check")});
        QVERIFY2(check.exitCode == 0, qPrintable(check.errText()));

        // Both configured databases are asked the same constant query, so each connection is
        // checked on its own.
        for (const char *database : {"kovra", "gateway"}) {
            const kgwtest::CtlRun query = kgwtest::runProgram(
                ctl, {QStringLiteral("query"), QLatin1String(database), QStringLiteral("select 41 + 1 as answer")});
            QVERIFY2(query.exitCode == 0, qPrintable(query.errText()));
            // A missing or malformed reply gives an empty array, which the size check then
            // reports.
            const QJsonArray rows = QJsonDocument::fromJson(query.out).object().value(QStringLiteral("rows")).toArray();
            QCOMPARE(rows.size(), 1);
            // The server computes 41 + 1, so 42 shows the query really ran there.
            QCOMPARE(rows[0].toObject().value(QStringLiteral("answer")).toVariant().toInt(), 42);
        }
    }
};

QTEST_GUILESS_MAIN(TestPackage)
#include "tst_package.moc"
