#pragma once

#include "domain/tab_order.h"
#include "presentation/sale/current_account.h"
#include "presentation/shell/feedback_state.h"
#include "presentation/shell/main_context.h"
#include "presentation/shell/main_screen_data.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

namespace norvan {

class SaleModel;
enum class RoutePlace;

// What the sale needs of the main screen beside its context (whose data it reads and whose
// changes redraw it): the account it works on, the sale itself and the few moves of the screen a
// sale makes. The main screen's state implements it; a test hands in a scripted one.
class SaleHost {
public:
    explicit SaleHost(MainContext& context) : m_context(context) {}
    virtual ~SaleHost() = default;

    MainContext& context() const { return m_context; }
    virtual CurrentAccount& account() = 0;
    virtual const CurrentAccount& account() const = 0;
    // The stored account as the screen data holds it, else the pending one.
    std::optional<TabOrder> current() const { return account().resolve(m_context.data()); }
    // The sale's state and operations on this screen, made at first use and living as long as it.
    virtual SaleModel& sale() = 0;
    // The account as read back after a write replaces its copy, or leaves when no longer open.
    virtual void keepAccount(const QString& id, const std::optional<TabOrder>& fresh) = 0;
    // The sale on the stored account.
    virtual void openSale(const QString& id) = 0;
    // "salon" the floor, "barra" a new bar sale; anything else stays.
    virtual void goTo(const QString& destination) = 0;
    // A named bar account, pending until its first product.
    virtual QCoro::Task<void> newBar() = 0;
    // Locks the terminal now.
    virtual QCoro::Task<void> suspendSession() = 0;
    // The session may open the route; nothing is told.
    virtual bool mayOpen(RoutePlace place, const QString& name) const = 0;
    // The floor's zone shown.
    virtual const std::optional<QString>& roomId() const = 0;
    // A page is about to open over the screen: the notice bar closes first.
    virtual void closeNoticeBar() = 0;
    // The stored document's page over the screen.
    virtual QCoro::Task<void> showDocument(QString id) = 0;
    // A pre-bill's print ended: printed (none), failed or uncertain.
    virtual void preBillPrinted(const QString& orderId, std::optional<bool> uncertain) = 0;
    // The tariffs page.
    virtual QCoro::Task<void> editTariffs() = 0;
    // What the touch sale's bars show of the main screen beside its data: the notice of the last
    // action and how long it stays, and whether the automatic copies failed or are overdue.
    struct Notices {
        BarNotice feedback;
        bool copiesUnchecked = false;
    };
    virtual Notices notices() const = 0;
    // Venta shows the current account, stored or pending.
    virtual void showSale() = 0;

private:
    MainContext& m_context;
};

// The sale behind a context, where the main screen has one (a test's context may have none).
inline SaleHost* saleHostOf(MainContext& context) {
    return dynamic_cast<SaleHost*>(&context);
}

} // namespace norvan
