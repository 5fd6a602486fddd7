/*
 * Drives the account menu's flows (moves, joins, merges, allergies, invitations, discounts, split
 * plans, payment corrections, tariffs) through the real state and store, with the waiter's answers
 * scripted. A test seeds accounts, queues its answers in the order the sheets will ask for them,
 * runs an action by its key and then checks the sheets asked, the sentence shown and the stored
 * result. Direct writes to the database or the store are followed by reload() before the state is
 * read again. One test swaps the scripted prompts for real sheets, to check taps that a script
 * cannot express.
 */
#include "data/cash/cash_operations.h"
#include "data/catalogue/catalogue_operations.h"
#include "data/catalogue/replenishment_operations.h"
#include "data/sale/line_attribute_operations.h"
#include "data/sale/move_operations.h"
#include "data/sale/payment_operations.h"
#include "data/sale/split_operations.h"
#include "data/sale/write_off_operations.h"
#include "data/settings/tpv_options.h"
#include "domain/money.h"
#include "domain/tariff_order.h"
#include "presentation/prompts/sheet_prompts.h"
#include "presentation/sale/account_options.h"
#include "presentation/sale/sale_flows_fixture.h"
#include "presentation/shell/navigator.h"
#include "support/eventually.h"
#include "support/fake_printer.h"
#include "support/window_probe.h"

#include <QTest>

using namespace norvan;

