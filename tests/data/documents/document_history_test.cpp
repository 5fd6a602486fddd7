/*
 * Checks how DocumentHistory turns stored sales rows into the detail of a receipt, refund or
 * invoice, and how it assigns business days. The fixture fills a fresh store before each test with
 * three receipts that gather edge cases: one refunded in full, one with gaps in its frozen
 * snapshot, one partly written off. The detail test compares selected keys from a table of cases,
 * then looks at lists and linked documents, and finally changes the shift and the signed-in
 * employee, so its steps depend on their order. The second test calls the internal helpers
 * directly and moves the business-day cut-off.
 */
#include "data/documents/document_history.h"
#include "data/documents/document_history_internal.h"
#include "data/store/pos_store.h"
#include "data/store/pos_store_internal.h"
#include "data/store/sql.h"
#include "support/refusal.h"
#include "support/seeds.h"
#include "support/store_fixture.h"
#include "support/store_test.h"
#include "support/temp_database.h"

#include <QTimeZone>
#include <gtest/gtest.h>

using namespace norvan;
using namespace norvan::test;

// Local times assume TZ=Europe/Madrid, as the test run sets it.

namespace {

// Both ids are also written out as literals in the SQL, the JSON snapshots and the expected values
// below, so changing a constant alone breaks the links between rows.
const QString kShift = QStringLiteral("s1");
const QString kWaiter = QStringLiteral("w1");

// The tests count and order the rows linked to each receipt, so an extra payment, correction,
// refund or customer document here changes the sizes and positions they expect.
class DocumentHistoryTest : public StoreTest {
protected:
    // The base SetUp has to run first, because everything after it works through db() and store.
    void SetUp() override {
        StoreTest::SetUp();
        addEmployee(db(), kWaiter, StaffRole::waiter);
        seed(db(), ShiftSeed{.id = kShift,
                             .employeeId = kWaiter,
                             .openedAt = QStringLiteral("2026-03-05T09:00:00.000Z")});
        // The day is inserted after the shift, so the link is made by a separate update. That
        // update has no WHERE and therefore reaches every shift row present at this point.
        db().exec("INSERT INTO businessDays(id, dateKey, openedAt) VALUES ('d1', '2026-03-05', "
                  "'2026-03-05T09:00:00.000Z')");
        db().exec("UPDATE shifts SET dayId = 'd1'");
        // Later than the dates given to the rows below, so the seeded documents lie in the past
        // when the tests read them.
        clock = QDateTime(QDate(2026, 3, 7), QTime(12, 0), QTimeZone::utc());

        // Sold 2 + 3 units, refunded 2 of the first line and 2 + 2 of the second: more than sold.
        receipt(QStringLiteral("full"), 1000,
                R"({"employeeId": "w1", "employee": "Ana", "paid": 1000, "paymentCorrections": [{"id": "c1"}],
                    "lines": [{"name": "Caña", "quantity": 2}, {"name": "Tapa", "quantity": 3}]})",
                kShift);
        payment(QStringLiteral("p1"), QStringLiteral("full"), 1000);
        // Two corrections chain on one payment: cash to card, then card to bizum. The effective
        // method must therefore end as bizum for the whole 1000. Only c1 is listed in the
        // receipt's frozen paymentCorrections, which makes c1 "in" and c2 "out".
        correction(QStringLiteral("c1"), QStringLiteral("p1"), "cash", "card");
        correction(QStringLiteral("c2"), QStringLiteral("p1"), "card", "bizum");
        // The selection is JSON held as a string inside the snapshot, mapping a line index to the
        // units returned. The three refunds add up to -400 - 400 - 200 = -1000, which cancels the
        // receipt's total exactly.
        refund(QStringLiteral("dv1"), QStringLiteral("full"), -400,
               R"({"selection": "{\"0\": 2}", "method": "cash",
                                                                       "reason": "Roto"})");
        refund(QStringLiteral("dv2"), QStringLiteral("full"), -400, R"({"selection": "{\"1\": 2}"})");
        refund(QStringLiteral("dv3"), QStringLiteral("full"), -200, R"({"selection": "{\"1\": 2}"})");
        seed(db(), MoneyAdjustmentSeed{.id = QStringLiteral("ma1"),
                                       .sourceId = QStringLiteral("dv1"),
                                       .orderId = QStringLiteral("full"),
                                       .shiftId = kShift,
                                       .employeeId = kWaiter});

