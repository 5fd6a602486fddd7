/*
 * Checks the Spanish text that cashReportText makes from a cash report held as JSON, and the
 * helpers dayCashFigures and perGuestAverage. Two fixtures, an X without a count and a Z with one,
 * are compared line by line in full. The later tests take a fresh fixture, change a few keys and
 * look for the passage those keys control. Amounts are whole cents throughout, and the text
 * depends on which keys are present as well as on their values.
 */
#include "domain/cash_report_text.h"

#include <gtest/gtest.h>
#include <stdexcept>

using namespace norvan;

// Local times assume TZ=Europe/Madrid, as the test run sets it.

namespace {

Json xReport() {
    // The figures agree with one another, so a change to one usually needs others changed. Sales
    // after refunds are 123456 - 300 = 123156, which is also the sum of the four methods and of
    // the two tax groups' gross. Expected cash is 15000 + 50000 + 2000 - 5000 = 62000. Two entries
    // exercise fallbacks: "vale" is a method without a label of its own, and "e-gone" has no entry
    // in employeeNames.
    return Json{{"training", true},
                {"kind", "X"},
                {"legend", "DOCUMENTO DE FORMACIÓN"},
                {"date", "2026-03-05"},
                {"cutoff", "05:30"},
                {"createdAt", "2026-03-05T20:14:00.000Z"},
                {"grossSales", 123456},
                {"refunds", 300},
                {"advanceRefunds", 0},
                {"salesAfterRefunds", 123156},
                {"netBase", 111960},
                {"writeOffs", 1000},
                {"writeOffRecoveries", 400},
                {"methods", {{"cash", 50000}, {"card", 73456}, {"bizum", 0}, {"vale", -300}}},
                {"documents", 4},
                {"refundDocuments", 1},
                {"averageTicket", 30864},
                {"guests", 0},
                {"averagePerGuest", nullptr},
                {"taxGroups",
                 {{"10", {{"gross", 110000}, {"net", 100000}, {"vat", 10000}}},
                  {"21", {{"gross", 13156}, {"net", 10873}, {"vat", 2283}}}}},
                {"dimensions", {{"Día", {{"2026-03-05", 123156}}}}},
                {"byEmployee",
                 {{"e-ana", {{"payment", 50000}, {"refund", -300}, {"invitation", 250}}},
                  {"e-gone", {{"writeOffRecovery", 400}}}}},
                {"employeeNames", {{"e-ana", "Ana"}}},
                {"invitations", 250},
                {"discounts", 0},
                {"drawerNoSale", 2},
                {"drawerPulses", 7},
                {"drawerFailed", 0},
                {"drawerUncertain", 1},
                {"opening", 15000},
                {"openingDeclared", 15000},
                {"openingAdjustment", 0},
                {"cashEntries", 2000},
                {"cashWithdrawals", 5000},
                {"expected", 62000},
                {"previousShiftDifferences", -150},
                {"shifts", Json::array()},
                {"openAccounts", 1}};
}

// A stored Z: counted and difference, carried accounts, and no drawer counts (an older close).
Json zReport() {
    // Cash found at opening was 14500 and 15000 was declared, so the adjustment of 500 is also
    // counted inside cashEntries. Expected cash is therefore 14500 - 2000 + 500 = 13000, and the
    // count of 12500 leaves -500. The cutoff, legend, guest, document and average keys are absent
    // on purpose of the expected text below: each has a default wording there. The creation time
    // falls on the next calendar day, while the report stays dated 31 December.
    Json z = {{"kind", "Z"},
              {"number", "Z-000007"},
              {"date", "2026-12-31"},
              {"createdAt", "2027-01-01T03:05:00.000Z"},
              {"grossSales", 0},
              {"refunds", 0},
              {"advanceRefunds", 2000},
              {"salesAfterRefunds", 0},
              {"netBase", 0},
              {"writeOffs", 0},
              {"opening", 14500},
              {"openingDeclared", 15000},
              {"openingAdjustment", 500},
              {"cashEntries", 500},
              {"cashWithdrawals", 0},
              {"expected", 13000},
              {"previousShiftDifferences", 0},
              {"counted", 12500},
              {"difference", -500},
              {"methods", {{"cash", -2000}}},
              {"taxGroups", Json::object()},
              {"byEmployee", {{"e-luis", {{"advanceRefund", -2000}}}}},
              {"carryOpen", true},
              {"carriedAccounts", {"a-1", "a-2"}},
              {"carriedDetails",
               {{{"id", "a-1"}, {"label", "M1"}, {"amount", 3075}},
                {{"id", "a-2"}, {"label", "Barra 3"}, {"amount", 520}}}},
              {"carryReason", "Mesa 4 sigue"},
              {"denominations", "{\"total\":12500}"}};
    return z;
}

QStringList linesOf(const QString& text) {
    // The final newline is part of the contract. Splitting on it leaves an empty last element,
    // which is dropped so that expected lists end with the last visible line. Blank lines between
    // sections stay in the list and are compared too. The split always yields at least one
    // element, so the removal is valid even for empty text.
    EXPECT_TRUE(text.endsWith(QLatin1Char('\n')));
    QStringList lines = text.split(QLatin1Char('\n'));
    lines.removeLast();
    return lines;
}

} // namespace

