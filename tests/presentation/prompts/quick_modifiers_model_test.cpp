/*
 * Covers the rules of the quick modifiers prompt without widgets: which units the note applies to,
 * how chips edit the note, how priced modifiers are chosen and how extras are shared out. Unpriced
 * chips have no state of their own but are found in the note's comma-separated parts, while priced
 * ones are kept apart and matched by text. submit() gathers everything into one result, provided
 * that the terminal's session is still the one the model was given.
 */
#include "domain/money.h"
#include "presentation/prompts/quick_modifiers_model.h"
#include "presentation/shell/terminal_access.h"

#include <gmock/gmock.h>

using namespace norvan;

namespace {

OrderLine line(const char* id, const char* name, qint64 quantity, const char* note = "") {
    OrderLine l;
    l.id = QString::fromLatin1(id);
    l.name = QString::fromUtf8(name);
    l.quantity = quantity;
    l.note = QString::fromUtf8(note);
    return l;
}

const Json kNoIce{{"text", "Sin hielo"}};
const Json kLemon{{"text", "Limón"}, {"cents", 0}};
// Same text, different price: the pair shows that a choice goes by text.
const Json kCheese{{"text", "Queso"}, {"cents", 100}};
const Json kCheeseToo{{"text", "Queso"}, {"cents", 150}};
// The comma inside the text makes this one modifier two parts of a note.
const Json kTwoParts{{"text", "Sin sal, poco hecho"}};

// The terminal's session is set to the same value that the model receives. TerminalAccess is a
// shared instance, so without this a session left by another test could make submit() return
// nullopt.
QuickModifiersModel model(OrderLine l, QList<OrderLine> extras = {}) {
    TerminalAccess::instance().set(QStringLiteral("session-a"));
    return QuickModifiersModel(
        {std::move(l), {kNoIce, kLemon, kCheese, kCheeseToo, kTwoParts}, std::move(extras)},
        QStringLiteral("session-a"));
}

} // namespace

TEST(QuickModifiersModel, UnitChoicesByTheLinesQuantity) {
    struct Case {
        qint64 quantity;
        bool chips;
        QStringList chipTexts;
        bool row;
    };
    const QStringList twelve{QStringLiteral("1"),  QStringLiteral("2"),  QStringLiteral("3"),
                             QStringLiteral("4"),  QStringLiteral("5"),  QStringLiteral("6"),
                             QStringLiteral("7"),  QStringLiteral("8"),  QStringLiteral("9"),
                             QStringLiteral("10"), QStringLiteral("11"), QStringLiteral("12")};
    // Up to 12 units each count has a chip and the last one reads "Todas". At 15 the chips end at
    // 12 without a "Todas" chip, and the stepper row appears to reach 13 to 15. A single unit
    // still yields its one chip text, but the chips are not shown.
    for (const Case& c : std::vector<Case>{
             {1, false, {QStringLiteral("Todas (1)")}, false},
             {3, true, {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("Todas (3)")}, false},
             {15, true, twelve, true},
         }) {
        QuickModifiersModel m = model(line("l", "Caña", c.quantity));
        EXPECT_EQ(m.showsUnitChips(), c.chips) << c.quantity;
        QStringList texts;
        for (const qint64 n : m.unitChips())
            texts.append(m.unitChipText(n));
        EXPECT_EQ(texts, c.chipTexts) << c.quantity;
        EXPECT_EQ(m.showsUnitsRow(), c.row) << c.quantity;
        EXPECT_EQ(m.units(), c.quantity) << "all units at opening";
        EXPECT_FALSE(m.canMoreUnits()) << c.quantity;
        EXPECT_EQ(m.submit()->units, c.quantity);
    }
    QuickModifiersModel m = model(line("l", "Caña", 15));
    m.setUnits(1);
    EXPECT_FALSE(m.canFewerUnits());
    // Below the minimum the value is raised to 1 instead of being refused or stored.
    m.setUnits(0);
    EXPECT_EQ(m.units(), 1);
}

TEST(QuickModifiersModel, UnpricedChipsArePartsOfTheNote) {
    // The untidy note is split at the commas, its parts are trimmed and the empty ones dropped
    // before the chip's text is added. The ", " left at the end lets typing go on as a new part.
    QuickModifiersModel m = model(line("l", "Entrecot", 1, " muy hecho ,, sin sal extra ,"));
    EXPECT_FALSE(m.chipChosen(kNoIce));
    m.toggle(kNoIce);
    EXPECT_EQ(m.note(), QStringLiteral("muy hecho, sin sal extra, Sin hielo, ")) << "tidied, then appended";
    EXPECT_TRUE(m.chipChosen(kNoIce));
    m.toggle(kNoIce);
    EXPECT_EQ(m.note(), QStringLiteral("muy hecho, sin sal extra, "));
    // Typed after a chip, the text is a part of its own; the note keeps no separator at its end.
    m.setNote(m.note() + QStringLiteral("para compartir"));
    EXPECT_EQ(m.submit()->note, QStringLiteral("muy hecho, sin sal extra, para compartir"));
    m.toggle(kNoIce);
    EXPECT_EQ(m.submit()->note, QStringLiteral("muy hecho, sin sal extra, para compartir, Sin hielo"));

    // A chip counts as chosen when a whole part equals its text, so similar words within a part do
    // not light it.
    m.setNote(QStringLiteral("Sin hielo y sin limón"));
    EXPECT_FALSE(m.chipChosen(kNoIce)) << "inside a longer part it does not count";
    m.setNote(QStringLiteral("Limón, Sin hielo, Limón"));
    m.toggle(kLemon);
    EXPECT_EQ(m.note(), QStringLiteral("Sin hielo, Limón, ")) << "the first occurrence goes";
}

