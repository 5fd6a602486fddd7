#pragma once

#include "domain/dining_table.h"
#include "domain/floor_item.h"
#include "domain/json.h"
#include "domain/room.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>

namespace norvan {

class PosStore;
class Prompts;

// Records by id in the order they came: the order read, then the order added. Replacing a record
// keeps its place.
template <typename T> class IdMap {
public:
    const T* find(const QString& id) const {
        const auto at = m_index.constFind(id);
        return at == m_index.constEnd() ? nullptr : &m_values[*at];
    }
    bool contains(const QString& id) const { return m_index.contains(id); }
    void put(const T& record) {
        const auto at = m_index.constFind(record.id);
        if (at != m_index.constEnd()) {
            m_values[*at] = record;
            return;
        }
        m_index.insert(record.id, m_values.size());
        m_values.append(record);
    }
    void remove(const QString& id) {
        const auto at = m_index.constFind(id);
        if (at == m_index.constEnd())
            return;
        m_values.removeAt(*at);
        m_index.clear();
        for (qsizetype i = 0; i < m_values.size(); ++i)
            m_index.insert(m_values[i].id, i);
    }
    const QList<T>& values() const { return m_values; }

private:
    QList<T> m_values;
    QHash<QString, qsizetype> m_index;
};

// The floor editor's working copy of the whole plan, without widgets: the plan as read and as
// edited, what changed, and the steps every panel, button and gesture changes it through. Nothing
// reaches the store before `save`, which sends every change in one call.
class FloorEditorDraft : public QObject {
    Q_OBJECT

public:
    // Everything the editor reads when it opens.
    struct Plan {
        QList<Room> rooms;
        QList<DiningTable> tables;
        QSet<QString> openTableIds;
        QList<Json> tariffs;
        QList<FloorItem> items;
    };
    using Reader = std::function<Plan(PosStore&)>;
    enum class Field { tableName, roomName, itemLabel };

    static const QString readFailure;
    static const QString saveFailure;
    static constexpr int maxNameLength = 24;

    FloorEditorDraft(PosStore& store, std::optional<QString> roomId, QObject* parent = nullptr);

    static Plan readPlan(PosStore& store);
    // Reads the plan; a failed read leaves the draft empty and read-only.
    void load(const Reader& reader = readPlan);

    PosStore& store() const { return m_store; }
    bool loading() const { return m_loading; }
    bool saving() const { return m_saving; }
    // False after a failed read: drawing over an empty draft would save a second plan beside the
    // stored one.
    bool editable() const { return !m_loading && !m_readFailed; }
    const std::optional<QString>& errorMessage() const { return m_errorMessage; }
    const std::optional<QString>& operationId() const { return m_operationId; }
    const std::optional<QString>& currentRoomId() const { return m_currentRoomId; }
    const std::optional<QString>& selectedTableId() const { return m_selectedTableId; }
    const std::optional<QString>& selectedItemId() const { return m_selectedItemId; }
    const QSet<QString>& openTableIds() const { return m_openTableIds; }
    const QList<Json>& tariffs() const { return m_tariffs; }
    const IdMap<DiningTable>& draftTables() const { return m_draftTables; }
    const IdMap<FloorItem>& draftItems() const { return m_draftItems; }
    const IdMap<DiningTable>& savedTables() const { return m_savedTables; }

    // What select, selectItem and syncRoomName put into the three text fields.
    QString field(Field field) const;

    // Queries.
    const Room* room() const;
    const DiningTable* selected() const;
    const FloorItem* selectedItem() const;
    QList<Room> activeRooms() const;
    QList<DiningTable> roomTables(const QString& roomId) const;
    // Every zone's tables that are not archived: new names continue the terminal's numbering, so a
    // new zone's first table is no second "M1".
    QList<DiningTable> liveTables() const;
    // Largest first, so the smaller ones lie above.
    QList<FloorItem> roomItems(const QString& roomId) const;
    QString tariffName(const QString& tariffId) const;
    std::optional<QString> nameProblem(const DiningTable& table) const;
    // Shown under the zone's name; it never blocks the save: the store refuses with its own sentence.
    std::optional<QString> roomNameProblem(const Room& room) const;
    QList<Room> changedRooms() const;
    QList<DiningTable> changedTables() const;
    QList<FloorItem> changedItems() const;
    QSet<QString> archivedSavedRooms() const;
    QSet<QString> archivedSavedTables() const;
    QSet<QString> archivedSavedItems() const;
    int changes() const;

