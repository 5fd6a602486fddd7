/*
 * Drives the sale flows end to end: checkout, receipt, pre-bill, cash drawer, sending to
 * preparation and marching courses. Tests seed an account in a database, reload the state, queue
 * dialog answers and await a flow, then read back the questions, the snacks, the rows and the
 * bytes a fake printer received. Logs and printers keep growing within a test, so loops over cases
 * take a mark first and look at what came after it. A few tests call the pure functions for the
 * notices and the action column directly, without going through a flow.
 */
#include "presentation/main/section_navigation.h"
#include "presentation/sale/sale_flows.h"

#include "data/catalogue/catalogue_operations.h"
#include "data/printing/printer_operations.h"
#include "data/sale/send_operations.h"
#include "data/settings/tpv_operations.h"
#include "data/settings/tpv_options.h"
#include "domain/platform_sentences.h"
#include "presentation/main/signed_in_state.h"
#include "presentation/sale/action_column.h"
#include "presentation/sale/sale_flows_fixture.h"
#include "presentation/sale/sale_layout.h"
#include "presentation/sale/sale_model.h"
#include "services/printing/print_service.h"
#include "support/fake_printer.h"

using namespace norvan;
using namespace std::chrono_literals;

namespace {

// Just the opening bytes of the command, with the length given, so that counting them finds a
// pulse whatever bytes follow.
const QByteArray kDrawerPulse("\x1b\x70", 2);

using SaleFlowsTest = test::SaleFlowsFixture;

TEST_F(SaleFlowsTest, TheColumnKeepsTheBuiltInListsOrTheSavedOnes) {
    const TpvOperations tpv(*store);
    // The first flag picks the bar's list or the tables', the second says whether sending is in
    // use. The same built-in lists then give newRound without sending, and "send" on tables with
    // it.
    const auto keys = [&tpv](bool bar, bool sends) {
        return columnKeys(tpv.saleActionsFor(bar), sends).join(QLatin1Char(' '));
    };
    EXPECT_EQ(keys(true, false), QStringLiteral("newRound prebill remove tables drawer exit"));
    EXPECT_EQ(keys(true, true), QStringLiteral("prebill remove tables drawer exit"));
    EXPECT_EQ(keys(false, true), QStringLiteral("send prebill remove tables drawer exit"));
    EXPECT_EQ(keys(false, false), QStringLiteral("newRound prebill remove tables drawer exit"));

    // The first list is the bar's, the second the tables'. An empty saved list means an empty
    // column and does not bring the built-in one back.
    TpvOperations(*store).saveSaleActions({}, {QStringLiteral("exit"), QStringLiteral("send")});
    EXPECT_EQ(keys(true, true), QString());
    // The saved order is kept: "exit" comes before "send".
    EXPECT_EQ(keys(false, true), QStringLiteral("exit send"));
}

TEST_F(SaleFlowsTest, APartialPaymentKeepsTheAccountAndAsksNothingAfter) {
    const TabOrder order = account(1250);
    // Reads the live state on every call, so the same helper shows the strip after the part and
    // again after the closing payment.
    const auto strip = [this] {
        const TactilState& tactil = state->sale().tactil();
        SaleStatusInputs status;
        status.showLastSale = true;
        status.lastSaleTotal = tactil.lastSaleTotal;
        status.lastSaleChange = tactil.lastSaleChange;
        status.lastSalePartial = tactil.lastSalePartial;
        return saleStatusLastSale(status);
    };
    // 5,00 € in cash out of a 50 € note: the change of the part is what the waiter hands over.
    prompts.script(QVariant::fromValue(PaymentInput(500, 0, 5000, 0, false, QString(), true)));
    test::awaitTask(flows().checkout(order));
    EXPECT_EQ(state->feedback().text, QStringLiteral("Cobro parcial guardado. La cuenta sigue abierta."));
    EXPECT_EQ(orderStatus(), QStringLiteral("open"));
    ASSERT_TRUE(state->current());
    // 1250 - 500 = 750; the 50 € note must not count as the amount paid.
    EXPECT_EQ(state->current()->pending(), 750);
    // Printing was asked for in this payment, yet the dialog remains the single question: a part
    // brings up no receipt dialog.
    EXPECT_EQ(askedKinds(), QStringList{QStringLiteral("payment")});
    // The change is worked out from the part, 5000 - 500 = 4500, and not from the whole account,
    // which would give 37,50 €.
    EXPECT_EQ(strip(), QStringLiteral("Cobro parcial 5,00 € · cambio 45,00 €"));

    // The rest by card closes it: the sale's total, and no change.
    prompts.script(QVariant::fromValue(PaymentInput(0, 750, 0, 0, false, QString(), false)));
    test::awaitTask(flows().checkout(*state->current()));
    EXPECT_EQ(orderStatus(), QStringLiteral("paid"));
    // The total is that of the sale, 12,50 €, and not the last 7,50 €. The earlier change and the
    // partial mark are gone.
    EXPECT_EQ(strip(), QStringLiteral("Última venta 12,50 €"));
}

TEST_F(SaleFlowsTest, ACashSalePulsesTheDrawerOnceAndPrintsTheReceipt) {
    test::FakePrinter printer(test::FakePrinter::Mode::ready);
    printerFor(QStringLiteral("ticket"), printer.port(), true);
    // Both reasons to open the drawer are on, the cash and the printed receipt, and still a single
    // pulse is allowed.
    option(option::abrirCajonEfectivo, true);
    option(option::abrirCajonImprimir, true);
    option(option::irTrasCobrar, "salon");
    const TabOrder order = account(1250);
    // The note of 2000 against 1250 gives the 7,50 € of change checked at the end.
    prompts.script(QVariant::fromValue(PaymentInput(1250, 0, 2000, 0, false, QString(), true)));
    test::awaitTask(flows().checkout(order));

    EXPECT_EQ(orderStatus(), QStringLiteral("paid"));
    EXPECT_EQ(printer.received().count(kDrawerPulse), 1);
    EXPECT_TRUE(printer.received().contains("12,50"));
    EXPECT_FALSE(state->current());
    // Section 0 is the floor, where "salon" sends the terminal after a charge.
    EXPECT_EQ(state->navigation().sectionIndex(), 0);
    const TactilState& tactil = state->sale().tactil();
    SaleStatusInputs status;
    status.showLastSale = true;
    status.lastSaleTotal = tactil.lastSaleTotal;
    status.lastSaleChange = tactil.lastSaleChange;
    EXPECT_THAT(saleStatusText(status).toStdString(),
                testing::HasSubstr("Última venta 12,50 € · cambio 7,50 €"));
    // The leading full stop shows that another sentence comes before the ticket's in the same
    // snack.
    EXPECT_THAT(snacks.last().toStdString(), testing::HasSubstr(". Ticket ")) << "after the unit sent";
}

// At the bar «Cobrar» sends what is unsent: the notice that says so is not replaced by the
// receipt's own words a moment later, it says both.
TEST_F(SaleFlowsTest, TheUnitsSentAtTheBarAreSaidWithTheReceiptsLastWord) {
    test::FakePrinter printer(test::FakePrinter::Mode::ready);
    // Receipt and bar tickets share one fake printer; this test looks at the words and not at the
    // paper.
    printerFor(QStringLiteral("ticket"), printer.port(), false);
    printerFor(QStringLiteral("barra"), printer.port(), false);
    option(option::comandasOrdenador, true);
    // The same sale with and without a printed receipt: the first sentence must be the same, and
    // the second depends on what became of the ticket.
    const struct {
        const char* name;
        bool print;
        const char* then;
    } cases[] = {{"printed", true, " Ticket "},
                 {"kept in Tickets", false, " guardado. El ticket queda en Tickets."}};
    for (const auto& c : cases) {
        const QString id = QString::fromLatin1(c.name);
        openAccount(id, QStringLiteral("Barra ") + id);
        // The line is left unsent and names no destination, which makes it the bar's, so the
        // charge has one unit to send.
        test::seed(db(), test::LineSeed{.id = id + QStringLiteral("-l"), .orderId = id, .unitCents = 1250});
        reload();
        state->openSale(id);
        prompts.script(QVariant::fromValue(PaymentInput(1250, 0, 1250, 0, false, QString(), c.print)));
        test::awaitTask(flows().checkout(*state->current()));
        ASSERT_FALSE(snacks.isEmpty()) << c.name;
        // The sent units open the sentence and the receipt's words follow in the same snack. Two
        // separate snacks would fail one of these two checks.
        EXPECT_THAT(snacks.last().toStdString(),
                    testing::StartsWith("1 unidad enviada a preparación al cobrar."))
            << c.name;
        EXPECT_THAT(snacks.last().toStdString(), testing::HasSubstr(c.then)) << c.name;
    }
    EXPECT_EQ(test::countOf(db(), "SELECT COUNT(*) FROM orders WHERE status = 'paid'"), 2);
}

TEST_F(SaleFlowsTest, WithoutTheCashPulseTheReceiptPrintOpensTheDrawer) {
    test::FakePrinter printer(test::FakePrinter::Mode::ready);
    printerFor(QStringLiteral("ticket"), printer.port(), true);
    // With the cash pulse off, the pulse counted below can come only from the print.
    option(option::abrirCajonEfectivo, false);
    option(option::abrirCajonImprimir, true);
    const TabOrder order = account(1250);
    prompts.script(QVariant::fromValue(PaymentInput(1250, 0, 1250, 0, false, QString(), true)));
    test::awaitTask(flows().checkout(order));
    EXPECT_EQ(printer.received().count(kDrawerPulse), 1);
    const QString receiptId = *sql::text(db(), "SELECT id FROM receipts");
    // The receipt is noted as handled by the flow that printed it, so asking again to pulse with
    // its print gets a no: a reprint must not open the drawer a second time.
    EXPECT_TRUE(flows().drawerHandled().contains(receiptId));
    EXPECT_FALSE(flows().drawerHandled().pulseWithPrint(receiptId, false, true));
}

TEST_F(SaleFlowsTest, ARerunOfTheChargeReplaysThePaymentAndItsDrawer) {
    test::FakePrinter printer(test::FakePrinter::Mode::ready);
    printerFor(QStringLiteral("ticket"), printer.port(), true);
    option(option::abrirCajonEfectivo, true);
    account(1250);
    // Shared, so that the operation can fill in the receipt while it runs and the test can read it
    // after each run.
    auto receipt = std::make_shared<std::optional<Receipt>>();
    // Returns an operation that can be run more than once for the same payment; nothing is charged
    // until it is called.
    const PosAppState::Operation pay = flows().paymentOperation(
        QStringLiteral("a1"), PaymentInput(1250, 0, 2000, 0, false, QString(), false), QString(), true,
        receipt);
    test::awaitTask(pay(nullptr));
    const std::optional<Receipt> first = *receipt;
    test::awaitTask(pay(nullptr)); // as an authorised rerun does
    ASSERT_TRUE(first);
    // The second run hands back the receipt of the first. One payment row and one pulse show that
    // neither the money nor the drawer was repeated.
    EXPECT_EQ(*receipt, first);
    EXPECT_EQ(payments(), 1);
    EXPECT_EQ(printer.received().count(kDrawerPulse), 1);
}

TEST_F(SaleFlowsTest, AfterAReceiptWithoutAChoiceThePolicyAsksAndTheScreenMoves) {
    option(option::imprimirTicket, "preguntar");
    option(option::irTrasCobrar, "salon");
    account(400);
    // Filled in by hand and never stored, so printing it has to fail while the dialog still has a
    // number and a total to show.
    Receipt receipt;
    receipt.id = QStringLiteral("r1");
    receipt.number = QStringLiteral("T-7");
    receipt.label = QStringLiteral("Barra 1");
    receipt.total = 400;
    // Kept pending, because the print button has to be pressed while the dialog is open.
    QCoro::Task<void> after = flows().afterReceipt(receipt);
    // The dialog stays open while "Imprimir ticket" prints a receipt the store does not hold.
    ASSERT_TRUE(prompts.waiting());
    // False tells the dialog to stay open, so the waiter can try again or close it.
    EXPECT_FALSE(test::awaitTask(prompts.receipts().first().print())) << "nothing printed: it stays";
    prompts.answer(false); // "Cerrar"
    test::awaitTask(std::move(after));
    ASSERT_EQ(askedKinds(), QStringList{QStringLiteral("receipt")});
    EXPECT_EQ(prompts.asked().first().title, QStringLiteral("Cobro T-7"));
    EXPECT_EQ(prompts.asked().first().buttons,
              (QStringList{QStringLiteral("Ver ficha"), QStringLiteral("Cerrar"),
                           QStringLiteral("Imprimir ticket")}));
    EXPECT_EQ(snacks.last(), QStringLiteral("No existe el documento. El cobro sigue guardado."));
    // The move to the floor follows the closing of the dialog.
    EXPECT_EQ(state->navigation().sectionIndex(), 0);

    // The policy now says always print, but the false passed below is a choice already made for
    // this receipt and wins over it.
    option(option::imprimirTicket, "siempre");
    // The first half moved to the floor, so the sale is opened again to make the second move
    // visible.
    state->openSale(QStringLiteral("a1"));
    test::awaitTask(flows().afterReceipt(receipt, false));
    // Still the one dialog from the first half: with the choice made, nothing is asked.
    EXPECT_EQ(askedKinds().size(), 1);
    EXPECT_EQ(state->feedback().text, QStringLiteral("Cobro T-7 guardado. El ticket queda en Tickets."));
    EXPECT_EQ(state->navigation().sectionIndex(), 0);
}

TEST_F(SaleFlowsTest, AnUncertainPrintOffersTheChoiceAndARetryIsTheLastAttempt) {
    // This printer takes the data and then hangs up, so the program cannot tell whether the paper
    // came out.
    test::FakePrinter printer(test::FakePrinter::Mode::closeAfterRead);
    printerFor(QStringLiteral("ticket"), printer.port(), false);
    const TabOrder order = account(300);
    prompts.script(QVariant::fromValue(PaymentInput(0, 300, 0, 0, false, QString(), true)));
    // One retry is queued. It ends just as uncertainly, and the flow must then stop instead of
    // offering the choice again.
    prompts.script(QVariant(0)); // retry
    test::awaitTask(flows().checkout(order));

    // The payment stands whatever happens to the paper.
    EXPECT_EQ(orderStatus(), QStringLiteral("paid"));
    EXPECT_EQ(askedKinds(), (QStringList{QStringLiteral("payment"), QStringLiteral("choose")}));
    EXPECT_THAT(prompts.asked().last().title.toStdString(), testing::StartsWith("Impresión incierta · "));
    ASSERT_FALSE(snacks.isEmpty());
    // After the last attempt the waiter is told to look at the paper, since a further copy could
    // be a duplicate.
    EXPECT_THAT(snacks.last().toStdString(), testing::HasSubstr("Comprueba el papel"));
    EXPECT_FALSE(prompts.waiting());
}

TEST_F(SaleFlowsTest, TheReceiptDialogsPrintSaysItPrintedAndClosesTheDialog) {
    test::FakePrinter printer(test::FakePrinter::Mode::ready);
    printerFor(QStringLiteral("ticket"), printer.port(), false);
    option(option::imprimirTicket, "preguntar");
    account(400);
    auto receipt = std::make_shared<std::optional<Receipt>>();
    // Charging through the operation stores the receipt, so that, unlike a receipt made by hand,
    // it can be printed from the dialog.
    test::awaitTask(flows().paymentOperation(QStringLiteral("a1"),
                                             PaymentInput(400, 0, 400, 0, false, QString(), false), QString(),
                                             true, receipt)(nullptr));
    ASSERT_TRUE(*receipt);
    QCoro::Task<void> after = flows().afterReceipt(**receipt);
    ASSERT_TRUE(prompts.waiting());
    // True means that the print went through and the dialog may close.
    EXPECT_TRUE(test::awaitTask(prompts.receipts().first().print())) << "the dialog answers and goes";
    EXPECT_EQ(snacks.last(),
              QStringLiteral("Ticket ") + (*receipt)->number +
                  QStringLiteral(": Recibido por la impresora · ticket. Comprueba la impresora."));
    // The fake prompt is still waiting for an answer, so the test gives one to let the flow
    // finish.
    prompts.answer(false);
    test::awaitTask(std::move(after));
}

TEST_F(SaleFlowsTest, APreBillOfAnEmptyAccountIsRefusedAndPrintsNothing) {
    test::FakePrinter printer(test::FakePrinter::Mode::ready);
    printerFor(QStringLiteral("ticket"), printer.port(), false);
    option(option::imprimirPreTicket, true);
    // Opened without lines, so there is nothing to put on a pre-bill.
    openAccount(QStringLiteral("a1"), QStringLiteral("Barra 1"));
    test::awaitTask(flows().preBill(QStringLiteral("a1")));
    // Comparing the whole list proves that the refusal is the one thing said.
    EXPECT_EQ(snacks, QStringList{QStringLiteral("La cuenta está vacía.")});
    EXPECT_TRUE(printer.received().isEmpty());
}

TEST_F(SaleFlowsTest, APreBillSaysWhatItsPrinterAnswered) {
    test::FakePrinter printer(test::FakePrinter::Mode::ready);
    printerFor(QStringLiteral("ticket"), printer.port(), false);
    option(option::imprimirPreTicket, true);
    account(1250);
    test::awaitTask(flows().preBill(QStringLiteral("a1")));
    ASSERT_FALSE(snacks.isEmpty());
    // This printer confirmed the reception, so the notice does not ask to check the paper.
    EXPECT_EQ(snacks.last(), QStringLiteral("Pre-cuenta: Recibido por la impresora · ticket."));

    // The notice for other outcomes, checked without a printer: a network send without
    // confirmation adds the advice to check the paper, a backup printer is named with the reason,
    // and an unprinted one is reported as cancelled whatever the delivery text.
    const struct {
        bool printed;
        const char* delivery;
        const char* notice;
    } cases[] = {
        {true, "RESPALDO (Caja: Problema: sin papel.): Recibido por la impresora · Barra",
         "Pre-cuenta: RESPALDO (Caja: Problema: sin papel.): Recibido por la impresora · Barra."},
        {true, "Enviado por red (la impresora no confirma la recepción) · Caja",
         "Pre-cuenta: Enviado por red (la impresora no confirma la recepción) · Caja. Comprueba el papel."},
        // The system's queue only took it (nullptr: the system's own sentence).
        {true, "Entregado al sistema de impresión · Caja", nullptr},
        {true, "Entregado a la cola del sistema (RAW) · Caja", nullptr},
        {false, "", "Mesa marcada: cuenta pedida. Impresión cancelada."},
    };
    // Where no notice is given, the expected text comes from the platform's own sentence, as it
    // can differ between systems.
    for (const auto& c : cases)
        EXPECT_EQ(preBillNotice(c.printed, QString::fromUtf8(c.delivery)),
                  c.notice ? QString::fromUtf8(c.notice)
                           : platformSentence(PlatformSentence::preBillDelivered))
            << c.delivery;
}

TEST_F(SaleFlowsTest, TheDrawerIsSingleFlightAndAsksNoReasonWhenNoneIsNeeded) {
    // Left waiting at the reason, so the drawer is busy when the second request arrives.
    auto first = flows().drawer();
    ASSERT_TRUE(prompts.waiting()); // the reason
    // Returns at once without a question of its own; the single "text" below proves it.
    test::awaitTask(flows().drawer());
    EXPECT_EQ(askedKinds(), QStringList{QStringLiteral("text")});
    prompts.answer(QVariant()); // cancelled
    test::awaitTask(std::move(first));
    // Cancelling must release the drawer too, or the next request would be dropped as if one were
    // still running.
    EXPECT_FALSE(flows().drawerBusy());

    option(option::cajonSinVenta, "sinMotivo");
    test::awaitTask(flows().drawer());
    // Still the one question from before: under this setting the opening goes ahead without a
    // reason.
    EXPECT_EQ(askedKinds(), QStringList{QStringLiteral("text")});
    ASSERT_FALSE(snacks.isEmpty());
    // With no drawer set up the opening is registered all the same, and the message says what is
    // missing.
    EXPECT_EQ(snacks.last(),
              QStringLiteral("Apertura registrada. No hay cajón configurado (Impresión > Impresoras)."));
}

TEST_F(SaleFlowsTest, LeavingWithoutPreparationPrintingClosesTheBarRound) {
    option(option::comandasOrdenador, false);
    // The unit is marked as served at the bar, and with preparation printing off nothing would
    // send it; leaving is what closes its round.
    account(250, QStringLiteral(R"({"servedLocally":true})"));
    test::awaitTask(flows().leaveToFloor());
    reload();
    EXPECT_EQ(state->navigation().sectionIndex(), 0);
    bool stamped = false;
    // Searches the reloaded orders instead of the current one, since leaving for the floor may
    // leave no sale open.
    for (const TabOrder& order : state->data().orders) {
        for (const OrderLine& line : order.lines)
            stamped = stamped || line.roundStamped();
    }
    EXPECT_TRUE(stamped);
}

TEST_F(SaleFlowsTest, MarchingAHeldCoursePrintsIt) {
    test::FakePrinter kitchen(test::FakePrinter::Mode::ready);
    printerFor(QStringLiteral("barra"), kitchen.port(), false);
    option(option::comandasOrdenador, true);
    account(250);
    // A second-course dish without a destination, which makes it the bar's, like the other lines
    // here.
    test::seed(db(), test::LineSeed{.id = QStringLiteral("l2"),
                                    .orderId = QStringLiteral("a1"),
                                    .name = QStringLiteral("Flan"),
                                    .course = 2});
    // A first course has to go out with the send for the Flan of course 2 to be the one held.
    test::seed(db(), test::LineSeed{.id = QStringLiteral("l3"),
                                    .orderId = QStringLiteral("a1"),
                                    .name = QStringLiteral("Sopa"),
                                    .course = 1});
    reload();
    test::awaitTask(flows().send(QStringLiteral("a1")));
    // Marks the paper printed so far, so that the check after the march looks at the march's
    // ticket alone.
    const qsizetype sent = kitchen.received().size();
    ASSERT_EQ(state->current()->unsent(), 1); // held
    test::awaitTask(flows().marchCourse(QStringLiteral("a1"), 2));
    EXPECT_TRUE(kitchen.received().mid(sent).contains("Flan"));
    EXPECT_EQ(state->current()->unsent(), 0);
}

// A dish charged before it was sent: at the bar, and under the owner's rule, the charge sends it;
// on a table the waiter says whether it was served, and only then is it left unsent (and
// audited). Sending goes with the payment, a part too, and what is said follows the paper.
struct UnsentAtCheckout {
    // Becomes the last part of the test's name, so it may hold only letters, digits and
    // underscores, as GoogleTest requires.
    const char* name;
    // Empty for the bar, where the charge sends without asking.
    const char* table;
    bool rule;                 // «No permitir cobrar sin enviar»
    std::optional<int> answer; // to "sent or served?" (-1 turns it down); none where nothing is asked
    qint64 charged;            // of 12,00 €; 0 where the payment dialog is not reached
    bool sent;
    test::FakePrinter::Mode kitchenMode = test::FakePrinter::Mode::ready;
};

class CheckoutUnsentTest : public test::SaleFlowsFixture,
                           public testing::WithParamInterface<UnsentAtCheckout> {};

TEST_P(CheckoutUnsentTest, ACheckoutNeverChargesOverUnsentUnitsSilently) {
    const UnsentAtCheckout& c = GetParam();
    test::FakePrinter kitchen(c.kitchenMode);
    printerFor(QStringLiteral("cocina"), kitchen.port(), false);
    option(option::comandasOrdenador, true);
    option(option::noCobrarSinEnviar, c.rule);
    // The table decides the path: with an empty one, or under the owner's rule, the question about
    // unsent units is skipped.
    openAccount(QStringLiteral("a1"), QStringLiteral("Cuenta"), QString::fromLatin1(c.table));
    // Two units at 600 cents make the 1200 that closes the account.
    test::seed(db(), test::LineSeed{.id = QStringLiteral("l1"),
                                    .orderId = QStringLiteral("a1"),
                                    .name = QStringLiteral("Croquetas"),
                                    .quantity = 2,
                                    .unitCents = 600,
                                    .destination = QStringLiteral("cocina")});
    reload();
    state->openSale(QStringLiteral("a1"));
    // The queue must match the prompts: an answer to a question that is not asked would be taken
    // by the payment dialog.
    if (c.answer)
        prompts.script(*c.answer >= 0 ? QVariant(*c.answer) : QVariant());
    if (c.charged > 0)
        prompts.script(QVariant::fromValue(PaymentInput(c.charged, 0, 2000, 0, false, QString(), false)));
    test::awaitTask(flows().checkout(*state->current()));

    // Starts from the full path of question and payment, then drops the question where none is
    // asked and the payment where the waiter turned it down.
    QStringList expectedKinds{QStringLiteral("choose"), QStringLiteral("payment")};
    if (!c.answer)
        expectedKinds.removeFirst();
    if (c.charged == 0)
        expectedKinds.removeLast();
    EXPECT_EQ(askedKinds(), expectedKinds);
    if (c.answer) {
        EXPECT_EQ(prompts.asked().first().title, QStringLiteral("2 unidades sin enviar"));
        EXPECT_THAT(prompts.asked().first().buttons,
                    testing::ElementsAre("Enviar y cobrar", "Cobrar sin enviar · ya servido"));
    }
    // A charge of 500 leaves 700 pending, so the account stays open even though its units are
    // sent.
    const bool closed = c.charged == 1200;
    // Sent and printed are separate facts: with the kitchen's printer off the units are written as
    // sent, but no paper comes out.
    const bool printed = c.sent && c.kitchenMode == test::FakePrinter::Mode::ready;
    EXPECT_EQ(orderStatus(), closed ? QStringLiteral("paid") : QStringLiteral("open"));
    // Both units must be sent, also when just a part is paid.
    EXPECT_EQ(quantityOf(QStringLiteral("l1")) == 2 &&
                  sql::integer(db(), "SELECT sent FROM lines WHERE id = 'l1'") == 2,
              c.sent);
    EXPECT_EQ(kitchen.received().contains("Croquetas"), printed);
    // Still the last word once the charge's own step has spoken.
    EXPECT_EQ(!snacks.isEmpty() &&
                  snacks.last().contains(QStringLiteral("2 unidades enviadas a preparación al cobrar.")),
              printed)
        << snacks.join(QStringLiteral(" | ")).toStdString();
    // The failed ticket stays in the print queue and the waiter hears of it by the kitchen's name;
    // the sentence about sent units must not appear then.
    EXPECT_EQ(snacks.contains(QStringLiteral("No se pudo imprimir la comanda de Cocina. Sigue pendiente en "
                                             "Impresión: revisa la impresora y vuelve a enviarla.")),
              c.sent && !printed);
    // The audit entry belongs to an account closed over unsent units; turning the question down or
    // sending leaves none.
    EXPECT_EQ(test::countOf(db(), "SELECT COUNT(*) FROM audit WHERE action = 'closedAlreadyServed'"),
              closed && !c.sent ? 1 : 0);
}

// The cases cover bar and table, the rule on and off, and each answer. For instance
// sendAndChargeAPart pays 500 of 1200: both units are sent and printed, the account stays open and
// no audit entry is written.
INSTANTIATE_TEST_SUITE_P(
    Paths, CheckoutUnsentTest,
    testing::Values(UnsentAtCheckout{"bar", "", false, std::nullopt, 1200, true},
                    UnsentAtCheckout{"barUnderTheRule", "", true, std::nullopt, 1200, true},
                    UnsentAtCheckout{"tableUnderTheRule", "M2", true, std::nullopt, 1200, true},
                    UnsentAtCheckout{"sendAndCharge", "M2", false, 0, 1200, true},
                    UnsentAtCheckout{"sendAndChargeAPart", "M2", false, 0, 500, true},
                    UnsentAtCheckout{"aPartWithTheKitchenOff", "M2", false, 0, 500, true,
                                     test::FakePrinter::Mode::offline},
                    UnsentAtCheckout{"alreadyServed", "M2", false, 1, 1200, false},
                    UnsentAtCheckout{"turnedDown", "M2", false, -1, 0, false}),
    [](const testing::TestParamInfo<UnsentAtCheckout>& info) { return info.param.name; });

// One diner's share sent under «Enviar y cobrar» sends what «Enviar» would: the drinks, not the
// main course held for its march. The closing payment asks for the held course apart. With the
// owner's rule the first question is not asked and the same goes out.
TEST_F(SaleFlowsTest, APartPaidWithTheSendLeavesAHeldCourseToItsMarch) {
    option(option::comandasOrdenador, true);
    test::FakePrinter kitchen(test::FakePrinter::Mode::ready);
    test::FakePrinter bar(test::FakePrinter::Mode::ready);
    printerFor(QStringLiteral("cocina"), kitchen.port(), false);
    printerFor(QStringLiteral("barra"), bar.port(), false);
    for (const bool rule : {false, true}) {
        SCOPED_TRACE(rule);
        option(option::noCobrarSinEnviar, rule);
        // The printers serve both passes, so their output is marked here and read from this point
        // on.
        const qsizetype cooked = kitchen.received().size();
        const qsizetype poured = bar.received().size();
        const QString orderId = rule ? QStringLiteral("r") : QStringLiteral("n");
        openAccount(orderId, QStringLiteral("M2"), rule ? QStringLiteral("M3") : QStringLiteral("M2"));
        const auto line = [&](const char* id, const char* name, qint64 quantity, qint64 sent, qint64 course,
                              const char* destination) {
            test::seed(db(), test::LineSeed{.id = orderId + QString::fromLatin1(id),
                                            .orderId = orderId,
                                            .name = QString::fromLatin1(name),
                                            .quantity = quantity,
                                            .sent = sent,
                                            .destination = QString::fromLatin1(destination),
                                            .course = course});
        };
        // The first course is already sent, which makes the Bocadillo of course 2 a held dish and
        // not one that was simply never sent.
        line("croquetas", "Croquetas", 1, 1, 1, "cocina");
        line("bocadillo", "Bocadillo", 1, 0, 2, "cocina");
        line("canas", "Caña", 2, 0, 0, "barra");
        reload();
        state->openSale(orderId);
        const qsizetype asked = prompts.asked().size();
        if (!rule)
            prompts.script(QVariant(0)); // «Enviar y cobrar»
        // Four units at the default 200 make 800; 300 now and 500 later close the account.
        prompts.script(QVariant::fromValue(PaymentInput(300, 0, 300, 0, false, QString(), false)));
        test::awaitTask(flows().checkout(*state->current()));
        if (!rule) {
            // The question and the payment: the part does not bring up the held course.
            ASSERT_EQ(prompts.asked().size(), asked + 2);
            const auto& question = prompts.asked().at(asked);
            // The title counts the two Cañas that can go now, while the held Bocadillo appears
            // apart in the text.
            EXPECT_EQ(question.title, QStringLiteral("2 unidades sin enviar"));
            EXPECT_EQ(question.text, QStringLiteral("Barra aún no las ha recibido. 1 en espera del pase 2."));
        }
        EXPECT_EQ(orderStatus(orderId), QStringLiteral("open"));
        EXPECT_EQ(unsentOf(orderId + QStringLiteral("canas")), 0);
        EXPECT_EQ(unsentOf(orderId + QStringLiteral("bocadillo")), 1) << "held until marched";
        // The match stops before the ñ, whose bytes depend on the printer's encoding.
        EXPECT_TRUE(bar.received().mid(poured).contains("2 x Ca"));
        EXPECT_FALSE(kitchen.received().mid(cooked).contains("Bocadillo"));

        // The rest closes the account: asked again only for the held course, fired by its own answer.
        prompts.script(QVariant::fromValue(PaymentInput(0, 500, 0, 0, false, QString(), false)));
        prompts.script(QVariant(0)); // «Marchar el pase 2 y cobrar»
        test::awaitTask(flows().checkout(*state->current()));
        // Skips the prompts of the first checkout, one under the rule and two without it. The
        // first question about unsent units does not return, as the drinks are gone.
        EXPECT_EQ(askedKinds().mid(asked + (rule ? 1 : 2)),
                  (QStringList{QStringLiteral("payment"), QStringLiteral("choose")}));
        // The owner's rule leaves no «ya servido» for it.
        EXPECT_EQ(prompts.asked().last().buttons.size(), rule ? 1 : 2);
        EXPECT_EQ(orderStatus(orderId), QStringLiteral("paid"));
        // Fired by the answer about the held course; the first payment had left it out.
        EXPECT_TRUE(kitchen.received().mid(cooked).contains("1 x Bocadillo"));
    }
}

// «Cobrar sin enviar · ya servido» answers for the units it was asked about: once they are sent, or
// one is removed, or one is added, the next «Cobrar» asks again, even when the count is the same.
TEST_F(SaleFlowsTest, AnAlreadyServedAnswerIsDroppedByASendARemovalOrANewUnit) {
    option(option::comandasOrdenador, true);
    // Each case changes the account between two checkouts, and the first prompt of the second one
    // tells whether the earlier answer still held.
    const struct {
        const char* name;
        std::function<void(const QString&)> change;
        bool askedAgain;
    } cases[] = {
        {"nothing changed", [](const QString&) {}, false},
        {"sent, then two dishes added",
         [this](const QString& orderId) {
             // Sent through the store and not through the flow, so the answer must be dropped
             // because of what the rows say, not because a screen action cleared it.
             SendOperations(*store).sendOrder(orderId);
             test::seed(db(), test::LineSeed{.id = orderId + QStringLiteral("-croquetas"),
                                             .orderId = orderId,
                                             .name = QStringLiteral("Croquetas"),
                                             .quantity = 2,
                                             .destination = QStringLiteral("cocina")});
         },
         true},
        {"a unit removed and another added",
         [this](const QString& orderId) {
             sql::exec(db(), "UPDATE lines SET quantity = 2 WHERE orderId = ?", orderId);
             // The state has to see the drop to 2 units before the third comes back; without this
             // reload it would find 3 before and 3 after, and nothing to tell them apart.
             reload();
             sql::exec(db(), "UPDATE lines SET quantity = 3 WHERE orderId = ?", orderId);
         },
         true},
        {"a unit added",
         [this](const QString& orderId) {
             // From 3 units to 4: the old answer does not cover the extra one.
             sql::exec(db(), "UPDATE lines SET quantity = 4 WHERE orderId = ?", orderId);
         },
         true},
    };
    int table = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString orderId = QStringLiteral("s%1").arg(++table);
        openAccount(orderId, QStringLiteral("Mesa"), QStringLiteral("M%1").arg(table));
        // Three unsent Cañas on a table, so the first checkout has something to ask about.
        test::seed(db(), test::LineSeed{.id = orderId + QStringLiteral("-canas"),
                                        .orderId = orderId,
                                        .name = QStringLiteral("Caña"),
                                        .quantity = 3});
        reload();
        state->openSale(orderId);
        prompts.script(QVariant(1)); // «Cobrar sin enviar · ya servido»
        // The answer is kept although the payment was closed, which the case without changes then
        // shows.
        prompts.script(QVariant());  // the table orders more: no payment
        test::awaitTask(flows().checkout(*state->current()));
        c.change(orderId);
        reload();
        const qsizetype asked = prompts.asked().size();
        prompts.script(QVariant()); // turned down, whichever it is
        test::awaitTask(flows().checkout(*state->current()));
        // Exactly one prompt: turned down, the unsent question stops the checkout, and so does a
        // closed payment.
        ASSERT_EQ(prompts.asked().size(), asked + 1);
        // Going straight to the payment means that the earlier answer was reused.
        EXPECT_EQ(prompts.asked().last().kind,
                  c.askedAgain ? QStringLiteral("choose") : QStringLiteral("payment"));
    }
}

