#include "data/store/pos_store_internal.h"
#include "day_history.h"

#include "data/reports/reporting.h"
#include "data/store/pos_store.h"
#include "data/store/sql.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

using namespace norvan;
using norvan::bench::addDay;
using norvan::bench::managerStore;
using norvan::bench::signInManager;

constexpr int kReceiptsPerDay = 300;

// The Z that closed a day of the fixture, with the figures the report sums.
void addClosure(SQLite::Database& db, int day) {
    const qint64 sales = qint64(kReceiptsPerDay) * 1850;
    const Json z = {
        {"kind", "Z"},
        {"grossSales", sales},
        {"salesAfterRefunds", sales},
        {"documents", kReceiptsPerDay},
        {"guests", 2 * kReceiptsPerDay},
        {"methods", {{"cash", sales * 2 / 3}, {"card", sales - sales * 2 / 3}}},
        {"taxGroups",
         {{"10", {{"gross", sales}, {"net", 1682 * kReceiptsPerDay}, {"vat", 168 * kReceiptsPerDay}}}}},
        {"byEmployee", Json::object()}};
    const QString id = QStringLiteral("z-%1").arg(day);
    sql::exec(db,
              "INSERT INTO dayClosures(id, operationId, dayId, number, snapshot, employeeId, at) "
              "VALUES (?, ?, ?, ?, ?, 'm1', '')",
              id, id, QStringLiteral("day-%1").arg(day), id, compactJson(z));
}

// A one-week report ending today (six days closed by their Z and today's open one), with range(0) closed days
// of history behind the week.
void BM_ServiceReportWeek(benchmark::State& state) {
    QTemporaryDir dir;
    auto store = managerStore(dir);
    auto& db = internal(*store).database();
    const int history = int(state.range(0));
    const QDateTime today(QDate(2026, 6, 1), QTime(9, 0), Qt::UTC);
    {
        sql::Transaction transaction(db, sql::Transaction::Kind::Immediate);
        for (int day = history + 6; day > 0; --day) {
            addDay(db, day, today.addDays(-day), kReceiptsPerDay, true);
            addClosure(db, day);
        }
        addDay(db, 0, today, kReceiptsPerDay, false);
        transaction.commit();
    }
    signInManager(*store);
    Reporting reporting(*store);
    const QDate through = today.date();
    for (auto _ : state)
        benchmark::DoNotOptimize(reporting.serviceReport(through.addDays(-6), through));
    state.counters["documents"] =
        double(reporting.serviceReport(through.addDays(-6), through)["totals"]["documents"].get<qint64>());
}
BENCHMARK(BM_ServiceReportWeek)->Arg(30)->Arg(365)->Unit(benchmark::kMillisecond);

} // namespace
