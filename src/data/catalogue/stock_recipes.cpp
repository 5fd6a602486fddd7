// Stock recipes (escandallos) and sale availability: the read side on top of the stock triggers.
#include "data/catalogue/stock_recipes.h"
#include "data/catalogue/stock_recipes_internal.h"
#include "data/store/pos_store_internal.h"

#include "data/store/pos_store.h"
#include "data/store/sql.h"
#include "data/store/write_scope.h"
#include "domain/json_fields.h"
#include "domain/pos_exception.h"

#include <SQLiteCpp/Statement.h>
#include <algorithm>
#include <limits>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace norvan {

namespace {

// Works out what each active product and format can still sell, and stores recipe edits under the
// rules that keep that calculation simple. Both sides parse recipes through
// stockRecipeIngredients, so a recipe the save refuses is one the read refuses too. The read loads
// products and buckets once, then runs evaluate in memory for each product and each of its
// formats, sharing parsed details through a process-wide memo behind a mutex. The save normalises
// the recipe in its validate step, edits the stored details, and checks them against the other
// products before the UPDATE.
constexpr std::size_t kMaxIngredients = 20;
// One billion thousandths is one million whole units of an ingredient per unit sold.
constexpr qint64 kMaxMilli = 1'000'000'000;

// One sentence covers a bad shape, a bad amount and a repeated ingredient. Being noreturn, it lets
// callers use the checked value straight afterwards without an else.
[[noreturn]] void refuseIngredients() {
    throw PosException(
        QStringLiteral("Ingredientes distintos y cantidades positivas con hasta tres decimales."));
}

// A JSON integer within 1..kMaxMilli (unsigned values too, without wrapping).
std::optional<qint64> milliOf(const Json& value) {
    // True for signed and unsigned integers alike; a float is refused even when its value is
    // whole, such as 2.0.
    if (!value.is_number_integer())
        return std::nullopt;
    // The bound is tested while the value is still unsigned, so the conversion to qint64 below
    // can't change it.
    if (value.is_number_unsigned() && value.get<std::uint64_t>() > static_cast<std::uint64_t>(kMaxMilli))
        return std::nullopt;
    const qint64 milli = value.get<qint64>();
    // Both ends are included: 1 and 1,000,000,000 pass, 0 and negative amounts give no value.
    return milli >= 1 && milli <= kMaxMilli ? std::optional<qint64>(milli) : std::nullopt;
}

// The recipe value of a details object or a format: the key's value, null when absent.
const Json& recipeValue(const Json& object) {
    // Static because the function returns a reference. When the key is found, the reference points
    // into the argument instead, so the caller must keep that object alive.
    static const Json none;
    const auto found = object.find("stockRecipe");
    return found == object.end() ? none : *found;
}

// A list of format objects, as Product::formats reads them.
void checkFormatList(const Json& formats) {
    // Throws std::invalid_argument rather than PosException, so a broken record is never turned
    // into a stored refusal.
    if (!formats.is_array())
        throw std::invalid_argument("product formats are not a list");
    for (const Json& format : formats) {
        if (!format.is_object())
            throw std::invalid_argument("product format is not a map");
    }
}

// What the availability needs of one details text: the product's recipe and, per format, its
// id and own recipe. A recipe that does not normalise is kept as the refusal's sentence, raised
// when the product is evaluated.
struct StockDetails {
    struct Format {
        QString id;
        // Separates a format that has its own empty recipe, which uses no ingredients, from one
        // without the key, which follows the product's general recipe.
        bool ownRecipe = false; // the format has the key stockRecipe
        std::vector<RecipeIngredient> recipe;
    };
    // The general recipe: it applies to the product itself and to each format whose ownRecipe is
    // false.
    std::vector<RecipeIngredient> recipe;
    std::vector<Format> formats;
    // When set, recipe and formats are empty and say nothing about the product, so test this
    // before reading them.
    std::optional<QString> refusal;
};

// Reads a details text; details that are not an object, or formats that are not a list of
// objects, are a broken record (std::invalid_argument, as Product::fromRow and formats()).
StockDetails readStockDetails(std::string_view text) {
    // Only the two keys are built in memory; the rest is checked as JSON and dropped.
    const auto keep = [](int depth, Json::parse_event_t event, Json& parsed) {
        // Depth 1 is the outermost object, so only its keys are filtered; returning false drops a
        // key with its value. Deeper keys are kept, because the formats need their id and
        // stockRecipe.
        return depth != 1 || event != Json::parse_event_t::key || parsed == "stockRecipe" ||
               parsed == "formats";
    };
    // With exceptions off, malformed text gives a discarded value, which is not an object and so
    // ends in the same throw as a wrong type.
    const Json details = Json::parse(text, keep, /*allow_exceptions=*/false);
    if (!details.is_object())
        throw std::invalid_argument("column 'details' is not a JSON object");
    const Json* formats = jsonField(details, "formats");
    if (formats)
        checkFormatList(*formats);

    StockDetails result;
    // Only recipe refusals are caught here. One bad recipe, in the product or in a single format,
    // makes the whole product a refusal.
    try {
        result.recipe = stockRecipeIngredients(recipeValue(details));
        // A named static keeps both branches of the conditional below lvalues, so the loop walks
        // the existing list without copying it.
        static const Json noFormats = Json::array();
        for (const Json& format : formats ? *formats : noFormats) {
            StockDetails::Format entry;
            entry.id = jsonTextForm(format.contains("id") ? format["id"] : Json());
            entry.ownRecipe = format.contains("stockRecipe");
            if (entry.ownRecipe)
                entry.recipe = stockRecipeIngredients(format["stockRecipe"]);
            result.formats.push_back(std::move(entry));
        }
    } catch (const PosException& refusal) {
        // Ingredients and formats read before the failure are dropped, so that a refusal never
        // comes with half a result.
        result.recipe.clear();
        result.formats.clear();
        result.refusal = refusal.message();
    }
    return result;
}

// Reading details is pure: equal texts give equal results. Each distinct text is read once per
// process, so a reload of the main screen only compares the stored texts with those it has seen.
class StockDetailsMemo {
public:
    // One memo can serve the whole process because the key is the complete details text; no entry
    // depends on a database or a session.
    static StockDetailsMemo& instance() {
        static StockDetailsMemo memo;
        return memo;
    }

