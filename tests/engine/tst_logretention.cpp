// Daily log files older than LOG_KEEP_DAYS are removed, with one line saying how many; nothing else in logs/ goes.

#include "ctlprocess.h"
#include "engine/running/logretention.h"
#include "programfolder.h"
#include "recordinghost.h"

#include <QDir>
#include <QFile>
#include <QtTest>

using namespace kgwtest;

namespace {

void touch(const ProgramFolder &folder, const QString &name)
{
    // The logs folder may not exist yet in a fresh ProgramFolder. qFatal aborts the whole test run
    // if the file cannot be written, because every later check would be meaningless.
    QDir().mkpath(folder.filePath(QStringLiteral("logs")));
    QFile file(folder.filePath(QStringLiteral("logs/") + name));
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(name));
    file.write("P [01-01-2024 00:00:00] line\n");
}

QString dailyName(const QDate &day)
{
    // Only names of exactly this shape, with a real calendar date, count as daily logs for the
    // retention checks below.
    return QStringLiteral("kovragw-%1.log").arg(day.toString(u"yyyy-MM-dd"));
}

QStringList logFiles(const ProgramFolder &folder)
{
    // Files only, sorted by name, so the list can be compared with a sorted expected list.
    return QDir(folder.filePath(QStringLiteral("logs"))).entryList(QDir::Files, QDir::Name);
}

} // namespace

class TestLogRetention : public QObject {
    Q_OBJECT

private slots:
    void onlyDailyFilesOlderThanTheKeptDaysGo()
    {
        ProgramFolder folder;
        // A fixed date makes the ages exact. With 90 days kept, the file from day -90 stays and
        // the one from day -91 goes.
        const QDate today(2026, 3, 31);
        // Kept: files inside the window, a name whose date does not exist, a name without a date,
        // and a name with a different prefix.
        const QStringList kept = {dailyName(today),
                                  dailyName(today.addDays(-1)),
                                  dailyName(today.addDays(-90)),
                                  QStringLiteral("kovragw-2026-02-30.log"), // not a day
                                  QStringLiteral("kovragw-notes.log"),
                                  QStringLiteral("other-2001-01-01.log")};
        const QStringList old = {dailyName(today.addDays(-91)), dailyName(QDate(2019, 12, 31))};
        for (const QString &name : kept + old)
            touch(folder, name);

        RecordingHost host;
        kgw::LogRetention retention(host, 90);
        // The return value counts only the removed files, here the two in old.
        QCOMPARE(retention.removeOldLogs(today), 2);
        QStringList expected = kept;
        expected.sort();
        QStringList left = logFiles(folder);
        // The host writes its own line into the real current day's log inside this folder, so that
        // file is not part of the comparison.
        left.removeOne(dailyName(QDate::currentDate())); // where the line itself went
        QCOMPARE(left, expected);
        // The recorded line begins with a space and says both the count and the number of days
        // kept.
        QCOMPARE(host.processLines(), QStringList{QStringLiteral(" Removed 2 daily log file(s) older than 90 days")});

        // Nothing left to remove: no line.
        QCOMPARE(retention.removeOldLogs(today), 0);
        QCOMPARE(host.processLines().size(), 1);
        QVERIFY(host.errorLines().isEmpty());
    }

    // kovragw-ctl run removes them at its start, by the setting in gwconfig.xml, and says so on stdout and in the
    // day's log file.
    void aRunRemovesThemAtStart()
    {
        ProgramFolder folder;
        folder.writeConfig(QStringLiteral("mysql"), QStringLiteral("mysql"));
        folder.setConfigurationOption(QStringLiteral("LOG_KEEP_DAYS"), QStringLiteral("5"));
        // The real clock is used because the separate kovragw-ctl process picks its own today.
        const QDate today = QDate::currentDate();
        // With LOG_KEEP_DAYS at 5, the day -5 file is kept, while day -6 and day -365 are removed,
        // which gives the 2 in the expected line.
        touch(folder, dailyName(today.addDays(-5)));
        touch(folder, dailyName(today.addDays(-6)));
        touch(folder, dailyName(today.addDays(-365)));

        const CtlRun run = runKovragwCtl({QStringLiteral("run"), QStringLiteral("--once")});
        QVERIFY2(run.exitCode == 0, qPrintable(run.errText()));
        // "] Removed " follows the closing bracket of the timestamp, so this picks out only the
        // retention line from the run's output.
        const QStringList lines = run.outLines().filter(QStringLiteral("] Removed "));
        QCOMPARE(lines.size(), 1);
        QVERIFY(lines[0].endsWith(QStringLiteral("] Removed 2 daily log file(s) older than 5 days")));
        // What remains is the day -5 file and today's file, which the run itself created while
        // logging.
        QCOMPARE(logFiles(folder), (QStringList{dailyName(today.addDays(-5)), dailyName(today)}));
        QFile log(folder.filePath(QStringLiteral("logs/") + dailyName(today)));
        QVERIFY(log.open(QIODevice::ReadOnly));
        // The same text must also reach the day's log file, not only stdout.
        QVERIFY(log.readAll().contains(lines[0].toUtf8()));
    }
};

QTEST_GUILESS_MAIN(TestLogRetention)
#include "tst_logretention.moc"
