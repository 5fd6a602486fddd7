// Retiring and restoring tariffs.
#include "data/catalogue/tariff_management.h"
#include "data/catalogue/catalogue_operations_internal.h"
#include "data/catalogue/tariff_rule_operations_internal.h"
#include "data/store/pos_store_internal.h"

#include "data/catalogue/catalogue_config.h"
#include "data/store/pos_store.h"
#include "data/store/sql.h"
#include "data/store/tariff_rules.h"
#include "data/store/write_scope.h"
#include "domain/json_fields.h"
#include "domain/search_key.h"
#include "domain/tariff.h"

namespace norvan {

// Takes tariffs out of use and brings them back without deleting them. Retiring points active
// rooms and tables at a replacement and keeps the tariff as an inactive catalogueConfigs row;
// restoring checks that row against the active tariffs and switches it on again; the listing reads
// the inactive rows. Each change does its checks and updates in one store write, so they see the
// same state. The tariff rules are reloaded only after that write returns, and a refusal never
// gets that far.
void TariffManagement::retireTariff(const QString& id, const QString& replacement,
                                    const QString& operationId) {
    WriteRules rules;
    rules.permission = permission::editCatalogue;
    rules.sessionChanged = QStringLiteral("El empleado ha cambiado. Revisa las tarifas.");
    rules.sessionCheck = WriteRules::SessionCheck::person;
    // The id 'barra' has to stay because it is the fallback used below for a replacement without a
    // built-in tariff. An operation id made only of spaces is refused as well.
    rules.validate = [&] {
        if (id == QLatin1String("barra"))
            refuse("La tarifa base de barra se conserva como respaldo. Puedes renombrarla y cambiar sus "
                   "precios.");
        if (replacement == id || operationId.trimmed().isEmpty())
            refuse("Elige otra tarifa activa como sustituta.");
    };
    rules.operationId = operationId;
    rules.request = Json{{"kind", "retireTariff"}, {"id", id}, {"replacement", replacement}};

    m_store.write(rules, [&](WriteScope& scope) {
        SQLite::Database& db = scope.db();
        const QList<Json> active = CatalogueOperationsInternal(m_store).configurations(
            QString::fromLatin1(catalogueKind::tariff), db);
        // Both tariffs must be active at the moment of writing, since the list on screen may be
        // out of date.
        const std::optional<Json> tariff = TariffRuleOperationsInternal::listedTariff(active, id);
        if (!tariff || !TariffRuleOperationsInternal::listedTariff(active, replacement))
            refuse("La tarifa ya no está disponible. Actualiza la lista.");
        TariffRuleOperationsInternal::requireNoDerivedTariff(db, id);
        // An order's tariffId wins, and the tariff column counts only when tariffId is null or
        // empty. An order with an empty tariffId is therefore matched by its tariff column.
        if (sql::integer(db,
                         "SELECT 1 FROM orders WHERE status = 'open' "
                         "AND COALESCE(NULLIF(tariffId, ''), tariff) = ? LIMIT 1",
                         id))
            refuse("Hay cuentas abiertas con esta tarifa. Cóbralas o elige otra tarifa para lo siguiente "
                   "antes de "
                   "retirarla. Lo ya servido no se recalcula.");
        TariffRuleOperationsInternal::requireTariffId(db, id);

        // Rooms hold two values: tariffId takes any tariff's id, while tariff takes a built-in
        // name. If findTariff doesn't know the replacement, tariffId still gets its id and tariff
        // gets the name of barra.
        const QString builtIn = tariffName(findTariff(replacement).value_or(Tariff::barra));
        // Inactive rooms keep the retired id. The number of rows changed goes into the audit text.
        const int zones = sql::exec(db,
                                    "UPDATE rooms SET tariffId = ?, tariff = ? "
                                    "WHERE active = 1 AND COALESCE(NULLIF(tariffId, ''), tariff) = ?",
                                    replacement, builtIn, id);
        // Only tables that name this tariff themselves are moved; one with another tariffId or
        // none is left alone.
        const int tables = sql::exec(
            db, "UPDATE diningTables SET tariffId = ? WHERE active = 1 AND tariffId = ?", replacement, id);
        const QString name = jsonTextForm(tariff->value("name", Json()));
        // The id and name have columns of their own, so they are taken out of the data;
        // retiredTariffs puts them back together.
        Json data = *tariff;
        data.erase("id");
        data.erase("name");
        // An upsert: a replace would first delete a row that shares the id.
        sql::exec(db,
                  "INSERT INTO catalogueConfigs(id, kind, name, data, active) VALUES (?, 'tariff', ?, ?, 0) "
                  "ON CONFLICT(id) DO UPDATE SET name = excluded.name, data = excluded.data, active = 0",
                  id, name, compactJson(data));
        scope.audit(QStringLiteral("tariffRetired"), id,
                    name + QStringLiteral(" → ") + replacement + QStringLiteral(" · ") +
                        QString::number(zones) + QStringLiteral(" zonas y ") + QString::number(tables) +
                        QStringLiteral(" mesas · historial y precios conservados"));
        return QStringLiteral("ok");
    });
    TariffRules(m_store).loadTariffRules();
}

// Only the tariff comes back: rooms and tables moved to the replacement when it was retired stay
// there.
void TariffManagement::restoreTariff(const QString& id) {
    WriteRules rules;
    rules.permission = permission::editCatalogue;
    rules.sessionChanged = QStringLiteral("El empleado ha cambiado. Vuelve a restaurar.");
    rules.sessionCheck = WriteRules::SessionCheck::person;
    m_store.write(rules, [&](WriteScope& scope) {
        SQLite::Database& db = scope.db();
        const std::optional<Row> row = sql::row(
            db, "SELECT name, data FROM catalogueConfigs WHERE id = ? AND kind = 'tariff' AND active = 0",
            id);
        if (!row)
            refuse("La tarifa no está retirada.");
        const QString name = rowTextOr(*row, "name");
        const QList<Json> active = CatalogueOperationsInternal(m_store).configurations(
            QString::fromLatin1(catalogueKind::tariff), db);
        // Names are compared by search key rather than letter by letter. The tariff being restored
        // is still inactive, so it can't clash with itself.
        const QString key = searchKey(name);
        for (const Json& other : active) {
            if (searchKey(jsonTextForm(other.value("name", Json()))) == key)
                refuse("Ya hay otra tarifa activa con ese nombre. Renómbrala antes de recuperar esta.");
        }
        const Json data = TariffRuleOperationsInternal::storedData(rowTextOr(*row, "data"));
        const Json* stored = jsonField(data, "rule");
        // Without a stored rule, or with one that fromJson can't read, there is no base to check
        // and the restore goes on.
        if (const auto rule = stored ? TariffRule::fromJson(*stored) : std::nullopt) {
            // The base must be active and must not have a rule itself, which keeps derived prices
            // one step deep: if A is based on B and B on C, A can't be restored.
            if (!TariffRuleOperationsInternal::listedTariff(active, rule->base) ||
                TariffRuleOperationsInternal::activeRules(db).contains(rule->base))
                refuse("Su regla de precio parte de una tarifa retirada o que ya se calcula con otra regla. "
                       "Recupera o ajusta antes esa tarifa.");
        }
        // Only the flag changes, so the name and data return just as they were stored at
        // retirement.
        sql::exec(db, "UPDATE catalogueConfigs SET active = 1 WHERE id = ?", id);
        scope.audit(QStringLiteral("tariffRestored"), id,
                    name + QStringLiteral(" · precios originales conservados"));
    });
    TariffRules(m_store).loadTariffRules();
}

// A plain read outside any write, so it checks the permission itself before touching the database.
QList<Json> TariffManagement::retiredTariffs() {
    m_store.requirePermission(permission::editCatalogue);
    QList<Json> result;
    for (const Row& row :
         sql::rows(internal(m_store).database(), "SELECT id, name, data FROM catalogueConfigs WHERE kind = "
                                                 "'tariff' AND active = 0 ORDER BY name")) {
        Json entry = {{"id", rowText(row, "id")}, {"name", rowTextOr(row, "name")}};
        const Json data = TariffRuleOperationsInternal::storedData(rowTextOr(row, "data"));
        // The columns win: an id or name inside the data never replaces the values set above.
        for (const auto& [key, value] : data.items()) {
            if (key != "id" && key != "name")
                entry[key] = value;
        }
        result.append(std::move(entry));
    }
    return result;
}

} // namespace norvan
