/*
 * Times one arrow tap on the page that arranges the sale buttons, with 300 articles on it, once
 * over a year of sales and once over none. ButtonShelf fills a temporary store, signs a manager in
 * and loads the page; moveSecondButton then repeats the tap in the timed loop. Both benchmarks
 * take that same path and differ only in the flag that adds the history, so the gap between their
 * times is what the history costs.
 */
#include "data/store/pos_store.h"
#include "data/store/pos_store_internal.h"
#include "data/store/sql.h"
#include "data/store/transaction.h"
#include "day_history.h"
#include "presentation/catalogue/button_arrangement_model.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

using namespace norvan;

constexpr int kArticles = 300;

// 300 articles of one family on the sale buttons, with a year of paid sales behind them or none.
struct ButtonShelf {
    // Declared before the store that lives in it: at destruction the page goes first, then the
    // store, and the folder last.
    QTemporaryDir dir;
    std::unique_ptr<PosStore> store;
    std::unique_ptr<ButtonArrangementModel> page;

    explicit ButtonShelf(bool yearOfSales) : store(bench::managerStore(dir)) {
        SQLite::Database& db = internal(*store).database();
        sql::Transaction transaction(db, sql::Transaction::Kind::Immediate);
        db.exec("INSERT INTO families(id, name, destination) VALUES ('f', 'Carta', 'barra')");
        for (int i = 0; i < kArticles; ++i)
            sql::exec(db,
                      "INSERT INTO products(id, name, family, destination, vat, prices, active, details, "
                      "position) VALUES (?, ?, 'f', 'barra', 10, "
                      "'{\"barra\":350,\"salon\":380,\"terraza\":400}', 1, '{}', ?)",
                      QStringLiteral("p-%1").arg(i), QStringLiteral("Artículo %1").arg(i), qint64(i));
        if (yearOfSales) {
            const QDateTime first = QDateTime::currentDateTimeUtc().addDays(-365);
            for (int day = 0; day < 365; ++day)
                bench::addDay(db, day, first.addDays(day), 120, true);
            // Units are scattered over the positions: article 1 gets 2919 and article 2 gets 838,
            // from 15838 % 5000. No two of the 300 tie.
            for (int i = 0; i < kArticles; ++i)
                sql::exec(db, "INSERT OR REPLACE INTO productSales(productId, units) VALUES (?, ?)",
                          QStringLiteral("p-%1").arg(i), qint64((i * 7919) % 5000));
        }
        transaction.commit();
        bench::signInManager(*store);
        page = std::make_unique<ButtonArrangementModel>(*store, false);
        page->load();
    }
};

// One arrow tap: the whole order saved, then the page read again.
void moveSecondButton(benchmark::State& state, bool yearOfSales) {
    ButtonShelf shelf(yearOfSales);
    if (shelf.page->error() || shelf.page->rows().size() != kArticles) {
        state.SkipWithError("the page did not load");
        return;
    }
    for (auto _ : state) {
        // The id is read again for each tap, so the article moved up is whichever one stands
        // second at that moment.
        shelf.page->move(shelf.page->rows().at(1).id, -1);
        benchmark::DoNotOptimize(shelf.page->rows());
    }
    if (shelf.page->error())
        state.SkipWithError(shelf.page->error()->toStdString().c_str());
}

void BM_ButtonMoveYearOfSales(benchmark::State& state) {
    moveSecondButton(state, true);
}
BENCHMARK(BM_ButtonMoveYearOfSales)->Unit(benchmark::kMillisecond);

// What the move is held to: within twice this.
void BM_ButtonMoveEmptyHistory(benchmark::State& state) {
    moveSecondButton(state, false);
}
BENCHMARK(BM_ButtonMoveEmptyHistory)->Unit(benchmark::kMillisecond);

} // namespace