    // Parsing happens between the two locked sections, so a long text doesn't hold up other
    // threads. Two threads may parse the same text at once; emplace then keeps the first entry and
    // the second caller uses its own equal copy. If readStockDetails throws, nothing is stored and
    // the next call parses again, whereas a refusal is a normal result and is kept.
    std::shared_ptr<const StockDetails> get(std::string_view text) {
        {
            const std::lock_guard lock(m_mutex);
            if (const auto found = m_entries.find(text); found != m_entries.end())
                return found->second;
        }
        auto details = std::make_shared<const StockDetails>(readStockDetails(text));
        const std::lock_guard lock(m_mutex);
        // Edited catalogues leave old texts behind: start again rather than grow without end.
        if (m_entries.size() >= kMaxEntries)
            m_entries.clear();
        // The key is copied into a std::string here, because the caller's view may point at memory
        // that doesn't outlive its row.
        m_entries.emplace(std::string(text), details);
        return details;
    }

private:
    // Clearing in the middle of a load is harmless to the results: products already read hold
    // their own shared_ptr to the details.
    static constexpr std::size_t kMaxEntries = 20'000;
    struct Hash {
        using is_transparent = void;
        // Stored strings and looked-up views both hash through this overload. Together with
        // std::equal_to<> it lets find take a view without building a string.
        std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
    };

