#include "open_floor.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

// The main screen reloads the open accounts after every action: 60 tables of 20 lines each.
void BM_OpenOrders(benchmark::State& state) {
    QTemporaryDir dir;
    auto store = norvan::bench::openFloor(dir.filePath(QStringLiteral("pos.sqlite")));
    for (auto _ : state) {
        auto accounts = store->openOrders();
        benchmark::DoNotOptimize(accounts);
    }
}
BENCHMARK(BM_OpenOrders)->Unit(benchmark::kMillisecond);

} // namespace
