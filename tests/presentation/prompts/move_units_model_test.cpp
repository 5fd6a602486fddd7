#include "domain/money.h"
#include "presentation/prompts/move_units_model.h"

#include <gmock/gmock.h>

using namespace norvan;

namespace {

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

MoveUnitsModel model(QList<OrderLine> lines) {
    MoveUnitsRequest request;
    request.source.lines = std::move(lines);
    request.sourceName = QStringLiteral("Mesa 2");
    request.targetName = QStringLiteral("Mesa 7");
    return MoveUnitsModel(std::move(request));
}

} // namespace

TEST(MoveUnitsModel, TheAmountTakesEachLinesDiscountShareTruncated) {
    MoveUnitsModel m = model({line("a", 3, 250, 100), line("void", 2, 900, 0, true)});
    ASSERT_EQ(m.lines().size(), 1) << "voided lines are not offered";
    const OrderLine a = m.lines().first();
    EXPECT_EQ(m.lineDetail(a), QStringLiteral("3 en Mesa 2 · ") + money(250) + QStringLiteral(" cada una"));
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
