#include "data/store/pos_store.h"
#include "service_year.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

// A new terminal's first start: the file is created and brought to the current schema.
void BM_CreateDatabase(benchmark::State& state) {
    QTemporaryDir dir;
    int n = 0;
    for (auto _ : state) {
        const QString path = dir.filePath(QStringLiteral("pos-%1.sqlite").arg(n++));
        auto store = norvan::PosStore::open(path);
        store->close();
    }
}
BENCHMARK(BM_CreateDatabase)->Unit(benchmark::kMillisecond);

// Every later start: the file is already current, only the repairs and flag reads run; with no
// history, a month and a year of service behind it.
void BM_OpenExistingDatabase(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("pos.sqlite"));
    norvan::bench::copyServiceYear(static_cast<int>(state.range(0)), path);
    norvan::PosStore::open(path)->close();
    for (auto _ : state) {
        auto store = norvan::PosStore::open(path);
        store->close();
    }
}
BENCHMARK(BM_OpenExistingDatabase)->Arg(0)->Arg(30)->Arg(365)->Unit(benchmark::kMillisecond);

} // namespace
