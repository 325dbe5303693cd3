/*
 * Runs `kovragw-ctl run` as a child process for the life of a scope and measures it from outside:
 * through the server's global status counters and by polling the gateway's tables. idleCase
 * compares the statements and connections per second of an idle run with those of the hand-written
 * floor. latencyCase enters orders in Kovra at a fixed rate and times when each event's copy
 * appears in the gateway. Both start from an empty forwardWorld, so the run has no pending work at
 * first.
 */
#include "runcases.h"
#include "ctlprocess.h"

#include "passworlds.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QSet>
#include <QThread>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <stdexcept>

using kgwtest::LabFixture;
using kgwtest::TestDb;

namespace kgwbench {

namespace {

// `kovragw-ctl run --interval 1` on the world's program folder, stopped as a service manager stops it.
class Run {
public:
    // Takes the program from the folder in KGW_BIN_DIR and throws when it cannot be started, so a
    // case never measures a run that is not there.
    Run()
    {
        // Its lines are the passes' own; the figures are what is measured from outside.
        m_process.setStandardOutputFile(QProcess::nullDevice());
        m_process.setStandardErrorFile(QProcess::nullDevice());
        m_process.start(QDir(qEnvironmentVariable("KGW_BIN_DIR")).filePath(QStringLiteral("kovragw-ctl")),
                        {QStringLiteral("run"), QStringLiteral("--interval"), QStringLiteral("1")});
        if (!m_process.waitForStarted())
            throw std::runtime_error("kovragw-ctl run did not start");
    }
    // Ending a Run's scope ends the program: SIGTERM, then up to 60 seconds for it to exit.
    ~Run()
    {
        kgwtest::signalProcess(m_process, SIGTERM);
        m_process.waitForFinished(60000);
    }

private:
    QProcess m_process;
};

qint64 serverCounter(TestDb &session, const char *name)
{
    // The value column of the first matching row, read as a number; 0 when the server returns no
    // row.
    return session.query(QStringLiteral("SHOW GLOBAL STATUS LIKE '%1'").arg(QLatin1String(name)))
        .value(0)
        .value(1)
        .toLongLong();
}

// Takes the list by value, so sorting leaves the caller's list as it was. Index share × size,
// capped at the last: with 20 values, 0.5 picks index 10 and 0.95 index 19.
double percentile(QList<double> values, double share)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[qMin(values.size() - 1, qsizetype(share * double(values.size())))];
}

} // namespace

int idleCase(int seconds)
{
    std::unique_ptr<LabFixture> world = forwardWorld(0);
    // A session of the benchmark's own, whose counter reads are themselves counted in Questions.
    TestDb counters;
    double passStatements = 0;
    double passConnections = 0;
    {
        const Run run;
        QThread::sleep(6); // the connection tests, the lease and the first pass
        const qint64 questions = serverCounter(counters, "Questions");
        const qint64 connections = serverCounter(counters, "Connections");
        QThread::sleep(unsigned(seconds));
        // The two reads of the counters before this one are the benchmark's own.
        passStatements = double(serverCounter(counters, "Questions") - questions - 2) / seconds;
        // Connections grows with every new connection, so this is the run's new connections per
        // second.
        passConnections = double(serverCounter(counters, "Connections") - connections) / seconds;
    }
    // The floor: the two pending-row selects of a pass over the connections it keeps.
    TestDb kovra(world->kovraName);
    TestDb gateway(world->gatewayName);
    const qint64 questions = serverCounter(counters, "Questions");
    // One pass per second of the run, each the same two selects, with no pause between passes.
    for (int pass = 0; pass < seconds; ++pass) {
        kovra.query(QStringLiteral("select * from lab_lis_track where gateway_flag='0' or gateway_flag is null"));
        gateway.query(
            QStringLiteral("select * from login_lab_lis_track where gateway_flag='0' or gateway_flag is null"));
    }
    // The one read of the counter before the loop is taken off, leaving the floor's statements per
    // pass.
    const double floorStatements = double(serverCounter(counters, "Questions") - questions - 1) / seconds;
    std::printf("pass_statements=%.2f pass_connections=%.2f floor_statements=%.2f floor_connections=0\n",
                passStatements, passConnections, floorStatements);
    return 0;
}

int latencyCase(int orders)
{
    std::unique_ptr<LabFixture> world = forwardWorld(0);
    TestDb kovra(world->kovraName);
    TestDb gateway(world->gatewayName);
    const Run run;
    QThread::sleep(6); // the connection tests, the lease and the first pass

    QElapsedTimer clock;
    clock.start();
    QList<qint64> entered;
    QList<double> latencies;
    QSet<int> arrived;
    // Records a latency for each gateway track id seen for the first time; ids outside 1 to
    // entered.size() are ignored, and `arrived` keeps an id from being counted twice.
    const auto look = [&] {
        for (const QVariantList &row : gateway.query(QStringLiteral("select lab_lis_track_id from lab_lis_track"))) {
            const int id = row.value(0).toInt();
            if (!arrived.contains(id) && id >= 1 && id <= entered.size()) {
                arrived.insert(id);
                // Order k's entry time is entered[k - 1]; the difference in milliseconds becomes
                // seconds.
                latencies << double(clock.elapsed() - entered[id - 1]) / 1000.0;
            }
        }
    };
    for (int i = 0; i < orders; ++i) {
        // Each order has two items and track id i + 1, which is the id `look` matches in the
        // gateway.
        const int order = 900001 + i;
        kovra.exec(QStringLiteral("INSERT INTO lab_head VALUES (%1, '691212%1', '000123456', '2026-12-12', "
                                  "'08:30:00', 'D001', 'เคมีคลินิก', 'N', NULL, 'N')")
                       .arg(order));
        kovra.exec(QStringLiteral("INSERT INTO lab_order VALUES (%1, 101, NULL, 'N', 'ref'), (%1, 102, NULL, 'N', "
                                  "'ref')")
                       .arg(order));
        kovra.exec(QStringLiteral("INSERT INTO lab_lis_track VALUES (%1, '%2', 'ORDER-ENTRY', '2026-12-12 08:30:00', "
                                  "'0')")
                       .arg(i + 1)
                       .arg(order));
        entered << clock.elapsed();
        // Five orders a second, watching the gateway meanwhile.
        while (clock.elapsed() < qint64(i + 1) * 200) {
            look();
            QThread::msleep(10);
        }
    }
    QElapsedTimer waited;
    waited.start();
    // After the last entry, up to a minute more of polling for the copies still on their way.
    while (arrived.size() < orders && waited.elapsed() < 60000) {
        look();
        QThread::msleep(10);
    }
    if (arrived.size() < orders)
        throw std::runtime_error("orders did not reach the gateway within a minute");
    std::printf("pass_p50=%.3f pass_p95=%.3f\n", percentile(latencies, 0.5), percentile(latencies, 0.95));
    return 0;
}

} // namespace kgwbench
