/*
 * Measures how the X report's time changes with the history behind it: today stays at 2,000
 * receipts while 0, 30 or 365 closed days lie before it. The store is filled and committed first,
 * then the manager signs in, and only the report itself runs in the timed loop.
 */
#include "data/store/pos_store_internal.h"
#include "day_history.h"
#include "service_year.h"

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
using norvan::bench::signInManager;

constexpr int kReceiptsToday = 2000;

// The X report of a day of 2,000 receipts, after range(0) closed days of service (service_year.h).
void BM_XReport(benchmark::State& state) {
    QTemporaryDir dir;
    auto store = bench::serviceYearStore(int(state.range(0)), dir);
    auto& db = internal(*store).database();
    const QDateTime today(bench::kServiceYearEnd, QTime(9, 0), Qt::UTC);
    {
        // Today takes 3 + 4 * 2000 = 8003 inserts, which share this one commit.
        sql::Transaction transaction(db, sql::Transaction::Kind::Immediate);
        addDay(db, 0, today, kReceiptsToday, false);
        transaction.commit();
    }
    signInManager(*store);
    CashOperations cash(*store);
    for (auto _ : state)
        benchmark::DoNotOptimize(cash.xReport());
    state.counters["receipts"] = double(cash.xReport()["documents"].get<qint64>());
}
BENCHMARK(BM_XReport)->Arg(0)->Arg(30)->Arg(365)->Unit(benchmark::kMillisecond);

} // namespace