        // No paid amount, no frozen corrections, no frozen name, a shift that is not stored; issued
        // at 05:30 local time, before the cut-off.
        receipt(QStringLiteral("legacy"), 500,
                R"({"employeeId": "w1", "shiftId": "gone", "lines": [{"name": "Vino", "quantity": 1}]})", {},
                QStringLiteral("2026-03-06T04:30:00.000Z"));
        // Equal to the receipt's total, so the expected paid of 500 fits either figure and does
        // not show which one fills in for the missing amount.
        payment(QStringLiteral("p2"), QStringLiteral("legacy"), 500);
        // This receipt's snapshot has no paymentCorrections key at all, which is what marks c3 as
        // "legacy" as well as "out".
        correction(QStringLiteral("c3"), QStringLiteral("p2"), "cash", "card");
        // Two customer documents hang from the same receipt an hour apart. The receipt must list
        // both, the earlier one first, while the invoice must list only the other one as related.
        seed(db(), CustomerDocumentSeed{.id = QStringLiteral("al"),
                                        .number = QStringLiteral("AP-000001"),
                                        .kind = QStringLiteral("albaran"),
                                        .receiptId = QStringLiteral("legacy"),
                                        .employeeId = kWaiter,
                                        .createdAt = QStringLiteral("2026-03-06T10:00:00.000Z")});
        // The snapshot carries the document type but no employee name, so the detail has to take
        // the current name and say so in the text.
        seed(db(), CustomerDocumentSeed{.id = QStringLiteral("fa"),
                                        .number = QStringLiteral("FP-000001"),
                                        .receiptId = QStringLiteral("legacy"),
                                        .snapshot = QStringLiteral(R"({"documentType": "factura"})"),
                                        .employeeId = kWaiter,
                                        .createdAt = QStringLiteral("2026-03-06T11:00:00.000Z")});

        // 1.000 written off, then 400 and 700 recovered; issued by someone not on the staff list.
        receipt(QStringLiteral("unpaid"), 2000,
                R"({"employeeId": "ghost", "writeOff": 1000, "paid": 1000, "paymentCorrections": []})",
                kShift);
        payment(QStringLiteral("p3"), QStringLiteral("unpaid"), 1000);
        // The snapshot of this receipt does have a paymentCorrections list, only an empty one. So
        // c4 is "out" but not "legacy", unlike c3, where the key is missing.
        correction(QStringLiteral("c4"), QStringLiteral("p3"), "cash", "card");
        // The later recovery is seeded first, so the expected order rec1, rec2 can only come from
        // sorting, not from the order of insertion.
        recovery(QStringLiteral("rec2"), 700, QStringLiteral("2026-03-06T12:00:00.000Z"));
        recovery(QStringLiteral("rec1"), 400, QStringLiteral("2026-03-06T09:00:00.000Z"));

