#pragma once

#include "domain/tab_order.h"
#include "presentation/floor/floor_view_controller.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <optional>

namespace norvan {

class SaleHost;
struct DiningTable;
struct Room;

// What Salón keeps beside the screen data: the zone shown, the actions as a rail or a panel, the
// accounts' search and the canvas's view requests; and the tap on a table, which opens the sale.
// A change is told through the main screen's context.
class FloorScreen {
public:
    explicit FloorScreen(SaleHost& host);

    // The zone shown.
    const std::optional<QString>& roomId() const { return m_roomId; }
    void setRoomId(std::optional<QString> roomId) { m_roomId = std::move(roomId); }
    void selectRoom(const QString& roomId);
    // After a read of the floor: the zone last used on this terminal stays while it exists.
    void keepRoom(const QList<Room>& rooms, const QList<DiningTable>& tables);

    // A tap on a table's tile: its account, a choice of its accounts, or a new pending one.
    QCoro::Task<void> tapTable(QString tableId);

    bool compactActions() const { return m_compactActions; }
    void setCompactActions(bool compact);
    const QString& search() const { return m_search; }
    void setSearch(const QString& text);
    // Open accounts whose label holds the search, oldest first.
    QList<TabOrder> searchedAccounts() const;
    FloorViewController& view() { return m_view; }

private:
    SaleHost& m_host;
    std::optional<QString> m_roomId;
    bool m_compactActions = true;
    QString m_search;
    FloorViewController m_view;
};

} // namespace norvan