TEST(CashReportText, WritesAnXReportLineByLine) {
    // The full list fixes order and blank lines as well as wording. An unlabelled method is
    // printed by its key and an unnamed employee by identifier. The null guest average becomes "No
    // informado", and a single unconfirmed pulse gets its own singular line before the drawer
    // totals. With no opening adjustment the float takes one line. Keys such as dimensions and
    // openAccounts produce no line, so adding one for them would break this comparison.
    const QStringList expected = {
        QStringLiteral("Jornada del 05/03/2026 (corte 05:30)"),
        QStringLiteral("X · 05/03/2026 21:14"),
        QString(),
        QStringLiteral("Ventas brutas documentadas: 1.234,56 €"),
        QStringLiteral("Devoluciones de ventas: 3,00 €"),
        QStringLiteral("Reintegros de anticipos: 0,00 €"),
        QStringLiteral("Ventas tras devoluciones: 1.231,56 €"),
        QStringLiteral("Base neta documentada: 1.119,60 €"),
        QStringLiteral("Impagos: 10,00 €"),
        QStringLiteral("Impagos recuperados (no son nuevas ventas): 4,00 €"),
        QString(),
        QStringLiteral("Fondo inicial de jornada: 150,00 €"),
        QStringLiteral("Cobros netos en efectivo: 500,00 €"),
        QStringLiteral("Entradas: 20,00 €"),
        QStringLiteral("Retiradas: 50,00 €"),
        QStringLiteral("Efectivo esperado de jornada: 620,00 €"),
        QStringLiteral("Descuadre en relevos: -1,50 €"),
        QString(),
        QStringLiteral("Documentos de venta: 4 · Devolución: 1"),
        QStringLiteral("Ticket medio por cuenta: 308,64 €"),
        QStringLiteral("Comensales: 0"),
        QStringLiteral("Ticket medio por comensal: No informado"),
        QStringLiteral("Invitaciones: 2,50 €"),
        QStringLiteral("Descuentos: 0,00 €"),
        QStringLiteral("Cajón: 1 pulso sin confirmar"),
        QStringLiteral("Cajón: 2 aperturas sin venta · 7 pulsos enviados"),
        QStringLiteral("(Pulso enviado no confirma que el cajón se abriera.)"),
        QString(),
        QStringLiteral("Cobros netos (pueden incluir anticipos de cuentas abiertas):"),
        QStringLiteral("Efectivo: 500,00 €"),
        QStringLiteral("Tarjeta: 734,56 €"),
        QStringLiteral("Bizum: 0,00 €"),
        QStringLiteral("vale: -3,00 €"),
        QString(),
        QStringLiteral("IVA documentado:"),
        QStringLiteral("10% · Base 1.000,00 € · Cuota 100,00 € · Total 1.100,00 €"),
        QStringLiteral("21% · Base 108,73 € · Cuota 22,83 € · Total 131,56 €"),
        QString(),
        QStringLiteral("Operaciones por empleado (identificador trazable):"),
        QStringLiteral("Ana"),
        QStringLiteral("  Cobro: 500,00 €"),
        QStringLiteral("  Devolución: -3,00 €"),
        QStringLiteral("  Invitación: 2,50 €"),
        QStringLiteral("e-gone"),
        QStringLiteral("  Cobro de impago anterior: 4,00 €"),
        QString(),
        QStringLiteral("DOCUMENTO DE FORMACIÓN"),
    };
    EXPECT_EQ(linesOf(cashReportText(xReport())), expected);
}

