/*
 * Exercises the sale reports and the typed quantity entry against a real store. The tests seed
 * rows or write audit entries straight into the fixture's database, call the operations through
 * the same store, and compare the rows that come back or the text of the refusal. Staff
 * consumption is recorded through the operations themselves, since the report recognises it by the
 * reason they store. Report ranges are built around 15 May 2026, the day on which the recorded
 * actions fall.
 */
#include "data/sale/sale_report_operations.h"

#include "account_fixture.h"
#include "data/sale/line_attribute_operations.h"

#include <gmock/gmock.h>

using namespace norvan;
using namespace norvan::test;

namespace {

class SaleReportTest : public AccountFixture {
protected:
    // Builds a new object over the shared store on each call, so whatever carries over from one
    // call to the next does so through the store.
    SaleReportOperations reports() { return SaleReportOperations(*store); }
    // Midnight UTC on the given day of May 2026. Reports take two of these, so day(15) to day(16)
    // covers the 15th.
    QDateTime day(int d) { return QDateTime(QDate(2026, 5, d), QTime(0, 0), QTimeZone::utc()); }
};

TEST_F(SaleReportTest, QuantityEntryTakesOneTo999) {
    line({.id = QStringLiteral("l1")});
    // The quantity goes into the operation id ("cant-0", "cant-1000"), so no attempt reuses the id
    // of another one.
    const auto set = [&](qint64 quantity) {
        return refusalOf([&] {
            reports().setLineQuantity(kOrder, QStringLiteral("l1"), quantity,
                                      QStringLiteral("cant-") + QString::number(quantity), false);
        });
    };
    option("permitirModificarCantidad", "false");
    // 3 lies within the bounds, so this refusal can only come from the option being off.
    EXPECT_EQ(set(3), QStringLiteral("Configuración: modificar la cantidad con CANT está desactivado."));
    option("permitirModificarCantidad", "true");
    const QString bounds = QStringLiteral("Escribe una cantidad entre 1 y 999.");
    EXPECT_EQ(set(0), bounds);
    EXPECT_EQ(set(1000), bounds);
    // 999 is the last accepted value. The account is read again below to see that it was stored,
    // not merely let through.
    EXPECT_EQ(set(999), kPassed);
    EXPECT_EQ(account().lines.first().quantity, 999);
}

TEST_F(SaleReportTest, StaffConsumptionInvitesTheAccountAndAddsUpPerEmployee) {
    addOpenOrder(db(), QStringLiteral("B"), QStringLiteral("w1"));
    line({.id = QStringLiteral("a1"), .unitCents = 300});
    line({.id = QStringLiteral("b1"), .orderId = QStringLiteral("B"), .unitCents = 200});
    EXPECT_EQ(refusalOf([&] {
                  reports().staffConsumption(kOrder, QStringLiteral("nobody"), QStringLiteral("s0"));
              }),
              QStringLiteral("Elige un empleado."));
    // An employee who is no longer active can still be chosen: both consumptions below succeed
    // after this update.
    db().exec("UPDATE employees SET active = 0 WHERE id = 'w1'");
    ASSERT_TRUE(reports().staffConsumption(kOrder, QStringLiteral("w1"), QStringLiteral("s1")));
    ASSERT_TRUE(reports().staffConsumption(QStringLiteral("B"), QStringLiteral("w1"), QStringLiteral("s2")));
    // The prefix is compared exactly.
    addOpenOrder(db(), QStringLiteral("C"), QStringLiteral("w1"));
    // This invitation differs from a staff consumption only in the small "c" of its reason. If it
    // matched, the report would read 3 and 550 instead of 2 and 500.
    line({.id = QStringLiteral("c1"), .orderId = QStringLiteral("C"), .unitCents = 50});
    LineAttributeOperations(*store).reducePrice({.orderId = QStringLiteral("C"),
                                                 .reason = QStringLiteral("consumo de personal: Empleado w1"),
                                                 .operationId = QStringLiteral("s3"),
                                                 .invitation = true});

    const auto rows = reports().staffConsumptionReport(day(15), day(16));
    // The two accounts join in one row for the employee: 300 + 200 = 500 cents.
    EXPECT_EQ(rows, (QList<StaffConsumptionRow>{{QStringLiteral("Empleado w1"), 2, 500}}));
    // The range of the following day is empty, so the dates do limit the report.
    EXPECT_TRUE(reports().staffConsumptionReport(day(16), day(17)).isEmpty());
}

TEST_F(SaleReportTest, RemovedLinesListLoweredQuantitiesAlsoWhenAuthorised) {
    // With an authorisation the stored detail starts with "Autorizado por Marta · ", so the "-1"
    // that marks a lowered quantity is no longer at the start of the text.
    OneOffAuthorization authorization;
    authorization.actor = QStringLiteral("m1");
    authorization.supervisor = QStringLiteral("Marta");
    internal(*store).audit(db(), QStringLiteral("quantityChanged"), kOrder,
                           QStringLiteral("-1 x Caña · 1,50 €"), &authorization);
    internal(*store).audit(db(), QStringLiteral("quantityChanged"), kOrder,
                           QStringLiteral("+1 x Caña · 1,50 €"));
    // No account has the id "gone", so the report has to keep the entry with an empty account
    // name.
    internal(*store).audit(db(), QStringLiteral("lineVoided"), QStringLiteral("gone"),
                           QStringLiteral("1 x Caña: error"));
    internal(*store).audit(db(), QStringLiteral("lineNoteChanged"), kOrder, QStringLiteral("-"));

    const auto rows = reports().deletedLinesReport(day(15), day(16));
    // Of the four entries, the raised quantity (+1) and the changed note are left out. The void
    // was written last and comes first.
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].action, QStringLiteral("lineVoided"));
    EXPECT_EQ(rows[0].account, std::nullopt);
    EXPECT_EQ(rows[1].detail, QStringLiteral("Autorizado por Marta · -1 x Caña · 1,50 €"));
    EXPECT_EQ(rows[1].account, QStringLiteral("Mesa 4"));
    // The employee is the actor of the authorisation. The supervisor shows up only inside the
    // detail.
    EXPECT_EQ(rows[1].employee, QStringLiteral("Empleado m1"));

    db().exec(R"(UPDATE employees SET permissions = '{"reports":false}' WHERE id = 'm1')");
    // The sign-in follows the update, so the session starts with the permission already off.
    signIn(*store, QStringLiteral("m1"));
    EXPECT_EQ(refusalOrDenial([&] { reports().deletedLinesReport(day(15), day(16)); }),
              QStringLiteral("PermissionDenied reports"));
}