// A course marched while an earlier one is unsent, held or never sent, would reach the kitchen
// first: the waiter is asked, and may send the earlier one before it.
TEST_F(SaleFlowsTest, MarchingALaterCourseWhileAnEarlierIsUnsentAsksFirst) {
    // The counts follow from four lines of one unit. A first send takes Sopa and Agua and leaves
    // 2, so marching the Café alone leaves 1. Without that send, marching the Flan alone leaves 3,
    // and sending the earlier ones first leaves 0. With a second Sopa added after the send there
    // are 3, and marching the Flan leaves 2.
    const struct {
        const char* name;
        bool sentFirst; // «Enviar» before the march: the starter went, the main is held
        qint64 marched;
        // Index 0 sends the earlier courses first, 1 marches this one alone, and no value closes
        // the question without marching.
        std::optional<int> answer;
        QString subtitle;
        QStringList options;
        qint64 unsentAfter; // of Sopa (1), Flan (2), Café (3) and Agua (a drink)
        QString success;
        bool soupAdded = false; // a second Sopa after the send
    } cases[] = {
        {"held, turned down",
         true,
         3,
         std::nullopt,
         QStringLiteral("El pase 2 aún está retenido. Barra recibirá primero el pase 3."),
         {QStringLiteral("Enviar antes el pase 2"), QStringLiteral("Marchar solo el pase 3")},
         2,
         QString()},
        {"held, marched alone",
         true,
         3,
         1,
         QStringLiteral("El pase 2 aún está retenido. Barra recibirá primero el pase 3."),
         {QStringLiteral("Enviar antes el pase 2"), QStringLiteral("Marchar solo el pase 3")},
         1,
         QStringLiteral("Pase 3 marchado.")},
        {"never sent, marched alone",
         false,
         2,
         1,
         QStringLiteral("El pase 1 aún no se ha enviado. Barra recibirá primero el pase 2."),
         {QStringLiteral("Enviar antes las bebidas y el pase 1"), QStringLiteral("Marchar solo el pase 2")},
         3,
         QStringLiteral("Pase 2 marchado.")},
        {"never sent, sent first with the drinks",
         false,
         3,
         0,
         QStringLiteral("Los pases 1 y 2 aún no se han enviado. Barra recibirá primero el pase 3."),
         {QStringLiteral("Enviar antes las bebidas y los pases 1 y 2"),
          QStringLiteral("Marchar solo el pase 3")},
         0,
         QStringLiteral("Pases 1 y 2 enviados y pase 3 marchado.")},
        {"a soup added to the starter that went",
         true,
         2,
         1,
         QStringLiteral("Del pase 1 falta por enviar 1 × Sopa. Barra recibirá primero el pase 2."),
         {QStringLiteral("Enviar antes lo que falta del pase 1"), QStringLiteral("Marchar solo el pase 2")},
         2,
         QStringLiteral("Pase 2 marchado."),
         true},
    };
    option(option::comandasOrdenador, true);
    test::FakePrinter bar(test::FakePrinter::Mode::ready);
    printerFor(QStringLiteral("barra"), bar.port(), false);
    int account = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString orderId = QStringLiteral("m%1").arg(++account);
        openAccount(orderId, QStringLiteral("Cuenta"));
        const struct {
            const char* name;
            qint64 course;
        } lines[] = {{"Sopa", 1}, {"Flan", 2}, {"Café", 3}, {"Agua", 0}};
        for (const auto& line : lines)
            test::seed(db(), test::LineSeed{.id = orderId + QString::fromUtf8(line.name),
                                            .orderId = orderId,
                                            .name = QString::fromUtf8(line.name),
                                            .course = line.course});
        reload();
        state->openSale(orderId);
        if (c.sentFirst)
            test::awaitTask(flows().send(orderId));
        // Course 1 has already gone, so the question speaks of the missing Sopa instead of a whole
        // course not sent.
        if (c.soupAdded) {
            test::seed(db(), test::LineSeed{.id = orderId + QStringLiteral("Sopa2"),
                                            .orderId = orderId,
                                            .name = QStringLiteral("Sopa"),
                                            .course = 1});
            // The added line has to be in the loaded state before the march looks for earlier
            // unsent units.
            reload();
        }
        // The first send has printed on the same roll, so the order of tickets is read from this
        // point on.
        const qsizetype printed = bar.received().size();
        const qsizetype asked = prompts.asked().size();
        prompts.script(c.answer ? QVariant(*c.answer) : QVariant());
        test::awaitTask(flows().marchCourse(orderId, c.marched));
        ASSERT_EQ(prompts.asked().size(), asked + 1);
        const auto& question = prompts.asked().last();
        EXPECT_EQ(question.kind, QStringLiteral("choose"));
        EXPECT_EQ(question.title, QStringLiteral("¿Marchar el pase %1?").arg(c.marched));
        EXPECT_EQ(question.text, c.subtitle);
        EXPECT_EQ(question.buttons, c.options);
        EXPECT_EQ(state->current()->unsent(), c.unsentAfter);
        // The case turned down has no message to compare, so the check is skipped for it.
        if (!c.success.isEmpty())
            EXPECT_EQ(state->feedback().text, c.success);
        // The kitchen's paper comes in the order of the courses: each earlier one before the fire.
        const QByteArray paper = bar.received().mid(printed);
        // The position of the march's heading, or -1 when it was not printed, as after a question
        // turned down.
        const qsizetype fire =
            paper.indexOf(QByteArray("MARCHAR PASE ").append(QByteArray::number(c.marched)));
        EXPECT_EQ(fire >= 0, c.answer.has_value());
        // An empty optional does not equal 0, so this is the answer that sends the earlier courses
        // first, and not the closed question.
        if (c.answer == 0) {
            EXPECT_LT(paper.indexOf("1 x Sopa"), fire);
            // Course 2 gets its own march heading, and it has to come out before that of course 3.
            EXPECT_LT(paper.indexOf("MARCHAR PASE 2"), fire);
        }
    }
}

