/*
 * Pins down how units of one account's lines are picked to pass to another account, and what they
 * are worth. Small builders turn bare lines into a request and a model; steppers then change the
 * chosen units, and the amount, the labels and the result follow from them. An extra is tied to
 * its dish, so its count comes from the dish's count unless it covers just some of the dish's
 * units. The closing sentence is worded from a request and a finished choice, without a model.
 */
#include "domain/json.h"
#include "domain/money.h"
#include "presentation/prompts/move_units_model.h"

#include <gmock/gmock.h>

using namespace norvan;

namespace {

// The id doubles as the name. The discount is in cents and belongs to the whole line, not to a
// unit.
OrderLine line(const char* id, qint64 quantity, qint64 unitCents, qint64 discount = 0, bool voided = false) {
    OrderLine l;
    l.id = QString::fromLatin1(id);
    l.name = QString::fromLatin1(id);
    l.quantity = quantity;
    l.unitCents = unitCents;
    l.discount = discount;
    l.voided = voided;
    return l;
}

// modifierOf holds the dish's id and is what places the extra under that dish. The id may point to
// a line that is not in the request, in which case the extra becomes a row of its own.
OrderLine extra(const char* id, qint64 quantity, qint64 unitCents, const char* dish, bool voided = false) {
    OrderLine l = line(id, quantity, unitCents, 0, voided);
    l.details = Json{{"modifierOf", dish}};
    return l;
}

MoveUnitsRequest request(QList<OrderLine> lines) {
    MoveUnitsRequest request;
    request.source.lines = std::move(lines);
    request.sourceName = QStringLiteral("Mesa 2");
    request.targetName = QStringLiteral("Mesa 7");
    return request;
}

MoveUnitsModel model(QList<OrderLine> lines) {
    return MoveUnitsModel(request(std::move(lines)));
}

QStringList ids(const QList<OrderLine>& lines) {
    QStringList shown;
    for (const OrderLine& l : lines)
        shown.append(l.id);
    return shown;
}

} // namespace

// Rows of one dish say which the kitchen has on paper: a failed ticket's units are not plated.
TEST(MoveUnitsModel, ARowSaysWhetherItsPaperReachedTheKitchen) {
    OrderLine printed = line("printed", 1, 650);
    OrderLine failed = line("failed", 1, 650);
    // Both lines must be changed before request() takes its copies; a change made after that would
    // not reach the model.
    for (OrderLine* sent : {&printed, &failed}) {
        sent->sent = 1;
        sent->destination = QStringLiteral("cocina");
    }
    MoveUnitsRequest asked = request({printed, failed, line("new", 1, 650)});
    // Keyed by line id. A sent line reads "Enviado" unless it has a failed ticket here, which
    // makes it "Sin imprimir"; the line that was not sent gets no ending.
    asked.source.unprinted.insert(QStringLiteral("failed"), TicketPrint::failed);
    const MoveUnitsModel m(asked);
    QStringList details;
    for (const OrderLine& row : m.lines())
        details.append(m.lineDetail(row));
    const QString each = QStringLiteral("1 en Mesa 2 · ") + money(650) + QStringLiteral(" cada una");
    EXPECT_EQ(details, (QStringList{each + QStringLiteral(" · Enviado"),
                                    each + QStringLiteral(" · Sin imprimir"), each}));
}

TEST(MoveUnitsModel, TheAmountTakesEachLinesDiscountShareTruncated) {
    MoveUnitsModel m = model({line("a", 3, 250, 100), line("void", 2, 900, 0, true)});
    ASSERT_EQ(m.lines().size(), 1) << "voided lines are not offered";
    const OrderLine a = m.lines().first();
    EXPECT_EQ(m.lineDetail(a), QStringLiteral("3 en Mesa 2 · ") + money(250) + QStringLiteral(" cada una"));
    // Two of three units carry 100 × 2 ÷ 3 = 66 of the discount, the fraction dropped, so the
    // amount is 500 − 66 = 434. With all three it is 750 − 100 = 650.
    m.more(a);
    m.more(a);
    EXPECT_EQ(m.amount(), 434) << "2 × 250 − 200 ÷ 3";
    EXPECT_EQ(m.confirmLabel(), QStringLiteral("Pasar ") + money(434) + QStringLiteral(" a Mesa 7"));
    m.all(a);
    EXPECT_EQ(m.amount(), 650) << "every unit takes the whole discount";
    EXPECT_FALSE(m.canMore(a));
}

TEST(MoveUnitsModel, ConfirmNeedsUnitsEvenOfAFreeLine) {
    MoveUnitsModel m = model({line("free", 2, 0), line("b", 1, 300)});
    const OrderLine free = m.lines().at(0);
    // Confirming depends on the units chosen, not on the amount, which stays 0 here throughout.
    // Once the unit is taken back, the line drops out of the result instead of staying with a 0.
    EXPECT_FALSE(m.confirmEnabled());
    m.more(free);
    EXPECT_EQ(m.amount(), 0);
    EXPECT_TRUE(m.confirmEnabled()) << "units priced 0 still pass";
    m.less(free);
    EXPECT_FALSE(m.confirmEnabled());
    EXPECT_TRUE(m.result().isEmpty());
}

