/*
 * Checks how an account that is paid, written off or reduced becomes a numbered receipt with a
 * frozen JSON snapshot. SetUp leaves the account kOrder open, with a waiter signed in and a shift
 * running. The tests seed lines straight into the database, close the account through
 * PaymentOperations or the receipt internals, and compare the returned Receipt with what SQL reads
 * back. Helpers and test bodies share the fixture's store, database and clock. Lines have to be
 * seeded before the payment, because payAll() asks the store what is still pending.
 */
#include "data/sale/payment_operations.h"
#include "data/sale/receipt_operations_internal.h"
#include "data/store/pos_store.h"
#include "data/store/pos_store_internal.h"
#include "data/store/sql.h"
#include "domain/instant.h"
#include "support/refusal.h"
#include "support/seeds.h"
#include "support/store_fixture.h"
#include "support/store_test.h"
#include "support/temp_database.h"

#include <QTimeZone>
#include <gmock/gmock.h>
#include <utility>

using namespace norvan;
using namespace norvan::test;

namespace {

// Most helpers here work on the single account kOrder, which the raw SQL further down addresses as
// 'A'.
class ReceiptTest : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        addEmployee(db(), QStringLiteral("w1"), StaffRole::waiter);
        addOpenOrder(db(), kOrder, QStringLiteral("w1"));
        addProduct(db(), QStringLiteral("p"));
        signIn(*store, QStringLiteral("w1"));
        // The shift opens before the instant of the receipts (08:00 against 10:30) and is the one
        // they carry in shiftId.
        seed(db(), ShiftSeed{.employeeId = QStringLiteral("w1"),
                             .openedAt = QStringLiteral("2026-05-15T08:00:00.000Z")});
    }

    // Seeds a line of kOrder as fully sent. The discount is the total taken off the line in cents,
    // while its split into discount and invitation lives in the details, so a test that sets one
    // must set the other to match: 50 is 30 of discount plus 20 of invitation.
    void line(const char* id, qint64 quantity, qint64 unitCents, qint64 vat, qint64 discount = 0,
              const char* details = "{}", bool voided = false) {
        seed(db(), LineSeed{.id = QString::fromLatin1(id),
                            .orderId = kOrder,
                            .name = QStringLiteral("Línea ") + QString::fromLatin1(id),
                            .quantity = quantity,
                            .sent = quantity,
                            .unitCents = unitCents,
                            .vat = vat,
                            .voided = voided,
                            .details = QString::fromUtf8(details),
                            .discount = discount});
    }
    // Pays part or all of kOrder. The cash amount is passed twice, the second time as the money
    // tendered, so no change is due. The result is empty while the account stays open.
    std::optional<Receipt> pay(const char* id, qint64 cash, qint64 card) {
        return PaymentOperations(*store).pay(kOrder, QString::fromLatin1(id), cash, card, cash);
    }
    // Settles the rest of the account by card. The amount is read from the store at the time of
    // the call, so earlier partial payments are already taken off. An account left open throws,
    // which ends the test before it can read a missing receipt.
    Receipt payAll() {
        const auto receipt = pay("close", 0, store->order(kOrder)->pending());
        if (!receipt)
            throw std::logic_error("account stayed open");
        return *receipt;
    }
    // An open account holding one sent line of 1,00 €.
    void openAccountOfOneLine(const QString& order) {
        // The order id serves as the line id too, which keeps line ids distinct when a test opens
        // several accounts.
        addOpenOrder(db(), order, QStringLiteral("w1"));
        seed(db(),
             LineSeed{
                 .id = order, .orderId = order, .name = QStringLiteral("x"), .sent = 1, .unitCents = 100});
    }
    // The query has no WHERE, so it suits only tests that have issued a single receipt.
    Json storedSnapshot() { return parseJson(*sql::text(db(), "SELECT snapshot FROM receipts")); }
};

