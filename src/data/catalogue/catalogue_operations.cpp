// Catalogue reads, product details and saving products.
#include "data/catalogue/catalogue_operations.h"
#include "data/catalogue/catalogue_operations_internal.h"
#include "data/catalogue/stock_recipes_internal.h"
#include "data/store/pos_store_internal.h"

#include "data/catalogue/catalogue_config.h"
#include "data/catalogue/stock_recipes.h"
#include "data/settings/tpv_operations.h"
#include "data/settings/tpv_options.h"
#include "data/store/cached_statement.h"
#include "data/store/column_read.h"
#include "data/store/pos_store.h"
#include "data/store/sql.h"
#include "data/store/write_scope.h"
#include "domain/ids.h"
#include "domain/json_fields.h"
#include "domain/product_details.h"
#include "domain/search_key.h"

#include <QSet>
#include <algorithm>
#include <limits>

namespace norvan {

namespace {

// Inclusive limit in cents, so the highest accepted price is 100,000.00 and 10,000,001 is refused.
constexpr qint64 kMaxPriceCents = 10'000'000;
constexpr qint64 kMaxCourse = 20;
// A slot's end may equal this value, which stands for midnight at the close of the day; its start
// stays below it because the end must be greater.
constexpr qint64 kMinutesPerDay = 1440;
// Every saved product must carry a price under each of these keys; further tariffs may be present
// beside them.
const char* const kBaseTariffs[] = {"barra", "salon", "terraza"};

// A JSON whole number that fits in 64 bits signed; none for anything else (1.0 included).
std::optional<qint64> wholeNumber(const Json& value) {
    // Unsigned values go first because is_number_integer() is also true for them, and reading one
    // above the signed maximum as qint64 would change its value. 9223372036854775808 therefore
    // gives none instead of a negative number.
    if (value.is_number_unsigned())
        return value.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<qint64>::max())
                   ? std::optional<qint64>(static_cast<qint64>(value.get<std::uint64_t>()))
                   : std::nullopt;
    if (value.is_number_integer())
        return value.get<qint64>();
    return std::nullopt;
}

// The value of a key, null when absent.
const Json& valueOf(const Json& object, const char* key) {
    // Shared by all callers so that a reference can be returned for a missing key. An absent key
    // and an explicit null look the same to callers. Otherwise the reference points into the
    // object passed in, which must outlive it.
    static const Json none;
    const auto found = object.find(key);
    return found == object.end() ? none : *found;
}

// Every element of a list of ids is a text found among the known ids.
bool idsKnown(const Json& list, const QSet<QString>& known) {
    // An empty list passes, since no element fails the test below; a caller that needs at least
    // one id has to check that itself.
    if (!list.is_array())
        return false;
    return std::all_of(list.cbegin(), list.cend(), [&known](const Json& id) {
        return id.is_string() && known.contains(toQString(id.get<std::string>()));
    });
}

QSet<QString> idsOf(const QList<Json>& configurations) {
    QSet<QString> ids;
    for (const Json& configuration : configurations)
        ids.insert(jsonTextForm(valueOf(configuration, "id")));
    return ids;
}

// Refuses unless the formats are a list of objects, each with a non-empty text id not seen earlier
// in the list, a name that is not blank and valid prices. Null is refused too, so the caller skips
// this check when there are no formats.
void checkFormats(const Json& formats) {
    static const char* const duplicated = "Revisa los formatos; no pueden duplicarse.";
    if (!formats.is_array())
        refuse(duplicated);
    QSet<QString> seen;
    for (const Json& format : formats) {
        if (!format.is_object())
            refuse(duplicated);
        // The key is tested first because operator[] on a const object must not be used with a
        // missing key. The recipe is read only for its checks; the result is dropped.
        if (format.contains("stockRecipe"))
            stockRecipeIngredients(format["stockRecipe"]);
        const Json& id = valueOf(format, "id");
        const Json& name = valueOf(format, "name");
        if (!id.is_string() || !name.is_string())
            refuse(duplicated);
        const QString formatId = toQString(id.get<std::string>());
        // Ids are compared exactly, without trimming, while the name is trimmed only to detect a
        // blank one. Uniqueness rests on the id alone.
        if (formatId.isEmpty() || toQString(name.get<std::string>()).trimmed().isEmpty() ||
            seen.contains(formatId))
            refuse(duplicated);
        seen.insert(formatId);
        CatalogueOperations::checkPrices(valueOf(format, "prices"));
    }
}

// Slots are in minutes from midnight and must lie within one day. 22:00 to 02:00 would be 1320 to
// 120 and is refused because the end is not after the start; it has to be entered as 1320 to 1440
// and 0 to 120.
void checkHappyHours(const Json& slots) {
    static const char* const invalid = "Franja horaria inválida; divide las franjas que cruzan medianoche.";
    if (!slots.is_array())
        refuse(invalid);
    for (const Json& slot : slots) {
        if (!slot.is_object())
            refuse(invalid);
        const std::optional<qint64> start = wholeNumber(valueOf(slot, "start"));
        const std::optional<qint64> end = wholeNumber(valueOf(slot, "end"));
        const Json& days = valueOf(slot, "days");
        const bool daysValid =
            days.is_array() && std::all_of(days.cbegin(), days.cend(), [](const Json& day) {
                const std::optional<qint64> weekday = wholeNumber(day);
                return weekday && *weekday >= 1 && *weekday <= 7;
            });
        // The tests for missing numbers come first, so that the comparisons never dereference an
        // empty optional.
        if (!start || !end || *start < 0 || *end > kMinutesPerDay || *end <= *start || !daysValid)
            refuse(invalid);
        CatalogueOperations::checkPrices(valueOf(slot, "prices"));
    }
}

} // namespace