TEST(CashReportText, WritesAZReportWithCountAdjustmentAndCarriedAccounts) {
    // Shows what absent keys turn into: the cutoff reads 06:00, document and guest counts read 0,
    // the average ticket reads "Sin ventas" and the legend falls back to the last line here.
    // Recoveries and drawer lines vanish altogether. The adjustment adds two lines to the opening
    // and is taken out of the entries, 500 - 500 = 0, because it has already been shown. With
    // nothing missing at handovers, the day's difference has no breakdown beneath it.
    const QStringList expected = {
        QStringLiteral("Jornada del 31/12/2026 (corte 06:00)"),
        QStringLiteral("Z · 01/01/2027 04:05"),
        QString(),
        QStringLiteral("Ventas brutas documentadas: 0,00 €"),
        QStringLiteral("Devoluciones de ventas: 0,00 €"),
        QStringLiteral("Reintegros de anticipos: 20,00 €"),
        QStringLiteral("Ventas tras devoluciones: 0,00 €"),
        QStringLiteral("Base neta documentada: 0,00 €"),
        QStringLiteral("Impagos: 0,00 €"),
        QString(),
        QStringLiteral("Efectivo trasladado del último recuento: 145,00 €"),
        QStringLiteral("Ajuste de apertura: 5,00 €"),
        QStringLiteral("Fondo declarado al abrir: 150,00 €"),
        QStringLiteral("Cobros netos en efectivo: -20,00 €"),
        QStringLiteral("Entradas: 0,00 €"),
        QStringLiteral("Retiradas: 0,00 €"),
        QStringLiteral("Efectivo esperado de jornada: 130,00 €"),
        QStringLiteral("Contado: 125,00 €"),
        QStringLiteral("Descuadre de la jornada: -5,00 €"),
        QString(),
        QStringLiteral("Documentos de venta: 0 · Devolución: 0"),
        QStringLiteral("Ticket medio por cuenta: Sin ventas"),
        QStringLiteral("Comensales: 0"),
        QStringLiteral("Ticket medio por comensal: No informado"),
        QStringLiteral("Invitaciones: 0,00 €"),
        QStringLiteral("Descuentos: 0,00 €"),
        QString(),
        QStringLiteral("Cobros netos (pueden incluir anticipos de cuentas abiertas):"),
        QStringLiteral("Efectivo: -20,00 €"),
        QString(),
        QStringLiteral("IVA documentado:"),
        QString(),
        QStringLiteral("Operaciones por empleado (identificador trazable):"),
        QStringLiteral("e-luis"),
        QStringLiteral("  Reintegro de anticipo: -20,00 €"),
        QString(),
        QStringLiteral("Cuentas traspasadas: 2"),
        QStringLiteral("  M1: 30,75 €"),
        QStringLiteral("  Barra 3: 5,20 €"),
        QStringLiteral("Motivo: Mesa 4 sigue"),
        QString(),
        QStringLiteral("PRUEBAS · SIN VALIDEZ FISCAL"),
    };
    EXPECT_EQ(linesOf(cashReportText(zReport())), expected);
}

