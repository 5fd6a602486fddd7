#pragma once

#include <QList>
#include <QString>

namespace norvan {

struct OneOffAuthorization;

class PosStore;

// A payment of an account as the correction dialog lists it: the row as it was taken, and the
// method now in force.
struct CorrectablePayment {
    QString id{};
    QString operationId{};
    QString orderId{};
    QString shiftId{};
    qint64 amount = 0;
    QString method{}; // as taken; the row never changes
    QString employeeId{};
    QString at{};
    QString employee{}; // the name, else the stored id
    int position = 0;   // 1-based, in recording order
    int of = 0;         // payments of the account
    QString currentMethod{};
    bool corrected = false;
    bool correctable = false; // belongs to the shift open now
};

// Puts right the method a payment was keyed with, beside the payment: a correction row and two
// adjustments that move the amount from the old method to the new one in the open shift.
class PaymentCorrectionOperations {
public:
    explicit PaymentCorrectionOperations(PosStore& store) : m_store(store) {}

    QList<CorrectablePayment> paymentsForCorrection(const QString& orderId);
    // Repeat-safe by the correction's own row, keyed by the operation id: the same correction again
    // writes nothing, other data under the id are refused.
    void correctPaymentMethod(const QString& paymentId, const QString& method, const QString& reason,
                              const QString& operationId, const OneOffAuthorization* authorization = nullptr);

private:
    PosStore& m_store;
};

} // namespace norvan
