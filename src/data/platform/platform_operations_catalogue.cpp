/*
 * Applies the remote changes to products, families, prices and stock, inside the transaction and
 * savepoint that applyRemoteChange works in. A definition or archive command passes its id and
 * shape checks in applyPlatformCatalogue, then goes to one of three helpers; prices and
 * withdrawals arrive straight from the dispatcher. Bad input ends in refuse and unusable stored
 * JSON in a FormatError, and the dispatcher records both as a rejection. The product and family
 * helpers check the whole patch before they write, and prices are merged into the stored JSON, so
 * tariffs and details that the patch does not name survive.
 */
#include "data/catalogue/catalogue_config.h"
#include "data/catalogue/catalogue_operations.h"
#include "data/catalogue/catalogue_operations_internal.h"
#include "data/platform/platform_operations_internal.h"
#include "data/platform/remote_fields.h"
#include "data/store/pos_store.h"
#include "data/store/sql.h"
#include "domain/format_error.h"
#include "domain/pos_exception.h"
#include "domain/row.h"
#include "domain/search_key.h"

#include <QStringList>
#include <algorithm>
#include <limits>
#include <string_view>
#include <vector>

namespace norvan {

namespace {

// In cents, so 100'000'000 stands for 1,000,000.00.
constexpr qint64 kRemotePriceCeiling = 100'000'000;
constexpr qsizetype kRecordNameLength = 100;
constexpr qsizetype kProductCodeLength = 40;
// Used on INSERT alone; redefining an existing family leaves its stored colour as it is.
constexpr qint64 kNewFamilyColor = 4281559205;

using RecordKeys = std::vector<std::string_view>;

// A value of the wrong type met in what is stored, not in what was sent.
[[noreturn]] void storedValueUnusable() {
    throw FormatError(QStringLiteral("Datos remotos no válidos; no se ha guardado el cambio."));
}

// Text that parses to an array, a number or null is refused too, because the callers go on to
// assign members by name.
Json storedObject(const QString& text) {
    Json value = parseJson(text);
    if (!value.is_object())
        storedValueUnusable();
    return value;
}

// Appends the tariff to the product's own-price list when it is not there yet.
void ownPrice(Json& details, const std::string& tariff) {
    // Indexing a missing member creates it as null, which the next step turns into an empty list.
    // Any other type is refused rather than overwritten.
    Json& own = details["ownPrices"];
    if (own.is_null())
        own = Json::array();
    if (!own.is_array())
        storedValueUnusable();
    // With ["barra"] stored, adding "barra" changes nothing and adding "salon" gives
    // ["barra","salon"].
    if (std::find(own.begin(), own.end(), tariff) == own.end())
        own.push_back(tariff);
}

// The built-in tariffs and every tariff configuration, active or not.
QStringList tariffIds(SQLite::Database& db) {
    QStringList ids = {QStringLiteral("barra"), QStringLiteral("salon"), QStringLiteral("terraza")};
    for (const Row& row :
         sql::rows(db, "SELECT id FROM catalogueConfigs WHERE kind = 'tariff' ORDER BY id")) {
        const QString id = rowText(row, "id");
        // A configuration stored under a built-in id must not count twice: defineProduct compares
        // the size of this list with the number of prices sent.
        if (!ids.contains(id))
            ids.append(id);
    }
    return ids;
}

bool isTariffId(const QStringList& tariffs, const std::string& key) {
    return tariffs.contains(QString::fromStdString(key));
}

// Ids of records made remotely, without the catalogue's internal ones.
bool isPlatformRecordId(const Json& value) {
    // The id check comes first because get_ref below throws on a value that is not a string.
    if (!isRemoteId(value))
        return false;
    const std::string& id = value.get_ref<const std::string&>();
    // rfind with position 0 is a prefix test: "__x" is refused, while "a__b" passes.
    return id != "varios" && id != "norvan-varios" && id.rfind("__", 0) != 0;
}

// Text that is not empty and at most `maximum` long once trimmed.
std::optional<QString> trimmedText(const Json& value, qsizetype maximum, bool emptyAllowed = false) {
    const std::optional<QString> text = remoteText(value);
    if (!text)
        return std::nullopt;
    const QString trimmed = text->trimmed();
    // The length is measured after trimming and in UTF-16 units, so surrounding blanks never make
    // a name too long, and a name of blanks alone counts as empty.
    if (trimmed.size() > maximum || (!emptyAllowed && trimmed.isEmpty()))
        return std::nullopt;
    return trimmed;
}

// Creates, changes or reactivates a family. The const lookups in the patch need their members to
// exist, which is why applyPlatformCatalogue checks the shape before calling this.
void defineFamily(PosStore& store, SQLite::Database& db, const Json& patch) {
    const QString id = toQString(patch["id"].get_ref<const std::string&>());
    const std::optional<QString> name = trimmedText(patch["name"], kRecordNameLength);
    const Json& destination = patch["destination"];
    // Stays false when the destination is not a valid id or matches none of the listed
    // destinations; both cases end in the same refusal as a bad name.
    bool known = false;
    if (isRemoteId(destination)) {
        for (const Json& entry : CatalogueOperationsInternal(store).configurations(
                 QString::fromLatin1(catalogueKind::destination), db))
            known = known || remoteField(entry, "id") == destination;
    }
    if (!name || !known)
        refuse("Revisa nombre y destino de la familia.");
    const QString key = searchKey(*name);
    // Names are compared by search key against the other active families. The family's own row is
    // left out, so it can be saved again under its own name, and an archived family does not block
    // a name.
    for (const Row& other : sql::rows(db, "SELECT name FROM families WHERE active = 1 AND id != ?", id)) {
        if (searchKey(rowText(other, "name")) == key)
            refuse("Esta familia ya existe.");
    }
    const QString target = toQString(destination.get_ref<const std::string&>());
    // Update first, insert only when no row has this id. SQLite counts a matched row even if its
    // values stay the same, so resending identical data does not fall through to the INSERT. An
    // update keeps the colour and position.
    if (sql::exec(db, "UPDATE families SET name = ?, destination = ?, active = 1 WHERE id = ?", *name, target,
                  id) == 0)
        sql::exec(
            db,
            "INSERT INTO families(id, name, destination, active, color, position) VALUES (?, ?, ?, 1, ?, 0)",
            id, *name, target, kNewFamilyColor);
}

void archiveProduct(SQLite::Database& db, const Json& patch) {
    const QString id = toQString(patch["id"].get_ref<const std::string&>());
    if (!sql::integer(db, "SELECT 1 FROM products WHERE id = ?", id))
        refuse("El artículo ya no existe.");
    // The row stays in the table, merely inactive. A product already archived is accepted without
    // writing anything.
    sql::exec(db, "UPDATE products SET active = 0 WHERE id = ? AND active != 0", id);
}

// Creates, changes or reactivates a product from a complete definition. All refusals come before
// the one write at the end.
void defineProduct(SQLite::Database& db, const Json& patch) {
    const QString id = toQString(patch["id"].get_ref<const std::string&>());
    const std::optional<QString> name = trimmedText(patch["name"], kRecordNameLength);
    const std::optional<QString> code = trimmedText(patch["code"], kProductCodeLength, true);
    const std::optional<qint64> vat = remoteInteger(patch["vat"], 0, 21);
    const Json& prices = patch["prices"];
    // The range alone is not enough: a rate of 12 lies between 0 and 21 but is refused here, since
    // just 0, 4, 10 and 21 are accepted.
    if (!name || !code || !vat || (*vat != 0 && *vat != 4 && *vat != 10 && *vat != 21) || !prices.is_object())
        refuse("Revisa artículo, IVA y precios.");

    const std::optional<QString> family = remoteText(patch["family"]);
    const auto familyRow =
        family ? sql::row(db, "SELECT destination FROM families WHERE id = ? AND active = 1", *family)
               : std::nullopt;
    if (!familyRow)
        refuse("Familia no disponible.");
    // An empty code may be shared by many products. Any other must be unique among active
    // products, so the code of an archived one can be used again.
    if (!code->isEmpty() &&
        sql::integer(db, "SELECT 1 FROM products WHERE code = ? AND active = 1 AND id != ?", *code, id))
        refuse("El código ya está en uso.");

    CatalogueOperations::checkPrices(prices);
    const QStringList tariffs = tariffIds(db);
    // Object keys are unique, so an equal count with every key known means exactly the full set.
    // With four tariffs, three prices fail on the count, and four prices with one unknown key fail
    // in the loop.
    bool complete = static_cast<qsizetype>(prices.size()) == tariffs.size();
    for (const auto& [tariff, cents] : prices.items())
        complete = complete && isTariffId(tariffs, tariff);
    if (!complete)
        refuse("Completa las tarifas del artículo.");

    // Starting from the stored JSON keeps prices of tariffs no longer listed and the other members
    // of details; a new product starts from two empty objects.
    const auto current = sql::row(db, "SELECT prices, details FROM products WHERE id = ?", id);
    Json storedPrices = current ? storedObject(rowText(*current, "prices")) : Json::object();
    Json details = current ? storedObject(rowText(*current, "details")) : Json::object();
    for (const auto& [tariff, cents] : prices.items()) {
        storedPrices[tariff] = *remoteInteger(cents, 0, kRemotePriceCeiling);
        ownPrice(details, tariff);
    }
    // Copied from the family row; the patch has no destination field of its own.
    const QString destination = rowText(*familyRow, "destination");
    if (current)
        sql::exec(db,
                  "UPDATE products SET name = ?, code = ?, family = ?, destination = ?, vat = ?, prices = ?, "
                  "details = ?, active = 1 WHERE id = ?",
                  *name, *code, *family, destination, *vat, compactJson(storedPrices), compactJson(details),
                  id);
    else
        sql::exec(db,
                  "INSERT INTO products(id, name, code, family, destination, vat, prices, details, active, "
                  "position) "
                  "VALUES (?, ?, ?, ?, ?, ?, ?, ?, 1, 0)",
                  id, *name, *code, *family, destination, *vat, compactJson(storedPrices),
                  compactJson(details));
}

} // namespace

void PlatformOperationsInternal::applyPlatformCatalogue(SQLite::Database& transaction, const Json& command) {
    const Json& kind = remoteField(command, "kind");
    const Json& patch = remoteField(command, "patch");
    if (!isPlatformRecordId(remoteField(patch, "id")))
        refuse("Cambio remoto incompleto o registro interno.");
    // An archive command carries the id and nothing else; the two definitions replace this list.
    RecordKeys keys = {"id"};
    if (kind == "productDefinition")
        keys = {"id", "name", "code", "family", "vat", "prices"};
    else if (kind == "familyDefinition")
        keys = {"id", "name", "destination"};
    if (!hasRemoteShape(patch, keys, keys))
        refuse("Campos remotos no permitidos.");

    // The last branch takes any remaining kind as an archive. That holds because the dispatcher
    // sends just three kinds here; a new kind routed this way needs its own branch.
    if (kind == "productDefinition")
        defineProduct(transaction, patch);
    else if (kind == "familyDefinition")
        defineFamily(m_store, transaction, patch);
    else
        archiveProduct(transaction, patch);
}

// Unlike defineProduct, this takes any non-empty subset of the tariffs and changes nothing but
// prices and the own-price list.
void PlatformOperationsInternal::applyProductPrices(SQLite::Database& transaction, const Json& patch) {
    const std::optional<QString> productId = remoteText(remoteField(patch, "productId"));
    const Json& prices = remoteField(patch, "prices");
    if (!productId || !prices.is_object())
        refuse("Precios remotos incompletos.");
    const auto product =
        sql::row(transaction, "SELECT prices, details FROM products WHERE id = ?", *productId);
    const QStringList tariffs = tariffIds(transaction);
    bool valid = product.has_value() && !prices.empty();
    // Every price is checked before any is merged, and this check is what lets the loop below
    // dereference remoteInteger.
    for (const auto& [tariff, cents] : prices.items())
        valid = valid && isTariffId(tariffs, tariff) && remoteInteger(cents, 0, kRemotePriceCeiling);
    if (!valid)
        refuse("Revisa el artículo, sus tarifas y los precios publicados.");

    Json storedPrices = storedObject(rowText(*product, "prices"));
    Json details = storedObject(rowText(*product, "details"));
    for (const auto& [tariff, cents] : prices.items()) {
        // With {"barra":100,"salon":120} stored, a patch of {"salon":150} leaves barra at 100 and
        // sets salon to 150.
        storedPrices[tariff] = *remoteInteger(cents, 0, kRemotePriceCeiling);
        ownPrice(details, tariff);
    }
    sql::exec(transaction, "UPDATE products SET prices = ?, details = ? WHERE id = ?",
              compactJson(storedPrices), compactJson(details), *productId);
}

void PlatformOperationsInternal::applyStockWithdrawal(SQLite::Database& transaction, const Json& patch,
                                                      const QString& commandId) {
    static const RecordKeys keys = {"id", "quantityMilli"};
    const std::optional<QString> productId = remoteText(remoteField(patch, "id"));
    // The minimum of 1 matters: zero would journal an empty movement, and a negative quantity
    // would add stock through the subtraction below.
    const std::optional<qint64> quantity =
        remoteInteger(remoteField(patch, "quantityMilli"), 1, std::numeric_limits<qint64>::max());
    if (!hasRemoteShape(patch, keys, keys) || !productId || !quantity)
        refuse("Retirada remota no válida.");
    // Only units the terminal holds confirmed and unreserved leave.
    if (sql::exec(transaction,
                  "UPDATE stockBuckets SET availableMilli = availableMilli - ? "
                  "WHERE productId = ? AND ready = 1 AND availableMilli >= ?",
                  *quantity, *productId, *quantity) != 1)
        refuse("No hay unidades sin reservar para esta retirada.");
    // Reached only when exactly one bucket row was reduced: with 5000 available, a withdrawal of
    // 2000 leaves 3000 and is journalled as -2000. The command id fills the lineId column, which
    // ties the movement to its command.
    sql::exec(transaction, "INSERT INTO stockJournal(productId, deltaMilli, lineId, at) VALUES (?, ?, ?, ?)",
              *productId, -*quantity, commandId, m_store.now());
}

} // namespace norvan