    // Guards m_entries; the StockDetails it points to are const and are read without the lock.
    std::mutex m_mutex;
    std::unordered_map<std::string, std::shared_ptr<const StockDetails>, Hash, std::equal_to<>> m_entries;
};

// One stockBuckets row, in thousandths of a unit. Until ready is true its quantity is not used,
// and the capacity only serves to tell whether a product has an assignment of its own.
struct Bucket {
    qint64 availableMilli = 0;
    qint64 capacityMilli = 0;
    bool ready = false;
};

// One row of the product read. soldOut is the manual mark alone, not the calculated result.
struct ActiveProduct {
    std::string id;
    bool soldOut = false;
    std::shared_ptr<const StockDetails> details;
};

using Buckets = std::unordered_map<std::string, Bucket>;
using Sellable = std::unordered_set<std::string>;

// Judges one recipe for a product; the caller passes the general recipe or a format's. With
// ingredients, the scarcest one sets the units left. Without any, the product's own bucket
// decides, and with no bucket either, available stays empty, meaning untracked. The reason is
// overwritten as checks proceed, so the last one to fail is the one shown.
SaleAvailability evaluate(const ActiveProduct& product, const std::vector<RecipeIngredient>& recipe,
                          const Buckets& buckets, const Sellable& sellable) {
    namespace reason = availabilityReason;
    SaleAvailability entry;
    // The mark doesn't stop the calculation: the units left are still worked out and reported, and
    // a later stock problem replaces this reason.
    const char* why = product.soldOut ? reason::markedSoldOut : nullptr;
    const auto own = buckets.find(product.id);
    if (!recipe.empty()) {
        // A product made from ingredients should not hold stock of its own as well. A bucket with
        // capacity 0 doesn't count as an assignment.
        if (own != buckets.end() && own->second.capacityMilli >= 1)
            why = reason::mixedAssignment;
        // A neutral start for the minimum. The recipe is not empty here, so at least one
        // ingredient replaces it.
        qint64 available = std::numeric_limits<qint64>::max();
        for (const RecipeIngredient& ingredient : recipe) {
            const auto bucket = buckets.find(ingredient.product);
            // Stays 0 when the ingredient can't be used, which brings the whole result down to 0
            // at most. The division is safe because parsed amounts are at least 1.
            qint64 yield = 0;
            if (bucket == buckets.end() || !bucket->second.ready)
                why = reason::ingredientUnassigned;
            else if (!sellable.contains(ingredient.product))
                why = reason::ingredientUnavailable;
            else
                yield = bucket->second.availableMilli / ingredient.milli;
            // With 2,500 available at 750 per unit the first ingredient yields 3; a second with
            // 1,000 at 500 yields 2, so 2 units can be sold.
            available = std::min(available, yield);
        }
        entry.available = available;
    } else if (own != buckets.end()) {
        if (own->second.ready) {
            // Without a recipe one unit is 1,000 thousandths, and a part unit doesn't count: 2,999
            // gives 2.
            entry.available = own->second.availableMilli / 1000;
        } else {
            // Zero rather than empty: the product is tracked, but its figure can't be used yet.
            entry.available = 0;
            why = reason::unconfirmed;
        }
    }
    // A bucket below zero never sells: it reads as none left, not as a negative count.
    if (entry.available && *entry.available < 0)
        entry.available = 0;
    // An empty optional doesn't equal 0, so an untracked product stays on sale. Any reason blocks
    // the sale, even with units left.
    entry.soldOut = product.soldOut || entry.available == 0 || why != nullptr;
    // Reached without a reason only when the count is 0, since the manual mark has already set
    // one.
    if (!why && entry.soldOut)
        why = reason::exhausted;
    if (why)
        entry.reason = QString::fromUtf8(why);
    return entry;
}

} // namespace

// Keeps the order of the input and gives either every ingredient or an exception, never a partial
// list. Null and an empty array both mean no recipe.
std::vector<RecipeIngredient> stockRecipeIngredients(const Json& value) {
    std::vector<RecipeIngredient> ingredients;
    if (value.is_null())
        return ingredients;
    // Twenty ingredients pass and twenty-one are refused. The limit also keeps the pairwise search
    // for duplicates below short.
    if (!value.is_array() || value.size() > kMaxIngredients)
        throw PosException(QStringLiteral("Hasta 20 ingredientes por escandallo."));
    ingredients.reserve(value.size());
    for (const Json& element : value) {
        // Exactly two keys here, plus finding both names below, means that an extra or misspelt
        // key is refused rather than ignored.
        if (!element.is_object() || element.size() != 2)
            refuseIngredients();
        const auto product = element.find("product");
        const auto milli = element.find("milli");
        if (product == element.end() || milli == element.end() || !product->is_string())
            refuseIngredients();
        const std::optional<qint64> amount = milliOf(*milli);
        if (!amount)
            refuseIngredients();
        std::string id = product->get<std::string>();
        // Ids are compared exactly. A repeated ingredient is refused, not added up.
        if (std::any_of(ingredients.cbegin(), ingredients.cend(),
                        [&id](const RecipeIngredient& seen) { return seen.product == id; }))
            refuseIngredients();
        ingredients.push_back({std::move(id), *amount});
    }
    return ingredients;
}

