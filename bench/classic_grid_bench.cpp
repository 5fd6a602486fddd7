#include "data/catalogue/stock_recipes.h"
#include "presentation/sale/classic_product_grid.h"
#include "presentation/sale/sale_model.h"
#include "sale_screen.h"

#include <benchmark/benchmark.h>

namespace {

using namespace norvan;

// The classic grid over the sale catalogue's main screen.
struct ClassicScreen : bench::SaleScreen {
    std::unique_ptr<ClassicProductGrid> grid;

    ClassicScreen() {
        grid = std::make_unique<ClassicProductGrid>(state->sale());
        grid->resize(900, 700);
        grid->redraw();
    }
};

ClassicScreen& screen() {
    static ClassicScreen instance;
    return instance;
}

// One keystroke in "Buscar artículo": the filter, the sort, the grid model's update and the
// view's layout of the tiles.
void BM_ClassicSearchKeystroke(benchmark::State& state) {
    ClassicScreen& classic = screen();
    SaleModel& sale = classic.state->sale();
    const QStringList typed{QStringLiteral("art"), QStringLiteral("artículo 1"), QStringLiteral("")};
    int key = 0;
    for (auto _ : state) {
        sale.setSaleSearch(typed.at(key++ % typed.size()));
        classic.grid->redraw();
        // The view lays the tiles out before it paints.
        classic.grid->doItemsLayout();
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
