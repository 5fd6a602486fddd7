/*
 * Checks how accounts and documents are read back from a temporary SQLite store. Rows are written
 * straight into the tables with SQL and the seed helpers, so a state such as malformed notes or a
 * half-paid plan needs no sale to be run. The assertions then go through order(), openOrders(),
 * receipts(), editable() and nextPart(). The tests share a fixture that opens the store and puts
 * in a waiter, a product and a shift, and each test adds its own orders on top.
 */
#include "data/sale/next_part_internal.h"
#include "data/store/pos_store.h"
#include "data/store/pos_store_internal.h"
#include "data/store/sql.h"
#include "support/seeds.h"
#include "support/store_fixture.h"
#include "support/temp_database.h"

#include <gmock/gmock.h>

using namespace norvan;
using norvan::test::TempDatabase;

namespace {

// GoogleTest builds this fixture anew for each test, which is why ids such as "o1" can be used
// again from one test to the next.
class AccountReads : public testing::Test {
protected:
    // The store has to be open before the seeds run, since db() reaches the database through it.
    // Employee "w" goes in ahead of the shift that names it.
    void SetUp() override {
        store = PosStore::open(temp.path());
        test::addEmployee(db(), QStringLiteral("w"), StaffRole::waiter);
        test::addProduct(db(), QStringLiteral("p"));
        test::seed(db(), test::ShiftSeed{.id = QStringLiteral("s"), .employeeId = QStringLiteral("w")});
    }
    SQLite::Database& db() { return internal(*store).database(); }

    // Splits an account into equal parts and marks the first `paid` of them as settled. A part
    // counts as paid through the label of its operation, so the money columns can stay at 0: with
    // parts 3 and paid 2 the labels written are "Parte 1/3" and "Parte 2/3".
    void planParts(const char* orderId, qint64 amount, qint64 parts, int paid) {
        sql::exec(db(),
                  "INSERT INTO installmentPlans(orderId, amount, parts, at) VALUES (?, ?, ?, "
                  "'2026-01-01T10:00:00.000Z')",
                  orderId, amount, parts);
        // k starts at 0 for the ids ("o2-0", "o2-1") while the labels start at 1.
        for (int k = 0; k < paid; ++k)
            sql::exec(db(),
                      "INSERT INTO paymentOperations(id, orderId, cash, card, bizum, tendered, label, at) "
                      "VALUES (?, ?, 0, 0, 0, 0, ?, '2026-01-01T10:00:00.000Z')",
                      QStringLiteral("%1-%2").arg(QLatin1String(orderId)).arg(k), orderId,
                      QStringLiteral("Parte %1/%2").arg(k + 1).arg(parts));
    }

    // Members are destroyed in reverse order of declaration, so the store goes before the
    // temporary database it was opened on. Keep this one first.
    TempDatabase temp;
    std::unique_ptr<PosStore> store;
};

} // namespace

TEST_F(AccountReads, AssemblesLinesPaidTablesAndNotes) {
    test::addOpenOrder(db(), QStringLiteral("o1"), QStringLiteral("w"));
    test::addLine(db(), QStringLiteral("l1"), QStringLiteral("o1"), QStringLiteral("p"), 2);
    test::addLine(db(), QStringLiteral("l2"), QStringLiteral("o1"), QStringLiteral("p"), 1);
    db().exec("UPDATE lines SET voided = 1 WHERE id = 'l2'");
    test::seed(db(), test::PaymentSeed{.id = QStringLiteral("op"),
                                       .orderId = QStringLiteral("o1"),
                                       .shiftId = QStringLiteral("s"),
                                       .amount = 2000,
                                       .method = QStringLiteral("card"),
                                       .employeeId = QStringLiteral("w")});
    // Two adjustments that differ in kind: the card payment of 2000 less the advance refund of 500
    // gives the 1500 expected below, while the 300 of kind 'refund' leaves the paid amount alone.
    db().exec("INSERT INTO moneyAdjustments(id, operationId, kind, sourceId, orderId, shiftId, method, "
              "amount, reason, "
              "employeeId, at) VALUES ('a', 'op2', 'advanceRefund', 'r', 'o1', 's', 'cash', -500, '', 'w', "
              "'2026-01-01T10:00:00.000Z'), ('b', 'op3', 'refund', 'r', 'o1', 's', 'cash', -300, '', 'w', "
              "'2026-01-01T10:00:00.000Z')");
    const auto account = store->order(QStringLiteral("o1"));
    ASSERT_TRUE(account);
    EXPECT_EQ(account->lines.size(), 2);
    EXPECT_EQ(account->lines[0].id, QStringLiteral("l1"));
    EXPECT_EQ(account->paid, 1500) << "advance refunds count, other adjustments do not";
    EXPECT_FALSE(account->partAmount);
    // An unknown id gives an empty optional, not an exception.
    EXPECT_FALSE(store->order(QStringLiteral("nope")));

    // An empty array, text that is not JSON and an object where an array belongs must each read as
    // no notes. The account itself still has to load, because the result is dereferenced
    // unchecked.
    for (const char* notes : {"[]", "no es json", "{\"a\":1}"}) {
        sql::exec(db(), "UPDATE orders SET notes = ? WHERE id = 'o1'", notes);
        EXPECT_TRUE(store->order(QStringLiteral("o1"))->notes.isEmpty()) << notes;
    }
}

