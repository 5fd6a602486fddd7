/*
 * Exercises the service report against a test store filled with business days, shifts, receipts,
 * payments and refunds. The fixture moves a simulated clock and opens and closes days through the
 * real cash operations, while most documents are written straight into the tables, so that their
 * shift, clock time and snapshot can disagree. The tests then compare totals, breakdowns and the
 * previous period with amounts worked out by hand, or with a slow second calculation that reads
 * each document whole. Steps run in date order: open a shift, sell, refund, close the day, then
 * move the clock. The same report is also read on a worker thread, where cancelling and writes
 * made meanwhile matter.
 */
#include "data/reports/reporting.h"
#include "data/store/pos_store_internal.h"

#include "data/cash/cash_operations.h"
#include "data/cash/day_report.h"
#include "data/sale/payment_operations.h"
#include "data/sale/split_operations.h"
#include "data/store/pos_store.h"
#include "data/store/sql.h"
#include "data/store/worker_read.h"
#include "domain/instant.h"
#include "support/await_task.h"
#include "support/qt_printers.h"
#include "support/refusal.h"
#include "support/seeds.h"
#include "support/store_fixture.h"
#include "support/store_test.h"
#include "support/temp_database.h"

#include <QThreadPool>
#include <gmock/gmock.h>

using namespace norvan;
using namespace norvan::test;

namespace {

// Takes extra by value and fills it in, so a caller can add members such as family or details; a
// name or total already in extra is overwritten.
Json line(const char* name, qint64 total, Json extra = Json::object()) {
    extra["name"] = name;
    extra["total"] = total;
    return extra;
}

// Holds the state that the helpers share: the order behind each receipt, the shifts of the second
// and third seeded days, and one counter that keeps generated ids apart.
class ReportingTest : public StoreTest {
protected:
    void SetUp() override {
        // Set before the base SetUp, so that a time read from the clock during it already falls on
        // 3 March 2026. The expected hours are local: 18:00 UTC counts as 19:00.
        clock = QDateTime(QDate(2026, 3, 3), QTime(18, 0), Qt::UTC);
        StoreTest::SetUp();
        // A waiter lacks the right to reports; the refusal tests sign in as this employee.
        addEmployee(db(), QStringLiteral("w1"), StaffRole::waiter);
    }

    CashOperations cash() { return CashOperations(*store); }
    // Builds a new Reporting for each call, so a test can change the store between two reports and
    // compare them.
    Json report(QDate from, QDate through) { return Reporting(*store).serviceReport(from, through); }

    // A sale receipt of a new closed account paid in cash in `paidIn`; its total is the sum of the
    // lines unless given.
    QString sale(const std::optional<QString>& shiftId, const QString& paidIn, Json lines,
                 std::optional<qint64> total = std::nullopt, const QString& createdAt = {},
                 const Json& members = Json::object()) {
        // The counter moves once per sale, and order, receipt and payment ids all derive from that
        // one value, such as acc-1, rec-1 and pay-rec-1.
        const QString order = QStringLiteral("acc-") + QString::number(++serial);
        seed(db(),
             OrderSeed{.id = order, .employeeId = QStringLiteral("m1"), .status = QStringLiteral("closed")});
        qint64 sum = 0;
        // When a total is given the lines are not read here, which lets a test pass entries that
        // are no objects or whose total is text; reading those as a number would throw.
        for (const Json& entry : lines)
            sum += total ? 0 : entry["total"].get<qint64>();
        const qint64 amount = total.value_or(sum);
        const QString id = QStringLiteral("rec-") + QString::number(serial);
        // The members are merged last and replace defaults of the same name, so a test can swap
        // the employee, the zone or even the lines for a value of another type.
        Json snapshot = {{"employee", "Ana"}, {"zone", "Salón"}, {"lines", lines}};
        snapshot.update(members);
        // The receipt keeps the shift it was given, possibly none, while the payment below goes to
        // paidIn. Keeping the two apart lets tests check which one decides the day.
        seed(db(), ReceiptSeed{.id = id,
                               .orderId = order,
                               .number = QStringLiteral("T-") + id,
                               .total = amount,
                               .snapshot = compactJson(snapshot),
                               .createdAt = createdAt.isEmpty() ? store->now() : createdAt,
                               .shiftId = shiftId});
        // The payment is stamped with the current clock even when the receipt carries an older
        // createdAt, so the two times may lie days apart.
        seed(db(), PaymentSeed{.id = QStringLiteral("pay-") + id,
                               .orderId = order,
                               .shiftId = paidIn,
                               .amount = amount,
                               .employeeId = QStringLiteral("m1"),
                               .at = store->now()});
        // Remembered for refund, which needs the order behind the receipt it gives back.
        orders.insert(id, order);
        return id;
    }

