/*
 * Checks that a reduction which leaves an account fully settled needs an open shift, since it
 * issues a receipt. Each case runs the same reduction twice: first after the day has been closed
 * with no new shift, when it must be refused and change nothing, then with a shift open, when it
 * must close the account. The receipt then has to count in the second Z. SetUp pays part of the
 * account in the first shift, so the payment and the closing fall in different shifts.
 */
#include "data/cash/cash_operations.h"
#include "data/sale/line_attribute_operations.h"
#include "data/sale/line_operations.h"
#include "data/sale/move_operations.h"
#include "data/sale/payment_operations.h"
#include "data/sale/quantity_operations.h"
#include "data/sale/sale_report_operations.h"
#include "data/sale/split_operations.h"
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

// Two refusals are possible: this one comes from closing the account, the next from recording an
// event of the shift, which some reductions do before they get that far.
const QString kNoShift = QStringLiteral("Abre caja antes de cerrar la cuenta.");
const QString kNoShiftForEvent = QStringLiteral("Abre caja para registrar la operación.");

// A reduction that would settle account "A" (two unsent units of 1,50 €, `paid` of it by card).
struct ClosingPath {
    const char* name;
    qint64 paid;
    QString refusal;
    // Called twice on the same store with the same operation id, so a refused attempt must not use
    // that id up.
    std::function<void(PosStore&)> reduce;
};
void PrintTo(const ClosingPath& path, std::ostream* out) {
    *out << path.name;
}

class ReductionClosingTest : public StoreTest, public testing::WithParamInterface<ClosingPath> {
protected:
    void SetUp() override {
        // Set before the base SetUp so that the store starts at this time.
        clock = QDateTime(QDate(2026, 5, 15), QTime(20, 0), QTimeZone::utc());
        StoreTest::SetUp();
        addEmployee(db(), QStringLiteral("o1"), StaffRole::owner);
        signIn(*store, QStringLiteral("o1"));
        cash().openShift(0);
        addOpenOrder(db(), kOrder, QStringLiteral("o1"));
        addOpenOrder(db(), QStringLiteral("B"), QStringLiteral("o1"));
        seed(db(), ProductSeed{.id = QStringLiteral("p")});
        // The account is worth 2 x 150 = 300. With 150 paid, a reduction of 150 leaves nothing
        // pending.
        seed(db(), LineSeed{.id = QStringLiteral("l"), .orderId = kOrder, .quantity = 2, .unitCents = 150});
        // Staff consumption starts from an unpaid account, so no payment is made for it.
        if (GetParam().paid > 0)
            PaymentOperations(*store).pay(kOrder, QStringLiteral("pay"), 0, GetParam().paid, 0, 0, {},
                                          /*queueUnsent=*/false);
        tick();
    }

    CashOperations cash() { return CashOperations(*store); }
    void tick() { clock = clock.addSecs(60); }
    // Moves the clock on first, so the closing falls after what it has to count. Accounts "A" or
    // "B" may still be open at that point, which is why the options carry them over and give a
    // reason. With deferNextOpening set, no shift is open afterwards.
    Json closeDay(const QString& id, bool deferNextOpening) {
        tick();
        CloseDayOptions carry;
        carry.carryOpen = true;
        carry.deferNextOpening = deferNextOpening;
        carry.reason = QStringLiteral("Mesas ocupadas");
        return cash().closeDay({}, id, carry);
    }
    // What a refused reduction must leave as it was.
    QString state() {
        // Joins each line and then the order statuses into one text that can be compared whole.
        // The orderId is included to catch units moved to another account. Both parts are sorted
        // by id so that row order cannot cause a difference. With no lines group_concat gives
        // NULL, hence the fallback.
        return sql::text(db(), "SELECT group_concat(x, ' ') FROM (SELECT id || ':' || quantity || ':' || "
                               "voided || ':' || unitCents || ':' || discount || ':' || orderId AS x "
                               "FROM lines ORDER BY id)")
                   .value_or(QString()) +
               QLatin1Char('|') +
               *sql::text(db(), "SELECT group_concat(status) FROM (SELECT status FROM orders ORDER BY id)");
    }
};

