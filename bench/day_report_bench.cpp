#include "data/store/pos_store_internal.h"
#include "day_history.h"

#include "data/cash/cash_operations.h"
#include "data/store/pos_store.h"
#include "data/store/sql.h"
#include "domain/instant.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

using namespace norvan;
using norvan::bench::addDay;
using norvan::bench::managerStore;
using norvan::bench::signInManager;

constexpr int kReceiptsToday = 2000;
constexpr int kReceiptsPerEarlierDay = 300;

// The X report of a day of 2,000 receipts, after range(0) earlier closed days of history.
void BM_XReport(benchmark::State& state) {
    QTemporaryDir dir;
    auto store = managerStore(dir);
    auto& db = internal(*store).database();
    const int history = int(state.range(0));
    const QDateTime today(QDate(2026, 6, 1), QTime(9, 0), Qt::UTC);
    {
        sql::Transaction transaction(db, sql::Transaction::Kind::Immediate);
        for (int day = history; day > 0; --day)
            addDay(db, day, today.addDays(-day), kReceiptsPerEarlierDay, true);
        addDay(db, 0, today, kReceiptsToday, false);
        transaction.commit();
    }
    signInManager(*store);
    CashOperations cash(*store);
    for (auto _ : state)
        benchmark::DoNotOptimize(cash.xReport());
    state.counters["receipts"] = double(cash.xReport()["documents"].get<qint64>());
}
BENCHMARK(BM_XReport)->Arg(0)->Arg(365)->Unit(benchmark::kMillisecond);

} // namespace
