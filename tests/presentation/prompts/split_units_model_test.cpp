/*
 * Exercises the counting rules behind the split prompt without any window: which lines are
 * offered, how each count is clamped and when confirming is allowed. The model is built from a
 * request, stepped with more and less, and read back through chosen, confirmEnabled and result.
 * The lines handed back to it are constant copies from its own list, so the counts live in the
 * model and not in the lines.
 */
#include "domain/money.h"
#include "presentation/prompts/split_units_model.h"

#include <gmock/gmock.h>

using namespace norvan;

namespace {

OrderLine line(const char* id, const char* name, qint64 quantity, bool voided = false) {
    OrderLine l;
    l.id = QString::fromLatin1(id);
    l.name = QString::fromUtf8(name);
    l.quantity = quantity;
    l.unitCents = 250;
    l.voided = voided;
    return l;
}

SplitUnitsRequest request(QList<OrderLine> lines) {
    SplitUnitsRequest r;
    r.order.lines = std::move(lines);
    r.title = QStringLiteral("Separar unidades a otra cuenta");
    r.confirmLabel = QStringLiteral("Separar y cobrar");
    return r;
}

} // namespace

TEST(SplitUnitsModel, ListsLiveLinesAndKeepsEachCountWithinItsLine) {
    SplitUnitsModel model(request({line("a", "Caña", 1), line("b", "Tapa", 2, true), line("c", "Vino", 3)}));
    // Fatal, because the lines at 0 and 1 are indexed next.
    ASSERT_EQ(model.lines().size(), 2);
    const OrderLine cana = model.lines()[0];
    const OrderLine vino = model.lines()[1];
    EXPECT_EQ(vino.id, QStringLiteral("c")) << "the voided line is left out";
    EXPECT_EQ(SplitUnitsModel::lineText(cana),
              QStringLiteral("Caña\n") + money(250) + QStringLiteral(" · 1 unidad"));
    EXPECT_EQ(SplitUnitsModel::lineText(vino),
              QStringLiteral("Vino\n") + money(250) + QStringLiteral(" · 3 unidades"));
    EXPECT_EQ(SplitUnitsModel::lessTip(cana), QStringLiteral("Separar menos Caña"));
    EXPECT_EQ(SplitUnitsModel::moreTip(cana), QStringLiteral("Separar más Caña"));

    EXPECT_FALSE(model.canLess(cana));
    EXPECT_FALSE(model.confirmEnabled());
    model.more(cana);
    // Caña has one unit, so the second step must change nothing: 0, 1, 1.
    model.more(cana);
    EXPECT_EQ(model.chosen(QStringLiteral("a")), 1) << "never above the line's quantity";
    EXPECT_FALSE(model.canMore(cana));
    model.more(vino);
    model.more(vino);
    EXPECT_EQ(model.result(), (UnitsByLine{{QStringLiteral("a"), 1}, {QStringLiteral("c"), 2}}));

    model.less(cana);
    // The same at the floor: 1, 0, 0, while Vino keeps its 2.
    model.less(cana);
    EXPECT_EQ(model.chosen(QStringLiteral("a")), 0) << "never below 0";
    EXPECT_EQ(model.result(), (UnitsByLine{{QStringLiteral("c"), 2}})) << "a line taken back is left out";
    model.less(vino);
    model.less(vino);
    // Confirming follows the choice: with both counts back at 0 there is nothing to split off.
    EXPECT_FALSE(model.confirmEnabled());
    EXPECT_TRUE(model.result().isEmpty());
}

TEST(SplitUnitsModel, AnAccountWithEveryLineVoidedOffersNothing) {
    SplitUnitsModel model(request({line("a", "Caña", 1, true)}));
    EXPECT_TRUE(model.lines().isEmpty());
    EXPECT_FALSE(model.confirmEnabled());
}
