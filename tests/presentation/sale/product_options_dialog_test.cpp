/*
 * Runs the product options dialog twice, once to an accepted choice and once to a cancel. The
 * driver starts the prompt, and the lambda then finds widgets by object name and taps them as a
 * user would. What the dialog returns is compared at the end: the chosen option ids by group, or
 * nothing when cancelled.
 */
#include "domain/money.h"
#include "presentation/catalogue/allergen_label.h"
#include "presentation/prompts/sheet_driver.h"
#include "presentation/sale/product_options_dialog.h"

#include <QPushButton>
#include <gmock/gmock.h>

using namespace norvan;
using norvan::test::SheetDriver;

TEST(ProductOptionsDialog, TapsShowChosenAndTheErrorLine) {
    ProductOptionsRequest request;
    request.product.name = QStringLiteral("Ensalada");
    request.product.details = {{"groups", Json::array({"salsa"})}, {"allergens", Json::array({"mostaza"})}};
    // With min and max both 1, the group needs exactly one option. Prices are keyed by tariff id:
    // under "t" Miel costs 50 cents, and the options with no price for that tariff show a
    // supplement of zero.
    request.modifierGroups = {{{"id", "salsa"},
                               {"name", "Salsa"},
                               {"min", 1},
                               {"max", 1},
                               {"options",
                                {{{"id", "mie"}, {"name", "Miel"}, {"prices", {{"t", 50}}}},
                                 {{"id", "yog"},
                                  {"name", "Yogur"},
                                  {"prices", Json::object()},
                                  {"allergens", Json::array({"leche"})}},
                                 {{"id", "casa"},
                                  {"name", "Salsa de la casa con miel, mostaza antigua, pimienta y limón"},
                                  {"prices", Json::object()}}}}}};
    request.tariffId = QStringLiteral("t");
    SheetDriver d;
    const auto chosen = d.run(d.prompts.productOptions(request), [](SheetDriver& d) {
        ASSERT_TRUE(d.find<AllergenLabel>(QStringLiteral("product-options-allergens")));
        EXPECT_EQ(d.text(QStringLiteral("product-options-group-salsa")),
                  QStringLiteral("Salsa · 1–1 opciones"));
        auto* honey = d.find<QPushButton>(QStringLiteral("product-options-option-salsa-mie"));
        auto* yogurt = d.find<QPushButton>(QStringLiteral("product-options-option-salsa-yog"));
        EXPECT_EQ(honey->accessibleName(), QStringLiteral("Miel · +") + money(50));
        EXPECT_EQ(yogurt->accessibleName(),
                  QStringLiteral("Yogur · +") + money(0) + QStringLiteral("\nAlérgenos: leche"));
        EXPECT_EQ(honey->height(), 72);
        EXPECT_EQ(honey->text(), honey->accessibleName()) << "it fits";
        auto* house = d.find<QPushButton>(QStringLiteral("product-options-option-salsa-casa"));
        // The long name is shortened before the supplement, not at the end of the text, so the
        // price can still be read on the button. The tooltip keeps what was cut.
        EXPECT_TRUE(house->text().contains(QStringLiteral("…"))) << qPrintable(house->text());
        EXPECT_TRUE(house->text().endsWith(money(0))) << "the supplement stays";
        EXPECT_EQ(house->toolTip(), house->accessibleName()) << "the whole text";

        // Nothing is chosen yet, so the minimum of 1 is not met: the dialog stays open and names
        // the group in its error line.
        d.tap(QStringLiteral("product-options-accept"));
        EXPECT_TRUE(d.find(QStringLiteral("product-options-error"))->isVisible());
        EXPECT_EQ(d.text(QStringLiteral("product-options-error")),
                  QStringLiteral("Faltan opciones en Salsa."));
        d.tap(QStringLiteral("product-options-option-salsa-mie"));
        EXPECT_TRUE(honey->property("chosen").toBool());
        // The group is already at its maximum. A second option is refused instead of replacing the
        // first, so Miel stays chosen and the next accept returns it.
        d.tap(QStringLiteral("product-options-option-salsa-yog"));
        EXPECT_FALSE(yogurt->property("chosen").toBool());
        EXPECT_EQ(d.text(QStringLiteral("product-options-error")), QStringLiteral("Máximo 1 opción."));
        d.tap(QStringLiteral("product-options-accept"));
    });
    EXPECT_EQ(chosen, (OptionsByGroup{{QStringLiteral("salsa"), {QStringLiteral("mie")}}}));

    // Cancelling gives no value at all, which a caller can tell apart from an accepted choice.
    EXPECT_EQ(d.run(d.prompts.productOptions(request),
                    [](SheetDriver& d) { d.tap(QStringLiteral("product-options-cancel")); }),
              std::nullopt);
}
