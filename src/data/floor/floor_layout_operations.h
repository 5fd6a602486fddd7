#pragma once

#include "domain/dining_table.h"
#include "domain/floor_item.h"
#include "domain/room.h"
#include "domain/tariff.h"

#include <QList>
#include <QSet>
#include <QString>
#include <optional>

namespace norvan {

class PosStore;

// The tariff a new account on a table gets: the built-in one and the tariff id.
struct TableTariff {
    Tariff tariff = Tariff::barra;
    QString tariffId;
    bool operator==(const TableTariff&) const = default;
};

// A batch of new and changed zones, tables and drawings, with the ids to archive; rows not
// mentioned stay as stored.
struct FloorLayoutChanges {
    QList<Room> rooms = {};
    QList<DiningTable> tables = {};
    QList<FloorItem> items = {};
    QSet<QString> archivedRooms = {};
    QSet<QString> archivedTables = {};
    QSet<QString> archivedItems = {};
};

// Rooms, tables and their layout: the floor plan's extension of the store.
class FloorLayoutOperations {
public:
    explicit FloorLayoutOperations(PosStore& store) : m_store(store) {}

    // The zone the floor shows first: the configured one when it is among the given zones, else
    // the first zone that has tables (a bar zone without tables shows an empty plan), else the first.
    std::optional<QString> startRoomId(const QList<Room>& rooms, const QList<DiningTable>& tables = {});
    // Live drawings, largest first, so smaller ones are drawn above them.
    QList<FloorItem> floorItems();
    QSet<QString> tablesWithOpenAccounts();
    // Every account ever stored without a table, whatever its status: the next bar name's number.
    qint64 barAccountCount();
    void setTableDefaultTariff(const QString& tableId, const QString& tariffId, const QString& operationId);

    // Saves the batch in one transaction, every check before the first write; repeatable under
    // the operation id, whatever the order of the entries.
    void saveFloorLayout(const QString& operationId, const FloorLayoutChanges& changes);
    // The bounds of one table and one drawing.
    static void checkTable(const DiningTable& table);
    static void checkItem(const FloorItem& item);

private:
    PosStore& m_store;
};

} // namespace norvan
