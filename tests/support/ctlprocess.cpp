/*
 * Runs kovragw-ctl or another program to its end, feeding it the given input and collecting
 * stdout, stderr and exit code in a CtlRun, and sends signals to a QProcess still running.
 * runProgram closes stdin after writing, so a program that reads to the end of its input does not
 * wait forever.
 */
#include "ctlprocess.h"

#include <csignal>

#include <QDir>
#include <QProcess>

namespace kgwtest {

// SkipEmptyParts drops blank lines and the empty piece after a final newline, so "a\n\nb\n" gives
// ["a", "b"].
static QStringList splitLines(const QByteArray &bytes)
{
    return QString::fromUtf8(bytes).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QStringList CtlRun::outLines() const
{
    return splitLines(out);
}
QStringList CtlRun::errLines() const
{
    return splitLines(err);
}
QString CtlRun::errText() const
{
    return QString::fromUtf8(err);
}

CtlRun runKovragwCtl(const QStringList &args, const QByteArray &input, int timeoutMs)
{
    return runProgram(QDir(qEnvironmentVariable("KGW_BIN_DIR")).filePath(QStringLiteral("kovragw-ctl")), args, input,
                      timeoutMs);
}

CtlRun runProgram(const QString &program, const QStringList &args, const QByteArray &input, int timeoutMs)
{
    QProcess process;
    process.start(program, args);
    CtlRun run;
    // A program that cannot start, or that times out below, comes back with exitCode -1 and empty
    // out and err.
    if (!process.waitForStarted())
        return run;
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(timeoutMs)) {
        // After a timeout the program is killed and waited for, so it does not outlive the test.
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    // A crash leaves exitCode at -1 even though its output is kept.
    if (process.exitStatus() == QProcess::NormalExit)
        run.exitCode = process.exitCode();
    return run;
}

void signalProcess(QProcess &process, int signal)
{
    const qint64 pid = process.processId();
    if (process.state() != QProcess::NotRunning && pid > 0)
        ::kill(pid_t(pid), signal);
}

} // namespace kgwtest
