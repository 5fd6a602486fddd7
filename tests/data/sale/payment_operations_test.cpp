/*
 * Drives PaymentOperations::pay against a seeded database and checks both what it returns and what
 * it leaves in payments, paymentOperations, receipts, audit, lines and printJobs. The fixture
 * signs in a waiter and opens a shift before a test starts, because a charge needs both. A part
 * payment gives back nullopt and the one that settles the account gives back its receipt, so many
 * tests tell the two apart by the result alone. Refusals are compared by their exact sentence, and
 * then the tables are counted to show that the attempt was rolled back. Money is in whole cents
 * throughout.
 */
#include "data/sale/payment_operations.h"
#include "data/sale/send_operations.h"
#include "data/settings/tpv_operations.h"
#include "data/store/pos_store.h"
#include "data/store/pos_store_internal.h"
#include "data/store/sql.h"
#include "support/refusal.h"
#include "support/seeds.h"
#include "support/store_fixture.h"
#include "support/store_test.h"
#include "support/temp_database.h"

#include <QTimeZone>
#include <gmock/gmock.h>

using namespace norvan;
using namespace norvan::test;

namespace {

// Shared by all the bad-input cases, including a blank operation id, although the sentence speaks
// of amounts alone.
const QString kAmounts =
    QStringLiteral("Revisa los importes. El efectivo entregado debe cubrir el cobro en efectivo.");

// An open bar account of 10,00 € (two beers at 2,50 € and a wine at 5,00 €) and an open shift.
class PaymentTest : public StoreTest {
protected:
    // The account comes before its lines, and the time source before the sign-in and the shift.
    // The lines add up to 2 × 250 + 1 × 500 = 1000 cents, the figure that the payments below are
    // measured against.
    void SetUp() override {
        StoreTest::SetUp();
        addEmployee(db(), QStringLiteral("w1"), StaffRole::waiter);
        addEmployee(db(), QStringLiteral("w2"), StaffRole::waiter);
        addOpenOrder(db(), kOrder, QStringLiteral("w1"));
        addProduct(db(), QStringLiteral("p"));
        line("l1", "Caña", 2, 250, 10);
        line("l2", "Vino", 1, 500, 21);
        // Reads the clock member at the moment of the call, so the store sees its current value.
        // With the flag set, asking for the time also replaces the session with w2's, which lets a
        // test change the actor in the middle of a payment.
        store->setTimeSource([this] {
            if (switchActorOnClock)
                store->setActor(signIn(*store, QStringLiteral("w2")));
            return clock;
        });
        signIn(*store, QStringLiteral("w1"));
        openShift();
    }

    // Leaving out sent, or passing a negative value, marks the whole quantity as already sent, so
    // that ordinary payment tests queue nothing. A test about sending must pass 0 explicitly. The
    // name goes through UTF-8 because it holds accented letters; ids are plain ASCII.
    void line(const char* id, const char* name, qint64 quantity, qint64 unitCents, qint64 vat,
              qint64 sent = -1) {
        seed(db(), LineSeed{.id = QString::fromLatin1(id),
                            .orderId = kOrder,
                            .name = QString::fromUtf8(name),
                            .quantity = quantity,
                            .sent = sent < 0 ? quantity : sent,
                            .unitCents = unitCents,
                            .vat = vat});
    }
    // Leaves the shift's id to the seed's default, which the split payment test expects to find as
    // s1 in its rows.
    void openShift() {
        seed(db(), ShiftSeed{.employeeId = QStringLiteral("w1"),
                             .openedAt = QStringLiteral("2026-05-15T08:00:00.000Z")});
    }
    // Mind the order of the arguments: tendered stands between card and bizum. In pay(id, 300,
    // 300, 500, 400) the 500 is the cash handed over and the 400 is charged by Bizum.
    std::optional<Receipt> pay(const QString& id, qint64 cash, qint64 card, qint64 tendered, qint64 bizum = 0,
                               const QString& label = {}, const QString& order = kOrder) {
        return payments.pay(order, id, cash, card, tendered, bizum, label);
    }
    // Fills in only the account, the id and the amounts. Expected figures, callbacks and sending
    // choices keep their defaults, so a test sets just the field it is about. Tests with a local
    // variable called request must write PaymentTest::request to reach this helper.
    static PaymentRequest request(const QString& id, qint64 cash, qint64 card, qint64 tendered) {
        PaymentRequest result;
        result.orderId = kOrder;
        result.operationId = id;
        result.cash = cash;
        result.card = card;
        result.tendered = tendered;
        return result;
    }
    qint64 count(const char* query) { return countOf(db(), query); }
    // Reads the fixture's own account by its literal id and dereferences the result, so it says
    // nothing about the further accounts that some tests open.
    QString status() { return *sql::text(db(), "SELECT status FROM orders WHERE id = 'A'"); }
    // Details come in the order they were written, for every account in the database, so a test
    // with several accounts sees their entries mixed.
    QStringList audits(const char* action) {
        QStringList result;
        for (const Row& row :
             sql::rows(db(), "SELECT detail FROM audit WHERE action = ? ORDER BY rowid", action))
            result.append(rowText(row, "detail"));
        return result;
    }
    // Nothing of a refused payment may remain.
    void expectNothingRecorded() {
        // The operation row matters as much as the payment: if it stayed behind, a retry with the
        // same id would count as already done. Audit is filtered by action because setting up and
        // signing in may write entries of their own.
        EXPECT_EQ(count("SELECT COUNT(*) FROM payments"), 0);
        EXPECT_EQ(count("SELECT COUNT(*) FROM paymentOperations"), 0);
        EXPECT_EQ(count("SELECT COUNT(*) FROM receipts"), 0);
        EXPECT_EQ(count("SELECT COUNT(*) FROM audit WHERE action IN ('paymentRecorded', 'orderPaid')"), 0);
        EXPECT_EQ(status(), "open");
    }

