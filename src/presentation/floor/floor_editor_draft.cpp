/*
 * Holds an editable copy of the floor plan beside the plan as read, and saves the difference
 * between them. load fills both sets of maps; edits touch only the draft maps and pass through
 * edit, which emits changed, apart from the silent placeTable and placeItem used during a drag. A
 * removed record that was already saved stays in the draft map and is marked in an archived set,
 * so the lists filter by those sets, while a record never saved is simply dropped. save collects
 * what changed and was archived into one batch. The dialogs are coroutines, so what was known
 * before a prompt is checked again after it.
 */
#include "presentation/floor/floor_editor_draft.h"

#include "data/catalogue/catalogue_operations.h"
#include "data/floor/floor_layout_operations.h"
#include "data/store/pos_store.h"
#include "data/store/staff_permission_keys.h"
#include "domain/ids.h"
#include "domain/plural.h"
#include "domain/pos_exception.h"
#include "domain/search_key.h"
#include "domain/tariff_order.h"
#include "presentation/floor/floor_geometry.h"
#include "presentation/floor/floor_tiles.h"
#include "presentation/prompts.h"

#include <QHash>
#include <QPointer>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <limits>

namespace norvan {

const QString FloorEditorDraft::readFailure =
    QStringLiteral("No se pudo leer el plano. Cierra y vuelve a intentarlo.");
const QString FloorEditorDraft::saveFailure = QStringLiteral("No se pudo guardar. El borrador sigue aquí.");

FloorEditorDraft::FloorEditorDraft(PosStore& store, std::optional<QString> roomId, QObject* parent)
    : QObject(parent), m_store(store), m_openRoomId(std::move(roomId)) {}

FloorEditorDraft::Plan FloorEditorDraft::readPlan(PosStore& store) {
    Plan plan;
    plan.rooms = store.rooms();
    plan.tables = store.tables();
    FloorLayoutOperations floor(store);
    plan.openTableIds = floor.tablesWithOpenAccounts();
    plan.tariffs = CatalogueOperations(store).configurations(QStringLiteral("tariff"));
    plan.items = floor.floorItems();
    return plan;
}

// Takes the reading as a function and ends in one of two states: a full draft, or an empty one
// with m_readFailed set. No exception from the reader leaves this method.
void FloorEditorDraft::load(const Reader& reader) {
    try {
        const Plan plan = reader(m_store);
        for (const Room& room : plan.rooms)
            m_savedRooms.put(room);
        for (const DiningTable& table : plan.tables)
            m_savedTables.put(table);
        for (const FloorItem& item : plan.items)
            m_savedItems.put(item);
        // The draft starts as an exact copy, so changes gives 0 until something is edited.
        m_draftRooms = m_savedRooms;
        m_draftTables = m_savedTables;
        m_draftItems = m_savedItems;
        m_openTableIds = plan.openTableIds;
        m_tariffs = tariffsAsShown(plan.tariffs);
        // The zone asked for wins if it still exists, otherwise the first one read is shown. With
        // no zones at all there is no current zone.
        if (m_openRoomId && m_draftRooms.contains(*m_openRoomId))
            m_currentRoomId = m_openRoomId;
        else if (!m_draftRooms.values().isEmpty())
            m_currentRoomId = m_draftRooms.values().first().id;
    } catch (...) {
        // A failure may come halfway through filling the maps, so all of them are emptied; a
        // partial plan would look like a real one.
        m_savedRooms = m_draftRooms = {};
        m_savedTables = m_draftTables = {};
        m_savedItems = m_draftItems = {};
        m_currentRoomId.reset();
        m_readFailed = true;
        m_errorMessage = readFailure;
    }
    // Set on both paths and before the signal, so listeners already find the loading over.
    m_loading = false;
    Q_EMIT changed();
    syncRoomName();
}

QString FloorEditorDraft::field(Field field) const {
    switch (field) {
    case Field::tableName:
        return m_tableNameField;
    case Field::roomName:
        return m_roomNameField;
    case Field::itemLabel:
        return m_itemLabelField;
    }
    return {};
}

const Room* FloorEditorDraft::room() const {
    return m_currentRoomId ? m_draftRooms.find(*m_currentRoomId) : nullptr;
}

// Null when nothing is selected or the id has left the draft. The pointer leads to the record in
// the draft map, so the editing methods copy it before they put a new one.
const DiningTable* FloorEditorDraft::selected() const {
    return m_selectedTableId ? m_draftTables.find(*m_selectedTableId) : nullptr;
}

const FloorItem* FloorEditorDraft::selectedItem() const {
    return m_selectedItemId ? m_draftItems.find(*m_selectedItemId) : nullptr;
}

QList<Room> FloorEditorDraft::activeRooms() const {
    QList<Room> rooms;
    for (const Room& room : m_draftRooms.values()) {
        if (!m_archivedRoomIds.contains(room.id))
            rooms.append(room);
    }
    return rooms;
}

// Archived tables are left out, so their names and places count as free for the checks and
// searches that use this list.
QList<DiningTable> FloorEditorDraft::roomTables(const QString& roomId) const {
    QList<DiningTable> tables;
    for (const DiningTable& table : m_draftTables.values()) {
        if (table.roomId == roomId && !m_archivedTableIds.contains(table.id))
            tables.append(table);
    }
    return tables;
}

// Spans all zones, unlike roomTables. Suggested names are kept unique over the whole plan,
// although nameProblem only demands it within a zone.
QList<DiningTable> FloorEditorDraft::liveTables() const {
    QList<DiningTable> tables;
    for (const DiningTable& table : m_draftTables.values()) {
        if (!m_archivedTableIds.contains(table.id))
            tables.append(table);
    }
    return tables;
}

QList<FloorItem> FloorEditorDraft::roomItems(const QString& roomId) const {
    QList<FloorItem> items;
    for (const FloorItem& item : m_draftItems.values()) {
        if (item.roomId == roomId && !m_archivedItemIds.contains(item.id))
            items.append(item);
    }
    // Larger drawings come first and are painted beneath smaller ones: 200 by 100 precedes 50 by
    // 50. The stable sort keeps drawings of equal area in their map order, so they don't swap
    // layers between calls.
    std::stable_sort(items.begin(), items.end(), [](const FloorItem& a, const FloorItem& b) {
        return a.effectiveWidth() * a.effectiveHeight() > b.effectiveWidth() * b.effectiveHeight();
    });
    return items;
}

QString FloorEditorDraft::tariffName(const QString& tariffId) const {
    return tariffDisplayName(tariffId, m_tariffs);
}

// Returns the text to show, or nothing when the name is fine. The tests run on the trimmed name,
// so spaces alone count as empty.
std::optional<QString> FloorEditorDraft::nameProblem(const DiningTable& table) const {
    const QString name = table.name.trimmed();
    if (name.isEmpty())
        return QStringLiteral("Escribe un nombre.");
    if (name.size() > maxNameLength)
        return QStringLiteral("Hasta 24 caracteres.");
    const QString key = searchKey(name);
    for (const DiningTable& other : roomTables(table.roomId)) {
        // The table itself is in the list and would always clash with its own name, hence the test
        // on the id. Names are compared by search key, not letter by letter.
        if (other.id != table.id && searchKey(other.name) == key)
            return QStringLiteral("Ya hay una mesa con este nombre en la zona.");
    }
    return std::nullopt;
}

std::optional<QString> FloorEditorDraft::roomNameProblem(const Room& room) const {
    if (room.name.trimmed().isEmpty())
        return QStringLiteral("Escribe un nombre.");
    const QString key = searchKey(room.name);
    for (const Room& other : activeRooms()) {
        if (other.id != room.id && searchKey(other.name) == key)
            return QStringLiteral("Ya hay una zona con este nombre.");
    }
    return std::nullopt;
}

QList<Room> FloorEditorDraft::changedRooms() const {
    QList<Room> rooms;
    for (const Room& room : m_draftRooms.values()) {
        // Archived zones are counted by archivedSavedRooms; listing them here as well would put
        // them in the batch twice.
        if (m_archivedRoomIds.contains(room.id))
            continue;
        const Room* saved = m_savedRooms.find(room.id);
        // A zone without a saved record is new and always counts. Otherwise the comparison is by
        // content, so a name changed and then changed back is no change.
        if (!saved || saved->name != room.name || saved->effectiveTariff() != room.effectiveTariff())
            rooms.append(room);
    }
    return rooms;
}

QList<DiningTable> FloorEditorDraft::changedTables() const {
    QList<DiningTable> tables;
    for (const DiningTable& table : m_draftTables.values()) {
        if (m_archivedTableIds.contains(table.id))
            continue;
        const DiningTable* saved = m_savedTables.find(table.id);
        // sameLayout decides what counts as a change, so a field of a table that it ignores would
        // not be saved on its own.
        if (!saved || !saved->sameLayout(table))
            tables.append(table);
    }
    return tables;
}

QList<FloorItem> FloorEditorDraft::changedItems() const {
    QList<FloorItem> items;
    for (const FloorItem& item : m_draftItems.values()) {
        if (m_archivedItemIds.contains(item.id))
            continue;
        const FloorItem* saved = m_savedItems.find(item.id);
        if (!saved || !saved->sameLayout(item))
            items.append(item);
    }
    return items;
}

namespace {

// Keeps only the ids that exist in the saved plan, because the batch should not ask to archive a
// record that was never stored.
template <typename T> QSet<QString> savedAmong(const QSet<QString>& archived, const IdMap<T>& saved) {
    QSet<QString> ids;
    for (const QString& id : archived) {
        if (saved.contains(id))
            ids.insert(id);
    }
    return ids;
}

} // namespace

QSet<QString> FloorEditorDraft::archivedSavedRooms() const {
    return savedAmong(m_archivedRoomIds, m_savedRooms);
}

QSet<QString> FloorEditorDraft::archivedSavedTables() const {
    return savedAmong(m_archivedTableIds, m_savedTables);
}

QSet<QString> FloorEditorDraft::archivedSavedItems() const {
    return savedAmong(m_archivedItemIds, m_savedItems);
}

// Each record counts once, however often it was edited. A renamed zone, a moved table and a
// removed saved drawing make 3; a table added and removed again makes 0.
int FloorEditorDraft::changes() const {
    return int(changedRooms().size() + changedTables().size() + changedItems().size() +
               archivedSavedRooms().size() + archivedSavedTables().size() + archivedSavedItems().size());
}

// The common path for recorded edits. The change runs first, so listeners to changed see it done.
void FloorEditorDraft::edit(const std::function<void()>& change) {
    change();
    // The id stands for one particular batch. After an edit the batch differs, so the next save
    // must get a new id.
    m_operationId.reset();
    m_errorMessage.reset();
    Q_EMIT changed();
}

void FloorEditorDraft::putTable(const DiningTable& table) {
    edit([&] { m_draftTables.put(table); });
}

void FloorEditorDraft::putItem(const FloorItem& item) {
    edit([&] { m_draftItems.put(item); });
}

void FloorEditorDraft::update(const std::function<void(DiningTable&)>& change) {
    const DiningTable* table = selected();
    if (!table)
        return;
    // The change is applied to a copy, which leaves the record in the map intact until putTable
    // replaces it.
    DiningTable changedTable = *table;
    change(changedTable);
    putTable(changedTable);
}

void FloorEditorDraft::updateItem(const std::function<void(FloorItem&)>& change) {
    const FloorItem* item = selectedItem();
    if (!item)
        return;
    FloorItem changedItem = *item;
    change(changedItem);
    putItem(changedItem);
}

// The conditional yields a reference to the chosen member, which is then assigned. renameRoom
// doesn't come through here, so renaming a zone doesn't send its text back through fieldFilled.
void FloorEditorDraft::fill(Field field, const QString& text) {
    (field == Field::tableName  ? m_tableNameField
     : field == Field::roomName ? m_roomNameField
                                : m_itemLabelField) = text;
    Q_EMIT fieldFilled(field);
}

void FloorEditorDraft::select(std::optional<QString> tableId) {
    m_selectedTableId = std::move(tableId);
    // A table and a drawing are never selected together; the canvas and selectItem rely on the
    // same rule.
    m_selectedItemId.reset();
    Q_EMIT changed();
    // Looked up after the signal, so the field gets the name as it stands once listeners have run.
    const DiningTable* table = selected();
    fill(Field::tableName, table ? table->name : QString());
}

void FloorEditorDraft::selectItem(std::optional<QString> itemId) {
    m_selectedItemId = std::move(itemId);
    m_selectedTableId.reset();
    Q_EMIT changed();
    const FloorItem* item = selectedItem();
    fill(Field::itemLabel, item ? item->label : QString());
}

void FloorEditorDraft::syncRoomName() {
    const Room* current = room();
    fill(Field::roomName, current ? current->name : QString());
}

void FloorEditorDraft::showRoom(const QString& roomId) {
    m_currentRoomId = roomId;
    // The old selection belongs to the zone being left, so it is dropped along with the switch.
    select(std::nullopt);
    syncRoomName();
}

// A step of a drag: no signal and no reset of the operation id or error. It must be followed by
// putTable at the end of the gesture, or the change goes unannounced.
void FloorEditorDraft::placeTable(const DiningTable& table) {
    m_draftTables.put(table);
}

void FloorEditorDraft::placeItem(const FloorItem& item) {
    m_draftItems.put(item);
}

void FloorEditorDraft::renameRoom(const QString& name) {
    const Room* current = room();
    if (!current)
        return;
    // The new record is built before the put, since current points to the one being replaced.
    const Room renamed = current->copyWith({.name = name});
    edit([&] { m_draftRooms.put(renamed); });
}

void FloorEditorDraft::setRoomTariff(const QString& tariffId) {
    const Room* current = room();
    if (!current)
        return;
    const Room changedRoom = current->copyWith({.tariffId = tariffId});
    edit([&] { m_draftRooms.put(changedRoom); });
}

void FloorEditorDraft::moveTableToRoom(const QString& roomId) {
    const DiningTable* table = selected();
    // A table with an open account stays in its zone, and a move to its own zone would only be an
    // empty edit.
    if (!table || table->roomId == roomId || m_openTableIds.contains(table->id))
        return;
    update([&](DiningTable& moved) { moved.roomId = roomId; });
    // The shown zone follows the table, which stays selected. update has already emitted changed
    // with the old zone, so a second signal is needed after the switch.
    m_currentRoomId = roomId;
    syncRoomName();
    Q_EMIT changed();
}

void FloorEditorDraft::archiveTableIn(const QString& tableId) {
    if (const DiningTable* saved = m_savedTables.find(tableId)) {
        m_archivedTableIds.insert(tableId);
        // Putting the saved record back discards unsaved edits to the table. One that was renamed
        // and then archived therefore counts as a single change.
        m_draftTables.put(*saved);
    } else {
        // The store never knew this table, so removing it from the draft leaves nothing to save.
        m_draftTables.remove(tableId);
    }
}

void FloorEditorDraft::removeItemIn(const QString& itemId) {
    // Follows the same rule as archiveTableIn: a saved drawing is marked and restored, a new one
    // is dropped.
    if (const FloorItem* saved = m_savedItems.find(itemId)) {
        m_archivedItemIds.insert(itemId);
        m_draftItems.put(*saved);
    } else {
        m_draftItems.remove(itemId);
    }
}

void FloorEditorDraft::archiveTable(const QString& tableId) {
    // Tables with open accounts can't be archived, the same rule that stops them from changing
    // zone.
    if (m_openTableIds.contains(tableId))
        return;
    edit([&] { archiveTableIn(tableId); });
    select(std::nullopt);
}

void FloorEditorDraft::removeItem(const QString& itemId) {
    edit([&] { removeItemIn(itemId); });
    selectItem(std::nullopt);
}

QCoro::Task<void> FloorEditorDraft::archiveRoom(Prompts& prompts) {
    const Room* current = room();
    if (!current)
        co_return;
    // The zone and its tables are copied because the coroutine is suspended during the question,
    // and pointers into the draft might not survive that.
    const Room zone = *current;
    const QList<DiningTable> tables = roomTables(zone.id);
    const bool open = std::any_of(tables.begin(), tables.end(), [this](const DiningTable& table) {
        return m_openTableIds.contains(table.id);
    });
    // One table with an open account blocks the whole zone, and the last remaining zone can't be
    // removed.
    if (open || activeRooms().size() < 2)
        co_return;
    ConfirmRequest request;
    request.title = QStringLiteral("Retirar «") + zone.name + QStringLiteral("»");
    request.text = QStringLiteral("Se retirarán esta zona, ") +
                   (tables.size() == 1 ? QStringLiteral("su mesa libre")
                                       : QStringLiteral("sus %1 mesas libres").arg(tables.size())) +
                   QStringLiteral(" y sus dibujos al guardar el plano. Los tickets y el historial no se "
                                  "borran. Las mesas con cuentas abiertas no se pueden retirar.");
    request.yesLabel = QStringLiteral("Retirar del plano");
    // The draft may be destroyed while the question is open. The guarded pointer is then null, and
    // no member may be touched.
    const QPointer<FloorEditorDraft> self(this);
    const bool yes = co_await prompts.confirm(std::move(request));
    if (!self || !yes)
        co_return;
    // Tables, drawings and zone go in a single edit, so listeners get no signal with the zone half
    // removed.
    edit([&] {
        for (const DiningTable& table : tables)
            archiveTableIn(table.id);
        for (const FloorItem& item : roomItems(zone.id))
            removeItemIn(item.id);
        if (const Room* saved = m_savedRooms.find(zone.id)) {
            m_archivedRoomIds.insert(zone.id);
            m_draftRooms.put(*saved);
        } else {
            m_draftRooms.remove(zone.id);
        }
        // Read after the zone has been archived, so the list no longer holds it and its first
        // entry is a valid zone to show.
        const QList<Room> rooms = activeRooms();
        m_currentRoomId = rooms.isEmpty() ? std::nullopt : std::optional<QString>(rooms.first().id);
    });
    select(std::nullopt);
    syncRoomName();
}

void FloorEditorDraft::duplicate(const QString& tableId) {
    const DiningTable* source = m_draftTables.find(tableId);
    if (!source)
        return;
    const QSizeF size = tableSize(*source);
    const QList<DiningTable> tables = roomTables(source->roomId);
    const QPointF spot = freeSpot(tables, roomItems(source->roomId), size.width(), size.height());
    DiningTable copy = *source;
    // The new id must be set before the put, or the copy would overwrite its source.
    copy.id = newId();
    // A name ending in a number counts up: a copy of M4 becomes M5, or M6 if some zone already has
    // an M5.
    copy.name = freeName(liveTables(), source->name);
    copy.x = 0;
    copy.y = 0;
    copy.gridX = qint64(spot.x());
    copy.gridY = qint64(spot.y());
    putTable(copy);
    // Selecting comes after the put, because select reads the new record to fill the name field.
    select(copy.id);
}

void FloorEditorDraft::duplicateItem(const QString& itemId) {
    const FloorItem* source = m_draftItems.find(itemId);
    if (!source)
        return;
    const QPointF spot = freeSpot(roomTables(source->roomId), roomItems(source->roomId),
                                  qreal(source->effectiveWidth()), qreal(source->effectiveHeight()));
    FloorItem copy = *source;
    copy.id = newId();
    copy.gridX = qint64(spot.x());
    copy.gridY = qint64(spot.y());
    putItem(copy);
    selectItem(copy.id);
}

QCoro::Task<void> FloorEditorDraft::exactSize(Prompts& prompts) {
    const FloorItem* item = selectedItem();
    if (!item || m_saving || !m_store.can(permission::editFloor))
        co_return;
    // The id is copied to recognise the drawing after the prompt, when the pointer may no longer
    // be good.
    const QString id = item->id;
    FloorDimensionsRequest request{item->effectiveWidth(), item->effectiveHeight()};
    const QPointer<FloorEditorDraft> self(this);
    const std::optional<QSizeF> size = co_await prompts.floorDimensions(request);
    // While the prompt was open the draft may have gone, the permission may have been lost or
    // another drawing selected. In each case the typed size is dropped rather than given to the
    // wrong drawing.
    if (!self || !size || !m_store.can(permission::editFloor) || m_selectedItemId != id)
        co_return;
    // updateItem looks the drawing up again, so other edits made during the prompt are kept.
    updateItem([&](FloorItem& sized) {
        sized.width = std::llround(size->width());
        sized.height = std::llround(size->height());
    });
}

void FloorEditorDraft::addTable() {
    if (!room() || !editable())
        return;
    const QString roomId = *m_currentRoomId;
    const QList<DiningTable> tables = roomTables(roomId);
    const QPointF spot = freeSpot(tables, roomItems(roomId),
                                  DiningTable::defaultWidth(QStringLiteral("square")), kDefaultTableHeight);
    DiningTable table;
    table.id = newId();
    table.roomId = roomId;
    // The zone's usual text gives the base and freeName the number. With T1 and T3 on the plan the
    // base is T1, and the new table becomes T2.
    table.name = freeName(liveTables(), zoneNameBase(tables));
    table.seats = 4;
    table.gridX = qint64(spot.x());
    table.gridY = qint64(spot.y());
    putTable(table);
    select(table.id);
}

void FloorEditorDraft::addRoom() {
    if (!editable())
        return;
    Room zone;
    zone.id = newId();
    zone.name = QStringLiteral("Zona %1").arg(activeRooms().size() + 1);
    if (const Room* current = room()) {
        zone.tariff = current->tariff;
        // The qualified name is needed because the member function tariffName hides the free
        // function. A zone that has no tariff id takes the name of its tariff instead.
        zone.tariffId = current->tariffId.isEmpty() ? norvan::tariffName(current->tariff) : current->tariffId;
    } else {
        zone.tariff = Tariff::salon;
        zone.tariffId = QStringLiteral("salon");
    }
    // The zone is added and made current in one edit, so the signal shows both together.
    edit([&] {
        m_draftRooms.put(zone);
        m_currentRoomId = zone.id;
    });
    select(std::nullopt);
    syncRoomName();
}

QCoro::Task<void> FloorEditorDraft::addItem(Prompts& prompts, std::function<QRectF()> visible) {
    if (!room() || !editable())
        co_return;
    const QPointer<FloorEditorDraft> self(this);
    const std::optional<QString> kind = co_await prompts.floorItemKind();
    // The zone could have been removed while the kind was being chosen, so room is tested again
    // before its id is used.
    if (!self || !kind || !room())
        co_return;
    const QString roomId = *m_currentRoomId;
    const FloorItemKind& type = floorItemKind(*kind);
    // The visible part is asked for now and not before the prompt, so a pan or resize in the
    // meantime is taken into account.
    const QPointF spot =
        freeSpotNear(roomTables(roomId), roomItems(roomId), visible(), qreal(type.width), qreal(type.height));
    const FloorItem item{.id = newId(),
                         .roomId = roomId,
                         .kind = *kind,
                         .gridX = std::llround(spot.x()),
                         .gridY = std::llround(spot.y())};
    putItem(item);
    selectItem(item.id);
}

// Returns true only when the batch was stored. False also covers having nothing to save, a save
// under way or a draft that can't be edited, and these cases set no message.
bool FloorEditorDraft::save() {
    if (m_saving || changes() == 0 || !editable())
        return false;
    // Only changed tables are checked, so an old name nobody touched doesn't block the save. The
    // first problem ends the search and is shown after the table's name.
    for (const DiningTable& table : changedTables()) {
        if (const std::optional<QString> problem = nameProblem(table)) {
            m_errorMessage = table.name + QStringLiteral(": ") + *problem;
            Q_EMIT changed();
            return false;
        }
    }
    // Set before the signal so that listeners see the save as running; the canvas uses it to
    // refuse drags on elements.
    m_saving = true;
    m_errorMessage.reset();
    Q_EMIT changed();
    // The id survives a failed attempt, so trying again with the same changes sends the same id.
    // Only edit clears it.
    if (!m_operationId)
        m_operationId = newId();
    FloorLayoutChanges batch;
    batch.rooms = changedRooms();
    batch.tables = changedTables();
    batch.items = changedItems();
    batch.archivedRooms = archivedSavedRooms();
    batch.archivedTables = archivedSavedTables();
    batch.archivedItems = archivedSavedItems();
    bool saved = false;
    try {
        FloorLayoutOperations(m_store).saveFloorLayout(*m_operationId, batch);
        saved = true;
    } catch (const PosException& refusal) {
        m_errorMessage = refusal.message();
    } catch (...) {
        m_errorMessage = saveFailure;
    }
    m_saving = false;
    Q_EMIT changed();
    return saved;
}

// Only asks and changes nothing itself; the caller acts on the answer. Without changes it answers
// true with no prompt.
QCoro::Task<bool> FloorEditorDraft::confirmDiscard(Prompts& prompts) {
    const int count = changes();
    if (count == 0)
        co_return true;
    ConfirmRequest request;
    request.title = QStringLiteral("¿Descartar los cambios?");
    request.text =
        QStringLiteral("Hay %1 sin guardar en el plano. Si %2 descartas, el salón queda como estaba.")
            .arg(countLabel(count, u"cambio", u"cambios"), pluralForm(count, u"lo", u"los"));
    request.yesLabel = QStringLiteral("Descartar");
    request.noLabel = QStringLiteral("Seguir editando");
    request.safeNo = true;
    // No member is used after this point, so the draft needs no guarded pointer here.
    const bool yes = co_await prompts.confirm(std::move(request));
    co_return yes;
}

// Finds the text that most numbered names in the zone share and adds a 1, for freeName to count up
// from. T1, T2 and B1 give T1; a zone without numbered names gives M1.
QString zoneNameBase(const QList<DiningTable>& zoneTables) {
    // The lazy group leaves all the final digits to the number: T12 splits into T and 12, where a
    // greedy one would take T1.
    static const QRegularExpression numbered(
        QRegularExpression::anchoredPattern(QStringLiteral("(.*?)[0-9]+")));
    QHash<QString, int> counts;
    QString best;
    int most = 0;
    for (const DiningTable& table : zoneTables) {
        const QRegularExpressionMatch match = numbered.match(table.name.trimmed());
        if (!match.hasMatch())
            continue;
        const QString prefix = match.captured(1);
        // A tie goes to the text that reached the count first.
        if (const int count = ++counts[prefix]; count > most) {
            most = count;
            best = prefix;
        }
    }
    return most > 0 ? best + QLatin1Char('1') : QStringLiteral("M1");
}

// Splits the base into text and final number, then counts up to the first name not taken. Without
// a number it appends one after a space, so Terraza becomes Terraza 1.
QString freeName(const QList<DiningTable>& tables, const QString& base) {
    QSet<QString> taken;
    for (const DiningTable& table : tables)
        taken.insert(searchKey(table.name));
    const QString trimmed = base.trimmed();
    QString prefix = trimmed + QLatin1Char(' ');
    qint64 number = 1;
    qsizetype digits = 0;
    // isDigit also accepts digits of other scripts, so the code limit keeps the run to 0 to 9.
    while (digits < trimmed.size() && trimmed[trimmed.size() - 1 - digits].isDigit() &&
           trimmed[trimmed.size() - 1 - digits].unicode() < 128)
        ++digits;
    if (digits > 0) {
        prefix = trimmed.left(trimmed.size() - digits);
        bool read = false;
        // Leading zeros are lost here: M07 continues as M7. At most 18 digits are used, far enough
        // below the limit of qint64 for the counting to have room.
        const qint64 start = trimmed.right(digits).toLongLong(&read);
        // Past 18 digits the run is no number to count up from.
        number = read && digits <= 18 ? start : 1;
    }
    // Compares by search key as nameProblem does, so a suggested name is not refused there as a
    // duplicate. The loop ends because only finitely many names are taken.
    while (taken.contains(searchKey(prefix + QString::number(number))))
        ++number;
    return prefix + QString::number(number);
}

namespace {

bool overlaps(const QRectF& a, const QRectF& b) {
    // Strict comparisons let boxes touch: one ending at 100 and another starting at 100 don't
    // overlap.
    return a.right() > b.left() && b.right() > a.left() && a.bottom() > b.top() && b.bottom() > a.top();
}

// Uses the outer bounds of turned elements, so a slanted one blocks its whole surrounding
// rectangle. grow widens each box on all four sides to keep a gap.
QList<QRectF> obstacles(const QList<DiningTable>& tables, const QList<FloorItem>& items, qreal grow) {
    QList<QRectF> boxes;
    for (const DiningTable& table : tables)
        boxes.append(tableBounds(table).adjusted(-grow, -grow, grow, grow));
    for (const FloorItem& item : items)
        boxes.append(floorItemBounds(item).adjusted(-grow, -grow, grow, grow));
    return boxes;
}

bool freeOf(const QList<QRectF>& boxes, const QRectF& candidate) {
    return std::none_of(boxes.begin(), boxes.end(),
                        [&](const QRectF& box) { return overlaps(box, candidate); });
}

qreal roundToTen(qreal value) {
    // 137 becomes 140, and a half goes away from zero, so 45 becomes 50.
    return qreal(std::llround(value / 10) * 10);
}

} // namespace

QPointF freeSpot(const QList<DiningTable>& zoneTables, const QList<FloorItem>& zoneItems, qreal width,
                 qreal height) {
    const QList<QRectF> boxes = obstacles(zoneTables, zoneItems, 0);
    // Scans in rows from the top left in steps of 40 and takes the first place that fits. The
    // limits apply to the candidate's corner, not to its far edge.
    for (int y = 40; y <= 3960; y += 40) {
        for (int x = 40; x <= 1160; x += 40) {
            // The extra 20 keeps a gap at the right and bottom. Beside a 100 by 100 table at (40,
            // 40), a second one of that size fails at x 80 and 120 and lands on (160, 40).
            if (freeOf(boxes, QRectF(x, y, width + 20, height + 20)))
                return QPointF(x, y);
        }
    }
    // With the whole grid taken the first place is used anyway, so the new element may cover
    // another.
    return QPointF(40, 40);
}

// Tries places inside the view and keeps the free one whose middle is nearest the view's centre.
QPointF freeSpotNear(const QList<DiningTable>& zoneTables, const QList<FloorItem>& zoneItems,
                     const QRectF& view, qreal width, qreal height) {
    const QList<QRectF> boxes = obstacles(zoneTables, zoneItems, 6);
    const QPointF centre = view.center();
    std::optional<QPointF> best;
    qreal bestDistance = std::numeric_limits<qreal>::infinity();
    // If the element is larger than the view, one of these loops never runs and the fallback at
    // the end decides.
    for (qreal top = view.top(); top + height <= view.bottom(); top += 10) {
        for (qreal left = view.left(); left + width <= view.right(); left += 10) {
            // Rounding comes after stepping because the view may start anywhere: from 13 the first
            // candidate is 10, slightly outside the view.
            const QPointF candidate(std::clamp(roundToTen(left), 0.0, 5000.0),
                                    std::clamp(roundToTen(top), 0.0, 5000.0));
            if (!freeOf(boxes, QRectF(candidate, QSizeF(width, height))))
                continue;
            const QPointF middle = candidate + QPointF(width / 2, height / 2) - centre;
            const qreal distance = middle.x() * middle.x() + middle.y() * middle.y();
            // Squared distances order the places just as real ones do, without a root. On a tie
            // the earlier, upper or left place stays.
            if (distance < bestDistance) {
                bestDistance = distance;
                best = candidate;
            }
        }
    }
    if (best)
        return *best;
    // Centres the element even over others. For a centre of (320, 240) and a size of 100 by 60 the
    // result is (270, 210); negative coordinates become 0.
    return clamp0(QPointF(roundToTen(centre.x() - width / 2), roundToTen(centre.y() - height / 2)));
}

QPointF clamp0(const QPointF& point) {
    return QPointF(std::max(point.x(), 0.0), std::max(point.y(), 0.0));
}

} // namespace norvan