// The question names who will really receive the course first: its unsent lines' preparers. The
// starter went, so a later course is held; the first course unsent is said as such.
TEST(MarchAhead, NamesThePreparersOfTheCourseMarched) {
    // Builds an unsent, valid line by default, so a case spells out just what sets it apart: sent,
    // voided, or with several preparers in its details.
    const auto line = [](const char* destination, qint64 course, qint64 sent = 0, bool voided = false,
                         const char* details = "{}", const char* name = "Plato") {
        OrderLine l;
        l.name = QString::fromUtf8(name);
        l.destination = QString::fromLatin1(destination);
        l.course = course;
        l.sent = sent;
        l.voided = voided;
        l.details = Json::parse(details);
        return l;
    };
    const struct {
        const char* name;
        QList<OrderLine> lines;
        // The earlier courses still waiting are handed to the function; the test does not have
        // them worked out from the lines.
        QList<qint64> earlier;
        QString text;
    } cases[] = {
        {"a coffee to the bar",
         {line("cocina", 2), line("barra", 3)},
         {2},
         QStringLiteral("El pase 2 aún está retenido. Barra recibirá primero el pase 3.")},
        {"kitchen and bar, each once",
         {line("cocina", 3), line("barra", 3), line("cocina", 3)},
         {1, 2},
         QStringLiteral(
             "Los pases 1 y 2 aún no se han enviado. Cocina y Barra recibirán primero el pase 3.")},
        {"sent, voided and other courses' lines are not this send's",
         {line("postres", 3, 1), line("plancha", 3, 0, true), line("cocina", 2), line("barra", 3)},
         {2},
         QStringLiteral("El pase 2 aún está retenido. Barra recibirá primero el pase 3.")},
        {"a line for two preparers",
         {line("cocina", 3, 0, false, R"({"destinations":["plancha","cocina"]})")},
         {2},
         QStringLiteral("El pase 2 aún está retenido. Plancha y Cocina recibirán primero el pase 3.")},
        // The starter went; what waits of it is what was added since, not the course.
        {"a unit added to a course that went",
         {line("cocina", 1, 0, false, "{}", "Croqueta"), line("cocina", 3)},
         {1},
         QStringLiteral("Del pase 1 falta por enviar 1 × Croqueta. Cocina recibirá primero el pase 3.")},
        {"units added to a course that went, and a held one",
         {line("cocina", 1, 0, false, "{}", "Croqueta"), line("cocina", 1, 0, true, "{}", "Pan"),
          line("cocina", 1, 0, false, "{}", "Ensalada"), line("cocina", 2), line("barra", 3)},
         {1, 2},
         QStringLiteral("Del pase 1 faltan por enviar 1 × Croqueta y 1 × Ensalada. El pase 2 aún está "
                        "retenido. Barra recibirá primero el pase 3.")},
    };
    for (const auto& c : cases) {
        TabOrder account;
        account.lines = c.lines;
        // A sent line of course 1 is put before the lines of every case, so the account counts as
        // started; unsent lines of course 1 are then additions to a course that went.
        account.lines.prepend(line("cocina", 1, 1));
        // Every case marches course 3, which is why the lines of that course decide the names.
        EXPECT_EQ(marchAheadText(account, 3, c.earlier), c.text) << c.name;
    }
}

