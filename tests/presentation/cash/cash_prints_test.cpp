/*
 * Checks what is put on paper for the drawer: the title of a report and the lines of a movement's
 * voucher. A report that carries a number is titled with it, and one without is an X.
 */
#include "presentation/cash/cash_prints.h"

#include <gmock/gmock.h>

using namespace norvan;

TEST(CashPrints, ReportTitleIsTheZNumberOrX) {
    const Json x = {{"date", "2026-12-14"}, {"grossSales", 1250}};
    // A copy that differs from the X only by its number, so nothing else can account for the other
    // title.
    Json z = x;
    z["number"] = "Z-000007";
    EXPECT_EQ(cashReportTitle(x), QStringLiteral("X · FISCAL NO CONECTADO"));
    EXPECT_EQ(cashReportTitle(z), QStringLiteral("Z-000007 · FISCAL NO CONECTADO"));
}

TEST(CashPrints, VoucherKeepsTheStoredKindAndEmployeeId) {
    const CashLedgerEntry entry{QStringLiteral("mv-1"),
                                QStringLiteral("cashMove"),
                                QStringLiteral("cash"),
                                -1250,
                                QStringLiteral("Cambio"),
                                QStringLiteral("emp-7"),
                                QStringLiteral("2026-12-14T10:05:00.000Z")};
    const CashPrint voucher = cashVoucherPrint(entry);
    EXPECT_EQ(voucher.title, QStringLiteral("Movimiento de caja · FISCAL NO CONECTADO"));
    const QStringList lines = voucher.text.split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 6);
    // The method is put into words and the amount formatted, while kind and employee stay as
    // stored: cashMove and emp-7, with no name looked up.
    EXPECT_EQ(lines.mid(0, 5),
              (QStringList{QStringLiteral("cashMove"), QStringLiteral("Referencia: mv-1"),
                           QStringLiteral("-12,50 € · Efectivo"), QStringLiteral("Motivo o cuenta: Cambio"),
                           QStringLiteral("Empleado: emp-7")}));
    // The sixth line must be there and hold something, but its wording is not fixed here.
    EXPECT_FALSE(lines.at(5).isEmpty());
}