// Rebuilds the list from the parsed values, so null and an empty array both come out as an empty
// array.
Json stockRecipe(const Json& value) {
    Json recipe = Json::array();
    for (const RecipeIngredient& ingredient : stockRecipeIngredients(value))
        recipe.push_back(Json{{"product", ingredient.product}, {"milli", ingredient.milli}});
    return recipe;
}

Json ProductAvailability::toJson() const {
    const auto entry = [](const SaleAvailability& value) {
        return Json{{"soldOut", value.soldOut},
                    {"available", value.available ? Json(*value.available) : Json(nullptr)},
                    {"reason", value.reason}};
    };
    // The lambda takes the base type, so the product and its formats share one shape; the formats
    // key is added afterwards and is an empty object when there are none.
    Json json = entry(*this);
    Json formatEntries = Json::object();
    for (auto it = formats.cbegin(); it != formats.cend(); ++it)
        formatEntries[it.key().toStdString()] = entry(it.value());
    json["formats"] = std::move(formatEntries);
    return json;
}

// The session check lives in sessionRead; the calculation itself is shared with callers that
// already hold a database or transaction.
AvailabilityMap StockRecipes::saleAvailability() {
    return m_store.sessionRead(
        [this] { return StockRecipesInternal(m_store).saleAvailability(internal(m_store).database()); });
}

AvailabilityMap StockRecipesInternal::saleAvailability(SQLite::Database& executor) {
    // Two reads, everything else in memory: this runs at every reload of the main screen.
    std::vector<ActiveProduct> products;
    {
        sql::CachedStatement st(executor,
                                "SELECT id, soldOut, details FROM products WHERE active = 1 ORDER BY rowid");
        StockDetailsMemo& memo = StockDetailsMemo::instance();
        while (st->executeStep()) {
            const SQLite::Column soldOut = st->getColumn(1);
            const SQLite::Column details = st->getColumn(2);
            // A null column reads as empty details, as in Product::fromRow.
            const std::string_view text =
                details.isNull()
                    ? std::string_view("{}")
                    : std::string_view(details.getText(), static_cast<std::size_t>(details.getBytes()));
            // The id is copied and the memo copies any new text, because SQLite's column memory is
            // only valid until the next step. Only the integer 1 counts as sold out.
            products.push_back({st->getColumn(0).getString(), soldOut.isInteger() && soldOut.getInt64() == 1,
                                memo.get(text)});
        }
    }
    Buckets buckets;
    {
        sql::CachedStatement st(executor,
                                "SELECT productId, availableMilli, capacityMilli, ready FROM stockBuckets");
        while (st->executeStep()) {
            const SQLite::Column ready = st->getColumn(3);
            // Buckets of inactive products are loaded too, so a retired ingredient with a ready
            // bucket is reported as unavailable rather than unassigned.
            buckets[st->getColumn(0).getString()] = {st->getColumn(1).getInt64(), st->getColumn(2).getInt64(),
                                                     ready.isInteger() && ready.getInt64() == 1};
        }
    }
    // Built only after all products are read, since an ingredient's row may come after the product
    // that uses it. An ingredient that has merely run out stays in the set; its bucket already
    // yields 0.
    Sellable sellable;
    sellable.reserve(products.size());
    for (const ActiveProduct& product : products) {
        if (!product.soldOut)
            sellable.insert(product.id);
    }

    AvailabilityMap result;
    result.reserve(static_cast<qsizetype>(products.size()));
    for (const ActiveProduct& product : products) {
        const StockDetails& details = *product.details;
        // One refused recipe among the active products fails the whole read; no partial map is
        // returned.
        if (details.refusal)
            throw PosException(*details.refusal);
        ProductAvailability entry;
        // Assigns only the base part, leaving the formats map for the loop below.
        static_cast<SaleAvailability&>(entry) = evaluate(product, details.recipe, buckets, sellable);
        if (!details.formats.empty()) {
            bool everyFormatSoldOut = true;
            for (const StockDetails::Format& format : details.formats) {
                const SaleAvailability formatEntry =
                    evaluate(product, format.ownRecipe ? format.recipe : details.recipe, buckets, sellable);
                everyFormatSoldOut = everyFormatSoldOut && formatEntry.soldOut;
                // Formats are keyed by the text of their id, so a repeated id keeps the later
                // entry.
                entry.formats.insert(format.id, formatEntry);
            }
            // With formats, one that can be sold is enough to keep the product on sale unless it
            // is marked. Only the flag is replaced; available and reason stay as the general
            // recipe gave them.
            entry.soldOut = product.soldOut || everyFormatSoldOut;
        }
        result.insert(QString::fromStdString(product.id), std::move(entry));
    }
    return result;
}