TEST(CashReportText, DrawerAndCarryLinesFollowTheirKeys) {
    Json failed = xReport();
    failed["drawerFailed"] = 3;
    failed.erase("drawerUncertain");
    // Running on to "(Pulso" proves that nothing sits between the totals and the note. Failed
    // pulses extend the totals line, whereas unconfirmed ones would have a line of their own.
    EXPECT_TRUE(cashReportText(failed).contains(
        QStringLiteral("\nCajón: 2 aperturas sin venta · 7 pulsos enviados · 3 fallidos\n(Pulso")));
    EXPECT_FALSE(cashReportText(failed).contains(QStringLiteral("sin confirmar")));

    Json notCarried = zReport();
    // The accounts and the reason are still in the report, so this shows that the flag alone hides
    // the section.
    notCarried["carryOpen"] = false;
    EXPECT_FALSE(cashReportText(notCarried).contains(QStringLiteral("Cuentas traspasadas")));
    EXPECT_FALSE(cashReportText(notCarried).contains(QStringLiteral("Motivo")));

    // A Z written before the accounts were named still counts them.
    Json idsOnly = zReport();
    // The count comes from the two identifiers in carriedAccounts. With no details there are no
    // labels or amounts to print, and the reason follows directly.
    idsOnly.erase("carriedDetails");
    EXPECT_TRUE(
        cashReportText(idsOnly).contains(QStringLiteral("\nCuentas traspasadas: 2\nMotivo: Mesa 4 sigue\n")));
}

// The day 0,04 short at a handover and right at the close, as this version stores its Z, as the
// version before stored it (the closing count's reference in `expected`), and as the first ones
// did: the same figures each time, and an X that has no count yet.
TEST(CashReportText, ReadsTheDaysCashFiguresWhicheverVersionStoredThem) {
    Json day = zReport();
    day["carryOpen"] = false;
    day["openingAdjustment"] = 0;
    // The day's cash should be 10000 + 5824 + 2000 - 3000 = 14824. The count is 14820, so the day
    // is 4 short, and that whole shortage arose at the handover.
    day["opening"] = 10000;
    day["methods"] = {{"cash", 5824}, {"card", 1500}};
    day["cashEntries"] = 2000;
    day["cashWithdrawals"] = 3000;
    day["counted"] = 14820;
    day["previousShiftDifferences"] = -4;
    struct Stored {
        const char* form;
        qint64 expected;
        qint64 difference;
        // Empty means that the key is left out of the report, not stored as null.
        std::optional<qint64> closingDifference;
    };
    // The last two forms have exactly the same keys, so they differ by their amounts alone. In the
    // second, 14820 is what the close had to match after the shortage: taking off the handover
    // figure gives 14820 - (-4) = 14824, and the day's difference is 0 + (-4) = -4. In the third,
    // both figures already cover the day, and the closing part is -4 - (-4) = 0.
    const QList<Stored> forms{
        {"own keys", 14824, -4, 0}, {"closing reference", 14820, 0, {}}, {"day's figures", 14824, -4, {}}};
    const DayCashFigures figures{
        .expected = 14824, .handovers = -4, .counted = 14820, .difference = -4, .closingDifference = 0};
    for (const Stored& form : forms) {
        // A copy per form keeps a closingDifference set for one form from reaching the next.
        Json z = day;
        z["expected"] = form.expected;
        z["difference"] = form.difference;
        if (form.closingDifference)
            z["closingDifference"] = *form.closingDifference;
        EXPECT_EQ(dayCashFigures(z), figures) << form.form;
        EXPECT_TRUE(
            cashReportText(z).contains(QStringLiteral("Efectivo esperado de jornada: 148,24 €\n"
                                                      "Contado: 148,20 €\n"
                                                      "Descuadre de la jornada: -0,04 €\n"
                                                      "  en relevos -0,04 € · en el cierre 0,00 €\n")))
            << form.form << cashReportText(z).toStdString();
        // The handover shortage belongs in the breakdown under the day's difference. A separate
        // handover line as well would make it look like a second shortage.
        EXPECT_EQ(cashReportText(z).count(QStringLiteral("Descuadre")), 1) << form.form;
    }

    Json x = day;
    // The kind is still "Z" here, so it is the missing count and difference that bring back the
    // handover line.
    for (const char* key : {"counted", "difference"})
        x.erase(key);
    x["expected"] = 14824;
    // Fields not named here keep their defaults, so without a count there must be no difference
    // and no closing part either.
    EXPECT_EQ(dayCashFigures(x), (DayCashFigures{.expected = 14824, .handovers = -4}));
    // The blank line at the end shows that neither a count nor a difference of the day follows.
    EXPECT_TRUE(cashReportText(x).contains(
        QStringLiteral("Efectivo esperado de jornada: 148,24 €\nDescuadre en relevos: -0,04 €\n\n")))
        << cashReportText(x).toStdString();
}

