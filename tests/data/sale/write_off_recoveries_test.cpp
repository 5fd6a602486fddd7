/*
 * Checks collecting money later against an account already written off. The fixture writes off an
 * order of 1000 and keeps the resulting document; the tests then collect against that document and
 * follow the remaining balance, the money movements, the drawer's expected cash, the audit and the
 * journal of operations. Repeated requests, a session that changes midway and one-off
 * authorisation are covered too, mostly by counting the rows that were or were not stored.
 */
#include "data/cash/cash_operations_internal.h"
#include "data/documents/document_history.h"
#include "data/documents/document_history_internal.h"
#include "data/sale/write_off_operations.h"
#include "data/sale/write_off_recoveries.h"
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
#include <gmock/gmock.h>
#include <limits>

using namespace norvan;
using namespace norvan::test;

namespace {

const QString kAmounts = QStringLiteral("Revisa los importes y el efectivo entregado.");

// Each test begins with 1000 pending on the document, an open shift with 5000 in the drawer, and
// w1 signed in. w2 lacks the right to recover.
class RecoveryTest : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        addEmployee(db(), QStringLiteral("w1"), StaffRole::waiter,
                    R"({"writeOff": true, "recoverWriteOff": true})");
        addEmployee(db(), QStringLiteral("w2"), StaffRole::waiter, R"({"recoverWriteOff": false})");
        addOpenOrder(db(), kOrder, QStringLiteral("w1"));
        addProduct(db(), QStringLiteral("p"));
        signIn(*store, QStringLiteral("w1"));
        seed(db(), ShiftSeed{.employeeId = QStringLiteral("w1"), .opening = 5000});
        seed(db(),
             LineSeed{
                 .id = QStringLiteral("l1"), .orderId = kOrder, .quantity = 4, .sent = 4, .unitCents = 250});
        // This needs the sign-in, the shift and the line above: a write-off is refused without the
        // right, without an open shift or with nothing pending.
        document = WriteOffOperations(*store).writeOffOrder(kOrder, QStringLiteral("Se marchó"));
    }

    // A null operationId gets a fresh "op-N", so successive calls are separate collections and not
    // retries. The test is isNull, not isEmpty, so that a blank id passed on purpose reaches the
    // operation unchanged.
    Json collect(qint64 cash, qint64 card, qint64 tendered, qint64 bizum = 0, QString operationId = {}) {
        return WriteOffRecoveries(*store).collectWriteOff(
            {.receiptId = document.id,
             .cash = cash,
             .card = card,
             .tendered = tendered,
             .bizum = bizum,
             .operationId = operationId.isNull() ? QStringLiteral("op-%1").arg(++operations) : operationId});
    }
    QString refusal(qint64 cash, qint64 card, qint64 tendered, qint64 bizum = 0) {
        return refusalOrDenial([&] { collect(cash, card, tendered, bizum); });
    }
    qint64 adjustments() { return countOf(db(), "SELECT COUNT(*) FROM moneyAdjustments"); }
    // Reads the recovery state of the current document, so it follows whatever a test assigns to
    // that member.
    Json state() {
        return internal(*store).transaction(
            [&](SQLite::Database& t) { return DocumentHistoryInternal::writeOffRecovery(t, document.id); });
    }

    Receipt document;
    int operations = 0;
};