// 1000 cents do not divide by 3, so the last part takes the remainder: 333 + 333 + 334 = 1000.
// Once three parts are paid there is no next amount and the label is empty.
TEST_F(AccountReads, EqualPartsGiveTheNextAmountAndLabel) {
    const struct {
        int paid;
        std::optional<qint64> amount;
        const char* label;
    } cases[] = {{0, 333, "Parte 1/3"}, {1, 333, "Parte 2/3"}, {2, 334, "Parte 3/3"}, {3, std::nullopt, ""}};
    for (const auto& c : cases) {
        // The order is named after its number of paid parts, so "o1" after the loop is the one
        // with a single part paid.
        const QString id = QStringLiteral("o%1").arg(c.paid);
        test::addOpenOrder(db(), id, QStringLiteral("w"));
        planParts(id.toLatin1().constData(), 1000, 3, c.paid);
        const TabOrder account = *store->order(id);
        EXPECT_EQ(account.partAmount, c.amount) << c.paid;
        EXPECT_EQ(account.partLabel, QString::fromLatin1(c.label));
    }
    // A cancellation row ends the plan of "o1" although its plan row and paid part stay in place.
    // "o0" was not cancelled, so nextPart(), asked directly, still offers its first part.
    sql::exec(db(), "INSERT INTO planCancellations(orderId, employeeId, reason, at) VALUES ('o1', 'w', 'x', "
                    "'2026-01-01T10:00:00.000Z')");
    EXPECT_FALSE(store->order(QStringLiteral("o1"))->partAmount);
    EXPECT_EQ(nextPart(db(), QStringLiteral("o0")).label, QStringLiteral("Parte 1/3"));
}

TEST_F(AccountReads, OnlyPaymentsLabelledAsAPartCountAsPaidParts) {
    test::addOpenOrder(db(), QStringLiteral("ana"), QStringLiteral("w"));
    planParts("ana", 1000, 3, 0);
    // A free text, other capitals, a missing space and a leading space must all fail to match. If
    // one of them counted, the next part would read "Parte 2/3". The labels differ from each
    // other, so they serve as row ids too.
    for (const char* label : {"parte de Ana", "PARTE 1/3", "Parte1/3", " Parte 1/3"})
        sql::exec(db(),
                  "INSERT INTO paymentOperations(id, orderId, cash, card, bizum, tendered, label, at) "
                  "VALUES (?, 'ana', 0, 0, 0, 0, ?, '2026-01-01T10:00:00.000Z')",
                  QString::fromLatin1(label), QString::fromLatin1(label));
    EXPECT_EQ(store->order(QStringLiteral("ana"))->partLabel, QStringLiteral("Parte 1/3"));
    // The list of open accounts has to give the same part as the single read.
    ASSERT_EQ(store->openOrders().size(), 1);
    EXPECT_EQ(store->openOrders()[0].partLabel, QStringLiteral("Parte 1/3"));
    EXPECT_TRUE(isPaidPartLabel(QStringLiteral("Parte 2/3")));
    EXPECT_FALSE(isPaidPartLabel(QStringLiteral("parte de Ana")));
}

TEST_F(AccountReads, EditableGuardsClosedAccountsAndRunningPlans) {
    test::addOpenOrder(db(), QStringLiteral("plan"), QStringLiteral("w"));
    planParts("plan", 1000, 3, 0);
    test::addOpenOrder(db(), QStringLiteral("paid"), QStringLiteral("w"));
    db().exec("UPDATE orders SET status = 'paid' WHERE id = 'paid'");
    // Turns the outcome into text, so that a refusal and a pass can be compared in the same way.
    const auto refusal = [&](const char* id, bool allowPlan) {
        try {
            internal(*store).editable(db(), QString::fromLatin1(id), allowPlan);
        } catch (const PosException& e) {
            return e.message();
        }
        return QStringLiteral("(editable)");
    };
    // Nobody is signed in yet. The same call gives the plan message once the owner is, which shows
    // that the session is checked before the plan.
    EXPECT_EQ(refusal("plan", false), QStringLiteral("Identifícate antes de continuar."));
    test::addEmployee(db(), QStringLiteral("owner"), StaffRole::owner);
    test::signIn(*store, QStringLiteral("owner"));
    EXPECT_EQ(refusal("plan", false),
              QStringLiteral("La cuenta está repartida por partes. Termina el cobro antes de modificarla."));
    EXPECT_EQ(refusal("plan", true), QStringLiteral("(editable)"));
    // allowPlan lifts the plan refusal but does not open a closed account. An id with no order
    // behind it is answered like a closed one.
    EXPECT_EQ(refusal("paid", true), QStringLiteral("La cuenta ya está cerrada."));
    EXPECT_EQ(refusal("missing", true), QStringLiteral("La cuenta ya está cerrada."));
}

