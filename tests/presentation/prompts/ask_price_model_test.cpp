/*
 * Checks the keypad model behind the price prompt by pressing keys one at a time and reading back
 * the typed entry, the amount in cents and the texts derived from both. The entry keeps what was
 * typed even when it is no valid amount, so each case compares entry and amount separately.
 * Accepting hands out the amount once, and a refused accept leaves the model open for more keys.
 */
#include "domain/money.h"
#include "presentation/prompts/ask_price_model.h"

#include <gmock/gmock.h>

using namespace norvan;

namespace {

// Sends one QChar per key press, so every key in a string must fit in a single UTF-16 unit, as the
// backspace sign does.
AskPriceModel typed(const QString& keys, qint64 units = 1) {
    AskPriceModel model(QStringLiteral("Menú del día"), units);
    for (const QChar key : keys)
        model.key(QString(key));
    return model;
}

} // namespace

TEST(AskPriceModel, EntryRules) {
    struct Case {
        const char* keys;
        QString entry;
        std::optional<qint64> cents;
    };
    // In "12C7" the C wipes the 12, leaving 7, or 700 cents. In "12,⌫⌫" the first backspace takes
    // the comma and the second takes the 2, leaving 1. Zero can be typed but gives no amount; one
    // cent is the smallest case that does.
    const std::vector<Case> cases{
        {"", QString(), std::nullopt},
        {"05", QStringLiteral("5"), 5'00},
        {",", QStringLiteral("0,"), std::nullopt},
        {",5", QStringLiteral("0,5"), 50},
        {"2,5,", QStringLiteral("2,5"), 250},
        {"1000009", QStringLiteral("100000"), 100000'00},          // a seventh whole digit is ignored
        {"1,2345", QStringLiteral("1,23"), 123},                   // and a third decimal
        {"199999,995", QStringLiteral("199999,99"), std::nullopt}, // above 100.000,00 €
        {"0", QStringLiteral("0"), std::nullopt},
        {"0,00", QStringLiteral("0,00"), std::nullopt},
        {"0,01", QStringLiteral("0,01"), 1},
        {"12C7", QStringLiteral("7"), 7'00},
        {"12,⌫⌫", QStringLiteral("1"), 1'00},
        {"⌫", QString(), std::nullopt},
    };
    for (const Case& c : cases) {
        const AskPriceModel model = typed(QString::fromUtf8(c.keys));
        EXPECT_EQ(model.entry(), c.entry) << c.keys;
        EXPECT_EQ(model.amount(), c.cents) << c.keys;
        EXPECT_EQ(model.acceptLabel(), c.cents ? QStringLiteral("Añadir ") + money(*c.cents)
                                               : QStringLiteral("Escribe el importe"))
            << c.keys;
    }
}

TEST(AskPriceModel, TextsForOneAndForSeveralUnits) {
    // 2,5 is 250 cents, so three units total 750, while the accept label stays at the price of
    // one.
    const AskPriceModel three = typed(QStringLiteral("2,5"), 3);
    EXPECT_EQ(three.title(), QStringLiteral("Precio de Menú del día"));
    EXPECT_EQ(three.prompt(), QStringLiteral("Importe de cada unidad · 3 unidades"));
    EXPECT_EQ(three.display(), QStringLiteral("2,5 €")) << "as typed";
    EXPECT_EQ(three.totalLine(), QStringLiteral("Total: ") + money(750));
    EXPECT_EQ(three.acceptLabel(), QStringLiteral("Añadir ") + money(250)) << "the unit price";
    EXPECT_EQ(typed(QStringLiteral("2,"), 3).totalLine(), QString()) << "no valid amount yet";

    const AskPriceModel one = typed(QStringLiteral("2,5"), 1);
    EXPECT_EQ(one.prompt(), QStringLiteral("Escribe el importe de esta venta."));
    EXPECT_EQ(one.totalLine(), QString());
    EXPECT_EQ(typed(QString()).display(), QStringLiteral("0,00 €"));
}

TEST(AskPriceModel, AcceptsOnceAndOnlyAValidAmount) {
    // Six whole digits still fit in the entry, so it is the amount that is refused here. C has to
    // come before the 4, because a seventh digit would be ignored.
    AskPriceModel model = typed(QStringLiteral("200000"));
    EXPECT_EQ(model.accept(), std::nullopt) << "above the ceiling";
    EXPECT_FALSE(model.accepted());
    model.key(QStringLiteral("C"));
    model.key(QStringLiteral("4"));
    EXPECT_EQ(model.accept(), 400);
    EXPECT_EQ(model.accept(), std::nullopt) << "a second Enter adds nothing";
    EXPECT_TRUE(model.accepted());
}