TEST_F(ReceiptTest, TheSnapshotFreezesTheAccountInItsWrittenOrder) {
    // Two units at 250 make 500, less 50 is 450. Together with 500 for l2 and -100 for l3 the
    // account comes to 850; l4 is voided and adds nothing.
    line("l1", 2, 250, 10, 50,
         R"({"discount": 30, "invitation": 20, "family": "Bebidas", "productId": "p"})");
    line("l2", 1, 500, 21);
    line("l3", 1, 100, 10, 0, R"({"negative": true})");
    // The 900 of invitation would show up in the snapshot's invitations if voided lines were
    // counted there.
    line("l4", 1, 900, 4, 0, R"({"invitation": 900})", /*voided=*/true);
    const Receipt receipt = payAll();
    const Json& snapshot = receipt.snapshot;

    // The keys are gathered in iteration order and compared as a sequence, so a key that is added,
    // dropped or moved fails the test.
    std::vector<std::string> keys;
    for (const auto& item : snapshot.items())
        keys.push_back(item.key());
    EXPECT_THAT(keys, testing::ElementsAre(
                          "business", "businessTaxId", "businessAddress", "businessFooter", "businessPhone",
                          "documentMode", "legend", "internalNoticeOptional", "showInternalNotice",
                          "designId", "documentType", "itemCount", "notes", "paid", "writeOff",
                          "writeOffReason", "createdAt", "groupLines", "orderId", "label", "tariff",
                          "employee", "employeeId", "zone", "guests", "allergy", "tariffId", "tariffLabel",
                          "discounts", "invitations", "lines", "taxGroups", "payments", "paymentCorrections",
                          "effectivePayments", "paymentOperations", "advanceRefunds", "total", "shiftId"));
    // What was issued is what is stored.
    EXPECT_EQ(storedSnapshot(), snapshot);

    // Net from gross per rate, rates in order of first sight; the negative line lowers its group and
    // the voided one is nowhere.
    EXPECT_EQ(snapshot["taxGroups"].dump(),
              R"({"10":{"gross":350,"net":318,"vat":32},"21":{"gross":500,"net":413,"vat":87}})");
    EXPECT_EQ(snapshot["lines"].size(), 3u);
    // The dump is compared as text, so the order of the keys counts here as well. The family and
    // the product are copied from the details to the line itself.
    EXPECT_EQ(
        snapshot["lines"][0].dump(),
        R"({"name":"Línea l1","quantity":2,"unitCents":250,"total":450,"vat":10,"note":"",)"
        R"("details":{"discount":30,"invitation":20,"family":"Bebidas","productId":"p"},"course":0,"seat":0,)"
        R"("discount":50,"family":"Bebidas","productId":"p"})");
    // A negative line is seeded with a quantity of 1 and gets its sign in the snapshot, on the
    // quantity and the total.
    EXPECT_EQ(snapshot["lines"][2]["quantity"], -1);
    EXPECT_EQ(snapshot["lines"][2]["total"], -100);
    // Both sums come from the details of l1, which split its 50 cents into 30 and 20.
    EXPECT_EQ(snapshot["discounts"], 30);
    EXPECT_EQ(snapshot["invitations"], 20);
    EXPECT_EQ(receipt.total, 850);
    EXPECT_EQ(snapshot["total"], 850);
    EXPECT_EQ(snapshot["paid"], 850);
    EXPECT_EQ(snapshot["documentType"], "ticket");
    EXPECT_EQ(snapshot["createdAt"], "2026-05-15T10:30:00.000Z");
    // The column and the snapshot have to hold the same instant.
    EXPECT_EQ(*sql::text(db(), "SELECT createdAt FROM receipts"), "2026-05-15T10:30:00.000Z");
    EXPECT_EQ(snapshot["zone"], "Barra");
    EXPECT_EQ(snapshot["tariffLabel"], "Barra");
    EXPECT_EQ(snapshot["employee"], "Empleado w1");
    EXPECT_EQ(snapshot["shiftId"], "s1");
    EXPECT_EQ(snapshot["business"], "Mi establecimiento");
    EXPECT_EQ(snapshot["businessFooter"], "Gracias");
    EXPECT_EQ(snapshot["payments"][0]["method"], "card");
    EXPECT_EQ(snapshot["payments"][0]["amount"], 850);
}

TEST_F(ReceiptTest, ATableAccountTakesItsZoneAndTariffName) {
    db().exec("INSERT INTO rooms(id, name, tariff) VALUES ('r1', 'Terraza Norte', 'terraza')");
    db().exec("INSERT INTO diningTables(id, roomId, name, x, y, seats) VALUES ('t1', 'r1', 'T1', 0, 0, 4)");
    // A retired tariff still names the documents issued under it.
    db().exec("INSERT INTO catalogueConfigs(id, kind, name, data, active) VALUES ('tf', 'tariff', 'Verano', "
              "'{}', 0)");
    // The zone comes from the room of the table and the tariff label from the row that tariffId
    // points to. Without a table or tariff id, as in the test above, both read "Barra".
    db().exec("UPDATE orders SET tableId = 't1', tariff = 'terraza', tariffId = 'tf' WHERE id = 'A'");
    line("l1", 1, 300, 10);
    const Json snapshot = payAll().snapshot;
    EXPECT_EQ(snapshot["zone"], "Terraza Norte");
    EXPECT_EQ(snapshot["tariff"], "terraza");
    EXPECT_EQ(snapshot["tariffId"], "tf");
    EXPECT_EQ(snapshot["tariffLabel"], "Verano");
}

