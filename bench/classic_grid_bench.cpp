#include "data/catalogue/stock_recipes.h"
#include "data/store/pos_store.h"
#include "data/store/pos_store_internal.h"
#include "domain/employee.h"
#include "presentation/main/pos_app_state.h"
#include "presentation/prompts/scripted_prompts.h"
#include "presentation/sale/classic_product_grid.h"
#include "presentation/sale/sale_model.h"
#include "sale_catalogue.h"

#include <QCoro/QCoroTask>
#include <QEventLoop>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

using namespace norvan;

// The sale catalogue of 2,000 articles read by a main screen with a waiter signed in, and the
// classic grid over it.
struct ClassicScreen {
    QTemporaryDir dir;
    std::unique_ptr<PosStore> store;
    ScriptedPrompts prompts;
    std::unique_ptr<PosAppState> state;
    std::unique_ptr<ClassicProductGrid> grid;

    ClassicScreen() : store(PosStore::open(dir.filePath(QStringLiteral("pos.sqlite")))) {
        SQLite::Database& db = internal(*store).database();
        bench::fillCatalogue(db);
        sql::exec(db, "INSERT INTO employees(id, name, role, salt, pinHash, active, failed, lockedUntil) "
                      "VALUES ('w1', 'Ana', 'waiter', '', '', 1, 0, 0)");
        store->setActor(Employee::fromRow(*sql::row(db, "SELECT * FROM employees WHERE id = 'w1'")));
        state = std::make_unique<PosAppState>(*store, prompts);
        QEventLoop loop;
        auto reload = [&]() -> QCoro::Task<void> {
            co_await state->reload();
            loop.quit();
        };
        auto running = reload();
        if (state->data().products.isEmpty())
            loop.exec();
        grid = std::make_unique<ClassicProductGrid>(state->sale());
        grid->resize(900, 700);
        grid->redraw();
    }
};

ClassicScreen& screen() {
    static ClassicScreen instance;
    return instance;
}

// One keystroke in "Buscar artículo": the filter, the sort and the grid model's update.
void BM_ClassicSearchKeystroke(benchmark::State& state) {
    ClassicScreen& classic = screen();
    SaleModel& sale = classic.state->sale();
    const QStringList typed{QStringLiteral("art"), QStringLiteral("artículo 1"), QStringLiteral("")};
    int key = 0;
    for (auto _ : state) {
        sale.setSaleSearch(typed.at(key++ % typed.size()));
        classic.grid->redraw();
        benchmark::DoNotOptimize(classic.grid->products().rowCount());
    }
}
BENCHMARK(BM_ClassicSearchKeystroke)->Unit(benchmark::kMillisecond);

// What the keystroke is held to: the sale availability read of the same catalogue.
void BM_ClassicSaleAvailability(benchmark::State& state) {
    PosStore& store = *screen().store;
    for (auto _ : state) {
        AvailabilityMap availability = StockRecipes(store).saleAvailability();
        benchmark::DoNotOptimize(availability);
    }
}
BENCHMARK(BM_ClassicSaleAvailability)->Unit(benchmark::kMillisecond);

} // namespace