TEST_F(AccountReads, OpenOrdersMatchOneByOneAssembly) {
    for (int i = 0; i < 5; ++i) {
        const QString id = QStringLiteral("o%1").arg(i);
        test::addOpenOrder(db(), id, QStringLiteral("w"));
        // Creation times run against insertion order, from 10:04 for "o0" down to 10:00 for "o4",
        // so a list in insertion order would fail the "oldest first" check.
        sql::exec(db(), "UPDATE orders SET createdAt = ? WHERE id = ?",
                  QStringLiteral("2026-01-01T10:0%1:00.000Z").arg(4 - i), id);
        // "o0" gets one line and "o4" five, with quantities counting up from 1, so lines attached
        // to the wrong account would show.
        for (int l = 0; l <= i; ++l)
            test::addLine(db(), QStringLiteral("%1-l%2").arg(id).arg(l), id, QStringLiteral("p"), l + 1);
    }
    // A plan with one of two parts paid, and a payment on another account, give the comparison
    // below different paid and part values to catch.
    planParts("o2", 900, 2, 1);
    test::seed(db(), test::PaymentSeed{.id = QStringLiteral("op"),
                                       .orderId = QStringLiteral("o3"),
                                       .shiftId = QStringLiteral("s"),
                                       .amount = 700,
                                       .employeeId = QStringLiteral("w")});
    // A sixth order that must stay out of the list, which is expected to hold five.
    test::addOpenOrder(db(), QStringLiteral("closed"), QStringLiteral("w"));
    db().exec("UPDATE orders SET status = 'cancelled' WHERE id = 'closed'");
    const QList<TabOrder> open = store->openOrders();
    ASSERT_EQ(open.size(), 5);
    EXPECT_EQ(open.front().id, QStringLiteral("o4")) << "oldest first";
    // Whole accounts are compared, so a field filled by one way of reading and not by the other
    // fails here, under the id of its account.
    for (const TabOrder& account : open)
        EXPECT_EQ(account, *store->order(account.id)) << account.id.toStdString();
}

TEST_F(AccountReads, RecentDocumentsMixReceiptsAndRefundsNewestFirst) {
    test::addEmployee(db(), QStringLiteral("m"), StaffRole::manager);
    for (int i = 0; i < 80; ++i) {
        const QString id = QStringLiteral("r%1").arg(i);
        test::addOpenOrder(db(), id, QStringLiteral("w"));
        // Receipts lie a minute apart: "r0" to "r59" run from 10:00 to 10:59, and from "r60" on
        // the hour is swapped to 11, ending with "r79" at 11:19. Without the swap the minutes
        // would wrap and tie with earlier receipts.
        test::seed(db(), test::ReceiptSeed{.id = id,
                                           .orderId = id,
                                           .number = QStringLiteral("T-%1").arg(i, 6, 10, QLatin1Char('0')),
                                           .label = QStringLiteral("x"),
                                           .createdAt = QStringLiteral("2026-01-01T10:%1:00.000Z")
                                                            .arg(i % 60, 2, 10, QLatin1Char('0'))
                                                            .replace(QStringLiteral("T10"),
                                                                     i < 60 ? QStringLiteral("T10")
                                                                            : QStringLiteral("T11"))});
    }
    // The refunds belong to "r0" but are dated from 12:00 to 12:39, after the last receipt, so
    // their own time decides their place.
    for (int i = 0; i < 40; ++i)
        sql::exec(db(),
                  "INSERT INTO refunds(id, operationId, receiptId, orderId, number, label, total, snapshot, "
                  "createdAt) "
                  "VALUES (?, ?, 'r0', 'r0', ?, 'x', -50, '{}', ?)",
                  QStringLiteral("f%1").arg(i), QStringLiteral("op%1").arg(i), QStringLiteral("D-%1").arg(i),
                  QStringLiteral("2026-01-01T12:%1:00.000Z").arg(i, 2, 10, QLatin1Char('0')));
    test::signIn(*store, QStringLiteral("m"));
    const QList<Receipt> documents = store->receipts();
    // 120 documents exist and the list stops at 100. The forty refunds fill positions 0 to 39,
    // "f39" first, so position 40 holds the newest receipt.
    ASSERT_EQ(documents.size(), 100);
    EXPECT_EQ(documents.front().id, QStringLiteral("f39"));
    EXPECT_EQ(documents[40].id, QStringLiteral("r79"));
}
