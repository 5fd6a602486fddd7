// Opening an account: the entry point of every sale.
#include "data/cash/cash_operations_internal.h"
#include "data/catalogue/catalogue_operations.h"
#include "data/catalogue/catalogue_operations_internal.h"
#include "data/floor/floor_layout_operations.h"
#include "data/floor/floor_layout_operations_internal.h"
#include "data/store/pos_store.h"
#include "data/store/pos_store_internal.h"
#include "data/store/sql.h"
#include "data/store/write_scope.h"
#include "domain/ids.h"

#include <algorithm>

namespace norvan {

namespace {

// Turns the whole request into JSON for the write rules, which carry it next to the operation id.
// The employee is part of it, so the same order placed by two employees gives two different
// payloads. Absent optional values become JSON null, not missing keys, so the shape stays the same
// from one request to the next.
Json requestOf(const PosStore::OpenOrderRequest& r, const Employee& actor) {
    const auto textOrNull = [](const std::optional<QString>& value) {
        return value ? Json(*value) : Json(nullptr);
    };
    Json payload = {{"kind", "open"},
                    {"table", textOrNull(r.tableId)},
                    {"label", r.label},
                    {"tariff", r.tariffId ? *r.tariffId : tariffName(r.tariff)},
                    {"separate", r.separateOnTable},
                    {"guests", r.guests},
                    {"product", textOrNull(r.firstProductId)},
                    {"format", textOrNull(r.formatId)},
                    {"selections", r.selections},
                    {"quantity", r.quantity},
                    {"seat", 0},
                    {"note", ""},
                    {"askedPrice", r.askedPrice ? Json(*r.askedPrice) : Json(nullptr)}};
    // Unlike the optional values above, this key appears only when the flag is true, so a request
    // without it produces no such key at all.
    if (r.servedLocally)
        payload["servedLocally"] = true;
    payload["employee"] = actor.id;
    return payload;
}

} // namespace

// Resolves the actor before the write starts, because the request payload needs the employee's id.
// The opening itself is left to the internal method, which works inside the scope it is given.
QString PosStore::openOrder(const OpenOrderRequest& request, const OneOffAuthorization* authorization) {
    WriteRules rules;
    rules.operationId = request.operationId;
    rules.request = requestOf(request, requireActor());
    rules.authorization = authorization;
    rules.sessionChanged = QStringLiteral("La sesión cambió. Vuelve a abrir la cuenta.");
    return write(rules, [&](WriteScope& scope) -> QString {
        return PosStoreInternal(*this).openOrder(scope, request, authorization);
    });
}

// Returns the id of an account already open on the table, or of a new one. The checks on guests,
// shift, table, permission and tariff all come before the insert.
QString PosStoreInternal::openOrder(WriteScope& scope, const PosStore::OpenOrderRequest& request,
                                    const OneOffAuthorization* authorization) {
    PosStore& store = m_store;
    SQLite::Database& db = scope.db();
    if (request.guests < 0 || request.guests > 100)
        throw PosException(QStringLiteral("Número de comensales no válido."));
    // Checked before the table lookup, so adding to an account that is already open needs an open
    // shift too.
    if (!CashOperationsInternal(store).shift(db))
        throw PosException(QStringLiteral("Abre la caja antes de comenzar el servicio."));

    // Shared by the joined and the new account. Without a first product it does nothing, which
    // leaves a new account empty.
    const auto addFirstProduct = [&](const QString& orderId) {
        if (!request.firstProductId)
            return;
        ProductChoices choices;
        choices.selections = request.selections;
        choices.formatId = request.formatId;
        choices.quantity = request.quantity;
        choices.askedPrice = request.askedPrice;
        choices.servedLocally = request.servedLocally;
        CatalogueOperationsInternal(store).addConfigured(db, orderId, *request.firstProductId, choices);
    };
    Tariff tariff = request.tariff;
    QString tariffId = request.tariffId.value_or(tariffName(request.tariff));
    QString label = request.label;
    if (!request.tableId) {
        // With no table to set a tariff, barra is the one that needs no permission.
        if (tariffId != tariffName(Tariff::barra))
            store.requirePermission(permission::saleTariff, authorization);
    } else {
        // Joining returns early: the request's guests, label and tariff are ignored and no tariff
        // permission is asked. An account opened as separate stores a null tableId, so this query
        // does not find it.
        if (!request.separateOnTable) {
            if (const auto open = sql::text(db, "SELECT id FROM orders WHERE tableId = ? AND status = 'open'",
                                            *request.tableId)) {
                addFirstProduct(*open);
                return *open;
            }
        }
        // An archived table is no longer on the floor: nothing may open on it.
        const auto table =
            sql::row(db, "SELECT * FROM diningTables WHERE id = ? AND active = 1", *request.tableId);
        if (!table)
            throw PosException(QStringLiteral("La mesa no existe."));
        label = rowText(*table, "name");
        const TableTariff tableTariff = FloorLayoutOperationsInternal::tableTariff(db, *table);
        // The table's tariff is the default. Naming that same tariff explicitly needs no
        // permission; naming another one does.
        if (!request.tariffId) {
            tariff = tableTariff.tariff;
            tariffId = tableTariff.tariffId;
        } else if (*request.tariffId != tableTariff.tariffId) {
            store.requirePermission(permission::saleTariff, authorization);
        }
    }

    const QList<Json> tariffs =
        CatalogueOperationsInternal(store).configurations(QStringLiteral("tariff"), db);
    // The table's own tariff goes through this check as well, so a table whose tariff is not among
    // the configurations cannot open an account.
    if (std::none_of(tariffs.begin(), tariffs.end(),
                     [&](const Json& t) { return t.value("id", "") == tariffId.toStdString(); }))
        throw PosException(QStringLiteral("Tarifa no disponible."));

    const QString orderId = newId();
    // A separate account leaves orders.tableId null but still gets its orderTables row below. It
    // therefore counts as occupying the table without becoming the account that later requests
    // join.
    const bool ownsTable = request.tableId && !request.separateOnTable;
    sql::exec(
        db,
        "INSERT INTO orders(id, label, tableId, tariff, tariffId, guests, employeeId, status, createdAt) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, 'open', ?)",
        orderId, label.trimmed(), ownsTable ? request.tableId : std::nullopt, tariffName(tariff), tariffId,
        request.guests, scope.actor().id, store.now());
    scope.audit(QStringLiteral("orderOpened"), orderId, label);
    if (request.tableId)
        sql::exec(db, "INSERT INTO orderTables(orderId, tableId) VALUES (?, ?)", orderId, *request.tableId);
    // Has to follow the insert, since the product is added to an account by its id.
    addFirstProduct(orderId);
    return orderId;
}

} // namespace norvan