TEST_F(RecoveryTest, CollectsIntoTheDrawerTiedToTheDocument) {
    // 500 is collected from 2000 handed over, giving 1500 change and leaving 1000 - 500 = 500
    // pending.
    const Json first = collect(500, 0, 2000, 0, QStringLiteral("first"));
    QStringList keys;
    for (const auto& [key, value] : first.items())
        keys << QString::fromStdString(key);
    // The joined string pins the order of the keys as well as their names, so adding, renaming or
    // moving a field breaks this check.
    EXPECT_EQ(keys.join(','), "operationId,receiptId,number,orderId,amount,methods,tendered,change,remaining,"
                              "employeeId,employee,at,shiftId,legend");
    EXPECT_EQ(first["number"], "PR-000001");
    EXPECT_EQ(first["orderId"], "A");
    EXPECT_EQ(first["methods"].dump(), R"({"cash":500,"card":0,"bizum":0})");
    EXPECT_EQ(first["change"], 1500);
    EXPECT_EQ(first["remaining"], 500);
    EXPECT_EQ(first["legend"], "FISCAL NO CONECTADO · CONTROL INTERNO");

    // One call with two methods adds two movements, one per method used, after the cash one from
    // the first call. The balance goes from 500 to 500 - 200 - 100 = 200.
    collect(0, 200, 0, 100);
    const Json after = state();
    EXPECT_EQ(after["remaining"], 200);
    ASSERT_EQ(after["movements"].size(), 3u);
    EXPECT_EQ(after["movements"][0]["method"], "cash");
    EXPECT_EQ(after["movements"][1]["method"], "card");
    EXPECT_EQ(after["movements"][2]["method"], "bizum");
    EXPECT_EQ(after["movements"][2]["reason"], "Recuperación de impago PR-000001");
    EXPECT_EQ(*sql::text(
                  db(), "SELECT detail FROM audit WHERE action = 'writeOffRecovered' ORDER BY rowid LIMIT 1"),
              "5,00 € · PR-000001 · saldo 5,00 € · first");
    // Recovering money does not reopen or relabel the order; it stays written off.
    EXPECT_EQ(*sql::text(db(), "SELECT status FROM orders WHERE id = 'A'"), "writtenOff");

    const Row shift = *CashOperationsInternal(*store).shift(db());
    // Only the cash kept counts: 5000 + 500 = 5500. The 2000 tendered, the card and the bizum
    // amounts leave the drawer's expectation alone.
    EXPECT_EQ(CashOperationsInternal(*store).shiftExpected(db(), shift), 5500);

    // With 200 left, 201 is refused and exactly 200 is accepted; once the balance is zero, even 1
    // is too much.
    EXPECT_EQ(refusal(0, 201, 0), "No puedes cobrar más que el impago pendiente.");
    EXPECT_EQ(collect(0, 200, 0)["remaining"], 0);
    EXPECT_EQ(refusal(0, 1, 0), "No puedes cobrar más que el impago pendiente.");
}

TEST_F(RecoveryTest, AmountsOutOfBoundsWriteNothing) {
    constexpr qint64 kHuge = std::numeric_limits<qint64>::max();
    struct Case {
        qint64 cash, card, tendered, bizum;
    };
    // Besides negative and all-zero amounts, the rows cover cash 100 with only 99 tendered, and
    // money tendered with no cash to collect. The amounts of 100'000'001 also exceed the pending
    // 1000, yet must get the amounts sentence, so the bounds are checked before the balance.
    const Case cases[] = {
        {-1, 100, 0, 0},
        {0, -1, 0, 0},
        {0, 0, 0, -1},
        {0, 0, 0, 0},
        {100, 0, 99, 0},
        {0, 100, 1, 0},
        {100'000'001, 0, 100'000'001, 0},
        {0, 0, 0, 100'000'001},
        {kHuge, kHuge, kHuge, 3},
    };
    for (const Case& c : cases)
        EXPECT_EQ(refusal(c.cash, c.card, c.tendered, c.bizum), kAmounts) << c.cash << " " << c.card;
    EXPECT_EQ(refusalOf([&] { collect(100, 0, 100, 0, QStringLiteral("  ")); }),
              "Falta identificador de operación.");
    EXPECT_EQ(adjustments(), 0);
    EXPECT_EQ(countOf(db(), "SELECT COUNT(*) FROM audit WHERE action = 'writeOffRecovered'"), 0);
    // A normal collection still succeeds afterwards, so the refusals above left the document
    // collectable.
    EXPECT_EQ(collect(0, 100, 0)["amount"], 100);
}

TEST_F(RecoveryTest, ARetryGivesTheSameObjectAndAnotherRequestIsRefused) {
    const Json first = collect(300, 0, 300, 0, QStringLiteral("same"));
    // The clock moves on so that a freshly built answer would carry another time in "at". Equality
    // therefore shows that the first answer is given back.
    clock = clock.addSecs(60);
    EXPECT_EQ(collect(300, 0, 300, 0, QStringLiteral("same")), first);
    EXPECT_EQ(adjustments(), 1);
    // Only the tendered cash differs, 400 instead of 300, with the amount unchanged; that already
    // makes it a different request under the same id.
    EXPECT_EQ(refusalOf([&] { collect(300, 0, 400, 0, QStringLiteral("same")); }),
              "La operación ya tiene otros datos.");
    EXPECT_EQ(countOf(db(), "SELECT COUNT(*) FROM serviceOperations WHERE id = 'recovery:same'"), 1);
}

