/*
 * Charges an open account from a paired phone and checks both the answer and the rows it leaves.
 * Each test builds a request, sends it through payFromPda on a session signed in as w1, then reads
 * payments, receipts and serviceOperations straight from the database. The operation id drives the
 * outcomes: the same id with the same data replays the stored result, the same id with other data
 * is refused, and a new id is a new charge. Refusals are compared as text, with kPassed for a call
 * that went through.
 */
#include "handheld_fixture.h"

#include "data/handheld/kitchen_operations.h"
#include "support/seeds.h"

using namespace norvan;
using namespace norvan::test;

namespace {

// A bar account of 10,00 € of w1, an open shift, a paired phone and w1 signed in on it with the
// right to charge from it.
class PdaPaymentTest : public HandheldTest {
protected:
    void SetUp() override {
        HandheldTest::SetUp();
        // The device id has to match the second part of the operation ids built by request(); an
        // id naming an unpaired device is denied.
        pda().pairPda(QStringLiteral("phone-0001"), QStringLiteral("Sala"));
        db().exec("UPDATE employees SET permissions = '{\"pdaPay\": true}' WHERE id = 'w1'");
        addOpenOrder(db(), QStringLiteral("A"), QStringLiteral("w1"));
        addProduct(db(), QStringLiteral("p"));
        // Two units at 500 make the 1000 cents that request() expects. Both are already sent, so a
        // payment reports sentUnits 0 unless a test adds an unsent line.
        seed(db(), LineSeed{.id = QStringLiteral("l1"),
                            .orderId = QStringLiteral("A"),
                            .quantity = 2,
                            .sent = 2,
                            .unitCents = 500});
        seed(db(), ShiftSeed{.employeeId = QStringLiteral("w1"),
                             .openedAt = QStringLiteral("2026-05-15T08:00:00.000Z")});
        session = signedInSession(QStringLiteral("w1"));
    }

    // The default id is fixed, so two calls with the same cash are one operation repeated. The
    // expected figures fit only the untouched account: after a part payment a new charge must
    // lower expectedPending.
    static PdaPaymentRequest request(qint64 cash,
                                     const QString& id = QStringLiteral("pda:phone-0001:w1:pay-1")) {
        return {.orderId = QStringLiteral("A"),
                .operationId = id,
                .cash = cash,
                .tendered = cash,
                .expectedTotal = 1000,
                .expectedPending = 1000};
    }
    PdaPaymentResult pay(const PdaPaymentRequest& r) { return PdaOperations(*session).payFromPda(r); }
    QString refusal(const PdaPaymentRequest& r) {
        return refusalOrDenial([&] { pay(r); });
    }