        // The snapshot of "full" froze the name "Ana". Giving the employee another name lets the
        // tests tell a frozen name from one looked up in the employees table.
        db().exec("UPDATE employees SET name = 'Ana María' WHERE id = 'w1'");
        signIn(*store, QStringLiteral("m1"));
    }

    // The order gets the same id as its receipt, so payments, which refer to an order, and
    // refunds, which refer to a receipt, can use one key. The snapshot is read as UTF-8 because
    // line names such as "Caña" are not ASCII. An empty shiftId leaves the receipt row without a
    // shift, whatever its snapshot says.
    void receipt(const QString& id, qint64 total, const char* snapshot, std::optional<QString> shiftId,
                 const QString& createdAt = QStringLiteral("2026-03-05T12:00:00.000Z")) {
        seed(db(), OrderSeed{.id = id, .employeeId = kWaiter, .status = QStringLiteral("paid")});
        seed(db(), ReceiptSeed{.id = id,
                               .orderId = id,
                               .number = QStringLiteral("PR-") + id,
                               .total = total,
                               .snapshot = QString::fromUtf8(snapshot),
                               .createdAt = createdAt,
                               .shiftId = std::move(shiftId)});
    }
    void payment(const QString& id, const QString& order, qint64 amount) {
        seed(db(),
             PaymentSeed{
                 .id = id, .orderId = order, .shiftId = kShift, .amount = amount, .employeeId = kWaiter});
    }
    // Only the methods and the payment are set here, so calls for the same payment should follow
    // on: the old method of one is the new method of the one before.
    void correction(const QString& id, const QString& payment, const char* from, const char* to) {
        seed(db(), PaymentCorrectionSeed{.id = id,
                                         .paymentId = payment,
                                         .oldMethod = QString::fromLatin1(from),
                                         .newMethod = QString::fromLatin1(to),
                                         .employeeId = kWaiter});
    }
    // Refund totals are passed as negative amounts. All refunds share one creation time, so their
    // expected order cannot come from the time; ids and seeding order agree, and new refunds
    // should keep it so.
    void refund(const QString& id, const QString& receiptId, qint64 total, const char* snapshot) {
        seed(db(), RefundSeed{.id = id,
                              .receiptId = receiptId,
                              .orderId = receiptId,
                              .number = QStringLiteral("DV-") + id,
                              .total = total,
                              .snapshot = QString::fromUtf8(snapshot),
                              .createdAt = QStringLiteral("2026-03-05T13:00:00.000Z")});
    }
    // Tied to the "unpaid" receipt. Amounts are positive here, unlike refund totals, and the time
    // given decides the place among the movements.
    void recovery(const QString& id, qint64 amount, const QString& at) {
        seed(db(), MoneyAdjustmentSeed{.id = id,
                                       .kind = QStringLiteral("writeOffRecovery"),
                                       .sourceId = QStringLiteral("unpaid"),
                                       .orderId = QStringLiteral("unpaid"),
                                       .shiftId = kShift,
                                       .amount = amount,
                                       .employeeId = kWaiter,
                                       .at = at});
    }
};

// The corrections of each payment as "id inDocument legacyDocument".
std::vector<std::string> corrections(const Json& detail) {
    // Flattens the corrections of all payments in the order the detail gives them, so one
    // comparison covers ids, order and both flags. The keys read here must exist in the detail, as
    // the lookups have no fallback.
    std::vector<std::string> out;
    for (const Json& payment : detail["payments"])
        for (const Json& c : payment["corrections"])
            out.push_back(c["id"].get<std::string>() + (c["inDocument"].get<bool>() ? " in" : " out") +
                          (c["legacyDocument"].get<bool>() ? " legacy" : ""));
    return out;
}

