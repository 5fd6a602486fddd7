/*
 * Checks the lines a cash report turns into on screen, and that they match the printed text. A
 * report is JSON with its amounts in cents; cashReportLines() makes ordered lines of it, which
 * shown() flattens into strings that can be compared. The tests start from the X built by
 * xReport() and change only the keys their case needs, so an edit there moves the expectations of
 * several tests.
 */
#include "presentation/cash/cash_report_table.h"

#include "domain/cash_report_text.h"

#include "support/window_probe.h"

#include <QLabel>
#include <gmock/gmock.h>

using namespace norvan;

namespace {

// "label = value" for rows, the label alone for the rest.
QStringList shown(const Json& report) {
    QStringList out;
    // Only rows get the separator, and later checks rely on finding it to tell a row from a
    // heading or a note.
    for (const CashReportLine& line : cashReportLines(report))
        out.append(line.kind == CashReportLine::Kind::Row ? line.label + QStringLiteral(" = ") + line.value
                                                          : line.label);
    return out;
}

// The common starting point. It holds an opening adjustment, a refund, a negative card total and a
// method with no translation, so a single comparison covers them all.
Json xReport() {
    return Json{{"kind", "X"},
                {"date", "2026-03-04"},
                {"cutoff", "05:30"},
                {"legend", "Documento real"},
                {"grossSales", 3200},
                {"refunds", 1000},
                {"salesAfterRefunds", 2200},
                {"netBase", 1091},
                {"documents", 3},
                {"averageTicket", 1066},
                {"guests", 2},
                {"averagePerGuest", 1600},
                {"methods", {{"cash", 750}, {"card", -300}, {"voucher", 400}}},
                {"taxGroups", {{"10", {{"gross", 1200}, {"net", 1091}, {"vat", 109}}}}},
                {"opening", 0},
                {"openingDeclared", 5000},
                {"openingAdjustment", 5000},
                {"cashEntries", 5000},
                {"cashWithdrawals", 1000},
                {"expected", 5750},
                {"previousShiftDifferences", 0},
                {"writeOffs", 100},
                {"writeOffRecoveries", 250},
                {"invitations", 300},
                {"discounts", 50},
                {"drawerNoSale", 1},
                {"drawerPulses", 4},
                {"drawerFailed", 0},
                {"drawerUncertain", 2}};
}

} // namespace

TEST(CashReportTable, XReportWithAnOpeningAdjustment) {
    // The whole list is compared, so order counts too. Entries read 0,00 because the 5000 stored
    // include the opening adjustment of 5000, which has its own row. The unknown method keeps its
    // key, voucher, as label, and drawerFailed, 0 here, gets no row.
    EXPECT_EQ(shown(xReport()),
              (QStringList{
                  QStringLiteral("Jornada del 04/03/2026 (corte 05:30)"),
                  QStringLiteral("Documento real"),
                  QStringLiteral("Ventas"),
                  QStringLiteral("Consumo bruto = 32,00 €"),
                  QStringLiteral("Devoluciones = 10,00 €"),
                  QStringLiteral("Después de devoluciones = 22,00 €"),
                  QStringLiteral("Base = 10,91 €"),
                  QStringLiteral("Documentos = 3"),
                  QStringLiteral("Ticket medio = 10,66 €"),
                  QStringLiteral("Comensales = 2"),
                  QStringLiteral("Ticket medio por comensal = 16,00 € · 2 comensales"),
                  QStringLiteral("Cobros por método"),
                  QStringLiteral("Efectivo = 7,50 €"),
                  QStringLiteral("Tarjeta = -3,00 €"),
                  QStringLiteral("voucher = 4,00 €"),
                  QStringLiteral("IVA"),
                  QStringLiteral("10% · cuota = 1,09 €"),
                  QStringLiteral("Caja"),
                  QStringLiteral("Efectivo trasladado del último recuento = 0,00 €"),
                  QStringLiteral("Ajuste de apertura = 50,00 €"),
                  QStringLiteral("Fondo declarado al abrir = 50,00 €"),
                  QStringLiteral("Cobros netos en efectivo = 7,50 €"),
                  QStringLiteral("Entradas = 0,00 €"),
                  QStringLiteral("Retiradas = 10,00 €"),
                  QStringLiteral("Efectivo esperado de jornada = 57,50 €"),
                  QStringLiteral("Descuadre en relevos = 0,00 €"),
                  QStringLiteral("Incidencias"),
                  QStringLiteral("Impagos = 1,00 €"),
                  QStringLiteral("Impagos recuperados · sin duplicar ventas = 2,50 €"),
                  QStringLiteral("Invitaciones = 3,00 €"),
                  QStringLiteral("Descuentos = 0,50 €"),
                  QStringLiteral("Cajón"),
                  QStringLiteral("Aperturas sin venta = 1"),
                  QStringLiteral("Pulsos enviados = 4"),
                  QStringLiteral("Pulsos sin confirmar = 2"),
                  QStringLiteral("«Pulso enviado» significa que la impresora recibió la orden; no confirma "
                                 "que el cajón se abriera."),
              }));
}

