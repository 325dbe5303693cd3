// Whole passes against MariaDB beside the floor (floor.h): the same database work done by hand over one connection
// per database. Each measurement runs in a process of its own, so its peak memory is its own:
//
//   bench_pass [--events 1000,10000] [--orders 300] [--rows 100000] [--idle SECONDS] [--latency ORDERS] [--runs N]
//              [--only forward|writeback|init|refresh|idle|latency]
//
// prints, for each piece of work, the time of the pass and of the floor and their ratio, then (pass / floor) the CPU
// time of the benchmark's own process (the client side's work), its peak resident memory, and the statements per
// event, order or row and the connections that the server counted. Each figure is the median of N runs.

#include "benchserver.h"
#include "engine/host/passhost.h"
#include "engine/running/processthread.h"
#include "floor.h"
#include "passworlds.h"
#include "peakmemory.h"
#include "runcases.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QProcess>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <stdexcept>

using kgwtest::LabFixture;

namespace {

// Counts the error lines that are errors (a pass also writes its mapping headings to the error pane).
class QuietHost : public kgw::LogOnlyPassHost {
public:
    QuietHost() { FConnectionReady = true; }
    void logLine(kgw::LogPane pane, const QString &line) override
    {
        if (pane == kgw::LogPane::Error && line.contains(QStringLiteral("Error"))) {
            if (errors++ == 0)
                std::fprintf(stderr, "bench_pass: the pass reported %s\n", qPrintable(line));
        }
    }
    std::atomic<int> errors{0};
};

struct Measurement {
    double seconds = 0;
    double cpuSeconds = 0; // this process's, user and system: the client side's own work
    double peakMb = 0;
    qint64 statements = 0;  // what the server counted as statements from clients ("Questions")
    qint64 connections = 0; // connection attempts the server saw
};

// The server's counters of statements and connections (the benchmark's server serves this benchmark alone).
struct ServerCounters {
    kgwtest::TestDb session;
    qint64 value(const char *name)
    {
        return session.query(QStringLiteral("SHOW GLOBAL STATUS LIKE '%1'").arg(QLatin1String(name)))
            .value(0)
            .value(1)
            .toLongLong();
    }
};

double processCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

Measurement measure(const std::function<void()> &work)
{
    ServerCounters counters;
    const qint64 questions = counters.value("Questions");
    const qint64 connections = counters.value("Connections");
    kgwbench::resetPeakMemory();
    const double cpu = processCpuSeconds();
    QElapsedTimer timer;
    timer.start();
    work();
    Measurement m;
    m.seconds = double(timer.nsecsElapsed()) / 1e9;
    m.cpuSeconds = processCpuSeconds() - cpu;
    m.peakMb = kgwbench::peakMemoryMb();
    m.statements = counters.value("Questions") - questions - 2; // the two reads of the counters before this one
    m.connections = counters.value("Connections") - connections;
    return m;
}

void runPass()
{
    QuietHost host;
    kgw::TProcessThread pass(host);
    pass.start(); // on a thread of its own, as the window runs it
    pass.wait();
    if (host.errors > 0 || pass.report().leftPendingByError())
        throw std::runtime_error("the pass left work undone");
}

void expect(kgwtest::TestDb &db, const QString &sql, int count)
{
    const int found = db.scalar(sql).toInt();
    if (found != count)
        throw std::runtime_error(
            QStringLiteral("expected %1 from '%2', found %3").arg(count).arg(sql).arg(found).toStdString());
}

void checkForward(LabFixture &world, int events)
{
    expect(world.gateway(), QStringLiteral("SELECT COUNT(*) FROM lab_lis_track WHERE gateway_flag='1'"), events);
    expect(world.gateway(), QStringLiteral("SELECT COUNT(*) FROM lab_order"), events * kgwbench::itemsPerOrder);
    expect(world.gateway(), QStringLiteral("SELECT COUNT(*) FROM lab_items"), kgwbench::itemsPerOrder);
    expect(world.kovra(), QStringLiteral("SELECT COUNT(*) FROM lab_lis_track WHERE gateway_flag='1'"), events);
}

void checkWriteBack(LabFixture &world, int orders)
{
    expect(world.kovra(), QStringLiteral("SELECT COUNT(*) FROM lab_order WHERE confirm='Y' AND lab_order_result>0"),
           orders * kgwbench::itemsPerOrder);
    expect(world.kovra(), QStringLiteral("SELECT COUNT(*) FROM opdscreen WHERE fbs=95 AND cholesterol=180"), orders);
    expect(world.kovra(), QStringLiteral("SELECT COUNT(*) FROM lab_entry_log"), orders);
    expect(world.gateway(), QStringLiteral("SELECT COUNT(*) FROM login_lab_lis_track WHERE gateway_flag='1'"), orders);
}

void checkInit(LabFixture &world, int rows)
{
    expect(world.gateway(), QStringLiteral("SELECT COUNT(*) FROM lab_items"), rows);
    expect(world.gateway(), QStringLiteral("SELECT COUNT(*) FROM login_lab_lis_track WHERE gateway_flag='1'"), 1);
}

void checkRefresh(LabFixture &world, int rows)
{
    checkInit(world, rows);
    expect(world.gateway(), QStringLiteral("SELECT COUNT(*) FROM lab_items WHERE lab_items_unit='mg/dL'"), rows);
}

// A site's gwconfig.xml was written long before its passes run. One written a moment ago (as each world writes its
// own) is read whole at every look for changes while its time is too recent to tell a second write apart, a cost no
// pass in service pays: the file is given a time of a minute ago before the pass is measured.
void settleConfigFile()
{
    const QByteArray path =
        QFile::encodeName(QDir(qEnvironmentVariable("KOVRAGW_HOME")).filePath(QStringLiteral("gwconfig.xml")));
    timespec times[2]{};
    clock_gettime(CLOCK_REALTIME, &times[0]);
    times[0].tv_sec -= 60;
    times[1] = times[0];
    if (utimensat(AT_FDCWD, path.constData(), times, 0) != 0)
        throw std::runtime_error("cannot set the time of " + path.toStdString());
}

// One measurement of `work` at `size`, in this process: the floor on a fresh world, then the pass on another.
// Prints "pass_s=... pass_cpu=... pass_mb=... pass_statements=... pass_connections=..." and the same for the floor.
int child(const QString &work, int size)
{
    using World = std::unique_ptr<LabFixture> (*)(int);
    using Floor = void (*)(const QString &, const QString &);
    using Check = void (*)(LabFixture &, int);
    World world = kgwbench::forwardWorld;
    Floor floor = kgwbench::forwardFloor;
    Check check = checkForward;
    if (work == QLatin1String("writeback")) {
        world = kgwbench::writeBackWorld;
        floor = kgwbench::writeBackFloor;
        check = checkWriteBack;
    } else if (work == QLatin1String("init")) {
        world = kgwbench::initWorld;
        floor = kgwbench::initFloor;
        check = checkInit;
    } else if (work == QLatin1String("refresh")) {
        world = kgwbench::refreshWorld;
        floor = kgwbench::refreshFloor;
        check = checkRefresh;
    }

    std::unique_ptr<LabFixture> floorWorld = world(size);
    const Measurement floorRun = measure([&] { floor(floorWorld->kovraName, floorWorld->gatewayName); });
    check(*floorWorld, size);
    floorWorld.reset();

    std::unique_ptr<LabFixture> passWorld = world(size);
    settleConfigFile();
    const Measurement passRun = measure(runPass);
    check(*passWorld, size);

    for (const auto &[side, m] : {std::pair("pass", passRun), std::pair("floor", floorRun)})
        std::printf("%s_s=%.6f %s_cpu=%.6f %s_mb=%.1f %s_statements=%lld %s_connections=%lld ", side, m.seconds, side,
                    m.cpuSeconds, side, m.peakMb, side, m.statements, side, m.connections);
    std::printf("\n");
    return 0;
}

struct Work {
    QString name;
    int size;
    QString label;
};

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values[values.size() / 2];
}

