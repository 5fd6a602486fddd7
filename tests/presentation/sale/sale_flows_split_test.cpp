#include "presentation/main/section_navigation.h"
#include "presentation/sale/sale_flows_fixture.h"

using namespace norvan;

namespace {

class SaleSplitTest : public test::SaleFlowsFixture {
protected:
    // Lines of seats 2, 1 and 2 on the account on screen.
    TabOrder seated() {
        account(200);
        test::seed(db(), test::LineSeed{.id = QStringLiteral("l2"), .orderId = QStringLiteral("a1")});
        test::seed(db(), test::LineSeed{.id = QStringLiteral("l3"), .orderId = QStringLiteral("a1")});
        sql::exec(db(), "UPDATE lines SET seat = 2 WHERE id IN ('l1', 'l3')");
        sql::exec(db(), "UPDATE lines SET seat = 1 WHERE id = 'l2'");
        reload();
        return *state->current();
    }
};

TEST_F(SaleSplitTest, ASeatSplitOffBecomesCurrentAndIsChargedNext) {
    const TabOrder order = seated();
    prompts.script(QVariant(1)); // "Por comensal"
    prompts.script(QVariant(0)); // seat 2
    prompts.script(QVariant());  // the payment dialog, closed
    test::awaitTask(flows().divideAccount(order));
    ASSERT_EQ(askedKinds(),
              (QStringList{QStringLiteral("choose"), QStringLiteral("choose"), QStringLiteral("payment")}));
    EXPECT_EQ(prompts.asked().at(1).buttons,
              (QStringList{QStringLiteral("Comensal 2"), QStringLiteral("Comensal 1")}));
    ASSERT_TRUE(state->current());
    EXPECT_NE(state->current()->id, QStringLiteral("a1"));
    EXPECT_EQ(state->current()->lines.size(), 2);
}

TEST_F(SaleSplitTest, UnitsSplitOffBecomeCurrentAndAreChargedNext) {
    const TabOrder order = seated();
    prompts.script(QVariant(0)); // "Por artículos o unidades"
    prompts.script(QVariant::fromValue(UnitsByLine{{QStringLiteral("l2"), 1}}));
    prompts.script(QVariant());
    test::awaitTask(flows().divideAccount(order));
    ASSERT_EQ(askedKinds(), (QStringList{QStringLiteral("choose"), QStringLiteral("splitUnits"),
                                         QStringLiteral("payment")}));
    EXPECT_EQ(prompts.asked().at(1).title, QStringLiteral("Separar unidades a otra cuenta"));
    ASSERT_TRUE(state->current());
    EXPECT_NE(state->current()->id, QStringLiteral("a1"));
    ASSERT_EQ(state->current()->lines.size(), 1);
    EXPECT_EQ(test::countOf(db(), "SELECT COUNT(*) FROM orders WHERE status = 'open'"), 2);
}

// Charging the units split off leaves the screen on the rest of the table, whatever the terminal
// does after other charges.
TEST_F(SaleSplitTest, AfterChargingTheUnitsSplitOffTheRestOfTheTableStaysOnScreen) {
    option(option::irTrasCobrar, "barra");
    const TabOrder order = seated();
    prompts.script(QVariant(0)); // "Por artículos o unidades"
    prompts.script(QVariant::fromValue(UnitsByLine{{QStringLiteral("l2"), 1}}));
    prompts.script(QVariant::fromValue(PaymentInput(0, 200, 0, 0, false, QString(), false)));
    test::awaitTask(flows().divideAccount(order));
    EXPECT_EQ(test::countOf(db(), "SELECT COUNT(*) FROM orders WHERE status = 'paid'"), 1);
    ASSERT_TRUE(state->current());
    EXPECT_EQ(state->current()->id, QStringLiteral("a1"));
    EXPECT_EQ(state->current()->pending(), 400);
    EXPECT_EQ(state->navigation().sectionIndex(), 1);

    // Charging the rest itself follows the terminal's choice.
    prompts.script(QVariant::fromValue(PaymentInput(0, 400, 0, 0, false, QString(), false)));
    test::awaitTask(flows().checkout(*state->current()));
    EXPECT_FALSE(state->current());
}

TEST_F(SaleSplitTest, EqualPartsProposeTheFirstPart) {
    const TabOrder order = account(900);
    prompts.script(QVariant(1)); // "Partes iguales": no line has a seat, so no "Por comensal"
    prompts.script(QVariant(1)); // 3 partes
    prompts.script(QVariant());
    test::awaitTask(flows().divideAccount(order));
    EXPECT_EQ(prompts.asked().first().buttons,
              (QStringList{QStringLiteral("Por artículos o unidades · documento separado"),
                           QStringLiteral("Partes iguales · documento único al cierre"),
                           QStringLiteral("Importe libre · cobro parcial")}));
    ASSERT_EQ(askedKinds(),
              (QStringList{QStringLiteral("choose"), QStringLiteral("choose"), QStringLiteral("payment")}));
    EXPECT_EQ(prompts.asked().at(1).buttons.at(1), QStringLiteral("3 partes"));
    EXPECT_EQ(prompts.asked().last().title, QStringLiteral("Parte 1/3"));
    EXPECT_EQ(state->current()->id, QStringLiteral("a1"));
}

} // namespace