// --- Catalogue reads ---------------------------------------------------------------------------------

QList<Product> CatalogueOperations::products() {
    // Straight from the statement into records: every reload of the main screen reads them all.
    QList<Product> result;
    // The columns are read below by index, so a change to this list must be matched there. The
    // family column holds an id, so products group by family id within a position, not by family
    // name.
    sql::CachedStatement st(
        internal(m_store).database(),
        "SELECT id, name, family, destination, vat, prices, details, soldOut, code, position "
        "FROM products WHERE active = 1 ORDER BY position, family, name");
    while (st->executeStep()) {
        Product& product = result.emplace_back();
        product.id = sql::columnText(st->getColumn(0));
        product.name = sql::columnText(st->getColumn(1));
        product.family = sql::columnText(st->getColumn(2));
        product.destination = sql::columnText(st->getColumn(3));
        product.vat = sql::columnInteger(st->getColumn(4));
        product.prices = sql::columnJsonObject(st->getColumn(5));
        product.details = sql::columnJsonObjectOr(st->getColumn(6));
        product.soldOut = sql::columnFlag(st->getColumn(7));
        product.code = sql::columnTextOr(st->getColumn(8));
        product.position = sql::columnIntegerOr(st->getColumn(9), 0);
    }
    return result;
}

QList<Family> CatalogueOperations::families() {
    QList<Family> result;
    for (const Row& row : sql::rows(internal(m_store).database(),
                                    "SELECT id, name, destination, color, position, active FROM families "
                                    "WHERE active = 1 ORDER BY position, name"))
        result.append({rowText(row, "id"), rowText(row, "name"), rowText(row, "destination"),
                       rowInteger(row, "color"), rowInteger(row, "position"), rowFlag(row, "active")});
    // Values other than the two tested below leave the order of the query, by position and then
    // name.
    const QString order = TpvOperations(m_store).tpvText(option::ordenFamilias);
    if (order == QLatin1String("az") || order == QLatin1String("za")) {
        const bool ascending = order == QLatin1String("az");
        const auto key = [](const Family& family) { return searchKey(family.name); };
        // A stable sort keeps the query's order between families whose folded names are equal.
        // Descending order swaps the operands instead of negating the result, because equal keys
        // must compare false both ways for the sort to be valid.
        std::stable_sort(result.begin(), result.end(), [&](const Family& a, const Family& b) {
            return ascending ? key(a) < key(b) : key(b) < key(a);
        });
    }
    return result;
}