    // Bound to the store while the fixture is being constructed, before SetUp runs, so the base
    // class must already hold its store by then.
    PaymentOperations payments{*store};
    bool switchActorOnClock = false;
};

// Follows one account through two operations: 400 in cash leaves 600 pending, then 600 by card
// closes it. Each is repeated, and the callback counter shows that a replay does not announce a
// new payment.
TEST_F(PaymentTest, RetriesWithTheSameIdRecordNothingNewAndGiveBackTheFirstOutcome) {
    int newPayments = 0;
    PaymentRequest partial = request(QStringLiteral("op1"), 400, 0, 500);
    partial.onNewPayment = [&] { ++newPayments; };
    EXPECT_EQ(payments.pay(partial), std::nullopt);
    EXPECT_EQ(payments.pay(partial), std::nullopt);
    EXPECT_EQ(newPayments, 1);
    EXPECT_EQ(status(), "open");
    EXPECT_EQ(store->order(kOrder)->pending(), 600);

    PaymentRequest closing = request(QStringLiteral("op2"), 0, 600, 0);
    closing.onNewPayment = [&] { ++newPayments; };
    const auto receipt = payments.pay(closing);
    ASSERT_TRUE(receipt);
    EXPECT_EQ(receipt->number, "PR-000001");
    // An equal receipt means that the replay returned the stored one and did not take the next
    // number. It also has to be recognised before the closed-account check, since a new id on a
    // paid account is refused.
    EXPECT_EQ(payments.pay(closing), receipt);
    // The partial attempt retried after the close reports the account's receipt.
    EXPECT_EQ(payments.pay(partial), receipt);
    EXPECT_EQ(newPayments, 2);

    EXPECT_EQ(count("SELECT COUNT(*) FROM payments"), 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM paymentOperations"), 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM receipts"), 1);
    EXPECT_EQ(audits("paymentRecorded").size(), 2);
    EXPECT_EQ(audits("orderPaid"), QStringList{"PR-000001"});
    EXPECT_EQ(status(), "paid");
}

