/*
 * Checks the search over receipts, refunds, invoices and delivery notes, and the totals shown
 * above its results. Some tests seed fixed rows for two business days and compare lists of ids and
 * sums. Others run the real payment, refund, correction, write-off and day-closing operations and
 * compare the totals with the X report. The rule behind most figures is that sales belong to the
 * ticket, while collected money belongs to the day and method in which it moved. Amounts are whole
 * cents, and lists come newest first.
 */
#include "data/cash/cash_operations.h"
#include "data/cash/day_report.h"
#include "data/documents/document_history.h"
#include "data/sale/payment_correction_operations.h"
#include "data/sale/payment_operations.h"
#include "data/sale/refund_operations.h"
#include "data/sale/sale_report_operations.h"
#include "data/sale/write_off_operations.h"
#include "data/sale/write_off_recoveries.h"
#include "data/store/pos_store.h"
#include "data/store/pos_store_internal.h"
#include "data/store/sql.h"
#include "domain/instant.h"
#include "support/qt_printers.h"
#include "support/refusal.h"
#include "support/seeds.h"
#include "support/store_fixture.h"
#include "support/store_test.h"
#include "support/temp_database.h"

#include <gmock/gmock.h>
#include <stdexcept>

using namespace norvan;
using namespace norvan::test;

namespace {

// Shortens the instants below. They are plain ASCII in one fixed UTC format, so comparing them as
// text also compares them in time.
QString at(const char* time) {
    return QString::fromLatin1(time);
}

class DocumentHistorySearchTest : public StoreTest {
protected:
    // Adds w1 alone. The tests also use m1, who is not created here and so comes from the base
    // fixture.
    void SetUp() override {
        StoreTest::SetUp();
        addEmployee(db(), QStringLiteral("w1"), StaffRole::waiter);
    }

    // A new object for each call, so a result cannot depend on something kept from an earlier
    // search.
    DocumentHistory history() { return DocumentHistory(*store); }

    // The serial number gives each receipt its own order, so payments of different receipts cannot
    // be mixed up through a shared account.
    QString account() {
        const QString id = QStringLiteral("acc-") + QString::number(++serial);
        seed(db(),
             OrderSeed{.id = id, .employeeId = QStringLiteral("m1"), .status = QStringLiteral("closed")});
        return id;
    }

    // A receipt of a new closed account paid in full in the shift.
    void receipt(const QString& id, const QString& createdAt, const std::optional<QString>& shiftId,
                 Json snapshot = Json::object(), qint64 total = 1000,
                 const QString& label = QStringLiteral("Barra"),
                 const QString& method = QStringLiteral("cash")) {
        const QString order = account();
        // Remembers which order belongs to the receipt, because refunds, adjustments and invoices
        // seeded later must name the same one.
        orders.insert(id, order);
        if (!snapshot.contains("employeeId"))
            snapshot["employeeId"] = "m1";
        // The number is "T-" followed by the id, so r1 is T-r1. The text searches below depend on
        // this form.
        seed(db(), ReceiptSeed{.id = id,
                               .orderId = order,
                               .number = QStringLiteral("T-") + id,
                               .total = total,
                               .label = label,
                               .snapshot = compactJson(snapshot),
                               .createdAt = createdAt,
                               .shiftId = shiftId});
        // The amount is the snapshot's "paid" when it has one and the full total otherwise: r2 has
        // a total of 1000 and paid 700, so its payment is 700. A receipt without a shift books its
        // payment on s1.
        seed(db(), PaymentSeed{.id = QStringLiteral("pay-") + id,
                               .orderId = order,
                               .shiftId = shiftId.value_or(QStringLiteral("s1")),
                               .amount = snapshot.value("paid", total),
                               .method = method,
                               .employeeId = QStringLiteral("m1"),
                               .at = createdAt});
    }

