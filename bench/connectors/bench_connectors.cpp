// One-row select and one-row update: through the bridge (the kept kovracon library on its kept session: what every
// call of a pass costs beyond the statement) and as a plain Connector/C loop on one open connection, for scale.

#include "benchserver.h"
#include "connectors/bridge.h"
#include "dataset/clientdataset.h"
#include "programfolder.h"
#include "testdb.h"

#include <benchmark/benchmark.h>
#include <mysql.h>

#include <QCoreApplication>

#include <cstdio>
#include <memory>

namespace {

// The one database name is shared: main creates it and writes it into the config, and
// PlainConnection connects to it.
const QString database = QStringLiteral("bench_connectors");
const QString selectSql = QStringLiteral("select * from lab_order where lab_order_number=1");

struct PlainConnection {
    MYSQL *mysql = mysql_init(nullptr);
    PlainConnection()
    {
        mysql_options(mysql, MYSQL_SET_CHARSET_NAME, "utf8mb4");
        // CLIENT_FOUND_ROWS makes the affected-row count report matched rows, so repeating the
        // same update still reports one row rather than zero.
        if (!mysql_real_connect(mysql, "127.0.0.1", "root", "580927", database.toUtf8().constData(),
                                unsigned(kgwtest::testDbPort()), nullptr, CLIENT_FOUND_ROWS))
            throw std::runtime_error(mysql_error(mysql));
    }
    ~PlainConnection() { mysql_close(mysql); }
    // The result set is drained so a select pays for transferring its row. An update has no result
    // set, so mysql_store_result returns null and nothing is freed.
    void run(const char *sql)
    {
        if (mysql_query(mysql, sql) != 0)
            throw std::runtime_error(mysql_error(mysql));
        if (MYSQL_RES *result = mysql_store_result(mysql)) {
            while (mysql_fetch_row(result)) {
            }
            mysql_free_result(result);
        }
    }
};

// Each iteration is one full bridge call, and DoNotOptimize keeps its returned data alive. Items
// processed equal the iterations, so the report shows calls per second.
void BridgeSelectOneRow(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(kgw::KovraGetDataSet(selectSql));
    state.SetItemsProcessed(state.iterations());
}

// Loading the row, editing lab_order_result and taking the delta all happen once, outside the
// timed loop. Every iteration then applies that same delta with the select.
void BridgeUpdateOneRow(benchmark::State &state)
{
    kgw::ClientDataSet data;
    data.SetData(kgw::KovraGetDataSet(selectSql));
    data.Edit();
    data.FieldByName(QStringLiteral("lab_order_result")).SetAsString(QStringLiteral("ผลปกติ"));
    data.Post();
    const QByteArray delta = data.Delta();
    for (auto _ : state)
        benchmark::DoNotOptimize(kgw::KovraUpdateDelta(delta, selectSql));
    state.SetItemsProcessed(state.iterations());
}

void PlainSelectOneRow(benchmark::State &state)
{
    PlainConnection connection;
    for (auto _ : state)
        connection.run("select * from lab_order where lab_order_number=1");
    state.SetItemsProcessed(state.iterations());
}

void PlainUpdateOneRow(benchmark::State &state)
{
    PlainConnection connection;
    for (auto _ : state)
        connection.run("update lab_order set lab_order_result='ok' where lab_order_number=1");
    state.SetItemsProcessed(state.iterations());
}

// Bridge calls are reported in milliseconds and plain calls in microseconds. Each benchmark runs
// for at least three seconds of wall-clock time, since the work happens in the server and not in
// this thread.
BENCHMARK(BridgeSelectOneRow)->Unit(benchmark::kMillisecond)->MinTime(3)->UseRealTime();
BENCHMARK(BridgeUpdateOneRow)->Unit(benchmark::kMillisecond)->MinTime(3)->UseRealTime();
BENCHMARK(PlainSelectOneRow)->Unit(benchmark::kMicrosecond)->MinTime(3)->UseRealTime();
BENCHMARK(PlainUpdateOneRow)->Unit(benchmark::kMicrosecond)->MinTime(3)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    try {
        kgwtest::BenchServer server(QStringLiteral(KGW_SOURCE_DIR));
        qputenv("KGW_BIN_DIR", KGW_BIN_DIR);
        kgwtest::ProgramFolder folder;
        {
            kgwtest::TestDb setup;
            setup.recreateDatabase(database);
            // The single row with key 1 is the row all four benchmarks select or update.
            setup.exec(QStringLiteral("CREATE TABLE lab_order (lab_order_number INT PRIMARY KEY, "
                                      "lab_items_code INT, lab_order_result VARCHAR(50))"));
            setup.exec(QStringLiteral("INSERT INTO lab_order VALUES (1, 10, 'a')"));
        }
        folder.writeConfig(database, database);
        folder.installConnectors();
        // Benchmark flags are parsed only after the server, database and connectors are ready.
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
    } catch (const std::exception &e) {
        // Any setup or connection failure ends the run with its message and exit code 1.
        std::fprintf(stderr, "bench_connectors: %s\n", e.what());
        return 1;
    }
    return 0;
}
