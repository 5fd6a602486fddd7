/*
 * Keeps what the floor page has chosen and turns a tap on a table into a sale. The setters here
 * store a value and notify the main context, while keepRoom changes the room silently. tapTable
 * works from the current screen data and ends by opening an account, opening the cash or starting
 * a new account.
 */
#include "presentation/main/floor_screen.h"

#include "data/floor/floor_layout_operations.h"
#include "domain/money.h"
#include "domain/search_key.h"
#include "domain/tariff.h"
#include "presentation/cash/cash_entries.h"
#include "presentation/floor/floor_tiles.h"
#include "presentation/prompts.h"
#include "presentation/sale/sale_host.h"
#include "presentation/sale/sale_model.h"

#include <QPointer>
#include <algorithm>

namespace norvan {

FloorScreen::FloorScreen(SaleHost& host) : m_host(host) {}

void FloorScreen::selectRoom(const QString& roomId) {
    m_roomId = roomId;
    m_host.context().notifyChanged();
}

// A room that is gone from the list, or none chosen yet, is replaced by the start room from the
// layout operations.
void FloorScreen::keepRoom(const QList<Room>& rooms, const QList<DiningTable>& tables) {
    const bool kept = m_roomId && std::any_of(rooms.begin(), rooms.end(),
                                              [this](const Room& room) { return room.id == *m_roomId; });
    if (!kept)
        m_roomId = FloorLayoutOperations(m_host.context().store()).startRoomId(rooms, tables);
}

QCoro::Task<void> FloorScreen::tapTable(QString tableId) {
    MainContext& context = m_host.context();
    if (context.busy())
        co_return;
    const MainScreenData& data = context.data();
    const auto table = std::find_if(data.tables.begin(), data.tables.end(),
                                    [&tableId](const DiningTable& t) { return t.id == tableId; });
    if (table == data.tables.end())
        co_return;
    // Copied, together with the accounts below, because the screen data may be replaced while the
    // coroutine waits.
    const DiningTable tapped = *table;
    QList<TabOrder> accounts;
    for (const TabOrder* order : tableAccounts(tableId, data.orders))
        accounts.append(*order);
    if (accounts.size() >= 2) {
        ChooseRequest choice;
        choice.title = QStringLiteral("Cuentas de ") + tapped.name;
        for (const TabOrder& order : std::as_const(accounts))
            choice.options.append(order.label + QStringLiteral(" · ") + money(order.pending()));
        // This object may be gone when the choice returns, so only locals are used after the wait,
        // and alive is tested before host.
        const QPointer<QObject> alive(context.lifetime());
        SaleHost* host = &m_host;
        const std::optional<int> chosen = co_await context.prompts().choose(std::move(choice));
        if (alive && chosen && *chosen >= 0 && *chosen < accounts.size())
            host->openSale(accounts.at(*chosen).id);
        co_return;
    }
    if (accounts.size() == 1) {
        m_host.openSale(accounts.first().id);
        co_return;
    }
    // Without an open shift the tap only leads to the cash dialog; the table has to be tapped
    // again afterwards.
    if (!data.shift) {
        co_await openCashDialog(context);
        co_return;
    }
    const QString tariffId = tableTariffId(tapped, data.rooms);
    const auto room = std::find_if(data.rooms.begin(), data.rooms.end(),
                                   [&tapped](const Room& r) { return r.id == tapped.roomId; });
    // The tariff found for the table's id wins, then the room's own, then barra if the room is not
    // in the list.
    m_host.account().startTable(
        tapped.name, tapped.id,
        findTariff(tariffId).value_or(room == data.rooms.end() ? Tariff::barra : room->tariff));
    m_host.showSale();
    co_await m_host.sale().afterOpenTable();
}

void FloorScreen::setCompactActions(bool compact) {
    m_compactActions = compact;
    m_host.context().notifyChanged();
}

void FloorScreen::setSearch(const QString& text) {
    m_search = text;
    m_host.context().notifyChanged();
}

QList<TabOrder> FloorScreen::searchedAccounts() const {
    // Both sides go through searchKey, so they are compared in the same form; matches keep the
    // order of the screen data.
    const QString key = searchKey(m_search);
    QList<TabOrder> found;
    for (const TabOrder& order : m_host.context().data().orders) {
        if (searchKey(order.label).contains(key))
            found.append(order);
    }
    return found;
}

} // namespace norvan