// Each call differs from op1 in one value: cash, tendered, label, card or account. The changed
// amounts would be valid by themselves, for instance 400 + 100 is within the 600 still pending, so
// it is the reused id that gets them refused.
TEST_F(PaymentTest, AnIdUsedWithOtherValuesIsRefused) {
    // The other account really exists, so the last call cannot be refused merely for naming an
    // unknown one.
    addOpenOrder(db(), QStringLiteral("B"), QStringLiteral("w1"));
    pay(QStringLiteral("op1"), 400, 0, 500, 0, QStringLiteral("x"));
    const QString sentence = QStringLiteral("Este identificador ya se utilizó con otros importes.");
    EXPECT_EQ(refusalOf([&] { pay(QStringLiteral("op1"), 300, 0, 500, 0, QStringLiteral("x")); }), sentence);
    EXPECT_EQ(refusalOf([&] { pay(QStringLiteral("op1"), 400, 0, 400, 0, QStringLiteral("x")); }), sentence);
    EXPECT_EQ(refusalOf([&] { pay(QStringLiteral("op1"), 400, 0, 500, 0, QStringLiteral("y")); }), sentence);
    EXPECT_EQ(refusalOf([&] { pay(QStringLiteral("op1"), 400, 100, 500, 0, QStringLiteral("x")); }),
              sentence);
    EXPECT_EQ(refusalOf([&] { pay(QStringLiteral("op1"), 400, 0, 500, 0, QStringLiteral("x"), "B"); }),
              sentence);
    EXPECT_EQ(count("SELECT COUNT(*) FROM payments"), 1);
    EXPECT_EQ(store->order(kOrder)->paid, 400);
}

TEST_F(PaymentTest, BadAmountsAreRefusedBeforeAnythingIsWritten) {
    struct Case {
        const char* id;
        qint64 cash, card, tendered, bizum;
    };
    // Amounts are checked one by one and not just by their sum: -100 and 200 would add up to a
    // plausible 100. Cash of 500 with 499 tendered is one cent short. The two blank ids come with
    // valid amounts, so the id alone causes their refusal.
    const Case cases[] = {
        {"op", 0, 0, 0, 0},
        {"op", -100, 200, 0, 0},
        {"op", 0, 0, 0, -1},
        {"op", 500, 0, 499, 0},
        {"  ", 100, 0, 100, 0},
        {"", 0, 100, 0, 0},
        // Amounts that would wrap the sum into a small positive payment.
        {"op", 0, INT64_MAX, 0, 2},
        {"op", 0, 100'000'001, 0, 0},
    };
    // The oversized card amount must give this sentence and not the one about exceeding the
    // pending amount, which fixes the order of the two checks. Reusing the id op is possible
    // because a refused attempt does not keep it.
    for (const Case& c : cases) {
        SCOPED_TRACE(
            QStringLiteral("%1/%2/%3/%4").arg(c.cash).arg(c.card).arg(c.tendered).arg(c.bizum).toStdString());
        EXPECT_EQ(refusalOf([&] { pay(QString::fromLatin1(c.id), c.cash, c.card, c.tendered, c.bizum); }),
                  kAmounts);
    }
    expectNothingRecorded();
}

// Walks the limit one cent at a time: 1001 of 1000 is refused, 999 leaves 1, then 2 is refused and
// 1 closes the account. The last attempt meets the closed-account refusal, which therefore comes
// before the comparison with the pending amount.
TEST_F(PaymentTest, NeverChargesMoreThanIsPending) {
    EXPECT_EQ(refusalOf([&] { pay(QStringLiteral("op1"), 0, 1001, 0); }),
              "El cobro supera el importe pendiente.");
    expectNothingRecorded();
    pay(QStringLiteral("op2"), 0, 999, 0);
    EXPECT_EQ(status(), "open");
    EXPECT_EQ(refusalOf([&] { pay(QStringLiteral("op3"), 2, 0, 2); }),
              "El cobro supera el importe pendiente.");
    EXPECT_TRUE(pay(QStringLiteral("op4"), 1, 0, 1));
    EXPECT_EQ(status(), "paid");
    EXPECT_EQ(refusalOf([&] { pay(QStringLiteral("op5"), 1, 0, 1); }), "La cuenta ya está cerrada.");
}

// Change is tendered minus cash: 2000 - 400 = 1600, and 600 - 600 = 0, which is still written out
// in the audit detail.
TEST_F(PaymentTest, CashWithChangeStoresTheTenderedAmountAndShowsTheChange) {
    pay(QStringLiteral("op1"), 400, 0, 2000);
    pay(QStringLiteral("op2"), 600, 0, 600);
    EXPECT_EQ(audits("paymentRecorded"),
              (QStringList{"4,00 € ·  · cambio 16,00 €", "6,00 € ·  · cambio 0,00 €"}));
    // The helper returns the first integer of any query, so here it reads a stored amount and not
    // a number of rows.
    EXPECT_EQ(count("SELECT tendered FROM paymentOperations WHERE id = 'op1'"), 2000);
    // The drawer receives the charge, not what was handed over.
    EXPECT_EQ(count("SELECT SUM(amount) FROM payments WHERE method = 'cash'"), 1000);
}

