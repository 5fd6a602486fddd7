/*
 * Exercises the classic sale screen against a real database and real widgets, from the product
 * filters to the taps on the grid and the layout of the order panel. The fixture seeds a small
 * menu and reloads the state; tests then change data through SQL, the operations or the sale
 * model, and read the result from the model, the database or the screen. Direct writes need a
 * reload() before the state sees them. Taps and layout finish later, so their effects are awaited
 * rather than checked at once.
 */
#include "presentation/sale/classic_sale_screen.h"

#include "presentation/catalogue/allergen_label.h"
#include "presentation/shell/sheet.h"
#include "presentation/shell/theme.h"

#include "data/sale/line_attribute_operations.h"
#include "data/settings/tpv_options.h"
#include "presentation/sale/classic_order_panel.h"
#include "presentation/sale/classic_product_grid.h"
#include "presentation/sale/sale_flows_fixture.h"
#include "support/eventually.h"
#include "support/window_probe.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>

using namespace norvan;

namespace {

// Adds to the shared sale fixture a menu in which each product stands for one special case: an
// accented name, a code that differs from the name, an asked price, a price in another tariff and
// a choice of formats.
class ClassicSaleTest : public test::SaleFlowsFixture {
protected:
    void SetUp() override {
        // Has to come first, because the seeding below needs the database the base class prepares.
        SaleFlowsFixture::SetUp();
        test::seed(db(),
                   test::ProductSeed{.id = QStringLiteral("cafe"), .name = QStringLiteral("Café con leche")});
        test::seed(db(), test::ProductSeed{.id = QStringLiteral("solo"), .name = QStringLiteral("Solo")});
        // Gives "solo" a code containing "cafe" while its name does not, so a search that finds it
        // must have looked at the code.
        sql::exec(db(), "UPDATE products SET code = 'CAFE-2' WHERE id = 'solo'");
        test::seed(db(), test::ProductSeed{.id = QStringLiteral("pulpo"),
                                           .name = QStringLiteral("Pulpo"),
                                           .details = QStringLiteral(R"({"askPrice":true})")});
        // Priced for "salon" alone, so under the bar's tariff it has no price yet.
        test::seed(db(), test::ProductSeed{.id = QStringLiteral("nuevo"),
                                           .name = QStringLiteral("Nuevo"),
                                           .prices = QStringLiteral(R"({"salon":300})")});
        test::seed(db(),
                   test::ProductSeed{
                       .id = QStringLiteral("vino"),
                       .name = QStringLiteral("Vino"),
                       .details = QStringLiteral(
                           R"({"formats":[{"id":"copa","name":"Copa","prices":{"barra":300,"salon":300}},)"
                           R"({"id":"botella","name":"Botella","prices":{"barra":1500,"salon":1500}}]})")});
        // The rows were written straight to the database; the sale model sees them once the data
        // is read again.
        reload();
    }
    // Ids in the order the model gives them, so a test can check the sorting as well as the
    // selection.
    QStringList shownIds() {
        QStringList ids;
        for (const Product& product : state->sale().filteredProducts())
            ids.append(product.id);
        return ids;
    }
    // Finds the row the grid currently gives a product, or -1 while it is not listed. Tests wait
    // for a row of 0 or more before they use it.
    int rowOf(ClassicProductGrid& grid, const QString& id) {
        for (int row = 0; row < grid.products().rowCount(); ++row) {
            if (grid.products().product(row).id == id)
                return row;
        }
        return -1;
    }
};

TEST(ClassicSaleLayoutTest, ThePanelSitsBesideOrBelowByWidth) {
    struct Case {
        int width;
        bool beside;
        int panel;
    };
    // At 700 the panel sits beside the products with 310 px; at 950 and 1000 it has 370. At 600 it
    // goes below, where its width is given as 0.
    for (const Case& c :
         {Case{700, true, 310}, Case{1000, true, 370}, Case{950, true, 370}, Case{600, false, 0}}) {
        SCOPED_TRACE(c.width);
        const ClassicSaleLayout layout = classicSaleLayout(c.width);
        EXPECT_EQ(layout.beside, c.beside);
        EXPECT_EQ(layout.panelWidth, c.panel);
    }
}

TEST_F(ClassicSaleTest, TheSearchFoldsAccentsAndLooksAtTheCode) {
    SaleModel& sale = state->sale();
    sale.setSaleSearch(QStringLiteral("cafe"));
    // "cafe" is found through its name, Café con leche, once the accent is folded; "solo" through
    // its code, CAFE-2, whatever the case of the letters.
    EXPECT_THAT(shownIds(), testing::UnorderedElementsAre("cafe", "solo"));
    // A search made of spaces alone counts as no search, so the whole menu is back.
    sale.setSaleSearch(QStringLiteral("  "));
    EXPECT_EQ(shownIds().size(), state->data().products.size());
    // The search works inside the filter chosen.
    sale.setSaleFilter(QStringLiteral("@mine"));
    sale.setSaleSearch(QStringLiteral("cafe"));
    // Both products that matched before are missing now, because neither is in the list chosen as
    // filter.
    EXPECT_TRUE(shownIds().isEmpty());
}

TEST_F(ClassicSaleTest, BestSellersShowOnlyWhatSoldMostFirstWhateverTheOrder) {
    // The units sold (9, 5, 1) give an order different from the alphabetical one set below, so the
    // test can tell which of the two was used. The other products have no sales row and must not
    // appear.
    sql::exec(db(),
              "INSERT INTO productSales(productId, units) VALUES ('solo', 5), ('cafe', 9), ('pulpo', 1)");
    option(option::ordenArticulos, QStringLiteral("az"));
    reload();
    SaleModel& sale = state->sale();
    sale.setSaleFilter(QStringLiteral("@popular"));
    EXPECT_EQ(shownIds(), (QStringList{"cafe", "solo", "pulpo"}));
    // Clearing the filter brings the alphabetical option back into force. Only the first three ids
    // are compared.
    sale.setSaleFilter(std::nullopt);
    EXPECT_EQ(shownIds().mid(0, 3), (QStringList{"cafe", "p", "nuevo"})); // Café, Caña, Nuevo
}

TEST_F(ClassicSaleTest, StatusLinesFollowAvailabilityAndPrice) {
    sql::exec(db(), "UPDATE products SET soldOut = 1 WHERE id = 'solo'");
    reload();
    account(200);
    const QString tariff = state->sale().effectiveTariff();
    // Looks the product up in the full data rather than in the filtered list, so the result does
    // not depend on a search or filter. An unknown id gives an empty text, which would fail the
    // checks below.
    const auto status = [&](const char* id) {
        for (const Product& product : state->data().products) {
            if (product.id == QLatin1String(id))
                return classicTileStatus(state->sale(), product, tariff);
        }
        return QString();
    };
    // Sold out is shown in place of the price. "nuevo" has a price, but not in the tariff in
    // force, and so reads as pending.
    EXPECT_EQ(status("solo"), QStringLiteral("Agotado · ver alternativas"));
    EXPECT_EQ(status("pulpo"), QStringLiteral("Pide precio"));
    EXPECT_EQ(status("cafe"), QStringLiteral("1,50 €"));
    EXPECT_EQ(status("nuevo"), QStringLiteral("Precio pendiente"));
}

TEST_F(ClassicSaleTest, AProductWithFormatsSellsOnlyThroughItsButtonsAtTheMultiplier) {
    account(200);
    ClassicSaleScreen screen(state->sale());
    screen.resize(1000, 760);
    screen.show();
    ClassicProductGrid& grid = screen.grid();
    // The grid fills after the screen is shown, so the row is awaited before its tile is measured.
    ASSERT_EVENTUALLY(rowOf(grid, QStringLiteral("vino")) >= 0);
    const int row = rowOf(grid, QStringLiteral("vino"));
    const QRect tile = grid.tileRect(row);
    // Works out where the name and the format buttons lie from the tile's rectangle, its look and
    // the font. The taps below aim at the centres of those parts, so they follow the layout
    // instead of fixed coordinates.
    const ClassicTileParts parts = classicTileParts(tile, grid.look(row), grid.fontMetrics());
    ASSERT_EQ(parts.formats.size(), 2);
    EXPECT_EQ(tile.height(), 240); // formats make every tile taller

    grid.tap(row, parts.name.center());
    // Nothing is meant to happen, so there is no event to wait for; the pause gives a wrongly
    // added line time to show up. The account must still hold its one line, l1, with one unit.
    QTest::qWait(50);
    EXPECT_EQ(quantityOf(QStringLiteral("l1")), 1);
    EXPECT_EQ(test::countOf(db(), "SELECT COUNT(*) FROM lines"), 1);

    // One toggle takes the multiplier from 1 to 3.
    state->sale().toggleQuantity();
    EXPECT_EQ(state->sale().quantity(), 3);
    // The second button is the bottle, 1500 cents in both of its tariffs. The wait also requires
    // the state to be idle, so the line is read after the sale has finished.
    grid.tap(row, parts.formats.at(1).center());
    ASSERT_EVENTUALLY(test::countOf(db(), "SELECT COUNT(*) FROM lines WHERE productId = 'vino'") == 1 &&
                      !state->busy());
    // The multiplier must give one line of 3 units, not three lines, and keep the price per unit
    // at 1500. Once used, it returns to 1.
    EXPECT_EQ(sql::integer(db(), "SELECT quantity FROM lines WHERE productId = 'vino'"), 3);
    EXPECT_EQ(sql::integer(db(), "SELECT unitCents FROM lines WHERE productId = 'vino'"), 1500);
    EXPECT_EQ(state->sale().quantity(), 1);
}

TEST_F(ClassicSaleTest, TheBottomRowTogglesSoldOutAndShowsTheAllergens) {
    sql::exec(db(),
              "UPDATE products SET details = '{\"allergens\":[\"Gluten\",\"Leche\"]}' WHERE id = 'cafe'");
    reload();
    account(200);
    QStringList dialog;
    // Takes the place of the dialog: instead of showing the sheet it notes the label texts, then
    // the number of allergen labels as the last item. It owns the sheet it is handed and deletes
    // it, and it returns an empty answer, so the caller does not wait for a user.
    state->wiring().sheetOpener = [&dialog](Sheet* sheet) -> QCoro::Task<QVariant> {
        const test::WindowProbe ui{*sheet};
        for (const QLabel* label : ui.all<QLabel>())
            dialog << label->text();
        dialog << QString::number(ui.all<AllergenLabel>().size());
        delete sheet;
        co_return QVariant();
    };
    ClassicSaleScreen screen(state->sale());
    screen.resize(1000, 760);
    screen.show();
    ClassicProductGrid& grid = screen.grid();
    ASSERT_EVENTUALLY(rowOf(grid, QStringLiteral("cafe")) >= 0);
    const int row = rowOf(grid, QStringLiteral("cafe"));
    const ClassicTileParts parts = classicTileParts(grid.tileRect(row), grid.look(row), grid.fontMetrics());
    // The tooltip belongs to the allergen button and names the product; over the product's name
    // there is none.
    EXPECT_EQ(grid.toolTipAt(parts.info.center()), QStringLiteral("Ver alérgenos de Café con leche"));
    EXPECT_TRUE(grid.toolTipAt(parts.name.center()).isEmpty());
    grid.tap(row, parts.info.center());
    ASSERT_EVENTUALLY(!dialog.isEmpty());
    EXPECT_TRUE(dialog.contains(QStringLiteral("Alérgenos · Café con leche")));
    // One label for each of the two allergens written above; the count was appended last.
    EXPECT_EQ(dialog.last(), QStringLiteral("2"));

    grid.tap(row, parts.soldOut.center());
    // Waits for the stored value and for the state to be idle before going on, so that the second
    // tap does not fall in the middle of the first change.
    ASSERT_EVENTUALLY(sql::integer(db(), "SELECT soldOut FROM products WHERE id = 'cafe'") == 1 &&
                      !state->busy());
    // The database changes before the grid has to show it, so the tile's own look is awaited too;
    // otherwise the next tap could start from the old state.
    ASSERT_EVENTUALLY(grid.look(rowOf(grid, QStringLiteral("cafe"))).soldOut);
    // The same button must undo the change. The row is looked up anew, while the button's position
    // is the one measured before the first tap.
    grid.tap(rowOf(grid, QStringLiteral("cafe")), parts.soldOut.center());
    ASSERT_EVENTUALLY(sql::integer(db(), "SELECT soldOut FROM products WHERE id = 'cafe'") == 0 &&
                      !state->busy());
}

TEST_F(ClassicSaleTest, WithoutAnAccountItOffersANewBarAccount) {
    ClassicSaleScreen screen(state->sale());
    screen.resize(1000, 760);
    screen.show();
    test::WindowProbe ui{screen};
    // Finds the button by object name while no account is open. The pointer is kept, and the same
    // button must be hidden once an account shows its line.
    auto* open = ui.find<QPushButton>(QStringLiteral("classic-new-bar"));
    ASSERT_TRUE(open);
    EXPECT_TRUE(open->isVisible());
    account(200);
    ASSERT_EVENTUALLY(ui.shown(QStringLiteral("classic-line-l1")));
    EXPECT_FALSE(open->isVisible());
}

// At a 1024 px window the screen is about 900 px wide and its panel 310: the header's buttons
// must all show, not sit below a header that scrolls.
TEST_F(ClassicSaleTest, TheHeadersButtonsShowOnANarrowPanel) {
    applyTheme(ThemeMode::light); // the program's sizes
    account(200);
    ClassicSaleScreen screen(state->sale());
    screen.resize(900, 640);
    screen.show();
    const test::WindowProbe ui{screen};
    // Returns the names of the buttons that are not wholly visible, so a failure tells which ones.
    // A missing header or button counts as hidden too, which keeps the check from passing on a
    // screen that is not built yet.
    const auto hidden = [&ui] {
        QStringList ids;
        auto* header = ui.find<QScrollArea>(QStringLiteral("classic-order-header"));
        for (const char* id :
             {"classic-order-guests", "classic-order-multiplier", "classic-order-new-round"}) {
            auto* button = ui.find<QPushButton>(QString::fromLatin1(id));
            // The button's rectangle is brought into the viewport's coordinates first. It must fit
            // there entirely; a button cut at the edge is listed as hidden.
            if (!header || !button ||
                !header->viewport()->rect().contains(
                    QRect(button->mapTo(header->viewport(), QPoint(0, 0)), button->size())))
                ids.append(QString::fromLatin1(id));
        }
        return ids;
    };
    // Once laid out: the header follows its content's height at the panel's width.
    ASSERT_EVENTUALLY_EQ_WITHIN(hidden(), QStringList(), 2000);
}

// The classic screen hid a recorded allergy and spread every line's controls, so the card showed a
// line and a half. The allergy reads on the account once recorded; the order keeps six whole lines
// in sight at 1280 × 800 and four at 1024 × 768 (the room the screen has there beside the side
// rail and under the bar), the selected one among them with its controls.
TEST_F(ClassicSaleTest, TheAllergyShowsAndTheOrderKeepsItsLinesInSight) {
    applyTheme(ThemeMode::light); // the program's sizes
    option(option::comandasOrdenador, true);
    openAccount(QStringLiteral("a1"), QStringLiteral("Mesa 2"), QStringLiteral("M2"));
    // Eight lines: l0 to l2 fully sent, l3 to l5 waiting in the first course, l6 and l7 in the
    // second. Quantities alternate between 1 and 2, and a sent line has its whole quantity sent.
    for (int i = 0; i < 8; ++i) {
        const bool sent = i < 3;
        test::seed(db(),
                   test::LineSeed{
                       .id = QStringLiteral("l%1").arg(i),
                       .orderId = QStringLiteral("a1"),
                       .name = QStringLiteral("Plato %1").arg(i),
                       .quantity = i % 2 + 1,
                       .sent = sent ? i % 2 + 1 : 0,
                       .details = sent ? QStringLiteral(R"({"round":1,"roundAt":"2026-01-01T12:00:00.000Z"})")
                                       : QStringLiteral("{}"),
                       .course = i < 6 ? 1 : 2});
    }
    reload();
    state->openSale(QStringLiteral("a1"));
    const QString allergy = QStringLiteral(
        "Celíaca: sin gluten ni trazas; alérgica también al marisco, a los frutos secos y al huevo");
    const struct {
        QSize screen;
        int lines;
    } cases[] = {{QSize(1163, 712), 6}, {QSize(907, 680), 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.screen.width());
        // Both sizes share one account, so the allergy recorded in the first pass is cleared here;
        // otherwise the check that none is shown would fail in the second.
        LineAttributeOperations(*store).setGuests(QStringLiteral("a1"), 2, QString());
        reload();
        ClassicSaleScreen screen(state->sale());
        screen.resize(c.screen);
        screen.show();
        const test::WindowProbe ui{screen};
        ASSERT_EVENTUALLY(ui.shown(QStringLiteral("classic-line-l7")));
        EXPECT_FALSE(ui.shown(QStringLiteral("classic-order-allergy-line")));
        // Recorded while the screen is already open: the text has to appear through the update,
        // not because the screen was built with it.
        LineAttributeOperations(*store).setGuests(QStringLiteral("a1"), 2, allergy);
        reload();
        // Assigned inside the awaited condition, so the label is looked up again on each try until
        // it exists and is visible.
        QLabel* text = nullptr;
        ASSERT_EVENTUALLY((text = ui.find<QLabel>(QStringLiteral("classic-order-allergy-text"))) &&
                          text->isVisible());
        EXPECT_EQ(text->text(), QStringLiteral("⚠ Alergia: ") + allergy);
        // True only if the widget lies entirely inside the visible part of the scrolling list. A
        // widget scrolled out of view can still report itself visible, hence the comparison of
        // rectangles.
        const auto inSight = [&](QWidget* widget) {
            auto* lines = ui.find<QScrollArea>(QStringLiteral("classic-order-lines"));
            return lines && widget && widget->isVisible() &&
                   lines->viewport()->rect().contains(
                       QRect(widget->mapTo(lines->viewport(), QPoint()), widget->size()));
        };
        // Counts the lines shown in full. It looks at direct children alone because the button
        // inside a line, "classic-line-more", starts with the same prefix and would otherwise be
        // counted as a line.
        const auto wholeLines = [&] {
            int count = 0;
            auto* lines = ui.find<QScrollArea>(QStringLiteral("classic-order-lines"));
            for (QWidget* row :
                 lines->widget()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
                count +=
                    row->objectName().startsWith(QStringLiteral("classic-line-")) && inSight(row) ? 1 : 0;
            return count;
        };
        // The last line, the first and one from the middle, in that order, so that the list has to
        // move to bring the selected line into view.
        for (const QString& line : {QStringLiteral("l7"), QStringLiteral("l0"), QStringLiteral("l4")}) {
            state->sale().selectLine(line);
            // Waits for both the scrolling and the "selected" mark, as the measurements below make
            // sense only once the line is in place with its controls.
            ASSERT_EVENTUALLY(inSight(ui.find(QStringLiteral("classic-line-") + line)) &&
                              ui.find(QStringLiteral("classic-line-") + line)->property("selected").toBool())
                << line.toStdString();
            // The button's name does not include the line's id, so it is searched for inside the
            // row and not on the whole screen.
            QWidget* more = ui.find(QStringLiteral("classic-line-") + line)
                                ->findChild<QWidget*>(QStringLiteral("classic-line-more"));
            EXPECT_TRUE(inSight(more)) << line.toStdString();
            // Counted with the selected line's controls open, so the room they take must not push
            // the number of whole lines below the minimum for this size.
            EXPECT_GE(wholeLines(), c.lines) << line.toStdString();
        }
    }
}

} // namespace
