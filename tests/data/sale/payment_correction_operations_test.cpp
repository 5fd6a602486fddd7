/*
 * Checks that correcting a payment's method moves its amount between methods in the expected cash
 * and the shift report, while the payment row stays as it was keyed. A correction is a row of its
 * own with two opposite money adjustments and an audit entry, and the current method follows from
 * the latest correction. The fixture seeds one closed account with two payments in an open shift.
 * Tests then correct through one helper that lets a refusal escape or another that returns it as
 * text, and compare row counts to see that refusals and repeats leave nothing behind.
 */
#include "data/sale/payment_correction_operations.h"

#include "data/cash/cash_operations.h"
#include "data/store/pos_store.h"
#include "data/store/pos_store_internal.h"
#include "data/store/sql.h"
#include "support/authorized_once.h"
#include "support/refusal.h"
#include "support/seeds.h"
#include "support/store_fixture.h"
#include "support/store_test.h"
#include "support/temp_database.h"

#include <QTimeZone>
#include <gtest/gtest.h>

using namespace norvan;
using namespace norvan::test;

namespace {

// A manager m1 and a waiter w1, an open shift with 100,00 € in the drawer and an account paid
// 15,00 € in cash and 4,00 € by card.
class PaymentCorrectionTest : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        addEmployee(db(), QStringLiteral("w1"), StaffRole::waiter);
        // The payment listing gives the employee by name, which a later test compares with this
        // one.
        sql::exec(db(), "UPDATE employees SET name = 'Marta' WHERE id = 'm1'");
        signIn(*store, QStringLiteral("m1"));
        // Opened after the manager signs in and before the payments, which are filed under the
        // returned id.
        shiftId = CashOperations(*store).openShift(10000);
        seed(db(),
             OrderSeed{.id = kOrder, .employeeId = QStringLiteral("m1"), .status = QStringLiteral("closed")});
        pay(QStringLiteral("cash1"), "cash", 1500);
        pay(QStringLiteral("card1"), "card", 400);
    }

    PaymentCorrectionOperations corrections() { return PaymentCorrectionOperations(*store); }
    // Inserts the row directly under the current shiftId, so a test that opens another shift must
    // update that field first.
    void pay(const QString& id, const char* method, qint64 amount) {
        seed(db(), PaymentSeed{.id = id,
                               .orderId = kOrder,
                               .shiftId = shiftId,
                               .amount = amount,
                               .method = QString::fromLatin1(method),
                               .employeeId = QStringLiteral("m1"),
                               .at = store->now()});
    }
    // Lets a refusal escape, so an unexpected one fails the test.
    void correct(const QString& paymentId, const char* method, const QString& operationId,
                 const QString& reason = QStringLiteral("Tecleado mal")) {
        corrections().correctPaymentMethod(paymentId, QString::fromLatin1(method), reason, operationId);
    }
    // Gives the refusal's sentence, or PermissionDenied and the name of the permission when the
    // employee lacks it.
    QString refusal(const QString& paymentId, const char* method, const QString& operationId,
                    const QString& reason = QStringLiteral("Tecleado mal")) {
        return refusalOrDenial([&] { correct(paymentId, method, operationId, reason); });
    }
    // Every row a correction writes, so a refusal or a repeat can be seen to write nothing.
    qint64 written() {
        // One successful correction adds four: its own row, two adjustments and an audit entry.
        return countOf(db(), "SELECT (SELECT COUNT(*) FROM paymentCorrections) + "
                             "(SELECT COUNT(*) FROM moneyAdjustments) + "
                             "(SELECT COUNT(*) FROM audit WHERE action = 'paymentMethodCorrected')");
    }
    qint64 expectedCash() { return CashOperations(*store).expectedCash(); }
    Json methods() { return CashOperations(*store).xReport()["methods"]; }

    // The shift that pay() files under; one test replaces it after closing the first shift.
    QString shiftId;
};

