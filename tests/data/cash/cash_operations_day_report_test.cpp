/*
 * Exercises the cash day from opening to closing: the X report read while a day is open, the Z
 * written when it closes, and the figures derived from stored reports. Tests put rows straight
 * into a temporary store or go through the operations classes, then compare the JSON of the report
 * with figures worked out by hand. Time comes from a clock the tests move themselves, so the order
 * of ticks, openings and closes decides which day and shift a row belongs to. Many checks compare
 * dumped JSON text, which makes the order of the keys part of what is tested.
 */
#include "data/cash/cash_operations.h"
#include "data/cash/day_report.h"
#include "data/cash/drawer_operations.h"
#include "data/cash/drawer_operations_internal.h"
#include "data/sale/payment_correction_operations.h"
#include "data/sale/payment_operations.h"
#include "data/sale/write_off_operations.h"
#include "data/sale/write_off_recoveries.h"
#include "data/store/pos_store.h"
#include "data/store/pos_store_internal.h"
#include "data/store/sql.h"
#include "domain/cash_report_text.h"
#include "domain/instant.h"
#include "domain/pos_exception.h"
#include "support/await_task.h"
#include "support/qt_printers.h"
#include "support/refusal.h"
#include "support/seeds.h"
#include "support/store_fixture.h"
#include "support/store_test.h"
#include "support/temp_database.h"

#include <gmock/gmock.h>
#include <utility>

using namespace norvan;
using namespace norvan::test;

namespace {

// Helpers here write rows directly and skip the checks of the operations classes, so a test can
// build states the program would reach only over time, such as a receipt without a shift. Amounts
// are whole cents. The signed-in employee matters too: reports and closes are refused to someone
// without the right, so tests that sign in a waiter must sign the manager in again before reading
// a report.
class PosDayReportTest : public StoreTest {
protected:
    // The clock starts at 18:00 UTC on 3 March, which is 19:00 in the local time the reports use;
    // the hour dimension further down depends on that one-hour offset. It is set before the base
    // set-up so that whatever is dated there already has the test's time.
    void SetUp() override {
        clock = QDateTime(QDate(2026, 3, 3), QTime(18, 0), Qt::UTC);
        StoreTest::SetUp();
        addEmployee(db(), QStringLiteral("w1"), StaffRole::waiter);
    }

    // A new object for each call: whatever one call must leave for the next has to be in the
    // store, as it would be after a restart.
    CashOperations cash() { return CashOperations(*store); }
    void tick() { clock = clock.addSecs(60); }

    // The account is stored already closed, so it never counts among the open accounts that make a
    // close refuse. It has no lines and no payment until a test adds them.
    QString closedOrder() {
        const QString id = QStringLiteral("acc-") + QString::number(++serial);
        seed(db(), OrderSeed{.id = id,
                             .employeeId = QStringLiteral("m1"),
                             .status = QStringLiteral("closed"),
                             .createdAt = store->now()});
        return id;
    }

    // Writes only the payment row: no receipt, and the account's status is untouched. Pass an id
    // when the test has to name the payment later, as the method correction does; an empty one is
    // replaced by the next serial.
    void pay(const QString& orderId, const QString& shiftId, const char* method, qint64 amount,
             const QString& id = {}) {
        const QString paymentId = id.isEmpty() ? QStringLiteral("pay-") + QString::number(++serial) : id;
        seed(db(), PaymentSeed{.id = paymentId,
                               .orderId = orderId,
                               .shiftId = shiftId,
                               .amount = amount,
                               .method = QString::fromLatin1(method),
                               .employeeId = QStringLiteral("m1"),
                               .at = store->now()});
    }

    // A receipt of a closed account; shiftId none writes a receipt of before shifts were stored.
    QString receipt(const std::optional<QString>& shiftId, qint64 total, Json snapshot,
                    const QString& orderId = {}) {
        // Without an account the receipt gets a new one that has no payment, so nothing but its
        // own shift or its time can attribute it to a day.
        const QString order = orderId.isEmpty() ? closedOrder() : orderId;
        const QString id = QStringLiteral("rec-") + QString::number(++serial);
        // The total is written over whatever the snapshot holds, so the row and its snapshot
        // cannot disagree.
        snapshot["total"] = total;
        seed(db(), ReceiptSeed{.id = id,
                               .orderId = order,
                               .number = QStringLiteral("PR-") + id,
                               .total = total,
                               .snapshot = compactJson(snapshot),
                               .createdAt = store->now(),
                               .shiftId = shiftId});
        return id;
    }

    // The sign of the amount is the direction of the money: refunds go in negative and recoveries
    // positive, while the report shows both as positive figures. Each adjustment gets a closed
    // account of its own, so it is tied to the day by its shift and not by the account of a sale
    // in the test.
    void adjustment(const QString& shiftId, const char* kind, const QString& sourceId, const char* method,
                    qint64 amount, const char* employee = "m1") {
        const QString id = QStringLiteral("adj-") + QString::number(++serial);
        sql::exec(
            db(),
            "INSERT INTO moneyAdjustments(id, operationId, kind, sourceId, orderId, shiftId, method, amount, "
            "reason, employeeId, at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, '', ?, ?)",
            id, id, QString::fromLatin1(kind), sourceId, closedOrder(), shiftId, QString::fromLatin1(method),
            amount, QString::fromLatin1(employee), store->now());
    }

    // Positive is cash put in and negative is cash taken out. The report splits the two and shows
    // withdrawals without their sign: 500 and -200 become 500 entered and 200 withdrawn.
    void move(const QString& shiftId, qint64 amount) {
        sql::exec(db(),
                  "INSERT INTO cashMoves(id, shiftId, amount, reason, employeeId, at) VALUES (?, ?, ?, '', "
                  "'m1', ?)",
                  QStringLiteral("mv-") + QString::number(++serial), shiftId, amount, store->now());
    }

    // The operation id identifies the close: the same id with the same data gives back the stored
    // Z, and with other data it is refused. Each new close in a test needs an id of its own.
    Json close(const DenominationCount& count, const QString& operationId,
               const CloseDayOptions& options = {}) {
        return cash().closeDay(count, operationId, options);
    }