    // Writes the refund document and the money adjustment that ties it to a shift. The receipt
    // must come from sale, since its order is looked up in orders, where an unknown id gives an
    // empty text.
    void refund(const QString& receiptId, const QString& shiftId, Json lines) {
        const QString id = QStringLiteral("ref-") + QString::number(++serial);
        // The amount is that of the first line, so callers pass a single line, with a negative
        // total: -300 here appears as 300 under refunds in the report and lowers the cash by 300.
        const qint64 total = lines[0]["total"].get<qint64>();
        seed(db(), RefundSeed{.id = id,
                              .receiptId = receiptId,
                              .orderId = orders.value(receiptId),
                              .number = QStringLiteral("D-") + id,
                              .total = total,
                              .snapshot =
                                  compactJson(Json{{"employee", "Ana"}, {"zone", "Salón"}, {"lines", lines}}),
                              .createdAt = store->now()});
        seed(db(), MoneyAdjustmentSeed{.id = QStringLiteral("adj-") + id,
                                       .sourceId = id,
                                       .orderId = orders.value(receiptId),
                                       .shiftId = shiftId,
                                       .amount = total,
                                       .employeeId = QStringLiteral("m1"),
                                       .at = store->now()});
    }

    // Takes the next counter value as operation id, so that repeated closings in one test differ.
    // The counted total is 0 whatever was sold; no test here looks at the drawer difference.
    void closeDay() {
        cash().closeDay({}, QStringLiteral("z-") + QString::number(++serial),
                        {.carryOpen = false, .countedTotal = 0, .deferNextOpening = false, .reason = {}});
    }

    // Three days from 3 March 2026: the first with a sale and its partial refund, the second with a
    // Z that holds 1500 more than its lines and a receipt stored without its shift, the third open.
    void seedDays() {
        // The first day sells 300 + 500 = 800 at 18:00 UTC and gives back the 300 half an hour
        // later, which leaves 500.
        const QString first = cash().openShift(0);
        const QString drinks = sale(first, first,
                                    {line("Caña", 300, {{"family", "Bebidas"}}),
                                     line("Tapa", 500, {{"details", {{"familyName", "Cocina"}}}})});
        clock = clock.addSecs(1800);
        refund(drinks, first, Json::array({line("Caña", -300, {{"family", "Bebidas"}})}));
        closeDay();

        // A day forward less the half hour added above, so the second day opens at 18:00 UTC
        // again.
        clock = clock.addDays(1).addSecs(-1800);
        second = cash().openShift(0);
        // The lines hold 1000 and the receipt 2500, which leaves the 1500 that no line explains.
        // Json::array is spelled out because braces around one Json value may copy it instead of
        // making a list.
        sale(second, second, Json::array({line("Vino", 1000)}), 2500);
        // Stored without a shift, so its payment is what ties it to the second day.
        sale(std::nullopt, second, Json::array({line("Pan", 400, {{"family", "Cocina"}})}));
        // Stored on this day's shift and paid in it, though its clock time lies days before.
        sale(second, second, Json::array({line("Agua", 150, {{"family", "Bebidas"}})}), std::nullopt,
             QStringLiteral("2026-02-20T10:00:00.000Z"));
        // This hour is not taken back, so the third day opens at 19:00 UTC and its first sale
        // falls in the 20:00 local hour.
        clock = clock.addSecs(3600);
        closeDay();

        clock = clock.addDays(1);
        third = cash().openShift(0);
        sale(third, third, Json::array({line("Café", 600, {{"family", "Bebidas"}})}));
        // Made while the second day's shift was open, but stored on and paid in the third day's shift.
        sale(third, third, Json::array({line("Vermut", 700, {{"family", "Bebidas"}})}), std::nullopt,
             QStringLiteral("2026-03-04T18:30:00.000Z"));
    }

