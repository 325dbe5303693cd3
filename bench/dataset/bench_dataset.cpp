// Locate on growing datasets (it must not scan, so its time stays flat) and whole-packet load and save.
// Run: build/bin/bench_dataset (build with -DCMAKE_BUILD_TYPE=Release for meaningful figures).

#include "dataset/clientdataset.h"

#include <benchmark/benchmark.h>

#include <QRandomGenerator>

using namespace kgw;

namespace {

// The size defaults to 0 for types that take no length.
FieldDef def(const char *name, FieldType type, int size = 0)
{
    FieldDef d;
    d.name = QString::fromLatin1(name);
    d.type = type;
    d.size = size;
    return d;
}

// Rows shaped like a lab order table: an integer key, an order number + item code pair, some text and a date.
void fill(ClientDataSet &data, int rows)
{
    // The six fields are defined in this order, and the Fields(i) indexes below depend on it.
    data.FieldDefs() = {def("id", FieldType::Integer),
                        def("lab_order_number", FieldType::String, 20),
                        def("lab_items_code", FieldType::Integer),
                        def("lab_items_name", FieldType::WideString, 150),
                        def("result", FieldType::WideMemo),
                        def("order_date", FieldType::DateTime)};
    data.CreateDataSet();
    const QDateTime start(QDate(2026, 1, 1), QTime(8, 0));
    for (int i = 0; i < rows; ++i) {
        data.Append();
        data.Fields(0).SetAsInteger(i + 1);
        // Four consecutive rows share one order number, and lab_items_code tells them apart. For
        // example, i=5 gives LO00000001 with code 1001, so each pair is unique.
        data.Fields(1).SetAsString(QStringLiteral("LO%1").arg(i / 4, 8, 10, QLatin1Char('0')));
        data.Fields(2).SetAsInteger(1000 + i % 4);
        data.Fields(3).SetAsString(QStringLiteral("ครีเอตินิน %1").arg(i));
        data.Fields(4).SetAsString(QStringLiteral("ผลปกติ"));
        // Each row's order_date is one second after the previous row's.
        data.Fields(5).SetAsDateTime(start.addSecs(i));
        data.Post();
    }
    // The appends are merged, so each benchmark starts with no logged changes.
    data.MergeChangeLog();
}

void BM_LocateIntegerKey(benchmark::State &state)
{
    const int rows = int(state.range(0));
    ClientDataSet data;
    fill(data, rows);
    // A fixed seed gives every run the same sequence of keys.
    QRandomGenerator random(1);
    data.Locate(QStringLiteral("id"), 1); // builds the index once
    for (auto _ : state) {
        // bounded(rows) gives 0 to rows-1, so ids span 1 to rows, matching fill.
        const int id = 1 + int(random.bounded(rows));
        benchmark::DoNotOptimize(data.Locate(QStringLiteral("id"), id));
    }
}
BENCHMARK(BM_LocateIntegerKey)->Arg(1000)->Arg(10000)->Arg(100000);

void BM_LocateTwoFieldKey(benchmark::State &state)
{
    const int rows = int(state.range(0));
    ClientDataSet data;
    fill(data, rows);
    QRandomGenerator random(2);
    const QString fields = QStringLiteral("lab_order_number;lab_items_code");
    // An untimed first lookup on row 0's key, as in the integer benchmark.
    data.Locate(fields, QVariantList{QStringLiteral("LO00000000"), 1000});
    for (auto _ : state) {
        const int i = int(random.bounded(rows));
        // The key is rebuilt from a random row index with fill's formula, so every lookup finds an
        // existing row.
        const QVariantList key{QStringLiteral("LO%1").arg(i / 4, 8, 10, QLatin1Char('0')), 1000 + i % 4};
        benchmark::DoNotOptimize(data.Locate(fields, key));
    }
}
BENCHMARK(BM_LocateTwoFieldKey)->Arg(1000)->Arg(10000)->Arg(100000);

// The transfer pattern: find a row, change it, post; the index follows each change without a rebuild.
void BM_LocateEditPost(benchmark::State &state)
{
    const int rows = int(state.range(0));
    ClientDataSet data;
    fill(data, rows);
    QRandomGenerator random(3);
    data.Locate(QStringLiteral("id"), 1);
    for (auto _ : state) {
        const int id = 1 + int(random.bounded(rows));
        data.Locate(QStringLiteral("id"), id);
        data.Edit();
        // Only the non-key result field changes.
        data.Fields(4).SetAsString(QStringLiteral("ผลผิดปกติ %1").arg(id));
        data.Post();
    }
}
BENCHMARK(BM_LocateEditPost)->Arg(1000)->Arg(10000)->Arg(100000);

void BM_LoadPacket(benchmark::State &state)
{
    ClientDataSet source;
    fill(source, int(state.range(0)));
    // The packet is built once. Each iteration loads it into a fresh dataset, so construction is
    // timed too.
    const QByteArray packet = source.GetData();
    for (auto _ : state) {
        ClientDataSet data;
        data.SetData(packet);
        benchmark::DoNotOptimize(data.RecordCount());
    }
    // Counting bytes processed makes the report show throughput in bytes per second.
    state.SetBytesProcessed(state.iterations() * packet.size());
}
BENCHMARK(BM_LoadPacket)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_SavePacket(benchmark::State &state)
{
    ClientDataSet data;
    fill(data, int(state.range(0)));
    // Every iteration saves the same data, so the size from the last iteration stands for all of
    // them.
    qsizetype size = 0;
    for (auto _ : state) {
        const QByteArray packet = data.GetData();
        size = packet.size();
        benchmark::DoNotOptimize(packet.constData());
    }
    state.SetBytesProcessed(state.iterations() * size);
}
BENCHMARK(BM_SavePacket)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_XmlRoundTrip(benchmark::State &state)
{
    ClientDataSet data;
    fill(data, int(state.range(0)));
    for (auto _ : state) {
        ClientDataSet back;
        // Both the XML export and its parse back are timed.
        back.SetData(data.XMLData().toUtf8());
        benchmark::DoNotOptimize(back.RecordCount());
    }
}
BENCHMARK(BM_XmlRoundTrip)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace

// The library's main runs every registered benchmark.
BENCHMARK_MAIN();