TEST(MoveUnitsModel, EverythingThenOneLessLeavesThatLineOneShort) {
    MoveUnitsModel m = model({line("a", 3, 100), line("b", 2, 200)});
    m.everything();
    m.less(m.lines().at(1));
    EXPECT_EQ(m.result(), (UnitsByLine{{QStringLiteral("a"), 3}, {QStringLiteral("b"), 1}}));
}

TEST(MoveUnitsModel, ExtrasSitUnderTheirDishAndFollowItsUnits) {
    // There are 2 queso for 2 tortillas, one per unit, so the model can work out the share itself
    // and has nothing to ask. The voided extra shows neither as a row nor under its dish.
    MoveUnitsModel m =
        model({line("tortilla", 2, 550), extra("queso", 2, 100, "tortilla"), line("cana", 1, 200),
               extra("stray", 1, 50, "gone"), extra("voided", 2, 80, "tortilla", true)});
    EXPECT_EQ(ids(m.lines()), (QStringList{"tortilla", "cana", "stray"}))
        << "an extra without its dish is a row";
    const OrderLine tortilla = m.lines().at(0);
    ASSERT_EQ(ids(m.extrasOf(tortilla)), QStringList{"queso"});
    const OrderLine queso = m.extrasOf(tortilla).first();
    EXPECT_FALSE(m.extraAsked(queso));
    EXPECT_FALSE(m.canMore(queso)) << "it has no steppers of its own";

    m.more(tortilla);
    EXPECT_EQ(m.chosen(QStringLiteral("queso")), 1);
    EXPECT_EQ(m.result(), (UnitsByLine{{QStringLiteral("tortilla"), 1}, {QStringLiteral("queso"), 1}}));
    // The extra's price counts too: 550 + 100.
    EXPECT_EQ(m.amount(), 650);
    m.all(tortilla);
    EXPECT_EQ(m.chosen(QStringLiteral("queso")), 2);
    m.less(tortilla);
    m.less(tortilla);
    EXPECT_TRUE(m.result().isEmpty()) << "no dish, no extra";
}

TEST(MoveUnitsModel, AnExtraOnSomeUnitsIsChosenWhilePartOfItsDishPasses) {
    // One queso for two tortillas has no even share, so when one tortilla passes the user has to
    // say whether the queso goes with it. With no tortilla chosen it is held at 0, and with both
    // it is held at 1.
    MoveUnitsModel m = model({line("tortilla", 2, 550), extra("queso", 1, 100, "tortilla")});
    const OrderLine tortilla = m.lines().at(0);
    const OrderLine queso = m.extrasOf(tortilla).first();
    EXPECT_TRUE(m.extraAsked(queso));
    EXPECT_FALSE(m.canMore(queso)) << "nothing of its dish passes yet";
    m.more(tortilla);
    EXPECT_EQ(m.chosen(QStringLiteral("queso")), 0) << "the cheese may be on the other one";
    ASSERT_TRUE(m.canMore(queso));
    m.more(queso);
    EXPECT_FALSE(m.canMore(queso));
    EXPECT_EQ(m.result(), (UnitsByLine{{QStringLiteral("tortilla"), 1}, {QStringLiteral("queso"), 1}}));
    // Back to 0 first, so that the 1 seen next comes from the whole dish passing and not from the
    // earlier tap.
    m.less(queso);
    m.all(tortilla);
    EXPECT_EQ(m.chosen(QStringLiteral("queso")), 1) << "the whole dish takes it whatever was chosen";
    EXPECT_FALSE(m.canLess(queso));
}

TEST(MoveUnitsModel, TheSentenceCountsDishesNotTheirExtras) {
    MoveUnitsRequest asked =
        request({line("tortilla", 2, 550), extra("queso", 2, 100, "tortilla"), line("cana", 3, 200)});
    // The count is 1 tortilla + 2 cana = 3 and leaves the queso out, but the money includes it:
    // 550 + 100 + 400 = 1050.
    const UnitsByLine units{
        {QStringLiteral("tortilla"), 1}, {QStringLiteral("queso"), 1}, {QStringLiteral("cana"), 2}};
    EXPECT_EQ(movedUnitsSentence(asked, units),
              QStringLiteral("3 consumiciones pasadas a Mesa 7 (") + money(1050) + QStringLiteral(")."));
    // A free target changes the ending of the sentence; the single unit switches it to the
    // singular.
    asked.targetFree = true;
    EXPECT_EQ(movedUnitsSentence(asked, {{QStringLiteral("cana"), 1}}),
              QStringLiteral("1 consumición pasada a Mesa 7 (") + money(200) +
                  QStringLiteral("), que abre su cuenta."));
}
