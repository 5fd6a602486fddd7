/*
 * Checks a remote product record and upserts it as an active row. The top-level fields are checked
 * first, then each member of `details`, with helpers for reference lists, formats and happy hours.
 * The details sent are then laid over the stored ones, and the result is checked again, because
 * two halves that are valid alone can conflict once merged. The insert is the last step, after
 * every check has passed.
 */
#include "data/catalogue/stock_recipes_internal.h"
#include "data/platform/remote_catalogue_checks.h"
#include "data/platform/remote_catalogue_operations_internal.h"
#include "data/platform/remote_fields.h"
#include "data/store/sql.h"
#include "domain/pos_exception.h"

#include <algorithm>

namespace norvan {

namespace {

constexpr std::size_t kRemoteListMaximum = 30;

[[noreturn]] void refuseProductField() {
    refuse("Revisa los campos de la carta o sala.");
}

void requireProductInteger(const Json& value, qint64 minimum, qint64 maximum) {
    if (!remoteInteger(value, minimum, maximum))
        refuseProductField();
}

// A list of at most 30 entries whose members under `key` all differ (a missing one counts as null).
void requireDistinctIds(const Json& list, bool byId) {
    // With `byId` false the entries themselves are compared, as for lists of ids or days. The size
    // cap also bounds the quadratic search below.
    if (!list.is_array() || list.size() > kRemoteListMaximum)
        refuseProductField();
    std::vector<Json> seen;
    for (const Json& entry : list) {
        const Json& id = byId ? remoteField(entry, "id") : entry;
        if (std::find(seen.begin(), seen.end(), id) != seen.end())
            refuseProductField();
        seen.push_back(id);
    }
}

void checkReferenceList(const RemoteCatalogueChecks& checks, const Json& details, std::string_view key,
                        std::string_view list, bool emptyAllowed) {
    const Json& ids = remoteField(details, key);
    // Absent and null both mean there is nothing to check; an empty list is a separate case that
    // the caller decides on.
    if (ids.is_null())
        return;
    requireDistinctIds(ids, false);
    if (!emptyAllowed && ids.empty())
        refuseProductField();
    for (const Json& id : ids)
        checks.ref(list, id);
}

void checkRemoteFormats(const RemoteCatalogueChecks& checks, const Json& formats, bool askPrice) {
    requireDistinctIds(formats, true);
    // A product whose price is asked for cannot have formats, since each format carries fixed
    // prices.
    if (askPrice && !formats.empty())
        refuseProductField();
    for (const Json& format : formats) {
        RemoteCatalogueChecks::exact(format, {"id", "name", "prices", "ownPrices", "stockRecipe"},
                                     {"id", "name", "prices"});
        if (!isRemoteId(format["id"]) || !isRemoteName(format["name"], 100))
            refuseProductField();
        // A format needs a price for every tariff, like the product itself, while happy hours may
        // list only some.
        checks.prices(format["prices"], true);
        if (!remoteField(format, "ownPrices").is_null())
            RemoteCatalogueChecks::own(format["ownPrices"], format["prices"]);
    }
}

void checkRemoteHappyHours(const RemoteCatalogueChecks& checks, const Json& happyHours, const Json& formats) {
    if (!happyHours.is_array() || happyHours.size() > kRemoteListMaximum)
        refuseProductField();
    for (const Json& entry : happyHours) {
        RemoteCatalogueChecks::exact(entry, {"start", "end", "days", "prices", "formatId"},
                                     {"start", "end", "days", "prices"});
        const std::optional<qint64> start = remoteInteger(entry["start"], 0, 1'439);
        if (!start)
            refuseProductField();
        // The end must lie after the start, so an empty or backwards span is refused: start 1'320
        // allows 1'321 to 1'440. A span that wraps past 1'440 needs two entries.
        requireProductInteger(entry["end"], *start + 1, 1'440);
        const Json& days = entry["days"];
        // Days must be distinct, at least one, and from 1 to 7: [1, 1] and [] are both refused.
        requireDistinctIds(days, false);
        if (days.empty() || days.size() > 7)
            refuseProductField();
        for (const Json& day : days)
            requireProductInteger(day, 1, 7);
        // The format must be among those sent in this record. Stored formats do not count, so
        // happy hours that name a format require the formats to be sent along.
        const Json& formatId = remoteField(entry, "formatId");
        if (!formatId.is_null() && std::none_of(formats.begin(), formats.end(), [&](const Json& format) {
                return remoteField(format, "id") == formatId;
            }))
            refuseProductField();
        checks.prices(entry["prices"]);
    }
}

// Only null becomes the empty list; a value of another type passes through so that the list checks
// refuse it. The static keeps the returned reference valid.
const Json& listOrEmpty(const Json& value) {
    static const Json empty = Json::array();
    return value.is_null() ? empty : value;
}

} // namespace

void RemoteCatalogueOperationsInternal::defineProduct(SQLite::Database& transaction,
                                                      const RemoteCatalogueChecks& checks, const Json& record,
                                                      const Json* current) {
    // Stricter than the check all entities share, which asks only for id, name and active.
    // Details, position and soldOut stay optional because their stored values can be kept.
    RemoteCatalogueChecks::exact(
        record, {"id", "name", "active", "code", "family", "vat", "prices", "details", "position", "soldOut"},
        {"id", "name", "active", "code", "family", "vat", "prices"});
    const std::optional<QString> code = remoteText(record["code"]);
    // The length is measured before trimming, so surrounding spaces count towards the 40.
    if (!code || code->size() > 40)
        refuseProductField();
    const Json& vat = record["vat"];
    // The range alone would let 5 through; the second test narrows it to 0, 4, 10 or 21.
    const std::optional<qint64> vatRate = remoteInteger(vat, 0, 21);
    if (!vatRate || (*vatRate != 0 && *vatRate != 4 && *vatRate != 10 && *vatRate != 21))
        refuseProductField();
    checks.ref("families", record["family"]);
    const Json& prices = record["prices"];
    checks.prices(prices, true);

    const Json& id = record["id"];
    const QString trimmedCode = code->trimmed();
    // An empty code may be shared by many products. Others are compared trimmed and among active
    // products only, so ` 12 ` clashes with `12`.
    if (!trimmedCode.isEmpty()) {
        const Json& products = checks.rows("products");
        if (std::any_of(products.begin(), products.end(), [&](const Json& product) {
                return RemoteCatalogueChecks::isActive(product) && remoteField(product, "id") != id &&
                       remoteText(remoteField(product, "code")).value_or(QString()).trimmed() == trimmedCode;
            }))
            refuse("Este código ya pertenece a otro artículo.");
    }
    if (record.contains("position"))
        requireProductInteger(record["position"], 0, 100'000);
    if (record.contains("soldOut"))
        requireProductInteger(record["soldOut"], 0, 1);

    const Json details = record.contains("details") ? record["details"] : Json::object();
    RemoteCatalogueChecks::exact(details,
                                 {"allergens", "groups", "destinations", "course", "favorite", "askPrice",
                                  "color", "ownPrices", "formats", "happyHours", "stockRecipe"});
    if (!remoteField(details, "allergens").is_null())
        RemoteCatalogueChecks::allergy(details["allergens"]);
    // An empty list is fine for groups but not for destinations, where a product must name at
    // least one or leave the key out.
    checkReferenceList(checks, details, "groups", "modifiers", true);
    checkReferenceList(checks, details, "destinations", "destinations", false);
    if (const Json& course = remoteField(details, "course"); !course.is_null())
        requireProductInteger(course, 0, 20);
    for (const char* flag : {"favorite", "askPrice"}) {
        if (const Json& value = remoteField(details, flag); !value.is_null() && !value.is_boolean())
            refuseProductField();
    }
    if (const Json& color = remoteField(details, "color"); !color.is_null())
        requireProductInteger(color, 0, 0xFFFFFFFF);
    if (const Json& ownPrices = remoteField(details, "ownPrices"); !ownPrices.is_null())
        RemoteCatalogueChecks::own(ownPrices, prices);
    const Json& formats = listOrEmpty(remoteField(details, "formats"));
    // Sees only the askPrice and formats sent together; a clash with a stored value is caught
    // after the merge.
    checkRemoteFormats(checks, formats, remoteField(details, "askPrice") == true);
    checkRemoteHappyHours(checks, listOrEmpty(remoteField(details, "happyHours")), formats);

    // What the record omits keeps its stored value; what it sends, null included, replaces it.
    const Json& storedDetails = current ? remoteField(*current, "details") : Json::object();
    // The merge is shallow: stored {"course": 2, "color": 5} with {"color": null} sent gives
    // {"course": 2, "color": null}, and a sent `formats` list replaces the stored one whole.
    Json merged = storedDetails.is_object() ? storedDetails : Json::object();
    for (const auto& [key, value] : details.items())
        merged[key] = value;
    // Whatever list was sent or stored is replaced by the keys of `prices`: {"barra": 250,
    // "salon": 270} yields ["barra", "salon"]. As prices are complete, every snapshot tariff is in
    // it.
    Json ownPrices = Json::array();
    for (const auto& [tariff, cents] : prices.items())
        ownPrices.push_back(tariff);
    merged["ownPrices"] = std::move(ownPrices);
    // The terminal's own save refuses an asked price with variants: the merge must not make one.
    const Json& mergedFormats = remoteField(merged, "formats");
    if (remoteField(merged, "askPrice") == true && mergedFormats.is_array() && !mergedFormats.empty())
        refuseProductField();

    const QString productId = *remoteText(id);
    // Given the merged details, as those are what will be stored, including recipes the record did
    // not send.
    StockRecipesInternal(m_store).validateRecipeReferences(transaction, productId, merged);

    const Json& storedFormats = remoteField(storedDetails, "formats");
    // Because a sent list replaces the stored formats whole, a format that leaves out its stored
    // recipe would lose it silently, so that is refused. Sending the key, even as null, passes
    // this test, and so does removing the format altogether.
    if (mergedFormats.is_array() && storedFormats.is_array()) {
        for (const Json& format : mergedFormats) {
            const auto stored =
                std::find_if(storedFormats.begin(), storedFormats.end(), [&](const Json& candidate) {
                    return remoteField(candidate, "id") == remoteField(format, "id");
                });
            if (stored != storedFormats.end() && stored->is_object() && stored->contains("stockRecipe") &&
                !(format.is_object() && format.contains("stockRecipe")))
                refuse("Conserva el escandallo de la variante.");
        }
    }

    // Dereferenced without an end test because ref has already found this family in the same list.
    const Json& family = [&]() -> const Json& {
        const Json& families = checks.rows("families");
        return *std::find_if(families.begin(), families.end(),
                             [&](const Json& entry) { return remoteField(entry, "id") == record["family"]; });
    }();
    // The record's value, else the stored one, else 0.
    const auto kept = [&](const char* key) {
        // Omitting a key must not reset it: a product stored with soldOut 1 stays at 1 when the
        // record does not mention it. A new product, or a number that does not fit, gets 0.
        const WholeNumber number = jsonWholeNumber(record.contains(key) ? record[key]
                                                   : current            ? remoteField(*current, key)
                                                                        : Json());
        return number.fits ? number.value : 0;
    };
    // The destination column is copied from the family at this moment; the record cannot set it,
    // and its own `destinations` list stays inside the details.
    sql::exec(
        transaction,
        "INSERT INTO products(id, name, active, code, family, vat, prices, details, destination, position, "
        "soldOut) VALUES (?, ?, 1, ?, ?, ?, ?, ?, ?, ?, ?) "
        "ON CONFLICT(id) DO UPDATE SET name = excluded.name, active = 1, code = excluded.code, "
        "family = excluded.family, vat = excluded.vat, prices = excluded.prices, details = excluded.details, "
        "destination = excluded.destination, position = excluded.position, soldOut = excluded.soldOut",
        productId, remoteText(record["name"])->trimmed(), trimmedCode, *remoteText(record["family"]),
        *vatRate, compactJson(prices), compactJson(merged),
        remoteText(remoteField(family, "destination")).value_or(QString()), kept("position"),
        kept("soldOut"));
}

} // namespace norvan