// «Usar último fondo» the next day: 100,00 declared after a Z that counted 164,91. The banked takings
// are the opening's adjustment, not one more withdrawal, and the lines add up top-down.
TEST(CashReportText, TheOpeningAdjustmentIsNamedAndLeftOutOfTheWithdrawals) {
    Json x = xReport();
    x["opening"] = 16491;
    x["openingDeclared"] = 10000;
    // A negative adjustment mirrors the positive one in the Z fixture: it is held inside the
    // withdrawals instead of the entries. The opening reads 16491 - 6491 = 10000.
    x["openingAdjustment"] = -6491;
    x["methods"]["cash"] = 1930;
    x["cashEntries"] = 2000;
    // The stored total of 9491 includes the adjustment, so the line shows 9491 - 6491 = 3000.
    // Reading down from the declared float, 10000 + 1930 + 2000 - 3000 = 10930, the expected cash
    // printed last. Showing the full 9491 would subtract the 6491 twice for anyone adding up the
    // lines.
    x["cashWithdrawals"] = 6491 + 3000;
    x["expected"] = 16491 + 1930 + 2000 - 6491 - 3000;
    x["previousShiftDifferences"] = 0;
    EXPECT_TRUE(
        cashReportText(x).contains(QStringLiteral("\nEfectivo trasladado del último recuento: 164,91 €\n"
                                                  "Ajuste de apertura: -64,91 €\n"
                                                  "Fondo declarado al abrir: 100,00 €\n"
                                                  "Cobros netos en efectivo: 19,30 €\n"
                                                  "Entradas: 20,00 €\n"
                                                  "Retiradas: 30,00 €\n"
                                                  "Efectivo esperado de jornada: 109,30 €\n")))
        << cashReportText(x).toStdString();
}

TEST(CashReportText, ThePerGuestAverageSaysHowManyGuestsItRestsOn) {
    Json x = xReport();
    x["guests"] = 2;
    // The average is stored with the report and printed as it is. Below, the guest count drops to
    // one while the amount stays 22,65, and just the noun changes to the singular.
    x["averagePerGuest"] = 2265;
    EXPECT_TRUE(cashReportText(x).contains(
        QStringLiteral("\nComensales: 2\nTicket medio por comensal: 22,65 € · 2 comensales\n")));
    x["guests"] = 1;
    EXPECT_EQ(perGuestAverage(x), QStringLiteral("22,65 € · 1 comensal"));
    // A null average yields no text even though a guest is recorded. The caller has to supply its
    // own wording for that case, as the full X report does with "No informado".
    x["averagePerGuest"] = nullptr;
    EXPECT_EQ(perGuestAverage(x), std::nullopt);
}

TEST(CashReportText, RefusesAReportWithoutTheKeysEveryReportCarries) {
    for (const char* key :
         {"grossSales", "previousShiftDifferences", "createdAt", "methods", "taxGroups", "byEmployee"}) {
        // A fresh report for each key means that exactly one is missing, so no failure can hide
        // behind another. These keys have no default, unlike the cutoff or the document count,
        // which the Z fixture leaves out.
        Json report = xReport();
        report.erase(key);
        EXPECT_THROW(cashReportText(report), std::invalid_argument) << key;
    }
    Json realAmount = xReport();
    // Amounts must be whole cents, so a fraction is refused rather than rounded.
    realAmount["expected"] = 620.5;
    EXPECT_THROW(cashReportText(realAmount), std::invalid_argument);
    Json textMethod = xReport();
    // An amount already formatted as text is refused too, even though it looks like the printed
    // form.
    textMethod["methods"]["card"] = "734,56";
    EXPECT_THROW(cashReportText(textMethod), std::invalid_argument);
}