TEST_F(PaymentCorrectionTest, MovesTheAmountOnceAndBack) {
    const qint64 expectedBefore = expectedCash();
    const Json before = methods();
    // The opening 100,00 plus the 15,00 in cash; the 4,00 by card never enters the drawer.
    ASSERT_EQ(expectedBefore, 10000 + 1500);

    correct(QStringLiteral("cash1"), "card", QStringLiteral("c1"));
    EXPECT_EQ(expectedCash(), expectedBefore - 1500);
    const Json after = methods();
    EXPECT_EQ(after["cash"].get<qint64>() - before["cash"].get<qint64>(), -1500);
    EXPECT_EQ(after["card"].get<qint64>() - before["card"].get<qint64>(), 1500);
    EXPECT_EQ(after["bizum"], before["bizum"]);
    // The payment keeps what was keyed; the correction and its two adjustments sit beside it.
    EXPECT_EQ(*sql::text(db(), "SELECT method FROM payments WHERE id = 'cash1'"), QStringLiteral("cash"));
    // The operation id serves as the id of the correction row.
    EXPECT_EQ(*sql::text(db(), "SELECT oldMethod || '>' || newMethod || '|' || employeeId FROM "
                               "paymentCorrections WHERE id = 'c1'"),
              QStringLiteral("cash>card|m1"));
    QStringList adjustments;
    // Ordering by rowid shows the adjustments as inserted, first the amount taken from the old
    // method, then the same amount added to the new one. They sum to zero, so the shift's total is
    // unchanged.
    for (const Row& row : sql::rows(db(), "SELECT * FROM moneyAdjustments ORDER BY rowid"))
        adjustments.append(rowText(row, "kind") + QLatin1Char(' ') + rowText(row, "method") +
                           QLatin1Char(' ') + QString::number(rowInteger(row, "amount")) + QLatin1Char(' ') +
                           rowText(row, "operationId") + QLatin1Char(' ') + rowText(row, "sourceId") +
                           QLatin1Char(' ') + rowText(row, "orderId") + QLatin1Char(' ') +
                           rowText(row, "shiftId"));
    EXPECT_EQ(adjustments, (QStringList{QStringLiteral("methodCorrection cash -1500 c1 cash1 A ") + shiftId,
                                        QStringLiteral("methodCorrection card 1500 c1 cash1 A ") + shiftId}));
    // The % in the pattern matches whatever stands between the amount and the separator.
    EXPECT_EQ(countOf(db(), "SELECT COUNT(*) FROM audit WHERE action = 'paymentMethodCorrected' AND "
                            "entity = 'cash1' AND detail LIKE 'cash → card · 15,00%· Tecleado mal'"),
              1);

    // Cash is what was keyed, but the payment now counts as card, so going back is a real change
    // and is recorded as card to cash. It needs an operation id of its own.
    correct(QStringLiteral("cash1"), "cash", QStringLiteral("c2"), QStringLiteral("  Era efectivo "));
    EXPECT_EQ(expectedCash(), expectedBefore);
    EXPECT_EQ(methods(), before);
    EXPECT_EQ(*sql::text(db(),
                         "SELECT oldMethod || '>' || newMethod || '|' || reason FROM paymentCorrections "
                         "WHERE id = 'c2'"),
              QStringLiteral("card>cash|Era efectivo"));
    const QList<CorrectablePayment> listed = corrections().paymentsForCorrection(kOrder);
    ASSERT_EQ(listed.size(), 2);
    EXPECT_EQ(listed[0].method, QStringLiteral("cash"));
    EXPECT_EQ(listed[0].currentMethod, QStringLiteral("cash"));
    // Stays true although the current method equals the keyed one again: it tells that corrections
    // exist, not that the methods differ.
    EXPECT_TRUE(listed[0].corrected);
    EXPECT_FALSE(listed[1].corrected);
    EXPECT_EQ(listed[1].currentMethod, QStringLiteral("card"));
}

// By the time of the repeat cash1 already counts as card, so a known operation id has to be
// recognised before the check that refuses an unchanged method.
TEST_F(PaymentCorrectionTest, RepeatWritesNothingAndOtherDataUnderTheIdAreRefused) {
    correct(QStringLiteral("cash1"), "card", QStringLiteral("c1"));
    const qint64 rows = written();
    const qint64 expected = expectedCash();
    // A lost answer retried with the reason as typed again.
    correct(QStringLiteral("cash1"), "card", QStringLiteral("c1"), QStringLiteral(" Tecleado mal "));
    EXPECT_EQ(written(), rows);
    EXPECT_EQ(expectedCash(), expected);

    const QString taken = QStringLiteral("La operación ya está registrada con otros datos.");
    // The id is bound to payment, method and reason, and each call alters one of them. card1 is
    // already paid by card, yet the answer concerns the id, because that is checked first.
    EXPECT_EQ(refusal(QStringLiteral("card1"), "card", QStringLiteral("c1")), taken);
    EXPECT_EQ(refusal(QStringLiteral("cash1"), "bizum", QStringLiteral("c1")), taken);
    EXPECT_EQ(refusal(QStringLiteral("cash1"), "card", QStringLiteral("c1"), QStringLiteral("Otro")), taken);
    EXPECT_EQ(written(), rows);
}

