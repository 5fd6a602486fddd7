/*
 * Checks the rules of the sale screen's button column without a window: which keys are shown, the
 * text and enabled state of each button for a given account, and how the height is shared out. The
 * functions under test take plain values and return lists, so accounts are built in memory and
 * there is no store, state or prompt.
 */
#include "presentation/sale/action_column.h"

#include <gmock/gmock.h>
#include <numeric>

using namespace norvan;

namespace {

// A line at 2,50 € a unit, with its first sent units already gone. The id comes from the quantity,
// so lines that must be told apart need different quantities.
OrderLine line(qint64 quantity, qint64 sent, bool bar = false) {
    OrderLine made;
    made.id = QStringLiteral("l%1").arg(quantity);
    made.quantity = quantity;
    made.sent = sent;
    made.unitCents = 250;
    if (bar)
        made.details = Json{{"servedLocally", true}};
    return made;
}

QStringList keysOf(const QList<SaleActionButton>& buttons) {
    QStringList keys;
    for (const SaleActionButton& button : buttons)
        keys.append(button.key);
    return keys;
}

// The pointer leads into the list passed in, so that list must outlive it. A missing key gives
// nullptr, and the tests dereference the result directly: look up only keys that the column was
// asked to show.
const SaleActionButton* find(const QList<SaleActionButton>& buttons, const QString& key) {
    for (const SaleActionButton& button : buttons) {
        if (button.key == key)
            return &button;
    }
    return nullptr;
}

TEST(ActionColumnTest, SendingFromTheTerminalKeepsSendAndDropsTheNewRound) {
    const QStringList table{QStringLiteral("send"), QStringLiteral("newRound"), QStringLiteral("prebill")};
    // The same list gives one of the two keys, never both: sending from the terminal and closing a
    // round by hand exclude each other.
    EXPECT_EQ(columnKeys(table, true), (QStringList{QStringLiteral("send"), QStringLiteral("prebill")}));
    EXPECT_EQ(columnKeys(table, false), (QStringList{QStringLiteral("newRound"), QStringLiteral("prebill")}));
}

TEST(ActionColumnTest, TheProfileIsTheBarUnlessTheAccountHasATable) {
    TabOrder bar, table, joined;
    table.tableId = QStringLiteral("m1");
    // A joined table counts even when tableId is empty.
    joined.tables = {QStringLiteral("m2")};
    EXPECT_TRUE(barProfile(std::nullopt));
    EXPECT_TRUE(barProfile(bar));
    EXPECT_FALSE(barProfile(table));
    EXPECT_FALSE(barProfile(joined));
}

TEST(ActionColumnTest, ButtonsFollowTheAccountOnScreen) {
    const QStringList keys{QStringLiteral("send"), QStringLiteral("newRound"), QStringLiteral("join"),
                           QStringLiteral("remove"), QStringLiteral("exit")};
    TabOrder bar;
    bar.id = QStringLiteral("a1");
    // Three units at 2,50 € make the 7,50 € on the charge button. The first line is sent in full
    // and the second not at all, hence 1 to send.
    bar.lines = {line(2, 2), line(1, 0, true)};
    QList<SaleActionButton> buttons = saleActionButtons(bar, keys, false, false, QStringLiteral("Olga"));
    EXPECT_EQ(keysOf(buttons),
              (QStringList{QStringLiteral("checkout"), QStringLiteral("send"), QStringLiteral("newRound"),
                           QStringLiteral("join"), QStringLiteral("remove"), QStringLiteral("exit"),
                           QStringLiteral("employee"), QStringLiteral("utilities")}));
    EXPECT_EQ(find(buttons, QStringLiteral("checkout"))->text, QStringLiteral("Cobrar\n7,50 €"));
    EXPECT_TRUE(find(buttons, QStringLiteral("checkout"))->enabled);
    EXPECT_EQ(find(buttons, QStringLiteral("send"))->text, QStringLiteral("Enviar (1)"));
    EXPECT_TRUE(find(buttons, QStringLiteral("newRound"))->enabled); // the bar line has no round yet
    EXPECT_FALSE(find(buttons, QStringLiteral("join"))->enabled);
    EXPECT_FALSE(find(buttons, QStringLiteral("remove"))->enabled);
    EXPECT_EQ(find(buttons, QStringLiteral("employee"))->text, QStringLiteral("Olga\ncambiar"));
    // Eight buttons with a total weight of 89. Adding a button or changing a weight changes this
    // sum.
    EXPECT_EQ(columnFlex(buttons), 16 + 10 * 4 + 9 + 14 + 10);

    // Everything is sent and 2 × 2,50 € equals the 500 cents paid, so sending, the round and
    // charging have nothing left to do. The empty employee name falls back to "?".
    bar.lines = {line(2, 2)};
    bar.paid = 500;
    bar.tableId = QStringLiteral("m1");
    buttons = saleActionButtons(bar, keys, true, false, QString());
    EXPECT_EQ(find(buttons, QStringLiteral("send"))->text, QStringLiteral("Enviar (0)"));
    EXPECT_FALSE(find(buttons, QStringLiteral("send"))->enabled);
    EXPECT_FALSE(find(buttons, QStringLiteral("newRound"))->enabled);
    EXPECT_TRUE(find(buttons, QStringLiteral("join"))->enabled);
    EXPECT_TRUE(find(buttons, QStringLiteral("remove"))->enabled);
    EXPECT_FALSE(find(buttons, QStringLiteral("checkout"))->enabled); // fully paid
    EXPECT_EQ(find(buttons, QStringLiteral("employee"))->text, QStringLiteral("?\ncambiar"));

    // A pending account is not stored: only the moves and the drawer work; busy disables all.
    TabOrder pending;
    buttons = saleActionButtons(pending, keys, false, false, QStringLiteral("Olga"));
    EXPECT_FALSE(find(buttons, QStringLiteral("checkout"))->enabled);
    EXPECT_TRUE(find(buttons, QStringLiteral("exit"))->enabled);
    for (const SaleActionButton& button : saleActionButtons(bar, keys, true, true, QStringLiteral("Olga")))
        EXPECT_FALSE(button.enabled) << button.key.toStdString();
}

// A later course waits to be marched once the first went: «Enviar» counts only what it sends.
TEST(ActionColumnTest, SendCountsTheDrinksAndTheFirstCourseOnly) {
    TabOrder table;
    table.id = QStringLiteral("a1");
    table.tableId = QStringLiteral("m1");
    OrderLine first = line(2, 2);
    first.course = 1;
    OrderLine held = line(3, 0);
    held.course = 2;
    const OrderLine drink = line(1, 0);
    const auto send = [&table] {
        // Returns a copy: the list is a temporary that dies with this statement, and a pointer
        // into it would be left dangling.
        return *find(saleActionButtons(table, {QStringLiteral("send")}, false, false, QString()),
                     QStringLiteral("send"));
    };
    // Three units are unsent, but they belong to the second course while the first has gone, so
    // the count is 0. The drink, which has no course set, then raises it to 1.
    table.lines = {first, held};
    EXPECT_EQ(send().text, QStringLiteral("Enviar (0)"));
    EXPECT_FALSE(send().enabled);
    table.lines.append(drink);
    EXPECT_EQ(send().text, QStringLiteral("Enviar (1)"));
    EXPECT_TRUE(send().enabled);
}

TEST(ActionColumnTest, AnEmptyListLeavesThreeButtonsAndTheColumnScrollsBelowItsHeight) {
    const QList<SaleActionButton> buttons =
        saleActionButtons(std::nullopt, {}, false, false, QStringLiteral("Olga"));
    EXPECT_EQ(keysOf(buttons), (QStringList{QStringLiteral("checkout"), QStringLiteral("employee"),
                                            QStringLiteral("utilities")}));
    EXPECT_EQ(columnFlex(buttons), 40);
    // Each button keeps its touch size, the rest goes by flex; short of even that, it scrolls.
    EXPECT_EQ(columnHeights(700, {20, 10, 10}), (QList<int>{62 + 257, 62 + 128, 62 + 129}));
    // 150 is less than the 186 needed, so the heights stay at 62 and add up to more than the
    // window.
    EXPECT_EQ(columnHeights(150, {20, 10, 10}), (QList<int>{62, 62, 62}));
    // Nine buttons need 9 × 62 = 558, which leaves 114 to share among weights that add up to 109.
    // The division is not even, and the sum of 672 shows that rounding loses no pixel.
    const QList<int> nine = columnHeights(558 + 114, {20, 10, 10, 10, 10, 10, 9, 20, 10});
    EXPECT_EQ(std::accumulate(nine.begin(), nine.end(), 0), 672) << "nine buttons fit a short window";
}

} // namespace
