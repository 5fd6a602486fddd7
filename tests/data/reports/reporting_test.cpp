#include "data/reports/reporting.h"
#include "data/store/pos_store_internal.h"

#include "data/cash/cash_operations.h"
#include "data/store/pos_store.h"
#include "data/store/sql.h"
#include "domain/instant.h"
#include "support/qt_printers.h"
#include "support/refusal.h"
#include "support/seeds.h"
#include "support/store_fixture.h"
#include "support/temp_database.h"

#include <gmock/gmock.h>

using namespace norvan;
using namespace norvan::test;

namespace {

Json line(const char* name, qint64 total, Json extra = Json::object()) {
    extra["name"] = name;
    extra["total"] = total;
    return extra;
}

class ReportingTest : public testing::Test {
protected:
    void SetUp() override {
        store = PosStore::open(temp.path());
        store->setTimeSource([this] { return clock; });
        addEmployee(db(), QStringLiteral("m1"), StaffRole::manager);
        addEmployee(db(), QStringLiteral("w1"), StaffRole::waiter);
        signIn(*store, QStringLiteral("m1"));
    }

    SQLite::Database& db() { return internal(*store).database(); }
    CashOperations cash() { return CashOperations(*store); }
    Json report(QDate from, QDate through) { return Reporting(*store).serviceReport(from, through); }

    // A sale receipt of a new closed account paid in cash in `paidIn`; its total is the sum of the
    // lines unless given.
    QString sale(const std::optional<QString>& shiftId, const QString& paidIn, Json lines,
                 std::optional<qint64> total = std::nullopt, const QString& createdAt = {}) {
        const QString order = QStringLiteral("acc-") + QString::number(++serial);
        seed(db(),
             OrderSeed{.id = order, .employeeId = QStringLiteral("m1"), .status = QStringLiteral("closed")});
        qint64 sum = 0;
        for (const Json& entry : lines)
            sum += entry["total"].get<qint64>();
        const qint64 amount = total.value_or(sum);
        const QString id = QStringLiteral("rec-") + QString::number(serial);
        seed(db(), ReceiptSeed{.id = id,
                               .orderId = order,
                               .number = QStringLiteral("T-") + id,
                               .total = amount,
                               .snapshot = compactJson(
                                   Json{{"employee", "Ana"}, {"zone", "Salón"}, {"lines", lines}}),
                               .createdAt = createdAt.isEmpty() ? store->now() : createdAt,
                               .shiftId = shiftId});
        seed(db(), PaymentSeed{.id = QStringLiteral("pay-") + id,
                               .orderId = order,
                               .shiftId = paidIn,
                               .amount = amount,
                               .employeeId = QStringLiteral("m1"),
                               .at = store->now()});
        orders.insert(id, order);
        return id;
    }

