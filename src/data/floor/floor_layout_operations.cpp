// The floor plan's extension of the store.
#include "data/floor/floor_layout_operations.h"
#include "data/catalogue/catalogue_operations_internal.h"
#include "data/floor/floor_layout_operations_internal.h"
#include "data/store/pos_store_internal.h"

#include "data/catalogue/catalogue_operations.h"
#include "data/settings/tpv_operations.h"
#include "data/settings/tpv_options.h"
#include "data/store/pos_store.h"
#include "data/store/sql.h"

#include <algorithm>

namespace norvan {

// Looks for the tariff in order: the table's own, then the zone's tariffId, then the zone's
// built-in tariff. The result pairs a built-in tariff with the id that applies. If the zone has no
// row, both parts are the bar tariff.
TableTariff FloorLayoutOperationsInternal::tableTariff(SQLite::Database& executor, const Row& table) {
    const QString own = rowTextOr(table, "tariffId");
    // An id that findTariff does not know is paired with the bar tariff, but is itself passed on
    // unchanged.
    if (!own.isEmpty())
        return {findTariff(own).value_or(Tariff::barra), own};
    const auto zoneRow = sql::row(executor, "SELECT * FROM rooms WHERE id = ?", rowText(table, "roomId"));
    if (!zoneRow)
        return {Tariff::barra, tariffName(Tariff::barra)};
    const Room zone = Room::fromRow(*zoneRow);
    return {zone.tariff, zone.tariffId.isEmpty() ? tariffName(zone.tariff) : zone.tariffId};
}

// Tries three choices in turn: the room set in the options, the first room that has a table, the
// first room of all. A configured room that is not in `rooms` is passed over, and the order of
// `rooms` decides between equals.
std::optional<QString> FloorLayoutOperations::startRoomId(const QList<Room>& rooms,
                                                          const QList<DiningTable>& tables) {
    if (rooms.isEmpty())
        return std::nullopt;
    const QString preferred = TpvOperations(m_store).tpvText(option::salonDefecto);
    for (const Room& room : rooms) {
        if (room.id == preferred)
            return room.id;
    }
    for (const Room& room : rooms) {
        if (std::any_of(tables.begin(), tables.end(),
                        [&room](const DiningTable& table) { return table.roomId == room.id; }))
            return room.id;
    }
    return rooms.front().id;
}

QList<FloorItem> FloorLayoutOperations::floorItems() {
    QList<FloorItem> items;
    for (const Json& entry : CatalogueOperations(m_store).configurations(QStringLiteral("floorItem")))
        items.append(FloorItem::fromConfig(entry));
    // Larger areas come first: 4 by 3 (12) goes before 5 by 2 (10). The stable sort keeps items of
    // equal area in their configured order.
    std::stable_sort(items.begin(), items.end(), [](const FloorItem& a, const FloorItem& b) {
        return a.effectiveWidth() * a.effectiveHeight() > b.effectiveWidth() * b.effectiveHeight();
    });
    return items;
}

// An open account can name a table in orderTables or in its own tableId, so both are read. UNION
// removes the duplicates, and the null test leaves out accounts without a table.
QSet<QString> FloorLayoutOperations::tablesWithOpenAccounts() {
    QSet<QString> tables;
    for (const Row& row :
         sql::rows(internal(m_store).database(),
                   "SELECT t.tableId AS tableId FROM orderTables t JOIN orders o ON o.id = t.orderId "
                   "WHERE o.status = 'open' UNION SELECT tableId FROM orders "
                   "WHERE status = 'open' AND tableId IS NOT NULL"))
        tables.insert(rowText(row, "tableId"));
    return tables;
}

// Counts orders of every status that have no tableId, not just the open ones.
qint64 FloorLayoutOperations::barAccountCount() {
    return sql::integer(internal(m_store).database(), "SELECT COUNT(*) FROM orders WHERE tableId IS NULL")
        .value_or(0);
}

// The update, its audit entry and the record of the operation share one transaction. The request
// text describes the change, so that a repeated operationId can be checked against what was asked
// before.
void FloorLayoutOperations::setTableDefaultTariff(const QString& tableId, const QString& tariffId,
                                                  const QString& operationId) {
    const Employee actor = m_store.requirePermission(permission::editFloor);
    const QString request =
        compactJson(Json{{"kind", "tableDefaultTariff"}, {"table", tableId}, {"tariff", tariffId}});
    // Not on the write path: inside, a lost right is named before a change of person.
    internal(m_store).transaction([&](SQLite::Database& db) {
        // The session may have changed since the first check, so the right is asked for again and
        // the employee compared with the one who started.
        if (m_store.requirePermission(permission::editFloor).id != actor.id)
            throw PosException(
                QStringLiteral("El empleado ha cambiado. Revisa la tarifa y vuelve a guardarla."));
        // Comes before the checks on table, zone and tariff, so repeating a completed operation
        // returns quietly even if the table has since become inactive.
        if (internal(m_store).replayService(db, operationId, request))
            return;
        const auto table = sql::row(db, "SELECT * FROM diningTables WHERE id = ? AND active = 1", tableId);
        if (!table)
            throw PosException(QStringLiteral("Mesa no disponible."));
        if (!sql::integer(db, "SELECT 1 FROM rooms WHERE id = ? AND active = 1", rowText(*table, "roomId")))
            throw PosException(QStringLiteral("Zona no disponible."));
        // Read once through the transaction's own handle; the same list serves the availability
        // test and the names in the audit entry.
        const QList<Json> tariffs =
            CatalogueOperationsInternal(m_store).configurations(QStringLiteral("tariff"), db);
        // A table without a tariff of its own is described as following its zone. An id that is no
        // longer configured is shown as it is, since the previous tariff may have been removed.
        const auto nameOf = [&](const QString& id) -> QString {
            if (id.isEmpty())
                return QStringLiteral("La de la zona");
            for (const Json& tariff : tariffs) {
                if (tariff.value("id", "") == id.toStdString())
                    return QString::fromStdString(tariff.value("name", id.toStdString()));
            }
            return id;
        };
        const bool available = std::any_of(tariffs.begin(), tariffs.end(), [&](const Json& t) {
            return t.value("id", "") == tariffId.toStdString();
        });
        if (!available)
            throw PosException(QStringLiteral("Elige una tarifa disponible."));
        const QString previous = rowTextOr(*table, "tariffId");
        sql::exec(db, "UPDATE diningTables SET tariffId = ? WHERE id = ?", tariffId, tableId);
        internal(m_store).audit(db, QStringLiteral("tableDefaultTariffChanged"), tableId,
                                rowText(*table, "name") + QStringLiteral(" · ") + nameOf(previous) +
                                    QStringLiteral(" → ") + nameOf(tariffId) +
                                    QStringLiteral(" · nuevas cuentas; las abiertas se conservan"));
        // Reached only after the update and the audit entry, so a refused request is not recorded
        // as done and can be sent again under the same operationId.
        internal(m_store).saveService(db, operationId, request, tableId);
    });
}

} // namespace norvan
