/*
 * Removes and voids order lines through the sale flows, then checks the questions asked, the
 * quantities left in the database and the closing snack. Dialog answers are queued beforehand in
 * the order the flow will ask for them, or given by hand while the flow is suspended at a prompt.
 * The flows work from a snapshot of the order, so rows written straight to the database need a
 * reload before a new snapshot is taken. The race test at the end leaves that reload out, to make
 * the snapshot stale.
 */
#include "data/settings/tpv_options.h"
#include "presentation/sale/sale_flows_fixture.h"
#include "support/eventually.h"

using namespace norvan;

namespace {

using SaleLinesTest = test::SaleFlowsFixture;

TEST_F(SaleLinesTest, ALineWithNothingSentLeavesWithoutAQuestion) {
    // The arguments are unit price in cents, details, units sent and quantity: 0 of 3 sent, so
    // there is no kitchen notice to choose about.
    account(200, QStringLiteral("{}"), 0, 3);
    // A bystander line: its one unit must survive, which shows that the removal acts on one line
    // and not on the account.
    test::seed(db(), test::LineSeed{.id = QStringLiteral("l2"), .orderId = QStringLiteral("a1")});
    reload();
    state->sale().selectLine(QStringLiteral("l1"));
    test::awaitTask(flows().removeLine(*state->current(), state->current()->lines.first()));
    EXPECT_TRUE(prompts.asked().isEmpty());
    EXPECT_EQ(quantityOf(QStringLiteral("l1")), 0);
    EXPECT_EQ(quantityOf(QStringLiteral("l2")), 1);
    // The removed line was the selected one, so the selection has to go with it.
    EXPECT_FALSE(state->sale().tactil().selectedLineId);
}

TEST_F(SaleLinesTest, PartlySentUnitsAskTheScopeThenTheUnitsUnlessOnlyOne) {
    option(option::comandasOrdenador, true);
    // Of 5 units 2 are sent, leaving 5 - 2 = 3 unsent: the figures on the two buttons below.
    const TabOrder order = account(200, QStringLiteral("{}"), 2, 5);
    prompts.script(QVariant(1)); // sent
    prompts.script(QVariant());  // units: cancelled
    test::awaitTask(flows().removeLine(order, order.lines.first()));
    ASSERT_EQ(askedKinds(), (QStringList{QStringLiteral("choose"), QStringLiteral("choose")}));
    EXPECT_EQ(prompts.asked().at(0).title, QStringLiteral("¿Qué unidades quieres retirar?"));
    EXPECT_EQ(prompts.asked().at(0).buttons,
              (QStringList{QStringLiteral("Sin enviar: 3 · sin aviso a cocina"),
                           QStringLiteral("Enviadas: 2 · con anulación a cocina")}));
    EXPECT_EQ(prompts.asked().at(1).title, QStringLiteral("Unidades enviadas a anular"));
    EXPECT_EQ(prompts.asked().at(1).buttons,
              (QStringList{QStringLiteral("1 unidad"), QStringLiteral("2 unidades")}));
    // Cancelling at the second question undoes the choice of scope as well: all 5 units remain.
    EXPECT_EQ(quantityOf(QStringLiteral("l1")), 5);

    // With 2 units and 1 sent, the units question would have a single option, so the flow goes
    // from the scope straight to the reason.
    sql::exec(db(), "UPDATE lines SET quantity = 2, sent = 1");
    reload();
    const TabOrder smaller = *state->current();
    prompts.script(QVariant(1));               // sent: one unit
    prompts.script(QStringLiteral("Se cayó")); // the reason
    test::awaitTask(flows().voidFlow(smaller, smaller.lines.first()));
    // The log of questions grows through the whole test; mid(2) skips the two from the first half.
    EXPECT_EQ(askedKinds().mid(2), (QStringList{QStringLiteral("choose"), QStringLiteral("text")}));
    EXPECT_EQ(quantityOf(QStringLiteral("l1")), 1);
}

// The supervisor is asked for what is voided, not for the right's name alone.
TEST_F(SaleLinesTest, AWaitersVoidOfSentUnitsNamesThemToTheSupervisor) {
    option(option::comandasOrdenador, true);
    // Two units at 250 cents make the 5,00 € that the supervisor's title must quote.
    const TabOrder order = account(250, QStringLiteral("{}"), 2, 2);
    signInAs(waiterId);
    // Choices are zero-based indexes, so 1 picks the second button.
    prompts.script(QVariant(1));               // two units
    prompts.script(QStringLiteral("Se cayó")); // the reason
    prompts.script(QVariant());                // the supervisor chooser, closed
    test::awaitTask(flows().voidFlow(order, order.lines.first(), true));
    ASSERT_EQ(prompts.asked().size(), 3);
    EXPECT_EQ(prompts.asked().last().title, QStringLiteral("Autorizar: Anular 2 × ") +
                                                order.lines.first().name + QStringLiteral(" · 5,00 €"));
    // Without a supervisor's approval the void is not written, although units and reason were
    // already given.
    EXPECT_EQ(quantityOf(QStringLiteral("l1")), 2);
}

TEST_F(SaleLinesTest, VoidingBelowThePaidAmountAsksTheRefundAndACancelVoidsNothing) {
    option(option::comandasOrdenador, true);
    // Voiding the single 500-cent line takes the total to 0, below the 300 paid, so the whole 3,00
    // € must be returned.
    account(500, QStringLiteral("{}"), 1);
    paidIn(300);
    reload();
    // One snapshot serves both passes, because a cancelled void leaves the account as it was.
    const TabOrder paid = *state->current();
    // The classic panel asks the units even for one.
    for (const bool classic : {false, true}) {
        SCOPED_TRACE(classic);
        const qsizetype before = prompts.asked().size();
        if (classic)
            prompts.script(QVariant(0));
        prompts.script(QStringLiteral("Se cayó"));
        prompts.script(QVariant()); // the refund method
        test::awaitTask(flows().voidFlow(paid, paid.lines.first(), classic));
        const QStringList expected =
            classic ? QStringList{"choose", "text", "choose"} : QStringList{"text", "choose"};
        ASSERT_EQ(askedKinds().mid(before), expected);
        EXPECT_EQ(prompts.asked().last().title, QStringLiteral("Reintegrar 3,00 € de anticipo"));
        EXPECT_EQ(prompts.asked().last().buttons,
                  (QStringList{QStringLiteral("Efectivo"), QStringLiteral("Tarjeta · devolución manual"),
                               QStringLiteral("Bizum · devolución manual")}));
        EXPECT_EQ(quantityOf(QStringLiteral("l1")), 1);
    }
}

// The touch void and the classic panel's, which asks the units first.
class SaleVoidRaceTest : public test::SaleFlowsFixture, public testing::WithParamInterface<bool> {};

TEST_P(SaleVoidRaceTest, APaymentTakenAfterTheChooserRefusesTheVoid) {
    const bool classic = GetParam();
    option(option::comandasOrdenador, true);
    account(500, QStringLiteral("{}"), 1);
    paidIn(300);
    reload();
    const TabOrder seen = *state->current();
    // The flow is started but not awaited, so the test can act between one prompt and the next.
    auto flow = flows().voidFlow(seen, seen.lines.first(), classic);
    if (classic) {
        ASSERT_TRUE(prompts.waiting()); // the units
        prompts.answer(QVariant(0));
        // The next prompt may need turns of the event loop after an answer, so it is waited for
        // instead of checked at once.
        ASSERT_EVENTUALLY(prompts.waiting());
    }
    ASSERT_TRUE(prompts.waiting()); // the reason
    prompts.answer(QStringLiteral("Se cayó"));
    ASSERT_EVENTUALLY(prompts.waiting()); // "Reintegrar 3,00 € de anticipo"
    // The paid sum goes from 300 to 400 while the question still quotes 3,00 €. There is no
    // reload: the flow itself has to notice the difference before it writes.
    paidIn(100);
    prompts.answer(QVariant(0));
    test::awaitTask(std::move(flow));
    EXPECT_EQ(snacks.last(), QStringLiteral("La cuenta ha cambiado. Actualízala antes de quitar unidades."));
    EXPECT_EQ(quantityOf(QStringLiteral("l1")), 1);
    // The two payments are the 300 and the 100 put in above.
    EXPECT_EQ(payments(), 2); // no refund taken
}
// Bool() gives false for the touch void and true for the classic panel.
INSTANTIATE_TEST_SUITE_P(TouchAndClassic, SaleVoidRaceTest, testing::Bool());

} // namespace