    // One counter for every prefix, so ids are unique within a test but their numbers are not
    // consecutive for one kind of row.
    int serial = 0;
};

TEST_F(PosDayReportTest, DayWithoutSales) {
    // The cutoff is stored in minutes after midnight: 90 reads as 01:30 in the report. With the
    // setting removed, the report falls back to 06:00.
    setOption(db(), "businessCutoff", "90");
    const QString shiftId = cash().openShift(10000);
    move(shiftId, 500);
    move(shiftId, -200);
    const Json x = cash().xReport();
    EXPECT_EQ(x["kind"], "X");
    EXPECT_EQ(x["legend"], "FISCAL NO CONECTADO · CONTROL INTERNO");
    EXPECT_EQ(x["date"], "2026-03-03");
    EXPECT_EQ(x["cutoff"], "01:30");
    EXPECT_EQ(x["grossSales"], 0);
    EXPECT_EQ(x["documents"], 0);
    // With no documents and no guests there is nothing to divide by, so the averages are null and
    // not zero.
    EXPECT_TRUE(x["averageTicket"].is_null());
    EXPECT_TRUE(x["averagePerGuest"].is_null());
    // The three usual methods are listed even at zero. Another one, such as voucher, appears only
    // on a day that used it.
    EXPECT_EQ(x["methods"].dump(), R"({"cash":0,"card":0,"bizum":0})");
    EXPECT_EQ(x["opening"], 10000);
    EXPECT_EQ(x["openingDeclared"], 10000);
    EXPECT_EQ(x["openingAdjustment"], 0);
    EXPECT_EQ(x["cashEntries"], 500);
    EXPECT_EQ(x["cashWithdrawals"], 200);
    // Opening 10000 + 500 put in - 200 taken out = 10300.
    EXPECT_EQ(x["expected"], 10300);
    EXPECT_EQ(x["shifts"], 1);
    EXPECT_EQ(x["dimensions"].dump(),
              R"({"Día":{},"Hora":{},"Familia":{},"Artículo":{},"Empleado":{},"Zona":{},"Tarifa":{}})");
    // An X counts nothing: the counted amount belongs to the close, so its key is absent
    // altogether and not zero.
    EXPECT_FALSE(x.contains("counted"));

    db().exec("DELETE FROM settings WHERE key = 'businessCutoff'");
    EXPECT_EQ(cash().xReport()["cutoff"], "06:00");
    signIn(*store, QStringLiteral("w1"));
    EXPECT_EQ(refusalOrDenial([&] { cash().xReport(); }), QStringLiteral("PermissionDenied cashReports"));
}

TEST_F(PosDayReportTest, DayOfSalesRefundsAndAdjustments) {
    // An earlier day with a sale that is refunded today.
    const QString oldShift = cash().openShift(0);
    // Its 1000 must not appear in today's sales or taxes; only its refund does. Closing this first
    // day with an empty count leaves 0 to carry to the next one, which is what makes the later
    // opening of 5000 an adjustment of 5000.
    const QString oldReceipt =
        receipt(oldShift, 1000, {{"taxGroups", {{"10", {{"gross", 1000}, {"net", 909}, {"vat", 91}}}}}});
    close({}, QStringLiteral("z-old"));
    clock = clock.addDays(1);

    const QString first = cash().openShift(5000); // carried 0 from the count, declared 5000
    tick();
    const Json lineDetails = {{"familyName", "Cañas"}, {"tariffName", "Terraza"}};
    const QString a = closedOrder();
    pay(a, first, "cash", 1500);
    pay(a, first, "card", 700, QStringLiteral("corrected"));
    // The correction leaves the payment's day alone and moves its 700 from card to bizum. That is
    // why card ends at -300, from the advance refund alone, and bizum at 700.
    PaymentCorrectionOperations(*store).correctPaymentMethod(
        QStringLiteral("corrected"), QStringLiteral("bizum"), QStringLiteral("Era bizum"),
        QStringLiteral("c1"));
    receipt(first, 2200,
            {{"guests", 2},
             {"invitations", 300},
             {"employee", "Ana"},
             {"zone", "Terraza"},
             {"createdAt", store->now()},
             {"taxGroups", {{"10", {{"gross", 2200}, {"net", 2000}, {"vat", 200}}}}},
             {"lines", {{{"name", "Caña"}, {"total", 2200}, {"details", lineDetails}}}}},
            a);
    // A receipt from before shifts were stored on receipts, attributed through its payment.
    const QString b = closedOrder();
    pay(b, first, "voucher", 400);
    receipt(std::nullopt, 400, {{"writeOff", 100}}, b);
    // One without payment, attributed by time to the shift open when it was made.
    tick();
    receipt(std::nullopt, 600, {{"discounts", 50}});

    // A refund is stored in two halves: this adjustment takes the money out of the shift's cash,
    // and the refunds row with the same id below brings the document, its negative taxes and its
    // negative lines. With one half missing, either the cash or the tax figures would be wrong.
    adjustment(first, "refund", QStringLiteral("refund-1"), "cash", -1000);
    sql::exec(
        db(),
        "INSERT INTO refunds(id, operationId, receiptId, orderId, number, label, total, snapshot, createdAt) "
        "VALUES ('refund-1', 'refund-1', ?, ?, 'DV-000001', 'Barra', -1000, ?, ?)",
        oldReceipt, closedOrder(),
        compactJson({{"taxGroups", {{"10", {{"gross", -1000}, {"net", -909}, {"vat", -91}}}}},
                     {"lines", {{{"name", "Caña"}, {"total", -1000}}}}}),
        store->now());
    // An advance refund has no refund document. It changes the card total and the employee's
    // refunds, but not the number of refund documents nor the sales after refunds.
    adjustment(first, "advanceRefund", QStringLiteral("adv"), "card", -300, "w1");
    adjustment(first, "writeOffRecovery", QStringLiteral("wo"), "cash", 250);
    sql::exec(db(),
              "INSERT INTO serviceEvents(id, orderId, shiftId, kind, amount, reason, employeeId, at) "
              "VALUES ('ev', ?, ?, 'void', 120, '', 'w1', ?)",
              a, first, store->now());

    const Json x = cash().xReport();
    EXPECT_EQ(x["date"], "2026-03-04");
    EXPECT_EQ(x["grossSales"], 2200 + 400 + 600);
    EXPECT_EQ(x["documents"], 3);
    EXPECT_EQ(x["averageTicket"], 1067); // 32,00 / 3 = 10,6667, to the nearest cent
    EXPECT_EQ(x["guests"], 2);
    // All the day's sales are divided by the guests, 3200 / 2 = 1600, although only one of the
    // three receipts gives a number of guests.
    EXPECT_EQ(x["averagePerGuest"], 1600);
    EXPECT_EQ(x["refunds"], 1000);
    EXPECT_EQ(x["refundDocuments"], 1);
    EXPECT_EQ(x["advanceRefunds"], 300);
    // 3200 sold - 1000 refunded = 2200. The 300 of the advance refund is shown apart and not
    // subtracted here.
    EXPECT_EQ(x["salesAfterRefunds"], 2200);
    EXPECT_EQ(x["writeOffs"], 100);
    EXPECT_EQ(x["writeOffRecoveries"], 250);
    EXPECT_EQ(x["invitations"], 300);
    EXPECT_EQ(x["discounts"], 50);
    // Cash is 1500 paid - 1000 refunded + 250 recovered = 750. The opening adjustment is a cash
    // move and not a payment method, so it is left out here and joins in only for the expected
    // cash.
    EXPECT_EQ(x["methods"].dump(), R"({"cash":750,"card":-300,"bizum":700,"voucher":400})");
    // Today's sale less the refund, member by member: gross 2200 - 1000, net 2000 - 909, VAT 200 -
    // 91. The two receipts without tax groups add nothing.
    EXPECT_EQ(x["taxGroups"].dump(), R"({"10":{"gross":1200,"net":1091,"vat":109}})");
    EXPECT_EQ(x["netBase"], 1091);
    EXPECT_EQ(
        x["byEmployee"].dump(),
        R"({"w1":{"void":120,"refund":300},"m1":{"methodCorrection":700,"refund":1000,"writeOffRecovery":250}})");
    EXPECT_EQ(x["dimensions"]["Artículo"].dump(), R"({"Caña":1200})");
    // The refunded line has no details, so it cannot be set against the family it was sold under
    // and goes to the fallback name with its negative amount. The article still nets to 1200
    // because the line keeps its name.
    EXPECT_EQ(x["dimensions"]["Familia"].dump(), R"({"Cañas":2200,"Histórico sin familia":-1000})");
    EXPECT_EQ(x["dimensions"]["Tarifa"].dump(), R"({"Terraza":2200,"Histórico sin tarifa":-1000})");
    // The sale was made at 18:01 UTC, which falls in the local 19:00 hour. The refund's snapshot
    // has no time of its own, so it goes under the fallback even though its row has a date; the
    // day dimension takes the report's date and holds both.
    EXPECT_EQ(x["dimensions"]["Hora"].dump(), R"({"19:00":2200,"Histórico sin hora":-1000})");
    EXPECT_EQ(x["dimensions"]["Día"].dump(), R"({"2026-03-04":1200})");
    EXPECT_EQ(x["opening"], 0);
    EXPECT_EQ(x["openingDeclared"], 5000);
    // Declared 5000 against 0 carried. The difference is booked as a cash entry so that the
    // expected cash starts from what is really in the drawer, which is why the entries below show
    // 5000 although no test line moved any cash.
    EXPECT_EQ(x["openingAdjustment"], 5000);
    EXPECT_EQ(x["cashEntries"], 5000);
    // Opening 0 + cash 1500 − 1000 + 250 + the opening adjustment booked as a cash move.
    EXPECT_EQ(x["expected"], 5750);
    EXPECT_EQ(x["previousShiftDifferences"], 0);
}

TEST_F(PosDayReportTest, AReceiptOfTheDayShiftCountsWhenTheClockWasPutBack) {
    const QString shiftId = cash().openShift(0);
    // From here on rows are dated 17:00, an hour before the shift they belong to was opened. A
    // report that selected receipts by time would lose this one.
    clock = clock.addSecs(-3600);
    // An unpaid write-off: no payment ties it to the day, only its own shift.
    const QString order = closedOrder();
    receipt(shiftId, 800,
            {{"writeOff", 800},
             {"guests", 2},
             {"taxGroups", {{"10", {{"gross", 800}, {"net", 727}, {"vat", 73}}}}},
             {"lines", {{{"name", "Caña"}, {"total", 800}}}}},
            order);
    sql::exec(db(),
              "INSERT INTO serviceEvents(id, orderId, shiftId, kind, amount, reason, employeeId, at) "
              "VALUES ('ev', ?, ?, 'writeOff', 800, '', 'w1', ?)",
              order, shiftId, store->now());

    // The write-off has to be complete on both sides: the employee's figure comes from the service
    // event, while sales, guests, taxes and articles come from the receipt. If the receipt were
    // missed, the report would show 800 written off by an employee on a day without sales.
    const Json x = cash().xReport();
    EXPECT_EQ(x["byEmployee"].dump(), R"({"w1":{"writeOff":800}})");
    EXPECT_EQ(x["grossSales"], 800);
    EXPECT_EQ(x["documents"], 1);
    EXPECT_EQ(x["writeOffs"], 800);
    EXPECT_EQ(x["guests"], 2);
    EXPECT_EQ(x["taxGroups"].dump(), R"({"10":{"gross":800,"net":727,"vat":73}})");
    EXPECT_EQ(x["dimensions"]["Artículo"].dump(), R"({"Caña":800})");
}

TEST_F(PosDayReportTest, ByEmployeeListsServiceEventsThenRefundsThenRecoveries) {
    const QString shiftId = cash().openShift(0);
    // Written in the reverse of the expected order, recovery first, so that a report listing rows
    // as they were stored would fail. The void puts w1 ahead of m1, and within m1 the refund comes
    // before the recovery. The X and the Z must give the same text.
    adjustment(shiftId, "writeOffRecovery", QStringLiteral("wo"), "cash", 250);
    adjustment(shiftId, "refund", QStringLiteral("r1"), "cash", -300, "w1");
    adjustment(shiftId, "advanceRefund", QStringLiteral("adv"), "card", -1000);
    sql::exec(db(),
              "INSERT INTO serviceEvents(id, orderId, shiftId, kind, amount, reason, employeeId, at) "
              "VALUES ('ev', ?, ?, 'void', 120, '', 'w1', ?)",
              closedOrder(), shiftId, store->now());
    const QString expected =
        QStringLiteral(R"({"w1":{"void":120,"refund":300},"m1":{"refund":1000,"writeOffRecovery":250}})");
    EXPECT_EQ(QString::fromStdString(cash().xReport()["byEmployee"].dump()), expected);
    EXPECT_EQ(QString::fromStdString(close({}, QStringLiteral("z"))["byEmployee"].dump()), expected);
}

// A void asked by one and authorised by another counts once, under who asked; the authoriser is
// named beside it. A payment correction counts under who made it, at the amount moved.
TEST_F(PosDayReportTest, AnAuthorisedOperationIsNamedBesideItsCountOnce) {
    const QString shiftId = cash().openShift(0);
    EXPECT_FALSE(cash().xReport().contains("authorisations")) << "a day without them keeps its old shape";
    // The voided dish stays on an account still open.
    const QString order = QStringLiteral("open");
    seed(db(), OrderSeed{.id = order, .employeeId = QStringLiteral("w1")});
    sql::exec(db(),
              "INSERT INTO serviceEvents(id, orderId, shiftId, kind, amount, reason, employeeId, at) "
              "VALUES ('ev', ?, ?, 'void', 1945, '', 'w1', ?)",
              order, shiftId, store->now());
    addProduct(db(), QStringLiteral("p"));
    // The void event does not say who authorised it: the voided line does, and its details name
    // the event. The report has to follow that link from the line to the event to put m1 beside
    // w1's 1945.
    seed(db(), LineSeed{.id = QStringLiteral("dish"),
                        .orderId = order,
                        .voided = true,
                        .details = QStringLiteral(R"({"voidEvent":"ev","authorisedBy":"m1"})")});
    // A correction is two adjustments, -850 from the old method and +850 to the new one. Adding
    // them would give 0 and adding their sizes 1700; the employee's figure is the amount moved,
    // 850.
    adjustment(shiftId, "methodCorrection", QStringLiteral("pay"), "cash", -850);
    adjustment(shiftId, "methodCorrection", QStringLiteral("pay"), "card", 850);
    const QString employees = QStringLiteral(R"({"w1":{"void":1945},"m1":{"methodCorrection":850}})");
    const QString authorisations =
        QStringLiteral(R"([{"employee":"w1","kind":"void","amount":1945,"authorisedBy":"m1"}])");
    const Json x = cash().xReport();
    EXPECT_EQ(QString::fromStdString(x["byEmployee"].dump()), employees);
    EXPECT_EQ(QString::fromStdString(x["authorisations"].dump()), authorisations);
    // An open account would make the close refuse. Discarding it keeps the voided line, so the Z
    // still has to find both the void and its authoriser.
    db().exec("UPDATE orders SET status = 'discarded' WHERE id = 'open'");
    const Json z = close({}, QStringLiteral("z"));
    EXPECT_EQ(QString::fromStdString(z["byEmployee"].dump()), employees);
    EXPECT_EQ(QString::fromStdString(z["authorisations"].dump()), authorisations);
}

// Whatever a manager authorised for a waiter keeps her beside it: the X and the Z name her once for
// each operation, every amount counted once under the waiter, and the ledger names both.
TEST_F(PosDayReportTest, EveryOperationAManagerAuthorisedNamesHer) {
    const QString shiftId = cash().openShift(0);
    // The waiter is denied exactly the four rights used below, so each operation has to go through
    // by its authorisation.
    addEmployee(
        db(), QStringLiteral("w2"), StaffRole::waiter,
        R"({"writeOff": false, "correctPayment": false, "recoverWriteOff": false, "cashMove": false})");
    addProduct(db(), QStringLiteral("p"));
    for (const char* account : {"A", "B"}) {
        addOpenOrder(db(), QString::fromLatin1(account), QStringLiteral("w2"));
        seed(db(), LineSeed{.id = QString::fromLatin1(account) + QStringLiteral("1"),
                            .orderId = QString::fromLatin1(account),
                            .unitCents = 1410});
    }
    const Employee manager = Employee::fromRow(*sql::row(db(), "SELECT * FROM employees WHERE id = 'm1'"));
    signIn(*store, QStringLiteral("w2"));
    // An authorisation is for one employee and one right, so each operation gets its own. They are
    // kept in named variables because the operations receive a pointer and the objects must
    // outlive the calls.
    const auto by = [&](const char* right) {
        return authorizationBy(*store, manager, QStringLiteral("w2"), QString::fromLatin1(right));
    };
    const OneOffAuthorization writeOff = by("writeOff"), correct = by("correctPayment"),
                              recover = by("recoverWriteOff"), move = by("cashMove");
    const Receipt unpaid =
        WriteOffOperations(*store).writeOffOrder(QStringLiteral("A"), QStringLiteral("Se fue"), &writeOff);
    // The one operation that needs no authorisation, kept as a contrast: its ledger entry must
    // show no authoriser.
    PaymentOperations(*store).pay(QStringLiteral("B"), QStringLiteral("op-b"), 1410, 0, 1410);
    const QString payment = *sql::text(db(), "SELECT id FROM payments WHERE orderId = 'B'");
    PaymentCorrectionOperations(*store).correctPaymentMethod(
        payment, QStringLiteral("card"), QStringLiteral("Era tarjeta"), QStringLiteral("corr-1"), &correct);
    WriteOffRecoveries(*store).collectWriteOff({unpaid.id, 500, 0, 500, 0, QStringLiteral("rec-1")},
                                               &recover);
    cash().cashMove(-2000, QStringLiteral("Cambio"), QStringLiteral("mv-1"), &move);

    // The cash move is missing here on purpose of the test: the figures by employee leave it out,
    // and only the list of authorisations below has it, with its sign, -2000.
    const QString employees =
        QStringLiteral(R"({"w2":{"writeOff":1410,"methodCorrection":1410,"writeOffRecovery":500}})");
    const QString authorisations =
        QStringLiteral(R"([{"employee":"w2","kind":"writeOff","amount":1410,"authorisedBy":"m1"},)"
                       R"({"employee":"w2","kind":"methodCorrection","amount":1410,"authorisedBy":"m1"},)"
                       R"({"employee":"w2","kind":"writeOffRecovery","amount":500,"authorisedBy":"m1"},)"
                       R"({"employee":"w2","kind":"cashMove","amount":-2000,"authorisedBy":"m1"}])");
    // The X needs the right to see cash reports, which the waiter does not have.
    signIn(*store, QStringLiteral("m1"));
    const Json x = cash().xReport();
    EXPECT_EQ(QString::fromStdString(x["byEmployee"].dump()), employees);
    EXPECT_EQ(QString::fromStdString(x["authorisations"].dump()), authorisations);
    EXPECT_EQ(cashReportText(x).count(QStringLiteral(" · autorizado por ")), 4);

    // The ledger is sorted before comparing, so its order is not tested. The correction appears
    // twice, once for each method, while the report counts it once; the write-off has no entry, as
    // no money came in until the 500 were collected.
    QStringList ledger;
    for (const CashLedgerEntry& entry : cash().cashLedger(shiftId))
        ledger.append(entry.kind + QLatin1Char(':') + entry.employeeId + QLatin1Char('/') +
                      entry.authorisedBy);
    ledger.sort();
    EXPECT_EQ(ledger, (QStringList{"cashMove:w2/m1", "methodCorrection:w2/m1", "methodCorrection:w2/m1",
                                   "payment:w2/", "writeOffRecovery:w2/m1"}));

    const Json z = close({}, QStringLiteral("z"));
    EXPECT_EQ(QString::fromStdString(z["byEmployee"].dump()), employees);
    EXPECT_EQ(QString::fromStdString(z["authorisations"].dump()), authorisations);
}

TEST_F(PosDayReportTest, CloseDayRefusesInTheWrittenOrder) {
    const auto shiftId = cash().openShift(0);
    addOpenOrder(db(), QStringLiteral("open-acc"), QStringLiteral("m1"));
    struct Case {
        const char* name;
        const char* actor;
        DenominationCount count;
        std::optional<qint64> total;
        const char* operationId;
        bool carry;
        const char* reason;
        QString expected;
    };
    // Most cases break several rules at once, so the message tells which check comes first: the
    // waiter also brings a bad count, a blank id and a carry-over without a reason, and is still
    // refused for the right. The order is sign-in, right, count, total, operation id, reason and
    // open accounts. The bad count is one piece of 3 cents, which is no euro coin.
    const Case cases[] = {
        {"nobody signed in",
         "",
         {{3, 1}},
         std::nullopt,
         "",
         true,
         "",
         QStringLiteral("Identifícate antes de continuar.")},
        {"waiter", "w1", {{3, 1}}, std::nullopt, "", true, "", QStringLiteral("PermissionDenied cashClose")},
        {"bad count", "m1", {{3, 1}}, std::nullopt, "", true, "", QStringLiteral("Arqueo inválido.")},
        {"bad total", "m1", {}, -5, "", true, "", QStringLiteral("Recuento de efectivo inválido.")},
        {"blank id",
         "m1",
         {},
         std::nullopt,
         " ",
         true,
         "",
         QStringLiteral("Falta identificador de operación.")},
        {"carry without reason",
         "m1",
         {},
         std::nullopt,
         "z1",
         true,
         "  ",
         QStringLiteral("El traspaso exige un motivo.")},
        {"open accounts",
         "m1",
         {},
         std::nullopt,
         "z1",
         false,
         "",
         QStringLiteral("Resuelve las cuentas o confirma su traspaso al día siguiente.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (QString::fromLatin1(c.actor).isEmpty())
            store->setActor(std::nullopt);
        else
            signIn(*store, QString::fromLatin1(c.actor));
        CloseDayOptions options;
        options.carryOpen = c.carry;
        options.countedTotal = c.total;
        options.reason = QString::fromUtf8(c.reason);
        EXPECT_EQ(
            refusalOrDenial([&] { cash().closeDay(c.count, QString::fromLatin1(c.operationId), options); }),
            c.expected);
    }
    // A refusal must leave nothing behind: no closure is stored and the same shift is still open.
    EXPECT_EQ(countOf(db(), "SELECT COUNT(*) FROM dayClosures"), 0);
    EXPECT_TRUE(cash().shift()->isOpen());
    EXPECT_EQ(cash().shift()->id, shiftId);

    // The waiter passes with a supervisor's authorisation that holds both cash permissions.
    signIn(*store, QStringLiteral("w1"));
    const auto authorization =
        authorizationBy(*store, Employee::fromRow(*sql::row(db(), "SELECT * FROM employees WHERE id = 'm1'")),
                        QStringLiteral("w1"), QStringLiteral("cashClose"));
    db().exec("UPDATE orders SET status = 'closed' WHERE id = 'open-acc'");
    EXPECT_EQ(cash().closeDay({}, QStringLiteral("z1"), {}, &authorization)["kind"], "Z");
    // The same authorisation with a new operation id gets past the right and fails on the day: the
    // first close carried nothing over, so no new day was opened.
    EXPECT_EQ(refusalOrDenial([&] { cash().closeDay({}, QStringLiteral("z2"), {}, &authorization); }),
              QStringLiteral("No hay jornada abierta."));
}

TEST_F(PosDayReportTest, ZIsStoredOnceAndReplayed) {
    const QString shiftId = cash().openShift(2000);
    pay(closedOrder(), shiftId, "cash", 1500);
    tick();
    // Three notes of 10,00 and one of 5,00 make 3500, the same as the 2000 opening plus the 1500
    // paid in cash.
    const Json z = close({{1000, 3}, {500, 1}}, QStringLiteral("z1"));
    EXPECT_EQ(z["kind"], "Z");
    EXPECT_EQ(z["number"], "Z-000001");
    EXPECT_EQ(z["expected"], 3500);
    EXPECT_EQ(z["counted"], 3500);
    EXPECT_EQ(z["difference"], 0);
    EXPECT_EQ(z["carryOpen"], false);
    EXPECT_FALSE(z.contains("deferNextOpening"));
    EXPECT_EQ(z["carriedAccounts"].dump(), "[]");
    EXPECT_EQ(z["denominations"], CashOperations::cashCountSnapshot({{1000, 3}, {500, 1}}).toStdString());
    EXPECT_EQ(sql::text(db(), "SELECT detail FROM audit WHERE action = 'dayClosed'"),
              QStringLiteral("Z-000001 · esperado 35,00 € · contado 35,00 € · traspaso  · "));
    const auto count = sql::row(db(), "SELECT * FROM shiftCounts");
    EXPECT_EQ(rowInteger(*count, "expected"), 3500);
    EXPECT_EQ(rowText(*count, "operationId"), QStringLiteral("z1"));
    EXPECT_EQ(countOf(db(), "SELECT counted FROM shifts WHERE id = ?", shiftId), 3500);
    EXPECT_EQ(countOf(db(), "SELECT COUNT(*) FROM businessDays WHERE closedAt IS NULL"), 0);

    tick();
    // The same count with its pairs in another order is the same data, so the stored Z comes back
    // unchanged although the clock has moved, and no second closure is written.
    EXPECT_EQ(close({{500, 1}, {1000, 3}}, QStringLiteral("z1")), z);
    EXPECT_EQ(countOf(db(), "SELECT COUNT(*) FROM dayClosures"), 1);
    EXPECT_EQ(refusalOrDenial([&] {
                  close({{1000, 3}}, QStringLiteral("z1"));
              }),
              QStringLiteral("El cierre ya tiene otros datos."));
    // The sum is the same 3500, but a count by denominations and a plain total are different data
    // for the same operation id, so this is refused as well.
    CloseDayOptions asTotal;
    asTotal.countedTotal = 3500;
    EXPECT_EQ(refusalOrDenial([&] { close({}, QStringLiteral("z1"), asTotal); }),
              QStringLiteral("El cierre ya tiene otros datos."));

    // A count given as a total, on the next day; the Z series goes on.
    cash().openShift(3500);
    const Json next = close({}, QStringLiteral("z2"), asTotal);
    EXPECT_EQ(next["denominations"], R"({"method":"total","counted":3500})");
    EXPECT_EQ(next["number"], "Z-000002");
    const QList<Json> stored = cash().zReports();
    ASSERT_EQ(stored.size(), 2);
    EXPECT_EQ(stored[0]["number"], "Z-000002");
    EXPECT_EQ(stored[1], z);
    // The list reads the members it shows; opening one reads it whole.
    const QList<ZReportSummary> listed = cash().zReportSummaries(std::nullopt, 10);
    // The list starts with the newest. The id given is the last one already shown and is itself
    // left out, so a page asked for after the oldest one is empty.
    ASSERT_EQ(listed.size(), 2);
    // A page at a time, each after the last one shown.
    EXPECT_EQ(cash().zReportSummaries(std::nullopt, 1), QList<ZReportSummary>{listed[0]});
    EXPECT_EQ(cash().zReportSummaries(listed[0].id, 5), QList<ZReportSummary>{listed[1]});
    EXPECT_TRUE(cash().zReportSummaries(listed[1].id, 5).isEmpty());
    EXPECT_EQ(listed[1].number, QStringLiteral("Z-000001"));
    EXPECT_EQ(listed[1].date, QString::fromStdString(z["date"].get<std::string>()));
    EXPECT_EQ(listed[1].grossSales, z["grossSales"].get<qint64>());
    EXPECT_EQ(listed[1].difference, z["difference"].get<qint64>());
    EXPECT_EQ(cash().zReport(listed[1].id), z);
    EXPECT_EQ(cash().zReport(QStringLiteral("nada")), std::nullopt);
}

// Ana hands over 0,04 short; Marta's drawer then tallies. The day is 0,04 short: its expected cash
// is its opening, cash and moves, and the closing count keeps its own reference (the drawer's, which
// the count sheet shows) beside it. The list of Zs says the day's difference.
TEST_F(PosDayReportTest, AHandoverShortfallIsTheDaysAndTheClosingCountKeepsItsOwnFigures) {
    // Ana should hand over 10000 + 2644 = 12644 and 12640 is counted, hence the -4. Marta starts
    // from the counted 12640, so her drawer expects 12640 + 1930 + 2000 - 3000 = 13570, while the
    // whole day expects 13574.
    const QString ana = cash().openShift(10000);
    pay(closedOrder(), ana, "cash", 2644);
    tick();
    test::awaitTask(cash().handoverShift({{}, QStringLiteral("relevo"), {}, {}, 12640}));
    const QString marta = cash().shift()->id;
    pay(closedOrder(), marta, "cash", 1930);
    move(marta, 2000);
    move(marta, -3000);
    tick();
    const Json x = cash().xReport();
    EXPECT_EQ(x["previousShiftDifferences"], -4);
    EXPECT_EQ(x["expected"], 10000 + 2644 + 1930 + 2000 - 3000);
    EXPECT_EQ(cash().expectedCash(), 13570);

    pay(closedOrder(), marta, "cash", 1250);
    // Read before closing, because it refers to the open shift: 13570 + 1250 = 14820. The count
    // matches it exactly, so the closing difference is 0 while the day, expecting 14824, is still
    // 4 short.
    const qint64 sheetReference = cash().expectedCash();
    tick();
    const Json z = close({}, QStringLiteral("z"), {.countedTotal = 14820});
    EXPECT_EQ(z["expected"], 10000 + 2644 + 1930 + 2000 - 3000 + 1250);
    EXPECT_EQ(z["difference"], -4);
    EXPECT_EQ(z["previousShiftDifferences"], -4);
    EXPECT_EQ(z["closingExpected"], sheetReference);
    EXPECT_EQ(z["closingDifference"], 0);
    EXPECT_EQ(sql::text(db(), "SELECT detail FROM audit WHERE action = 'dayClosed'"),
              QStringLiteral("Z-000001 · esperado 148,24 € · contado 148,20 € · traspaso  · "));
    const QList<ZReportSummary> listed = cash().zReportSummaries(std::nullopt, 10);
    ASSERT_EQ(listed.size(), 1);
    EXPECT_EQ(listed[0].difference, -4);
    EXPECT_EQ(
        dayCashFigures(*cash().zReport(listed[0].id)),
        (DayCashFigures{
            .expected = 14824, .handovers = -4, .counted = 14820, .difference = -4, .closingDifference = 0}));
}

// Zs are never rewritten: one stored with the closing count's reference as `expected` (before the
// closing count had keys of its own) and one stored with the day's figures both list the day's
// difference.
TEST_F(PosDayReportTest, ZsStoredBeforeTheClosingCountHadItsOwnKeysListTheDaysDifference) {
    // The day's expected cash can be worked out from these members: 10000 + 5824 + 2000 - 3000 =
    // 14824, which against the 14820 counted gives -4. That does not depend on the stored expected
    // and difference, the only members in which the two forms differ.
    const Json day = {{"number", "Z-000001"},
                      {"date", "2026-03-01"},
                      {"grossSales", 5824},
                      {"opening", 10000},
                      {"methods", {{"cash", 5824}, {"card", 0}}},
                      {"cashEntries", 2000},
                      {"cashWithdrawals", 3000},
                      {"counted", 14820},
                      {"previousShiftDifferences", -4}};
    struct Stored {
        const char* id;
        qint64 expected;
        qint64 difference;
    };
    // Both say the same day: 0,04 short at a handover, the closing count right.
    const QList<Stored> stored{{"closing-reference", 14820, 0}, {"days-figures", 14824, -4}};
    for (const Stored& form : stored) {
        const QString id = QString::fromLatin1(form.id);
        seed(db(),
             BusinessDaySeed{.id = id, .dateKey = QStringLiteral("2026-03-01"), .closedAt = store->now()});
        Json z = day;
        z["expected"] = form.expected;
        z["difference"] = form.difference;
        sql::exec(db(),
                  "INSERT INTO dayClosures(id, operationId, dayId, number, snapshot, employeeId, at) "
                  "VALUES (?1, ?1, ?1, ?1, ?2, 'm1', ?3)",
                  id, compactJson(z), store->now());
    }
    const QList<ZReportSummary> listed = cash().zReportSummaries(std::nullopt, 10);
    ASSERT_EQ(listed.size(), 2);
    // The list and the whole report must agree for both forms. Taking the stored difference as it
    // is would list 0 for the first and -4 for the second, for one and the same day.
    for (const ZReportSummary& summary : listed) {
        const DayCashFigures figures = dayCashFigures(*cash().zReport(summary.id));
        EXPECT_EQ(summary.difference, -4) << summary.id.toStdString();
        EXPECT_EQ(figures.expected, 14824) << summary.id.toStdString();
        EXPECT_EQ(figures.closingDifference, 0) << summary.id.toStdString();
    }
}

TEST_F(PosDayReportTest, AZIsNumberedInTheYearOfItsOwnInstant) {
    // Documents take the mode stored in the database when they are issued.
    setOption(db(), "operatingMode", "real");
    // Every reading of the store clock moves it on by a millisecond.
    store->setTimeSource([this] { return std::exchange(clock, clock.addMSecs(1)); });
    // This is 23:59:59.999 local time, so the next reading of the clock is already in the new
    // year. A close that read the clock once for its number and again for its date could number a
    // Z in one year and date it in the other.
    const QDateTime lastOfTheYear(QDate(2026, 12, 31), QTime(22, 59, 59, 999), Qt::UTC);
    bool sawLastOfTheYear = false;
    // Started a little earlier each time, so that some reading of a close falls on the last
    // millisecond of the year.
    for (int back = 0; back < 40; ++back) {
        // The shift is opened an hour earlier, so its own readings of the clock do not use up the
        // milliseconds around the change of year.
        clock = lastOfTheYear.addSecs(-3600);
        cash().openShift(0);
        clock = lastOfTheYear.addMSecs(-back);
        const Json z = close({}, QStringLiteral("z-%1").arg(back));
        const QString createdAt = QString::fromStdString(z["createdAt"].get<std::string>());
        SCOPED_TRACE(createdAt.toStdString() + " " + z["number"].get<std::string>());
        const int year = parseInstant(createdAt)->toLocalTime().date().year() % 100;
        EXPECT_TRUE(QString::fromStdString(z["number"].get<std::string>())
                        .startsWith(QStringLiteral("ZR%1-").arg(year)));
        EXPECT_EQ(sql::text(db(), "SELECT at FROM dayClosures WHERE operationId = ?",
                            QStringLiteral("z-%1").arg(back)),
                  createdAt);
        sawLastOfTheYear = sawLastOfTheYear || createdAt == QStringLiteral("2026-12-31T22:59:59.999Z");
    }
    // Guards the test itself: if no close had been dated on that last millisecond, the loop could
    // pass without having tried the boundary.
    EXPECT_TRUE(sawLastOfTheYear);
}

TEST_F(PosDayReportTest, CarryOverOpensTheNextCalendarDay) {
    cash().openShift(1000);
    seed(db(), OrderSeed{.id = QStringLiteral("t1"),
                         .employeeId = QStringLiteral("m1"),
                         .label = QStringLiteral("M1")});
    seed(db(), ProductSeed{.id = QStringLiteral("p")});
    // Two at 1500 make 3000, and with 1000 already paid the account is carried over with 2000
    // still to collect. The second account has no lines, so its amount is 0.
    seed(db(),
         LineSeed{
             .id = QStringLiteral("l1"), .orderId = QStringLiteral("t1"), .quantity = 2, .unitCents = 1500});
    seed(db(), PaymentSeed{.id = QStringLiteral("pay1"),
                           .orderId = QStringLiteral("t1"),
                           .shiftId = cash().shift()->id,
                           .amount = 1000,
                           .employeeId = QStringLiteral("m1")});
    addOpenOrder(db(), QStringLiteral("t2"), QStringLiteral("m1"));
    clock = clock.addDays(3); // the key follows the closed day, not today's date
    CloseDayOptions carry;
    carry.carryOpen = true;
    carry.reason = QStringLiteral("  Mesas aún ocupadas ");
    const Json z = close({}, QStringLiteral("z1"), carry);
    EXPECT_EQ(z["carriedAccounts"].dump(), R"(["t1","t2"])");
    // Named as the staff know them, with what is still to be collected.
    EXPECT_EQ(z["carriedDetails"], (Json{{{"id", "t1"}, {"label", "M1"}, {"amount", 2000}},
                                         {{"id", "t2"}, {"label", "Barra"}, {"amount", 0}}}));
    EXPECT_EQ(z["carryReason"], "Mesas aún ocupadas");
    EXPECT_EQ(z["openAccounts"], 2);
    const auto day = sql::row(db(), "SELECT * FROM businessDays WHERE closedAt IS NULL");
    EXPECT_EQ(rowText(*day, "dateKey"), QStringLiteral("2026-03-04"));
    // A carry-over opens the next day and its shift in the same close. The shift starts with the 0
    // that was counted, and the two accounts stay open for it.
    const auto shift = cash().shift();
    ASSERT_TRUE(shift);
    EXPECT_EQ(shift->dayId, rowText(*day, "id"));
    EXPECT_EQ(shift->opening, 0);
    EXPECT_EQ(countOf(db(), "SELECT COUNT(*) FROM orders WHERE status = 'open'"), 2);

    // Deferred: the next day opens without a shift, and no Z is possible until one is opened.
    carry.deferNextOpening = true;
    // The 2000 counted does not match the drawer, which started at 0, and the close still goes
    // through: a difference is recorded and not refused.
    const Json deferred = close({{2000, 1}}, QStringLiteral("z2"), carry);
    EXPECT_EQ(deferred["deferNextOpening"], true);
    EXPECT_FALSE(cash().shift());
    EXPECT_EQ(sql::text(db(), "SELECT dateKey FROM businessDays WHERE closedAt IS NULL"),
              QStringLiteral("2026-03-05"));
    EXPECT_EQ(refusalOrDenial([&] { close({}, QStringLiteral("z3"), carry); }),
              QStringLiteral(
                  "La caja ya está cerrada. Abre caja y declara el fondo inicial antes de otro cierre Z."));
    const QString reopened = cash().openShift(2000);
    EXPECT_EQ(countOf(db(), "SELECT opening FROM shifts WHERE id = ?", reopened), 2000);
}

TEST_F(PosDayReportTest, DimensionFallbacks) {
    // Each snapshot lacks something different. The first has a tariff label that its second line
    // overrides with its own tariff id; the second has an unreadable time and a number as
    // employee; the third has no lines, so its 999 reaches no dimension and the day adds up to 500
    // + 300 + 150 = 950.
    const QList<Json> snapshots = {
        {{"createdAt", "2026-03-03T21:15:00.000Z"},
         {"tariffLabel", "Barra"},
         {"lines",
          {{{"name", "Vino"}, {"family", "Vinos"}, {"total", 500}},
           {{"name", "Vino"}, {"total", 300}, {"details", {{"tariffId", "t-9"}}}}}}},
        {{"createdAt", "ayer"},
         {"employee", 7},
         {"tariff", "terraza"},
         {"lines", {{{"name", "Agua"}, {"total", 150}}}}},
        {{"total", 999}}, // no lines
    };
    const Json d = closedDayDimensions(snapshots, QStringLiteral("2026-03-03"));
    EXPECT_EQ(d["Día"].dump(), R"({"2026-03-03":950})");
    EXPECT_EQ(d["Hora"].dump(), R"({"22:00":800,"Histórico sin hora":150})");
    EXPECT_EQ(d["Familia"].dump(), R"({"Vinos":500,"Histórico sin familia":450})");
    EXPECT_EQ(d["Artículo"].dump(), R"({"Vino":800,"Agua":150})");
    EXPECT_EQ(d["Empleado"].dump(), R"({"Histórico sin empleado":800,"7":150})");
    EXPECT_EQ(d["Zona"].dump(), R"({"Histórico sin zona":950})");
    EXPECT_EQ(d["Tarifa"].dump(), R"({"Barra":500,"t-9":300,"terraza":150})");
}

TEST_F(PosDayReportTest, DrawerIncidentsOfTheDayShifts) {
    const QString older = cash().openShift(0);
    // The update has no condition because this is still the only shift. It has to be closed before
    // another can be opened, and it stays out of the summary, which is asked for the second shift
    // alone.
    db().exec("UPDATE shifts SET closedAt = '2026-03-03T18:30:00.000Z', counted = 0, expected = 0");
    const QString today = cash().openShift(0);
    const auto event = [&](const char* op, const QString& shift, const char* kind, const char* result) {
        sql::exec(
            db(),
            "INSERT INTO drawerEvents(id, operationId, kind, orderId, shiftId, printerId, result, reason, "
            "employeeId, at, authorisedBy) VALUES (?, ?, ?, NULL, ?, 'p', ?, '', 'w1', ?, ?)",
            QString::fromLatin1(op), QString::fromLatin1(op), QString::fromLatin1(kind), shift,
            QString::fromLatin1(result), store->now(),
            std::string(op) == "e3" ? std::optional<QString>(QStringLiteral("m1")) : std::nullopt);
        tick();
    };
    // A reservation is the journal row written before the drawer is opened; the drawer event tells
    // how it ended. One without an event counts as an opening without a sale whose result is
    // uncertain.
    const auto reserve = [&](const char* op, const QString& shift) {
        sql::exec(db(), "INSERT INTO serviceOperations(id, payload, result, at) VALUES (?, ?, 'reserved', ?)",
                  QStringLiteral("drawer:") + QString::fromLatin1(op),
                  compactJson({{"kind", "drawer"}, {"shiftId", shift}}), store->now());
    };
    event("e1", today, "noSale", "sent ok");
    event("e2", today, "sale", "failed: offline");
    event("e3", today, "noSale", "uncertain");
    event("e4", older, "noSale", "sent");
    reserve("e1", today); // recorded
    reserve("e9", today); // never recorded
    reserve("e8", older); // another shift
    // Openings without a sale are e1, e3 and the unrecorded e9, which makes 3; e1 is not counted
    // again for its reservation. Only e1 was sent and only e2 failed, while e3 and e9 are
    // uncertain. The rows of the older shift, e4 and e8, are left out.
    Json summary =
        internal(*store).transaction([&](SQLite::Database& t) { return drawerSummary(t, {today}); });
    // Each opening without a sale, the one never recorded among them, with who asked and who let it.
    const Json openings = summary["drawerOpenings"];
    summary.erase("drawerOpenings");
    EXPECT_EQ(summary.dump(), R"({"drawerNoSale":3,"drawerPulses":1,"drawerFailed":1,"drawerUncertain":2})");
    ASSERT_EQ(openings.size(), 3u) << openings.dump();
    EXPECT_EQ(openings[0].dump(), R"({"at":"2026-03-03T18:00:00.000Z","employee":"w1"})");
    EXPECT_EQ(openings[1].dump(), R"({"at":"2026-03-03T18:02:00.000Z","employee":"w1","authorisedBy":"m1"})");
    // The reservation's payload names no employee, so the opening is listed with an empty name and
    // not dropped.
    EXPECT_EQ(openings[2]["employee"], "");
}

} // namespace