TEST_F(DocumentHistoryTest, EdgeCasesOfTheDetail) {
    // Shared by the receipt and the refund cases. closedAt is null because the shift is still open
    // when the table is checked; the shift is closed only further down.
    const Json shift = {{"id", "s1"},
                        {"openedAt", "2026-03-05T09:00:00.000Z"},
                        {"closedAt", nullptr},
                        {"employee", "Ana María"},
                        {"businessDay", "2026-03-05"}};
    const struct {
        // Shown with the key when a comparison fails, since all cases run through the same loop.
        const char* name;
        const char* id;
        Json expected; // the entries that matter to the case
    } cases[] = {
        {"refunded in full, over-refunded selection, two refunds of one line, frozen name",
         "full",
         {{"kind", "receipt"},
          {"type", "sale"},
          {"employee", "Ana"},
          {"paid", 1000},
          {"refunded", -1000},
          {"balanceAfterRefunds", 0},
          {"refundableMoney", 0},
          {"refundable",
           {{{"index", 0}, {"name", "Caña"}, {"sold", 2}, {"returned", 2}, {"remaining", 0}},
            {{"index", 1}, {"name", "Tapa"}, {"sold", 3}, {"returned", 4}, {"remaining", 0}}}},
          {"effectiveMethods", {{"bizum", 1000}}},
          {"writeOffRecovery",
           {{"original", 0}, {"recovered", 0}, {"remaining", 0}, {"movements", Json::array()}}},
          {"shift", shift},
          {"businessDay", "2026-03-05"},
          {"nextPrint", "reprint"},
          {"nextPrintCopy", true}}},
        {"no paid, legacy corrections, renamed employee, missing shift",
         "legacy",
         {{"type", "sale"},
          {"employee", "Ana María"},
          {"paid", 500},
          {"refunded", 0},
          {"balanceAfterRefunds", 500},
          {"refundableMoney", 500},
          {"refundable", {{{"index", 0}, {"name", "Vino"}, {"sold", 1}, {"returned", 0}, {"remaining", 1}}}},
          {"shift", nullptr},
          {"businessDay", "2026-03-05"},
          {"mode", "pruebas"}}},
        {"write-off recovered by 400 + 700, unknown issuer",
         "unpaid",
         {{"type", "writeOff"}, {"employee", "Sin empleado"}, {"refundableMoney", 1000}}},
        {"refund",
         "dv1",
         {{"kind", "refund"},
          {"type", "refund"},
          {"employee", "Ana María"},
          {"shift", shift},
          {"businessDay", "2026-03-05"},
          {"method", "cash"},
          {"reason", "Roto"}}},
        {"invoice without frozen issuer",
         "fa",
         {{"kind", "invoice"},
          {"type", "factura"},
          {"number", "FP-000001"},
          {"employee", "Ana María (nombre actual; el documento no lo guardaba)"},
          {"prints", Json::array()}}},
    };
    DocumentHistory history(*store);
    for (const auto& c : cases) {
        const DocumentDetail detail = history.documentDetail(QString::fromLatin1(c.id));
        // Only the listed keys are compared, so a detail may hold more. The fallback text keeps a
        // missing key apart from one that is present with null, as the "shift" of "legacy" must
        // be.
        for (const auto& [key, value] : c.expected.items())
            EXPECT_EQ(detail.map.value(key, Json("<absent>")), value) << c.name << " · " << key;
    }

    const DocumentDetail full = history.documentDetail(QStringLiteral("full"));
    EXPECT_EQ(corrections(full.map), (std::vector<std::string>{"c1 in", "c2 out"}));
    EXPECT_EQ(full.document->number, QStringLiteral("PR-full"));
    ASSERT_EQ(full.refunds.size(), 3);
    EXPECT_EQ(full.refunds[0].number, QStringLiteral("DV-dv1"));
    // The receipt itself shows the frozen "Ana", but a payment is seeded with just an employee id,
    // so its name is the current one.
    EXPECT_EQ(full.map["payments"][0]["employee"], "Ana María");

    const DocumentDetail legacy = history.documentDetail(QStringLiteral("legacy"));
    EXPECT_EQ(corrections(legacy.map), (std::vector<std::string>{"c3 out legacy"}));
    ASSERT_EQ(legacy.map["customerDocuments"].size(), 2u);
    EXPECT_EQ(legacy.map["customerDocuments"][0]["id"], "al");

    const DocumentDetail unpaid = history.documentDetail(QStringLiteral("unpaid"));
    EXPECT_EQ(corrections(unpaid.map), (std::vector<std::string>{"c4 out"}));
    const Json& recovery = unpaid.map["writeOffRecovery"];
    EXPECT_EQ(recovery["original"], 1000);
    // 400 + 700 = 1100 exceeds the 1000 written off. The recovered sum is reported in full, while
    // remaining stops at 0 rather than going to -100.
    EXPECT_EQ(recovery["recovered"], 1100);
    EXPECT_EQ(recovery["remaining"], 0);
    ASSERT_EQ(recovery["movements"].size(), 2u);
    EXPECT_EQ(recovery["movements"][0]["id"], "rec1");
    EXPECT_EQ(recovery["movements"][1]["employee"], "Ana María");

    // A refund's detail leads back to the receipt it was made from, and its own total keeps the
    // negative sign.
    const DocumentDetail refund = history.documentDetail(QStringLiteral("dv1"));
    ASSERT_TRUE(refund.original);
    EXPECT_EQ(refund.original->number, QStringLiteral("PR-full"));
    EXPECT_EQ(refund.document->total, -400);

    const DocumentDetail invoice = history.documentDetail(QStringLiteral("fa"));
    // For an invoice, document stays empty and the underlying receipt is returned in receipt, with
    // the invoice's own data under the "invoice" key of the map.
    EXPECT_FALSE(invoice.document);
    ASSERT_TRUE(invoice.receipt);
    EXPECT_EQ(invoice.receipt->number, QStringLiteral("PR-legacy"));
    EXPECT_EQ(invoice.receipt->snapshot["legacyMode"], true);
    EXPECT_EQ(invoice.map["invoice"]["id"], "fa");
    ASSERT_EQ(invoice.map["related"].size(), 1u);
    EXPECT_EQ(invoice.map["related"][0]["id"], "al");

    // A payment's method can be corrected only while its shift is open.
    EXPECT_EQ(full.map["payments"][0]["correctable"], true);
    // Closes every shift. The earlier detail in full was built while the shift was open and does
    // not change, so the document has to be read again to see the effect.
    sql::exec(db(), "UPDATE shifts SET closedAt = '2026-03-05T23:00:00.000Z'");
    EXPECT_EQ(history.documentDetail(QStringLiteral("full")).map["payments"][0]["correctable"], false);

    EXPECT_EQ(refusalOf([&] { history.documentDetail(QStringLiteral("nada")); }),
              QStringLiteral("No existe el documento."));
    // Signing in as this employee replaces the earlier session, so this check comes last: further
    // reads would be denied. It asks for a receipt that exists, so the denial cannot be mistaken
    // for a document that was not found.
    addEmployee(db(), QStringLiteral("noHistory"), StaffRole::waiter,
                QStringLiteral(R"({"history": false})"));
    signIn(*store, QStringLiteral("noHistory"));
    EXPECT_EQ(refusalOrDenial([&] { history.documentDetail(QStringLiteral("full")); }),
              QStringLiteral("PermissionDenied history"));
}

TEST_F(DocumentHistoryTest, RecoveryStateNeedsAReceiptAndBusinessDaysFollowTheCutoff) {
    // dv1 exists, but as a refund. The id must belong to a receipt, so the call is refused instead
    // of returning an empty recovery.
    EXPECT_EQ(refusalOf([&] { DocumentHistoryInternal::writeOffRecovery(db(), QStringLiteral("dv1")); }),
              QStringLiteral("El ticket no existe."));
    EXPECT_EQ(DocumentHistoryInternal::shiftInfo(db(), std::nullopt), std::nullopt);

    DocumentHistory history(*store);
    const QDateTime early(QDate(2026, 3, 6), QTime(0, 45), QTimeZone::utc()); // 01:45 local
    // At 01:45 the default cut-off has not yet passed, so the moment still counts for the previous
    // date.
    EXPECT_EQ(history.businessDayOf(early), QStringLiteral("2026-03-05"));
    setOption(db(), "businessCutoff", "90");
    // The same moment now falls after the cut-off and keeps its own date. The history object was
    // created before the option changed, so the cut-off must not be fixed at construction.
    EXPECT_EQ(history.businessDayOf(early), QStringLiteral("2026-03-06"));
}

} // namespace