TEST_F(PaymentCorrectionTest, RefusalsWriteNothing) {
    // Leaves bizum out, so it is refused as turned off, whereas voucher is refused as invalid
    // input.
    setOption(db(), "paymentMethods", "cash,card");
    const QString input = QStringLiteral("Indica forma de pago y motivo.");
    // Blank reasons and operation ids count as missing. The rows can share the id x because a
    // refused call does not register it; otherwise later rows would be told that the operation
    // exists with other data.
    const struct {
        QString paymentId;
        const char* method;
        QString operationId;
        QString reason;
        QString sentence;
    } cases[] = {
        {QStringLiteral("cash1"), "voucher", QStringLiteral("x"), QStringLiteral("r"), input},
        {QStringLiteral("cash1"), "card", QStringLiteral("x"), QStringLiteral("   "), input},
        {QStringLiteral("cash1"), "card", QStringLiteral(" "), QStringLiteral("r"), input},
        {QStringLiteral("cash1"), "cash", QStringLiteral("x"), QStringLiteral("r"),
         QStringLiteral("El cobro ya tiene esta forma de pago.")},
        {QStringLiteral("cash1"), "bizum", QStringLiteral("x"), QStringLiteral("r"),
         QStringLiteral("Forma de pago desactivada.")},
        {QStringLiteral("nope"), "card", QStringLiteral("x"), QStringLiteral("r"),
         QStringLiteral("Solo puedes corregir cobros del turno abierto.")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(refusal(c.paymentId, c.method, c.operationId, c.reason), c.sentence) << c.method;

    signIn(*store, QStringLiteral("w1"));
    EXPECT_EQ(refusal(QStringLiteral("cash1"), "card", QStringLiteral("x")),
              QStringLiteral("PermissionDenied correctPayment"));
    signIn(*store, QStringLiteral("m1"));
    // The call starts as the manager and the waiter takes over when the clock is first read, so
    // the refusal is about the changed employee and not about a permission.
    signInAtFirstClockRead(*store, QStringLiteral("w1"));
    EXPECT_EQ(refusal(QStringLiteral("cash1"), "card", QStringLiteral("x")),
              QStringLiteral("El empleado cambió. Vuelve a autorizar."));
    EXPECT_EQ(written(), 0);
}

TEST_F(PaymentCorrectionTest, OnlyPaymentsOfTheOpenShiftAreCorrectable) {
    QList<CorrectablePayment> listed = corrections().paymentsForCorrection(kOrder);
    ASSERT_EQ(listed.size(), 2);
    EXPECT_EQ(listed[1].id, QStringLiteral("card1"));
    EXPECT_EQ(listed[1].employee, QStringLiteral("Marta"));
    EXPECT_EQ(listed[1].amount, 400);
    // Position and total number the payments within the account, so card1 is 2 of 2.
    EXPECT_EQ(listed[1].position, 2);
    EXPECT_EQ(listed[1].of, 2);
    EXPECT_TRUE(listed[0].correctable && listed[1].correctable);

    // The first shift is handed over closed; a payment taken in the next one.
    sql::exec(db(), "UPDATE shifts SET closedAt = ?, counted = 0, expected = 0 WHERE id = ?", store->now(),
              shiftId);
    // Payments of a closed shift are still listed, but no longer marked correctable.
    listed = corrections().paymentsForCorrection(kOrder);
    EXPECT_FALSE(listed[0].correctable || listed[1].correctable);
    // Must be assigned before pay(), or the new payment would land in the closed shift.
    shiftId = CashOperations(*store).openShift(0);
    pay(QStringLiteral("later"), "cash", 250);
    listed = corrections().paymentsForCorrection(kOrder);
    ASSERT_EQ(listed.size(), 3);
    EXPECT_FALSE(listed[0].correctable);
    EXPECT_TRUE(listed[2].correctable);
    // Numbering runs across shifts: this is the account's third payment though the first of its
    // shift.
    EXPECT_EQ(listed[2].position, 3);
    // Being marked as not correctable is not just a hint for the caller; the correction itself
    // refuses too.
    EXPECT_EQ(refusal(QStringLiteral("cash1"), "card", QStringLiteral("x")),
              QStringLiteral("Solo puedes corregir cobros del turno abierto."));
    correct(QStringLiteral("later"), "card", QStringLiteral("c1"));
    EXPECT_EQ(corrections().paymentsForCorrection(kOrder)[2].currentMethod, QStringLiteral("card"));
}

} // namespace

TEST_F(PaymentCorrectionTest, AWaiterCorrectsOnceWithAManagersAuthorisation) {
    signIn(*store, QStringLiteral("w1"));
    // Each attempt gets a new operation id, op-1, op-2 and so on, so another try with the same
    // authorization cannot pass as a repeat of the first.
    int attempts = 0;
    expectAuthorizedOnce(
        *store, QStringLiteral("m1"), QStringLiteral("correctPayment"),
        [&](const OneOffAuthorization* authorization) {
            corrections().correctPaymentMethod(QStringLiteral("cash1"), QStringLiteral("card"),
                                               QStringLiteral("Tecleado mal"),
                                               QStringLiteral("op-%1").arg(++attempts), authorization);
        },
        [this] { return written(); }, QStringLiteral("paymentMethodCorrected"));
    // The correction is recorded under the waiter who made it, not the manager who authorised it.
    EXPECT_EQ(countOf(db(), "SELECT COUNT(*) FROM paymentCorrections WHERE employeeId = 'w1'"), 1);
}