    // Two days: d1 closed with shift s1, d2 open with shift s2, and one document of every kind.
    void seedHistory() {
        // The days do not touch: d1 closes at 23:00 and d2 opens at 05:00 the next morning. d2 has
        // no closing time, which is what makes it the open day.
        seed(db(), BusinessDaySeed{.id = QStringLiteral("d1"),
                                   .openedAt = at("2026-03-10T05:00:00.000Z"),
                                   .closedAt = at("2026-03-10T23:00:00.000Z")});
        seed(db(), BusinessDaySeed{.id = QStringLiteral("d2"), .openedAt = at("2026-03-11T05:00:00.000Z")});
        seed(db(), ShiftSeed{.id = QStringLiteral("s1"),
                             .employeeId = QStringLiteral("m1"),
                             .openedAt = at("2026-03-10T05:00:00.000Z"),
                             .dayId = QStringLiteral("d1"),
                             .closedAt = at("2026-03-10T23:00:00.000Z")});
        seed(db(), ShiftSeed{.id = QStringLiteral("s2"),
                             .employeeId = QStringLiteral("m1"),
                             .openedAt = at("2026-03-11T05:00:00.000Z"),
                             .dayId = QStringLiteral("d2")});

        // r1 is the receipt with the most attached to it: a correction from cash to card, a
        // refund, and an invoice that gives it a customer name.
        receipt(QStringLiteral("r1"), at("2026-03-10T10:00:00.000Z"), QStringLiteral("s1"),
                {{"employee", "Ana"}, {"documentMode", "real"}}, 1000, QStringLiteral("Mesa 500"));
        sql::exec(
            db(),
            "INSERT INTO paymentCorrections(id, paymentId, oldMethod, newMethod, reason, employeeId, at) "
            "VALUES ('c1', 'pay-r1', 'cash', 'card', '', 'm1', '2026-03-10T10:05:00.000Z')");
        // The correction moves the amount from one method to the other, as its write does.
        for (const auto& [id, method, amount] :
             {std::tuple("m1c", "cash", -1000), std::tuple("m1d", "card", 1000)})
            seed(db(), MoneyAdjustmentSeed{.id = QString::fromLatin1(id),
                                           .kind = QStringLiteral("methodCorrection"),
                                           .sourceId = QStringLiteral("pay-r1"),
                                           .orderId = orders.value(QStringLiteral("r1")),
                                           .shiftId = QStringLiteral("s1"),
                                           .method = QString::fromLatin1(method),
                                           .amount = amount,
                                           .employeeId = QStringLiteral("m1"),
                                           .at = at("2026-03-10T10:05:00.000Z")});
        // 1000 sold, of which 300 was written off and 700 paid. The totals must show the three
        // figures apart.
        receipt(QStringLiteral("r2"), at("2026-03-10T11:00:00.000Z"), QStringLiteral("s1"),
                {{"writeOff", 300}, {"paid", 700}});
        // The employee "gone" does not exist and the snapshot has no documentMode, so this receipt
        // exercises the fallbacks for name and mode. Its label "axb" is there for the wildcard
        // searches.
        receipt(QStringLiteral("r3"), at("2026-03-10T12:00:00.000Z"), QStringLiteral("s1"),
                {{"employeeId", "gone"}}, 400, QStringLiteral("axb"), QStringLiteral("bizum"));
        receipt(QStringLiteral("r4"), at("2026-03-11T09:00:00.000Z"), QStringLiteral("s2"), {}, 200);

        // The refund's snapshot names m1, while its money adjustment below names w1. The
        // difference shows which of the two the search goes by.
        seed(db(), RefundSeed{.id = QStringLiteral("f1"),
                              .receiptId = QStringLiteral("r1"),
                              .orderId = orders.value(QStringLiteral("r1")),
                              .number = QStringLiteral("RF-1"),
                              .total = -500,
                              .snapshot = QStringLiteral(R"({"method":"cash","employeeId":"m1"})"),
                              .createdAt = at("2026-03-10T13:00:00.000Z")});
        seed(db(), MoneyAdjustmentSeed{.id = QStringLiteral("a1"),
                                       .sourceId = QStringLiteral("f1"),
                                       .orderId = orders.value(QStringLiteral("r1")),
                                       .shiftId = QStringLiteral("s1"),
                                       .amount = -500,
                                       .employeeId = QStringLiteral("w1"),
                                       .at = at("2026-03-10T13:00:00.000Z")});
        // The snapshot carries the order of r1, and this invoice is listed under the payment
        // methods of r1. t4 is seeded without an order and stays out of the cash list, although r4
        // was paid in cash.
        seed(db(), CustomerDocumentSeed{
                       .id = QStringLiteral("t1"),
                       .number = QStringLiteral("FT-1"),
                       .receiptId = QStringLiteral("r1"),
                       .customer = QStringLiteral(R"({"name":"José Pérez"})"),
                       .total = 1000,
                       .snapshot = compactJson(Json{{"orderId", orders.value(QStringLiteral("r1"))}}),
                       .employeeId = QStringLiteral("m1"),
                       .createdAt = at("2026-03-10T14:00:00.000Z"),
                       .testInvoice = true});
        seed(db(), CustomerDocumentSeed{.id = QStringLiteral("t4"),
                                        .number = QStringLiteral("FT-4"),
                                        .receiptId = QStringLiteral("r4"),
                                        .employeeId = QStringLiteral("m1"),
                                        .createdAt = at("2026-03-11T20:00:00.000Z"),
                                        .testInvoice = true});
        // Seeded for m1 but with a different name in issuedBy, to tell the name kept on the
        // document from the one looked up by id.
        seed(db(), CustomerDocumentSeed{.id = QStringLiteral("c2"),
                                        .number = QStringLiteral("AL-2"),
                                        .kind = QStringLiteral("albaran"),
                                        .receiptId = QStringLiteral("r2"),
                                        .customer = QStringLiteral(R"({"name":"Bodegas Sur"})"),
                                        .snapshot = QStringLiteral(R"({"issuedBy":"Luis"})"),
                                        .employeeId = QStringLiteral("m1"),
                                        .createdAt = at("2026-03-10T15:00:00.000Z")});
    }

    // Reads the first page alone, so with the default size it gives at most 40 ids, in the order
    // of the search.
    QStringList ids(const DocumentQuery& query) {
        QStringList found;
        for (const DocumentRow& row : history().searchDocuments(query).rows)
            found.append(row.id);
        return found;
    }

    // Looks through the first page of an unfiltered search, so the document must be among the 40
    // newest. An unknown id throws, which fails the test at once and not on an empty row.
    DocumentRow row(const QString& id) {
        for (const DocumentRow& found : history().searchDocuments({}).rows) {
            if (found.id == id)
                return found;
        }
        throw std::invalid_argument("no such document");
    }

