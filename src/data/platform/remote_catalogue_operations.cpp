/*
 * Applies one {entity, record} patch to the catalogue or floor tables within the caller's
 * transaction. The entry point picks the entity's spec, reads a configuration snapshot through
 * that transaction, checks the members common to all records, and then either archives the
 * existing entry or passes the record to the define function of its entity. Those functions check
 * the remaining fields and upsert the row as active. Tariffs, destinations and modifiers share the
 * catalogueConfigs table, told apart by `kind`, while the other entities have tables of their own.
 * References and names are checked against the snapshot, but open accounts are looked up in the
 * database.
 */
#include "data/platform/remote_catalogue_operations_internal.h"

#include "data/platform/platform_operations_internal.h"
#include "data/platform/remote_catalogue_checks.h"
#include "data/platform/remote_fields.h"
#include "data/store/pos_store_internal.h"
#include "data/store/sql.h"
#include "domain/format_error.h"
#include "domain/pos_exception.h"
#include "domain/search_key.h"

#include <algorithm>
#include <array>

namespace norvan {

namespace {

enum class RemoteEntity { product, family, tariff, destination, modifier, room, table };

struct RemoteEntitySpec {
    RemoteEntity entity;
    // Matched against the patch's `entity`, and also the `kind` that archiving uses in
    // catalogueConfigs, so it must equal the literal each define function passes to
    // writeConfiguration.
    const char* name;
    const char* list; // of the configuration snapshot
    // The keys a record may carry, not those it must: the define functions demand the rest,
    // because an archiving record needs only id, name and active.
    RemoteCatalogueChecks::Keys keys;
};

const std::array<RemoteEntitySpec, 7>& remoteEntities() {
    static const std::array<RemoteEntitySpec, 7> entities = {{
        {RemoteEntity::product,
         "product",
         "products",
         {"id", "name", "active", "code", "family", "vat", "prices", "details", "position", "soldOut"}},
        {RemoteEntity::family,
         "family",
         "families",
         {"id", "name", "active", "destination", "color", "position"}},
        {RemoteEntity::tariff, "tariff", "tariffs", {"id", "name", "active", "color", "rule"}},
        {RemoteEntity::destination, "destination", "destinations", {"id", "name", "active"}},
        {RemoteEntity::modifier, "modifier", "modifiers", {"id", "name", "active", "min", "max", "options"}},
        {RemoteEntity::room, "room", "rooms", {"id", "name", "active", "tariffId"}},
        {RemoteEntity::table,
         "table",
         "tables",
         {"id", "name", "active", "roomId", "seats", "shape", "gridX", "gridY", "width", "height", "rotation",
          "color", "tariffId"}},
    }};
    return entities;
}

// Above the range of a signed 32-bit integer, hence the 64-bit type.
constexpr qint64 kRemoteColorMaximum = 0xFFFFFFFF;

[[noreturn]] void refuseRecord() {
    refuse("Revisa los campos de la carta o sala.");
}

// Applies to every entity and to archiving as well as defining, so an id such as `__x` can never
// be touched by a patch.
bool isReservedRemoteId(const QString& id) {
    return id == QLatin1String("varios") || id == QLatin1String("norvan-varios") ||
           id.startsWith(QLatin1String("__"));
}

// Dereferences unchecked, so it may be called only once applyRemoteCatalogue has accepted the id.
// The same holds for `record["name"]` in the define functions.
QString remoteIdText(const Json& record) {
    return *remoteText(record["id"]);
}

qint64 requiredInteger(const Json& value, qint64 minimum, qint64 maximum) {
    const std::optional<qint64> number = remoteInteger(value, minimum, maximum);
    if (!number)
        refuseRecord();
    return *number;
}

// A snapshot entry's member as text; empty for anything else.
QString entryText(const Json& entry, std::string_view key) {
    return remoteText(remoteField(entry, key)).value_or(QString());
}

// The stored `data` of a configuration entry, or an empty object.
Json entryData(const Json* current) {
    // One branch is a reference and the other a temporary, so the conditional yields a copy, and
    // binding it to a const reference keeps that copy alive until the function returns.
    const Json& data = current ? remoteField(*current, "data") : Json::object();
    return data.is_object() ? data : Json::object();
}

// Archived entries are skipped, so they neither block an archive nor occupy a name.
bool anyActive(const Json& list, const std::function<bool(const Json&)>& matches) {
    return std::any_of(list.begin(), list.end(), [&](const Json& entry) {
        return RemoteCatalogueChecks::isActive(entry) && matches(entry);
    });
}

bool listHolds(const Json& list, const Json& id) {
    return list.is_array() && std::find(list.begin(), list.end(), id) != list.end();
}

void writeConfiguration(SQLite::Database& db, const char* kind, const QString& id, const QString& name,
                        const Json& data) {
    // One id space serves three kinds. Without this check the upsert would turn, say, a stored
    // modifier into a tariff of the same id, because ON CONFLICT also replaces `kind`.
    const auto storedKind = sql::text(db, "SELECT kind FROM catalogueConfigs WHERE id = ?", id);
    if (storedKind && *storedKind != QLatin1String(kind))
        refuse("Este identificador pertenece a otro tipo de configuración.");
    sql::exec(
        db,
        "INSERT INTO catalogueConfigs(id, kind, name, data, active) VALUES (?, ?, ?, ?, 1) "
        "ON CONFLICT(id) DO UPDATE SET kind = excluded.kind, name = excluded.name, data = excluded.data, "
        "active = 1",
        id, kind, name, compactJson(data));
}

// --- Archiving -----------------------------------------------------------------------------------

void guardTariffArchive(SQLite::Database& db, const RemoteCatalogueChecks& checks, const Json& id) {
    // A room's `tariff` counts only while its `tariffId` is empty. A room with tariffId `vip` and
    // tariff `barra` therefore blocks archiving `vip`, not `barra`.
    const bool zoned = anyActive(checks.rows("rooms"), [&](const Json& room) {
        const QString tariffId = entryText(room, "tariffId");
        return (tariffId.isEmpty() ? remoteField(room, "tariff") : remoteField(room, "tariffId")) == id;
    });
    const bool tabled = anyActive(checks.rows("tables"),
                                  [&](const Json& table) { return remoteField(table, "tariffId") == id; });
    if (zoned || tabled)
        refuse("Cambia primero la tarifa de zonas y mesas.");
    // A tariff that another active tariff's price rule builds on must stay, or that rule would
    // point at an archived base. The tariff's own entry is left out of the search.
    const bool base = anyActive(checks.rows("tariffs"), [&](const Json& tariff) {
        const Json& rule = remoteField(remoteField(tariff, "data"), "rule");
        return remoteField(tariff, "id") != id && rule.is_object() && remoteField(rule, "base") == id;
    });
    if (base)
        refuse("Esta tarifa es base de otra regla.");
    // Only the existence of a row matters. The CASE repeats the rooms' fallback: `tariffId` when
    // filled, else `tariff`.
    if (sql::integer(db,
                     "SELECT 1 FROM orders WHERE status = 'open' AND "
                     "(CASE WHEN tariffId != '' THEN tariffId ELSE tariff END) = ? LIMIT 1",
                     *remoteText(id)))
        refuse("Hay cuentas abiertas con esta tarifa. Lo servido no se recalcula.");
}

// Works in two passes: the first switch refuses while something still uses the entry, the second
// marks it inactive. No row is deleted, so a later define with the same id brings it back.
void archiveRecord(SQLite::Database& db, const RemoteCatalogueChecks& checks, const RemoteEntitySpec& spec,
                   const Json& current) {
    const Json& id = current["id"];
    const QString idText = *remoteText(id);
    // Other code here falls back on the `barra` tariff: storedZoneTariff answers it for other ids,
    // and priceNewTariff copies its prices.
    if ((spec.entity == RemoteEntity::tariff && id == "barra") ||
        (spec.entity == RemoteEntity::destination && (id == "barra" || id == "cocina")))
        refuse("Se conserva la configuración base de respaldo.");

    const Json& products = checks.rows("products");
    switch (spec.entity) {
    case RemoteEntity::family:
        if (anyActive(products, [&](const Json& product) { return remoteField(product, "family") == id; }))
            refuse("Cambia primero la familia de sus artículos.");
        break;
    case RemoteEntity::room:
        if (anyActive(checks.rows("tables"),
                      [&](const Json& table) { return remoteField(table, "roomId") == id; }))
            refuse("Retira o traslada primero sus mesas.");
        break;
    case RemoteEntity::table:
        // Open accounts are asked of the database, inside the same transaction as the update that
        // follows.
        if (PosStoreInternal::tableHasOpenAccount(db, idText))
            refuse("Resuelve las cuentas abiertas de la mesa antes de retirarla.");
        break;
    case RemoteEntity::destination:
        if (anyActive(products, [&](const Json& product) {
                const Json& listed = remoteField(remoteField(product, "details"), "destinations");
                // A product's own `destinations` list overrides its single `destination`. A
                // product with destination `cocina` and a list holding only `barra` does not count
                // as using `cocina`.
                return listed.is_array() ? listHolds(listed, id) : remoteField(product, "destination") == id;
            }))
            refuse("Retira primero esta opción de sus artículos.");
        break;
    case RemoteEntity::modifier:
        if (anyActive(products, [&](const Json& product) {
                return listHolds(remoteField(remoteField(product, "details"), "groups"), id);
            }))
            refuse("Retira primero esta opción de sus artículos.");
        break;
    case RemoteEntity::tariff:
        guardTariffArchive(db, checks, id);
        break;
    // A product has no guard in this function.
    case RemoteEntity::product:
        break;
    }

    // Chooses the table to update; the first three kinds live in catalogueConfigs and may have no
    // row there yet.
    switch (spec.entity) {
    case RemoteEntity::tariff:
    case RemoteEntity::destination:
    case RemoteEntity::modifier:
        // A built-in entry that only the snapshot knows is stored, archived, under its own name.
        if (!sql::integer(db, "SELECT 1 FROM catalogueConfigs WHERE id = ?", idText)) {
            // The data is stored with the new row so that a later define can start from it; a
            // missing one becomes an empty object, keeping the column parseable.
            const Json& data = remoteField(current, "data");
            sql::exec(db, "INSERT INTO catalogueConfigs(id, kind, name, data, active) VALUES (?, ?, ?, ?, 0)",
                      idText, spec.name, entryText(current, "name"),
                      data.is_null() ? QStringLiteral("{}") : compactJson(data));
        } else {
            // The `kind` condition leaves a row of another kind with the same id untouched.
            sql::exec(db, "UPDATE catalogueConfigs SET active = 0 WHERE id = ? AND kind = ?", idText,
                      spec.name);
        }
        break;
    case RemoteEntity::product:
        sql::exec(db, "UPDATE products SET active = 0 WHERE id = ?", idText);
        break;
    case RemoteEntity::family:
        sql::exec(db, "UPDATE families SET active = 0 WHERE id = ?", idText);
        break;
    case RemoteEntity::room:
        sql::exec(db, "UPDATE rooms SET active = 0 WHERE id = ?", idText);
        break;
    case RemoteEntity::table:
        sql::exec(db, "UPDATE diningTables SET active = 0 WHERE id = ?", idText);
        break;
    }
}

// --- Definitions -----------------------------------------------------------------------------------

void defineFamily(SQLite::Database& db, const RemoteCatalogueChecks& checks, const Json& record) {
    // ref refuses a missing or inactive destination, which is why `record["destination"]` can be
    // read and dereferenced directly below.
    checks.ref("destinations", remoteField(record, "destination"));
    const qint64 color = requiredInteger(remoteField(record, "color"), 0, kRemoteColorMaximum);
    const qint64 position = requiredInteger(remoteField(record, "position"), 0, 100'000);
    sql::exec(
        db,
        "INSERT INTO families(id, name, active, destination, color, position) VALUES (?, ?, 1, ?, ?, ?) "
        "ON CONFLICT(id) DO UPDATE SET name = excluded.name, active = 1, destination = excluded.destination, "
        "color = excluded.color, position = excluded.position",
        remoteIdText(record), *remoteText(record["name"]), *remoteText(record["destination"]), color,
        position);
}

void defineDestination(SQLite::Database& db, const Json& record, const Json* current) {
    // An active entry carries its data flattened: keep the stored row's, never drop it on a rename.
    Json data = entryData(current);
    const QString id = remoteIdText(record);
    // The query ignores `active`, so an archived destination gets its stored data back when it is
    // defined again.
    const auto stored =
        sql::text(db, "SELECT data FROM catalogueConfigs WHERE id = ? AND kind = 'destination'", id);
    if (stored) {
        // The stored row wins over the snapshot's data; the latter stays only when there is no row
        // or its data is not an object.
        const Json storedData = parseJson(*stored);
        if (storedData.is_object())
            data = storedData;
    }
    writeConfiguration(db, "destination", id, *remoteText(record["name"]), data);
}

// Runs after defineModifier has bounded the list and ruled out repeated ids. Option prices are
// checked without `complete`, so an option may name just some of the tariffs.
void checkModifierOptions(const RemoteCatalogueChecks& checks, const Json& options) {
    for (const Json& option : options) {
        RemoteCatalogueChecks::exact(option, {"id", "name", "prices", "allergens"}, {"id", "name", "prices"});
        if (!isRemoteId(option["id"]) || !isRemoteName(option["name"], 100))
            refuseRecord();
        checks.prices(option["prices"]);
        if (!remoteField(option, "allergens").is_null())
            RemoteCatalogueChecks::allergy(option["allergens"]);
    }
}

void defineModifier(SQLite::Database& db, const RemoteCatalogueChecks& checks, const Json& record,
                    const Json* current) {
    const qint64 minimum = requiredInteger(remoteField(record, "min"), 0, 30);
    // The maximum is at least 1 and never below the minimum: min 0 allows 1 to 30, min 3 allows 3
    // to 30.
    const qint64 maximum = requiredInteger(remoteField(record, "max"), std::max<qint64>(1, minimum), 30);
    const Json& options = remoteField(record, "options");
    // There must be as many options as the maximum lets one choose, so max 4 with 3 options is
    // refused. As the maximum is at least 1, an empty list never passes.
    if (!options.is_array() || options.size() > 30 || static_cast<qint64>(options.size()) < maximum)
        refuseRecord();
    std::vector<Json> ids;
    // remoteField is used because the options' shape has not been checked yet; two options without
    // an id compare equal and are refused here.
    for (const Json& option : options) {
        const Json& id = remoteField(option, "id");
        if (std::find(ids.begin(), ids.end(), id) != ids.end())
            refuseRecord();
        ids.push_back(id);
    }
    checkModifierOptions(checks, options);
    // Starts from the existing data so that members other than these three survive the change.
    Json data = entryData(current);
    data["min"] = minimum;
    data["max"] = maximum;
    data["options"] = options;
    writeConfiguration(db, "modifier", remoteIdText(record), *remoteText(record["name"]), data);
}

// Keeps price rules one level deep: a base may have no rule itself, and a tariff that serves as
// base may not receive one. If B builds on A, then A cannot get a rule and C cannot build on B, so
// chains and cycles cannot arise.
void checkTariffRule(const RemoteCatalogueChecks& checks, const Json& record, const Json& rule) {
    RemoteCatalogueChecks::exact(rule, {"base", "cents", "basisPoints", "formats"}, {"base", "formats"});
    checks.ref("tariffs", rule["base"]);
    const Json& id = record["id"];
    const Json& tariffs = checks.rows("tariffs");
    // ref has already proved that an active base exists; it is fetched again here to look at its
    // own rule.
    const auto base = std::find_if(tariffs.begin(), tariffs.end(), [&](const Json& tariff) {
        return remoteField(tariff, "id") == rule["base"];
    });
    const bool baseHasRule =
        base != tariffs.end() && !remoteField(remoteField(*base, "data"), "rule").is_null();
    // Only active tariffs count, so an archived one built on this tariff does not prevent a rule.
    const bool isBaseOfOther = anyActive(tariffs, [&](const Json& tariff) {
        const Json& other = remoteField(remoteField(tariff, "data"), "rule");
        return remoteField(tariff, "id") != id && other.is_object() && remoteField(other, "base") == id;
    });
    // Exactly one of the two keys must be present, even if its value is null; sending both with
    // one null is still refused.
    const bool cents = rule.contains("cents");
    const bool basisPoints = rule.contains("basisPoints");
    // Cents may shift a price by up to 1,000.00 either way. Basis points are hundredths of a
    // percent, so -10'000 is -100 % and 100'000 is +1,000 %.
    const bool valid =
        rule["base"] != id && !baseHasRule && !isBaseOfOther && rule["formats"].is_boolean() &&
        cents != basisPoints &&
        (!cents || rule["cents"].is_null() || remoteInteger(rule["cents"], -100'000, 100'000)) &&
        (!basisPoints || rule["basisPoints"].is_null() ||
         remoteInteger(rule["basisPoints"], -10'000, 100'000));
    if (!valid)
        refuse("Regla de tarifa no válida.");
}

// Every product, archived ones too, and each of its formats takes its `barra` price (0 without one)
// in the new tariff.
void priceNewTariff(SQLite::Database& db, const RemoteCatalogueChecks& checks, const std::string& tariffId) {
    // A price already present is kept, so only gaps are filled: {"barra": 250} gains 250 for the
    // new tariff, {} gains 0. Unreadable prices throw FormatError rather than a refusal, since the
    // trouble lies in stored data and not in the patch.
    const auto withBarraPrice = [&](Json& prices) {
        if (!prices.is_object())
            throw FormatError(QStringLiteral("Hay datos de la carta que no se pueden leer."));
        if (!prices.contains(tariffId))
            prices[tariffId] = prices.contains("barra") ? prices["barra"] : Json(0);
    };
    for (const Json& product : checks.rows("products")) {
        Json prices = remoteField(product, "prices");
        Json details = remoteField(product, "details");
        withBarraPrice(prices);
        if (details.is_object() && details.contains("formats") && details["formats"].is_array()) {
            for (Json& format : details["formats"]) {
                // A format without `prices` gets a null one from operator[], which withBarraPrice
                // then rejects by throwing.
                if (format.is_object())
                    withBarraPrice(format["prices"]);
            }
        }
        // Both columns are rewritten for each product, even where nothing was missing.
        sql::exec(db, "UPDATE products SET prices = ?, details = ? WHERE id = ?", compactJson(prices),
                  compactJson(details), entryText(product, "id"));
    }
}

void defineTariff(SQLite::Database& db, const RemoteCatalogueChecks& checks, const Json& record,
                  const Json* current) {
    // A null color is accepted and later stored, replacing the previous one; only a value that is
    // present and not null must fit the range.
    if (record.contains("color") && !record["color"].is_null() &&
        !remoteInteger(record["color"], 0, kRemoteColorMaximum))
        refuseRecord();
    if (record.contains("rule") && !record["rule"].is_null())
        checkTariffRule(checks, record, record["rule"]);
    Json data = entryData(current);
    // A stored rule cannot be lost by omission: the record must repeat it, replace it or send
    // null. Null clears it, because a null rule is treated as none wherever rules are read here.
    if (!record.contains("rule") && !remoteField(data, "rule").is_null())
        refuse("Conserva o retira explícitamente la regla de precio.");
    if (record.contains("color"))
        data["color"] = record["color"];
    if (record.contains("rule"))
        data["rule"] = record["rule"];
    // Prices are filled only for a tariff the snapshot does not list at all; an archived one that
    // it lists keeps the prices products already hold. These updates come before
    // writeConfiguration, which can still refuse an id of another kind, so the caller's rollback
    // is needed to undo them.
    if (!current)
        priceNewTariff(db, checks, record["id"].get<std::string>());
    writeConfiguration(db, "tariff", remoteIdText(record), *remoteText(record["name"]), data);
}

// Rooms keep the exact id in `tariffId` and one of three fixed values in `tariff`: `terraza` stays
// `terraza`, whereas an id such as `vip` becomes `barra`.
QString storedZoneTariff(const QString& tariffId) {
    return tariffId == QLatin1String("salon") || tariffId == QLatin1String("terraza")
               ? tariffId
               : QStringLiteral("barra");
}

void defineRoom(SQLite::Database& db, const RemoteCatalogueChecks& checks, const Json& record) {
    // A room must name an active tariff; unlike a table, it may not leave it empty.
    checks.ref("tariffs", remoteField(record, "tariffId"));
    const QString tariffId = *remoteText(record["tariffId"]);
    sql::exec(db,
              "INSERT INTO rooms(id, name, active, tariffId, tariff) VALUES (?, ?, 1, ?, ?) "
              "ON CONFLICT(id) DO UPDATE SET name = excluded.name, active = 1, tariffId = excluded.tariffId, "
              "tariff = excluded.tariff",
              remoteIdText(record), *remoteText(record["name"]), tariffId, storedZoneTariff(tariffId));
}

void defineTable(SQLite::Database& db, const RemoteCatalogueChecks& checks, const Json& record,
                 const Json* current) {
    checks.ref("rooms", remoteField(record, "roomId"));
    // The empty text is accepted for a table without a tariff of its own, but the key must be
    // sent: a missing one is refused, which makes the dereference in the insert valid.
    checks.ref("tariffs", remoteField(record, "tariffId"), true);
    const qint64 seats = requiredInteger(remoteField(record, "seats"), 1, 50);
    const Json& shape = remoteField(record, "shape");
    if (shape != "square" && shape != "round" && shape != "rectangle" && shape != "bar")
        refuseRecord();
    const qint64 gridX = requiredInteger(remoteField(record, "gridX"), 0, 5'000);
    const qint64 gridY = requiredInteger(remoteField(record, "gridY"), 0, 5'000);
    const qint64 width = requiredInteger(remoteField(record, "width"), 64, 600);
    const qint64 height = requiredInteger(remoteField(record, "height"), 64, 600);
    // Together with the test below this leaves 0, 45, 90 and 135.
    const qint64 rotation = requiredInteger(remoteField(record, "rotation"), 0, 135);
    if (rotation % 45 != 0)
        refuseRecord();
    const qint64 color = requiredInteger(remoteField(record, "color"), 0, kRemoteColorMaximum);

    const Json& id = record["id"];
    const Json& roomId = record["roomId"];
    const QString key = searchKey(*remoteText(record["name"]));
    // Names must differ only within a room, so two rooms may each have a table `1`. The table's
    // own entry is skipped, or saving it unchanged would clash with itself.
    if (anyActive(checks.rows("tables"), [&](const Json& table) {
            return remoteField(table, "id") != id && remoteField(table, "roomId") == roomId &&
                   searchKey(entryText(table, "name")) == key;
        }))
        refuse("Ya existe esa mesa en la zona.");
    // Only a change of room is held back by an open account; renaming, resizing or moving the
    // table within its room goes through.
    if (current && remoteField(*current, "roomId") != roomId &&
        PosStoreInternal::tableHasOpenAccount(db, remoteIdText(record)))
        refuse("La mesa tiene una cuenta abierta. Trasládala desde el TPV antes de cambiar su zona.");

    // x and y are derived from the grid position on every save, so the two pairs stay in step:
    // gridX 500 gives x 0.5 and gridY 325 gives y 0.5. Values above 1 are possible, as gridX may
    // reach 5'000.
    sql::exec(
        db,
        "INSERT INTO diningTables(id, name, active, roomId, seats, shape, gridX, gridY, width, height, "
        "rotation, color, tariffId, x, y) VALUES (?, ?, 1, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) "
        "ON CONFLICT(id) DO UPDATE SET name = excluded.name, active = 1, roomId = excluded.roomId, "
        "seats = excluded.seats, shape = excluded.shape, gridX = excluded.gridX, gridY = excluded.gridY, "
        "width = excluded.width, height = excluded.height, rotation = excluded.rotation, "
        "color = excluded.color, tariffId = excluded.tariffId, x = excluded.x, y = excluded.y",
        remoteIdText(record), *remoteText(record["name"]), *remoteText(roomId), seats, *remoteText(shape),
        gridX, gridY, width, height, rotation, color, *remoteText(record["tariffId"]),
        static_cast<double>(gridX) / 1000.0, static_cast<double>(gridY) / 650.0);
}

} // namespace

void RemoteCatalogueOperationsInternal::applyRemoteCatalogue(SQLite::Database& transaction,
                                                             const Json& patch) {
    RemoteCatalogueChecks::exact(patch, {"entity", "record"}, {"entity", "record"});
    const auto& entities = remoteEntities();
    const auto spec = std::find_if(entities.begin(), entities.end(), [&](const RemoteEntitySpec& candidate) {
        return patch["entity"] == candidate.name;
    });
    // Later checks and writes use this converted copy, not the patch, so what is validated is what
    // gets stored.
    const Json record = withWholeNumbers(patch["record"]);
    if (spec == entities.end() || !record.is_object())
        refuseRecord();

    // This object owns the snapshot, and both `list` and `current` point into it, so it must
    // outlive them. Reading through the transaction makes the snapshot include the caller's
    // earlier uncommitted writes.
    const RemoteCatalogueChecks checks(
        PlatformOperationsInternal(m_store).platformConfiguration(transaction));
    const Json& list = checks.rows(spec->list);
    const Json* current = nullptr;
    for (const Json& entry : list) {
        // The required keys are not checked until after this loop, hence the `contains` test.
        // Archived entries match as well, so `current` may be one that is being brought back.
        if (record.contains("id") && remoteField(entry, "id") == record["id"]) {
            current = &entry;
            break;
        }
    }

    RemoteCatalogueChecks::exact(record, spec->keys, {"id", "name", "active"});
    const std::optional<qint64> active = remoteInteger(record["active"], 0, 1);
    // The order matters: remoteIdText dereferences the id's text, so isRemoteId has to pass first.
    if (!isRemoteId(record["id"]) || isReservedRemoteId(remoteIdText(record)) ||
        !isRemoteName(record["name"], 100) || !active)
        refuseRecord();
    // Archiving needs an existing entry and works from that entry, so the name sent with the
    // record is required but not written.
    if (*active == 0) {
        if (!current)
            refuse("No existe el registro que quieres retirar.");
        archiveRecord(transaction, checks, *spec, *current);
        return;
    }
    // Products may share a name, and tables are compared per room in defineTable. For the rest,
    // names are compared by search key among active entries, so bringing back an archived entry is
    // refused if its name has been taken meanwhile.
    if (spec->entity != RemoteEntity::product && spec->entity != RemoteEntity::table) {
        const QString key = searchKey(*remoteText(record["name"]));
        if (anyActive(list, [&](const Json& entry) {
                return remoteField(entry, "id") != record["id"] && searchKey(entryText(entry, "name")) == key;
            }))
            refuse("Ya existe un registro activo con ese nombre.");
    }

    // Each branch upserts with active = 1, so the same path creates, changes and restores an
    // entry.
    switch (spec->entity) {
    case RemoteEntity::product:
        defineProduct(transaction, checks, record, current);
        break;
    case RemoteEntity::family:
        defineFamily(transaction, checks, record);
        break;
    case RemoteEntity::tariff:
        defineTariff(transaction, checks, record, current);
        break;
    case RemoteEntity::destination:
        defineDestination(transaction, record, current);
        break;
    case RemoteEntity::modifier:
        defineModifier(transaction, checks, record, current);
        break;
    case RemoteEntity::room:
        defineRoom(transaction, checks, record);
        break;
    case RemoteEntity::table:
        defineTable(transaction, checks, record, current);
        break;
    }
}

} // namespace norvan