    std::unique_ptr<PosStore> session;
};

TEST_F(PdaPaymentTest, ARepeatedRequestRecordsOnePayment) {
    const PdaPaymentResult first = pay(request(1000));
    EXPECT_TRUE(first.fresh);
    ASSERT_TRUE(first.receipt);
    const PdaPaymentResult again = pay(request(1000));
    EXPECT_FALSE(again.fresh);
    ASSERT_TRUE(again.receipt);
    EXPECT_EQ(again.receipt->id, first.receipt->id);
    EXPECT_EQ(count("SELECT COUNT(*) FROM payments"), 1);
    // Payload and result are joined in SQL so that one comparison covers the whole row, key order
    // included. The payload holds the request fields left at their defaults too, such as card,
    // bizum and label.
    EXPECT_EQ(*sql::text(db(), "SELECT payload || ' -> ' || result FROM serviceOperations "
                               "WHERE id = 'pda:phone-0001:w1:pay-1'"),
              QStringLiteral(R"({"kind":"pdaPayment","order":"A","employee":"w1","expectedTotal":1000,)"
                             R"("expectedPending":1000,"cash":1000,"card":0,"bizum":0,"tendered":1000,)"
                             R"("print":false,"label":""} -> {"receipt":")") +
                  first.receipt->id + QStringLiteral(R"(","sentUnits":0})"));
}

// What the payment sent to preparation is journaled with it, so the phone's retry is told it again;
// a row journaled before the units were kept replays with none.
TEST_F(PdaPaymentTest, ARepeatGetsTheUnitsTheFirstCallSent) {
    // l2 sets no sent units, so its three go out with the payment. It adds 3 × 100 = 300 to the
    // 1000, hence the 1300 expected below.
    seed(db(),
         LineSeed{
             .id = QStringLiteral("l2"), .orderId = QStringLiteral("A"), .quantity = 3, .unitCents = 100});
    PdaPaymentRequest whole = request(1300);
    whole.expectedTotal = whole.expectedPending = 1300;
    const PdaPaymentResult first = pay(whole);
    EXPECT_EQ(first.sentUnits, 3);
    const PdaPaymentResult again = pay(whole);
    EXPECT_FALSE(again.fresh);
    EXPECT_EQ(again.sentUnits, 3);
    // The repeat must not send the units again, or preparation would get a second print.
    EXPECT_EQ(count("SELECT COUNT(*) FROM printJobs"), 1);

    // An older program's row: the journal is written once, so the test lifts its guard.
    db().exec("DROP TRIGGER serviceOperations_immutable_update");
    // A bare word carries no sentUnits, so the replay answers 0 where the same request answered 3
    // before.
    db().exec("UPDATE serviceOperations SET result = 'partial' WHERE id = 'pda:phone-0001:w1:pay-1'");
    EXPECT_EQ(pay(whole).sentUnits, 0);
}

// Paying 400 of 1000 leaves 600 pending: the charge is recorded as fresh, but no receipt exists
// yet.
TEST_F(PdaPaymentTest, APartialPaymentIsJournaledAsPartial) {
    const PdaPaymentResult part = pay(request(400));
    EXPECT_TRUE(part.fresh);
    EXPECT_FALSE(part.receipt);
    EXPECT_EQ(*sql::text(db(), "SELECT result FROM serviceOperations WHERE id = 'pda:phone-0001:w1:pay-1'"),
              QStringLiteral(R"({"receipt":null,"sentUnits":0})"));
}

TEST_F(PdaPaymentTest, RefusesWhatTheHandheldDidNotSeeOrMayNotDo) {
    // Takes the id pay-1 and leaves 600 pending; the cases below build on both.
    pay(request(400));
    const QString otherData = QStringLiteral("La operación ya tiene otros datos.");
    PdaPaymentRequest printed = request(400);
    printed.print = true;
    PdaPaymentRequest labelled = request(400);
    labelled.label = QStringLiteral("Parte 1/2");
    // Still expects 1000 pending from request(), while only 600 is left. The request after it
    // corrects that figure and is the one that passes.
    PdaPaymentRequest stale = request(100, QStringLiteral("pda:phone-0001:w1:pay-2"));
    PdaPaymentRequest fresh = request(100, QStringLiteral("pda:phone-0001:w1:pay-3"));
    fresh.expectedPending = 600;
    // The first three reuse pay-1 with one field changed. The last three also carry the outdated
    // 1000 pending, yet get the message about their id or device, so those checks come before the
    // comparison with the account.
    const struct {
        const char* name;
        PdaPaymentRequest request;
        QString expected;
    } cases[] = {
        {"other cash", request(500), otherData},
        {"other print", printed, otherData},
        {"other label", labelled, otherData},
        {"stale pending", stale,
         QStringLiteral("La cuenta ha cambiado en otro terminal. Actualízala y revisa el cobro.")},
        {"another employee's id", request(100, QStringLiteral("pda:phone-0001:w2:pay-4")),
         QStringLiteral("Cobro remoto no válido.")},
        {"terminal id", request(100, QStringLiteral("pay-5")), QStringLiteral("Cobro remoto no válido.")},
        {"unknown device", request(100, QStringLiteral("pda:phone-0009:w1:pay-6")),
         QStringLiteral("PermissionDenied pdaPay")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(refusal(c.request), c.expected) << c.name;
    // Only the first payment has left rows: a refused request writes neither a payment nor a
    // journal entry.
    EXPECT_EQ(count("SELECT COUNT(*) FROM payments"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM serviceOperations"), 1);
    EXPECT_EQ(refusal(fresh), kPassed);

    // The session stays signed in while the right is taken away, so the denial shows that the
    // right is looked up at the time of the charge.
    db().exec("UPDATE employees SET permissions = '{}' WHERE id = 'w1'");
    EXPECT_EQ(refusal(request(100, QStringLiteral("pda:phone-0001:w1:pay-7"))),
              QStringLiteral("PermissionDenied pdaPay"));
    EXPECT_EQ(count("SELECT COUNT(*) FROM payments"), 2);
}

TEST_F(PdaPaymentTest, ARevokedOrReassignedPhoneChargesNothing) {
    KitchenOperations(*terminal).configurePda(QStringLiteral("phone-0001"), false, QStringLiteral("w2"));
    EXPECT_EQ(refusal(request(1000)), QStringLiteral("PermissionDenied pdaPay"));
    // Giving the phone back to w1 leaves the revocation as the only reason for the second refusal.
    KitchenOperations(*terminal).configurePda(QStringLiteral("phone-0001"), false, QStringLiteral("w1"));
    pda().revokePda(QStringLiteral("phone-0001"));
    EXPECT_EQ(refusal(request(1000)), QStringLiteral("PermissionDenied pdaPay"));
    EXPECT_EQ(count("SELECT COUNT(*) FROM payments"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM receipts"), 0);
}

} // namespace
