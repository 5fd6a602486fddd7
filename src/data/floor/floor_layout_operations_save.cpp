// Saving a batch of the floor plan: zones, tables and drawings, checked as a whole and written in
// one transaction.
#include "data/catalogue/catalogue_operations_internal.h"
#include "data/floor/floor_layout_operations.h"
#include "data/store/pos_store_internal.h"

#include "data/catalogue/catalogue_config.h"
#include "data/store/pos_store.h"
#include "data/store/sql.h"
#include "data/store/write_scope.h"
#include "domain/json_fields.h"
#include "domain/search_key.h"

#include <QMap>
#include <algorithm>

namespace norvan {

namespace {

// Saves a batch of zones, tables and drawings by working out what the floor will look like
// afterwards and checking that result before writing anything. The batch is first copied into id
// order, which feeds the request, the duplicate check and the order of the writes. Limits that
// need no stored data run in rules.validate, and the rest run inside the write against rows read
// from the database. Zones are settled first, because tables and then drawings are checked against
// the zones that stay live. Only after the last check do the updates, inserts and audit rows
// begin.
constexpr qsizetype kMaxRoomName = 40;
// The refusal texts spell out 24, 50, 40 and 30 by hand, so a change to one of these limits needs
// its message changed too. Size messages take their numbers from the constants.
constexpr qsizetype kMaxTableName = 24;
constexpr qsizetype kMaxItemLabel = 30;
constexpr qint64 kMinSeats = 1;
constexpr qint64 kMaxSeats = 50;
// The same limit serves both axes and is itself allowed.
constexpr qint64 kMaxGrid = 5000;
// Applies to width and height alike. A size of 0 skips the range, see badSize.
constexpr qint64 kMinTableSize = 64;
constexpr qint64 kMaxTableSize = 600;
constexpr qint64 kMinItemSize = 16;
constexpr qint64 kMaxItemSize = 1200;
// Eight hex digits, 4294967295, which does not fit a signed 32-bit number, hence qint64.
constexpr qint64 kMaxColor = 0xFFFFFFFFLL;
// Used only for the audit text of a table whose height is 0; the row itself keeps the 0.
constexpr qint64 kDefaultTableHeight = 154;
const char* const kShapes[] = {"square", "round", "rectangle", "bar"};
const char* const kFloorItemKind = "floorItem";

// Both edges belong to the plan: 0 and 5000 pass, -1 and 5001 do not.
bool outOfPlan(qint64 x, qint64 y) {
    return x < 0 || x > kMaxGrid || y < 0 || y > kMaxGrid;
}

// 0 stands for "no size of its own" and passes whatever the range. With the table limits, 0, 64
// and 600 are accepted while 63 and 601 are refused.
bool badSize(qint64 size, qint64 min, qint64 max) {
    return size != 0 && (size < min || size > max);
}

// For a table called Mesa 4 this gives "Mesa 4: el tamaño va de 64 a 600."
QString sizeRefusal(const QString& name, qint64 min, qint64 max) {
    return name + QStringLiteral(": el tamaño va de ") + QString::number(min) + QStringLiteral(" a ") +
           QString::number(max) + QLatin1Char('.');
}

// Takes the list by value, so the caller's batch keeps its order. Sorting puts equal ids side by
// side, which repeatsIds depends on.
template <typename T> QList<T> sortedById(QList<T> entries) {
    std::sort(entries.begin(), entries.end(), [](const T& a, const T& b) { return a.id < b.id; });
    return entries;
}

// A QSet has no fixed iteration order, so without the sort the same ids could give a different
// request each time.
QStringList sortedIds(const QSet<QString>& ids) {
    QStringList sorted(ids.cbegin(), ids.cend());
    std::sort(sorted.begin(), sorted.end());
    return sorted;
}

Json idArray(const QStringList& ids) {
    Json array = Json::array();
    for (const QString& id : ids)
        array.push_back(id);
    return array;
}

// The request needs the id to tell drawings apart; the data column leaves it out because the row
// has its own id column. The label goes in as given, not as shownLabel gives it.
Json itemJson(const FloorItem& item, bool withId) {
    Json value = Json::object();
    if (withId)
        value["id"] = item.id;
    value["roomId"] = item.roomId;
    value["kind"] = item.kind;
    value["label"] = item.label;
    value["gridX"] = item.gridX;
    value["gridY"] = item.gridY;
    value["width"] = item.width;
    value["height"] = item.height;
    value["rotation"] = item.rotation;
    value["color"] = item.color;
    return value;
}

// Expects a list sorted by id, since only neighbours are compared: a, b, b is caught at the third
// entry. An id that is both saved and archived counts as repeated too.
template <typename T> bool repeatsIds(const QList<T>& sorted, const QSet<QString>& archived) {
    for (qsizetype at = 0; at < sorted.size(); ++at) {
        if ((at > 0 && sorted[at].id == sorted[at - 1].id) || archived.contains(sorted[at].id))
            return true;
    }
    return false;
}

// A stored zone, table or drawing: whether it is live, its name and, for tables and drawings, its zone.
struct StoredEntry {
    // Looking up an unknown id with value() yields these defaults, so its name comes out empty.
    bool active = false;
    QString name;
    QString roomId;
};

} // namespace

void FloorLayoutOperations::checkTable(const DiningTable& table) {
    const QString name = table.name.trimmed();
    // Length is measured on the trimmed name, the form that gets stored, so spaces around it do
    // not count towards the 24.
    if (name.isEmpty() || name.size() > kMaxTableName)
        refuse("Cada mesa necesita un nombre (hasta 24).");
    if (table.seats < kMinSeats || table.seats > kMaxSeats)
        refuse(name + QStringLiteral(": plazas entre 1 y 50."));
    if (std::none_of(std::begin(kShapes), std::end(kShapes),
                     [&](const char* shape) { return table.shape == QLatin1String(shape); }))
        refuse(name + QStringLiteral(": forma no válida."));
    if (outOfPlan(table.gridX, table.gridY))
        refuse(name + QStringLiteral(": posición fuera del plano."));
    // Width and height are judged separately, so one may be 0 while the other is set.
    if (badSize(table.width, kMinTableSize, kMaxTableSize) ||
        badSize(table.height, kMinTableSize, kMaxTableSize))
        refuse(sizeRefusal(name, kMinTableSize, kMaxTableSize));
    // Tables stop at 135, whereas drawings may turn up to 315.
    if (table.rotation != 0 && table.rotation != 45 && table.rotation != 90 && table.rotation != 135)
        refuse(name + QStringLiteral(": giro no válido."));
    if (table.color < 0 || table.color > kMaxColor)
        refuse(name + QStringLiteral(": color no válido."));
}

void FloorLayoutOperations::checkItem(const FloorItem& item) {
    const QList<FloorItemKind>& kinds = floorItemKinds();
    if (std::none_of(kinds.cbegin(), kinds.cend(),
                     [&](const FloorItemKind& kind) { return kind.key == item.kind; }))
        refuse("Tipo de dibujo no válido.");
    const QString label = item.shownLabel();
    // Measures the label that was typed, while the messages use shownLabel.
    if (item.label.trimmed().size() > kMaxItemLabel)
        refuse(label + QStringLiteral(": el texto va hasta 30 caracteres."));
    if (outOfPlan(item.gridX, item.gridY))
        refuse(label + QStringLiteral(": posición fuera del plano."));
    if (badSize(item.width, kMinItemSize, kMaxItemSize) || badSize(item.height, kMinItemSize, kMaxItemSize))
        refuse(sizeRefusal(label, kMinItemSize, kMaxItemSize));
    // Accepts 0, 45, 90 and so on up to 315. 360 fails the upper limit and 50 fails the remainder
    // test.
    if (item.rotation < 0 || item.rotation > 315 || item.rotation % 45 != 0)
        refuse(label + QStringLiteral(": giro no válido."));
    if (item.color < 0 || item.color > kMaxColor)
        refuse(label + QStringLiteral(": color no válido."));
}

void FloorLayoutOperations::saveFloorLayout(const QString& operationId, const FloorLayoutChanges& changes) {
    // From here on the sorted copies are used, so requests, checks, writes and audit rows follow
    // id order. The original sets are kept for quick lookups.
    const QList<Room> rooms = sortedById(changes.rooms);
    const QList<DiningTable> tables = sortedById(changes.tables);
    const QList<FloorItem> items = sortedById(changes.items);
    const QStringList archivedRooms = sortedIds(changes.archivedRooms);
    const QStringList archivedTables = sortedIds(changes.archivedTables);
    const QStringList archivedItems = sortedIds(changes.archivedItems);

    WriteRules rules;
    rules.permission = permission::editFloor;
    rules.sessionChanged = QStringLiteral("El empleado ha cambiado. Revisa el plano y vuelve a guardarlo.");
    rules.sessionCheck = WriteRules::SessionCheck::person;
    rules.operationId = operationId;
    // Describes the whole batch next to the operation id. Because the lists are sorted, the same
    // batch sent in another order produces the same request.
    rules.request = Json{{"kind", "floorLayout"}};
    rules.request["rooms"] = Json::array();
    for (const Room& room : rooms)
        rules.request["rooms"].push_back(room.toLayoutJson());
    rules.request["tables"] = Json::array();
    for (const DiningTable& table : tables)
        rules.request["tables"].push_back(table.toLayoutJson());
    rules.request["archivedRooms"] = idArray(archivedRooms);
    rules.request["archivedTables"] = idArray(archivedTables);
    // The two drawing keys are added only when there is something in them, so a batch without
    // drawings has a request with no trace of them. The zone and table keys are present even when
    // empty.
    if (!items.isEmpty()) {
        rules.request["items"] = Json::array();
        for (const FloorItem& item : items)
            rules.request["items"].push_back(itemJson(item, true));
    }
    if (!archivedItems.isEmpty())
        rules.request["archivedItems"] = idArray(archivedItems);
    // Looks at the batch alone, without the database. It captures the local lists by reference, so
    // it must not outlive this call.
    rules.validate = [&] {
        // Without this, a table listed as both saved and archived would be written and then
        // switched off in the same save.
        if (repeatsIds(rooms, changes.archivedRooms) || repeatsIds(tables, changes.archivedTables) ||
            repeatsIds(items, changes.archivedItems))
            refuse("Hay cambios repetidos en el plano.");
        for (const FloorItem& item : items)
            checkItem(item);
        for (const Room& room : rooms) {
            const QString name = room.name.trimmed();
            if (name.isEmpty() || name.size() > kMaxRoomName)
                refuse("Cada zona necesita un nombre (hasta 40).");
        }
        for (const DiningTable& table : tables)
            checkTable(table);
    };

    m_store.write(rules, [&](WriteScope& scope) {
        SQLite::Database& db = scope.db();
        // Read through the same database handle as the rest of the write, so zones and tables are
        // checked against the tariffs this transaction sees.
        QSet<QString> tariffIds;
        for (const Json& tariff : CatalogueOperationsInternal(m_store).configurations(
                 QString::fromLatin1(catalogueKind::tariff), db))
            tariffIds.insert(jsonTextForm(tariff.value("id", Json())));

        // Archived rows are loaded as well: that is how an archived id is told apart from a new
        // one, here and for tables and drawings.
        QHash<QString, StoredEntry> storedRooms;
        for (const Row& row : sql::rows(db, "SELECT id, name, active FROM rooms"))
            storedRooms.insert(rowText(row, "id"), {rowFlag(row, "active"), rowTextOr(row, "name"), {}});
        QHash<QString, StoredEntry> storedTables;
        for (const Row& row : sql::rows(db, "SELECT id, roomId, name, active FROM diningTables"))
            storedTables.insert(rowText(row, "id"),
                                {rowFlag(row, "active"), rowTextOr(row, "name"), rowTextOr(row, "roomId")});

        // Zones: the live ones after the save, and the name each is known by.
        QMap<QString, QString> zoneNames;
        // Starts from the live stored zones, then adds the batch and takes out the archived ones.
        // With A and B stored, a batch that adds C and archives A leaves B and C.
        for (auto stored = storedRooms.cbegin(); stored != storedRooms.cend(); ++stored) {
            if (stored->active)
                zoneNames.insert(stored.key(), stored->name);
        }
        for (const Room& room : rooms) {
            // An id that is not stored means a new zone. An archived one is refused, so a save
            // cannot bring it back.
            const auto stored = storedRooms.constFind(room.id);
            if (stored != storedRooms.cend() && !stored->active)
                refuse("Una zona ya está archivada.");
            if (!tariffIds.contains(room.effectiveTariff()))
                refuse(QStringLiteral("Elige una tarifa válida para ") + room.name.trimmed() +
                       QLatin1Char('.'));
            zoneNames.insert(room.id, room.name.trimmed());
        }
        for (const QString& id : archivedRooms) {
            // The code after this test, here and in the table and drawing loops, dereferences the
            // iterator, so it relies on refuse never returning.
            const auto stored = storedRooms.constFind(id);
            if (stored == storedRooms.cend() || !stored->active)
                refuse("Esa zona no está disponible.");
            zoneNames.remove(id);
        }
        // Tested after both additions and removals, so the last zone can be archived if the same
        // batch brings a new one.
        if (zoneNames.isEmpty())
            refuse("Debe quedar al menos una zona.");
        // Names are compared by search key against the state after the save. Two zones can
        // therefore swap names in one batch, and a name freed by an archived zone can be reused at
        // once.
        for (const Room& room : rooms) {
            const QString key = searchKey(room.name);
            for (auto other = zoneNames.cbegin(); other != zoneNames.cend(); ++other) {
                if (other.key() != room.id && searchKey(*other) == key)
                    refuse(QStringLiteral("Ya hay una zona llamada «") + room.name.trimmed() +
                           QStringLiteral("»."));
            }
        }
        // Kept apart from zoneNames because messages must still name a zone that this batch
        // archives. A name given in the batch wins over the stored one.
        QHash<QString, QString> givenZoneNames;
        for (const Room& room : rooms)
            givenZoneNames.insert(room.id, room.name.trimmed());
        const auto zoneName = [&](const QString& id) {
            return givenZoneNames.value(id, storedRooms.value(id).name);
        };

        // Tables: the live ones after the save, by id, with their name and zone.
        QHash<QString, StoredEntry> liveTables;
        for (auto stored = storedTables.cbegin(); stored != storedTables.cend(); ++stored) {
            if (stored->active)
                liveTables.insert(stored.key(), *stored);
        }
        for (const DiningTable& table : tables) {
            const QString name = table.name.trimmed();
            const auto stored = storedTables.constFind(table.id);
            if (stored != storedTables.cend() && !stored->active)
                refuse(QStringLiteral("La mesa ") + name + QStringLiteral(" ya está archivada."));
            // An empty tariff id is allowed and means the table follows its zone.
            if (!table.tariffId.isEmpty() && !tariffIds.contains(table.tariffId))
                refuse(QStringLiteral("Elige una tarifa válida para ") + name + QLatin1Char('.'));
            // Only a change of zone is blocked by an open account; renaming, resizing or moving
            // the table within its zone is not. The message uses the stored name, not the new one.
            if (stored != storedTables.cend() && stored->roomId != table.roomId &&
                PosStoreInternal::tableHasOpenAccount(db, table.id))
                refuse(stored->name +
                       QStringLiteral(" tiene una cuenta abierta. Cóbrala o trasládala antes de "
                                      "cambiarla de zona."));
            // Replaces the stored entry, so later checks see the new name and zone.
            liveTables.insert(table.id, {true, name, table.roomId});
        }
        for (const QString& id : archivedTables) {
            const auto stored = storedTables.constFind(id);
            if (stored == storedTables.cend() || !stored->active)
                refuse("Esa mesa no está disponible.");
            if (PosStoreInternal::tableHasOpenAccount(db, id))
                refuse(stored->name +
                       QStringLiteral(" tiene una cuenta abierta. Resuélvela antes de archivar la mesa."));
            liveTables.remove(id);
        }
        // Needs a second pass, because names can only be compared once liveTables is complete.
        // Renaming table 1 to 2 and table 2 to 3 in one batch passes here, but would fail if
        // checked table by table. Names must differ within a zone; two zones may each have a Mesa
        // 1.
        for (const DiningTable& table : tables) {
            const QString name = table.name.trimmed();
            if (!zoneNames.contains(table.roomId))
                refuse(QStringLiteral("La zona de ") + name + QStringLiteral(" no está disponible."));
            const QString key = searchKey(name);
            for (auto other = liveTables.cbegin(); other != liveTables.cend(); ++other) {
                if (other.key() != table.id && other->roomId == table.roomId && searchKey(other->name) == key)
                    refuse(QStringLiteral("Ya existe una mesa llamada «") + name + QStringLiteral("» en ") +
                           zoneName(table.roomId) + QLatin1Char('.'));
            }
        }
        // Uses the tables as they will be after the save, so a zone can be archived in the same
        // batch that archives its tables or moves them elsewhere.
        for (const QString& id : archivedRooms) {
            for (const StoredEntry& table : std::as_const(liveTables)) {
                if (table.roomId == id)
                    refuse(QStringLiteral("Archiva o traslada antes las mesas de ") + zoneName(id) +
                           QLatin1Char('.'));
            }
        }

        // Drawings, by id with their zone.
        QHash<QString, StoredEntry> storedItems;
        // Drawings share catalogueConfigs with other kinds of configuration and have no zone
        // column; their zone is read from the JSON in data.
        for (const Row& row : sql::rows(
                 db, "SELECT id, name, data, active FROM catalogueConfigs WHERE kind = ?", kFloorItemKind)) {
            const Json data = parseJson(rowTextOr(row, "data"));
            const Json* roomId = jsonField(data, "roomId");
            // A zone id that is missing or is not text is held as an empty one.
            storedItems.insert(rowText(row, "id"),
                               {rowFlag(row, "active"), rowTextOr(row, "name"),
                                roomId && roomId->is_string() ? jsonTextForm(*roomId) : QString()});
        }
        QMap<QString, QString> liveItems;
        for (auto stored = storedItems.cbegin(); stored != storedItems.cend(); ++stored) {
            if (stored->active)
                liveItems.insert(stored.key(), stored->roomId);
        }
        for (const FloorItem& item : items) {
            const auto stored = storedItems.constFind(item.id);
            if (stored != storedItems.cend() && !stored->active)
                refuse("Un dibujo del plano ya está quitado.");
            // Ids are one key across configuration kinds.
            if (stored == storedItems.cend() &&
                sql::integer(db, "SELECT 1 FROM catalogueConfigs WHERE id = ?", item.id))
                refuse("Esta configuración está retirada o es de otro tipo.");
            liveItems.insert(item.id, item.roomId);
        }
        for (const QString& id : archivedItems) {
            const auto stored = storedItems.constFind(id);
            if (stored == storedItems.cend() || !stored->active)
                refuse("Ese dibujo no está disponible.");
            liveItems.remove(id);
        }
        // Goes through every live drawing, not just those in the batch, so a stored drawing left
        // in a zone being archived also stops the save.
        for (const QString& roomId : std::as_const(liveItems)) {
            if (zoneNames.contains(roomId))
                continue;
            // A zone archived by this batch can be named in the message; any other unavailable
            // zone gets the general text.
            if (changes.archivedRooms.contains(roomId))
                refuse(QStringLiteral("Quita antes los dibujos de ") + zoneName(roomId) + QLatin1Char('.'));
            refuse("La zona de un dibujo no está disponible.");
        }

        // Every check passed: the writes, each audited in turn.
        for (const Room& room : rooms) {
            const QString effective = room.effectiveTariff();
            const QString name = room.name.trimmed();
            // The tariff column holds a built-in tariff, falling back to barra when the id matches
            // none, while tariffId keeps the exact id.
            const QString builtIn = tariffName(findTariff(effective).value_or(Tariff::barra));
            // Archived zones were refused above, so a stored id here is a live row to update and
            // any other id is inserted.
            if (storedRooms.contains(room.id))
                sql::exec(db, "UPDATE rooms SET name = ?, tariff = ?, tariffId = ?, active = 1 WHERE id = ?",
                          name, builtIn, effective, room.id);
            else
                sql::exec(db, "INSERT INTO rooms(id, name, tariff, tariffId, active) VALUES (?, ?, ?, ?, 1)",
                          room.id, name, builtIn, effective);
            scope.audit(QStringLiteral("roomSaved"), room.id, name + QStringLiteral(" · ") + effective);
        }
        for (const DiningTable& table : tables) {
            const QString name = table.name.trimmed();
            // x and y are derived from the grid position and must be written together with it. A
            // gridX of 500 gives 0.5 and a gridY of 325 gives 0.5; they can exceed 1, as a gridX
            // of 5000 gives 5.
            const double x = static_cast<double>(table.gridX) / 1000.0;
            const double y = static_cast<double>(table.gridY) / 650.0;
            const auto stored = storedTables.constFind(table.id);
            if (stored != storedTables.cend())
                sql::exec(
                    db,
                    "UPDATE diningTables SET roomId = ?, name = ?, seats = ?, shape = ?, gridX = ?, "
                    "gridY = ?, x = ?, y = ?, width = ?, height = ?, rotation = ?, color = ?, tariffId = ?, "
                    "active = 1 WHERE id = ?",
                    table.roomId, name, table.seats, table.shape, table.gridX, table.gridY, x, y, table.width,
                    table.height, table.rotation, table.color, table.tariffId, table.id);
            else
                sql::exec(
                    db,
                    "INSERT INTO diningTables(id, roomId, name, seats, shape, gridX, gridY, x, y, width, "
                    "height, rotation, color, tariffId, active) "
                    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 1)",
                    table.id, table.roomId, name, table.seats, table.shape, table.gridX, table.gridY, x, y,
                    table.width, table.height, table.rotation, table.color, table.tariffId);
            // The audit text shows real measures where the row holds 0: the default width for the
            // shape and a height of 154. A round table of 4 seats, 80 wide with height 0, reads "4
            // plazas · round · 80×154 · 0°" after its name.
            QString detail =
                name + QStringLiteral(" · ") + QString::number(table.seats) + QStringLiteral(" plazas · ") +
                table.shape + QStringLiteral(" · ") +
                QString::number(table.width ? table.width : DiningTable::defaultWidth(table.shape)) +
                QStringLiteral("×") + QString::number(table.height ? table.height : kDefaultTableHeight) +
                QStringLiteral(" · ") + QString::number(table.rotation) + QStringLiteral("°");
            if (stored != storedTables.cend() && stored->roomId != table.roomId) {
                // If the old zone is archived in this same batch, its id is written instead of its
                // name.
                const QString oldZone =
                    zoneNames.contains(stored->roomId) ? zoneName(stored->roomId) : stored->roomId;
                detail +=
                    QStringLiteral(" · zona ") + oldZone + QStringLiteral(" → ") + zoneName(table.roomId);
            }
            scope.audit(QStringLiteral("tableSaved"), table.id, detail);
        }
        // Archiving only clears the active flag; the row stays, and later saves recognise its id
        // as archived.
        for (const QString& id : archivedTables) {
            sql::exec(db, "UPDATE diningTables SET active = 0 WHERE id = ?", id);
            scope.audit(QStringLiteral("catalogueArchived"), id, QStringLiteral("diningTables"));
        }
        for (const FloorItem& item : items) {
            const QString label = item.shownLabel();
            // The name column takes the shown label, while data keeps the given label and the
            // roomId that the next save reads back.
            const QString data = compactJson(itemJson(item, false));
            // The update leaves kind alone, since storedItems holds only drawings.
            if (storedItems.contains(item.id))
                sql::exec(db, "UPDATE catalogueConfigs SET name = ?, data = ?, active = 1 WHERE id = ?",
                          label, data, item.id);
            else
                sql::exec(db,
                          "INSERT INTO catalogueConfigs(id, kind, name, data, active) VALUES (?, ?, ?, ?, 1)",
                          item.id, kFloorItemKind, label, data);
            scope.audit(QStringLiteral("floorItemSaved"), item.id,
                        item.type().label + QStringLiteral(" «") + label + QStringLiteral("» · ") +
                            zoneName(item.roomId) + QStringLiteral(" · ") +
                            QString::number(item.effectiveWidth()) + QStringLiteral("×") +
                            QString::number(item.effectiveHeight()) + QStringLiteral(" · ") +
                            QString::number(item.rotation) + QStringLiteral("°"));
        }
        for (const QString& id : archivedItems) {
            sql::exec(db, "UPDATE catalogueConfigs SET active = 0 WHERE id = ?", id);
            scope.audit(QStringLiteral("floorItemRemoved"), id, storedItems.value(id).name);
        }
        // By now the checks have made sure that no live table or drawing remains in these zones.
        for (const QString& id : archivedRooms) {
            sql::exec(db, "UPDATE rooms SET active = 0 WHERE id = ?", id);
            scope.audit(QStringLiteral("catalogueArchived"), id, QStringLiteral("rooms"));
        }
        // One closing row sums up the batch. Two zones, five tables, no drawings and two archived
        // entries give "2 zonas, 5 mesas y 0 dibujos guardados · 2 archivados".
        scope.audit(QStringLiteral("floorSaved"), QStringLiteral("floor"),
                    QStringLiteral("%1 zonas, %2 mesas y %3 dibujos guardados · %4 archivados")
                        .arg(rooms.size())
                        .arg(tables.size())
                        .arg(items.size())
                        .arg(archivedRooms.size() + archivedTables.size() + archivedItems.size()));
        return QStringLiteral("ok");
    });
}

} // namespace norvan