TEST(CashReportTable, OldZAndEmptyDay) {
    Json z = xReport();
    z["kind"] = "Z";
    z["counted"] = 5700;
    z["difference"] = -50;
    // Without an adjustment the opening is a single row with the initial float, in place of the
    // three rows the X shows.
    z["openingAdjustment"] = 0;
    // No sales documents and, with the averages removed below, nothing to show for them: the rows
    // stay, with a dash.
    z["documents"] = 0;
    // Keys a stored report may lack. The cut-off then reads 06:00, the legend falls back to a
    // fixed one and the missing amounts read 0,00 €. Without drawerNoSale the whole drawer section
    // goes, although the pulse counts are still there.
    for (const char* key : {"averageTicket", "averagePerGuest", "legend", "cutoff", "writeOffRecoveries",
                            "invitations", "discounts", "drawerNoSale"})
        z.erase(key);
    const QStringList lines = shown(z);
    for (const char* expected :
         {"Contado = 57,00 €", "Descuadre de la jornada = -0,50 €", "Fondo inicial de jornada = 0,00 €",
          "Ticket medio = —", "Ticket medio por comensal = —", "PRUEBAS · SIN VALIDEZ FISCAL",
          "Jornada del 04/03/2026 (corte 06:00)", "Invitaciones = 0,00 €", "Descuentos = 0,00 €",
          "Impagos recuperados · sin duplicar ventas = 0,00 €"})
        EXPECT_TRUE(lines.contains(QString::fromUtf8(expected))) << expected;
    for (const char* absent : {"Cajón", "Fondo declarado al abrir = 50,00 €"})
        EXPECT_FALSE(lines.contains(QString::fromUtf8(absent))) << absent;
    // Counted cash belongs to a Z; an X has none and must not show an empty row for it.
    EXPECT_FALSE(shown(xReport()).join(u'|').contains(QStringLiteral("Contado")));

    // The widget lays out every line.
    CashReportTable table(z);
    // One label for each line and a second for the value of each row. A line that was not laid
    // out, or laid out twice, breaks the sum.
    EXPECT_EQ(test::WindowProbe(table).all<QLabel>().size(),
              lines.size() + std::count_if(lines.begin(), lines.end(), [](const QString& l) {
                  return l.contains(QStringLiteral(" = "));
              }));
}

TEST(CashReportTable, ACarryNamesItsAccountsOrCountsThoseOfAnOlderZ) {
    Json z = xReport();
    z["kind"] = "Z";
    z["carryOpen"] = true;
    z["carryReason"] = "Mesa 4 sigue";
    // The accounts come twice: here as bare ids and below with name and amount. When both are
    // present the details are shown.
    z["carriedAccounts"] = {"a-1", "a-2"};
    z["carriedDetails"] = {{{"id", "a-1"}, {"label", "M1"}, {"amount", 3075}},
                           {{"id", "a-2"}, {"label", "Barra 3"}, {"amount", 520}}};
    // Everything from the heading to the end of the report, so a line added after the section
    // fails the comparison as well.
    const auto tail = [](const Json& report) {
        const QStringList lines = shown(report);
        return lines.mid(lines.indexOf(QStringLiteral("Cuentas traspasadas")));
    };
    EXPECT_EQ(tail(z),
              (QStringList{QStringLiteral("Cuentas traspasadas"), QStringLiteral("M1 = 30,75 €"),
                           QStringLiteral("Barra 3 = 5,20 €"), QStringLiteral("Motivo: Mesa 4 sigue")}));
    // Only the ids are left, so the section can do no more than count them: 2.
    z.erase("carriedDetails");
    EXPECT_EQ(tail(z), (QStringList{QStringLiteral("Cuentas traspasadas"), QStringLiteral("Cuentas = 2"),
                                    QStringLiteral("Motivo: Mesa 4 sigue")}));
    // The flag alone decides: reason and ids are still in the report, yet the section disappears.
    z["carryOpen"] = false;
    EXPECT_FALSE(shown(z).contains(QStringLiteral("Cuentas traspasadas")));
}