TEST_F(SaleReportTest, DocumentCountersCountEveryDocumentKind) {
    seed(db(), ReceiptSeed{.id = QStringLiteral("r1"), .orderId = kOrder, .number = QStringLiteral("PR-1")});
    seed(db(), RefundSeed{.id = QStringLiteral("d1"), .orderId = kOrder, .number = QStringLiteral("DV-1")});
    seed(db(), CustomerDocumentSeed{.id = QStringLiteral("f1"),
                                    .number = QStringLiteral("F-1"),
                                    .receiptId = QStringLiteral("r1"),
                                    .employeeId = QStringLiteral("m1")});
    // A test invoice counts as an invoice too, which is why "Facturas" expects 2.
    seed(db(), CustomerDocumentSeed{.id = QStringLiteral("f2"),
                                    .number = QStringLiteral("F-0"),
                                    .receiptId = QStringLiteral("r1"),
                                    .employeeId = QStringLiteral("m1"),
                                    .testInvoice = true});
    seed(db(), CustomerDocumentSeed{.id = QStringLiteral("a1"),
                                    .number = QStringLiteral("A-1"),
                                    .kind = QStringLiteral("albaran"),
                                    .receiptId = QStringLiteral("r1"),
                                    .employeeId = QStringLiteral("m1")});
    // The order of the list is part of the check, and a kind with no documents stays in it with 0.
    const QList<QPair<QString, qint64>> expected{{QStringLiteral("Tickets de cobro (PR)"), 1},
                                                 {QStringLiteral("Devoluciones (DV)"), 1},
                                                 {QStringLiteral("Cierres Z"), 0},
                                                 {QStringLiteral("Facturas"), 2},
                                                 {QStringLiteral("Albaranes"), 1}};
    EXPECT_EQ(reports().documentCounters(), expected);
}

} // namespace
