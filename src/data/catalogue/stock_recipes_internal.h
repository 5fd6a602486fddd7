#pragma once

#include "data/catalogue/stock_recipes.h"
#include "data/store/sqlite_fwd.h"

namespace norvan {

// What StockRecipes runs inside the caller's transaction: for the data layer alone.
class StockRecipesInternal {
public:
    explicit StockRecipesInternal(PosStore& store) : m_store(store) {}

    // The same read through a database or a running transaction, without the session check.
    AvailabilityMap saleAvailability(SQLite::Database& executor);
    // Inside the caller's write transaction: the recipes of a product about to be stored (its
    // details) must name only active base products, never itself, keep recipes one level deep and
    // not meet a bucket of the finished product. Refuses with a PosException.
    void validateRecipeReferences(SQLite::Database& transaction, const QString& productId,
                                  const Json& details);

private:
    PosStore& m_store;
};

} // namespace norvan