qint64 CatalogueOperations::catalogueRevision() {
    // No row yet: nothing in the catalogue was written since the table was made.
    sql::CachedStatement st(internal(m_store).database(),
                            "SELECT revision FROM catalogueRevision WHERE id = 1");
    return st->executeStep() ? sql::columnInteger(st->getColumn(0)) : 0;
}

// --- Product details ---------------------------------------------------------------------------------

void CatalogueOperations::checkPrices(const Json& prices) {
    // An empty object passes; saveCatalogueProduct separately demands the base tariffs. A price
    // written as 2.0 fails because wholeNumber accepts integers only.
    const bool valid =
        prices.is_object() && std::all_of(prices.cbegin(), prices.cend(), [](const Json& cents) {
            const std::optional<qint64> value = wholeNumber(cents);
            return value && *value >= 0 && *value <= kMaxPriceCents;
        });
    if (!valid)
        refuse("Los precios deben ser céntimos enteros positivos.");
}

void CatalogueOperations::checkAllergens(const Json& allergens) {
    if (allergens.is_null())
        return;
    const bool valid =
        allergens.is_array() && std::all_of(allergens.cbegin(), allergens.cend(), [](const Json& a) {
            return a.is_string() && isAllergenLabel(toQString(a.get<std::string>()));
        });
    if (!valid)
        refuse("Selecciona alérgenos de la lista.");
}

void CatalogueOperations::validateProductDetails(const Json& details) {
    CatalogueOperationsInternal(m_store).validateProductDetails(details, internal(m_store).database());
}

// Stops at the first failed check, so the order here decides which sentence the user sees. The
// configurations are read through the connection passed in.
void CatalogueOperationsInternal::validateProductDetails(const Json& details, SQLite::Database& executor) {
    if (!details.is_object())
        refuse("Datos del artículo no válidos.");
    stockRecipeIngredients(valueOf(details, "stockRecipe"));
    CatalogueOperations::checkAllergens(valueOf(details, "allergens"));

    // Unlike the other optional fields here, an explicit null is refused, since the key is present
    // and its value is not a boolean.
    if (details.contains("askPrice") && !details["askPrice"].is_boolean())
        refuse("Valor de «Pide precio» no válido.");
    const Json& formats = valueOf(details, "formats");
    // A null or empty list of formats counts as no variants and may accompany an asked price.
    if (isExactlyTrue(details, "askPrice") && !formats.is_null() && !(formats.is_array() && formats.empty()))
        refuse("Un artículo que pide precio no lleva variantes. Quítalas antes.");

    const QSet<QString> groupIds =
        idsOf(configurations(QString::fromLatin1(catalogueKind::modifier), executor));
    const QSet<QString> destinationIds =
        idsOf(configurations(QString::fromLatin1(catalogueKind::destination), executor));
    const Json& destinations = valueOf(details, "destinations");
    // Leaving destinations out is allowed, but an empty list is not; it needs its own test because
    // idsKnown would accept it. An empty list of groups is accepted.
    if (destinations.is_array() && destinations.empty())
        refuse("Selecciona al menos un destino de preparación.");
    const Json& groups = valueOf(details, "groups");
    if ((!groups.is_null() && !idsKnown(groups, groupIds)) ||
        (!destinations.is_null() && !idsKnown(destinations, destinationIds)))
        refuse("Revisa grupos y destinos.");

    if (const Json* course = jsonField(details, "course")) {
        const std::optional<qint64> value = wholeNumber(*course);
        if (!value || *value < 0 || *value > kMaxCourse)
            refuse("Pase no válido.");
    }
    if (!formats.is_null())
        checkFormats(formats);
    if (const Json& slots = valueOf(details, "happyHours"); !slots.is_null())
        checkHappyHours(slots);
}

