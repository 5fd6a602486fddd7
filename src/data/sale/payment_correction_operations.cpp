/*
 * Lists an account's payments with the method now in force, and changes that method without
 * touching the payment row. Corrections form a chain in paymentCorrections whose newest row
 * decides, and each one also writes two opposite adjustments to the open shift. The listing and
 * the write share the rule for the current method. A correction is checked for feasibility before
 * the write body and again inside it, and the operation id, used as the correction's own key,
 * makes a repeat harmless.
 */
#include "data/sale/payment_correction_operations.h"
#include "data/store/pos_store_internal.h"

#include "data/cash/cash_operations_internal.h"
#include "data/sale/payment_operations_internal.h"
#include "data/store/pos_store.h"
#include "data/store/sql.h"
#include "data/store/write_scope.h"
#include "domain/ids.h"
#include "domain/money.h"
#include "domain/pos_exception.h"

namespace norvan {

namespace {

// The methods the program can handle at all; whether one is switched on is a setting, checked
// separately in `requireCorrectable`.
const QStringList& knownMethods() {
    static const QStringList methods{QStringLiteral("cash"), QStringLiteral("card"), QStringLiteral("bizum")};
    return methods;
}

// The method in force: the newest correction's, else the one the payment was taken with.
QString currentMethod(SQLite::Database& db, const Row& payment) {
    // Recording order decides, not the `at` text. A payment taken as card, corrected to cash and
    // later to bizum, is now bizum.
    return sql::text(
               db, "SELECT newMethod FROM paymentCorrections WHERE paymentId = ? ORDER BY rowid DESC LIMIT 1",
               rowText(payment, "id"))
        .value_or(rowText(payment, "method"));
}

// What makes the correction impossible whoever authorises it: a payment of another shift, the
// method it already has, a method switched off. Returns the payment, its open shift and its method.
struct Correctable {
    Row payment;
    Row shift;
    QString current;
};
Correctable requireCorrectable(PosStore& store, SQLite::Database& db, const QString& paymentId,
                               const QString& method) {
    // An unknown payment, a closed till and a payment of another shift all get the same answer.
    // The shift has to be the open one because the adjustments are booked to it.
    const auto payment = sql::row(db, "SELECT * FROM payments WHERE id = ?", paymentId);
    const auto shift = CashOperationsInternal(store).shift(db);
    if (!payment || !shift || rowText(*payment, "shiftId") != rowText(*shift, "id"))
        throw PosException(QStringLiteral("Solo puedes corregir cobros del turno abierto."));
    // Compared with the method in force, not the one first taken, so cash corrected to card can be
    // put back to cash, while asking for card again is refused.
    const QString current = currentMethod(db, *payment);
    if (current == method)
        throw PosException(QStringLiteral("El cobro ya tiene esta forma de pago."));
    if (!enabledMethods(db).contains(method))
        throw PosException(QStringLiteral("Forma de pago desactivada."));
    return {*payment, *shift, current};
}

} // namespace

QList<CorrectablePayment> PaymentCorrectionOperations::paymentsForCorrection(const QString& orderId) {
    auto& db = internal(m_store).database();
    // The left join keeps a payment whose employee row is gone, showing the stored id in place of
    // the name.
    const QList<Row> rows =
        sql::rows(db,
                  "SELECT p.*, COALESCE(e.name, p.employeeId) AS employee FROM payments p "
                  "LEFT JOIN employees e ON e.id = p.employeeId WHERE p.orderId = ? "
                  "ORDER BY p.rowid",
                  orderId);
    // With no shift open the id stays empty, and the `open` test below keeps every payment from
    // being correctable.
    const auto open = CashOperationsInternal(m_store).shift(db);
    const QString openShift = open ? rowText(*open, "id") : QString();
    QList<CorrectablePayment> payments;
    for (const Row& row : rows) {
        CorrectablePayment payment;
        payment.id = rowText(row, "id");
        payment.operationId = rowText(row, "operationId");
        payment.orderId = rowText(row, "orderId");
        payment.shiftId = rowText(row, "shiftId");
        payment.amount = rowInteger(row, "amount");
        payment.method = rowText(row, "method");
        payment.employeeId = rowText(row, "employeeId");
        payment.at = rowText(row, "at");
        payment.employee = rowText(row, "employee");
        // Taken before the append, so the first payment gets 1; `of` is the full number of rows,
        // giving for example 2 of 3.
        payment.position = int(payments.size()) + 1;
        payment.of = int(rows.size());
        payment.currentMethod = currentMethod(db, row);
        // Asks whether any correction exists instead of comparing methods: cash put to card and
        // back to cash is still corrected, though both methods read the same.
        payment.corrected =
            sql::row(db, "SELECT 1 FROM paymentCorrections WHERE paymentId = ? LIMIT 1", payment.id)
                .has_value();
        payment.correctable = open && payment.shiftId == openShift;
        payments.append(payment);
    }
    return payments;
}

// Moves a payment's whole amount to another method. No operation id or request is put in the
// rules; a repeat is recognised by the lookup at the start of the write body.
void PaymentCorrectionOperations::correctPaymentMethod(const QString& paymentId, const QString& method,
                                                       const QString& reason, const QString& operationId,
                                                       const OneOffAuthorization* authorization) {
    const QString trimmed = reason.trimmed();
    WriteRules rules;
    rules.permission = permission::correctPayment;
    rules.authorization = authorization;
    rules.sessionChanged = QStringLiteral("El empleado cambió. Vuelve a autorizar.");
    rules.sessionCheck = WriteRules::SessionCheck::person;
    // Needs no database: the method must be a known one, and neither the reason nor the operation
    // id may be blank.
    rules.validate = [&] {
        if (!knownMethods().contains(method) || trimmed.isEmpty() || operationId.trimmed().isEmpty())
            throw PosException(QStringLiteral("Indica forma de pago y motivo."));
    };
    // Refuses a hopeless correction before the write body runs. The body checks again, so its own
    // reading of payment and shift is the one that gets written.
    rules.stateCheck = [&] {
        auto& db = internal(m_store).database();
        // A correction already made under this id answers as itself once authorised.
        if (!sql::row(db, "SELECT 1 FROM paymentCorrections WHERE id = ?", operationId))
            requireCorrectable(m_store, db, paymentId, method);
    };
    m_store.write(rules, [&](WriteScope& scope) -> QString {
        SQLite::Database& db = scope.db();
        // Must come before `requireCorrectable`: after a first success the payment already has the
        // new method, and a plain retry would be refused for that. The reason is compared trimmed,
        // as it was stored, and an identical repeat returns before any money row is written.
        if (const auto stored = sql::row(db, "SELECT * FROM paymentCorrections WHERE id = ?", operationId)) {
            if (rowText(*stored, "paymentId") == paymentId && rowText(*stored, "newMethod") == method &&
                rowText(*stored, "reason") == trimmed)
                return {};
            throw PosException(QStringLiteral("La operación ya está registrada con otros datos."));
        }
        const auto [payment, shift, current] = requireCorrectable(m_store, db, paymentId, method);

        const QString at = m_store.now();
        const QString employeeId = scope.actor().id;
        const QString orderId = rowText(payment, "orderId");
        const QString shiftId = rowText(shift, "id");
        const qint64 amount = rowInteger(payment, "amount");
        // The operation id is the row's key, which the repeat check relies on. oldMethod is the
        // method in force until now, which after an earlier correction is not the one on the
        // payment.
        sql::exec(
            db,
            "INSERT INTO paymentCorrections(id, paymentId, oldMethod, newMethod, reason, employeeId, at, "
            "authorisedBy) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
            operationId, paymentId, current, method, trimmed, employeeId, at, scope.authorisedBy());
        // Ids of their own under the correction's operation id: the pair sums to zero, moving the
        // amount from the old method to the new one.
        for (const auto& [adjustmentMethod, cents] :
             {std::pair{current, -amount}, std::pair{method, amount}}) {
            // Correcting 1250 cents from card to cash writes -1250 for card and +1250 for cash.
            // Both rows carry the same operation id and the open shift, so the shift's total stays
            // the same and only the split between methods changes.
            sql::exec(
                db,
                "INSERT INTO moneyAdjustments(id, operationId, kind, sourceId, orderId, shiftId, method, "
                "amount, reason, employeeId, at, authorisedBy) "
                "VALUES (?, ?, 'methodCorrection', ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                newId(), operationId, paymentId, orderId, shiftId, adjustmentMethod, cents, trimmed,
                employeeId, at, scope.authorisedBy());
        }
        scope.audit(QStringLiteral("paymentMethodCorrected"), paymentId,
                    current + QStringLiteral(" → ") + method + QStringLiteral(" · ") + money(amount) +
                        QStringLiteral(" · ") + trimmed);
        return {};
    });
}

} // namespace norvan