TEST(CashReportText, NamesWhoAuthorisedAnOperationUnderWhoAskedForIt) {
    Json x = xReport();
    // Pepe is listed first here and expected first in the text, so the order is not alphabetical
    // by name or identifier.
    x["byEmployee"] = {{"e-pepe", {{"void", 1945}}}, {"e-ana", {{"methodCorrection", 850}}}};
    x["employeeNames"] = {{"e-ana", "Ana"}, {"e-pepe", "Pepe"}};
    // The authorisation repeats the 1945 already counted for the same operation. It must add a
    // deeper-indented line under Pepe and leave his total at 19,45. Ana, who authorised it, gets
    // nothing extra under her own name.
    x["authorisations"] = Json::array(
        {{{"employee", "e-pepe"}, {"kind", "void"}, {"amount", 1945}, {"authorisedBy", "e-ana"}}});
    const QString text = cashReportText(x);
    EXPECT_TRUE(text.contains(QStringLiteral("Pepe\n  Anulación de unidades: 19,45 €\n"
                                             "    Anulación de unidades 19,45 € · autorizado por Ana\n"
                                             "Ana\n  Corrección de forma de pago: 8,50 €\n")))
        << text.toStdString();
}

// Every authorised operation names both people; the amounts stay counted once, under who asked, and
// someone who only moved cash under another's authorisation is listed too.
TEST(CashReportText, NamesWhoAuthorisedEachKindOfOperation) {
    Json z = zReport();
    // This replaces the fixture's whole employee map, so Luis has no totals left and can reach the
    // text through the authorisations alone.
    z["byEmployee"] = {
        {"e-pepe", {{"writeOff", 1410}, {"methodCorrection", 850}, {"writeOffRecovery", 500}}}};
    z["employeeNames"] = {{"e-ana", "Ana"}, {"e-pepe", "Pepe"}, {"e-luis", "Luis"}};
    z["authorisations"] = Json::array({
        {{"employee", "e-pepe"}, {"kind", "writeOff"}, {"amount", 1410}, {"authorisedBy", "e-ana"}},
        {{"employee", "e-pepe"}, {"kind", "methodCorrection"}, {"amount", 850}, {"authorisedBy", "e-ana"}},
        {{"employee", "e-pepe"}, {"kind", "writeOffRecovery"}, {"amount", 500}, {"authorisedBy", "e-ana"}},
        {{"employee", "e-luis"}, {"kind", "cashMove"}, {"amount", -2000}, {"authorisedBy", "e-ana"}},
    });
    // Counts of one check the singular "apertura" and "pulso enviado", where the X fixture has
    // plurals.
    z["drawerNoSale"] = 1;
    z["drawerPulses"] = 1;
    // 00:15 UTC is printed as 01:15, the local time in winter.
    z["drawerOpenings"] = Json::array(
        {{{"at", "2027-01-01T00:15:00.000Z"}, {"employee", "e-pepe"}, {"authorisedBy", "e-ana"}}});
    const QString text = cashReportText(z);
    // Individual openings go between the totals and the note about pulses, so the note still
    // closes the drawer section.
    EXPECT_TRUE(text.contains(QStringLiteral("Cajón: 1 apertura sin venta · 1 pulso enviado\n"
                                             "  01:15 · Pepe · autorizado por Ana\n"
                                             "(Pulso enviado no confirma que el cajón se abriera.)\n")))
        << text.toStdString();
    // A person's totals all come before that person's authorisations, which are indented by four
    // spaces and have no colon. Luis therefore has a name followed directly by an authorisation,
    // and his amount keeps its minus sign.
    EXPECT_TRUE(text.contains(QStringLiteral("Pepe\n"
                                             "  Impago: 14,10 €\n"
                                             "  Corrección de forma de pago: 8,50 €\n"
                                             "  Cobro de impago anterior: 5,00 €\n"
                                             "    Impago 14,10 € · autorizado por Ana\n"
                                             "    Corrección de forma de pago 8,50 € · autorizado por Ana\n"
                                             "    Cobro de impago anterior 5,00 € · autorizado por Ana\n"
                                             "Luis\n"
                                             "    Entrada o retirada -20,00 € · autorizado por Ana\n")))
        << text.toStdString();
    // An opening under one's own rights names only who opened it.
    z["drawerOpenings"][0].erase("authorisedBy");
    // Ending the match at the note proves that the line stops after the name, with no empty
    // authorisation left behind.
    EXPECT_TRUE(cashReportText(z).contains(QStringLiteral("  01:15 · Pepe\n(Pulso")));
}
