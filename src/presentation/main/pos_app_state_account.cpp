/*
 * Passes account actions from the application state to the sale model's accounts object, and
 * resets the sale input after a table is opened, going on to the guests step when that setting is
 * on.
 */
#include "data/settings/tpv_operations.h"
#include "data/settings/tpv_options.h"
#include "presentation/main/pos_app_state.h"
#include "presentation/sale/account_options.h"
#include "presentation/sale/sale_model.h"

#include <QPointer>

namespace norvan {

QCoro::Task<void> PosAppState::orderAction(TabOrder account, QString key) {
    co_await sale().accounts().orderAction(std::move(account), std::move(key));
}

QCoro::Task<bool> PosAppState::correctPayment(QString orderId) {
    const bool saved = co_await sale().accounts().correctPayment(std::move(orderId));
    co_return saved;
}

QCoro::Task<void> PosAppState::moveFromFloor(QString key) {
    if (m_busy)
        co_return;
    co_await sale().accounts().moveFromFloor(std::move(key));
}

QCoro::Task<void> PosAppState::afterOpenTable() {
    m_account.resetTap();
    sale().tactil().buffer.clear();
    sale().tactil().selectedLineId.reset();
    // Emitted before the optional guests step, so listeners learn of the cleared tap, buffer and
    // selected line without waiting for orderAction to finish.
    Q_EMIT changed();
    if (!TpvOperations(m_store).tpvBool(QString::fromLatin1(option::pedirComensales)))
        co_return;
    if (const std::optional<TabOrder> account = current())
        co_await orderAction(*account, QStringLiteral("guests"));
}

void PosAppState::setPendingGuests(int guests) {
    m_account.setGuests(guests);
    Q_EMIT changed();
}

} // namespace norvan