TEST_P(ReductionClosingTest, WaitsForAnOpenShiftAndCountsInTheNextZ) {
    closeDay(QStringLiteral("z1"), /*deferNextOpening=*/true);
    // Without this the refusals below would not be tested against a missing shift.
    ASSERT_FALSE(cash().shift());
    const QString before = state();

    EXPECT_EQ(refusalOrDenial([&] { GetParam().reduce(*store); }), GetParam().refusal);
    EXPECT_EQ(state(), before);
    // Receipts are not part of state(), so they are counted apart.
    EXPECT_EQ(countOf(db(), "SELECT COUNT(*) FROM receipts"), 0);

    cash().openShift(0);
    EXPECT_EQ(refusalOrDenial([&] { GetParam().reduce(*store); }), kPassed);
    // One receipt shows that the second attempt really closed the account and tied it to a shift.
    EXPECT_EQ(countOf(db(), "SELECT COUNT(*) FROM receipts WHERE orderId = 'A' AND shiftId IS NOT NULL"), 1);
    // The closing belongs to the Z of the shift it happened in, even though the money was paid
    // before z1.
    EXPECT_EQ(closeDay(QStringLiteral("z2"), false)["documents"], 1);
}

const QString kReason = QStringLiteral("Motivo");
// One of the two units, worth the 150 that are still pending.
const UnitSelection kOneUnit = {{QStringLiteral("l"), 1}};

INSTANTIATE_TEST_SUITE_P(
    EveryClosingPath, ReductionClosingTest,
    testing::Values(ClosingPath{"Quantity", 150, kNoShift,
                                [](PosStore& s) {
                                    // Takes one unit off: 300 - 150 = 150, which is what has been
                                    // paid.
                                    QuantityOperations(s).changeQuantity(kOrder, QStringLiteral("l"), -1);
                                }},
                    // Voids and reductions record a service event of the shift, refused first without one.
                    ClosingPath{"Void", 150, kNoShiftForEvent,
                                [](PosStore& s) {
                                    LineOperations(s).voidLine({.orderId = kOrder,
                                                                .lineId = QStringLiteral("l"),
                                                                .reason = kReason});
                                }},
                    ClosingPath{"Move", 150, kNoShift,
                                [](PosStore& s) {
                                    MoveOperations(s).moveUnits(kOrder, QStringLiteral("B"), kOneUnit,
                                                                QStringLiteral("mv"));
                                }},
                    ClosingPath{"Split", 150, kNoShift,
                                [](PosStore& s) {
                                    SplitOperations(s).splitUnits(kOrder, kOneUnit, QStringLiteral("sp"));
                                }},
                    ClosingPath{"Price", 150, kNoShift,
                                [](PosStore& s) {
                                    // Two units at 75 make 150, so a new price settles the account
                                    // without removing a unit.
                                    LineAttributeOperations(s).customLinePrice(
                                        kOrder, QStringLiteral("l"), 75, kReason, QStringLiteral("pr"));
                                }},
                    ClosingPath{"Discount", 150, kNoShiftForEvent,
                                [](PosStore& s) {
                                    // Takes 150 off the account as a whole; no line is named.
                                    LineAttributeOperations(s).reducePrice(
                                        {.orderId = kOrder,
                                         .reason = kReason,
                                         .operationId = QStringLiteral("dc"),
                                         .amount = 150});
                                }},
                    ClosingPath{"StaffConsumption", 0, kNoShiftForEvent,
                                [](PosStore& s) {
                                    // With nothing paid, this closes the account as consumption of
                                    // the employee o1.
                                    SaleReportOperations(s).staffConsumption(kOrder, QStringLiteral("o1"),
                                                                             QStringLiteral("st"));
                                }}),
    [](const testing::TestParamInfo<ClosingPath>& info) { return info.param.name; });

} // namespace