// --- Saving products ---------------------------------------------------------------------------------

WriteRules CatalogueOperations::editRules(const QString& permission, const QString& changed) const {
    // The session is captured when this is called, so call it after the permission check and
    // before the write begins.
    WriteRules rules;
    rules.captured = m_store.captureSession();
    rules.permission = permission;
    rules.sessionChanged = changed;
    rules.sessionCheck = WriteRules::SessionCheck::person;
    rules.lostRightIsSessionChange = true;
    return rules;
}

QString CatalogueOperations::saveCatalogueProduct(const QString& familyId, const QString& name,
                                                  const Json& prices, qint64 vat,
                                                  const CatalogueProductSave& options) {
    const QString permission = permission::editCatalogue;
    // Comes before any validation, so someone without the right gets that refusal and not one
    // about the fields.
    m_store.requirePermission(permission);
    const Json& details = options.details;
    checkPrices(prices);
    // The object and allergen checks run again inside validateProductDetails; made here, they are
    // reported ahead of a missing name, VAT rate or tariff.
    if (!details.is_object())
        refuse("Datos del artículo no válidos.");
    CatalogueOperations::checkAllergens(valueOf(details, "allergens"));

    const QString trimmedName = name.trimmed();
    const bool baseTariffs = std::all_of(std::begin(kBaseTariffs), std::end(kBaseTariffs),
                                         [&prices](const char* tariff) { return prices.contains(tariff); });
    if (trimmedName.isEmpty() || (vat != 0 && vat != 4 && vat != 10 && vat != 21) || !baseTariffs)
        refuse("Completa artículo, IVA y las tarifas originales.");
    validateProductDetails(details);

    // Fixed before the transaction so that the recipe check can refuse a product that is its own
    // ingredient.
    const QString id = options.id.value_or(newId());
    const QString code = options.code.trimmed();
    const QString changed = QStringLiteral("El empleado ha cambiado. Vuelve a guardar.");
    // The checks that depend on stored products and families run inside the transaction, together
    // with the write they protect. A refusal in here leaves the database unchanged.
    m_store.write(editRules(permission, changed), [&](WriteScope& scope) {
        SQLite::Database& db = scope.db();
        StockRecipesInternal(m_store).validateRecipeReferences(db, id, details);
        // The product takes its family's current destination, so moving it to another family
        // changes this too. An archived or unknown family yields none.
        const std::optional<QString> destination =
            sql::text(db, "SELECT destination FROM families WHERE id = ? AND active = 1", familyId);
        if (!destination)
            refuse("La familia ya no está disponible.");
        // Products without a code do not clash with each other. The product's own row is excluded
        // so that it can be saved again with the same code, and codes of archived products are
        // free for reuse.
        if (!code.isEmpty() &&
            sql::integer(db, "SELECT 1 FROM products WHERE code = ? AND active = 1 AND id != ? LIMIT 1", code,
                         id))
            refuse("El código o PLU ya existe.");

        const QString pricesText = compactJson(prices);
        const QString detailsText = compactJson(details);
        // Tests options.id because the local id is always set by now, freshly made for a new
        // product.
        if (!options.id) {
            sql::exec(
                db,
                "INSERT INTO products(id, name, family, destination, vat, prices, details, code, position, "
                "active) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, 1)",
                id, trimmedName, familyId, *destination, vat, pricesText, detailsText, code,
                options.position);
        } else if (sql::exec(
                       db,
                       "UPDATE products SET name = ?, family = ?, destination = ?, vat = ?, prices = ?, "
                       "details = ?, code = ?, position = ? WHERE id = ? AND active = 1",
                       trimmedName, familyId, *destination, vat, pricesText, detailsText, code,
                       options.position, id) != 1) {
            // Reached when no active row has this id: an archived or unknown product is refused,
            // not created or revived.
            refuse("Artículo no disponible.");
        }
        scope.audit(QStringLiteral("productSaved"), id, trimmedName);
    });
    return id;
}

} // namespace norvan