TEST_F(ReceiptTest, EffectivePaymentsFollowTheLastCorrection) {
    line("l1", 1, 1000, 10);
    pay("op1", 400, 0);
    // Read while the partial payment is the only one; after payAll() the query would match two
    // rows.
    const QString paymentId = *sql::text(db(), "SELECT id FROM payments");
    // Both corrections carry the same instant, so time cannot tell which is the last. The expected
    // result is the one inserted last, bizum, although its id sorts before card.
    for (const char* method : {"card", "bizum"})
        sql::exec(
            db(),
            "INSERT INTO paymentCorrections(id, paymentId, oldMethod, newMethod, reason, employeeId, at) "
            "VALUES (?, ?, 'cash', ?, 'error', 'w1', '2026-05-15T10:00:00.000Z')",
            QString::fromLatin1(method), paymentId, method);
    const Json snapshot = payAll().snapshot;
    // The 400 paid in cash count as bizum after the corrections, and the remaining 600 were paid
    // by card. The payments list below still shows the original cash.
    EXPECT_EQ(snapshot["effectivePayments"], Json({{"bizum", 400}, {"card", 600}}));
    EXPECT_EQ(snapshot["payments"][0]["method"], "cash");
    EXPECT_EQ(snapshot["paymentCorrections"].size(), 2u);
    EXPECT_EQ(snapshot["paymentOperations"][0]["tendered"], 400);
}

TEST_F(ReceiptTest, TheModeGivesTheSeriesTheLegendAndTheOutboxKind) {
    struct Case {
        const char* mode;
        bool training;
        const char* number;
        const char* legend;
        const char* outbox;
    };
    // Training wins over real mode: the third case goes back to the PR- series and continues it at
    // 43, while its legend differs from that of the first. The floor of 41 makes the first PR-
    // number 42; it names no other series, so TK26- starts at 1.
    const Case cases[] = {
        {"pruebas", false, "PR-000042", "FISCAL NO CONECTADO · CONTROL INTERNO", "trainingSale"},
        {"real", false, "TK26-000001", "FISCAL NO CONECTADO · CONTROL INTERNO", "localSale"},
        {"real", true, "PR-000043", "FORMACIÓN · NO ES UNA VENTA REAL", "trainingSale"},
    };
    // A restored database keeps counting above what it had issued.
    setOption(db(), "documentNumberFloor", R"({"PR-": 41})");
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        const QString order = QStringLiteral("M%1").arg(++index);
        openAccountOfOneLine(order);
        // Documents take the mode stored in the database when they are issued.
        setOption(db(), "operatingMode", c.mode);
        // Training is set on the store object, unlike the operating mode, which is written to the
        // database.
        store->setTrainingMode(c.training);
        const auto receipt = PaymentOperations(*store).pay(order, order, 0, 100, 0);
        ASSERT_TRUE(receipt);
        EXPECT_EQ(receipt->number, c.number);
        EXPECT_EQ(receipt->snapshot["legend"], c.legend);
        // The outbox row shares the id of its receipt.
        EXPECT_EQ(*sql::text(db(), "SELECT kind FROM outbox WHERE id = ?", receipt->id), c.outbox);
        EXPECT_EQ(*sql::text(db(), "SELECT status FROM outbox WHERE id = ?", receipt->id), "localOnly");
    }
}

