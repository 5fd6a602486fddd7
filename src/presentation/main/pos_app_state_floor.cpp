#include "data/floor/floor_layout_operations.h"
#include "data/store/pos_store.h"
#include "domain/money.h"
#include "domain/search_key.h"
#include "presentation/cash/cash_entries.h"
#include "presentation/catalogue/catalogue_entries.h"
#include "presentation/documents/documents_entries.h"
#include "presentation/floor/floor_tiles.h"
#include "presentation/main/pos_app_state.h"
#include "presentation/main/section_navigation.h"
#include "presentation/printing/printing_entries.h"
#include "presentation/prompts.h"
#include "presentation/sale/sale_model.h"

#include <QPointer>
#include <algorithm>

namespace norvan {

void PosAppState::openSale(const QString& id) {
    m_account.open(id);
    m_navigation->select(1);
    Q_EMIT changed();
}

void PosAppState::keepAccount(const QString& id, const std::optional<TabOrder>& fresh) {
    keepOrder(m_data.orders, id, fresh);
}

QCoro::Task<void> PosAppState::tapTable(QString tableId) {
    if (m_busy)
        co_return;
    const auto table = std::find_if(m_data.tables.begin(), m_data.tables.end(),
                                    [&tableId](const DiningTable& t) { return t.id == tableId; });
    if (table == m_data.tables.end())
        co_return;
    const DiningTable tapped = *table;
    QList<TabOrder> accounts;
    for (const TabOrder* order : tableAccounts(tableId, m_data.orders))
        accounts.append(*order);
    if (accounts.size() >= 2) {
        ChooseRequest choice;
        choice.title = QStringLiteral("Cuentas de ") + tapped.name;
        for (const TabOrder& order : std::as_const(accounts))
            choice.options.append(order.label + QStringLiteral(" · ") + money(order.pending()));
        const QPointer<PosAppState> self(this);
        const std::optional<int> chosen = co_await m_prompts.choose(std::move(choice));
        if (self && chosen && *chosen >= 0 && *chosen < accounts.size())
            openSale(accounts.at(*chosen).id);
        co_return;
    }
    if (accounts.size() == 1) {
        openSale(accounts.first().id);
        co_return;
    }
    if (!m_data.shift) {
        co_await openCashDialog(*this);
        co_return;
    }
    const QString tariffId = tableTariffId(tapped, m_data.rooms);
    const auto room = std::find_if(m_data.rooms.begin(), m_data.rooms.end(),
                                   [&tapped](const Room& r) { return r.id == tapped.roomId; });
    m_account.startTable(
        tapped.name, tapped.id,
        findTariff(tariffId).value_or(room == m_data.rooms.end() ? Tariff::barra : room->tariff));
    m_navigation->select(1);
    Q_EMIT changed();
    co_await sale().afterOpenTable();
}

QCoro::Task<void> PosAppState::newBar() {
    if (m_busy)
        co_return;
    if (!m_data.shift) {
        co_await openCashDialog(*this);
        co_return;
    }
    qint64 stored = 0;
    try {
        stored = FloorLayoutOperations(m_store).barAccountCount();
    } catch (...) {
        message(QStringLiteral("No se pudieron leer los datos locales. Reintenta sin borrar el archivo."),
                true);
        co_return;
    }
    const QPointer<PosAppState> self(this);
    TextRequest request;
    request.title = QStringLiteral("Cuenta de barra");
    request.label = QStringLiteral("Nombre o referencia");
    request.initial = QStringLiteral("Barra ") + QString::number(stored + 1);
    const std::optional<QString> name = co_await m_prompts.text(std::move(request));
    if (!self || !name || name->trimmed().isEmpty())
        co_return;
    m_account.startBar(name->trimmed(), Tariff::barra);
    m_account.setQuantity(1);
    m_navigation->select(1);
    Q_EMIT changed();
}

void PosAppState::setCompactFloorActions(bool compact) {
    m_compactFloorActions = compact;
    Q_EMIT changed();
}

void PosAppState::setFloorSearch(const QString& text) {
    m_floorSearch = text;
    Q_EMIT changed();
}

QList<TabOrder> PosAppState::searchedAccounts() const {
    const QString key = searchKey(m_floorSearch);
    QList<TabOrder> found;
    for (const TabOrder& order : m_data.orders) {
        if (searchKey(order.label).contains(key))
            found.append(order);
    }
    return found;
}

void PosAppState::selectRoom(const QString& roomId) {
    m_roomId = roomId;
    Q_EMIT changed();
}

SaleModel& PosAppState::sale() {
    if (!m_sale)
        m_sale = new SaleModel(*this, *this, this);
    return *m_sale;
}

void PosAppState::redraw() {
    Q_EMIT changed();
}

QMetaObject::Connection PosAppState::onRedraw(QObject* receiver, std::function<void()> slot) {
    return connect(this, &PosAppState::changed, receiver, std::move(slot));
}

void PosAppState::closeNoticeBar() {
    Q_EMIT noticeBarClosing();
}

QCoro::Task<void> PosAppState::showDocument(QString id) {
    co_await norvan::openDocument(*this, std::move(id));
}

void PosAppState::preBillPrinted(const QString& orderId, std::optional<bool> uncertain) {
    notePreBillPrint(*this, orderId, uncertain);
}

QCoro::Task<void> PosAppState::editTariffs() {
    co_await catalogueConfigurations(*this, QStringLiteral("tariff"));
}

} // namespace norvan