    void refund(const QString& receiptId, const QString& shiftId, Json lines) {
        const QString id = QStringLiteral("ref-") + QString::number(++serial);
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

    void closeDay() {
        cash().closeDay({}, QStringLiteral("z-") + QString::number(++serial),
                        {.carryOpen = false, .countedTotal = 0, .deferNextOpening = false, .reason = {}});
    }

    // Three days from 3 March 2026: the first with a sale and its partial refund, the second with a
    // Z that holds 1500 more than its lines and a receipt stored without its shift, the third open.
    void seedDays() {
        const QString first = cash().openShift(0);
        const QString drinks = sale(first, first,
                                    {line("Caña", 300, {{"family", "Bebidas"}}),
                                     line("Tapa", 500, {{"details", {{"familyName", "Cocina"}}}})});
        clock = clock.addSecs(1800);
        refund(drinks, first, {line("Caña", -300, {{"family", "Bebidas"}})});
        closeDay();

        clock = clock.addDays(1).addSecs(-1800);
        second = cash().openShift(0);
        sale(second, second, {line("Vino", 1000)}, 2500);
        sale(std::nullopt, second, {line("Pan", 400, {{"family", "Cocina"}})});
        // Stored on this day's shift and paid in it, though its clock time lies days before.
        sale(second, second, {line("Agua", 150, {{"family", "Bebidas"}})}, std::nullopt,
             QStringLiteral("2026-02-20T10:00:00.000Z"));
        clock = clock.addSecs(3600);
        closeDay();

        clock = clock.addDays(1);
        third = cash().openShift(0);
        sale(third, third, {line("Café", 600, {{"family", "Bebidas"}})});
        // Made while the second day's shift was open, but stored on and paid in the third day's shift.
        sale(third, third, {line("Vermut", 700, {{"family", "Bebidas"}})}, std::nullopt,
             QStringLiteral("2026-03-04T18:30:00.000Z"));
    }

    TempDatabase temp;
    std::unique_ptr<PosStore> store;
    QDateTime clock = QDateTime(QDate(2026, 3, 3), QTime(18, 0), Qt::UTC);
    QHash<QString, QString> orders;
    QString second, third;
    int serial = 0;
};

TEST_F(ReportingTest, RangeWithoutDays) {
    const Json empty = report(QDate(2026, 1, 1), QDate(2026, 1, 7));
    EXPECT_EQ(empty["from"], "2026-01-01");
    EXPECT_EQ(empty["through"], "2026-01-07");
    EXPECT_TRUE(empty["summaries"].empty());
    for (const auto& total : empty["totals"])
        EXPECT_EQ(total, 0);
    EXPECT_EQ(empty["totals"].size(), 12u);
    EXPECT_EQ(empty["dimensions"].dump(),
              R"({"Día":{},"Hora":{},"Familia":{},"Artículo":{},"Empleado":{},"Zona":{},"Tarifa":{}})");
    EXPECT_EQ(empty["unattributed"], 0);
    EXPECT_TRUE(empty["averageTicket"].is_null());
    EXPECT_TRUE(empty["averagePerGuest"].is_null());
    EXPECT_EQ(empty["openDays"], 0);
    EXPECT_EQ(empty["change"], 0);
}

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
    EXPECT_EQ(all["totals"]["documents"], 6);
    EXPECT_EQ(all["averageTicket"], (800 + 3050 + 1300) / 6);
    EXPECT_EQ(all["methods"]["cash"], 500 + 3050 + 1300);
    EXPECT_EQ(all["incidents"].dump(), R"({"refund":300})");
    EXPECT_EQ(all["unattributed"], 1500);
    const Json& dimensions = all["dimensions"];
    const char* unattributed = "Histórico sin atribución (Z)";
    EXPECT_EQ(dimensions["Día"],
              (Json{{"2026-03-03", 500}, {"2026-03-04", 1550}, {"2026-03-05", 1300}, {unattributed, 1500}}));
    EXPECT_EQ(dimensions["Artículo"], (Json{{"Caña", 0},
                                            {"Tapa", 500},
                                            {"Vino", 1000},
                                            {"Pan", 400},
                                            {"Agua", 150},
                                            {"Café", 600},
                                            {"Vermut", 700},
                                            {unattributed, 1500}}));
    EXPECT_EQ(
        dimensions["Familia"],
        (Json{{"Bebidas", 1450}, {"Cocina", 900}, {"Histórico sin familia", 1000}, {unattributed, 1500}}));
    // Local hours: the refund at 19:30 lowers the 19:00 sale it refunds; the old receipt keeps its hour.
    EXPECT_EQ(dimensions["Hora"],
              (Json{{"19:00", 2600}, {"11:00", 150}, {"20:00", 600}, {unattributed, 1500}}));
    EXPECT_EQ(dimensions["Empleado"]["Ana"], 4850 - 1500);
    EXPECT_EQ(dimensions["Tarifa"]["Histórico sin tarifa"], 4850 - 1500);

    const Json secondDay = report(QDate(2026, 3, 4), QDate(2026, 3, 4));
    EXPECT_EQ(secondDay["dimensions"]["Artículo"],
              (Json{{"Vino", 1000}, {"Pan", 400}, {"Agua", 150}, {unattributed, 1500}}));

    closeDay();
    const Json later = report(QDate(2026, 3, 3), QDate(2026, 3, 5));
    EXPECT_EQ(later["openDays"], 0);
    EXPECT_EQ(later["summaries"][0], all["summaries"][0]);
    EXPECT_EQ(later["summaries"][1], all["summaries"][1]);
    EXPECT_EQ(later["dimensions"], all["dimensions"]);
    EXPECT_EQ(later["totals"], all["totals"]);
}

TEST_F(ReportingTest, RefusesReversedRangesAndStaffWithoutReports) {
    EXPECT_EQ(refusalOrDenial([&] { report(QDate(2026, 3, 5), QDate(2026, 3, 4)); }),
              QStringLiteral("La fecha final debe ser posterior a la inicial."));
    signIn(*store, QStringLiteral("w1"));
    EXPECT_EQ(refusalOrDenial([&] { report(QDate(2026, 3, 4), QDate(2026, 3, 4)); }),
              QStringLiteral("PermissionDenied reports"));
}

TEST_F(ReportingTest, ComparesWithTheClosedDaysOfThePeriodBefore) {
    // One closed day per date from 16 March to 30 March, each selling its day of the month in
    // cents, and an open day on 31 March.
    for (int day = 16; day <= 31; ++day) {
        const QString key = QStringLiteral("2026-03-%1").arg(day);
        const bool open = day == 31;
        seed(db(), BusinessDaySeed{.id = key,
                                   .dateKey = key,
                                   .closedAt = open ? std::nullopt
                                                    : std::optional(key + QStringLiteral("T23:00:00.000Z"))});
        if (!open)
            sql::exec(db(),
                      "INSERT INTO dayClosures(id, operationId, dayId, number, snapshot, employeeId, at) "
                      "VALUES (?1, ?1, ?1, ?1, ?2, 'm1', '')",
                      key, compactJson(Json{{"salesAfterRefunds", day}}));
    }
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
        EXPECT_EQ(result["change"], result["totals"]["salesAfterRefunds"].get<qint64>() - c.previousTotal);
    }
}

} // namespace
