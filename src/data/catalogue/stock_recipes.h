#pragma once

#include "domain/json.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <optional>
#include <string>
#include <vector>

namespace norvan {

class PosStore;

// One ingredient of a stock recipe: thousandths of a base product per unit sold.
struct RecipeIngredient {
    std::string product;
    qint64 milli = 0;

    bool operator==(const RecipeIngredient&) const = default;
};

// The recipe normalisation, as a list of ingredient maps (`product`, `milli`): null gives an empty
// list; anything else that is not a list of at most 20 distinct ingredients of 1 to 1,000,000,000
// thousandths with exactly those two keys is refused with a PosException. Pure.
Json stockRecipe(const Json& value);
// The same check, giving the ingredients as values (what the availability reads in bulk).
std::vector<RecipeIngredient> stockRecipeIngredients(const Json& value);

// Whether one product or format can be sold now.
struct SaleAvailability {
    bool soldOut = false;
    std::optional<qint64> available; // whole units left; none when stock is not tracked
    QString reason;                  // empty when it can be sold

    bool operator==(const SaleAvailability&) const = default;
};

// The entry of a product: its own evaluation and one entry per format (by format id).
struct ProductAvailability : SaleAvailability {
    QMap<QString, SaleAvailability> formats;

    // The wire form: `soldOut`, `available` (null when untracked), `reason`, `formats`.
    Json toJson() const;

    bool operator==(const ProductAvailability&) const = default;
};

using AvailabilityMap = QHash<QString, ProductAvailability>;

// The reasons an entry can carry, shown to the seller.
namespace availabilityReason {
inline constexpr const char* markedSoldOut = "Marcado agotado";
inline constexpr const char* mixedAssignment = "Revisar asignación: producto y escandallo";
inline constexpr const char* ingredientUnassigned = "Falta asignar stock de un ingrediente";
inline constexpr const char* ingredientUnavailable = "Ingrediente retirado o marcado agotado";
inline constexpr const char* unconfirmed = "Asignación de stock sin confirmar";
inline constexpr const char* exhausted = "Stock agotado en este TPV";
} // namespace availabilityReason

// Stock recipes (escandallos) and what stock allows to be sold.
class StockRecipes {
public:
    explicit StockRecipes(PosStore& store) : m_store(store) {}

    // Every active product (and each of its formats): sold out or not, units left and why not.
    // A guarded read: needs a signed-in employee and an unchanged session.
    AvailabilityMap saleAvailability();

    // Stores the general recipe of a product (no format) or a format's own recipe; `inherit` drops
    // the format's own so that it follows the general one. Applies to later sales only.
    void saveStockRecipe(const QString& productId, const Json& recipe, const std::optional<QString>& formatId,
                         bool inherit, const QString& operationId);

private:
    PosStore& m_store;
};

} // namespace norvan