TEST_F(RecoveryTest, RefusalsOfTheDrawerTheMethodsTheDocumentAndTheRight) {
    setOption(db(), "paymentMethods", "cash,card");
    // Bizum is missing from the enabled methods, while card, which is listed, still works on the
    // next line. That card collection is the single adjustment counted at the end.
    EXPECT_EQ(refusal(0, 0, 0, 100), "Forma de pago desactivada.");
    EXPECT_EQ(collect(0, 100, 0)["amount"], 100);

    db().exec("UPDATE shifts SET closedAt = '2026-05-15T11:00:00.000Z'");
    EXPECT_EQ(refusal(0, 100, 0), "Abre la caja antes de recuperar el impago.");
    // The shift is already closed here, so getting the sentence about the receipt shows that the
    // document is looked up before the drawer is checked.
    EXPECT_EQ(refusalOf([&] {
                  WriteOffRecoveries(*store).collectWriteOff(
                      {.receiptId = QStringLiteral("nope"), .card = 100, .operationId = QStringLiteral("x")});
              }),
              "El ticket no existe.");
    signIn(*store, QStringLiteral("w2"));
    EXPECT_EQ(refusal(0, 100, 0), "PermissionDenied recoverWriteOff");
    EXPECT_EQ(adjustments(), 1);
}

TEST_F(RecoveryTest, AChangedSessionStoresNothing) {
    addEmployee(db(), QStringLiteral("w3"), StaffRole::waiter, R"({"recoverWriteOff": true})");
    bool switched = false;
    // The session switches to w3 the first time the store asks for the time during the collection.
    // w3 also holds the right, so the refusal can only come from the change itself. The flag is
    // set before signIn so that a time request made while signing in does not switch again.
    store->setTimeSource([this, &switched] {
        if (!switched) {
            switched = true;
            signIn(*store, QStringLiteral("w3"));
        }
        return clock;
    });
    EXPECT_EQ(refusal(0, 100, 0), "La sesión cambió. No se ha guardado el cobro.");
    EXPECT_EQ(adjustments(), 0);
    // The journal stays empty too, so the operation id is not used up by the refused attempt.
    EXPECT_EQ(countOf(db(), "SELECT COUNT(*) FROM serviceOperations"), 0);
}

TEST_F(RecoveryTest, TheLegendFollowsTheDocumentsMode) {
    // The document was written off before training mode was switched on, so its recoveries keep
    // the ordinary legend even now.
    store->setTrainingMode(true);
    EXPECT_EQ(collect(0, 100, 0)["legend"], "FISCAL NO CONECTADO · CONTROL INTERNO");

    addOpenOrder(db(), QStringLiteral("B"), QStringLiteral("w1"));
    seed(db(),
         LineSeed{.id = QStringLiteral("l2"), .orderId = QStringLiteral("B"), .sent = 1, .unitCents = 300});
    // Replacing the member makes collect work on B's document, written off while training, and the
    // legend changes with it.
    document = WriteOffOperations(*store).writeOffOrder(QStringLiteral("B"), QStringLiteral("Se marchó"));
    EXPECT_EQ(collect(0, 100, 0)["legend"], "FORMACIÓN · NO ES UNA VENTA REAL");
}

TEST_F(RecoveryTest, AWaiterWithoutTheRightCollectsOnceWithAManagersAuthorisation) {
    // m1, the base's manager, authorises.
    signIn(*store, QStringLiteral("w2"));
    int attempts = 0;
    // The action takes a new operation id each time it runs, so a second run is a new collection
    // and not a retry answered from the journal. At 300 a time, the pending 1000 leaves room for
    // repeated runs.
    expectAuthorizedOnce(
        *store, QStringLiteral("m1"), QStringLiteral("recoverWriteOff"),
        [&](const OneOffAuthorization* authorization) {
            WriteOffRecoveries(*store).collectWriteOff(
                {.receiptId = document.id,
                 .cash = 300,
                 .tendered = 300,
                 .operationId = QStringLiteral("auth-%1").arg(++attempts)},
                authorization);
        },
        [this] { return adjustments(); }, QStringLiteral("writeOffRecovered"));
}

} // namespace
