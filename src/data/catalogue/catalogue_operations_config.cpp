// Catalogue configurations (tariffs, destinations, modifier groups), families and archiving.
#include "data/catalogue/catalogue_config.h"
#include "data/catalogue/catalogue_operations_internal.h"
#include "data/catalogue/tariff_rule_operations_internal.h"
#include "data/store/pos_store_internal.h"

#include "data/catalogue/catalogue_operations.h"
#include "data/store/pos_store.h"
#include "data/store/sql.h"
#include "data/store/tariff_rules.h"
#include "data/store/write_scope.h"
#include "domain/ids.h"
#include "domain/json_fields.h"
#include "domain/search_key.h"

#include <QSet>
#include <limits>

namespace norvan {

namespace {

// A missing key yields the shared null value, so callers can test the result without a pointer
// check. A found value is a reference into the given object, which must therefore outlive it; a
// non-object simply finds nothing.
const Json& valueOf(const Json& object, const char* key) {
    static const Json none;
    const auto found = object.find(key);
    return found == object.end() ? none : *found;
}

// Stored JSON that does not read as an object counts as an empty one.
Json storedObject(const QString& text) {
    // Used for stored rows, where one unreadable value should not stop a whole listing or check;
    // data coming from a caller is tested with is_object() and refused instead.
    Json parsed = parseJson(text);
    return parsed.is_object() ? parsed : Json::object();
}

// A tariff accepts one key, color, holding null or an integer; an empty object passes. A price
// rule sent by the editor is refused here too, which is why saveConfiguration copies the stored
// rule back by itself.
void checkTariffData(const Json& data) {
    for (const auto& [key, value] : data.items()) {
        if (key != "color" || !(value.is_null() || value.is_number_integer()))
            refuse("Datos de tarifa no válidos.");
    }
}

// Checks the bounds first and then each option. The caller has already made sure that data is an
// object.
void checkModifierData(const Json& data) {
    static const char* const bounds = "Revisa mínimo, máximo y opciones del grupo.";
    const Json* optionsField = jsonField(data, "options");
    const Json* minField = jsonField(data, "min");
    const Json* maxField = jsonField(data, "max");
    // A group without an options field is treated as having an empty list, which the size test
    // below then refuses, because max is at least 1.
    const Json options = optionsField ? *optionsField : Json::array();
    if (!options.is_array() || (minField && !minField->is_number_integer()) ||
        (maxField && !maxField->is_number_integer()))
        refuse(bounds);
    // Compared in the signed domain: a huge unsigned bound is out of range, not wrapped.
    const auto bound = [](const Json* field, qint64 fallback) -> std::optional<qint64> {
        // The fallbacks are 0 for min and 1 for max, so a group that states neither is an optional
        // single choice.
        if (!field)
            return fallback;
        // is_number_integer() is also true for unsigned values, and reading one above the signed
        // limit as qint64 would change its sign: 18446744073709551615 would become -1. Such a
        // bound becomes nullopt and is refused below.
        if (field->is_number_unsigned() &&
            field->get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return field->get<qint64>();
    };
    const std::optional<qint64> min = bound(minField, 0);
    const std::optional<qint64> max = bound(maxField, 1);
    // The accepted range is 0 <= min <= max, with max between 1 and the number of options. With
    // three options, min 1 and max 2 pass; with two options, max 3 is refused, and so is max 0.
    // The nullopt tests must come first, since the rest dereferences both.
    if (!min || !max || *min < 0 || *max < *min || *max < 1 || static_cast<qint64>(options.size()) < *max)
        refuse(bounds);

    QSet<QString> seen;
    for (const Json& option : options) {
        static const char* const naming = "Las opciones necesitan nombre e identificador único.";
        // This test precedes the lookups so that an entry such as a bare string is refused for its
        // own shape.
        if (!option.is_object())
            refuse(naming);
        const Json& id = valueOf(option, "id");
        const Json& name = valueOf(option, "name");
        if (!(id.is_string() || id.is_number()) || !name.is_string())
            refuse(naming);
        // Ids may be strings or numbers, so uniqueness is judged on their text form. The set
        // covers this group alone; the same option id in another group is not looked at.
        const QString optionId = jsonTextForm(id);
        if (optionId.isEmpty() || seen.contains(optionId) ||
            toQString(name.get<std::string>()).trimmed().isEmpty())
            refuse(naming);
        seen.insert(optionId);
        // Allergens are handed over even when absent, in which case checkAllergens receives null.
        // Prices are checked only when present and not null, so an option may leave them out.
        CatalogueOperations::checkAllergens(valueOf(option, "allergens"));
        if (const Json& prices = valueOf(option, "prices"); !prices.is_null())
            CatalogueOperations::checkPrices(prices);
    }
}

// The statement that archives a record of each table: the caller's table name never reaches SQL.
const char* archiveStatement(CatalogueTable table) {
    // Each statement takes the id as its single parameter and only clears the active flag, so the
    // row stays readable for whatever still refers to it.
    switch (table) {
    case CatalogueTable::families:
        return "UPDATE families SET active = 0 WHERE id = ?";
    case CatalogueTable::products:
        return "UPDATE products SET active = 0 WHERE id = ?";
    case CatalogueTable::rooms:
        return "UPDATE rooms SET active = 0 WHERE id = ?";
    case CatalogueTable::diningTables:
        return "UPDATE diningTables SET active = 0 WHERE id = ?";
    case CatalogueTable::catalogueConfigs:
        return "UPDATE catalogueConfigs SET active = 0 WHERE id = ?";
    }
    // There is no default case, so a new enumerator needs its own case here and in tableName, plus
    // an entry in the list walked by catalogueTableNamed. Arriving here with any other value is
    // undefined behaviour.
    Q_UNREACHABLE();
}

// These names serve both ways: catalogueTableNamed matches the caller's text against them, and
// archiveCatalogue writes them as the audit detail.
QString tableName(CatalogueTable table) {
    switch (table) {
    case CatalogueTable::families:
        return QStringLiteral("families");
    case CatalogueTable::products:
        return QStringLiteral("products");
    case CatalogueTable::rooms:
        return QStringLiteral("rooms");
    case CatalogueTable::diningTables:
        return QStringLiteral("diningTables");
    case CatalogueTable::catalogueConfigs:
        return QStringLiteral("catalogueConfigs");
    }
    Q_UNREACHABLE();
}

// Whether an active product offers the modifier group, or sends to the destination.
bool usedByActiveProduct(SQLite::Database& db, const QString& kind, const QString& id) {
    // Converted once here because the lambda compares it with the JSON strings of every product
    // visited.
    const std::string wanted = id.toStdString();
    const auto holds = [&wanted](const Json& list) {
        // A value that is not a list holds nothing, and entries that are not strings are passed
        // over, so odd product details cannot make get() throw.
        return list.is_array() && std::any_of(list.cbegin(), list.cend(), [&wanted](const Json& entry) {
                   return entry.is_string() && entry.get<std::string>() == wanted;
               });
    };
    // The references sit inside the details JSON, so the active products are read and parsed one
    // by one until a match is found. Archived products do not block archiving.
    for (const Row& product : sql::rows(db, "SELECT destination, details FROM products WHERE active = 1")) {
        const Json details = storedObject(rowTextOr(product, "details"));
        if (kind == QLatin1String(catalogueKind::modifier) && holds(valueOf(details, "groups")))
            return true;
        if (kind == QLatin1String(catalogueKind::destination)) {
            const Json* destinations = jsonField(details, "destinations");
            // A destinations field in the details replaces the product's destination column, it
            // does not add to it. With column "barra" and destinations ["cocina"], the product
            // counts as using "cocina" and not "barra".
            if (destinations ? holds(*destinations) : rowTextOr(product, "destination") == id)
                return true;
        }
    }
    return false;
}

// Returns normally when the configuration may be archived and refuses otherwise. It runs inside
// the archiving transaction, so what it finds and the later update belong to the same write.
void checkConfigurationArchive(SQLite::Database& db, const QString& id) {
    const std::optional<QString> kind = sql::text(db, "SELECT kind FROM catalogueConfigs WHERE id = ?", id);
    // A built-in that was never saved has no row, so there is nothing to mark inactive. An unknown
    // id ends here as well.
    if (!kind)
        refuse("No se archivan las configuraciones originales.");
    // The tariff "barra" stays even when it has a stored row of its own. The kind is part of the
    // test because "barra" is also the id of a built-in destination.
    if (*kind == QLatin1String(catalogueKind::tariff) && id == QLatin1String("barra"))
        refuse("La tarifa base de barra se conserva como respaldo.");
    if ((*kind == QLatin1String(catalogueKind::modifier) ||
         *kind == QLatin1String(catalogueKind::destination)) &&
        usedByActiveProduct(db, *kind, id))
        refuse("Retira esta configuración de sus artículos antes de archivarla.");
    // A tariff can be referred to from four places, each checked in turn: tariffs derived from it,
    // active rooms, active dining tables and open orders. Archived rooms and tables and orders
    // that are not open do not hold it back.
    if (*kind == QLatin1String(catalogueKind::tariff)) {
        TariffRuleOperationsInternal::requireNoDerivedTariff(db, id);
        if (sql::integer(db, "SELECT 1 FROM rooms WHERE active = 1 AND tariffId = ? LIMIT 1", id))
            refuse("Cambia la tarifa de las zonas antes de archivarla.");
        if (sql::integer(db, "SELECT 1 FROM diningTables WHERE active = 1 AND tariffId = ? LIMIT 1", id))
            refuse("Cambia la tarifa de las mesas antes de archivarla.");
        if (sql::integer(db, "SELECT 1 FROM orders WHERE status = 'open' AND tariffId = ? LIMIT 1", id))
            refuse("Hay cuentas abiertas con esta tarifa. Resuélvelas o cambia su tarifa futura antes de "
                   "archivarla.");
    }
}

} // namespace

// The lists are static, so the returned reference stays valid for the whole run. A kind without
// built-ins, such as modifier groups, gets the empty list, which lets callers loop without a
// special case.
const QList<std::pair<QString, QString>>& builtInConfigurations(const QString& kind) {
    static const QList<std::pair<QString, QString>> tariffs = {
        {QStringLiteral("barra"), QStringLiteral("Barra")},
        {QStringLiteral("salon"), QStringLiteral("Salón")},
        {QStringLiteral("terraza"), QStringLiteral("Terraza")}};
    static const QList<std::pair<QString, QString>> destinations = {
        {QStringLiteral("barra"), QStringLiteral("Barra")},
        {QStringLiteral("cocina"), QStringLiteral("Cocina")}};
    static const QList<std::pair<QString, QString>> none;
    if (kind == QLatin1String(catalogueKind::tariff))
        return tariffs;
    if (kind == QLatin1String(catalogueKind::destination))
        return destinations;
    return none;
}

// The match is exact, including case: "diningTables" is found and "diningtables" gives nullopt.
// Only the five tables listed here can be archived through archiveCatalogue.
std::optional<CatalogueTable> catalogueTableNamed(const QString& table) {
    for (CatalogueTable candidate :
         {CatalogueTable::families, CatalogueTable::products, CatalogueTable::rooms,
          CatalogueTable::diningTables, CatalogueTable::catalogueConfigs}) {
        if (tableName(candidate) == table)
            return candidate;
    }
    return std::nullopt;
}

// --- Configurations ------------------------------------------------------------------------------------

QList<Json> CatalogueOperations::configurations(const QString& kind) {
    // Reads through the store's own connection. Code already inside a write calls the internal
    // version with that write's database instead, as saveConfiguration does.
    return CatalogueOperationsInternal(m_store).configurations(kind, internal(m_store).database());
}

QList<Json> CatalogueOperationsInternal::configurations(const QString& kind, SQLite::Database& executor) {
    QList<Json> result;
    QSet<QString> storedIds; // archived rows count: they hide their built-in
    for (const Row& row : sql::rows(
             executor, "SELECT id, name, data, active FROM catalogueConfigs WHERE kind = ? ORDER BY name",
             kind)) {
        const QString id = rowText(row, "id");
        // The id is noted before the active test on purpose. If "salon" has an archived row, that
        // row is skipped below but its id is known, so the built-in "Salón" does not come back.
        storedIds.insert(id);
        if (!rowFlag(row, "active"))
            continue;
        Json entry = {{"id", id}, {"name", rowTextOr(row, "name")}};
        // The row's own id and name win: a data key can never make a configuration pass for another.
        const Json data = storedObject(rowTextOr(row, "data"));
        // items() refers to the object it walks, so the parsed data is kept in a named local
        // rather than used as a temporary.
        for (const auto& [key, value] : data.items()) {
            if (key != "id" && key != "name")
                entry[key] = value;
        }
        result.append(std::move(entry));
    }
    // Built-ins without a row go ahead of the stored entries, whatever their names, and carry only
    // id and name. Each one is prepended in turn, so the last in the built-in list ends up first.
    for (const auto& [id, name] : builtInConfigurations(kind)) {
        if (!storedIds.contains(id))
            result.prepend(Json{{"id", id}, {"name", name}});
    }
    return result;
}

// Creates or updates one configuration and returns its id. Shape checks run before the write
// starts; checks that depend on other rows run inside it. An id without a row is inserted under
// that same id, which is how a built-in such as "salon" gets a stored row that replaces it.
QString CatalogueOperations::saveConfiguration(const QString& kind, const QString& name, const Json& data,
                                               const std::optional<QString>& id) {
    const QString permission = permission::editCatalogue;
    m_store.requirePermission(permission);
    const bool tariff = kind == QLatin1String(catalogueKind::tariff);
    const bool modifier = kind == QLatin1String(catalogueKind::modifier);
    const QString trimmedName = name.trimmed();
    if ((!tariff && !modifier && kind != QLatin1String(catalogueKind::destination)) || trimmedName.isEmpty())
        refuse("Completa el nombre.");
    if (tariff) {
        if (!data.is_object())
            refuse("Datos de tarifa no válidos.");
        checkTariffData(data);
    } else if (modifier) {
        if (!data.is_object())
            refuse("Revisa mínimo, máximo y opciones del grupo.");
        checkModifierData(data);
    } else if (!data.is_object()) {
        refuse("Datos de configuración no válidos.");
    }

    // Settled before the write so that the row, the audit entry and the returned value share one
    // id.
    const QString configId = id.value_or(newId());
    m_store.write(
        editRules(permission, QStringLiteral("El empleado ha cambiado. Vuelve a guardar.")),
        [&](WriteScope& scope) {
            SQLite::Database& db = scope.db();
            const std::optional<Row> stored =
                sql::row(db, "SELECT kind, data, active FROM catalogueConfigs WHERE id = ?", configId);
            // Without this test the upsert below would bring an archived configuration back, since
            // it sets active to 1, or turn a configuration of one kind into another.
            if (stored && (rowTextOr(*stored, "kind") != kind || !rowFlag(*stored, "active")))
                refuse("Esta configuración está retirada o es de otro tipo.");
            const QString key = searchKey(trimmedName);
            // The list includes built-ins that have no row, so a new tariff cannot take the name
            // "Barra" while the built-in shows. Entries with the same id are skipped, which lets a
            // configuration keep its name when only its data changes.
            for (const Json& other : CatalogueOperationsInternal(m_store).configurations(kind, db)) {
                if (jsonTextForm(valueOf(other, "id")) != configId &&
                    searchKey(jsonTextForm(valueOf(other, "name"))) == key)
                    refuse("Ya existe una opción con este nombre.");
            }
            Json saved = data;
            // The price rule belongs to the tariff rule operations: a save from the editor keeps it.
            if (tariff && stored) {
                const Json storedData = storedObject(rowTextOr(*stored, "data"));
                // The presence test is required: reading a missing key from a const JSON object
                // with [] is undefined.
                if (storedData.contains("rule"))
                    saved["rule"] = storedData["rule"];
            }
            // The data column is replaced as a whole. Apart from a tariff's rule, whatever the
            // caller leaves out is lost: saving a tariff without color drops its stored color.
            sql::exec(db,
                      "INSERT INTO catalogueConfigs(id, kind, name, data, active) VALUES (?, ?, ?, ?, 1) "
                      "ON CONFLICT(id) DO UPDATE SET kind = excluded.kind, name = excluded.name, data = "
                      "excluded.data, "
                      "active = 1",
                      configId, kind, trimmedName, compactJson(saved));
            scope.audit(QStringLiteral("configurationSaved"), configId,
                        kind + QStringLiteral(" · ") + trimmedName);
        });
    // Reached only once the write has returned without an exception, so the rules are reloaded
    // from saved data.
    if (tariff)
        TariffRules(m_store).loadTariffRules();
    return configId;
}

// --- Families ------------------------------------------------------------------------------------------

QString CatalogueOperations::saveCatalogueFamily(const QString& name, const QString& destination,
                                                 qint64 color, const std::optional<QString>& id,
                                                 qint64 position) {
    m_store.requirePermission(permission::editCatalogue);
    const QString trimmedName = name.trimmed();
    // The destination must be the id of a listed destination. Going through configurations()
    // accepts built-ins that have no row and leaves out archived ones.
    const bool destinationListed = [&] {
        for (const Json& listed : configurations(QString::fromLatin1(catalogueKind::destination))) {
            if (jsonTextForm(valueOf(listed, "id")) == destination)
                return true;
        }
        return false;
    }();
    if (trimmedName.isEmpty() || !destinationListed)
        refuse("Indica nombre y destino.");

    const QString familyId = id.value_or(newId());
    WriteRules rules;
    rules.captured = m_store.captureSession();
    rules.sessionChanged = QStringLiteral("La sesión cambió. Revisa la familia.");
    m_store.write(rules, [&](WriteScope& scope) {
        SQLite::Database& db = scope.db();
        const QString key = searchKey(trimmedName);
        // Only active families compete for a name, so the name of an archived one can be used
        // again. Leaving out familyId lets a family be saved under its current name.
        for (const Row& other :
             sql::rows(db, "SELECT id, name FROM families WHERE active = 1 AND id != ?", familyId)) {
            if (searchKey(rowTextOr(other, "name")) == key)
                refuse("Esta familia ya existe. Edita la existente.");
        }
        // The choice rests on id, because familyId is filled in either way. Unlike a
        // configuration, a family given with an unknown or archived id is refused: the update
        // matches no row, so the count is not 1.
        if (!id) {
            sql::exec(db,
                      "INSERT INTO families(id, name, destination, color, position, active) VALUES (?, ?, ?, "
                      "?, ?, 1)",
                      familyId, trimmedName, destination, color, position);
        } else if (sql::exec(db,
                             "UPDATE families SET name = ?, destination = ?, color = ?, position = ? "
                             "WHERE id = ? AND active = 1",
                             trimmedName, destination, color, position, familyId) != 1) {
            refuse("Familia no disponible.");
        }
        scope.audit(QStringLiteral("familySaved"), familyId, trimmedName);
    });
    return familyId;
}

// --- Archiving -----------------------------------------------------------------------------------------

void CatalogueOperations::archiveCatalogue(const QString& table, const QString& id) {
    // Names outside the known tables are refused before any permission or database work, and from
    // here on the enum is used in place of the caller's text.
    const std::optional<CatalogueTable> target = catalogueTableNamed(table);
    if (!target)
        refuse("Tipo no permitido.");
    const bool floor = *target == CatalogueTable::rooms || *target == CatalogueTable::diningTables;
    const QString permission = floor ? permission::editFloor : permission::editCatalogue;
    m_store.requirePermission(permission);

    // Set inside the write and read after it, since the rules may only be reloaded once the write
    // is over.
    bool tariffArchived = false;
    m_store.write(
        editRules(permission, QStringLiteral("El empleado ha cambiado. Vuelve a retirar el registro.")),
        [&](WriteScope& scope) {
            SQLite::Database& db = scope.db();
            // Each case refuses while active records still depend on the one being archived. All
            // of them run before the update, in the same write.
            switch (*target) {
            case CatalogueTable::families:
                if (sql::integer(db, "SELECT 1 FROM products WHERE family = ? AND active = 1 LIMIT 1", id))
                    refuse("Cambia de familia sus artículos antes de archivarla.");
                break;
            case CatalogueTable::catalogueConfigs:
                checkConfigurationArchive(db, id);
                // The check above has already refused ids without a row, so a kind is found here.
                // It decides whether the tariff rules need reloading.
                tariffArchived = sql::text(db, "SELECT kind FROM catalogueConfigs WHERE id = ?", id) ==
                                 QString::fromLatin1(catalogueKind::tariff);
                break;
            case CatalogueTable::rooms:
                if (sql::integer(db, "SELECT 1 FROM diningTables WHERE roomId = ? AND active = 1 LIMIT 1",
                                 id))
                    refuse("Archiva o traslada primero sus mesas.");
                break;
            case CatalogueTable::diningTables:
                if (PosStoreInternal::tableHasOpenAccount(db, id))
                    refuse("Resuelve las cuentas de la mesa antes de archivarla.");
                break;
            case CatalogueTable::products:
                break; // lines already on accounts keep the product
            }
            // The update matches on id alone, so a count of 0 means that no such record exists,
            // and the refusal comes before anything is audited.
            if (sql::exec(db, archiveStatement(*target), id) != 1)
                refuse("No existe el registro.");
            scope.audit(QStringLiteral("catalogueArchived"), id, tableName(*target));
        });
    if (tariffArchived)
        TariffRules(m_store).loadTariffRules();
}

} // namespace norvan
