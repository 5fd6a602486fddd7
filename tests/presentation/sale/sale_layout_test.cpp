/*
 * Checks the arithmetic and the wording behind the sale screen without showing a window: column
 * widths, top bar parts, status texts, the fallback of the selected line, paging and tile names.
 * Tables of cases feed plain functions and compare what they return, so a changed constant shows
 * here before any widget is drawn. Where a function needs text widths, the tests hand it a measure
 * of ten units a letter, which keeps the results free of the installed fonts.
 */
#include "presentation/sale/sale_layout.h"

#include <gmock/gmock.h>

using namespace norvan;

namespace {

TEST(SaleLayoutTest, BodyColumnsFollowWidthHeightAndDensity) {
    struct Case {
        double width, height;
        bool compact;
        double actions, main, ticket, upper, families;
    };
    // In each row the actions and main columns leave 18 of the width over (1000 − 104 − 878 = 18),
    // and the ticket takes 0.64 of main: 878 × 0.64 = 561.92. A change to the actions column
    // therefore moves the other two.
    const Case cases[] = {
        {1000, 700, false, 104, 878, 561.92, 385, 412},
        {1900, 1000, true, 150, 1732, 1108.48, 560, 560},
        {1280, 720, false, 128, 1134, 725.76, 396, 440},
    };
    for (const Case& c : cases) {
        const SaleColumns columns = saleColumns(c.width, c.height, c.compact);
        EXPECT_DOUBLE_EQ(columns.actions, c.actions) << c.width;
        EXPECT_DOUBLE_EQ(columns.main, c.main) << c.width;
        EXPECT_NEAR(columns.ticket, c.ticket, 1e-9) << c.width;
        EXPECT_DOUBLE_EQ(columns.upper, c.upper) << c.width;
        EXPECT_DOUBLE_EQ(columns.families, c.families) << c.width;
    }
}

TEST(SaleLayoutTest, NarrowTopBarKeepsTheMenuLabelAndDropsTheWideParts) {
    const SaleTopBar bar = saleTopBar(1024);
    EXPECT_TRUE(bar.menuLabel);
    EXPECT_EQ(bar.clockPoints, 14);
    EXPECT_FALSE(bar.administrationText);
    EXPECT_FALSE(bar.serviceChip);
    EXPECT_FALSE(bar.fiscalPill);
    EXPECT_FALSE(bar.clockFitted);
    EXPECT_TRUE(saleTopBar(1700).fiscalPill);
    EXPECT_TRUE(saleTopBar(800).clockFitted);
    EXPECT_FALSE(saleTopBar(999).menuLabel);
}

// Leaves the other fields of the job at their defaults, the route included: the tests below count
// on a default pending job being one that waits for a printer.
PrintJob job(const char* status, const char* error = "") {
    PrintJob printJob;
    printJob.status = QString::fromLatin1(status);
    printJob.error = QString::fromLatin1(error);
    return printJob;
}

TEST(SaleLayoutTest, StatusBarCountsPrintJobsAndTellsTheLastSale) {
    EXPECT_EQ(printStatusText({job("confirmed")}), QStringLiteral("Impresión: al día"));
    // An uncertain job is told apart from the pending ones, and so is one still being sent, below.
    // Once there is something to check, the pending count is written even at 0.
    EXPECT_EQ(printStatusText({job("pending"), job("pending"), job("uncertain")}),
              QStringLiteral("Impresión: 2 pendientes · 1 por revisar"));
    EXPECT_EQ(printStatusText({job("sending")}), QStringLiteral("Impresión: 0 pendientes · 1 por revisar"));
    // A ticket that no printer takes waits for none.
    PrintJob nowhere = job("pending");
    nowhere.route = PaperRoute::none;
    EXPECT_EQ(printStatusText({nowhere, job("pending")}), QStringLiteral("Impresión: 1 pendiente"));
    // Receipts and pre-bills that did not come out count with the preparation tickets.
    EXPECT_EQ(printStatusText({}, UnprintedDocuments{1, 0}), QStringLiteral("Impresión: 1 pendiente"));
    // One pending job and 2 unprinted documents make 3 pending; the second number, 1, goes to
    // those to be checked.
    EXPECT_EQ(printStatusText({job("pending")}, UnprintedDocuments{2, 1}),
              QStringLiteral("Impresión: 3 pendientes · 1 por revisar"));

    SaleStatusInputs inputs;
    inputs.employee = QStringLiteral("Pili");
    inputs.service = true;
    inputs.showLastSale = true;
    EXPECT_EQ(saleStatusText(inputs), QStringLiteral("Camarero: Pili (servicio)   ·   Caja cerrada   ·   "
                                                     "Impresión: al día   ·   Copia al día"));
    // Amounts are in cents: 1250 reads 12,50 €. Until a total is set, showLastSale alone adds
    // nothing, as the text above shows.
    inputs.lastSaleTotal = 1250;
    inputs.lastSaleChange = 750;
    inputs.backupUnchecked = true;
    EXPECT_THAT(saleStatusText(inputs).toStdString(),
                testing::EndsWith("Copia sin comprobar   ·   Última venta 12,50 € · cambio 7,50 €"));
    inputs.lastSaleChange.reset(); // a charge without cash has no change to tell
    EXPECT_THAT(saleStatusText(inputs).toStdString(), testing::EndsWith("Última venta 12,50 €"));
    inputs.employee.reset();
    inputs.service = false;
    EXPECT_THAT(saleStatusText(inputs).toStdString(), testing::StartsWith("Camarero: —   ·"));

    // Shorter wordings for a narrow bar keep the cash's state; an up-to-date copy leaves first.
    inputs.employee = QStringLiteral("Pili");
    inputs.backupUnchecked = false;
    // Built from ten o'clock local time and stored as UTC, so the expected 10:00 holds in whatever
    // time zone the test runs.
    inputs.shiftOpenedAt = QDateTime(QDate(2026, 12, 18), QTime(10, 0)).toUTC().toString(Qt::ISODateWithMs);
    EXPECT_EQ(
        saleStatusShorterHeads(inputs),
        (QStringList{QStringLiteral("Camarero: Pili · Caja abierta 10:00 · Impresión: al día · Copia al día"),
                     QStringLiteral("Pili · Caja abierta 10:00 · Impresión: al día · Copia al día"),
                     QStringLiteral("Pili · Caja abierta 10:00 · Impresión: al día")}));
    inputs.employee = QStringLiteral("María Pilar Fernández-Villaverde");
    EXPECT_EQ(saleStatusShorterHeads(inputs).last(),
              QStringLiteral("María · Caja abierta 10:00 · Impresión: al día"));
}

TEST(SaleLayoutTest, SelectionFallsBackToTheLastLiveLine) {
    TabOrder order;
    for (const char* id : {"a", "b", "c"}) {
        OrderLine line;
        line.id = QString::fromLatin1(id);
        order.lines.append(line);
    }
    EXPECT_EQ(selectedLine(&order, QStringLiteral("a"))->id, QStringLiteral("a"));
    order.lines[0].voided = true;
    order.lines[2].voided = true;
    // Line c is voided as well, so the fallback has to pass over it to b instead of taking the end
    // of the list.
    EXPECT_EQ(selectedLine(&order, QStringLiteral("a"))->id, QStringLiteral("b"));
    EXPECT_EQ(selectedLine(&order, std::nullopt)->id, QStringLiteral("b"));
    order.lines[1].voided = true;
    EXPECT_FALSE(selectedLine(&order, QStringLiteral("b")));
    EXPECT_FALSE(selectedLine(nullptr, QStringLiteral("b")));
}

TEST(SaleLayoutTest, ProductGridPagesOnlyWhenTheCellsDoNotFit) {
    struct Case {
        double width, height;
        int products, page;
        int rows, columns, pages, shownPage;
        bool paged;
    };
    // 12 products fit in 4 × 5 = 20 cells. 40 do not, and the paged grid has only 4 columns in the
    // same area: 16 a page, 3 pages. Page 9 lies past the end and becomes 2, the last index.
    const Case cases[] = {
        {700, 330, 12, 0, 4, 5, 1, 0, false},
        {700, 330, 40, 2, 4, 4, 3, 2, true},
        {300, 120, 3, 0, 2, 3, 1, 0, false},
        {700, 330, 40, 9, 4, 4, 3, 2, true},
    };
    for (const Case& c : cases) {
        const GridPaging grid = productGridPaging(c.width, c.height, c.products, c.page);
        EXPECT_EQ(grid.rows, c.rows) << c.products;
        EXPECT_EQ(grid.columns, c.columns) << c.products;
        EXPECT_EQ(grid.pages, c.pages) << c.products;
        EXPECT_EQ(grid.page, c.shownPage) << c.products;
        EXPECT_EQ(grid.paged, c.paged) << c.products;
    }
    // The third page of 40 shows the last 8.
    EXPECT_EQ(40 - productGridPaging(700, 330, 40, 2).first(), 8);
}

TEST(SaleLayoutTest, TwentyFamiliesMakeTwoPagesAndAStalePageShowsTheLast) {
    const GridPaging families = familyPaging(23, 5);
    EXPECT_EQ(families.pages, 2);
    EXPECT_EQ(families.page, 1);
    EXPECT_TRUE(families.paged);
    // A page holds 16 families, so the second starts at 16 and shows 23 − 16 = 7; the page asked
    // for, 5, was brought back to 1.
    EXPECT_EQ(23 - families.first(), 7);
    EXPECT_FALSE(familyPaging(3, 0).paged);
}

TEST(SaleLayoutTest, TileNamesShrinkForTheirWidestWordDownToNine) {
    const auto width = [](const QString& word) { return word.size() * 10.0; };
    EXPECT_DOUBLE_EQ(tileFontSize(QStringLiteral("Café solo"), 100, width), 13.5);
    // "Refrescos" measures 90 in a width of 80: 13.5 × 80 / 90 = 12, and 0.97 of that is 11.64.
    // The double space must not upset the split into words. Below, 21 letters in a width of 20
    // would come to about 1.2 and are held at 9.
    EXPECT_NEAR(tileFontSize(QStringLiteral("Refrescos  Cervezas"), 80, width), 13.5 * 80 / 90 * 0.97, 1e-9);
    EXPECT_DOUBLE_EQ(tileFontSize(QStringLiteral("Supercalifragilístico"), 20, width), 9);
}

// A long name once painted word-wrapped down the whole tile, over its price.
TEST(SaleLayoutTest, ATileNameTakesTwoLinesAtMostTheSecondCutWithAnEllipsis) {
    const auto width = [](const QString& text) { return text.size() * 10.0; }; // ten a letter
    // A width of 100 holds ten letters, the ellipsis included: "de calama…" is exactly ten. A word
    // longer than a line is broken inside itself, and a name made of blanks gives no lines at all.
    const struct {
        const char* name;
        int lines;
        QStringList shown;
    } cases[] = {
        {"Caña", 2, {"Caña"}},
        {"Café con leche", 2, {"Café con", "leche"}},
        {"Bocadillo de calamares con alioli", 2, {"Bocadillo", "de calama…"}},
        {"Tortilla de patatas", 1, {"Tortilla…"}},
        {"Supercalifragilístico", 2, {"Supercalif", "ragilísti…"}},
        {"  ", 2, {}},
    };
    for (const auto& each : cases)
        EXPECT_EQ(tileNameLines(QString::fromUtf8(each.name), 100, each.lines, width), each.shown)
            << each.name;
}

} // namespace