TEST_F(SaleFlowsTest, SendingPrintsTheKitchenTicket) {
    test::FakePrinter kitchen(test::FakePrinter::Mode::ready);
    printerFor(QStringLiteral("barra"), kitchen.port(), false);
    option(option::comandasOrdenador, true);
    const TabOrder order = account(250);
    test::awaitTask(flows().send(order.id));
    // The first snack is the send's own; later ones may come from the printing.
    EXPECT_EQ(snacks.first(), QStringLiteral("1 unidad guardada en la cola de impresión."));
    // The í may be encoded differently for the printer, so the plain letters after it are accepted
    // as well.
    EXPECT_TRUE(kitchen.received().contains("L\xc3\xadnea") || kitchen.received().contains("nea"));
    EXPECT_EQ(state->current()->unsent(), 0);
}

// Paper that no printer or kitchen screen takes is said for what it is: the send and the march are
// written, but nothing calls them printed. A destination made on screen prints and is named by the
// name the owner gave it.
TEST_F(SaleFlowsTest, PaperThatGoesNowhereIsNeverSaidToHavePrinted) {
    test::FakePrinter grill(test::FakePrinter::Mode::ready);
    CatalogueOperations catalogue(*store);
    // The call returns the id of the new destination, which the lines and the printer setting
    // below refer to; tickets and messages show the given name instead.
    const QString plancha = catalogue.saveConfiguration(QStringLiteral("destination"),
                                                        QStringLiteral("Plancha caliente"), Json::object());
    const QString postres =
        catalogue.saveConfiguration(QStringLiteral("destination"), QStringLiteral("Postres"), Json::object());
    // Plancha caliente gets a printer and Postres none, so one send has paper that comes out and
    // paper that goes nowhere.
    printerFor(plancha, grill.port(), false);
    option(option::comandasOrdenador, true);
    openAccount(QStringLiteral("a1"), QStringLiteral("Mesa 5"));
    const struct {
        const char* id;
        const char* name;
        // Refers to one of the two ids above, which outlive the list.
        const QString& destination;
        qint64 course;
    } lines[] = {{"l1", "Solomillo", plancha, 1}, {"l2", "Flan", postres, 1}, {"l3", "Tarta", postres, 2}};
    for (const auto& line : lines)
        test::seed(db(), test::LineSeed{.id = QString::fromLatin1(line.id),
                                        .orderId = QStringLiteral("a1"),
                                        .name = QString::fromLatin1(line.name),
                                        .destination = line.destination,
                                        .course = line.course});
    reload();
    state->openSale(QStringLiteral("a1"));

    const QString nowhere =
        QStringLiteral("Postres no tiene impresora: su comanda no ha salido y queda aparte en Impresión.");
    // Sends the Solomillo and the first Flan; the Tarta of course 2 is held back for its march.
    test::awaitTask(flows().send(QStringLiteral("a1")));
    EXPECT_EQ(snacks.last(), nowhere);
    // None of the messages may speak of the print queue, although the Solomillo did print: the
    // Flan's ticket has no printer to go to.
    EXPECT_FALSE(snacks.join(u' ').contains(QStringLiteral("cola de impresión")));
    // The ticket's heading has the owner's name for the destination and counts just its own dish.
    EXPECT_TRUE(grill.received().contains("Plancha caliente: 1 art"));
    EXPECT_EQ(state->current()->unsent(), 1); // the held Tarta
    // The line is written as sent and apart from that marked as unprinted, with the reason, so the
    // screen can tell the two facts apart.
    EXPECT_EQ(state->current()->unprinted.value(QStringLiteral("l2")), TicketPrint::noPrinter);

    const qsizetype said = snacks.size();
    test::awaitTask(flows().marchCourse(QStringLiteral("a1"), 2));
    // The march is written even though its paper goes nowhere.
    EXPECT_EQ(state->current()->unsent(), 0);
    // A single new message: the warning takes the place of the usual success instead of following
    // it.
    ASSERT_EQ(snacks.size(), said + 1);
    EXPECT_EQ(snacks.last(), nowhere);
    EXPECT_NE(state->feedback().text, QStringLiteral("Pase 2 marchado."));

    // A send whose paper all printed says so, as before.
    test::seed(db(), test::LineSeed{.id = QStringLiteral("l4"),
                                    .orderId = QStringLiteral("a1"),
                                    .name = QStringLiteral("Chuletón"),
                                    .destination = plancha,
                                    .course = 1});
    reload();
    test::awaitTask(flows().send(QStringLiteral("a1")));
    // One unit is counted, the Chuletón: the earlier dishes are already sent, so the Flan and
    // Tarta without paper do not bring their warning back.
    EXPECT_EQ(snacks.last(), QStringLiteral("1 unidad guardada en la cola de impresión."));
}

} // namespace