    // Receipt id to order id, filled by receipt().
    QHash<QString, QString> orders;
    int serial = 0;
};

TEST_F(DocumentHistorySearchTest, FiltersSelectTheDocumentsTheyName) {
    seedHistory();
    struct Case {
        const char* name;
        DocumentQuery query;
        QStringList expected;
    };
    // Both ends of this hour have a document exactly on them: r3 at 12:00 is taken because the
    // start is inclusive, and f1 at 13:00 is left out because the end is exclusive.
    const QDateTime tenth(QDate(2026, 3, 10), QTime(12, 0), Qt::UTC);
    // Several cases would find something if the text were used as a pattern: "50%" would match the
    // label "Mesa 500", and "a_b" would match "axb". "r3 axb" joins the end of a number to a label
    // and must find nothing, since a match has to lie within one field. Blanks around " 500 " are
    // dropped.
    const QList<Case> cases = {
        {"everything, newest first", {}, {"t4", "r4", "c2", "t1", "f1", "r3", "r2", "r1"}},
        {"unknown day", {.dayId = QStringLiteral("nope")}, {}},
        {"closed day: by shift, invoices by time",
         {.dayId = QStringLiteral("d1")},
         {"c2", "t1", "f1", "r3", "r2", "r1"}},
        {"open day takes every later instant", {.dayId = QStringLiteral("d2")}, {"t4", "r4"}},
        {"from inclusive, to exclusive", {.from = tenth, .to = tenth.addSecs(3600)}, {"r3"}},
        {"percent is literal", {.text = QStringLiteral("50%")}, {}},
        {"plain digits", {.text = QStringLiteral(" 500 ")}, {"r1"}},
        {"underscore is literal", {.text = QStringLiteral("a_b")}, {}},
        {"capitals fold", {.text = QStringLiteral("AXB")}, {"r3"}},
        {"customer of receipt and invoice", {.text = QStringLiteral("JOSÉ")}, {"t1", "r1"}},
        {"customer document's customer", {.text = QStringLiteral("bodegas")}, {"c2", "r2"}},
        {"part of a number", {.text = QStringLiteral("t-r")}, {"r4", "r3", "r2", "r1"}},
        {"two characters", {.text = QStringLiteral("xb")}, {"r3"}},
        {"a quote is literal", {.text = QStringLiteral("\"ax")}, {}},
        {"text across two fields", {.text = QStringLiteral("r3 axb")}, {}},
        {"types", {.types = {QStringLiteral("refund"), QStringLiteral("albaran")}}, {"c2", "f1"}},
        {"write-off type", {.types = {QStringLiteral("writeOff")}}, {"r2"}},
        {"refund employee from its adjustment", {.employeeId = QStringLiteral("w1")}, {"f1"}},
        {"a payment corrected to card moved card", {.paymentMethod = QStringLiteral("card")}, {"t1", "r1"}},
        {"cash: refund method, payments as taken and the one corrected away",
         {.paymentMethod = QStringLiteral("cash")},
         {"r4", "t1", "f1", "r2", "r1"}},
        {"filters combine",
         {.dayId = QStringLiteral("d1"), .paymentMethod = QStringLiteral("bizum")},
         {"r3"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ids(c.query), c.expected) << c.name;
}

// A whole number typed (in its own case or in capitals) finds its document, with the refunds and
// invoices of a receipt, through the unique numbers instead of the trigrams; a document that only
// mentions the number elsewhere is left out.
TEST_F(DocumentHistorySearchTest, AWholeNumberFindsItsDocumentAndThoseIssuedAgainstIt) {
    seedHistory();
    receipt(QStringLiteral("r7"), at("2026-03-11T10:00:00.000Z"), QStringLiteral("s2"));
    // Mentions T-r7 in its label without belonging to it. A search for the whole number must leave
    // it out, while a search for part of the number finds it.
    receipt(QStringLiteral("r8"), at("2026-03-11T10:30:00.000Z"), QStringLiteral("s2"), Json::object(), 300,
            QStringLiteral("Ver T-r7"));
    // Found under T-r7 because its receiptId is r7, not because its label repeats the number; the
    // label of r8 does the same and is not enough.
    seed(db(), RefundSeed{.id = QStringLiteral("f7"),
                          .receiptId = QStringLiteral("r7"),
                          .orderId = orders.value(QStringLiteral("r7")),
                          .number = QStringLiteral("RF-7"),
                          .label = QStringLiteral("Devolución · T-r7"),
                          .createdAt = at("2026-03-11T11:00:00.000Z")});
    EXPECT_EQ(ids({.text = QStringLiteral(" T-r7 ")}), QStringList({"f7", "r7"}));
    // The seven are the receipts r1, r2, r3, r4, r7 and r8, and the refund f7, whose label
    // contains "T-r7".
    EXPECT_EQ(ids({.text = QStringLiteral("t-r")}).size(), 7) << "part of a number: every one holding it";
    // Typed in small letters, the stored number RF-7 is still found as a whole number.
    EXPECT_EQ(ids({.text = QStringLiteral("rf-7")}), QStringList{"f7"});
    EXPECT_EQ(ids({.text = QStringLiteral("RF-7"), .types = {QStringLiteral("sale")}}), QStringList())
        << "the other filters still apply";
    // The totals must follow the same whole-number rule as the list: the receipt and its refund.
    EXPECT_EQ(history().documentTotals({.text = QStringLiteral("T-r7")}).count, 2);
}

TEST_F(DocumentHistorySearchTest, RowsCarryMethodsRefundsRelatedDocumentsAndNames) {
    seedHistory();
    const DocumentRow sale = row(QStringLiteral("r1"));
    EXPECT_EQ(sale.type, QStringLiteral("sale"));
    // The cash payment of 1000 and the correction's -1000 cancel out, and a method left at zero is
    // dropped, so card alone remains.
    EXPECT_EQ(sale.methods, (Json{{"card", 1000}}));
    EXPECT_TRUE(sale.corrected);
    // Refunds keep their negative sign in the row; they are not turned into a positive amount
    // returned.
    EXPECT_EQ(sale.refunded, -500);
    EXPECT_EQ(sale.related, (QStringList{QStringLiteral("FT-1"), QStringLiteral("RF-1")}));
    // r1 has no customer of its own: the name comes from the invoice issued against it.
    EXPECT_EQ(sale.customer, QStringLiteral("José Pérez"));
    // The name in the snapshot wins over looking up the employee id, which here would be m1.
    EXPECT_EQ(sale.employeeName, QStringLiteral("Ana"));
    EXPECT_EQ(sale.mode, QStringLiteral("real"));

    const DocumentRow refund = row(QStringLiteral("f1"));
    EXPECT_EQ(refund.methods, (Json{{"cash", -500}}));
    // Taken from the adjustment's w1, not from the m1 in the refund's snapshot.
    EXPECT_EQ(refund.employeeName, QStringLiteral("Empleado w1"));
    EXPECT_TRUE(refund.related.isEmpty());

    EXPECT_EQ(row(QStringLiteral("r2")).type, QStringLiteral("writeOff"));
    EXPECT_FALSE(row(QStringLiteral("r2")).corrected);
    // issuedBy in the snapshot wins over the employee id, whereas t1 below has no such name and
    // falls back to the one of m1.
    EXPECT_EQ(row(QStringLiteral("c2")).employeeName, QStringLiteral("Luis"));
    EXPECT_EQ(row(QStringLiteral("t1")).employeeName, QStringLiteral("Empleado m1"));
    EXPECT_TRUE(row(QStringLiteral("t1")).methods.empty());

    const DocumentRow legacy = row(QStringLiteral("r3"));
    // The id "gone" matches no employee and the snapshot holds no name, so a fixed text stands in.
    EXPECT_EQ(legacy.employeeName, QStringLiteral("Sin empleado"));
    EXPECT_EQ(legacy.mode, QStringLiteral("pruebas"));
    // A document without a mode of its own follows the store's current setting, so the same row
    // reads differently after the switch. r1 says "real" in its snapshot and keeps it.
    store->setTrainingMode(true);
    EXPECT_EQ(row(QStringLiteral("r3")).mode, QStringLiteral("formacion"));
    EXPECT_EQ(row(QStringLiteral("r1")).mode, QStringLiteral("real"));
}

TEST_F(DocumentHistorySearchTest, ARowCarriesWhatTheHouseGaveAwayAndTheTotalsStillAddUp) {
    seedHistory();
    // The whole account invited: nothing was paid, so no payment row.
    seed(db(),
         ReceiptSeed{.id = QStringLiteral("r5"),
                     .orderId = account(),
                     .number = QStringLiteral("T-r5"),
                     .total = 0,
                     .snapshot = compactJson(Json{{"invitations", 3075}, {"paid", 0}, {"employeeId", "m1"}}),
                     .createdAt = at("2026-03-11T10:00:00.000Z"),
                     .shiftId = QStringLiteral("s2")});
    // The total of 2555 is what was charged, and the 520 given away is stated beside it. Adding it
    // to the total would break the sum checked at the end of the test.
    receipt(QStringLiteral("r6"), at("2026-03-11T10:30:00.000Z"), QStringLiteral("s2"),
            {{"invitations", 520}}, 2555);
    EXPECT_EQ(row(QStringLiteral("r5")).invited, 3075);
    // A receipt with a total of zero is still a sale; giving everything away is not a write-off.
    EXPECT_EQ(row(QStringLiteral("r5")).type, QStringLiteral("sale"));
    EXPECT_EQ(row(QStringLiteral("r6")).invited, 520);
    for (const char* plain : {"r1", "r2", "f1", "t1", "c2"})
        EXPECT_EQ(row(QString::fromLatin1(plain)).invited, 0) << plain;
    const DocumentTotals totals = history().documentTotals({});
    // The eight seeded documents and the two receipts added here. r5 counts as a document although
    // it adds nothing to the money.
    EXPECT_EQ(totals.count, 10);
    // 2600 is the sum of r1 to r4 (1000 + 1000 + 400 + 200). r5 adds 0 and r6 adds 2555; the 3075
    // and 520 invited are left out.
    EXPECT_EQ(totals.total, 2600 + 2555);
}

TEST_F(DocumentHistorySearchTest, TotalsFoldTheTypesAndNeedTheirPermission) {
    seedHistory();
    // Sales are 1000 + 1000 + 400 + 200 = 2600. Payments of 1000 + 700 + 400 + 200 = 2300, less
    // the refund of 500, give 1800 collected. The invoice t1 also has a total of 1000, but it
    // repeats money already counted on its receipt.
    EXPECT_EQ(history().documentTotals({}),
              (DocumentTotals{.count = 8, .total = 2600, .paid = 1800, .writeOff = 300, .refunds = -500}));
    EXPECT_EQ(history().documentTotals({.dayId = QStringLiteral("nope")}), DocumentTotals{});
    // Invoices are counted as documents but bring no amounts, so the other fields stay at zero.
    EXPECT_EQ(history().documentTotals({.types = {QStringLiteral("factura")}}), DocumentTotals{.count = 2});

    // The waiter may list documents but not see their sums, so the same session is refused one
    // call and allowed the other.
    signIn(*store, QStringLiteral("w1"));
    EXPECT_EQ(refusalOrDenial([&] { history().documentTotals({}); }),
              QStringLiteral("PermissionDenied historyTotals"));
    EXPECT_EQ(ids({.dayId = QStringLiteral("d2")}),
              (QStringList{QStringLiteral("t4"), QStringLiteral("r4")}));
}

// The day's totals against its X after a sale, and a write-off of 2,80 € recovered in cash: the
// recovery is collected money (Cobrado) and no new sale, the written-off amount stays as it was.
TEST_F(DocumentHistorySearchTest, TotalsCountARecoveredWriteOffAsTheDayReportDoes) {
    // Opening the shift also opens the business day that the query further down asks for.
    const QString shift = CashOperations(*store).openShift(0);
    // Dated with the store's own clock, so that the receipt falls inside the day just opened.
    receipt(QStringLiteral("sale"), store->now(), shift, {}, 6020);
    addOpenOrder(db(), QStringLiteral("A"), QStringLiteral("m1"));
    addProduct(db(), QStringLiteral("p"));
    seed(db(),
         LineSeed{.id = QStringLiteral("l1"), .orderId = QStringLiteral("A"), .sent = 1, .unitCents = 280});
    // Writing off an account also issues a receipt. It adds 280 to the sales, 6020 + 280 = 6300,
    // without adding to the money collected.
    const Receipt writtenOff =
        WriteOffOperations(*store).writeOffOrder(QStringLiteral("A"), QStringLiteral("Se marchó"));
    const DocumentQuery today{.dayId = history().openBusinessDay()->id};
    EXPECT_EQ(history().documentTotals(today),
              (DocumentTotals{.count = 2, .total = 6300, .paid = 6020, .writeOff = 280}));

    // The guest hands over 500 for a debt of 280. The amount collected is 280; the tendered amount
    // must not reach the totals.
    WriteOffRecoveries(*store).collectWriteOff({.receiptId = writtenOff.id,
                                                .cash = 280,
                                                .tendered = 500,
                                                .operationId = QStringLiteral("recovery")});
    // The same query as before the recovery: paid rises by 280 to 6300, while total, writeOff and
    // count stay as they were.
    const DocumentTotals totals = history().documentTotals(today);
    EXPECT_EQ(totals,
              (DocumentTotals{.count = 2, .total = 6300, .paid = 6300, .writeOff = 280, .recovered = 280}));
    const Json x = CashOperations(*store).xReport();
    qint64 collected = 0;
    // The X lists its money by method, so the methods are added up to compare with the single paid
    // figure.
    for (const auto& [method, cents] : x.at("methods").items())
        collected += cents.get<qint64>();
    EXPECT_EQ(std::tuple(totals.total, totals.paid, totals.writeOff, totals.recovered),
              std::tuple(x.at("grossSales").get<qint64>(), collected, x.at("writeOffs").get<qint64>(),
                         x.at("writeOffRecoveries").get<qint64>()));
}

// A day of every kind of money, read after each step: under a method, Cobrado is that method's money
// as the X counts it (a mixed receipt's own part, a corrected payment under its new method, refunds
// and recoveries), while the list still shows a mixed receipt under both methods.
TEST_F(DocumentHistorySearchTest, UnderAMethodCobradoIsThatMethodsMoneyInTheX) {
    // Needed before the first payment: the shift and its business day are what both the X and the
    // query refer to.
    CashOperations(*store).openShift(0);
    addProduct(db(), QStringLiteral("p"));
    // Hides the fixture's account(), which makes closed orders. This one leaves an open order with
    // a single sent line, ready to be paid by the real operation.
    const auto account = [&](const char* id, qint64 units, qint64 unitCents) {
        const QString order = QString::fromLatin1(id);
        addOpenOrder(db(), order, QStringLiteral("m1"));
        seed(db(), LineSeed{.id = order + QStringLiteral("-line"),
                            .orderId = order,
                            .quantity = units,
                            .sent = units,
                            .unitCents = unitCents});
        return order;
    };
    PaymentOperations payments(*store);
    // pay gives a receipt when the account is settled in full and nothing otherwise. value()
    // throws in the second case, so a wrong amount in this test stops it at once.
    const auto pay = [&](const QString& order, qint64 cash, qint64 card) {
        return payments.pay(order, QStringLiteral("pay-") + order, cash, card, cash).value();
    };
    const DocumentQuery today{.dayId = history().openBusinessDay()->id};
    // Run after each step so that a failure names the operation that made the two sides differ.
    // The at() lookups require the X to list the three methods, including those with no money.
    const auto agree = [&](const char* step) {
        const Json x = CashOperations(*store).xReport();
        for (const char* method : {"cash", "card", "bizum"}) {
            DocumentQuery byMethod = today;
            byMethod.paymentMethod = QString::fromLatin1(method);
            EXPECT_EQ(history().documentTotals(byMethod).paid, x.at("methods").at(method).get<qint64>())
                << step << ", " << method;
        }
    };

    // Two units at 300, so that one can be refunded later and leave the other sold.
    const Receipt cashSale = pay(account("cash", 2, 300), 600, 0);
    pay(account("card", 1, 500), 0, 500);
    // 300 in cash and 500 by card on one receipt: under either method only that part may be
    // counted, not the 800.
    const Receipt mixed = pay(account("mixed", 1, 800), 300, 500);
    agree("sales");
    // Returns one unit of the first line, 300, in cash. The cash total falls while the card total
    // stays.
    RefundOperations(*store).refundUnits(cashSale.id, {{0, 1}}, QStringLiteral("cash"),
                                         QStringLiteral("Mal servido"), QStringLiteral("refund"));
    agree("a cash refund");
    // Looks the payment up by its order, because the receipt says nothing of the payment's id. The
    // 500 leaves card and joins cash, without a new sale.
    PaymentCorrectionOperations(*store).correctPaymentMethod(
        *sql::text(db(), "SELECT id FROM payments WHERE orderId = 'card'"), QStringLiteral("cash"),
        QStringLiteral("Era efectivo"), QStringLiteral("correction"));
    agree("card corrected to cash");
    account("guest", 1, 400);
    // The account closes as an invitation, so it adds a document and no collected money, and both
    // sides must stay unchanged under the three methods.
    SaleReportOperations(*store).staffConsumption(QStringLiteral("guest"), QStringLiteral("m1"),
                                                  QStringLiteral("invitation"));
    agree("an invitation");
    const Receipt writtenOff =
        WriteOffOperations(*store).writeOffOrder(account("gone", 1, 280), QStringLiteral("Se marchó"));
    // Recovers 180 of the 280, so part stays unpaid. Without a method, sales are then 600 + 500 +
    // 800 + 280 = 2180, and collected money is 600 + 500 + 800 - 300 + 180 = 1780.
    WriteOffRecoveries(*store).collectWriteOff(
        {.receiptId = writtenOff.id, .card = 180, .operationId = QStringLiteral("recovery")});
    agree("a write-off recovered by card");

    // 6,00 + 5,00 (corrected) + 3,00 - 3,00 refunded in cash; 5,00 + 1,80 recovered by card.
    DocumentQuery cash = today, card = today;
    cash.paymentMethod = QStringLiteral("cash");
    card.paymentMethod = QStringLiteral("card");
    // The cash sale 600, the corrected card sale 500 and the cash part 300 of the mixed receipt,
    // less the 300 refunded. The sales figure under cash is 1400 because it leaves the refund out.
    EXPECT_EQ(history().documentTotals(cash).paid, 1100);
    EXPECT_EQ(history().documentTotals(card).paid, 680);
    // The mixed receipt is listed under both methods, though its money is split between them and
    // counted once.
    EXPECT_TRUE(ids(cash).contains(mixed.id));
    EXPECT_TRUE(ids(card).contains(mixed.id));
    // Sales: only the method's part of each, and nothing written off.
    EXPECT_EQ(history().documentTotals(cash).total, 1400);
    // The written-off 280 was not sold under a method, so a method filter leaves it out.
    EXPECT_EQ(history().documentTotals(cash).writeOff, 0);
    // Unfiltered, Cobrado is every method of the X together.
    EXPECT_EQ(
        history().documentTotals(today),
        (DocumentTotals{
            .count = 6, .total = 2180, .paid = 1780, .writeOff = 280, .refunds = -300, .recovered = 180}));
}

// An account carried over the Z, 4,00 € paid in cash before it and 6,00 € after: each day's Tickets
// under «Efectivo» count that day's cash alone, as its X does; so does Cobrado unfiltered.
TEST_F(DocumentHistorySearchTest, ACarriedAccountCountsOnlyTheDaysOwnCash) {
    CashOperations cash(*store);
    cash.openShift(0);
    addProduct(db(), QStringLiteral("p"));
    addOpenOrder(db(), QStringLiteral("carried"), QStringLiteral("m1"));
    seed(db(),
         LineSeed{
             .id = QStringLiteral("l"), .orderId = QStringLiteral("carried"), .sent = 1, .unitCents = 1000});
    PaymentOperations payments(*store);
    // 400 of 1000 leaves the account open, so no receipt comes back although the money has been
    // taken.
    ASSERT_FALSE(payments.pay(QStringLiteral("carried"), QStringLiteral("first"), 400, 0, 400));
    // The day's id and its X must be read before the close, since afterwards the open day is the
    // next one.
    const QString firstDay = history().openBusinessDay()->id;
    const qint64 firstX = cash.xReport().at("methods").at("cash").get<qint64>();
    // The account is still open, so the close is told to carry it over and is given a reason.
    CloseDayOptions carry;
    carry.carryOpen = true;
    carry.reason = QStringLiteral("Mesa ocupada");
    // Moves the clock an hour before the close and again after it, so that the two payments and
    // the change of day fall at distinct instants.
    advance(3600);
    cash.closeDay({}, QStringLiteral("z"), carry);
    // No shift is opened in between: after a close that carries accounts, a new business day is
    // already open.
    const QString secondDay = history().openBusinessDay()->id;
    advance(3600);
    // The remaining 600 settles the account, and the receipt for the whole 1000 is issued on the
    // second day.
    ASSERT_TRUE(payments.pay(QStringLiteral("carried"), QStringLiteral("second"), 600, 0, 600));

    const auto inCash = [](const QString& day) {
        return DocumentQuery{.dayId = day, .paymentMethod = QStringLiteral("cash")};
    };
    // Under a method, the sales figure too is the day's share: 600 of a ticket of 1000.
    EXPECT_EQ(history().documentTotals(inCash(secondDay)),
              (DocumentTotals{.count = 1, .total = 600, .paid = 600}));
    EXPECT_EQ(cash.xReport().at("methods").at("cash"), 600);
    // Without a method, the ticket counts whole as a sale of the day that closed it, 1000, while
    // the collected figure still holds the day's own 600.
    EXPECT_EQ(history().documentTotals({.dayId = secondDay}),
              (DocumentTotals{.count = 1, .total = 1000, .paid = 600}));
    // The first day closed no ticket for it: its 4,00 € are said apart, and Cobrado is its X's cash.
    EXPECT_EQ(history().documentTotals({.dayId = firstDay}), (DocumentTotals{.paid = 400, .onAccount = 400}));
    // Under «Efectivo» the ticket closed later lists them on the day they came.
    EXPECT_EQ(history().documentTotals(inCash(firstDay)),
              (DocumentTotals{.count = 1, .total = 400, .paid = 400}));
    EXPECT_EQ(firstX, 400);
    // Money on account belongs to sales, so asking for refunds alone must not bring it in.
    EXPECT_EQ(history().documentTotals({.dayId = firstDay, .types = {QStringLiteral("refund")}}),
              DocumentTotals{});
    // Without a period, the whole sale.
    EXPECT_EQ(history().documentTotals({.paymentMethod = QStringLiteral("cash")}),
              (DocumentTotals{.count = 1, .total = 1000, .paid = 1000}));
}

// Two days of every kind of money. Under a method, a day lists the documents its money moved on
// that day and each shows that day's share: the receipt paid 5,00 € in cash on the first day and
// 8,50 € by card on the second is cash of the first and card of the second; a write-off of the
// first day recovered in cash on the second is cash of the second. The rows add up to Cobrado.
TEST_F(DocumentHistorySearchTest, UnderAMethodADaysRowsAreItsMoneyAndAddUpToCobrado) {
    CashOperations cash(*store);
    cash.openShift(0);
    addProduct(db(), QStringLiteral("p"));
    // The same open order with one sent line as in the earlier test; units times unit price is the
    // amount to settle.
    const auto account = [&](const char* id, qint64 units, qint64 unitCents) {
        const QString order = QString::fromLatin1(id);
        addOpenOrder(db(), order, QStringLiteral("m1"));
        seed(db(), LineSeed{.id = order + QStringLiteral("-line"),
                            .orderId = order,
                            .quantity = units,
                            .sent = units,
                            .unitCents = unitCents});
        return order;
    };
    PaymentOperations payments(*store);
    // Returns the optional as it is, because one payment here is partial. The cash amount is part
    // of the operation id so that the two payments of "carried" differ: pay-carried500 and
    // pay-carried0.
    const auto pay = [&](const QString& order, qint64 cashCents, qint64 card) {
        return payments.pay(order, QStringLiteral("pay-") + order + QString::number(cashCents), cashCents,
                            card, cashCents);
    };
    // What each row of a query shows, by number, and whether they add up to the figures above them.
    const auto shown = [&](const DocumentQuery& query) {
        // Keyed by document number, so comparisons ignore the order of the rows. The number of
        // documents is checked separately against the totals.
        QMap<QString, qint64> rows;
        qint64 sum = 0;
        const QList<DocumentRow> found = history().searchDocuments(query).rows;
        for (const DocumentRow& row : found) {
            // Rows found under a method must state their share, even when it is zero. A missing
            // share would otherwise pass unnoticed as 0 in the sum.
            EXPECT_TRUE(row.methodShare) << row.number.toStdString();
            rows.insert(row.number, row.methodShare.value_or(0));
            sum += row.methodShare.value_or(0);
        }
        const DocumentTotals totals = history().documentTotals(query);
        // Money taken on an account that has no ticket to list is added from onAccount, since no
        // row can show it.
        EXPECT_EQ(sum + totals.onAccount, totals.paid) << "rows and Cobrado";
        EXPECT_EQ(totals.count, found.size());
        return rows;
    };
    // Works once the order has its receipt. The numbers are looked up because the operations
    // assign them.
    const auto number = [&](const QString& order) {
        return *sql::text(db(), "SELECT number FROM receipts WHERE orderId = ?", order);
    };

    // The first day: 5,00 € in cash on an account left open, a sale of 4,00 € in cash, a write-off.
    ASSERT_FALSE(pay(account("carried", 1, 1350), 500, 0));
    ASSERT_TRUE(pay(account("first", 1, 400), 400, 0));
    // Nothing is collected on the first day for these 860, so "gone" must be missing from that
    // day's cash list and appear on the day it is recovered.
    const Receipt writtenOff =
        WriteOffOperations(*store).writeOffOrder(account("gone", 1, 860), QStringLiteral("Se marchó"));
    // Kept before the close, together with the X of the next line; after it the open day is
    // another.
    const QString firstDay = history().openBusinessDay()->id;
    const Json firstX = cash.xReport().at("methods");
    CloseDayOptions carry;
    carry.carryOpen = true;
    carry.reason = QStringLiteral("Mesa ocupada");
    advance(3600);
    cash.closeDay({}, QStringLiteral("z"), carry);

    // The second day: the rest by card, the write-off recovered in cash, a cash sale with a unit
    // refunded, and a card sale corrected to cash.
    const QString secondDay = history().openBusinessDay()->id;
    // Another hour passes after the close. This gap lets the search by dates below start half an
    // hour back and still leave out everything from the first day.
    advance(3600);
    // 1350 less the 500 already paid. The receipt is issued now, with cash from one day and card
    // from the next.
    ASSERT_TRUE(pay(QStringLiteral("carried"), 0, 850));
    WriteOffRecoveries(*store).collectWriteOff({.receiptId = writtenOff.id,
                                                .cash = 860,
                                                .tendered = 860,
                                                .operationId = QStringLiteral("recovery")});
    const Receipt sold = *pay(account("second", 2, 325), 650, 0);
    // One of the two units at 325 goes back, so the refund shows -325 in a row of its own and the
    // sale keeps its full 650.
    const Receipt refund = RefundOperations(*store).refundUnits(
        sold.id, {{0, 1}}, QStringLiteral("cash"), QStringLiteral("Frío"), QStringLiteral("refund"));
    ASSERT_TRUE(pay(account("corrected", 1, 460), 0, 460));
    // Moves 460 from card to cash within the same day, which leaves a trace under both methods.
    PaymentCorrectionOperations(*store).correctPaymentMethod(
        *sql::text(db(), "SELECT id FROM payments WHERE orderId = 'corrected'"), QStringLiteral("cash"),
        QStringLiteral("Era efectivo"), QStringLiteral("correction"));
    const Json secondX = cash.xReport().at("methods");

    const auto under = [](const QString& day, const char* method) {
        return DocumentQuery{.dayId = day, .paymentMethod = QString::fromLatin1(method)};
    };
    // The shares add up to 860 + 650 - 325 + 460 = 1645. "carried" is absent although its receipt
    // belongs to this day, because its cash came on the first.
    EXPECT_EQ(shown(under(secondDay, "cash")),
              (QMap<QString, qint64>{{number(QStringLiteral("gone")), 860},
                                     {number(QStringLiteral("second")), 650},
                                     {refund.number, -325},
                                     {number(QStringLiteral("corrected")), 460}}));
    // The corrected sale stays listed under card with 0: 460 came in by card and the correction
    // took 460 out. Money moved under the method, so the document is shown.
    EXPECT_EQ(shown(under(secondDay, "card")),
              (QMap<QString, qint64>{{number(QStringLiteral("carried")), 850},
                                     {number(QStringLiteral("corrected")), 0}}));
    // The receipt of "carried" dates from the second day, yet it is listed here with the 500 that
    // came in on the first.
    EXPECT_EQ(shown(under(firstDay, "cash")),
              (QMap<QString, qint64>{{number(QStringLiteral("carried")), 500},
                                     {number(QStringLiteral("first")), 400}}));
    EXPECT_TRUE(shown(under(firstDay, "card")).isEmpty());
    for (const char* method : {"cash", "card", "bizum"}) {
        // A method missing from the X is read as 0, so the comparison also covers methods without
        // money that day.
        EXPECT_EQ(history().documentTotals(under(firstDay, method)).paid, firstX.value(method, Json(0)))
            << method;
        EXPECT_EQ(history().documentTotals(under(secondDay, method)).paid, secondX.value(method, Json(0)))
            << method;
    }
    // By dates, and over all time, the same rule.
    EXPECT_EQ(shown({.from = clock.addSecs(-1800), .paymentMethod = QStringLiteral("card")}),
              (QMap<QString, qint64>{{number(QStringLiteral("carried")), 850},
                                     {number(QStringLiteral("corrected")), 0}}));
    // Without a period the result is the same, since no card money moved on the first day.
    EXPECT_EQ(shown({.paymentMethod = QStringLiteral("card")}),
              (QMap<QString, qint64>{{number(QStringLiteral("carried")), 850},
                                     {number(QStringLiteral("corrected")), 0}}));
    // Over both days the cash share is still the 500 paid in cash, not the 1350 of the ticket.
    EXPECT_EQ(shown({.paymentMethod = QStringLiteral("cash")}).value(number(QStringLiteral("carried"))), 500);
}

// A recovery is counted when, by whom and how it was taken, and found by its receipt.
TEST_F(DocumentHistorySearchTest, TotalsFindARecoveryByItsDayTimeEmployeeMethodAndReceipt) {
    // The seeded write-off r2 belongs to d1; the recoveries are put on d2, so that the day of the
    // debt and the day of the money differ.
    seedHistory();
    // 2,00 € of r2's 3,00 € written off on d1, taken on d2: 1,50 in cash by w1, 0,50 by card by m1.
    for (const auto& [id, method, amount, employee] :
         {std::tuple("rc1", "cash", 150, "w1"), std::tuple("rc2", "card", 50, "m1")})
        seed(db(), MoneyAdjustmentSeed{.id = QString::fromLatin1(id),
                                       .kind = QStringLiteral("writeOffRecovery"),
                                       .sourceId = QStringLiteral("r2"),
                                       .orderId = orders.value(QStringLiteral("r2")),
                                       .shiftId = QStringLiteral("s2"),
                                       .method = QString::fromLatin1(method),
                                       .amount = amount,
                                       .employeeId = QString::fromLatin1(employee),
                                       .at = at("2026-03-11T10:00:00.000Z")});
    // Compared with the seeded history, paid grows from 1800 to 2000 and recovered from 0 to 200.
    // The count stays at 8 and the written-off amount at 300.
    EXPECT_EQ(
        history().documentTotals({}),
        (DocumentTotals{
            .count = 8, .total = 2600, .paid = 2000, .writeOff = 300, .refunds = -500, .recovered = 200}));
    struct Case {
        const char* name;
        DocumentQuery query;
        qint64 recovered;
    };
    // 09:30, half an hour before both recoveries: the hour from here includes them, and a period
    // ending here does not.
    const QDateTime eleventh(QDate(2026, 3, 11), QTime(9, 30), Qt::UTC);
    // The filters look at two different things. Day, time, employee and method are those of the
    // recovery itself, while text and type are matched against the receipt that was written off.
    // "bodegas" is the customer of the delivery note issued for r2.
    const QList<Case> cases = {
        {"the day it was taken", {.dayId = QStringLiteral("d2")}, 200},
        {"not the day of the write-off", {.dayId = QStringLiteral("d1")}, 0},
        {"its time", {.from = eleventh, .to = eleventh.addSecs(3600)}, 200},
        {"another time", {.to = eleventh}, 0},
        {"the receipt's number", {.text = QStringLiteral("T-r2")}, 200},
        {"another receipt's number", {.text = QStringLiteral("T-r1")}, 0},
        {"its receipt's customer", {.text = QStringLiteral("bodegas")}, 200},
        {"write-offs", {.types = {QStringLiteral("writeOff")}}, 200},
        {"sales only", {.types = {QStringLiteral("sale")}}, 0},
        {"who took it", {.employeeId = QStringLiteral("w1")}, 150},
        {"how it was paid", {.paymentMethod = QStringLiteral("card")}, 50},
    };
    for (const Case& c : cases) {
        const DocumentTotals totals = history().documentTotals(c.query);
        EXPECT_EQ(totals.recovered, c.recovered) << c.name;
        // Counted as paid, never as a document.
        EXPECT_EQ(totals.count, qint64(ids(c.query).size())) << c.name;
    }
}

TEST_F(DocumentHistorySearchTest, PagesByKeysetLoseAndRepeatNothing) {
    seed(db(), ShiftSeed{.id = QStringLiteral("s1"), .employeeId = QStringLiteral("m1")});
    // One receipt more than the default page of 40. The last one, r40, is alone in its minute,
    // 10:20.
    for (int i = 0; i < 41; ++i) {
        // Pairs share their creation instant, so the id decides between them.
        const QString createdAt =
            QStringLiteral("2026-03-10T10:%1:00.000Z").arg(i / 2, 2, 10, QLatin1Char('0'));
        receipt(QStringLiteral("r%1").arg(i, 2, 10, QLatin1Char('0')), createdAt, QStringLiteral("s1"));
    }
    const DocumentPage first = history().searchDocuments({});
    // 40 of the 41 fit. The page ends at r01, which shares its instant with r00, the one left
    // over.
    ASSERT_EQ(first.rows.size(), 40);
    ASSERT_TRUE(first.next.has_value());
    // The cursor is the last row shown, with both its instant and its id.
    EXPECT_EQ(*first.next, (DocumentCursor{first.rows.last().createdAt, QStringLiteral("r01")}));
    // With the instant alone, r00 would be skipped or r01 repeated, because both were created at
    // 10:00.
    const DocumentPage second = history().searchDocuments({}, first.next);
    ASSERT_EQ(second.rows.size(), 1);
    EXPECT_EQ(second.rows.first().id, QStringLiteral("r00"));
    EXPECT_FALSE(second.next.has_value());

    QStringList walked;
    std::optional<DocumentCursor> cursor;
    do {
        // Pages of three cut through some of the pairs, for example between r35 and r34, so the
        // tie on the instant is met at several page borders.
        const DocumentPage page = history().searchDocuments({}, cursor, 3);
        for (const DocumentRow& found : page.rows)
            walked.append(found.id);
        cursor = page.next;
    } while (cursor);
    QStringList expected;
    for (int i = 40; i >= 0; --i)
        expected.append(QStringLiteral("r%1").arg(i, 2, 10, QLatin1Char('0')));
    EXPECT_EQ(walked, expected);

    // Exactly a page's worth leaves nothing to follow.
    const DocumentPage exact =
        history().searchDocuments({}, DocumentCursor{at("2026-03-10T10:20:00.000Z"), QStringLiteral("r40")});
    // The cursor stands on r40, which is itself left out. That leaves r39 to r00, exactly 40.
    EXPECT_EQ(exact.rows.size(), 40);
    // A full page does not by itself mean that more follows; the search has to know whether
    // another row exists.
    EXPECT_FALSE(exact.next.has_value());
    // A page size of zero is refused, since it could never move the cursor forward.
    EXPECT_THROW(history().searchDocuments({}, std::nullopt, 0), std::invalid_argument);
}

TEST_F(DocumentHistorySearchTest, StoredTextsFoldOnlyTheirAsciiCapitals) {
    seed(db(), ShiftSeed{.id = QStringLiteral("s1"), .employeeId = QStringLiteral("m1")});
    receipt(QStringLiteral("lower"), at("2026-03-10T10:00:00.000Z"), QStringLiteral("s1"), {}, 100,
            QStringLiteral("Bar élan"));
    receipt(QStringLiteral("upper"), at("2026-03-10T11:00:00.000Z"), QStringLiteral("s1"), {}, 100,
            QStringLiteral("BAR ÉLAN"));
    // The typed É becomes é, but the capital É in the stored "BAR ÉLAN" is left as it is, so only
    // the label already in small letters matches.
    EXPECT_EQ(ids({.text = QStringLiteral("ÉLAN")}), QStringList{QStringLiteral("lower")});
    // Plain letters fold on both sides, so both labels are found, the newer first.
    EXPECT_EQ(ids({.text = QStringLiteral("bar")}),
              (QStringList{QStringLiteral("upper"), QStringLiteral("lower")}));
}

// A text in a thousand documents and more is not looked up document by document: the page still
// comes newest first, and the totals count them all.
TEST_F(DocumentHistorySearchTest, ATextInThousandsOfDocumentsFindsTheSamePageAndTotals) {
    seed(db(), ShiftSeed{.id = QStringLiteral("s1"), .employeeId = QStringLiteral("m1")});
    const QDateTime first(QDate(2026, 3, 10), QTime(10, 0), Qt::UTC);
    // One second apart, so the creation instants alone decide the order, and the label numbers
    // follow it.
    for (int n = 0; n < 1200; ++n)
        receipt(QStringLiteral("r%1").arg(n, 4, 10, QLatin1Char('0')), instantText(first.addSecs(n)),
                QStringLiteral("s1"), {}, 100, QStringLiteral("Mesa %1").arg(n));
    const QStringList page = ids({.text = QStringLiteral("mesa")});
    ASSERT_EQ(page.size(), 40);
    EXPECT_EQ(page.first(), QStringLiteral("r1199"));
    // The newest 40 run from r1199 down to r1160.
    EXPECT_EQ(page.last(), QStringLiteral("r1160"));
    // "Mesa 119" itself and "Mesa 1190" to "Mesa 1199": 1 + 10 = 11.
    EXPECT_EQ(ids({.text = QStringLiteral("mesa 119")}).size(), 11);
    EXPECT_EQ(history().documentTotals({.text = QStringLiteral("mesa")}).count, 1200);
}

TEST_F(DocumentHistorySearchTest, BusinessDayPresets) {
    // With no business day in the database, both presets give no value and do not fail.
    EXPECT_FALSE(history().lastClosedBusinessDay().has_value());
    EXPECT_FALSE(history().openBusinessDay().has_value());
    seedHistory();
    // The oldest day is inserted last, so the preset must choose by time: going by insertion it
    // would return d0 where d1 is expected.
    seed(db(), BusinessDaySeed{.id = QStringLiteral("d0"),
                               .openedAt = at("2026-03-09T05:00:00.000Z"),
                               .closedAt = at("2026-03-09T23:00:00.000Z")});
    EXPECT_EQ(history().lastClosedBusinessDay()->id, QStringLiteral("d1"));
    EXPECT_EQ(history().openBusinessDay()->id, QStringLiteral("d2"));
}

} // namespace