// One operation id yields a row per method, 300 + 300 + 400 = 1000. The 500 tendered is set
// against the cash share of 300 alone; card and Bizum need no tendered amount.
TEST_F(PaymentTest, OneOperationSplitsCashCardAndBizumAndClosesTheAccount) {
    const auto receipt = pay(QStringLiteral("op1"), 300, 300, 500, 400);
    ASSERT_TRUE(receipt);
    QStringList rows;
    for (const Row& row : sql::rows(db(), "SELECT * FROM payments ORDER BY rowid"))
        rows.append(rowText(row, "method") + QStringLiteral(" ") +
                    QString::number(rowInteger(row, "amount")) + QStringLiteral(" ") +
                    rowText(row, "shiftId") + QStringLiteral(" ") + rowText(row, "employeeId") +
                    QStringLiteral(" ") + rowText(row, "operationId"));
    // The rows are read in the order they were inserted, so this also fixes the sequence cash,
    // card, Bizum, and shows that all three carry the same shift, employee and operation.
    EXPECT_EQ(rows, (QStringList{"cash 300 s1 w1 op1", "card 300 s1 w1 op1", "bizum 400 s1 w1 op1"}));
    EXPECT_EQ(receipt->snapshot["effectivePayments"], Json({{"cash", 300}, {"card", 300}, {"bizum", 400}}));
    // The snapshot keeps both views: the totals by method above and the single operation that
    // produced them.
    EXPECT_EQ(receipt->snapshot["paymentOperations"].size(), 1u);
    EXPECT_EQ(receipt->snapshot["paid"], 1000);
    EXPECT_EQ(receipt->total, 1000);
}

TEST_F(PaymentTest, OnlyEnabledMethodsAreAccepted) {
    setOption(db(), "paymentMethods", "cash");
    // The cash row, written before the card is met, goes with the refusal.
    EXPECT_EQ(refusalOf([&] { pay(QStringLiteral("op1"), 100, 100, 100); }),
              "Esta forma de pago está desactivada.");
    expectNothingRecorded();
    // Asking again with the same id must meet the same refusal. Had the first attempt left its
    // operation behind, this call would be answered as a replay.
    EXPECT_EQ(refusalOf([&] { pay(QStringLiteral("op1"), 100, 100, 100); }),
              "Esta forma de pago está desactivada.");
    EXPECT_EQ(pay(QStringLiteral("op2"), 100, 0, 100), std::nullopt);

    db().exec("UPDATE settings SET value = '' WHERE key = 'paymentMethods'");
    EXPECT_EQ(refusalOf([&] { pay(QStringLiteral("op3"), 100, 0, 100); }),
              "Esta forma de pago está desactivada.");
    // The one row is the 100 in cash from op2; the attempts before and after it added nothing.
    EXPECT_EQ(count("SELECT COUNT(*) FROM payments"), 1);
}

// Each method is tried alone, since a check made just for cash would let the other two through.
// The cash figure is passed as tendered too, which keeps the amounts valid and leaves the shift as
// the reason for refusal. Both closing payments and a part payment of 100 are covered.
TEST_F(PaymentTest, AClosedShiftRefusesEveryPayment) {
    db().exec("UPDATE shifts SET closedAt = '2026-05-15T09:00:00.000Z'");
    for (const auto& [cash, card, bizum] : {std::tuple{1000, 0, 0}, {0, 1000, 0}, {0, 0, 100}})
        EXPECT_EQ(refusalOf([&] { pay(QStringLiteral("op1"), cash, card, cash, bizum); }),
                  "La caja está cerrada.");
    expectNothingRecorded();
}

// The payment starts as w1, and its first look at the clock puts w2 in the session. The whole
// transaction must then be undone, because its rows would otherwise name an employee who is no
// longer the one signed in.
TEST_F(PaymentTest, ASessionChangeDuringTheClosingPaymentLeavesNothing) {
    switchActorOnClock = true;
    EXPECT_EQ(
        refusalOf([&] { pay(QStringLiteral("op1"), 1000, 0, 1000); }),
        "La sesión cambió mientras se guardaba el cobro. No se ha guardado nada: revisa la cuenta y vuelve a "
        "cobrar.");
    expectNothingRecorded();

    // The number was not used up by the failed attempt.
    switchActorOnClock = false;
    // The flag is cleared before this sign-in so that no later reading of the clock brings w2
    // back.
    signIn(*store, QStringLiteral("w1"));
    EXPECT_EQ(pay(QStringLiteral("op1"), 1000, 0, 1000)->number, "PR-000001");
}

