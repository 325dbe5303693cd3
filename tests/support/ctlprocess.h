#pragma once

#include <QByteArray>
#include <QStringList>

class QProcess;

namespace kgwtest {

// One run of the built kovragw-ctl (from KGW_BIN_DIR), as an operator's script would run it.
struct CtlRun {
    int exitCode = -1; // -1 when it crashed or did not finish in time
    QByteArray out;
    QByteArray err;

    QStringList outLines() const;
    QStringList errLines() const;
    QString errText() const;
};

CtlRun runKovragwCtl(const QStringList &args, const QByteArray &input = {}, int timeoutMs = 120000);
// The same with another copy of the program (an unpacked package, a copy away from the build's libraries).
CtlRun runProgram(const QString &program, const QStringList &args, const QByteArray &input = {},
                  int timeoutMs = 120000);

// Sends `signal` (SIGTERM, SIGKILL) to `process` if it still runs. A process that has ended has no id, and a signal
// sent to id 0 would go to the test's own process group: this never does that.
void signalProcess(QProcess &process, int signal);

} // namespace kgwtest
