/*
 * Tracks which account the sale works on and turns that into a TabOrder on request. Opening a
 * stored account clears the pending label, and starting a pending one clears the id, so these
 * calls leave at most one of the two set. resolve() looks up or assembles the order afresh from
 * the screen data each time, while keepOrder() maintains the list it searches.
 */
#include "presentation/sale/current_account.h"

#include "presentation/floor/floor_tiles.h"
#include "presentation/shell/main_screen_data.h"

#include <algorithm>

namespace norvan {

void keepOrder(QList<TabOrder>& orders, const QString& id, const std::optional<TabOrder>& fresh) {
    const auto held =
        std::find_if(orders.begin(), orders.end(), [&id](const TabOrder& order) { return order.id == id; });
    if (!fresh) {
        if (held != orders.end())
            orders.erase(held);
    } else if (held != orders.end()) {
        *held = *fresh;
    } else {
        orders.append(*fresh);
    }
}

// Returns a copy. A stored id missing from the data falls through to the pending label, which
// open() has cleared, so the result is then no account.
std::optional<TabOrder> CurrentAccount::resolve(const MainScreenData& data) const {
    if (m_id) {
        for (const TabOrder& order : data.orders) {
            if (order.id == *m_id)
                return order;
        }
    }
    if (!m_pendingLabel)
        return std::nullopt;
    TabOrder pending;
    pending.label = *m_pendingLabel;
    pending.tableId = m_pendingTableId;
    pending.tariff = m_tariff;
    pending.tariffId = m_tariffId;
    if (m_pendingTableId) {
        // The tariff chosen by hand wins, then the table's own. If the table or its room is not in
        // the data, the tariff id set above stays.
        if (m_pendingTariffId) {
            pending.tariffId = *m_pendingTariffId;
        } else {
            const auto table =
                std::find_if(data.tables.begin(), data.tables.end(),
                             [this](const DiningTable& t) { return t.id == *m_pendingTableId; });
            const bool zoneLoaded =
                table != data.tables.end() &&
                std::any_of(data.rooms.begin(), data.rooms.end(),
                            [&table](const Room& room) { return room.id == table->roomId; });
            if (zoneLoaded)
                pending.tariffId = tableTariffId(*table, data.rooms);
        }
    }
    return pending;
}

void CurrentAccount::open(const QString& id) {
    m_id = id;
    m_pendingLabel.reset();
    m_pendingTableId.reset();
    resetTap();
}

void CurrentAccount::startTable(const QString& label, const QString& tableId, Tariff tariff) {
    m_id.reset();
    m_pendingLabel = label;
    m_pendingTableId = tableId;
    m_pendingTariffId.reset();
    m_tariff = tariff;
    resetTap();
}

void CurrentAccount::startBar(const QString& label, Tariff tariff) {
    m_id.reset();
    m_pendingLabel = label;
    m_pendingTableId.reset();
    m_tariff = tariff;
    m_guests = 0;
}

// m_tariffId survives, and the built-in tariff is derived from it again, with barra as the
// fallback when findTariff() has no match.
void CurrentAccount::leave() {
    m_id.reset();
    m_pendingLabel.reset();
    m_pendingTableId.reset();
    m_pendingTariffId.reset();
    m_tariff = findTariff(m_tariffId).value_or(Tariff::barra);
    resetTap();
}

} // namespace norvan