// The account stands at 1000 total and 1000 pending. Correcting the total alone is not enough:
// with 900 still expected as pending the payment is refused, and it goes through once both figures
// agree.
TEST_F(PaymentTest, AStaleViewFromAnotherTerminalIsRefused) {
    PaymentRequest request = PaymentTest::request(QStringLiteral("op1"), 500, 0, 500);
    const QString sentence =
        QStringLiteral("La cuenta ha cambiado en otro terminal. Actualízala y revisa el cobro.");
    request.expectedTotal = 900;
    request.expectedPending = 900;
    EXPECT_EQ(refusalOf([&] { payments.pay(request); }), sentence);
    request.expectedTotal = 1000;
    EXPECT_EQ(refusalOf([&] { payments.pay(request); }), sentence);
    request.expectedPending = 1000;
    EXPECT_EQ(payments.pay(request), std::nullopt);
}

// A figure the caller leaves unset is skipped. A wrong pending amount is refused without any total
// given, and a right total is accepted without any pending amount.
TEST_F(PaymentTest, OnlyTheFiguresTheCallerSawAreCompared) {
    PaymentRequest stalePending = PaymentTest::request(QStringLiteral("op1"), 500, 0, 500);
    stalePending.expectedPending = 900;
    EXPECT_EQ(refusalOf([&] { payments.pay(stalePending); }),
              QStringLiteral("La cuenta ha cambiado en otro terminal. Actualízala y revisa el cobro."));
    PaymentRequest totalOnly = PaymentTest::request(QStringLiteral("op2"), 500, 0, 500);
    totalOnly.expectedTotal = 1000;
    EXPECT_EQ(payments.pay(totalOnly), std::nullopt);
    EXPECT_EQ(store->order(kOrder)->paid, 500);
}

// Having the pdaPay permission does not suffice. The amounts would settle the account, so what
// stops the payment is the presence of remoteRequest, even with an empty object in it.
TEST_F(PaymentTest, AHandheldPaymentIsRefusedUntilTheHandheldLinkChecksIt) {
    db().exec("UPDATE employees SET permissions = '{\"pdaPay\": true}' WHERE id = 'w1'");
    // Signs in again after the update, so that the session can take up the changed permissions.
    signIn(*store, QStringLiteral("w1"));
    PaymentRequest request = PaymentTest::request(QStringLiteral("pda:d1:w1:1"), 1000, 0, 1000);
    request.remoteRequest = QStringLiteral("{}");
    EXPECT_THROW(payments.pay(request), PermissionDenied);
    expectNothingRecorded();
}

