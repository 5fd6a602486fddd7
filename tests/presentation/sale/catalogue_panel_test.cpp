/*
 * Pins down the texts a catalogue tile and an empty product grid show. Products are built in
 * memory from JSON, without a database or a window, and the returned strings are compared with the
 * exact Spanish wording. The price cases also check whether the tile has a price to sell at,
 * because text and answer do not go together in all rows.
 */
#include "presentation/sale/catalogue_panel.h"

#include <gmock/gmock.h>

using namespace norvan;

namespace {

Product product(const char* prices, const char* details = "{}", const char* code = "") {
    Product result;
    result.id = QStringLiteral("p");
    result.prices = Json::parse(prices);
    result.details = Json::parse(details);
    result.code = QString::fromLatin1(code);
    return result;
}

TEST(CatalogueTileTest, PriceTextFollowsAskedPriceMenuPriceAndFormats) {
    // Replaces the real price lookup: 250 cents, or an exception when the details hold "broken".
    // That exception has to come out as a tile text, not reach the caller.
    const auto price = [](const Product& p) -> qint64 {
        if (p.details.contains("broken"))
            throw std::invalid_argument("no price");
        return 250;
    };
    struct Case {
        Product product;
        const char* text;
        bool tappable;
    };
    // "Pide precio" appears with and without a "barra" price, but the tile counts as priced only
    // with one. Formats are enough without a price of the product's own.
    const Case cases[] = {
        {product(R"({"barra":250})"), "2,50 €", true},
        {product(R"({"salon":250})"), "Sin precio", false},
        {product(R"({"barra":250})", R"({"askPrice":true})"), "Pide precio", true},
        {product("{}", R"({"askPrice":true})"), "Pide precio", false},
        {product("{}", R"({"formats":[{"id":"f","name":"Copa"}]})"), "Elegir ›", true},
        {product(R"({"barra":250})", R"({"broken":true})"), "Sin precio", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tilePriceText(c.product, QStringLiteral("barra"), price), QString::fromUtf8(c.text))
            << c.text;
        EXPECT_EQ(tileHasPrice(c.product, QStringLiteral("barra")), c.tappable) << c.text;
    }
}

TEST(CatalogueTileTest, StockInWholeUnitsBesideTheCode) {
    // Stock comes in thousandths and is cut down to whole units: 2500 gives 2 and 999 gives 0.
    EXPECT_EQ(tileStockText(product("{}", "{}", "104"), 2500), QStringLiteral("2 uds. · 104"));
    EXPECT_EQ(tileStockText(product("{}"), 999), QStringLiteral("0 uds."));
    EXPECT_EQ(tileStockText(product("{}", "{}", "104"), std::nullopt), QStringLiteral("104"));
}

// Only a menu without articles sends the user to add them; a view left empty says why.
TEST(CatalogueTileTest, AnEmptyGridSaysWhyItIsEmpty) {
    const QString addMenu = QStringLiteral("Añade tu carta desde Artículos.");
    EXPECT_EQ(emptyProductsText(true, QStringLiteral("@recent")), addMenu);
    EXPECT_EQ(emptyProductsText(true, std::nullopt), addMenu);
    EXPECT_EQ(emptyProductsText(false, QStringLiteral("@recent")),
              QStringLiteral("Aquí aparecerán los artículos que vendas."));
    EXPECT_EQ(emptyProductsText(false, QStringLiteral("@mine")),
              QStringLiteral("No hay artículos en esta lista."));
    EXPECT_EQ(emptyProductsText(false, QStringLiteral("f1")),
              QStringLiteral("No hay artículos en esta familia."));
}

} // namespace