// Works on the details about to be stored, so call it before the UPDATE. It only reads, and
// reports each problem by throwing. A malformed recipe throws too, whether in these details, in an
// ingredient or in another active product it scans.
void StockRecipesInternal::validateRecipeReferences(SQLite::Database& transaction, const QString& productId,
                                                    const Json& details) {
    const std::string self = productId.toStdString();
    // Every ingredient of the product and of its formats, in order of first appearance.
    std::vector<std::string> ingredients;
    // Amounts don't matter here. A general recipe of A and B with a format of B and C gives A, B,
    // C, so each ingredient is looked up once.
    const auto collect = [&ingredients](const Json& recipeHolder) {
        for (RecipeIngredient& ingredient : stockRecipeIngredients(recipeValue(recipeHolder))) {
            if (std::find(ingredients.cbegin(), ingredients.cend(), ingredient.product) == ingredients.cend())
                ingredients.push_back(std::move(ingredient.product));
        }
    };
    // Formats that are not a list count as none here, unlike in readStockDetails, which throws.
    const auto formatsOf = [](const Json& holder) -> const Json* {
        const Json* formats = jsonField(holder, "formats");
        return formats && formats->is_array() ? formats : nullptr;
    };
    if (details.is_object()) {
        collect(details);
        if (const Json* formats = formatsOf(details)) {
            for (const Json& format : *formats) {
                if (format.is_object() && format.contains("stockRecipe"))
                    collect(format);
            }
        }
    }
    if (std::find(ingredients.cbegin(), ingredients.cend(), self) != ingredients.cend())
        throw PosException(QStringLiteral("Un artículo no puede ser ingrediente de sí mismo."));

    // Whether stored details (or any of their formats) hold a recipe; a broken recipe refuses.
    const auto hasRecipe = [&formatsOf](const Json& stored) {
        bool any = !stockRecipeIngredients(recipeValue(stored)).empty();
        if (const Json* formats = formatsOf(stored)) {
            for (const Json& format : *formats) {
                // The recipe is parsed before any is consulted, so a broken format recipe refuses
                // even when an earlier recipe was found.
                if (format.is_object() && format.contains("stockRecipe"))
                    any = !stockRecipeIngredients(recipeValue(format)).empty() || any;
            }
        }
        return any;
    };
    // Stored details that do not read as an object hold no recipe.
    const auto storedDetails = [](const SQLite::Column& column) {
        if (column.isNull())
            return Json::object();
        Json parsed = Json::parse(column.getString(), nullptr, /*allow_exceptions=*/false);
        return parsed.is_object() ? parsed : Json::object();
    };

    for (const std::string& ingredient : ingredients) {
        sql::CachedStatement st(transaction, "SELECT details FROM products WHERE id = ? AND active = 1");
        st->bind(1, ingredient);
        if (!st->executeStep())
            throw PosException(QStringLiteral("Ingrediente retirado o inexistente."));
        // evaluate looks at an ingredient's bucket and never at its recipe, so a nested recipe
        // would have no effect on the units left.
        if (hasRecipe(storedDetails(st->getColumn(0))))
            throw PosException(
                QStringLiteral("Usa ingredientes base: no se admiten escandallos dentro de otro."));
    }
    // The remaining rules only concern products that have a recipe, so clearing one is never
    // blocked by them.
    if (ingredients.empty())
        return;

    sql::CachedStatement others(transaction,
                                "SELECT details FROM products WHERE active = 1 AND id != ? ORDER BY rowid");
    others->bind(1, self);
    // The loop above looks down at the ingredients; this one looks up at the users. If C already
    // uses B, giving B a recipe with A would make the chain C, B, A, so it is refused.
    while (others->executeStep()) {
        const Json stored = storedDetails(others->getColumn(0));
        bool namesSelf = false;
        const auto check = [&](const Json& holder) {
            for (const RecipeIngredient& entry : stockRecipeIngredients(recipeValue(holder)))
                namesSelf = namesSelf || entry.product == self;
        };
        check(stored);
        if (const Json* formats = formatsOf(stored)) {
            for (const Json& format : *formats) {
                if (format.is_object() && format.contains("stockRecipe"))
                    check(format);
            }
        }
        if (namesSelf)
            throw PosException(QStringLiteral(
                "Este artículo ya es ingrediente de otro. Conserva una receta de un solo nivel."));
    }
    // Prevents the mixed assignment that evaluate reports. Capacity 0 is allowed, matching the
    // test there.
    if (sql::integer(transaction, "SELECT 1 FROM stockBuckets WHERE productId = ? AND capacityMilli > 0",
                     productId))
        throw PosException(
            QStringLiteral("Retira primero la asignación del producto terminado desde Norvan Web."));
}

