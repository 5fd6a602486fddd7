// Opening an account: the entry point of every sale.
#include "data/cash/cash_operations.h"
#include "data/catalogue/catalogue_operations.h"
#include "data/floor/floor_layout_operations.h"
#include "data/store/pos_store.h"
#include "data/store/sql.h"
#include "domain/ids.h"

#include <algorithm>

namespace norvan {

namespace {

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
    if (r.servedLocally)
        payload["servedLocally"] = true;
    payload["employee"] = actor.id;
    return payload;
}

} // namespace

QString PosStore::openOrder(const OpenOrderRequest& request, const OneOffAuthorization* authorization) {
    const Employee actor = requireActor();
    const QString key = accessKey();
    const QString fingerprint = compactJson(requestOf(request, actor));
    const auto sessionCheck = [&] {
        requireSameSession(actor.id, key, QStringLiteral("La sesión cambió. Vuelve a abrir la cuenta."));
    };

    return stockTransaction([&](SQLite::Database& db) -> QString {
        sessionCheck();
        if (request.operationId) {
            if (const auto stored = replayService(db, *request.operationId, fingerprint))
                return *stored;
        }
        if (request.guests < 0 || request.guests > 100)
            throw PosException(QStringLiteral("Número de comensales no válido."));
        if (!CashOperations(*this).shift(db))
            throw PosException(QStringLiteral("Abre la caja antes de comenzar el servicio."));

        const auto addFirstProduct = [&](const QString& orderId) {
            if (!request.firstProductId)
                return;
            ProductChoices choices;
            choices.selections = request.selections;
            choices.formatId = request.formatId;
            choices.quantity = request.quantity;
            choices.askedPrice = request.askedPrice;
            choices.servedLocally = request.servedLocally;
            CatalogueOperations(*this).addConfigured(db, orderId, *request.firstProductId, choices);
        };
        const auto finish = [&](const QString& orderId) {
            if (request.operationId)
                saveService(db, *request.operationId, fingerprint, orderId);
            sessionCheck();
            return orderId;
        };

        Tariff tariff = request.tariff;
        QString tariffId = request.tariffId.value_or(tariffName(request.tariff));
        QString label = request.label;
        if (!request.tableId) {
            if (tariffId != tariffName(Tariff::barra))
                requirePermission(permission::saleTariff, authorization);
        } else {
            if (!request.separateOnTable) {
                if (const auto open =
                        sql::text(db, "SELECT id FROM orders WHERE tableId = ? AND status = 'open'",
                                  *request.tableId)) {
                    addFirstProduct(*open);
                    return finish(*open);
                }
            }
            // An archived table is no longer on the floor: nothing may open on it.
            const auto table =
                sql::row(db, "SELECT * FROM diningTables WHERE id = ? AND active = 1", *request.tableId);
            if (!table)
                throw PosException(QStringLiteral("La mesa no existe."));
            label = rowText(*table, "name");
            const TableTariff tableTariff = FloorLayoutOperations::tableTariff(db, *table);
            if (!request.tariffId) {
                tariff = tableTariff.tariff;
                tariffId = tableTariff.tariffId;
            } else if (*request.tariffId != tableTariff.tariffId) {
                requirePermission(permission::saleTariff, authorization);
            }
        }

        const QList<Json> tariffs = CatalogueOperations(*this).configurations(QStringLiteral("tariff"), db);
        if (std::none_of(tariffs.begin(), tariffs.end(),
                         [&](const Json& t) { return t.value("id", "") == tariffId.toStdString(); }))
            throw PosException(QStringLiteral("Tarifa no disponible."));

        const QString orderId = newId();
        const bool ownsTable = request.tableId && !request.separateOnTable;
        sql::exec(
            db,
            "INSERT INTO orders(id, label, tableId, tariff, tariffId, guests, employeeId, status, createdAt) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, 'open', ?)",
            orderId, label.trimmed(), ownsTable ? request.tableId : std::nullopt, tariffName(tariff),
            tariffId, request.guests, actor.id, now());
        audit(db, QStringLiteral("orderOpened"), orderId, label, authorization);
        if (request.tableId)
            sql::exec(db, "INSERT INTO orderTables(orderId, tableId) VALUES (?, ?)", orderId,
                      *request.tableId);
        addFirstProduct(orderId);
        return finish(orderId);
    });
}

} // namespace norvan