TEST_F(PaymentTest, ClosingSendsUnsentUnitsOnlyWhenAsked) {
    // Priced at 0 so that the total stays at 1000 and the payment still closes the account, now
    // with one unit unsent.
    line("l3", "Tapa", 1, 0, 10, /*sent=*/0);
    PaymentRequest request = PaymentTest::request(QStringLiteral("op1"), 1000, 0, 1000);
    request.queueUnsent = false;
    ASSERT_TRUE(payments.pay(request));
    // Closing without sending leaves a trace: the audit counts the units that were never queued,
    // while the line keeps sent at 0 so that it does not claim a send that did not happen.
    EXPECT_EQ(audits("closedAlreadyServed"), QStringList{"1 unidades · sin envío automático al cobrar"});
    EXPECT_EQ(count("SELECT sent FROM lines WHERE id = 'l3'"), 0);

    addOpenOrder(db(), QStringLiteral("B"), QStringLiteral("w1"));
    seed(db(), LineSeed{.id = QStringLiteral("b1"),
                        .orderId = QStringLiteral("B"),
                        .name = QStringLiteral("Tapa"),
                        .quantity = 2,
                        .unitCents = 300});
    // This call sets no sending choice, so it shows the default: both units are marked as sent and
    // go out in one print job.
    ASSERT_TRUE(pay(QStringLiteral("op2"), 600, 0, 600, 0, {}, QStringLiteral("B")));
    EXPECT_EQ(count("SELECT sent FROM lines WHERE id = 'b1'"), 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM printJobs WHERE orderId = 'B'"), 1);
}

// A waiter who chose to send is heard at once, as «Enviar» would be: a part payment sends the
// drink and the first course, never a held course, whose march is the waiter's; the closing
// payment sends what is left. The owner's rule changes none of it.
TEST_F(PaymentTest, APartPaymentSendsWhatAnOrdinarySendTakesAndTheClosingOneTheRest) {
    // Four units at 300 make 1200, paid as 600, 300 and 300. Running the same steps with the rule
    // off and on, on accounts N and R, shows that it makes no difference when the payment sends.
    for (const bool rule : {false, true}) {
        SCOPED_TRACE(rule);
        setOption(*store, QStringLiteral("tpv.noCobrarSinEnviar"),
                  QString::fromLatin1(rule ? "true" : "false"));
        // The option is written first and loaded afterwards, so the payments of this round run
        // under the value just set.
        TpvOperations(*store).loadTpvConfig();
        const QString order = rule ? QStringLiteral("R") : QStringLiteral("N");
        addOpenOrder(db(), order, QStringLiteral("w1"));
        const auto line = [&](const char* id, qint64 quantity, qint64 course, const char* destination) {
            seed(db(), LineSeed{.id = order + QString::fromLatin1(id),
                                .orderId = order,
                                .quantity = quantity,
                                .unitCents = 300,
                                .destination = QString::fromLatin1(destination),
                                .course = course});
        };
        line("drink", 2, 0, "barra");
        line("starter", 1, 1, "cocina");
        line("main", 1, 2, "cocina");
        QList<qint64> sent;
        const auto part = [&](const QString& id, qint64 cents) {
            PaymentRequest request = PaymentTest::request(id, cents, 0, cents);
            request.orderId = order;
            // Appends instead of overwriting, so the list shows how many payments sent something
            // as well as how many units each one sent.
            request.onSentAtClose = [&sent](qint64 units) { sent.append(units); };
            return payments.pay(request);
        };
        const auto unsentOf = [&](const char* id) {
            return *sql::integer(db(), "SELECT quantity - sent FROM lines WHERE id = ?",
                                 order + QString::fromLatin1(id));
        };

        // Two drinks and one starter make the 3 units; the main course is the fourth and stays
        // behind.
        EXPECT_EQ(part(order + QStringLiteral("1"), 600), std::nullopt);
        EXPECT_EQ(sent, QList<qint64>{3});
        EXPECT_EQ(unsentOf("drink") + unsentOf("starter"), 0);
        EXPECT_EQ(unsentOf("main"), 1) << "held until marched";
        // Read before the closing payment, while the kitchen has just the ticket of the first
        // send. Its text already announces the held course as waiting.
        const QString kitchen = *sql::text(
            db(), "SELECT content FROM printJobs WHERE orderId = ? AND destination = 'cocina'", order);
        EXPECT_TRUE(kitchen.contains(QStringLiteral("EN ESPERA"))) << kitchen.toStdString();

        EXPECT_EQ(part(order + QStringLiteral("2"), 300), std::nullopt);
        // The list has not grown, so the callback is not called with 0 when there is nothing to
        // send.
        EXPECT_EQ(sent, QList<qint64>{3}) << "nothing left that «Enviar» would send";
        EXPECT_EQ(unsentOf("main"), 1);

        EXPECT_TRUE(part(order + QStringLiteral("3"), 300));
        EXPECT_EQ(sent, (QList<qint64>{3, 1}));
        EXPECT_EQ(unsentOf("main"), 0);
        // Whatever was unsent at the close was sent and not written off as served, so that audit
        // entry must be absent.
        EXPECT_EQ(audits("closedAlreadyServed"), QStringList());
    }
}

// The owner's rule refuses a charge that would leave units unsent, and only that one.
TEST_F(PaymentTest, NoChargeWithoutSendingPassesAPaymentThatSendsFirst) {
    setOption(*store, QStringLiteral("tpv.noCobrarSinEnviar"), QStringLiteral("true"));
    TpvOperations(*store).loadTpvConfig();
    // Two unsent units at 300 raise the total to 1600, which the payments of 400 and 1200 below
    // settle exactly.
    line("l3", "Tapa", 2, 300, 10, /*sent=*/0);
    PaymentRequest unsent = request(QStringLiteral("op1"), 400, 0, 400);
    unsent.queueUnsent = false;
    EXPECT_EQ(refusalOf([&] { payments.pay(unsent); }),
              QStringLiteral("Configuración: envía antes 2 artículos pendientes a cocina o barra."));
    expectNothingRecorded();
    // The refusal must not have sent the units on its way out; the customer has not paid and the
    // kitchen has heard nothing.
    EXPECT_EQ(count("SELECT COUNT(*) FROM printJobs"), 0);

    // The first payment is a part and sends both units, so the second finds nothing unsent and
    // closes the account. The amount goes into the id to keep the two operations apart.
    for (const qint64 cents : {400, 1200}) {
        SCOPED_TRACE(cents);
        EXPECT_EQ(
            refusalOf([&] { payments.pay(request(QStringLiteral("op%1").arg(cents), cents, 0, cents)); }),
            kPassed);
    }
    EXPECT_EQ(count("SELECT sent FROM lines WHERE id = 'l3'"), 2);
    EXPECT_EQ(status(), "paid");

    // A held course waits for its march: it is nothing the rule asks to send first.
    addOpenOrder(db(), QStringLiteral("H"), QStringLiteral("w1"));
    seed(db(), LineSeed{.id = QStringLiteral("h1"), .orderId = QStringLiteral("H"), .sent = 1, .course = 1});
    seed(db(), LineSeed{.id = QStringLiteral("h2"), .orderId = QStringLiteral("H"), .course = 2});
    PaymentRequest held = request(QStringLiteral("op-h"), 100, 0, 100);
    held.orderId = QStringLiteral("H");
    // Even with sending turned off, this part payment passes: the one unsent unit belongs to
    // course 2, which has not been marched.
    held.queueUnsent = false;
    EXPECT_EQ(refusalOf([&] { payments.pay(held); }), kPassed);
}

// With the owner's rule on, a payment that leaves unsent what was its to send is refused: a closing
// one whatever it does with what «Enviar» takes, while a held course is neither fired nor chosen
// as served; a part leaves a held course to its march.
TEST_F(PaymentTest, TheOwnersRuleRefusesAClosingPaymentThatLeavesAHeldCourseUnsent) {
    setOption(*store, QStringLiteral("tpv.noCobrarSinEnviar"), QStringLiteral("true"));
    TpvOperations(*store).loadTpvConfig();
    const QString refused =
        QStringLiteral("Configuración: envía antes 1 artículos pendientes a cocina o barra.");
    // heldLeft is the quantity minus sent of the second-course line after the attempt, whether it
    // was refused or accepted.
    struct Case {
        const char* name;
        qint64 cents;
        bool queueUnsent;
        HeldAtClose held;
        QString refusal;
        qint64 heldLeft;
    };
    // The two lines come to 400, so 400 closes and 200 is a part. Turning on queueUnsent does not
    // rescue the second case, because an ordinary send leaves a held course alone; firing it does,
    // and leaves 0 unsent.
    const QList<Case> cases{
        {"closing, nothing sent", 400, false, HeldAtClose::served, refused, 1},
        {"closing, sending, held as served", 400, true, HeldAtClose::served, refused, 1},
        {"closing, held fired", 400, false, HeldAtClose::fire, kPassed, 0},
        {"part: the held course waits", 200, false, HeldAtClose::served, kPassed, 1},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case gets its own account, H1 to H4, so an earlier outcome cannot affect the next.
        // The same text serves as operation id.
        const QString order = QStringLiteral("H") + QString::number(++n);
        addOpenOrder(db(), order, QStringLiteral("w1"));
        seed(db(), LineSeed{.id = order + QStringLiteral("a"), .orderId = order, .sent = 1, .course = 1});
        seed(db(), LineSeed{.id = order + QStringLiteral("b"), .orderId = order, .course = 2});
        PaymentRequest payment = request(order, c.cents, 0, c.cents);
        payment.orderId = order;
        payment.queueUnsent = c.queueUnsent;
        payment.heldAtClose = c.held;
        EXPECT_EQ(refusalOf([&] { payments.pay(payment); }), c.refusal);
        EXPECT_EQ(*sql::integer(db(), "SELECT quantity - sent FROM lines WHERE id = ?", order + "b"),
                  c.heldLeft);
    }
}

// A course once marched is fired: a part payment sends a unit added to it since, as «Enviar» would.
TEST_F(PaymentTest, APartPaymentSendsAUnitAddedToAMarchedCourse) {
    addOpenOrder(db(), QStringLiteral("M"), QStringLiteral("w1"));
    const auto add = [&](const char* id, qint64 sent, qint64 course) {
        seed(db(), LineSeed{.id = QString::fromLatin1(id),
                            .orderId = QStringLiteral("M"),
                            .sent = sent,
                            .unitCents = 300,
                            .course = course});
    };
    add("m1", 1, 1);
    add("m2", 0, 2);
    add("m3", 0, 3);
    // Marches course 2 while m2 is its one unsent unit, hence the 1. The order matters: m2b must
    // be added afterwards, or the march itself would send it.
    ASSERT_EQ(SendOperations(*store).marchCourse(QStringLiteral("M"), 2, QStringLiteral("march")), 1);
    add("m2b", 0, 2);
    PaymentRequest part = request(QStringLiteral("op-m"), 300, 0, 300);
    part.orderId = QStringLiteral("M");
    qint64 sent = 0;
    part.onSentAtClose = [&sent](qint64 units) { sent = units; };
    EXPECT_EQ(payments.pay(part), std::nullopt);
    // Just m2b goes out. It would have been held like m3 had its course not been marched before.
    EXPECT_EQ(sent, 1);
    EXPECT_EQ(count("SELECT sent FROM lines WHERE id = 'm2b'"), 1);
    EXPECT_EQ(count("SELECT sent FROM lines WHERE id = 'm3'"), 0) << "course 3 waits for its march";
}

// The closing sends before its receipt and hands the account it sent on: the receipt must show the
// lines as stored after sending, whether every unit left on its own row or a partly sent line was
// divided.
TEST_F(PaymentTest, TheReceiptShowsTheLinesAsSendingLeftThem) {
    struct Case {
        const char* order;
        QList<LineSeed> lines;
        qint64 total;
    };
    // In B the line of two units is wholly unsent, so it can leave on its own row: 2 × 300 + 100 =
    // 700. In C the second line has 1 of 3 units sent, so sending has to deal with the other 2:
    // 300 + 3 × 100 = 600.
    const QList<Case> cases = {
        {"B",
         {{.id = QStringLiteral("b1"), .quantity = 2, .sent = 0, .unitCents = 300, .course = 1},
          {.id = QStringLiteral("b2"), .quantity = 1, .sent = 1, .unitCents = 100}},
         700},
        {"C",
         {{.id = QStringLiteral("c1"), .quantity = 1, .sent = 0, .unitCents = 300},
          {.id = QStringLiteral("c2"), .quantity = 3, .sent = 1, .unitCents = 100, .course = 1}},
         600},
    };
    int operation = 0;
    for (const Case& account : cases) {
        SCOPED_TRACE(account.order);
        const QString orderId = QString::fromLatin1(account.order);
        addOpenOrder(db(), orderId, QStringLiteral("w1"));
        // Takes each seed by copy, because the account id is filled in here and the table of cases
        // is const.
        for (LineSeed line : account.lines) {
            line.orderId = orderId;
            seed(db(), line);
        }
        const auto receipt =
            pay(QStringLiteral("op%1").arg(++operation), account.total, 0, account.total, 0, {}, orderId);
        ASSERT_TRUE(receipt);
        const auto stored = store->order(orderId);
        ASSERT_TRUE(stored);
        const Json& lines = receipt->snapshot["lines"];
        // Comparing the sizes first keeps the indexes below in range, and catches a divided line
        // that appears on one side alone.
        ASSERT_EQ(lines.size(), static_cast<std::size_t>(stored->lines.size()));
        for (qsizetype i = 0; i < stored->lines.size(); ++i) {
            const OrderLine& line = stored->lines.at(i);
            // Holds for the stored lines because a closing payment with the default choice leaves
            // no unit unsent.
            EXPECT_EQ(line.sent, line.quantity);
            EXPECT_EQ(lines[i]["quantity"], line.quantity);
            EXPECT_EQ(lines[i]["details"], line.details);
        }
    }
}

} // namespace
