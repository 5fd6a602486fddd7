/*
 * Checks the rules that read an order's lines without a screen or a database: the price or
 * quantity of a free item, the extras to ask about, the seats in use and the scopes of a void. The
 * tests build orders in memory with one helper and compare what the rules return.
 */
#include "presentation/sale/line_rules.h"

#include <gmock/gmock.h>

using namespace norvan;

namespace {

// A parent id makes the line an extra of that line through "modifierOf"; without one the key stays
// absent, as on an ordinary line.
OrderLine line(const char* id, qint64 quantity, const char* parent = nullptr, qint64 seat = 0) {
    OrderLine made;
    made.id = QString::fromLatin1(id);
    made.quantity = quantity;
    made.seat = seat;
    if (parent)
        made.details["modifierOf"] = parent;
    return made;
}

TEST(LineRulesTest, TheTypedNumberGivesTheFreeItemItsPriceOrQuantity) {
    struct Case {
        const char* buffer;
        std::optional<qint64> price;
        qint64 quantity;
    };
    // A comma makes the number a price in cents for one unit, so "2,50" is 250. Without a comma it
    // is a quantity held between 1 and 999: "0" becomes 1 and "1500" becomes 999.
    const Case cases[] = {{"2,50", 250, 1},
                          {"3", std::nullopt, 3},
                          {"0", std::nullopt, 1},
                          {"1500", std::nullopt, 999},
                          {"", std::nullopt, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.buffer);
        const FreeItemAmounts amounts = freeItemAmounts(QString::fromLatin1(c.buffer));
        EXPECT_EQ(amounts.price, c.price);
        EXPECT_EQ(amounts.quantity, c.quantity);
    }
    EXPECT_FALSE(wholeNumber(QStringLiteral("2,5")));
    EXPECT_FALSE(wholeNumber(QString()));
    EXPECT_EQ(wholeNumber(QStringLiteral("12")), 12);
}

TEST(LineRulesTest, OnlyExtrasThatCannotLeaveInProportionAreAsked) {
    TabOrder order;
    order.lines = {line("l", 3), line("one", 1, "l"), line("three", 3, "l"), line("other", 1, "x")};
    OrderLine gone = line("gone", 1, "l");
    gone.voided = true;
    order.lines.append(gone);
    const auto ids = [](const QList<OrderLine>& lines) {
        QStringList found;
        for (const OrderLine& l : lines)
            found.append(l.id);
        return found;
    };
    // Taking 2 of the 3 units of "l" takes 2 of "three", a whole number, but two thirds of "one",
    // so only "one" is asked about. The voided extra and the extra of another line are skipped.
    EXPECT_EQ(ids(extrasToAsk(order, order.lines.first(), 2)), QStringList{QStringLiteral("one")});
    EXPECT_TRUE(extrasToAsk(order, order.lines.first(), 3).isEmpty()); // every unit leaves
    const QMap<QString, qint64> snapshot{
        {QStringLiteral("l"), 3}, {QStringLiteral("one"), 1}, {QStringLiteral("three"), 3}};
    EXPECT_EQ(quantitySnapshot(order, order.lines.first()), snapshot);
}

TEST(LineRulesTest, SeatsAreListedOnceInFirstSeenOrder) {
    TabOrder order;
    // Seat 0 means no seat and is left out; the second line at seat 3 adds nothing.
    order.lines = {line("a", 1, nullptr, 3), line("b", 1, nullptr, 0), line("c", 1, nullptr, 1),
                   line("d", 1, nullptr, 3)};
    EXPECT_EQ(accountSeats(order), (QList<qint64>{3, 1}));
}

TEST(LineRulesTest, TheVoidChooserNamesBarUnitsApart) {
    OrderLine kitchen = line("k", 5);
    // With 2 of 5 units sent both scopes have units, so the choice is asked; once all 5 are sent
    // only one scope remains.
    kitchen.sent = 2;
    EXPECT_TRUE(voidChoice(kitchen).asksScope());
    EXPECT_EQ(voidScopeLabels(kitchen).last(), QStringLiteral("Enviadas: 2 · con anulación a cocina"));
    OrderLine bar = kitchen;
    bar.details["servedLocally"] = true;
    EXPECT_EQ(voidScopeLabels(bar).last(), QStringLiteral("Atendidas en barra: 2 · sin aviso a cocina"));
    kitchen.sent = 5;
    EXPECT_FALSE(voidChoice(kitchen).asksScope());
    EXPECT_EQ(voidChoice(kitchen).onlyScope(), RemovalScope::sent);
}

} // namespace