TEST_F(ReceiptTest, AReceiptIsNumberedInTheYearOfItsOwnInstant) {
    // Real mode is needed because its series carries the year, as in TK26-.
    setOption(db(), "operatingMode", "real");
    // Every reading of the store clock moves it on by a millisecond.
    store->setTimeSource([this] { return std::exchange(clock, clock.addMSecs(1)); });
    // In a time zone one hour ahead of UTC this is 23:59:59.999 on 31 December, so the next
    // reading of the clock already belongs to 2027.
    const QDateTime lastOfTheYear(QDate(2026, 12, 31), QTime(22, 59, 59, 999), QTimeZone::utc());
    bool sawLastOfTheYear = false;
    // Started a little earlier each time, so that some reading of a payment falls on the last
    // millisecond of the year.
    for (int back = 0; back < 40; ++back) {
        const QString order = QStringLiteral("Y%1").arg(back);
        openAccountOfOneLine(order);
        clock = lastOfTheYear.addMSecs(-back);
        const auto receipt = PaymentOperations(*store).pay(order, order, 0, 100, 0);
        ASSERT_TRUE(receipt);
        const QString createdAt = QString::fromStdString(receipt->snapshot["createdAt"].get<std::string>());
        SCOPED_TRACE(createdAt.toStdString() + " " + receipt->number.toStdString());
        // The expected year is taken from the receipt's own createdAt in local time. If the number
        // came from a different clock reading than createdAt, one of the starts would put the two
        // in different years.
        const int year = parseInstant(createdAt)->toLocalTime().date().year() % 100;
        EXPECT_TRUE(receipt->number.startsWith(QStringLiteral("TK%1-").arg(year)));
        sawLastOfTheYear = sawLastOfTheYear || createdAt == QStringLiteral("2026-12-31T22:59:59.999Z");
    }
    // Without this check the loop could pass with no receipt ever created on the boundary.
    EXPECT_TRUE(sawLastOfTheYear);
}

TEST_F(ReceiptTest, AClosingThatDoesNotMatchThePaymentsIsRefused) {
    line("l1", 1, 1000, 10);
    pay("op1", 400, 0);
    // Calls the closing step directly, since an ordinary payment gives no way to pass a write-off
    // that does not match.
    ReceiptOperationsInternal receipts(*store);
    const Employee actor = *store->session().actor;
    const auto close = [&](qint64 writeOff) {
        return refusalOf([&] {
            internal(*store).stockTransaction([&](SQLite::Database& tx) {
                receipts.recordReceipt(tx, *internal(*store).order(tx, kOrder), actor, writeOff);
            });
        });
    };
    const QString sentence = QStringLiteral("El cierre no coincide con los cobros y el impago.");
    // Of 1000 cents 400 are paid, so only a write-off of 600 balances. One cent less and one cent
    // more are both refused. The matching amount has to come last, because it closes the account.
    EXPECT_EQ(close(0), sentence);
    EXPECT_EQ(close(599), sentence);
    EXPECT_EQ(close(601), sentence);
    EXPECT_EQ(countOf(db(), "SELECT COUNT(*) FROM receipts"), 0);
    EXPECT_EQ(close(600), kPassed);
    EXPECT_EQ(*sql::text(db(), "SELECT status FROM orders WHERE id = 'A'"), "writtenOff");
    EXPECT_EQ(storedSnapshot()["documentType"], "writeOff");
    EXPECT_EQ(*sql::text(db(), "SELECT kind FROM outbox"), "trainingWriteOff");
}

TEST_F(ReceiptTest, AReductionClosesDiscardsOrRefusesTheAccount) {
    ReceiptOperationsInternal receipts(*store);
    // Runs the end of a reduction in a transaction of its own, as the code that takes units away
    // would.
    const auto finish = [&](const QString& order) {
        return internal(*store).stockTransaction(
            [&](SQLite::Database& tx) { return receipts.finishReduction(tx, order); });
    };
    const auto status = [&](const char* order) {
        return *sql::text(db(), "SELECT status FROM orders WHERE id = ?", order);
    };

    // A single negative cent brings the total to -1, the smallest amount that must be refused.
    line("neg", 1, 1, 10, 0, R"({"negative": true})");
    EXPECT_EQ(refusalOf([&] { finish(kOrder); }),
              "Quita primero el ajuste negativo: la cuenta no puede quedar en negativo.");
    EXPECT_EQ(status("A"), "open");
    // No WHERE is needed while this is the only line. With no live line and nothing paid, the
    // account is discarded and yields no receipt.
    db().exec("UPDATE lines SET voided = 1");
    EXPECT_EQ(finish(kOrder), std::nullopt);
    EXPECT_EQ(status("A"), "discarded");

    // Every line at price 0 and nothing paid: a receipt of 0.
    addOpenOrder(db(), QStringLiteral("B"), QStringLiteral("w1"));
    seed(db(), LineSeed{.id = QStringLiteral("free"),
                        .orderId = QStringLiteral("B"),
                        .name = QStringLiteral("x"),
                        .unitCents = 0});
    const auto receipt = finish(QStringLiteral("B"));
    ASSERT_TRUE(receipt);
    EXPECT_EQ(receipt->total, 0);
    EXPECT_EQ(status("B"), "paid");
    // The line was seeded without a sent count, so closing the account is what marks its unit as
    // sent.
    EXPECT_EQ(countOf(db(), "SELECT sent FROM lines WHERE id = 'free'"), 1);
}

} // namespace