QList<int> sizesOf(const QString &text)
{
    QList<int> sizes;
    for (const QString &part : text.split(QLatin1Char(','), Qt::SkipEmptyParts))
        sizes << part.toInt();
    return sizes;
}

int parent(const QStringList &args)
{
    QList<int> events = {1000, 10000};
    int orders = 300;
    int rows = 100000;
    int idleSeconds = 10;
    int latencyOrders = 100;
    int runs = 1;
    QString only;
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--events"))
            events = sizesOf(args[i + 1]);
        else if (args[i] == QLatin1String("--orders"))
            orders = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--rows"))
            rows = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--runs"))
            runs = qMax(1, args[i + 1].toInt());
        else if (args[i] == QLatin1String("--only"))
            only = args[i + 1];
        else if (args[i] == QLatin1String("--idle"))
            idleSeconds = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--latency"))
            latencyOrders = args[i + 1].toInt();
    }

    QList<Work> works;
    for (int n : events)
        works.append({QStringLiteral("forward"), n, QStringLiteral("forward drain, %L1 events").arg(n)});
    works.append({QStringLiteral("writeback"), orders, QStringLiteral("write-back, %L1 orders").arg(orders)});
    works.append({QStringLiteral("init"), rows, QStringLiteral("INIT, %L1 rows").arg(rows)});
    works.append({QStringLiteral("refresh"), rows, QStringLiteral("INIT refresh, %L1 rows").arg(rows)});
    works.append({QStringLiteral("idle"), idleSeconds, QStringLiteral("idle, %L1 passes").arg(idleSeconds)});
    works.append({QStringLiteral("latency"), latencyOrders, QStringLiteral("latency, %L1 orders").arg(latencyOrders)});

    kgwtest::BenchServer server(QStringLiteral(KGW_SOURCE_DIR));
    std::printf("%-28s %20s %20s %7s %13s %15s %13s %7s\n", "work", "pass", "floor", "ratio", "CPU s", "peak MB",
                "statements/1", "connect");
    for (const Work &work : works) {
        if (!only.isEmpty() && work.name != only)
            continue;
        QList<QMap<QString, double>> results;
        for (int run = 0; run < runs; ++run) {
            QProcess process;
            process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            process.start(QCoreApplication::applicationFilePath(),
                          {QStringLiteral("--child"), work.name, QString::number(work.size)});
            if (!process.waitForFinished(3600 * 1000) || process.exitCode() != 0)
                throw std::runtime_error("a measurement of " + work.label.toStdString() + " failed");
            QMap<QString, double> figures;
            for (const QString &pair :
                 QString::fromLatin1(process.readAllStandardOutput()).split(QLatin1Char(' '), Qt::SkipEmptyParts))
                figures.insert(pair.section(QLatin1Char('='), 0, 0), pair.section(QLatin1Char('='), 1).toDouble());
            if (figures.isEmpty())
                throw std::runtime_error("a measurement of " + work.label.toStdString() + " printed nothing");
            if (figures.contains(QStringLiteral("floor_s")))
                figures.insert(QStringLiteral("ratio"),
                               figures.value(QStringLiteral("pass_s")) / figures.value(QStringLiteral("floor_s")));
            results << figures;
        }
        const auto middle = [&](const char *name) {
            QList<double> values;
            for (const auto &figures : results)
                values << figures.value(QLatin1String(name));
            return median(values);
        };
        const auto rate = [&](double seconds) {
            return QStringLiteral("%1 s (%L2/s)").arg(seconds, 0, 'f', 2).arg(work.size / seconds, 0, 'f', 0);
        };
        const auto both = [&](const char *pass, const char *floor, const char *format, double scale = 1) {
            return QString::asprintf(format, middle(pass) / scale) + QStringLiteral(" / ") +
                   QString::asprintf(format, middle(floor) / scale);
        };
        if (work.name == QLatin1String("idle")) {
            std::printf("%-28s %s statements and %s new connections per pass (floor: %s and 0)\n",
                        qPrintable(work.label), qPrintable(QString::number(middle("pass_statements"), 'f', 2)),
                        qPrintable(QString::number(middle("pass_connections"), 'f', 2)),
                        qPrintable(QString::number(middle("floor_statements"), 'f', 2)));
            continue;
        }
        if (work.name == QLatin1String("latency")) {
            std::printf("%-28s entry to gateway copy at 5 orders a second, passes every second: p50 %.2f s, p95 %.2f s"
                        "\n",
                        qPrintable(work.label), middle("pass_p50"), middle("pass_p95"));
            continue;
        }
        std::printf("%-28s %20s %20s %6.1fx %13s %15s %13s %7s\n", qPrintable(work.label),
                    qPrintable(rate(middle("pass_s"))), qPrintable(rate(middle("floor_s"))), middle("ratio"),
                    qPrintable(both("pass_cpu", "floor_cpu", "%.2f")), qPrintable(both("pass_mb", "floor_mb", "%.0f")),
                    qPrintable(both("pass_statements", "floor_statements", "%.3g", work.size)),
                    qPrintable(both("pass_connections", "floor_connections", "%.0f")));
        std::fflush(stdout);
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    try {
        if (!qEnvironmentVariableIsSet("KGW_BIN_DIR")) // the connector libraries of this build, unless told otherwise
            qputenv("KGW_BIN_DIR", KGW_BIN_DIR);
        if (args.size() == 4 && args[1] == QLatin1String("--child")) {
            if (args[2] == QLatin1String("idle"))
                return kgwbench::idleCase(args[3].toInt());
            if (args[2] == QLatin1String("latency"))
                return kgwbench::latencyCase(args[3].toInt());
            return child(args[2], args[3].toInt());
        }
        return parent(args);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "bench_pass: %s\n", e.what());
        return 1;
    }
}
