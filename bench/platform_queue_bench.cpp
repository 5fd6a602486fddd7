/*
 * Times the work behind the platform link on a fresh temporary store per benchmark: building the
 * live report when nothing has changed, and fetching pending events from a queue full of confirmed
 * ones. The day report runs on the same kind of day as the live report, so the two times can be
 * compared. Set-up comes before each timed loop.
 */
#include "data/store/pos_store_internal.h"
#include "day_history.h"

#include "data/cash/cash_operations.h"
#include "data/platform/platform_operations.h"
#include "data/store/pos_store.h"
#include "data/store/sql.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

using namespace norvan;
using norvan::bench::addDay;
using norvan::bench::managerStore;
using norvan::bench::signInManager;

// Has to match the 'est' written out in the SQL below, both in the settings and in the queue rows.
const QString kEstablishment = QStringLiteral("est");

void bind(SQLite::Database& db) {
    sql::exec(db, "INSERT OR REPLACE INTO settings(key, value) VALUES ('platform.enabled', '1'), "
                  "('platform.establishmentId', 'est')");
}

// The X report of the day that the live report covers: the yardstick.
void BM_DayReport(benchmark::State& state) {
    QTemporaryDir dir;
    auto store = managerStore(dir);
    auto& db = internal(*store).database();
    addDay(db, 0, QDateTime(QDate(2026, 6, 1), QTime(9, 0), Qt::UTC), 2000, false);
    signInManager(*store);
    CashOperations cash(*store);
    for (auto _ : state)
        benchmark::DoNotOptimize(cash.xReport());
}
BENCHMARK(BM_DayReport)->Unit(benchmark::kMillisecond);

// The live report every 30 s with nothing changed: built, hashed, and not queued again.
void BM_LiveReportUnchanged(benchmark::State& state) {
    QTemporaryDir dir;
    auto store = managerStore(dir);
    auto& db = internal(*store).database();
    // The same arguments as in the day report's benchmark, so both reports cover an equal day.
    addDay(db, 0, QDateTime(QDate(2026, 6, 1), QTime(9, 0), Qt::UTC), 2000, false);
    bind(db);
    PlatformOperations platform(*store);
    // The first call queues the report outside the measure, so that the timed calls find it
    // unchanged.
    platform.queuePlatformLiveReport(kEstablishment);
    for (auto _ : state)
        platform.queuePlatformLiveReport(kEstablishment);
}
BENCHMARK(BM_LiveReportUnchanged)->Unit(benchmark::kMillisecond);

// One batch of 25 small events behind range(0) confirmed ones.
void BM_PendingEvents(benchmark::State& state) {
    QTemporaryDir dir;
    auto store = managerStore(dir);
    auto& db = internal(*store).database();
    bind(db);
    {
        sql::Transaction transaction(db, sql::Transaction::Kind::Immediate);
        // The confirmed rows go in first and the last 25 are pending: with 1000, receipts 0 to 999
        // are confirmed and 1000 to 1024 pending.
        for (qint64 i = 0; i < state.range(0) + 25; ++i)
            sql::exec(db,
                      "INSERT INTO platformQueue(id, establishmentId, kind, payload, status) "
                      "VALUES (?, 'est', 'receipt', '{\"total\":100,\"lines\":[1,2,3]}', ?)",
                      QStringLiteral("receipt_%1").arg(i), i < state.range(0) ? "confirmed" : "pending");
        transaction.commit();
    }
    PlatformOperations platform(*store);
    for (auto _ : state)
        benchmark::DoNotOptimize(platform.pendingPlatformEvents(kEstablishment));
}
// Both sizes have the same 25 pending rows, so a gap between their times shows what the confirmed
// rows cost.
BENCHMARK(BM_PendingEvents)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

} // namespace
