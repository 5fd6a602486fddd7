/*
 * Checks the pre-bill: the text it gives the customer, the time and total it leaves on the
 * account, and its refusals. The fixture holds a single open order with a waiter signed in, and
 * each test adds lines to it before calling requestBill(). That call returns the text and also
 * writes to the order and to the audit, so the tests look at the returned string, at the raw
 * columns and at the account read back through the store.
 */
#include "data/sale/payment_operations.h"
#include "data/sale/pre_bill_operations.h"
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

class PreBillTest : public StoreTest {
protected:
    // The base class goes first, since the seeds and the sign-in below work on its database and
    // store.
    void SetUp() override {
        StoreTest::SetUp();
        addEmployee(db(), QStringLiteral("w1"), StaffRole::waiter);
        addOpenOrder(db(), kOrder, QStringLiteral("w1"));
        addProduct(db(), QStringLiteral("p"));
        signIn(*store, QStringLiteral("w1"));
    }

    // Adds a line to the fixture's order. Prices and discounts are in cents, and the discount
    // applies to the whole line, not to each unit. Name and details are read as UTF-8 because the
    // tests use names such as "Caña".
    void line(const char* id, const char* name, qint64 quantity, qint64 unitCents, qint64 discount = 0,
              const char* details = "{}", bool voided = false) {
        seed(db(), LineSeed{.id = QString::fromLatin1(id),
                            .orderId = kOrder,
                            .name = QString::fromUtf8(name),
                            .quantity = quantity,
                            .unitCents = unitCents,
                            .voided = voided,
                            .details = QString::fromUtf8(details),
                            .discount = discount});
    }
    // Needs no WHERE, as the fixture has a single order; a second one would make the answer
    // ambiguous.
    std::optional<QString> requestedAt() { return sql::text(db(), "SELECT billRequestedAt FROM orders"); }

    // Initialized while the fixture is being constructed, before SetUp() runs, so the base class
    // must already have its store by then.
    PreBillOperations preBills{*store};
};

TEST_F(PreBillTest, TheTextListsLiveLinesAndWhatIsStillToPay) {
    db().exec(R"(UPDATE orders SET label = 'Mesa 4', notes = '["sin prisa","cumpleaños"]' WHERE id = 'A')");
    line("l1", "Hamburguesa", 2, 1200, 200,
         R"({"options": [{"name": "Poco hecha"}, {"name": "Sin queso"}]})");
    // Voided, so it must appear neither in the text nor in the total.
    line("l2", "Tarta", 1, 500, 0, "{}", /*voided=*/true);
    line("l3", "Vale", 1, 300, 0, R"({"negative": true})");
    seed(db(), ShiftSeed{.employeeId = QStringLiteral("w1"),
                         .openedAt = QStringLiteral("2026-05-15T08:00:00.000Z")});
    PaymentOperations(*store).pay(kOrder, QStringLiteral("op1"), 0, 1000, 0);

    // The burgers come to 2 × 12,00 less 2,00 of discount, 22,00 €. The negative line takes off
    // 3,00, which leaves 19,00, and the 10,00 already paid leaves 9,00 to pay.
    EXPECT_EQ(preBills.requestBill(kOrder), "Mesa 4\n"
                                            "PRE-CUENTA · NO ES UN COBRO\n"
                                            "Notas: sin prisa · cumpleaños\n"
                                            "2 x Hamburguesa · 22,00 €\n"
                                            "  Poco hecha, Sin queso\n"
                                            "1 x Vale · -3,00 €\n"
                                            "1 artículo\n"
                                            "TOTAL 19,00 €\n"
                                            "Cobrado 10,00 €\n"
                                            "Pendiente 9,00 €");
    // The line for the guests appears once their number is set, between the heading and the notes.
    db().exec("UPDATE orders SET guests = 3");
    EXPECT_THAT(preBills.requestBill(kOrder).toStdString(),
                testing::HasSubstr("COBRO\nComensales: 3\nNotas"));
}

TEST_F(PreBillTest, EveryRequestStampsAndAuditsAnEmptyAccountIsRefused) {
    // A voided line does not count as content: the account is refused as empty and no request time
    // is written.
    line("l1", "Caña", 1, 250, 0, "{}", /*voided=*/true);
    EXPECT_EQ(refusalOf([&] { preBills.requestBill(kOrder); }), "La cuenta está vacía.");
    EXPECT_EQ(requestedAt(), std::nullopt);

    line("l2", "Caña", 1, 250);
    preBills.requestBill(kOrder);
    EXPECT_EQ(requestedAt(), "2026-05-15T10:30:00.000Z");
    EXPECT_TRUE(store->order(kOrder)->billRequested);
    // The clock moves on a minute so that the second stamp can be told from the first. A repeated
    // request overwrites the time and adds another audit row.
    clock = clock.addSecs(60);
    preBills.requestBill(kOrder);
    EXPECT_EQ(requestedAt(), "2026-05-15T10:31:00.000Z");
    EXPECT_EQ(
        countOf(db(), "SELECT COUNT(*) FROM audit WHERE action = 'billRequested' AND detail = '2,50 €'"), 2);

    // Closing the account is enough to refuse a new pre-bill, although its lines are still there.
    db().exec("UPDATE orders SET status = 'paid'");
    EXPECT_EQ(refusalOf([&] { preBills.requestBill(kOrder); }), "La cuenta ya está cerrada.");
}

// The account keeps the total its last pre-bill stated, so a unit added after it is noticed and a new
// pre-bill brings it up to date; a bill asked before the total was kept says nothing new.
TEST_F(PreBillTest, TheAccountKeepsTheTotalItsLastPreBillStated) {
    line("l1", "Caña", 2, 250);
    // Writes a request time without a total. With nothing to compare against, the account must not
    // be reported as outdated.
    db().exec("UPDATE orders SET billRequestedAt = '2026-05-15T10:00:00.000Z'");
    EXPECT_EQ(store->order(kOrder)->billRequestedTotal, std::nullopt);
    EXPECT_FALSE(store->order(kOrder)->preBillOutdated());

    preBills.requestBill(kOrder);
    // 2 × 250 = 500, kept in cents.
    EXPECT_EQ(sql::integer(db(), "SELECT billRequestedTotal FROM orders"), 500);
    EXPECT_FALSE(store->order(kOrder)->preBillOutdated());

    // The account now comes to 800 against the 500 kept, so it is outdated until the next pre-bill
    // stores 800.
    line("l2", "Tapa", 1, 300);
    EXPECT_TRUE(store->order(kOrder)->preBillOutdated());
    preBills.requestBill(kOrder);
    EXPECT_EQ(store->order(kOrder)->billRequestedTotal, 800);
    EXPECT_FALSE(store->order(kOrder)->preBillOutdated());
}

} // namespace
