// The service report of the last week and the last month, today's open day included, and of the
// last closed day alone, on a month and a year of service (service_year.h): a range report may
// grow with its range, never with the history behind it.
#include "data/store/pos_store_internal.h"
#include "day_history.h"
#include "service_year.h"

#include "data/reports/reporting.h"
#include "data/store/pos_store.h"
#include "data/store/sql.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

using namespace norvan;

constexpr int kReceiptsToday = 300;

// range(0) days of history, a report over the last range(1) days.
void BM_ServiceReport(benchmark::State& state) {
    QTemporaryDir dir;
    auto store = bench::serviceYearStore(int(state.range(0)), dir);
    const QDateTime today(bench::kServiceYearEnd, QTime(9, 0), Qt::UTC);
    {
        auto& db = internal(*store).database();
        sql::Transaction transaction(db, sql::Transaction::Kind::Immediate);
        bench::addDay(db, 0, today, kReceiptsToday, false);
        transaction.commit();
    }
    bench::signInManager(*store);
    Reporting reporting(*store);
    const QDate through = today.date();
    const QDate from = through.addDays(1 - state.range(1));
    for (auto _ : state)
        benchmark::DoNotOptimize(reporting.serviceReport(from, through));
    const Json report = reporting.serviceReport(from, through);
    state.counters["days"] = double(report["summaries"].size());
    state.counters["units"] = double(report["dimensions"]["Día"].size());
}
BENCHMARK(BM_ServiceReport)
    ->Args({30, 7})
    ->Args({30, 30})
    ->Args({365, 7})
    ->Args({365, 30})
    ->Unit(benchmark::kMillisecond);

// The report of the last closed day alone (as Informes opens it after the Z), with range(0) days of
// history behind it: one day's report must not grow with the year.
void BM_ClosedDayReport(benchmark::State& state) {
    QTemporaryDir dir;
    auto store = bench::serviceYearStore(int(state.range(0)), dir);
    bench::signInManager(*store);
    const QDate day = QDate::fromString(
        *sql::text(
            internal(*store).database(),
            "SELECT dateKey FROM businessDays WHERE closedAt IS NOT NULL ORDER BY closedAt DESC LIMIT 1"),
        Qt::ISODate);
    Reporting reporting(*store);
    for (auto _ : state)
        benchmark::DoNotOptimize(reporting.serviceReport(day, day));
    // What the day's receipts add up to, read from them (not from the stored Z).
    const Json report = reporting.serviceReport(day, day);
    state.counters["sales"] = double(
        report["dimensions"]["Día"].value(day.toString(Qt::ISODate).toStdString(), Json(0)).get<qint64>());
}
BENCHMARK(BM_ClosedDayReport)->Arg(30)->Arg(365)->MinTime(2)->Unit(benchmark::kMillisecond);

} // namespace