TEST(QuickModifiersModel, AModifierWithACommaIsChosenAsItsRunOfParts) {
    QuickModifiersModel m = model(line("l", "Entrecot", 1, "Sin hielo"));
    // The chip's two parts must stand next to each other and in order to count as chosen. Toggling
    // it off removes both and leaves "Sin hielo" in place.
    m.toggle(kTwoParts);
    EXPECT_EQ(m.note(), QStringLiteral("Sin hielo, Sin sal, poco hecho, "));
    EXPECT_TRUE(m.chipChosen(kTwoParts));
    m.toggle(kTwoParts);
    EXPECT_EQ(m.note(), QStringLiteral("Sin hielo, ")) << "not added a second time";

    m.setNote(QStringLiteral("poco hecho, Sin sal"));
    EXPECT_FALSE(m.chipChosen(kTwoParts)) << "its parts in another order";
}

TEST(QuickModifiersModel, PricedModifiersWithTheSameTextShareOneChoice) {
    QuickModifiersModel m = model(line("l", "Hamburguesa", 1));
    EXPECT_EQ(QuickModifiersModel::chipText(kCheese), QStringLiteral("Queso +") + money(100));
    EXPECT_EQ(QuickModifiersModel::chipText(kLemon), QStringLiteral("Limón")) << "0 cents is unpriced";
    // Choosing the 150 variant marks both chips, and the result carries the variant that was
    // tapped. A tap on the 100 variant then clears the choice instead of switching the price.
    m.toggle(kCheeseToo);
    EXPECT_TRUE(m.chipChosen(kCheese));
    EXPECT_TRUE(m.chipChosen(kCheeseToo));
    EXPECT_EQ(m.note(), QString()) << "a priced modifier is no part of the note";
    EXPECT_EQ(m.submit()->priced, QList<Json>{kCheeseToo});
    m.toggle(kCheese);
    EXPECT_FALSE(m.chipChosen(kCheeseToo));
    EXPECT_TRUE(m.submit()->priced.isEmpty());
}

TEST(QuickModifiersModel, ExtrasGoWithTheNotedUnits) {
    QuickModifiersModel m =
        model(line("l", "Hamburguesa", 2), {line("e4", "Bacon", 4), line("e3", "Queso", 3)});
    EXPECT_TRUE(m.extraRows().isEmpty()) << "all units: every extra goes whole";
    EXPECT_EQ(m.extraUnits(), (UnitsByLine{{QStringLiteral("e4"), 4}, {QStringLiteral("e3"), 3}}));

    // With one unit noted, e4 follows by itself with 4 × 1 ÷ 2 = 2 and needs no row. e3 has to be
    // asked for and starts at 0.
    m.setUnits(1);
    ASSERT_EQ(m.extraRows().size(), 1);
    const OrderLine cheese = m.extraRows()[0];
    EXPECT_EQ(cheese.id, QStringLiteral("e3"));
    EXPECT_EQ(QuickModifiersModel::extraRowText(cheese), QStringLiteral("Queso: ¿cuántos van con la nota?"));
    EXPECT_EQ(m.extraUnits(), (UnitsByLine{{QStringLiteral("e4"), 2}, {QStringLiteral("e3"), 0}}));
    // Four taps against a quantity of 3: the last one has no effect. The lessExtra() below then
    // leaves the manual count at 2.
    for (int i = 0; i < 4; ++i)
        m.moreExtra(cheese);
    EXPECT_EQ(m.manual(QStringLiteral("e3")), 3) << "at most the extra's quantity";
    EXPECT_FALSE(m.canMoreExtra(cheese));
    m.lessExtra(cheese);

    // With all units chosen the extra goes whole, 3, whatever was set by hand. The manual 2 is
    // kept aside and applies again at one unit.
    m.setUnits(2);
    EXPECT_EQ(m.extraUnits().value(QStringLiteral("e3")), 3);
    m.setUnits(1);
    EXPECT_EQ(m.extraUnits().value(QStringLiteral("e3")), 2) << "the manual count survives";
}

TEST(QuickModifiersModel, NothingIsAnsweredOnceTheSessionChanged) {
    QuickModifiersModel m = model(line("l", "Caña", 1, "  con limón "));
    // Submitting trims the note and does not use up the model, so the same one can be submitted
    // again after the session changes.
    EXPECT_EQ(m.submit(), (QuickModsResult{QStringLiteral("con limón"), {}, 1, {}}));
    TerminalAccess::instance().set(QStringLiteral("session-b"));
    EXPECT_EQ(m.submit(), std::nullopt);
}
