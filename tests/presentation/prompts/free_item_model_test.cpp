/*
 * Tests the rules of the free item form without any widgets: which values it starts with, how
 * price texts become cents, and when submit() refuses. A refusal returns no item and normally
 * leaves one error text, with the price checked before the name. The model is bound to the session
 * it was opened in, and the tests share that state through the TerminalAccess instance.
 */
#include "presentation/prompts/free_item_model.h"
#include "presentation/shell/terminal_access.h"

#include <gmock/gmock.h>

using namespace norvan;

namespace {

const QString kBadPrice = QStringLiteral("Usa un precio válido, por ejemplo 2,50.");
const QString kNoName = QStringLiteral("Para guardarlo en la carta escribe el nombre.");

// The last two destinations are ids and not known names, which is what the generic chip text
// needs.
FreeItemRequest request(std::optional<qint64> price = std::nullopt, qint64 quantity = 1) {
    FreeItemRequest r;
    r.price = price;
    r.quantity = quantity;
    r.canSaveToMenu = true;
    r.destinations = {QStringLiteral("barra"), QStringLiteral("cocina"),
                      QStringLiteral("0f3c2a1b-aaaa-4bbb-8ccc-000000000001"),
                      QStringLiteral("0f3c2a1b-aaaa-4bbb-8ccc-000000000002")};
    r.families = {{QStringLiteral("f1"), QStringLiteral("Tapas")},
                  {QStringLiteral("f2"), QStringLiteral("Vinos")}};
    return r;
}

FreeItemModel model(FreeItemRequest r) {
    // The current session is global and one of the tests changes it, so it is set again for every
    // model. Without this, submit() could refuse for a reason the test does not expect.
    TerminalAccess::instance().set(QStringLiteral("session-a"));
    return FreeItemModel(std::move(r), QStringLiteral("session-a"));
}

} // namespace

TEST(FreeItemModel, StartsFromTheOpenersInputs) {
    const FreeItemModel m = model(request(250, 3));
    EXPECT_EQ(m.priceText(), QStringLiteral("2,50"));
    EXPECT_EQ(m.title(), QStringLiteral("Artículo libre · VARIOS · 3 unidades"));
    EXPECT_EQ(model(request()).title(), QStringLiteral("Artículo libre · VARIOS"));
    EXPECT_EQ(model(request()).priceText(), QString());
    EXPECT_EQ(m.vat(), 10);
    EXPECT_EQ(m.destination(), QStringLiteral("barra"));
    // Entry 0 is the choice not to save, so the family at index i is entry i + 1.
    EXPECT_EQ(m.familyEntries(), (QStringList{QStringLiteral("No guardar"), QStringLiteral("En Tapas"),
                                              QStringLiteral("En Vinos")}));
    QStringList chips;
    for (const QString& key : m.request().destinations)
        chips.append(FreeItemModel::destinationChip(key));
    EXPECT_EQ(chips, (QStringList{QStringLiteral("Barra"), QStringLiteral("Cocina"),
                                  QStringLiteral("Preparación"), QStringLiteral("Preparación")}));
}

TEST(FreeItemModel, PriceTexts) {
    struct Case {
        const char* text;
        std::optional<qint64> cents;
    };
    // Point and comma both work as the decimal mark, and spaces or a euro sign are tolerated. Zero
    // is a valid price here. A third decimal is refused and not rounded, so "2,505" gives no item.
    for (const Case& c : std::vector<Case>{
             {"2.5", 250},
             {"2,5 €", 250},
             {" 2,50", 250},
             {"0", 0},
             {"2,505", std::nullopt},
             {"10000000", std::nullopt},
             {"abc", std::nullopt},
             {"", std::nullopt},
         }) {
        // A new model for each text, so no error or price carries over from the case before.
        FreeItemModel m = model(request());
        m.setPriceText(QString::fromUtf8(c.text));
        const std::optional<FreeItemInput> item = m.submit();
        EXPECT_EQ(item ? std::optional(item->cents) : std::nullopt, c.cents) << c.text;
        EXPECT_EQ(m.error(), c.cents ? QString() : kBadPrice) << c.text;
    }
}

TEST(FreeItemModel, SavingIntoTheMenuNeedsAName) {
    FreeItemModel m = model(request(std::nullopt, 2));
    // Spaces alone count as no name, because the name is trimmed.
    m.setName(QStringLiteral("   "));
    // Entry 2 is the second family, "f2". With the price missing as well, both rules are broken
    // and the order of the checks shows.
    m.chooseFamilyEntry(2);
    EXPECT_EQ(m.submit(), std::nullopt);
    EXPECT_EQ(m.error(), kBadPrice) << "the price is checked first";
    m.setPriceText(QStringLiteral("3"));
    EXPECT_EQ(m.submit(), std::nullopt);
    EXPECT_EQ(m.error(), kNoName);

    m.chooseFamilyEntry(0);
    m.setVat(21);
    // 7 is not an offered rate, so the 21 set just before stays; "terraza" below leaves "cocina"
    // in place in the same way.
    m.setVat(7);
    m.setDestination(QStringLiteral("cocina"));
    m.setDestination(QStringLiteral("terraza"));
    EXPECT_EQ(m.submit(), (FreeItemInput{QString(), QStringLiteral("cocina"), 300, 21, 2, std::nullopt}))
        << "No guardar lifts it; rates and keys not offered are ignored";

    m.setName(QStringLiteral(" Tarta de la casa "));
    m.chooseFamilyEntry(2);
    EXPECT_EQ(m.submit(), (FreeItemInput{QStringLiteral("Tarta de la casa"), QStringLiteral("cocina"), 300,
                                         21, 2, QStringLiteral("f2")}));
}

TEST(FreeItemModel, HiddenNameAndAChangedSession) {
    // With the name hidden the family menu goes too, since saving into the menu needs a name. A
    // name set anyway is left out of the item.
    FreeItemRequest hidden = request(120);
    hidden.allowName = false;
    FreeItemModel m = model(hidden);
    EXPECT_FALSE(m.showsName());
    EXPECT_FALSE(m.showsFamilyMenu());
    m.setName(QStringLiteral("Algo"));
    // Dereferences the result directly, which holds because the request brings a valid price of
    // 120 cents.
    EXPECT_EQ(m.submit()->name, QString());

    // The price is still valid, so the session is what stops this submit. It returns nothing and
    // sets no error text.
    TerminalAccess::instance().set(QStringLiteral("session-b"));
    EXPECT_EQ(m.submit(), std::nullopt);
    EXPECT_EQ(m.error(), QString());
}