// Changes one recipe inside the stored details and leaves the other keys as they are. The recipe
// argument is normalised even with inherit, so a malformed one is refused although it would not be
// stored.
void StockRecipes::saveStockRecipe(const QString& productId, const Json& recipe,
                                   const std::optional<QString>& formatId, bool inherit,
                                   const QString& operationId) {
    if (inherit && !formatId)
        throw PosException(QStringLiteral("Solo una variante puede heredar la receta general."));
    WriteRules rules;
    rules.permission = permission::editCatalogue;
    rules.sessionChanged = QStringLiteral("La sesión cambió.");
    rules.stock = false;
    rules.operationId = operationId;
    // Declared outside both lambdas: validate fills it and the write body stores it, so validate
    // has to run first.
    Json normalised;
    // The request carries the normalised recipe, which exists only once the right was checked.
    rules.validate = [&] {
        normalised = stockRecipe(recipe);
        rules.request = Json{{"kind", "stockRecipe"},
                             {"product", productId},
                             {"format", formatId ? Json(*formatId) : Json(nullptr)},
                             {"recipe", normalised},
                             {"inherit", inherit}};
    };
    m_store.write(rules, [&](WriteScope& scope) {
        const auto stored =
            sql::row(scope.db(), "SELECT details FROM products WHERE id = ? AND active = 1", productId);
        if (!stored)
            throw PosException(QStringLiteral("Artículo no disponible."));
        Json details = parseJson(rowText(*stored, "details"));
        if (!details.is_object())
            details = Json::object();
        if (!formatId) {
            details["stockRecipe"] = normalised;
        } else {
            // Tested with contains first, because operator[] on a mutable object would add a null
            // formats key.
            Json* formats = details.contains("formats") ? &details["formats"] : nullptr;
            Json* chosen = nullptr;
            if (formats && formats->is_array()) {
                for (Json& format : *formats) {
                    // Compares JSON values, so only an id stored as a string can match; the first
                    // match is used.
                    if (format.is_object() && format.value("id", Json()) == Json(*formatId)) {
                        chosen = &format;
                        break;
                    }
                }
            }
            if (!chosen)
                throw PosException(QStringLiteral("Variante no disponible."));
            // Erasing the key makes the format follow the general recipe. Storing an empty list
            // instead would give it a recipe of its own with no ingredients.
            if (inherit)
                chosen->erase("stockRecipe");
            else
                (*chosen)["stockRecipe"] = normalised;
        }
        // Must come before the UPDATE, so that a refusal leaves the product's row unwritten.
        StockRecipesInternal(m_store).validateRecipeReferences(scope.db(), productId, details);
        sql::exec(scope.db(), "UPDATE products SET details = ? WHERE id = ?", compactJson(details),
                  productId);
        scope.audit(QStringLiteral("stockRecipeChanged"), productId,
                    QString::number(normalised.size()) +
                        QStringLiteral(" ingredientes; solo nuevas consumiciones"));
        return productId;
    });
}

} // namespace norvan
