#pragma once

#include "domain/tab_order.h"
#include "domain/tariff.h"

#include <QList>
#include <QString>
#include <optional>

namespace norvan {

struct MainScreenData;

// The account as read back after a write replaces its copy in `orders`, joins them, or leaves them
// when no longer open.
void keepOrder(QList<TabOrder>& orders, const QString& id, const std::optional<TabOrder>& fresh);

// The account the sale works on: a stored one by id, or a pending one (a label, perhaps a table)
// that lives only here until its first product is written. Beside it, the tariff of the next bar
// account, the multiplier of the next tap and the guests not stored yet.
class CurrentAccount {
public:
    // The stored account as the screen data holds it, else the pending one, else none.
    std::optional<TabOrder> resolve(const MainScreenData& data) const;
    // Neither a stored nor a pending account.
    bool none() const { return !m_id && !m_pendingLabel; }

    // A stored account; what was pending goes, and the next tap counts one without guests.
    void open(const QString& id);
    // A pending account on a free table, at the table's tariff; a tariff chosen for an earlier
    // pending table does not carry over.
    void startTable(const QString& label, const QString& tableId, Tariff tariff);
    // A pending bar account; the multiplier is left as it is.
    void startBar(const QString& label, Tariff tariff);
    // No account: the next one is a bar account at the terminal's tariff.
    void leave();
    // A charge closed the account.
    void drop() { m_id.reset(); }

    // The tariff of the next bar account; "barra" when it no longer exists.
    const QString& tariffId() const { return m_tariffId; }
    void setTariffId(const QString& tariffId) { m_tariffId = tariffId; }
    // A tariff chosen for the pending table before its first product.
    const std::optional<QString>& pendingTariffId() const { return m_pendingTariffId; }
    void setPendingTariffId(std::optional<QString> tariffId) { m_pendingTariffId = std::move(tariffId); }
    const std::optional<QString>& pendingTableId() const { return m_pendingTableId; }
    // The built-in tariff the pending account is stored with.
    void setTariff(Tariff tariff) { m_tariff = tariff; }

    // The multiplier of the next tap.
    int quantity() const { return m_quantity; }
    void setQuantity(int quantity) { m_quantity = quantity; }
    // Guests of the pending account.
    int guests() const { return m_guests; }
    void setGuests(int guests) { m_guests = guests; }
    // After a write or a new account: one unit, no guests.
    void resetTap() {
        m_quantity = 1;
        m_guests = 0;
    }

private:
    std::optional<QString> m_id;
    std::optional<QString> m_pendingLabel;
    std::optional<QString> m_pendingTableId;
    std::optional<QString> m_pendingTariffId;
    QString m_tariffId = QStringLiteral("barra");
    Tariff m_tariff = Tariff::barra;
    int m_quantity = 1;
    int m_guests = 0;
};

} // namespace norvan