    QHash<QString, QString> orders;
    QString second, third;
    int serial = 0;
};

// A range with no business days still returns the complete structure: zero totals, all seven
// dimensions present but empty, and null averages, as there is nothing to divide by.
TEST_F(ReportingTest, RangeWithoutDays) {
    const Json empty = report(QDate(2026, 1, 1), QDate(2026, 1, 7));
    EXPECT_EQ(empty["from"], "2026-01-01");
    EXPECT_EQ(empty["through"], "2026-01-07");
    EXPECT_TRUE(empty["summaries"].empty());
    for (const auto& total : empty["totals"])
        EXPECT_EQ(total, 0);
    EXPECT_EQ(empty["totals"].size(), 12u);
    // Comparing the text checks the order of the dimensions too, not just that each is empty.
    EXPECT_EQ(empty["dimensions"].dump(),
              R"({"Día":{},"Hora":{},"Familia":{},"Artículo":{},"Empleado":{},"Zona":{},"Tarifa":{}})");
    EXPECT_EQ(empty["unattributed"], 0);
    EXPECT_TRUE(empty["averageTicket"].is_null());
    EXPECT_TRUE(empty["averagePerGuest"].is_null());
    EXPECT_EQ(empty["openDays"], 0);
    EXPECT_EQ(empty["change"], 0);
}

// Checks the three seeded days by hand. Closed days are summarised by their Z and the open one by
// an X, the totals add all three, and what the document lines do not explain goes into a separate
// entry of each dimension.
TEST_F(ReportingTest, DaysSumTheirZAndBreakTheirDocumentsDown) {
    seedDays();
    const Json all = report(QDate(2026, 3, 3), QDate(2026, 3, 5));
    ASSERT_EQ(all["summaries"].size(), 3u);
    EXPECT_EQ(all["summaries"][0]["kind"], "Z");
    EXPECT_EQ(all["summaries"][2]["kind"], "X");
    EXPECT_EQ(all["openDays"], 1);
    // 800 - 300, then 2500 + 400 + 150, then 600 + 700.
    EXPECT_EQ(all["totals"]["salesAfterRefunds"], 500 + 3050 + 1300);
    EXPECT_EQ(all["totals"]["refunds"], 300);
    // Six receipts, 1 + 3 + 2; the refund is not counted as a document.
    EXPECT_EQ(all["totals"]["documents"], 6);
    // The average is taken before refunds: 4850 + 300 = 5150 cents over 6 receipts.
    EXPECT_EQ(all["averageTicket"], 858); // 51,50 / 6 = 8,583
    // 30,50 € over 3 documents: 10,1667 rounds to 10,17 €.
    EXPECT_EQ(report(QDate(2026, 3, 4), QDate(2026, 3, 4))["averageTicket"], 1017);
    EXPECT_EQ(all["methods"]["cash"], 500 + 3050 + 1300);
    EXPECT_EQ(all["incidents"].dump(), R"({"refund":300})");
    // 4850 sold less the 3350 that the lines add up to.
    EXPECT_EQ(all["unattributed"], 1500);
    const Json& dimensions = all["dimensions"];
    const char* unattributed = "Histórico sin atribución (Z)";
    // The day comes from the shift, not from the clock time: Agua, dated in February, counts on 4
    // March (1000 + 400 + 150), and Vermut, dated 4 March, counts on 5 March (600 + 700).
    EXPECT_EQ(dimensions["Día"],
              (Json{{"2026-03-03", 500}, {"2026-03-04", 1550}, {"2026-03-05", 1300}, {unattributed, 1500}}));
    // Caña was sold and refunded for the same amount and stays listed with 0 rather than
    // disappearing.
    EXPECT_EQ(dimensions["Artículo"], (Json{{"Caña", 0},
                                            {"Tapa", 500},
                                            {"Vino", 1000},
                                            {"Pan", 400},
                                            {"Agua", 150},
                                            {"Café", 600},
                                            {"Vermut", 700},
                                            {unattributed, 1500}}));
    // Bebidas is 300 - 300 + 150 + 600 + 700 and Cocina is 500 + 400. Tapa gets its family from
    // its details and Pan from its own member, while Vino has neither.
    EXPECT_EQ(
        dimensions["Familia"],
        (Json{{"Bebidas", 1450}, {"Cocina", 900}, {"Histórico sin familia", 1000}, {unattributed, 1500}}));
    // Local hours: the refund at 19:30 lowers the 19:00 sale it refunds; the old receipt keeps its hour.
    EXPECT_EQ(dimensions["Hora"],
              (Json{{"19:00", 2600}, {"11:00", 150}, {"20:00", 600}, {unattributed, 1500}}));
    // The 1500 beyond the lines belongs to no employee or tariff, so these entries stop at 3350.
    EXPECT_EQ(dimensions["Empleado"]["Ana"], 4850 - 1500);
    EXPECT_EQ(dimensions["Tarifa"]["Histórico sin tarifa"], 4850 - 1500);

    const Json secondDay = report(QDate(2026, 3, 4), QDate(2026, 3, 4));
    EXPECT_EQ(secondDay["dimensions"]["Artículo"],
              (Json{{"Vino", 1000}, {"Pan", 400}, {"Agua", 150}, {unattributed, 1500}}));

    // Closing the third day turns its X into a Z. Totals and breakdown must stay the same, and the
    // summaries of the days already closed must not move.
    closeDay();
    const Json later = report(QDate(2026, 3, 3), QDate(2026, 3, 5));
    EXPECT_EQ(later["openDays"], 0);
    EXPECT_EQ(later["summaries"][0], all["summaries"][0]);
    EXPECT_EQ(later["summaries"][1], all["summaries"][1]);
    EXPECT_EQ(later["dimensions"], all["dimensions"]);
    EXPECT_EQ(later["totals"], all["totals"]);
}

// A part split off a Salón table counts in the Salón zone, on a closed day (read from its documents)
// and on the open one (from its X) alike.
TEST_F(ReportingTest, APartSplitOffATableCountsInTheTablesZone) {
    db().exec("INSERT INTO rooms(id, name, tariff, tariffId) VALUES ('salon', 'Salón', 'salon', 'salon')");
    db().exec(
        "INSERT INTO diningTables(id, roomId, name, x, y, seats) VALUES ('t1', 'salon', 'M1', 0, 0, 4)");
    addProduct(db(), QStringLiteral("p"));
    // An order of 3 units at 200 gives one unit to a new part. The part is paid with 200 and the
    // rest with 400, so each day brings in 600; the split must come first, or those amounts would
    // not match.
    const auto chargeInTwo = [&](const QString& order) {
        seed(db(), OrderSeed{.id = order, .employeeId = QStringLiteral("m1"), .label = QStringLiteral("M1")});
        // The table is what leads to the room, and so to the zone, which the split part must
        // share.
        sql::exec(db(), "UPDATE orders SET tableId = 't1' WHERE id = ?", order);
        seed(db(), LineSeed{.id = order + QStringLiteral("-line"),
                            .orderId = order,
                            .quantity = 3,
                            .sent = 3,
                            .unitCents = 200});
        const QString part = SplitOperations(*store).splitUnits(order, {{order + QStringLiteral("-line"), 1}},
                                                                QStringLiteral("split-") + order);
        PaymentOperations(*store).pay(part, QStringLiteral("pay-") + part, 200, 0, 200);
        PaymentOperations(*store).pay(order, QStringLiteral("pay-") + order, 400, 0, 400);
    };
    cash().openShift(0);
    chargeInTwo(QStringLiteral("first"));
    closeDay();
    clock = clock.addDays(1);
    cash().openShift(0);
    chargeInTwo(QStringLiteral("second"));

    // Two days of 600. The whole object is compared, so a part counted under another zone would
    // show up as a second entry and fail the test.
    EXPECT_EQ(report(QDate(2026, 3, 3), QDate(2026, 3, 4))["dimensions"]["Zona"], (Json{{"Salón", 1200}}));
}

// The worker version must return what the direct call returns, including a sale written between
// its reading and its final result.
TEST_F(ReportingTest, OnAWorkerTheReportIsTheSameAndAWriteMeanwhileIsRead) {
    seedDays();
    // Shared ownership lets the test and the reading hold the same flag, whichever of them ends
    // first.
    const auto stop = std::make_shared<std::atomic_bool>(false);
    QCoro::Task<Json> reading =
        Reporting(*store).serviceReportOnWorker(QDate(2026, 3, 3), QDate(2026, 3, 5), stop);
    // Written after the worker has read, before the report is put together.
    databaseWorkers().waitForDone();
    // Waiting for the pool blocks this thread, so the sale lands after the worker is done and
    // before awaitTask lets the reading finish. The 200 must still appear, both in the totals and
    // under its article.
    sale(third, third, Json::array({line("Té", 200, {{"family", "Bebidas"}})}));
    const Json onWorker = awaitTask(std::move(reading));
    EXPECT_EQ(onWorker, report(QDate(2026, 3, 3), QDate(2026, 3, 5)));
    EXPECT_EQ(onWorker["totals"]["salesAfterRefunds"], 4850 + 200);
    EXPECT_EQ(onWorker["dimensions"]["Artículo"]["Té"], 200);
}

// Covers the three ways a worker reading ends without a report: a reversed range, a raised stop
// flag and a missing permission. Each must reach the waiting caller as the expected text.
TEST_F(ReportingTest, OnAWorkerRefusalsAndAStopEndTheReading) {
    const auto stop = std::make_shared<std::atomic_bool>(false);
    const auto failure = [&](QDate from, QDate through) {
        return refusalOrDenial(
            [&] { awaitTask(Reporting(*store).serviceReportOnWorker(from, through, stop)); });
    };
    EXPECT_EQ(failure(QDate(2026, 3, 5), QDate(2026, 3, 4)),
              QStringLiteral("La fecha final debe ser posterior a la inicial."));
    // Raised before the reading starts, so the result does not depend on timing. It is lowered
    // again below, so that the last case meets the permission check and not the cancellation.
    stop->store(true);
    EXPECT_EQ(failure(QDate(2026, 3, 3), QDate(2026, 3, 5)), QStringLiteral("Consulta cancelada."));
    stop->store(false);
    // Signing in changes the user for the rest of the test, so this case comes last.
    signIn(*store, QStringLiteral("w1"));
    EXPECT_EQ(failure(QDate(2026, 3, 4), QDate(2026, 3, 4)), QStringLiteral("PermissionDenied reports"));
}

// The direct call must refuse with the same texts as the worker version.
TEST_F(ReportingTest, RefusesReversedRangesAndStaffWithoutReports) {
    EXPECT_EQ(refusalOrDenial([&] { report(QDate(2026, 3, 5), QDate(2026, 3, 4)); }),
              QStringLiteral("La fecha final debe ser posterior a la inicial."));
    signIn(*store, QStringLiteral("w1"));
    EXPECT_EQ(refusalOrDenial([&] { report(QDate(2026, 3, 4), QDate(2026, 3, 4)); }),
              QStringLiteral("PermissionDenied reports"));
}

// The earlier period has as many dates as the one asked for and ends the day before it begins. Its
// total comes from the closed days, whose number is reported as well.
TEST_F(ReportingTest, ComparesWithTheClosedDaysOfThePeriodBefore) {
    // One closed day per date from 16 March to 30 March, each selling its day of the month in
    // cents, and an open day on 31 March.
    for (int day = 16; day <= 31; ++day) {
        const QString key = QStringLiteral("2026-03-%1").arg(day);
        // The open day gets neither a closing time nor a Z, so it has no total to offer.
        const bool open = day == 31;
        seed(db(), BusinessDaySeed{.id = key,
                                   .dateKey = key,
                                   .closedAt = open ? std::nullopt
                                                    : std::optional(key + QStringLiteral("T23:00:00.000Z"))});
        // The days have no shifts or receipts, so the amount in the Z snapshot is the sole source
        // of their sales. One key serves as id, operation, day and number.
        if (!open)
            sql::exec(db(),
                      "INSERT INTO dayClosures(id, operationId, dayId, number, snapshot, employeeId, at) "
                      "VALUES (?1, ?1, ?1, ?1, ?2, 'm1', '')",
                      key, compactJson(Json{{"salesAfterRefunds", day}}));
    }
    // Seven closed days of 100 each. 25 October 2026 is the last Sunday of the month, when Central
    // European clocks go back, so this week is seven dates but not 168 hours.
    for (int day = 19; day <= 25; ++day) {
        const QString key = QStringLiteral("2026-10-%1").arg(day);
        seed(db(),
             BusinessDaySeed{.id = key, .dateKey = key, .closedAt = key + QStringLiteral("T23:00:00.000Z")});
        sql::exec(db(),
                  "INSERT INTO dayClosures(id, operationId, dayId, number, snapshot, employeeId, at) "
                  "VALUES (?1, ?1, ?1, ?1, ?2, 'm1', '')",
                  key, compactJson(Json{{"salesAfterRefunds", 100}}));
    }
    struct Case {
        QDate from, through;
        qint64 previousTotal, previousClosedDays;
    };
    // For example, 24 to 30 March is seven dates, so it is compared with 17 to 23 March: 140 cents
    // over 7 closed days.
    const QList<Case> cases = {
        {QDate(2026, 3, 30), QDate(2026, 3, 30), 29, 1},
        {QDate(2026, 3, 24), QDate(2026, 3, 30), 17 + 18 + 19 + 20 + 21 + 22 + 23, 7},
        {QDate(2026, 10, 26), QDate(2026, 11, 1), 700, 7},
        // The week before 1 April holds the open 31 March, which does not count.
        {QDate(2026, 4, 1), QDate(2026, 4, 7), 25 + 26 + 27 + 28 + 29 + 30, 6},
    };
    for (const Case& c : cases) {
        const Json result = report(c.from, c.through);
        EXPECT_EQ(result["previousTotal"], c.previousTotal) << c.from.toString(Qt::ISODate).toStdString();
        EXPECT_EQ(result["previousClosedDays"], c.previousClosedDays)
            << c.from.toString(Qt::ISODate).toStdString();
        // The change is negative when the period sold less: nothing is stored from 26 October to 1
        // November, so it is 0 - 700 = -700.
        EXPECT_EQ(result["change"], result["totals"]["salesAfterRefunds"].get<qint64>() - c.previousTotal);
    }
}

// The dimensions as the report defines them, by brute force: every payment, adjustment, receipt
// and refund of the file read, each snapshot parsed whole and broken down on its own.
Json wholeHistoryDimensions(SQLite::Database& db, const QDate& from, const QDate& through,
                            qint64 salesAfterRefunds) {
    // Holds just the shifts of the range, so it also serves as the filter: a document whose shift
    // is not in it is skipped.
    QHash<QString, QString> dayOfShift;
    for (const Row& shift : sql::rows(db,
                                      "SELECT s.id, b.dateKey FROM shifts s JOIN businessDays b "
                                      "ON b.id = s.dayId WHERE b.dateKey BETWEEN ? AND ?",
                                      from.toString(Qt::ISODate), through.toString(Qt::ISODate)))
        dayOfShift.insert(rowText(shift, "id"), rowText(shift, "dateKey"));
    // Later rows overwrite earlier ones, so an order paid in several shifts ends up with the shift
    // of its last payment.
    QHash<QString, QString> lastPaymentShift;
    for (const Row& payment : sql::rows(db, "SELECT orderId, shiftId FROM payments ORDER BY at, rowid"))
        lastPaymentShift.insert(rowText(payment, "orderId"), rowText(payment, "shiftId"));
    // A refund's shift is taken from its money adjustment, found by the refund id.
    QHash<QString, QString> refundShift;
    for (const Row& adjustment :
         sql::rows(db, "SELECT sourceId, shiftId FROM moneyAdjustments WHERE kind = 'refund'"))
        refundShift.insert(rowText(adjustment, "sourceId"), rowText(adjustment, "shiftId"));
    // Shifts outside the range are loaded too, so that a receipt belonging to one of them is
    // recognised as such and left out.
    const QList<Row> shifts = sql::rows(db, "SELECT * FROM shifts ORDER BY rowid");

    Json dimensions = Json::object();
    // Summed over the day dimension alone. Each dimension splits the same cents, so adding all of
    // them would count every line several times.
    qint64 attributed = 0;
    const auto add = [&](const Row& document, const QString& shift) {
        if (!dayOfShift.contains(shift))
            return;
        Json snapshot = parseJson(rowText(document, "snapshot"));
        // The time of the row replaces any in the snapshot, so the hour is that of the stored
        // document.
        snapshot["createdAt"] = rowText(document, "createdAt");
        // Each document is broken down alone and then added up, so nothing depends on how the
        // report groups or reads them.
        const Json lines = closedDayDimensions({snapshot}, dayOfShift.value(shift));
        for (const auto& [name, values] : lines.items()) {
            for (const auto& [value, cents] : values.items()) {
                Json& slot = dimensions[name][value];
                slot = (slot.is_null() ? 0 : slot.get<qint64>()) + cents.get<qint64>();
                if (name == "Día")
                    attributed += cents.get<qint64>();
            }
            if (!dimensions.contains(name))
                dimensions[name] = Json::object();
        }
    };
    for (const Row& receipt : sql::rows(db, "SELECT * FROM receipts ORDER BY rowid")) {
        // The shift is found in three steps: the one stored on the receipt, else that of the
        // order's last payment, else one that was open at the receipt's clock time.
        QString shift = rowTextOr(receipt, "shiftId");
        if (shift.isEmpty())
            shift = lastPaymentShift.value(rowText(receipt, "orderId"));
        if (shift.isEmpty()) {
            // The times are texts in one ISO format, so comparing them as text compares moments.
            // Both ends count, an open shift has no upper end, and as the loop does not stop, the
            // last matching shift wins.
            for (const Row& candidate : shifts) {
                const QString createdAt = rowText(receipt, "createdAt");
                if (rowText(candidate, "openedAt") <= createdAt &&
                    (rowIsNull(candidate, "closedAt") || rowText(candidate, "closedAt") >= createdAt))
                    shift = rowText(candidate, "id");
            }
        }
        add(receipt, shift);
    }
    // Refunds follow all receipts, since the order in which values first appear is part of the
    // comparison. One without an adjustment gets an empty shift and is skipped.
    for (const Row& refund : sql::rows(db, "SELECT * FROM refunds ORDER BY rowid"))
        add(refund, refundShift.value(rowText(refund, "id")));
    Json ordered = Json::object();
    for (const char* name : {"Día", "Hora", "Familia", "Artículo", "Empleado", "Zona", "Tarifa"}) {
        ordered[name] = dimensions.contains(name) ? dimensions[name] : Json::object();
        // What the lines do not explain is added last and to every dimension, and just when there
        // is a difference: 4850 - 3350 gives 1500 for the seeded days. It is negative when the
        // lines exceed the sales.
        if (salesAfterRefunds != attributed)
            ordered[name]["Histórico sin atribución (Z)"] = salesAfterRefunds - attributed;
    }
    return ordered;
}

// A month of days closed by their Z and an open one, with snapshots of every shape the history
// may hold: the report's breakdown agrees, value by value and in order, with the brute force.
TEST_F(ReportingTest, DimensionsAgreeWithEveryDocumentReadWhole) {
    // Lines with members of unexpected types: a number or null as name, a fraction or text as
    // total, a bare number instead of a line, and details that are no object.
    const Json oddLines = Json::array({
        line("Caña \"doble\" \u00e9", 410,
             {{"details", {{"familyName", "Bebidas"}, {"tariffName", "Terraza"}}}}),
        Json{{"name", 42}, {"total", 250.9}, {"details", {{"tariffId", 7}}}},
        Json{{"name", nullptr}, {"total", "300"}, {"family", true}, {"details", "sin detalle"}},
        Json(5),
        line("Pincho", -120, {{"details", Json::array()}, {"family", Json{{"a", 1}}}}),
    });
    // Day 0 is 3 March and day 30 is 2 April, the one left open.
    for (int day = 0; day <= 30; ++day) {
        const QString shift = cash().openShift(0);
        // The price grows by a cent a day, so an amount taken from the wrong day would change the
        // result.
        sale(shift, shift, {line("Café", 150 + day, {{"family", "Bebidas"}}), line("Tostada", 300)});
        // Has no stored shift, so its payment places it; its zone is a number instead of text.
        const QString paidLater = sale(
            std::nullopt, shift, Json::array({line("Menú", 1200, {{"details", {{"familyName", "Cocina"}}}})}),
            std::nullopt, {}, {{"tariff", "salon"}, {"zone", 3}});
        clock = clock.addSecs(40 * 60);
        // The total of 900 is given because these lines cannot be summed by sale. Odd days lack an
        // employee and name a tariff label, even days carry just a tariff id.
        sale(shift, shift, oddLines, 900, {},
             day % 2 ? Json{{"employee", nullptr}, {"tariffLabel", "Barra"}} : Json{{"tariffId", "t1"}});
        if (day % 3 == 0) {
            // The merged member replaces the empty list, so the snapshot holds an object where
            // lines are expected while the receipt still totals 100.
            sale(shift, shift, Json::array(), 100, {}, {{"lines", Json{{"a", 1}}}});
            refund(paidLater, shift,
                   Json::array({line("Menú", -1200, {{"details", {{"familyName", "Cocina"}}}})}));
        }
        if (day % 7 == 0) {
            // Made before shifts were stored and never paid here: the clock decides.
            seed(db(), OrderSeed{.id = QStringLiteral("acc-old-%1").arg(day),
                                 .employeeId = QStringLiteral("m1"),
                                 .status = QStringLiteral("closed")});
            // With neither a shift nor a payment, the receipt is placed by its time, 18:40 UTC,
            // inside the shift opened at 18:00 that day.
            seed(db(), ReceiptSeed{.id = QStringLiteral("old-%1").arg(day),
                                   .orderId = QStringLiteral("acc-old-%1").arg(day),
                                   .number = QStringLiteral("V-%1").arg(day),
                                   .total = 700,
                                   .snapshot = compactJson(Json{{"lines", {line("Vermut", 700)}}}),
                                   .createdAt = store->now(),
                                   .shiftId = std::nullopt});
        }
        if (day < 30)
            closeDay();
        // Takes back the 40 minutes, so each shift opens at 18:00 UTC.
        clock = clock.addDays(1).addSecs(-40 * 60);
    }
    // The whole month with its open day, a closed week, a single closed day, and the open day
    // alone.
    for (const auto& [from, through] :
         {std::pair(QDate(2026, 3, 3), QDate(2026, 4, 2)), std::pair(QDate(2026, 3, 10), QDate(2026, 3, 16)),
          std::pair(QDate(2026, 3, 21), QDate(2026, 3, 21)),
          std::pair(QDate(2026, 4, 2), QDate(2026, 4, 2))}) {
        const Json result = report(from, through);
        // The sales come from the report itself, so this test checks how they are divided and not
        // the total.
        const qint64 sales = result["totals"]["salesAfterRefunds"].get<qint64>();
        EXPECT_EQ(result["dimensions"], wholeHistoryDimensions(db(), from, through, sales))
            << from.toString(Qt::ISODate).toStdString();
        const Json& unattributed = result["dimensions"]["Día"]["Histórico sin atribución (Z)"];
        EXPECT_EQ(result["unattributed"], unattributed.is_null() ? Json(0) : unattributed);
    }
}

// Every receipt stored on its shift, as in a database begun with shifts on receipts: each is found
// through its shift, wherever its clock time or its account's payments lie.
TEST_F(ReportingTest, ReceiptsStoredOnTheirShiftsAreReadThroughThem) {
    const QString first = cash().openShift(0);
    const QString beer = sale(first, first, Json::array({line("Caña", 300), line("Tapa", 500)}));
    sale(first, first, Json::array({line("Agua", 150)}), std::nullopt,
         QStringLiteral("2026-02-20T10:00:00.000Z"));
    clock = clock.addSecs(1800);
    refund(beer, first, Json::array({line("Caña", -300)}));
    // Kept before the clock moves on, to give a later receipt a time within the first shift.
    const QString firstEvening = store->now();
    closeDay();
    clock = clock.addDays(1);
    const QString second = cash().openShift(0);
    sale(second, second, Json::array({line("Vino", 1000)}));
    // Paid before the Z, closed on the next day's shift.
    sale(second, first, Json::array({line("Vermut", 700)}), std::nullopt, firstEvening);
    closeDay();

    // Vermut was paid in the first shift and bears a time from it, yet counts on 4 March, because
    // the shift stored on the receipt comes before both.
    EXPECT_EQ(report(QDate(2026, 3, 4), QDate(2026, 3, 4))["dimensions"]["Artículo"],
              (Json{{"Vino", 1000}, {"Vermut", 700}}));
    for (const auto& [from, through] :
         {std::pair(QDate(2026, 3, 3), QDate(2026, 3, 3)), std::pair(QDate(2026, 3, 4), QDate(2026, 3, 4)),
          std::pair(QDate(2026, 3, 3), QDate(2026, 3, 4))}) {
        const Json result = report(from, through);
        EXPECT_EQ(
            result["dimensions"],
            wholeHistoryDimensions(db(), from, through, result["totals"]["salesAfterRefunds"].get<qint64>()))
            << from.toString(Qt::ISODate).toStdString();
    }
}

// Snapshots as a restored or hand-mended file may hold them: spaced, escaped, nested deeper than
// any the program writes. Each reads as the whole parsed snapshot does; one that is not a JSON
// object stops the report.
TEST_F(ReportingTest, SnapshotsOfAnyShapeReadAsParsedWholeAndBrokenOnesStopTheReport) {
    const QString shift = cash().openShift(0);
    // Stores the snapshot text exactly as given, without passing it through a JSON writer that
    // would tidy it. No payment is added, so the receipt must name its shift.
    const auto stored = [&](const QString& text, const QString& in, const QString& at) {
        const QString id = QStringLiteral("hand-") + QString::number(++serial);
        seed(db(),
             OrderSeed{.id = id, .employeeId = QStringLiteral("m1"), .status = QStringLiteral("closed")});
        seed(db(), ReceiptSeed{.id = id,
                               .orderId = id,
                               .number = QStringLiteral("H-") + id,
                               .total = 0,
                               .snapshot = text,
                               .createdAt = at,
                               .shiftId = in});
    };
    // Eighty lists inside one another, closed again in balance, so the text remains valid JSON.
    const QString deep = QString(80, QLatin1Char('[')) + QString(80, QLatin1Char(']'));
    for (const QString& text : {
             // Valid JSON in an unusual form: the escaped name reads as Ca"ña"/ and the total 3e2
             // is 300. Details hold members the report has no use for, and some entries of the
             // list are not lines.
             QStringLiteral(
                 " { \"employee\" : \"Ana\\u00e9\" ,\n\t\"zone\":null, \"tariff\": 3 , \"lines\" : [ "
                 "{ \"name\" : \"Ca\\\"\\u00f1a\\\"\\/\" , \"total\" : 3e2 , \"details\" : "
                 "{ \"familyName\" : \"Bebidas\", \"x\" : [ true , false , null , -0.5E-3 ] } } , 7 , "
                 "[ ] , { \"total\" : -120 , \"family\" : { \"a\" : [ 1 ] } } ] } "),
             QStringLiteral("{\"lines\":[{\"name\":\"Hondo\",\"total\":50,\"details\":{\"n\":%1,"
                            "\"tariffName\":\"Terraza\"}}]}")
                 .arg(deep),
             QStringLiteral("{\"employee\":{\"id\":\"e1\"},\"lines\":{\"name\":\"no es lista\"}}"),
             QStringLiteral("{}"),
         })
        stored(text, shift, store->now());
    const QDate today = clock.date();
    const Json result = report(today, today);
    EXPECT_EQ(
        result["dimensions"],
        wholeHistoryDimensions(db(), today, today, result["totals"]["salesAfterRefunds"].get<qint64>()));
    // The tariff name stands after the deep member, so it is found only if the nested lists are
    // passed over correctly to their end.
    EXPECT_EQ(result["dimensions"]["Artículo"]["Hondo"], 50);
    EXPECT_EQ(result["dimensions"]["Tarifa"]["Terraza"], 50);

    // Each on a day of its own, a month later.
    QDate day = today.addMonths(1);
    // The first is valid JSON but a list at the top; the others are not valid: text after the end,
    // a raw control character in a string, a number with a leading zero, and an object cut short.
    for (const QString& broken :
         {QStringLiteral("[{\"lines\":[]}]"), QStringLiteral("{\"lines\":[]} x"),
          QStringLiteral("{\"lines\":[{\"name\":\"a\u0001\"}]}"),
          QStringLiteral("{\"lines\":[{\"total\":01}]}"), QStringLiteral("{\"lines\":[")}) {
        // Moves on before use, so the first broken receipt is on 4 April. With one per day, each
        // failure can come from no other broken text.
        day = day.addDays(1);
        const QString key = day.toString(Qt::ISODate);
        seed(db(), BusinessDaySeed{.id = QStringLiteral("bd-") + key,
                                   .dateKey = key,
                                   .openedAt = key + QStringLiteral("T05:00:00.000Z"),
                                   .closedAt = key + QStringLiteral("T23:00:00.000Z")});
        // Tied to the day seeded above, so that the receipt, which names this shift, is reached
        // when that date is reported.
        seed(db(), ShiftSeed{.id = QStringLiteral("s-") + key,
                             .employeeId = QStringLiteral("m1"),
                             .openedAt = key + QStringLiteral("T05:00:00.000Z"),
                             .dayId = QStringLiteral("bd-") + key,
                             .closedAt = key + QStringLiteral("T23:00:00.000Z")});
        // Closed by its Z, so that only the breakdown reads the receipt.
        sql::exec(db(),
                  "INSERT INTO dayClosures(id, operationId, dayId, number, snapshot, employeeId, at) "
                  "VALUES (?1, ?1, ?2, ?1, '{}', 'm1', '')",
                  QStringLiteral("z-") + key, QStringLiteral("bd-") + key);
        stored(broken, QStringLiteral("s-") + key, key + QStringLiteral("T12:00:00.000Z"));
        // Any standard exception will do; what matters is that a broken snapshot is not silently
        // left out of the figures.
        EXPECT_THROW(report(day, day), std::exception) << broken.toStdString();
    }
}

} // namespace