namespace {

// Adds to the sale fixture the steps these tests repeat: open an account on a named table, read an
// account again by id, run one menu action to its end and queue a table choice.
class AccountOptionsTest : public test::SaleFlowsFixture {
protected:
    // A stored account on the named table with one unit of "p"; it is the account on screen.
    TabOrder tableAccount(const QString& table) {
        // The order goes through the store's own opening request, so the table link and the first
        // line are created as a real sale would. The state must be reloaded before openSale(id),
        // because current() is read straight afterwards. The result is a snapshot: once a flow has
        // changed the account, tests fetch it again with order(id) or state->current().
        PosStore::OpenOrderRequest request;
        request.tableId = tableId(table);
        request.firstProductId = QStringLiteral("p");
        const QString id = store->openOrder(request);
        reload();
        state->openSale(id);
        return *state->current();
    }
    // Looks the account up in the loaded data, not in the database, so a direct write shows here
    // only after reload(). An unknown id gives a default TabOrder with no lines: compare its
    // fields freely, but do not call lines.first() on it.
    TabOrder order(const QString& id) {
        for (const TabOrder& o : state->data().orders) {
            if (o.id == id)
                return o;
        }
        return {};
    }
    // Waits until the whole flow has finished, so the answers its sheets need must be scripted
    // before this call. A test that has to act while a sheet is still open keeps the task itself
    // and awaits it later.
    void run(const TabOrder& account, const char* key) {
        test::awaitTask(state->sale().accounts().orderAction(account, QString::fromLatin1(key)));
    }
    // Queues the answer of the table sheet. A table alone moves to that table; a table with an
    // order id picks the account already there, which makes "move" a merge. The third field, the
    // list of tables to join, stays empty here because only the join test fills it.
    void scriptMove(std::optional<QString> table, std::optional<QString> orderId = std::nullopt) {
        prompts.script(
            QVariant::fromValue(TableMoveResult{std::move(table), std::move(orderId), std::nullopt}));
    }
    // The app bar's text, or an empty string when there is none. It is separate from the snacks
    // list, and tests check which of the two a result went to.
    QString feedback() const { return state->feedback().text.value_or(QString()); }
};

TEST_F(AccountOptionsTest, PendingAccountsTakeGuestsInMemoryAndNoRound) {
    // Tapping a free table puts an account on screen that has no id yet; the empty id is what
    // marks it as pending. Nothing is written until something is sold, hence the count of 0 orders
    // after the guests were set.
    test::awaitTask(state->floor().tapTable(tableId(QStringLiteral("M1"))));
    const TabOrder pending = *state->current();
    ASSERT_TRUE(pending.id.isEmpty());
    // A round needs a stored account, so this must end without opening a sheet. No answer is
    // scripted for it.
    run(pending, "newRound");
    EXPECT_TRUE(prompts.asked().isEmpty());
    prompts.script(QVariant(2)); // 2 comensales
    run(pending, "guests");
    EXPECT_EQ(prompts.asked().first().buttons.first(), QStringLiteral("Sin indicar"));
    EXPECT_EQ(state->sale().pendingGuests(), 2);
    EXPECT_EQ(test::countOf(db(), "SELECT COUNT(*) FROM orders"), 0);

    // Now the account is stored, and the option alone decides: with orders sent from the terminal,
    // the new round leaves the app bar without a message.
    const TabOrder stored = account(200);
    option(norvan::option::comandasOrdenador, true);
    run(stored, "newRound");
    EXPECT_TRUE(feedback().isEmpty()) << "rounds are the kitchen's when the terminal sends orders";
}

TEST_F(AccountOptionsTest, RepeatingTheDrinksRoundSaysWhatItDid) {
    option(norvan::option::comandasOrdenador, false);
    // One unit of 2,50 € served at the bar and already counted as sent, so there is a round to
    // close and then to repeat.
    const TabOrder stored = account(250, QStringLiteral(R"({"servedLocally":true})"), 1);
    run(stored, "newRound");
    // The account is read again because the snapshot in stored predates the round that newRound
    // has just closed.
    run(*state->current(), "repeat");
    ASSERT_FALSE(snacks.isEmpty());
    EXPECT_EQ(snacks.last(), QStringLiteral("Ronda repetida: añadida a la cuenta como servida en barra."));
    EXPECT_EQ(state->current()->lines.size(), 2);

    // With the option on, the same key adds the drinks as pending instead of served. The two lines
    // from before stay sent, so exactly 1 unit is unsent, the one this repeat added.
    option(norvan::option::comandasOrdenador, true);
    run(*state->current(), "repeat");
    EXPECT_EQ(snacks.last(), QStringLiteral("Ronda repetida. Pulsa Enviar para mandarla a preparación."));
    EXPECT_EQ(state->current()->unsent(), 1);
}

TEST_F(AccountOptionsTest, AFreeTableAsksItsGuestsWhenTheTerminalWantsThem) {
    option(norvan::option::pedirComensales, true);
    // The answer is queued before the tap, since the tap itself opens the question. The number
    // goes to pendingGuests() because the account is not stored yet.
    prompts.script(QVariant(3)); // 3 comensales
    test::awaitTask(state->floor().tapTable(tableId(QStringLiteral("M2"))));
    ASSERT_EQ(askedKinds(), QStringList{QStringLiteral("choose")});
    EXPECT_EQ(prompts.asked().first().title, QStringLiteral("Comensales · opcional"));
    EXPECT_EQ(state->sale().pendingGuests(), 3);
}

TEST_F(AccountOptionsTest, AnAllergyCanBeEmptied) {
    const TabOrder stored = account(200);
    // The spaces around the word are there to prove that the text is trimmed before it is saved.
    prompts.script(QStringLiteral(" Nueces "));
    run(stored, "allergy");
    EXPECT_EQ(state->current()->allergy, QStringLiteral("Nueces"));
    // An empty text is an answer and clears the allergy. It is not the same as an empty
    // QVariant(), which these tests use for a sheet closed without answering.
    prompts.script(QString());
    run(*state->current(), "allergy");
    EXPECT_EQ(prompts.texts().last().initial, QStringLiteral("Nueces"));
    EXPECT_TRUE(state->current()->allergy.isEmpty());
}

// The dishes already sent went without it: their preparer is told, and the waiter hears that the
// notice went, or that it did not print, as of any ticket.
TEST_F(AccountOptionsTest, AnAllergyRecordedAfterASendReachesThePreparer) {
    // The fake printer listens on a local port and keeps what it receives, so the test can look
    // for the allergy in the printed bytes and not just trust the sentence on screen.
    test::FakePrinter bar(test::FakePrinter::Mode::ready);
    printerFor(QStringLiteral("barra"), bar.port(), false);
    // The last argument marks the unit as sent. Without a sent unit there would be no preparer to
    // warn.
    const TabOrder stored = account(200, QStringLiteral("{}"), 1);
    prompts.script(QStringLiteral("Celiaco"));
    run(stored, "allergy");
    EXPECT_EQ(snacks.last(), QStringLiteral("Aviso de alergia enviado a Barra."));
    EXPECT_TRUE(bar.received().contains("Celiaco"));

    test::FakePrinter down(test::FakePrinter::Mode::offline);
    PrinterOperations printers(*store);
    // Points the same destination at a printer that is off. The account and its sent unit stay as
    // they were, so the different sentence can come only from the failed print.
    printers.savePrinterAssignment(
        QStringLiteral("barra"),
        printers.savePrinterDevice(PrinterDevice(QString(), QStringLiteral("Barra apagada"),
                                                 QStringLiteral("127.0.0.1"), down.port(), false,
                                                 PrinterDeviceOptions())),
        std::nullopt);
    prompts.script(QString());
    run(*state->current(), "allergy");
    // The change is saved although its notice did not print: a printer that is down must not leave
    // the old allergy on the account.
    EXPECT_TRUE(state->current()->allergy.isEmpty());
    EXPECT_EQ(snacks.last(), QStringLiteral("No se pudo imprimir la comanda de Barra. Sigue pendiente en "
                                            "Impresión: revisa la impresora y vuelve a enviarla."));
}

// The waiter hears of the destinations the notice reached, each by the name the owner gave it; one
// that no printer or kitchen screen takes is said apart, and the notice is no success.
TEST_F(AccountOptionsTest, AnAllergyNoticeNamesOnlyTheDestinationsItReached) {
    test::FakePrinter bar(test::FakePrinter::Mode::ready);
    printerFor(QStringLiteral("barra"), bar.port(), false);
    // saveConfiguration returns the id of the new destination, and that id goes into the line's
    // JSON below. The line then has two destinations, one with a printer and one without, so a
    // single notice has both outcomes.
    const QString postres = CatalogueOperations(*store).saveConfiguration(
        QStringLiteral("destination"), QStringLiteral("Postres"), Json::object());
    const TabOrder stored =
        account(200, QStringLiteral(R"({"destinations": ["barra", "%1"]})").arg(postres), 1);
    prompts.script(QStringLiteral("Celiaco"));
    run(stored, "allergy");
    EXPECT_EQ(snacks.last(),
              QStringLiteral("Aviso de alergia enviado a Barra. Postres no tiene impresora: su "
                             "aviso no ha salido y queda aparte en Impresión."));
    EXPECT_TRUE(bar.received().contains("Celiaco"));

    // A paired kitchen screen reads every destination's tickets.
    test::setOption(db(), QStringLiteral("pda.device.k1"),
                    QStringLiteral(R"({"id": "k1", "kind": "kitchen", "label": "Pase"})"));
    // The text has to differ from the one saved, so that there is a change to announce. Postres
    // still has no printer; the paired screen is what moves it from the failed part of the
    // sentence to the reached part.
    prompts.script(QStringLiteral("Celiaco, nueces"));
    run(*state->current(), "allergy");
    EXPECT_EQ(snacks.last(), QStringLiteral("Aviso de alergia enviado a Barra y Postres."));
}

TEST_F(AccountOptionsTest, MovedUnitsTellWhereTheirAllergyWent) {
    // The order matters: the account opened last is the one on screen, so the source comes second.
    const TabOrder target = tableAccount(QStringLiteral("M3"));
    const TabOrder source = tableAccount(QStringLiteral("M2"));
    // Different allergies on the two accounts let the final text show that both were kept. The
    // guests, 1 and 0, must end as 1 after the merge.
    LineAttributeOperations(*store).setGuests(source.id, 1, QStringLiteral("Celiaco"));
    LineAttributeOperations(*store).setGuests(target.id, 0, QStringLiteral("Alergia al huevo"));
    // A second line at 6,00 €, unlike the 1,50 € of "p", so the amount in the sentence proves
    // which line was moved.
    test::seed(db(),
               test::LineSeed{.id = QStringLiteral("bocadillo"), .orderId = source.id, .unitCents = 600});
    reload();
    scriptMove(tableId(QStringLiteral("M5")));
    // Answers are used in the order they were queued: first the table, then the units for each
    // line. Swapping these two calls would hand the units to the table sheet.
    prompts.script(QVariant::fromValue(UnitsByLine{{QStringLiteral("bocadillo"), 1}}));
    run(order(source.id), "moveUnits");
    EXPECT_EQ(snacks.last(), QStringLiteral("1 consumición pasada a M5 (") + money(600) +
                                 QStringLiteral("), que abre su cuenta. Alergia pasada a M5: Celiaco."));

    // The order id makes this a merge into the account on M3. The source still has its "p" line
    // and its allergy, since passing units copied the allergy to M5 without taking it away.
    scriptMove(tableId(QStringLiteral("M3")), target.id);
    run(order(source.id), "move");
    EXPECT_EQ(snacks.last(),
              QStringLiteral("Cuentas juntas en M3. M3 guarda las alergias de las dos cuentas: "
                             "Alergia al huevo · Celiaco."));
    EXPECT_EQ(state->current()->allergy, QStringLiteral("Alergia al huevo · Celiaco"));
    EXPECT_EQ(state->current()->guests, 1);
}

TEST_F(AccountOptionsTest, JoinAddsThenSeparates) {
    const TabOrder start = tableAccount(QStringLiteral("M1"));
    // M4 is joined beforehand, so that the sheet has something to undo. The last argument names
    // this operation for the store.
    MoveOperations(*store).joinTable(start.id, tableId(QStringLiteral("M4")), QStringLiteral("j0"));
    reload();
    // The answer is the complete set of tables wanted beside M1, not a list of additions. M2 and
    // M3 are new and M4 is absent, so one answer both joins two tables and separates one.
    prompts.script(QVariant::fromValue(
        TableMoveResult{std::nullopt, std::nullopt,
                        QStringList{tableId(QStringLiteral("M2")), tableId(QStringLiteral("M3"))}}));
    run(order(start.id), "join");
    ASSERT_EQ(prompts.tableMoves().size(), 1);
    EXPECT_EQ(prompts.tableMoves().first().mode, TableMoveMode::join);
    EXPECT_EQ(snacks.last(),
              QStringLiteral("M2 + M3 unidas a M1: una sola cuenta. M4 separada de M1; queda libre."));
    // Three rows: M1 itself, M2 and M3. The main table has its own row in orderTables, so a count
    // of 2 would mean that it was lost.
    EXPECT_EQ(test::countOf(db(), "SELECT COUNT(*) FROM orderTables WHERE orderId = ?", start.id), 3);
    EXPECT_EQ(test::countOf(db(), "SELECT COUNT(*) FROM orderTables WHERE tableId = ?",
                            tableId(QStringLiteral("M4"))),
              0);
}

TEST_F(AccountOptionsTest, UnitsPassedToAFreeTableOpenItsAccountAndSaySo) {
    const TabOrder start = tableAccount(QStringLiteral("M1"));
    scriptMove(tableId(QStringLiteral("M5")));
    // The line id comes from the account just opened, and the 1 is the number of units to pass,
    // which is the whole line here.
    prompts.script(QVariant::fromValue(UnitsByLine{{start.lines.first().id, 1}}));
    run(start, "moveUnits");
    EXPECT_EQ(askedKinds(), (QStringList{QStringLiteral("tableMove"), QStringLiteral("moveUnits")}));
    EXPECT_EQ(snacks.last(), QStringLiteral("1 consumición pasada a M5 (") + money(150) +
                                 QStringLiteral("), que abre su cuenta."));
    // The new account's id is not known to the test, so it is looked up by table. Only an open
    // order counts, and the ASSERT below guards the dereference that follows.
    const auto opened = sql::text(db(), "SELECT id FROM orders WHERE tableId = ? AND status = 'open'",
                                  tableId(QStringLiteral("M5")));
    ASSERT_TRUE(opened);
    EXPECT_EQ(order(*opened).lines.size(), 1);
}

TEST_F(AccountOptionsTest, AMoveAsksTheTariffOnlyWhenTheTableHasAnother) {
    const TabOrder start = tableAccount(QStringLiteral("M1"));
    scriptMove(tableId(QStringLiteral("M5")));
    // M5 has the same tariff as M1, so the table sheet is the only one. An unneeded tariff
    // question would show up in the exact list of kinds.
    run(start, "move");
    EXPECT_EQ(askedKinds(), QStringList{QStringLiteral("tableMove")});
    EXPECT_EQ(feedback(), QStringLiteral("Cuenta cambiada a M5."));
    EXPECT_EQ(order(start.id).tableId, tableId(QStringLiteral("M5")));

    scriptMove(tableId(QStringLiteral("T1")));
    // The question is whether to keep the current tariff, so false means taking the new table's.
    prompts.script(false); // "Cambiar a Terraza"
    run(order(start.id), "move");
    EXPECT_EQ(askedKinds().last(), QStringLiteral("keepTariff"));
    EXPECT_EQ(prompts.keepTariffs().first().currentName, QStringLiteral("Salón"));
    EXPECT_EQ(prompts.keepTariffs().first().nextName, QStringLiteral("Terraza"));
    // The new tariff applies to what is added from now on. The line already on the account stays
    // at 150 cents, so a move never changes the price of what was served.
    EXPECT_EQ(order(start.id).effectiveTariff(), QStringLiteral("terraza"));
    EXPECT_EQ(order(start.id).lines.first().unitCents, 150) << "what was served keeps its price";
}

TEST_F(AccountOptionsTest, AMergeTakesEverySentLineUnlessSomethingWasPaid) {
    const TabOrder target = tableAccount(QStringLiteral("M2"));
    const TabOrder moved = tableAccount(QStringLiteral("M1"));
    // Marks the line as sent directly in the database, without a printer or a send flow; reload()
    // then brings it into the state. It proves that lines already sent travel with a merge too.
    sql::exec(db(), "UPDATE lines SET sent = quantity WHERE orderId = ?", moved.id);
    reload();
    scriptMove(tableId(QStringLiteral("M2")), target.id);
    run(order(moved.id), "move");
    EXPECT_EQ(feedback(), QStringLiteral("Cuentas juntas en M2."));
    EXPECT_EQ(state->current()->id, target.id) << "the target is shown";
    EXPECT_EQ(state->current()->lines.size(), 2);

    const TabOrder paid = tableAccount(QStringLiteral("M3"));
    // A part payment of 1,00 € on an account of 1,50 €. Money already taken belongs to this
    // account, so the merge must be refused and its line must stay where it is.
    test::seed(db(), test::PaymentSeed{.id = QStringLiteral("pay"),
                                       .orderId = paid.id,
                                       .shiftId = QStringLiteral("s1"),
                                       .amount = 100,
                                       .employeeId = owner.id});
    reload();
    scriptMove(tableId(QStringLiteral("M2")), target.id);
    run(order(paid.id), "move");
    EXPECT_EQ(snacks.last(),
              QStringLiteral("Esta cuenta ya tiene cobros: pasa las consumiciones pendientes con "
                             "«Pasar a otra cuenta»."));
    EXPECT_EQ(order(paid.id).lines.size(), 1);
}

TEST_F(AccountOptionsTest, AWaiterChangesTableUnderAManagersPin) {
    // The tables are opened before the waiter signs in, so the authorisation concerns just the
    // move.
    option(norvan::option::pinCambiarMesa, true);
    const TabOrder start = tableAccount(QStringLiteral("M1"));
    signInAs(waiterId);
    scriptMove(tableId(QStringLiteral("M5")));
    // Choosing who authorises and typing the PIN are two sheets, hence two answers after the
    // table. The count of "pin" below catches a flow that asks again for a second step of the same
    // move.
    prompts.script(QVariant(managerChoice()));
    prompts.script(QStringLiteral("246802"));
    run(order(start.id), "move");
    EXPECT_EQ(order(start.id).tableId, tableId(QStringLiteral("M5")));
    EXPECT_EQ(askedKinds().count(QStringLiteral("pin")), 1) << "one authorisation, one transfer";
}

TEST_F(AccountOptionsTest, EndingAnAccount) {
    test::FakePrinter kitchen(test::FakePrinter::Mode::ready);
    printerFor(QStringLiteral("barra"), kitchen.port(), false);
    const TabOrder stored = account(200, QStringLiteral("{}"), 1); // its unit already in the kitchen
    // Writing off asks for a reason and then for a confirmation. The false is the second answer,
    // so the account must stay open even though a reason was given.
    prompts.script(QStringLiteral("Se fue"));
    prompts.script(false);
    run(stored, "writeOff");
    EXPECT_EQ(orderStatus(), QStringLiteral("open")) << "declined at the confirmation";

    // This account was opened at the bar and has no table, so there is nowhere to open a second
    // one. The refusal comes without a sheet, and no answer is scripted.
    run(stored, "newTableAccount");
    EXPECT_EQ(snacks.last(), QStringLiteral("Esta cuenta no está asociada a una mesa."));

    // Cancelling depends on this option. The unit is already in the kitchen, so the cancellation
    // also has to print there, and the reason typed is searched for in the bytes received.
    option(norvan::option::permitirCancelarTicket, true);
    prompts.script(QStringLiteral("Error"));
    run(stored, "cancel");
    EXPECT_EQ(prompts.asked().last().title, QStringLiteral("Cancelar Barra 1"));
    EXPECT_EQ(orderStatus(), QStringLiteral("cancelled"));
    EXPECT_TRUE(kitchen.received().contains("Error")) << "the kitchen is told, with the reason";
}

TEST_F(AccountOptionsTest, PercentagesOutsideOneToHundredAreRefused) {
    // Covers both sides of each limit, a word, and a decimal with a comma: 1,5 lies inside the
    // range but is refused, because the percentage must be a whole number.
    for (const char* text : {"0", "101", "x", "1,5"})
        EXPECT_EQ(percentError(QString::fromLatin1(text)), QStringLiteral("Usa un porcentaje entre 1 y 100."))
            << text;
    for (const char* text : {"1", "100"})
        EXPECT_TRUE(percentError(QString::fromLatin1(text)).isEmpty()) << text;
}

// Nothing is given away blind: the sheets name what is invited and its amount, and with a line
// selected the waiter chooses between that line and the whole account.
TEST_F(AccountOptionsTest, AnInvitationNamesWhatItGivesAwayAndMayCloseTheAccount) {
    const TabOrder stored = account(200);
    // With no line selected there is nothing to choose between, so the flow goes straight to the
    // reason and the invitation covers the whole account.
    state->sale().tactil().selectedLineId.reset();
    prompts.script(QStringLiteral("Cliente habitual"));
    prompts.script(false); // the receipt dialog, closed
    run(stored, "invite");
    EXPECT_EQ(askedKinds(), (QStringList{QStringLiteral("text"), QStringLiteral("receipt")}));
    EXPECT_EQ(prompts.asked().first().title, QStringLiteral("Invitar toda la cuenta · 2,00 €"));
    EXPECT_EQ(prompts.asked().last().title,
              QStringLiteral("Invitación ") + *sql::text(db(), "SELECT number FROM receipts"));
    EXPECT_EQ(orderStatus(), QStringLiteral("paid")) << "settled by the invitation";
}

TEST_F(AccountOptionsTest, AnInvitationOfTheSelectedLineLeavesTheRestToPay) {
    account(200);
    // The account now holds 1 × 2,00 € and 2 × 4,50 €, which makes 11,00 €. Once the first line is
    // invited, 9,00 € are left, the 900 cents checked below.
    test::seed(db(), test::LineSeed{.id = QStringLiteral("l2"),
                                    .orderId = QStringLiteral("a1"),
                                    .name = QStringLiteral("Bravas"),
                                    .quantity = 2,
                                    .unitCents = 450});
    reload();
    state->sale().tactil().selectedLineId = QStringLiteral("l1");
    signInAs(waiterId);
    // Four answers for four sheets: what is invited, the reason, who authorises and the PIN. The
    // waiter needs a manager here; the test before this one settled its invitation without those
    // last two.
    prompts.script(QVariant(0)); // the selected line
    prompts.script(QStringLiteral("Cumpleaños"));
    prompts.script(QVariant(managerChoice()));
    prompts.script(QStringLiteral("246802"));
    run(*state->current(), "invite");
    ASSERT_GE(prompts.asked().size(), 3);
    EXPECT_EQ(prompts.asked().at(0).title, QStringLiteral("¿Qué se invita?"));
    EXPECT_THAT(prompts.asked().at(0).buttons,
                testing::ElementsAre("Invitar 1 × Línea · 2,00 €", "Invitar toda la cuenta · 11,00 €"));
    EXPECT_EQ(prompts.asked().at(1).title, QStringLiteral("Invitar 1 × Línea · 2,00 €"));
    // The request repeats the line and its amount, so the manager knows what is being approved
    // without seeing the earlier sheets.
    EXPECT_EQ(prompts.asked().at(2).title, QStringLiteral("Autorizar: Invitar 1 × Línea · 2,00 €"));
    EXPECT_EQ(orderStatus(), QStringLiteral("open"));
    EXPECT_EQ(state->current()->pending(), 900);
    EXPECT_EQ(snacks.last(), QStringLiteral("Invitación · 2,00 €"));
}

// An invitation dropped after its line was chosen or its reason typed says so; nothing is written.
TEST_F(AccountOptionsTest, AnInvitationCancelledOnItsWaySaysItWasNotSaved) {
    // Each case goes one sheet further than the one before and closes that sheet with an empty
    // QVariant(). The text goes into every message, to tell which case failed.
    const struct {
        const char* name;
        QList<QVariant> answers; // after the line chosen
    } cases[] = {
        {"the reason cancelled", {QVariant()}},
        {"the supervisor turned down", {QStringLiteral("Cumpleaños"), QVariant()}},
        {"the PIN cancelled", {QStringLiteral("Cumpleaños"), QVariant(managerChoice()), QVariant()}},
    };
    account(200);
    signInAs(waiterId);
    for (const auto& c : cases) {
        // Selects the line again on each pass, so no case depends on what the one before left
        // selected. The notices are cleared as well, because the whole list is compared and must
        // hold exactly one sentence.
        state->sale().tactil().selectedLineId = QStringLiteral("l1");
        snacks.clear();
        prompts.script(QVariant(0)); // the selected line
        for (const QVariant& answer : c.answers)
            prompts.script(answer);
        run(*state->current(), "invite");
        EXPECT_EQ(snacks, QStringList{QStringLiteral("Invitación no guardada.")}) << c.name;
        EXPECT_EQ(state->current()->pending(), 200) << c.name;
    }
}

// On the real sheets: a tap beside the reason or the supervisor's questions keeps the flow, typed
// or not, and «Cancelar» on the PIN drops it with its sentence.
TEST_F(AccountOptionsTest, ATapBesideAnInvitationsSheetsKeepsTheFlow) {
    Navigator navigator;
    navigator.setHome(new QWidget);
    navigator.resize(1024, 768);
    navigator.show();
    SheetPrompts sheets(&navigator);
    // Replaces the fixture's state with one that asks through real sheets, over the same store.
    // The account is seeded and the waiter signed in after this, so both belong to the new state.
    state = std::make_unique<PosAppState>(*store, sheets);
    // The state goes before the prompts and the navigator it asks through.
    const std::shared_ptr<void> release(nullptr, [this](void*) {
        // A shared_ptr holding null still runs its deleter, so this happens on leaving the scope,
        // also when an ASSERT returns early. Being declared after the navigator and the sheets, it
        // is destroyed before them.
        state.reset();
        // Sheets closed with deleteLater() wait for the event loop. Delivering those deletions now
        // removes them while the navigator is still alive.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    });
    // A connection belongs to its sender, so the new state needs its own for its notices to reach
    // snacks.
    QObject::connect(state.get(), &PosAppState::snackBar,
                     [this](const Notice& notice) { snacks.append(notice.text); });
    account(200);
    signInAs(waiterId);
    state->sale().tactil().selectedLineId = QStringLiteral("l1");
    test::WindowProbe ui(navigator);
    const auto top = [&navigator] {
        return navigator.topSheet() ? navigator.topSheet()->objectName() : QStringLiteral("<none>");
    };
    const auto tapBeside = [&navigator] {
        // The click goes to the widget that holds the sheet, near its top left corner, and so
        // lands outside the sheet itself.
        QTest::mouseClick(navigator.topSheet()->parentWidget(), Qt::LeftButton, {}, QPoint(3, 3));
    };
    // Started without waiting, because the flow stops at each sheet until the test clicks. It is
    // awaited after the last click.
    auto invitation = state->sale().accounts().orderAction(*state->current(), QStringLiteral("invite"));
    // The sheets open as the flow advances, so the test waits for each one by name before touching
    // it. After a tap beside, a plain comparison is enough: the same sheet must still be on top.
    ASSERT_EVENTUALLY_EQ(top(), QStringLiteral("chooseSheet"));
    ui.click(QStringLiteral("promptOption0"));
    ASSERT_EVENTUALLY_EQ(top(), QStringLiteral("textSheet"));
    tapBeside();
    EXPECT_EQ(top(), QStringLiteral("textSheet")) << "the line chosen stays behind the reason";
    ui.typeInto(QStringLiteral("promptField"), QStringLiteral("Cumple"));
    tapBeside();
    EXPECT_EQ(top(), QStringLiteral("textSheet")) << "the reason typed stays";
    ui.click(QStringLiteral("promptYes"));
    ASSERT_EVENTUALLY_EQ(top(), QStringLiteral("chooseSheet")); // who authorises
    tapBeside();
    EXPECT_EQ(top(), QStringLiteral("chooseSheet")) << "the reason stays behind the supervisor";
    ui.click(QStringLiteral("promptOption%1").arg(managerChoice()));
    ASSERT_EVENTUALLY_EQ(top(), QStringLiteral("pinSheet"));
    tapBeside();
    EXPECT_EQ(top(), QStringLiteral("pinSheet"));
    // Cancelling the PIN ends the flow, so awaiting the task straight after this cannot hang on a
    // sheet. The 200 cents still pending show that nothing was given away.
    ui.click(QStringLiteral("promptNo"));
    test::awaitTask(std::move(invitation));
    EXPECT_EQ(top(), QStringLiteral("<none>"));
    ASSERT_FALSE(snacks.isEmpty());
    EXPECT_EQ(snacks.last(), QStringLiteral("Invitación no guardada."));
    EXPECT_EQ(state->current()->pending(), 200);
}

TEST_F(AccountOptionsTest, ADiscountBeyondTheWaitersLimitNeedsAManager) {
    const TabOrder stored = account(1000);
    signInAs(waiterId);
    prompts.script(QVariant(1)); // "Porcentaje"
    // A refused value does not close the sheet: 101 leaves an error and the next answer, 90, is
    // taken by the same question. That is why five answers serve four questions.
    prompts.script(QStringLiteral("101"));
    prompts.script(QStringLiteral("90"));
    prompts.script(QStringLiteral("Queja"));
    prompts.script(QVariant()); // the supervisor chooser, closed
    run(stored, "discount");
    EXPECT_EQ(prompts.textErrors(), QStringList{QStringLiteral("Usa un porcentaje entre 1 y 100.")});
    // The supervisor is asked for the discount itself; the right is the chooser's second line.
    EXPECT_EQ(prompts.asked().last().title, QStringLiteral("Autorizar: Descuento del 90 % · toda la cuenta"));
    EXPECT_EQ(prompts.asked().last().text, QStringLiteral("Permiso: Aplicar descuento"));
    // Closing the supervisor's chooser must leave the price untouched, although the percentage and
    // the reason had been accepted.
    EXPECT_EQ(state->current()->lines.first().discount, 0);
}

// A line's discount from its own row read as the account's: each sheet names what is reduced.
TEST_F(AccountOptionsTest, EverySheetOfADiscountNamesWhatItReduces) {
    account(200);
    test::seed(db(), test::LineSeed{.id = QStringLiteral("l2"),
                                    .orderId = QStringLiteral("a1"),
                                    .name = QStringLiteral("Bravas"),
                                    .quantity = 2,
                                    .unitCents = 450});
    reload();
    prompts.script(QVariant(1)); // "Porcentaje"
    prompts.script(QStringLiteral("10"));
    prompts.script(QStringLiteral("Cliente habitual"));
    // Called directly with a line id, as from the line's own row. No line needs to be selected,
    // and the id decides what the three titles name.
    test::awaitTask(state->sale().accounts().reductionForm(*state->current(), false, QStringLiteral("l2")));
    ASSERT_EQ(prompts.asked().size(), 3);
    EXPECT_EQ(prompts.asked().at(0).title, QStringLiteral("Descuento · 2 × Bravas"));
    EXPECT_EQ(prompts.asked().at(1).title, QStringLiteral("Descuento porcentual · 2 × Bravas"));
    EXPECT_EQ(prompts.asked().at(2).title, QStringLiteral("Descuento del 10 % · 2 × Bravas"));
    ASSERT_EQ(state->current()->lines.size(), 2);
    const TabOrder reduced = *state->current(); // current() is a copy: loop over one that lives
    // 10 % of 2 × 4,50 € is 90 cents, all of it on "l2"; the other line must stay at 0.
    for (const OrderLine& line : reduced.lines)
        EXPECT_EQ(line.discount, line.id == QStringLiteral("l2") ? 90 : 0) << line.id.toStdString();

    prompts.script(QVariant(0)); // "Importe en euros"
    // An amount in euros is answered in cents, so 150 is shown as 1,50 €. With no line id the form
    // covers the whole account.
    prompts.script(QVariant(qint64(150)));
    prompts.script(QStringLiteral("Espera larga"));
    test::awaitTask(state->sale().accounts().reductionForm(*state->current(), false));
    // The sheets asked accumulate over the test: indices 0 to 2 belong to the line's discount and
    // 3 to 5 to this one.
    ASSERT_EQ(prompts.asked().size(), 6);
    EXPECT_EQ(prompts.asked().at(3).title, QStringLiteral("Descuento · toda la cuenta"));
    EXPECT_EQ(prompts.asked().at(5).title, QStringLiteral("Descuento de 1,50 € · toda la cuenta"));
}

TEST_F(AccountOptionsTest, CancellingAPlanIsToldInWordsAndRefusedBeforeTheReasonOnceAPartIsPaid) {
    const TabOrder stored = account(1000);
    // Splits 10,00 € into two equal parts and pays none, so the plan can still be dropped with a
    // reason.
    SplitOperations(*store).planEqualParts(stored.id, 2);
    reload();
    prompts.script(QStringLiteral("Se lo piensan"));
    run(*state->current(), "cancelPlan");
    EXPECT_EQ(askedKinds(), QStringList{QStringLiteral("text")});
    ASSERT_FALSE(snacks.isEmpty());
    EXPECT_EQ(snacks.last(), QStringLiteral("Reparto anulado. La cuenta se cobra libremente."));
    EXPECT_TRUE(feedback().isEmpty()) << "a result to read, not the app bar's mark";

    openAccount(QStringLiteral("a2"), QStringLiteral("Barra 2"));
    test::seed(
        db(), test::LineSeed{.id = QStringLiteral("l2"), .orderId = QStringLiteral("a2"), .unitCents = 1000});
    SplitOperations(*store).planEqualParts(QStringLiteral("a2"), 2);
    // Pays the first half, 500 of 1000 cents. From here on the plan has to stay, as dropping it
    // would leave a paid part without its plan.
    PaymentOperations(*store).pay(QStringLiteral("a2"), QStringLiteral("part-1"), 500, 0, 500, 0,
                                  QStringLiteral("Parte 1/2"));
    reload();
    state->openSale(QStringLiteral("a2"));
    run(*state->current(), "cancelPlan");
    // Still the single "text" of the first account: the refusal comes before the question, so
    // nobody types a reason in vain.
    EXPECT_EQ(askedKinds(), QStringList{QStringLiteral("text")}) << "no reason asked for a plan kept";
    EXPECT_EQ(snacks.last(), QStringLiteral("Ya hay partes cobradas; se conserva el reparto original."));
}

TEST_F(AccountOptionsTest, PaymentCorrections) {
    const TabOrder stored = account(1000);
    EXPECT_FALSE(test::awaitTask(state->sale().accounts().correctPayment(stored.id)));
    EXPECT_EQ(snacks.last(), QStringLiteral("Esta cuenta no tiene cobros."));

    // A shift with a closing time, to hold a payment that can no longer be corrected. The payment
    // seeded later goes to "s1", the open one.
    test::seed(db(), test::ShiftSeed{.id = QStringLiteral("s0"),
                                     .employeeId = owner.id,
                                     .closedAt = QStringLiteral("2026-01-01T09:00:00.000Z")});
    test::seed(db(), test::PaymentSeed{.id = QStringLiteral("old"),
                                       .orderId = QStringLiteral("a1"),
                                       .shiftId = QStringLiteral("s0"),
                                       .amount = 300,
                                       .employeeId = owner.id});
    EXPECT_FALSE(test::awaitTask(state->sale().accounts().correctPayment(stored.id)));
    EXPECT_EQ(snacks.last(), QStringLiteral("Solo se pueden corregir cobros del turno abierto."));

    test::seed(db(), test::PaymentSeed{.id = QStringLiteral("new"),
                                       .orderId = QStringLiteral("a1"),
                                       .shiftId = QStringLiteral("s1"),
                                       .amount = 400,
                                       .method = QStringLiteral("card"),
                                       .employeeId = owner.id,
                                       .at = QStringLiteral("2026-01-01T10:05:00.000Z")});
    // Leaves two methods, cash and card. The payment is by card, so cash is the one alternative
    // and the second sheet must show a single button.
    store->setSetting(QStringLiteral("paymentMethods"), QStringLiteral("cash,card"));
    reload();
    // First the payment, then the new method, then the reason. Index 0 is the card payment and not
    // the older one, because the payment of the closed shift is left out of the buttons and only
    // counted in the sheet's text.
    prompts.script(QVariant(0));
    prompts.script(QVariant(0));
    prompts.script(QStringLiteral("Era efectivo"));
    EXPECT_TRUE(test::awaitTask(state->sale().accounts().correctPayment(stored.id)));
    ASSERT_EQ(askedKinds().mid(0, 2), (QStringList{QStringLiteral("choose"), QStringLiteral("choose")}));
    EXPECT_EQ(prompts.asked().at(0).buttons.size(), 1);
    EXPECT_EQ(prompts.asked().at(0).text, QStringLiteral("1 cobro es de otro turno y no se puede corregir."));
    EXPECT_EQ(prompts.asked().at(1).buttons, QStringList{QStringLiteral("Efectivo")});
    EXPECT_EQ(feedback(), QStringLiteral("Corrección guardada; el cobro original se conserva."));
}

} // namespace

TEST_F(AccountOptionsTest, TheOptionsListShowsTheMenuWithoutItsDividerAndRunsTheRowChosen) {
    const TabOrder bar = account(500);
    QStringList texts;
    // Builds the expected rows from the menu itself. The entry with an empty key is the divider
    // and cannot be chosen; skipping it also makes an index in texts match a row of the sheet.
    for (const AccountMenuEntry& entry : accountMenu(bar))
        if (!entry.key.isEmpty())
            texts.append(entry.text);
    const auto choose = [&](QVariant row) {
        prompts.script(row);
        test::awaitTask(state->sale().accounts().chooseOption(bar, accountMenu(bar)));
    };

    choose(QVariant()); // closed: nothing runs
    ASSERT_EQ(prompts.asked().size(), 1);
    EXPECT_EQ(prompts.asked().first().kind, QStringLiteral("choose"));
    EXPECT_EQ(prompts.asked().first().title, QStringLiteral("Opciones de cuenta"));
    EXPECT_EQ(prompts.asked().first().buttons, texts);

    // Queued before choose() adds its own answer, so the list takes this row and the empty one
    // closes the tariff question. Two sheets more than before, 3 in total.
    prompts.script(int(texts.indexOf(QStringLiteral("Cambiar tarifa"))));
    choose(QVariant()); // the tariff question that follows, closed
    ASSERT_EQ(prompts.asked().size(), 3);
    EXPECT_EQ(prompts.asked().last().title, QStringLiteral("Tarifa para las siguientes consumiciones"));

    // The account left the screen while the list was up: the row runs on nothing.
    auto late = state->sale().accounts().chooseOption(bar, accountMenu(bar));
    // The list must be open and waiting before the account leaves the screen; otherwise the late
    // answer would not be tested.
    ASSERT_TRUE(prompts.waiting());
    state->account().leave();
    prompts.answer(int(texts.indexOf(QStringLiteral("Cambiar tarifa"))));
    test::awaitTask(std::move(late));
    // Only the list was added, 3 + 1 = 4. A fifth sheet would mean that the tariff question opened
    // for an account no longer on screen.
    EXPECT_EQ(prompts.asked().size(), 4);
}

TEST_F(AccountOptionsTest, TheTariffTileListsTheTariffsThenTheirEditorAndSetsTheOneChosen) {
    account(500);
    QStringList names;
    for (const Json& tariff : tariffsAsShown(state->data().tariffs))
        names.append(QString::fromStdString(tariff.value("name", std::string())));
    // The position is looked up in the order in which the tariffs are shown, since the answer to
    // the sheet is an index into that list. The ASSERT stops the test if the tariff is not there,
    // as -1 would choose nothing.
    const auto terraza = names.indexOf(QStringLiteral("Terraza"));
    ASSERT_GE(terraza, 0);
    prompts.script(int(terraza));
    test::awaitTask(state->sale().quickTariff());
    ASSERT_EQ(prompts.asked().size(), 1);
    EXPECT_EQ(prompts.asked().first().title, QStringLiteral("Elegir tarifa"));
    EXPECT_EQ(prompts.asked().first().buttons, names + QStringList{QStringLiteral("Nombres y colores…")});
    reload();
    EXPECT_EQ(order(QStringLiteral("a1")).effectiveTariff(), QStringLiteral("terraza"));

    // After the change of employee the account is opened again, because the tile works on the
    // account on screen.
    signInAs(waiterId);
    state->openSale(QStringLiteral("a1"));
    prompts.script(QVariant());
    test::awaitTask(state->sale().quickTariff());
    EXPECT_EQ(prompts.asked().last().buttons, names) << "the editor only for who edits the catalogue";
}

TEST_F(AccountOptionsTest, TheTariffQuestionTicksTheTariffTheAccountUsesNow) {
    account(500);
    QStringList ids;
    for (const Json& tariff : tariffsAsShown(state->data().tariffs))
        ids.append(QString::fromStdString(tariff.value("id", std::string())));
    // Two tariffs in turn, so that a mark fixed on one row would fail for at least one of them.
    // The question is closed without an answer, which leaves the tariff as selectTariff() set it.
    for (const char* tariff : {"barra", "terraza"}) {
        test::awaitTask(state->sale().selectTariff(QString::fromLatin1(tariff)));
        reload();
        prompts.script(QVariant());
        run(*state->current(), "tariff");
        EXPECT_EQ(prompts.asked().last().current, ids.indexOf(QString::fromLatin1(tariff))) << tariff;
    }
}