// A day 0,04 short at a handover and right at the close: the screen and the paper say the day's
// difference once, with its parts beside it, in the same rows top-down.
TEST(CashReportTable, AHandoverShortfallReadsTheSameOnScreenAndPaper) {
    Json z = xReport();
    z["kind"] = "Z";
    z["createdAt"] = "2026-03-05T03:00:00.000Z";
    z["advanceRefunds"] = 0;
    z["byEmployee"] = Json::object();
    z["openingAdjustment"] = 0;
    z["opening"] = 10000;
    z["methods"]["cash"] = 5824;
    z["cashEntries"] = 2000;
    z["cashWithdrawals"] = 3000;
    // 10000 + 5824 + 2000 - 3000 = 14824 expected for the day. Counted is 14820, 4 cents less, all
    // of it lost at the handover. The close itself expected those 14820 and is exact, so the day's
    // -4 must not be added to the handover's -4.
    z["expected"] = 14824;
    z["previousShiftDifferences"] = -4;
    z["counted"] = 14820;
    z["difference"] = -4;
    z["closingExpected"] = 14820;
    z["closingDifference"] = 0;
    const QString paper = cashReportText(z);
    const QStringList lines = shown(z);
    // The drawer rows run from the initial float to the next heading. The position is asserted
    // before it is used to cut the list.
    const qsizetype from = lines.indexOf(QStringLiteral("Fondo inicial de jornada = 100,00 €"));
    const qsizetype to = lines.indexOf(QStringLiteral("Incidencias"));
    ASSERT_GE(from, 0);
    const QStringList drawer = lines.mid(from, to - from);
    EXPECT_EQ(drawer,
              (QStringList{QStringLiteral("Fondo inicial de jornada = 100,00 €"),
                           QStringLiteral("Cobros netos en efectivo = 58,24 €"),
                           QStringLiteral("Entradas = 20,00 €"), QStringLiteral("Retiradas = 30,00 €"),
                           QStringLiteral("Efectivo esperado de jornada = 148,24 €"),
                           QStringLiteral("Contado = 148,20 €"),
                           QStringLiteral("Descuadre de la jornada = -0,04 €"),
                           QStringLiteral("en relevos -0,04 € · en el cierre 0,00 €")}));
    // Rewrites the screen lines as the paper has them: a row changes its separator to a colon, and
    // a line without value is indented by two spaces. Each string is a copy, so replacing in it
    // leaves the list alone.
    QString rows;
    for (QString row : drawer)
        rows +=
            (row.contains(QStringLiteral(" = ")) ? row.replace(QStringLiteral(" = "), QStringLiteral(": "))
                                                 : QStringLiteral("  ") + row) +
            QLatin1Char('\n');
    // Looked for as one unbroken block, so the paper must have the same rows in the same order.
    // The leading line break makes the match begin at the start of a line.
    EXPECT_TRUE(paper.contains(QLatin1Char('\n') + rows)) << paper.toStdString();
}

// What each employee did, with who authorised it, is on the screen as on paper: the screen used to
// stop at the drawer.
TEST(CashReportTable, ListsEachEmployeesOperations) {
    Json x = xReport();
    // Employee id, then kind of operation, then the total in cents. Names come from a separate
    // map, which also has to include Ana, who only authorised.
    x["byEmployee"] = {{"e-pepe", {{"cancel", 1450}, {"void", 300}}}};
    x["employeeNames"] = {{"e-pepe", "Pepe"}, {"e-ana", "Ana"}};
    x["authorisations"] =
        Json::array({{{"employee", "e-pepe"}, {"kind", "void"}, {"amount", 300}, {"authorisedBy", "e-ana"}}});
    const QStringList lines = shown(x);
    const qsizetype from = lines.indexOf(QStringLiteral("Operaciones por empleado"));
    ASSERT_GE(from, 0);
    // Under each name come the totals by kind and then the authorised operations one by one. The
    // 3,00 € appears twice on purpose: as the total voided and as the operation Ana authorised.
    EXPECT_EQ(lines.mid(from),
              (QStringList{QStringLiteral("Operaciones por empleado"), QStringLiteral("Pepe"),
                           QStringLiteral("Cancelación de cuenta = 14,50 €"),
                           QStringLiteral("Anulación de unidades = 3,00 €"),
                           QStringLiteral("Anulación de unidades 3,00 € · autorizado por Ana")}));
    // Counts that cannot be read leave the section out rather than the report.
    x["byEmployee"]["e-pepe"] = "14,50";
    EXPECT_FALSE(shown(x).contains(QStringLiteral("Operaciones por empleado")));
}
