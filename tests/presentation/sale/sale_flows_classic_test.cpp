/*
 * Runs the sale flows for voids, the pre-bill and line changes against a seeded database with
 * scripted prompts. Answers are queued before a flow starts and used in the order the flow asks,
 * so a changed sequence of questions breaks the script. The tests then read the recorded prompts,
 * the notices and the stored rows. An empty QVariant stands for a prompt the user cancelled.
 */
#include "data/settings/tpv_options.h"
#include "presentation/sale/sale_flows_fixture.h"

using namespace norvan;

namespace {

using ClassicFlowsTest = test::SaleFlowsFixture;

TEST_F(ClassicFlowsTest, TheVoidAsksTheScopeWithBothLabelsEvenForUnitsServedAtTheBar) {
    // Of 5 units 2 are sent, which leaves 3 unsent, the two figures on the buttons. The line is
    // marked as served locally, yet the sent button still speaks of the kitchen.
    const TabOrder order = account(200, QStringLiteral(R"({"servedLocally":true})"), 2, 5);
    prompts.script(QVariant(1)); // sent
    prompts.script(QVariant());  // units: cancelled
    test::awaitTask(flows().voidFlow(order, order.lines.first(), true));
    ASSERT_EQ(prompts.asked().size(), 2);
    EXPECT_EQ(prompts.asked().at(0).title, QStringLiteral("¿Qué unidades quieres retirar?"));
    EXPECT_EQ(prompts.asked().at(0).buttons,
              (QStringList{QStringLiteral("Sin enviar: 3 · sin aviso a cocina"),
                           QStringLiteral("Enviadas: 2 · con anulación a cocina")}));
    EXPECT_EQ(prompts.asked().at(1).title, QStringLiteral("Unidades enviadas a anular"));
    // Cancelling at the second question leaves the line whole, although a scope was already
    // picked.
    EXPECT_EQ(quantityOf(QStringLiteral("l1")), 5);
}

TEST_F(ClassicFlowsTest, OneUnsentUnitStillAsksHowMany) {
    const TabOrder order = account(200);
    prompts.script(QVariant(0));             // "1 unidad"
    prompts.script(QStringLiteral("Error")); // the reason
    test::awaitTask(flows().voidFlow(order, order.lines.first(), true));
    ASSERT_GE(prompts.asked().size(), 2);
    EXPECT_EQ(prompts.asked().at(0).title, QStringLiteral("Unidades sin enviar a retirar"));
    EXPECT_EQ(prompts.asked().at(0).buttons, QStringList{QStringLiteral("1 unidad")});
    EXPECT_EQ(quantityOf(QStringLiteral("l1")), 0);
}

TEST_F(ClassicFlowsTest, AnAuthorisedVoidOfSentUnitsRefundsOnce) {
    option(option::comandasOrdenador, true);
    account(500, QStringLiteral("{}"), 1);
    paidIn(500);
    signInAs(waiterId);
    // The payment was written straight to the database after account() had opened the sale, so the
    // sale is opened again before its order is copied for the void.
    state->openSale(QStringLiteral("a1"));
    const TabOrder paid = *state->current();
    prompts.script(QVariant(0));               // one unit
    prompts.script(QStringLiteral("Se cayó")); // the reason
    prompts.script(QVariant(0));               // cash
    // The authorisation comes after the void's own questions: first who authorises, then that
    // person's PIN.
    prompts.script(QVariant(managerChoice()));
    prompts.script(QStringLiteral("246802"));
    test::awaitTask(flows().voidFlow(paid, paid.lines.first(), true));
    EXPECT_TRUE(askedKinds().contains(QStringLiteral("pin")));
    EXPECT_EQ(quantityOf(QStringLiteral("l1")), 0);
    EXPECT_EQ(test::countOf(db(), "SELECT COUNT(*) FROM refunds"), 1);
}

TEST_F(ClassicFlowsTest, ThePreBillOfAnEmptyAccountIsRefused) {
    openAccount(QStringLiteral("a1"), QStringLiteral("Barra 1"));
    // The account was added behind the screen data, so it must be reloaded before the sale can
    // open it.
    reload();
    state->openSale(QStringLiteral("a1"));
    test::awaitTask(flows().preBill(QStringLiteral("a1"), true));
    EXPECT_EQ(snacks.last(), QStringLiteral("La cuenta está vacía."));
}

TEST_F(ClassicFlowsTest, SeatCourseAndPriceGoThroughTheirChoosers) {
    const TabOrder order = account(200);
    prompts.script(QVariant(3)); // "Comensal 3"
    test::awaitTask(flows().lineAction(order, order.lines.first(), QStringLiteral("seat")));
    EXPECT_EQ(prompts.asked().last().buttons.size(), 13);
    prompts.script(QVariant(2)); // "Principal · pase 2"
    // The same copy of the order goes to all three flows, though the seat has changed by now. The
    // stored columns are therefore read at the end, where a later flow undoing an earlier one
    // would show.
    test::awaitTask(flows().chooseCourse(order, order.lines.first()));
    EXPECT_EQ(prompts.asked().last().title, QStringLiteral("Pase de Línea"));
    prompts.script(QVariant(qint64(350)));
    prompts.script(QStringLiteral("Cliente habitual"));
    test::awaitTask(flows().lineAction(order, order.lines.first(), QStringLiteral("price")));
    // The reason is asked last, so the price prompt is the one before it.
    EXPECT_EQ(prompts.asked().at(prompts.asked().size() - 2).title, QStringLiteral("Precio de Línea"));
    EXPECT_EQ(sql::integer(db(), "SELECT seat FROM lines WHERE id = 'l1'"), 3);
    EXPECT_EQ(sql::integer(db(), "SELECT course FROM lines WHERE id = 'l1'"), 2);
    EXPECT_EQ(sql::integer(db(), "SELECT unitCents FROM lines WHERE id = 'l1'"), 350);
}

} // namespace
