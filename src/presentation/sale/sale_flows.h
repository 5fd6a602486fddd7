#pragma once

#include "domain/receipt.h"
#include "domain/tab_order.h"
#include "presentation/main/pos_app_state.h"
#include "presentation/payment/payment_input.h"
#include "presentation/sale/checkout_rules.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <memory>
#include <optional>

namespace norvan {

class SaleModel;
struct OneOffAuthorization;

// The touch sale's keypad, actions column and charging road, without widgets: sending to
// preparation, the pre-bill, the drawer, leaving the sale, the checkout with its drawer pulse and
// the receipt print, and what follows a stored receipt.
class SaleFlows : public QObject {
public:
    explicit SaleFlows(SaleModel& sale);

    // Keypad: a digit or ",", and the function keys ("C" empties the typed number).
    void digit(const QString& key);
    void function(const QString& key);
    void toggleNegative();

    QCoro::Task<void> send(QString orderId);
    // On leaving the sale: unsent units go to preparation, or the open bar round closes.
    QCoro::Task<void> autoSend();
    QCoro::Task<void> leaveToFloor();
    QCoro::Task<void> exit();
    QCoro::Task<void> preBill(QString orderId);
    QCoro::Task<void> drawer();
    bool drawerBusy() const { return m_drawerBusy; }
    QCoro::Task<void> marchCourse(QString orderId, qint64 course);

    QCoro::Task<void> checkout(TabOrder order);
    QCoro::Task<void> divideAccount(TabOrder order);
    // Inside an operation, after a payment with cash; never fails.
    QCoro::Task<void> cashDrawerAfterPayment(QString orderId, qint64 cash, std::optional<Receipt> receipt);
    QCoro::Task<void> receiptDialog(Receipt receipt);
    // One print inside an operation; only a missing permission leaves it.
    QCoro::Task<void> printReceiptWithChoice(Receipt receipt, bool reprint = false,
                                             const OneOffAuthorization* authorization = nullptr);
    // The receipt-printing policy, then the terminal's destination after a charge.
    QCoro::Task<void> afterReceipt(Receipt receipt, std::optional<bool> printRequested = std::nullopt);

    const DrawerHandled& drawerHandled() const { return m_drawerHandled; }
    // The store calls of one confirmed payment; `receipt` gets the closing receipt.
    PosAppState::Operation paymentOperation(QString orderId, PaymentInput input, QString partialNotice,
                                            bool withLabel, std::shared_ptr<std::optional<Receipt>> receipt);

private:
    QCoro::Task<void> charge(QString orderId, PaymentInput input, QString partialNotice, bool withLabel);
    QCoro::Task<void> printAttempt(Receipt receipt, bool reprint, const OneOffAuthorization* authorization);
    QCoro::Task<void> printReceipt(Receipt receipt);
    bool option(const char* key) const;
    QString optionText(const char* key) const;

    SaleModel& m_sale;
    PosAppState& m_state;
    DrawerHandled m_drawerHandled;
    bool m_drawerBusy = false;
};

} // namespace norvan