    // Steps. Every change of the draft is an edit: it drops the pending operation id and the error.
    void edit(const std::function<void()>& change);
    void putTable(const DiningTable& table);
    void putItem(const FloorItem& item);
    void update(const std::function<void(DiningTable&)>& change);
    void updateItem(const std::function<void(FloorItem&)>& change);
    // Selecting is no edit.
    void select(std::optional<QString> tableId);
    void selectItem(std::optional<QString> itemId);
    void syncRoomName();
    // A zone chip: that zone, nothing selected.
    void showRoom(const QString& roomId);
    // The intermediate steps of a drag: straight into the draft, no edit; the gesture ends with
    // putTable or putItem.
    void placeTable(const DiningTable& table);
    void placeItem(const FloorItem& item);

    // The panels' actions.
    void renameRoom(const QString& name);
    void setRoomTariff(const QString& tariffId);
    void moveTableToRoom(const QString& roomId);
    void archiveTable(const QString& tableId);
    void removeItem(const QString& itemId);
    QCoro::Task<void> archiveRoom(Prompts& prompts);
    void duplicate(const QString& tableId);
    void duplicateItem(const QString& itemId);
    // "Medidas exactas": the answer is dropped when the permission went or the selection changed.
    QCoro::Task<void> exactSize(Prompts& prompts);

    // The toolbar's adds.
    void addTable();
    void addRoom();
    // `visible` gives the plan part the canvas shows once the kind is chosen.
    QCoro::Task<void> addItem(Prompts& prompts, std::function<QRectF()> visible);

    // Sends every change in one call; true when saved.
    bool save();
    // Yes at once without changes; else asks.
    QCoro::Task<bool> confirmDiscard(Prompts& prompts);

Q_SIGNALS:
    // Redraw everything that shows the draft.
    void changed();
    void fieldFilled(norvan::FloorEditorDraft::Field field);

private:
    void archiveTableIn(const QString& tableId);
    void removeItemIn(const QString& itemId);
    void fill(Field field, const QString& text);

    PosStore& m_store;
    std::optional<QString> m_openRoomId;
    IdMap<Room> m_savedRooms;
    IdMap<Room> m_draftRooms;
    IdMap<DiningTable> m_savedTables;
    IdMap<DiningTable> m_draftTables;
    IdMap<FloorItem> m_savedItems;
    IdMap<FloorItem> m_draftItems;
    QSet<QString> m_archivedRoomIds;
    QSet<QString> m_archivedTableIds;
    QSet<QString> m_archivedItemIds;
    QSet<QString> m_openTableIds;
    QList<Json> m_tariffs;
    std::optional<QString> m_currentRoomId;
    std::optional<QString> m_selectedTableId;
    std::optional<QString> m_selectedItemId;
    std::optional<QString> m_errorMessage;
    bool m_loading = true;
    bool m_readFailed = false;
    bool m_saving = false;
    std::optional<QString> m_operationId;
    QString m_tableNameField;
    QString m_roomNameField;
    QString m_itemLabelField;
};

// A table name not yet used among the given tables: the base's last digits counted up, else the
// base followed by a blank and 1.
QString freeName(const QList<DiningTable>& tables, const QString& base);
// The name a new table of a zone counts up from: its tables' most common text before a closing
// number ("T" of T1 to T6) followed by 1; "M1" when none of them ends in a number.
QString zoneNameBase(const QList<DiningTable>& zoneTables);
// The first free place, row by row from (40, 40), for a box of that size with 20 to spare to its
// right and below; (40, 40) when none is.
QPointF freeSpot(const QList<DiningTable>& zoneTables, const QList<FloorItem>& zoneItems, qreal width,
                 qreal height);
// The free place nearest the middle of the view, in tens; centred on the view when none is.
QPointF freeSpotNear(const QList<DiningTable>& zoneTables, const QList<FloorItem>& zoneItems,
                     const QRectF& view, qreal width, qreal height);
QPointF clamp0(const QPointF& point);

} // namespace norvan
