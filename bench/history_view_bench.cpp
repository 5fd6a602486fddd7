// The history screen's model against the store reads it is made of: the model's own work (query,
// totals, tiles) must stay small beside them.
#include "data/store/pos_store_internal.h"
#include "day_history.h"
#include "service_year.h"

#include "data/documents/document_history.h"
#include "data/store/pos_store.h"
#include "data/store/sql.h"
#include "presentation/documents/document_history_model.h"
#include "presentation/prompts/scripted_prompts.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <map>
#include <memory>

namespace {

using namespace norvan;

constexpr int kReceiptsToday = 300;

// Closed days of service (service_year.h) and the open one, the store's clock in the evening of the
// open day.
class HistoryYear {
public:
    explicit HistoryYear(int days) {
        store = bench::serviceYearStore(days, dir);
        auto& db = internal(*store).database();
        const QDateTime today(bench::kServiceYearEnd, QTime(9, 0), Qt::UTC);
        sql::Transaction transaction(db, sql::Transaction::Kind::Immediate);
        bench::addDay(db, 0, today, kReceiptsToday, false);
        transaction.commit();
        bench::signInManager(*store);
        const QDateTime evening = today.addSecs(10 * 3600);
        store->setTimeSource([evening] { return evening; });
    }

    QTemporaryDir dir;
    std::unique_ptr<PosStore> store;
    ScriptedPrompts prompts;
};

// The month or the year behind the benchmark: range(1) days.
HistoryYear& year(const benchmark::State& state) {
    static std::map<int, std::unique_ptr<HistoryYear>> fixtures;
    auto& fixture = fixtures[int(state.range(1))];
    if (!fixture)
        fixture = std::make_unique<HistoryYear>(int(state.range(1)));
    return *fixture;
}

HistoryPeriod periodOf(const benchmark::State& state) {
    return state.range(0) == 0 ? HistoryPeriod::jornada : HistoryPeriod::todo;
}

std::unique_ptr<DocumentHistoryModel> historyModel(const benchmark::State& state, HistoryPeriod period) {
    HistoryYear& history = year(state);
    return std::make_unique<DocumentHistoryModel>(*history.store, history.prompts, period,
                                                  QStringLiteral("all"), std::nullopt,
                                                  DocumentHistoryModel::Notice());
}

// A first page of range(0): 0 the open day, 1 everything; with its totals and its tiles.
void BM_HistoryModelReload(benchmark::State& state) {
    auto model = historyModel(state, periodOf(state));
    for (auto _ : state) {
        model->reload();
        for (const DocumentRow& row : model->rows())
            benchmark::DoNotOptimize(documentTile(row));
    }
    state.counters["rows"] = double(model->rows().size());
}
BENCHMARK(BM_HistoryModelReload)->ArgsProduct({{0, 1}, {30, 365}})->Unit(benchmark::kMillisecond);

// The same page and totals read straight from the store: the floor the model is held to.
void BM_HistoryStoreReads(benchmark::State& state) {
    const DocumentQuery query = historyModel(state, periodOf(state))->query();
    DocumentHistory history(*year(state).store);
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            history.searchDocuments(query, std::nullopt, DocumentHistoryModel::pageSize));
        benchmark::DoNotOptimize(history.documentTotals(query));
    }
}
BENCHMARK(BM_HistoryStoreReads)->ArgsProduct({{0, 1}, {30, 365}})->Unit(benchmark::kMillisecond);

// The next page from page range(0) on, one page further each iteration.
void BM_HistoryLoadMore(benchmark::State& state) {
    auto model = historyModel(state, HistoryPeriod::todo);
    model->reload();
    for (int page = 1; page < state.range(0); ++page)
        model->loadMore();
    for (auto _ : state)
        model->loadMore();
    state.counters["rows"] = double(model->rows().size());
}
BENCHMARK(BM_HistoryLoadMore)
    ->ArgsProduct({{1, 100}, {30, 365}})
    ->Iterations(40)
    ->Unit(benchmark::kMicrosecond);

} // namespace
