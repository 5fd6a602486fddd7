#include "data/catalogue/stock_recipes.h"
#include "data/store/pos_store.h"
#include "presentation/catalogue/catalogue_entries.h"
#include "presentation/catalogue/catalogue_filters.h"
#include "presentation/main/pos_app_state.h"
#include "presentation/shell/terminal_access.h"
#include "sale_screen.h"

#include <benchmark/benchmark.h>

namespace {

using namespace norvan;

// The rows a 1280 × 800 screen shows of the list at once.
constexpr int kRowsOnScreen = 8;

using CatalogueScreen = bench::SaleScreen;

CatalogueScreen& screen() {
    static CatalogueScreen instance;
    return instance;
}

// One keystroke in "Buscar nombre o código": the filter, the sort and the rows on screen with
// their prices.
void BM_CatalogueSearchKeystroke(benchmark::State& state) {
    PosAppState& main = *screen().state;
    const QStringList typed{QStringLiteral("art"), QStringLiteral("artículo 1"), QStringLiteral("")};
    int key = 0;
    for (auto _ : state) {
        main.features().catalogueFilters.search = typed.at(key++ % typed.size());
        const CatalogueRows visible = catalogueVisibleProducts(main);
        for (int row = 0; row < std::min<int>(kRowsOnScreen, int(visible.size())); ++row) {
            const Product& product = visible.at(row);
            benchmark::DoNotOptimize(catalogueRowTitle(product));
            benchmark::DoNotOptimize(catalogueRowFamily(product, main.data().families));
            benchmark::DoNotOptimize(
                catalogueRowPrices(product, main.data().tariffs,
                                   [&](const QString& tariff, const std::optional<QString>& format) {
                                       return shownPrice(main.store(), product, tariff, format);
                                   }));
        }
    }
}
BENCHMARK(BM_CatalogueSearchKeystroke)->Unit(benchmark::kMillisecond);

// What the keystroke is held to: the sale availability read of the same catalogue.
void BM_CatalogueSaleAvailability(benchmark::State& state) {
    PosStore& store = *screen().store;
    for (auto _ : state) {
        AvailabilityMap availability = StockRecipes(store).saleAvailability();
        benchmark::DoNotOptimize(availability);
    }
}
BENCHMARK(BM_CatalogueSaleAvailability)->Unit(benchmark::kMillisecond);

} // namespace
