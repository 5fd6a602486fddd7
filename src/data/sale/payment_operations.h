#pragma once

#include "domain/ordinary_send.h"
#include "domain/receipt.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace norvan {

class PosStore;

// One payment of an account in cash, by card and by Bizum at once.
struct PaymentRequest {
    QString orderId;
    // The caller's id for this attempt, reused only to retry it.
    QString operationId;
    qint64 cash = 0;
    qint64 card = 0;
    qint64 tendered = 0; // cash handed over; the rest above `cash` is change
    qint64 bizum = 0;
    QString label; // the equal part's label, or empty
    // The payment sends first what «Enviar» would send (see `paymentSend`).
    bool queueUnsent = true;
    // A payment that closes the account fires its held courses or closes them as served. Callers
    // that cannot ask the waiter fire them, as a closing payment always did.
    HeldAtClose heldAtClose = HeldAtClose::fire;
    // What the caller last saw; a different account refuses the payment.
    std::optional<qint64> expectedTotal;
    std::optional<qint64> expectedPending;
    // The handheld's request as JSON text; present only for a payment taken on a handheld.
    std::optional<QString> remoteRequest;
    // Called inside the transaction, after its last write, only when this call recorded a payment.
    std::function<void()> onNewPayment;
    // Called inside the transaction with the units this payment sent to preparation; on a repeat of
    // a handheld's payment, with what its first call sent.
    std::function<void(qint64)> onSentAtClose;
};

// What a payment says of the units it sent to preparation.
QString sentAtCloseSentence(qint64 units);

// Taking payment. Repeat-safe by the operation id: the same id with the same amounts records
// nothing new and gives back what the first call produced.
class PaymentOperations {
public:
    explicit PaymentOperations(PosStore& store) : m_store(store) {}

    // Returns the receipt when the payment closed the account (or, on a retry, the account's
    // stored receipt); none while something is still pending.
    std::optional<Receipt> pay(const QString& orderId, const QString& operationId, qint64 cash, qint64 card,
                               qint64 tendered, qint64 bizum = 0, const QString& label = {},
                               bool queueUnsent = true);
    std::optional<Receipt> pay(const PaymentRequest& request);
    // The methods a payment may use now: all three without a "paymentMethods" row, none when it is
    // empty, else its items as stored.
    QStringList enabledMethods();

private:
    PosStore& m_store;
};

} // namespace norvan
