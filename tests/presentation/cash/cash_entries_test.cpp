/*
 * Runs the cash flows of the signed-in state against a store with its database: opening,
 * movements, handover, X report, Z close and ledger pages. A test scripts the answers in the order
 * the flow will ask for them, awaits the flow, then reads what was asked, the last message and
 * what was stored. Writes made straight through CashOperations or SQL bypass the state, so
 * reload() comes before a flow that depends on them. To change something halfway through a flow, a
 * test keeps its task and answers the prompts one at a time.
 */
#include "data/cash/cash_operations.h"
#include "data/printing/printer_operations.h"
#include "data/sale/payment_operations.h"
#include "data/settings/tpv_operations.h"
#include "data/settings/tpv_options.h"
#include "data/staff/staff_operations.h"
#include "data/store/pos_store_internal.h"
#include "presentation/cash/cash_entries.h"
#include "presentation/cash/cash_report_table.h"
#include "presentation/cash/z_report_list_model.h"
#include "presentation/main/signed_in_state.h"
#include "services/printing/print_service.h"
#include "support/eventually.h"
#include "support/seeds.h"
#include "support/store_fixture.h"

#include <QSignalSpy>

using namespace norvan;

namespace {

class CashStateTest : public test::SignedInState {
protected:
    // Built anew for each call, so successive calls share only what the store holds.
    CashOperations cash() { return CashOperations(*store); }
    // A day opened with a float and closed with a count, so the next opening has a last count.
    void closedDay(qint64 opening, qint64 counted) {
        cash().openShift(opening);
        CloseDayOptions options;
        options.countedTotal = counted;
        // Leaves the drawer with no open shift, which the opening tests need in order to be
        // offered an opening.
        options.deferNextOpening = true;
        cash().closeDay({}, QStringLiteral("close-") + QString::number(counted), options);
        reload();
    }
    // An answer as the amount entry gives it when the figure was typed: no units, only the total
    // in cents.
    QVariant typed(qint64 cents) { return QVariant::fromValue(CashCountInput{{}, cents}); }
    QString lastFeedback() const { return state->feedback().text.value_or(QString()); }
    QString lastSnack() const { return snacks.isEmpty() ? QString() : snacks.last(); }
    // The place of an employee among those offered to take the drawer: everyone but who counted it.
    int incomingIndex(const QString& id) const {
        // Must filter as the flow does, since the answer to a choice is a position in the offered
        // list. With Olga, Pepe and Marta listed in that order and Olga signed in, Pepe would be 0
        // and not 1. The result depends on who is signed in when this is called.
        QList<Employee> employees = state->data().employees;
        employees.removeIf(
            [this](const Employee& employee) { return employee.id == store->session().actor->id; });
        for (int i = 0; i < employees.size(); ++i)
            if (employees[i].id == id)
                return i;
        // Reached for an unknown id and also for the signed-in employee, who was taken out above.
        return -1;
    }
};

} // namespace

TEST_F(CashStateTest, OpeningOffersTheLastFloatOnlyWithTheBalanceRight) {
    closedDay(15000, 15000);
    // An empty answer stands for a prompt closed without accepting.
    prompts.script(QVariant());
    test::awaitTask(openCashDialog(*state));
    ASSERT_EQ(prompts.cashAmounts().size(), 1);
    EXPECT_EQ(prompts.cashAmounts().first().lastOpening, 15000);
    EXPECT_TRUE(prompts.cashAmounts().first().openingFund);
    EXPECT_FALSE(state->data().shift);

    // The waiter may open the drawer but is not given the right to see balances, so the entry must
    // come without the last float.
    StaffOperations(*store).saveStaffPermissions(StaffRole::waiter, Json{{"cashOpen", true}});
    signInAs(waiterId);
    // The same figure as the last count, so the opening goes through with no authorisation asked.
    prompts.script(typed(15000));
    test::awaitTask(openCashDialog(*state));
    ASSERT_EQ(prompts.cashAmounts().size(), 2);
    EXPECT_EQ(prompts.cashAmounts().last().lastOpening, std::nullopt);
    ASSERT_TRUE(state->data().shift);
    EXPECT_EQ(state->data().shift->opening, 15000);
    // The busy mark must be gone once the flow ends, or the state would go on reporting a cash
    // operation in progress.
    EXPECT_FALSE(state->features().cashBusy);
}

TEST_F(CashStateTest, AFloatOffTheLastCountNeedsAManagersAuthorisation) {
    closedDay(10000, 10000);
    StaffOperations(*store).saveStaffPermissions(StaffRole::waiter, Json{{"cashOpen", true}});
    signInAs(waiterId);
    const int marta = managerChoice();
    // 120,00 against a last count of 100,00. The 20,00 of difference is what brings up the two
    // further prompts: which manager, then that manager's PIN.
    prompts.script(typed(12000));
    prompts.script(marta);
    prompts.script(QStringLiteral("246802"));
    test::awaitTask(openCashDialog(*state));
    // Position 0 is the amount entry, so 1 is the first prompt of the authorisation.
    EXPECT_EQ(prompts.asked().at(1).title, QStringLiteral("Autorizar: Entradas y retiradas"));
    EXPECT_EQ(test::countOf(db(), "SELECT COUNT(*) FROM shifts WHERE closedAt IS NULL"), 1);
    // The manager only authorises; the shift belongs to the waiter who opened it.
    EXPECT_EQ(state->data().shift->employeeId, waiterId);
    test::signIn(*store, owner.id);                                  // the ledger is the reports right's
    EXPECT_EQ(cash().cashLedger(state->data().shift->id).size(), 1); // the adjustment
    EXPECT_FALSE(state->features().cashBusy);
}

TEST_F(CashStateTest, AChangedLastCountIsToldAsTheStoreSaysIt) {
    closedDay(10000, 10000);
    // Equal to the last count when the flow starts, so nothing but the change made below can stop
    // this opening.
    prompts.script(typed(10000));
    QObject guard;
    // Another terminal closes a day between the proposal and the opening.
    QObject::connect(&prompts, &ScriptedPrompts::questionAsked, &guard, [&] {
        // Disconnects itself before anything else, so the other day is opened and closed only
        // once, whatever is asked afterwards.
        QObject::disconnect(&prompts, nullptr, &guard, nullptr);
        cash().openShift(10000);
        CloseDayOptions options;
        // Differs from the 10000 that was proposed, which makes the proposal on screen out of
        // date.
        options.countedTotal = 9000;
        options.deferNextOpening = true;
        cash().closeDay({}, QStringLiteral("elsewhere"), options);
    });
    test::awaitTask(openCashDialog(*state));
    EXPECT_EQ(lastSnack(), QStringLiteral("Ha cambiado el último arqueo. Revisa la propuesta de apertura."));
    // Refused as a whole: the typed 100,00 must not open a shift on a count that is no longer the
    // last.
    EXPECT_FALSE(state->data().shift);
}

TEST_F(CashStateTest, MovesAreSignedByTheirDirection) {
    cash().openShift(0);
    reload();
    // Each movement takes two answers, the amount in cents and then the reason. The amount is
    // positive in both directions; the flag passed to cashMovement() decides the sign.
    prompts.script(1250);
    prompts.script(QStringLiteral("Cambio"));
    test::awaitTask(cashMovement(*state, true));
    prompts.script(1250);
    prompts.script(QStringLiteral("Fondo"));
    test::awaitTask(cashMovement(*state, false));
    EXPECT_EQ(prompts.asked().at(0).title, QStringLiteral("Retirada"));
    // The second prompt repeats direction and amount, so a wrong direction can be noticed before
    // the reason is given.
    EXPECT_EQ(prompts.asked().at(1).title, QStringLiteral("Movimiento de efectivo · Retirada 12,50 €"));
    EXPECT_EQ(prompts.asked().at(2).title, QStringLiteral("Entrada"));
    EXPECT_EQ(prompts.asked().at(3).title, QStringLiteral("Movimiento de efectivo · Entrada 12,50 €"));
    const QList<CashLedgerEntry> ledger = cash().cashLedger();
    ASSERT_EQ(ledger.size(), 2);
    // The same 1250 is stored as -1250 for the withdrawal and 1250 for the entry. The order of the
    // two rows is not part of the check.
    EXPECT_THAT((QList<qint64>{ledger.at(0).amount, ledger.at(1).amount}),
                testing::UnorderedElementsAre(-1250, 1250));
    EXPECT_FALSE(state->features().cashBusy);
}

// One irreversible act, confirmed one way: with or without accounts to carry, the count is followed by
// «Cerrar jornada definitivamente», and declining it closes nothing.
TEST_F(CashStateTest, ZWithoutAccountsAsksTheCountAndItsConfirmationAndShowsTheZ) {
    cash().openShift(5000);
    reload();
    // First run: the count is accepted and the confirmation after it declined.
    prompts.script(typed(5000));
    prompts.script(false);
    test::awaitTask(cashCount(*state, true));
    EXPECT_TRUE(state->data().shift) << "declined at the confirmation";
    EXPECT_EQ(lastSnack(), QStringLiteral("Z sin cerrar: el recuento de 50,00 € no se ha guardado."));

    prompts.script(typed(5000));
    prompts.script(true);
    // Closes the report dialog, which opens once the Z is stored.
    prompts.script(QVariant());
    test::awaitTask(cashCount(*state, true));
    // The list runs on over both attempts: two prompts from the declined one, three from the one
    // that closed the day.
    EXPECT_EQ(askedKinds(), (QStringList{QStringLiteral("cashAmount"), QStringLiteral("confirm"),
                                         QStringLiteral("cashAmount"), QStringLiteral("confirm"),
                                         QStringLiteral("cashReport")}));
    EXPECT_EQ(prompts.asked().at(3).title, QStringLiteral("Cerrar jornada definitivamente"));
    EXPECT_EQ(prompts.cashAmounts().first().acceptLabel, QStringLiteral("Continuar"));
    // The expected cash is the opening float alone, as no money has moved since.
    EXPECT_EQ(prompts.cashAmounts().first().reference, 5000);
    EXPECT_TRUE(prompts.cashReports().first().title.endsWith(QStringLiteral(" · FISCAL NO CONECTADO")));
    EXPECT_FALSE(state->data().shift);
    EXPECT_EQ(lastFeedback(), QStringLiteral("Jornada cerrada; Z guardado."));
}

TEST_F(CashStateTest, ZWithOpenAccountsCarriesThemOverOnlyWhenConfirmed) {
    cash().openShift(0);
    for (const char* id : {"a", "b", "c"})
        openAccount(QString::fromLatin1(id), QString::fromLatin1(id));
    test::seed(db(), test::ProductSeed{.id = QStringLiteral("p")});
    // Only account a gets a line, 2 × 1,50 = 3,00 €; b and c stay at 0,00 € and must be carried
    // over all the same.
    test::seed(db(), test::LineSeed{.id = QStringLiteral("la"),
                                    .orderId = QStringLiteral("a"),
                                    .quantity = 2,
                                    .unitCents = 150});
    // The accounts and the line were written behind the state's back; without this the flow would
    // not know of them.
    reload();
    // Cancelled at the carry-over: nothing is stored.
    prompts.script(typed(0));
    prompts.script(false);
    test::awaitTask(cashCount(*state, true));
    EXPECT_TRUE(state->data().shift);
    EXPECT_EQ(lastSnack(), QStringLiteral("Z sin cerrar: el recuento de 0,00 € no se ha guardado."))
        << "the count lost is said in words";
    EXPECT_EQ(prompts.asked().at(1).title, QStringLiteral("Traspasar 3 cuentas al día siguiente"));
    // Each account by its name and what is still to be collected.
    const QStringList named = prompts.asked().at(1).text.split(QStringLiteral("\n\n")).first().split(u'\n');
    EXPECT_THAT(named,
                testing::UnorderedElementsAre(QStringLiteral("a · 3,00 €"), QStringLiteral("b · 0,00 €"),
                                              QStringLiteral("c · 0,00 €")));
    EXPECT_EQ(prompts.cashAmounts().first().acceptLabel, QStringLiteral("Continuar"));

    // Answers in the order asked: the count, the carry-over, its reason, the final confirmation
    // and the closing of the report.
    prompts.script(typed(0));
    prompts.script(true);
    prompts.script(QStringLiteral("Mesas de la boda"));
    prompts.script(true);
    prompts.script(QVariant());
    test::awaitTask(cashCount(*state, true));
    QStringList titles;
    // Skips the two prompts left by the cancelled attempt.
    for (qsizetype i = 2; i < prompts.asked().size(); ++i)
        titles.append(prompts.asked().at(i).title);
    // The last title is taken from the report itself, so the number given to the Z need not be
    // known here.
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Efectivo contado · cierre Z"),
                                   QStringLiteral("Traspasar 3 cuentas al día siguiente"),
                                   QStringLiteral("Traspaso de cuentas"),
                                   QStringLiteral("Cerrar jornada definitivamente"),
                                   prompts.cashReports().first().title}));
    // The day is closed while the three accounts stay open for the next one.
    EXPECT_FALSE(state->data().shift);
    EXPECT_EQ(state->data().orders.size(), 3);
}

TEST_F(CashStateTest, AHandoverChecksTheIncomingPinInItsSheet) {
    cash().openShift(2000);
    openAccount(QStringLiteral("a"), QStringLiteral("Barra 1"));
    reload();
    // Kept so that a new shift can be told from the old one with its employee changed.
    const QString first = state->data().shift->id;
    // 5,00 more than the 20,00 the shift opened with. The incoming shift must start from what was
    // counted, not from what was expected.
    prompts.script(typed(2500));
    prompts.script(incomingIndex(waiterId));
    prompts.script(QStringLiteral("999999")); // refused in the sheet, which stays
    prompts.script(QStringLiteral("112233"));
    prompts.script(true);
    test::awaitTask(cashCount(*state, false));
    // A single pin prompt although two PINs were scripted: the wrong one is refused inside the
    // sheet and does not ask again from the start.
    EXPECT_EQ(askedKinds(), (QStringList{QStringLiteral("cashAmount"), QStringLiteral("choose"),
                                         QStringLiteral("pin"), QStringLiteral("confirm")}));
    EXPECT_EQ(prompts.asked().at(2).title, QStringLiteral("Firma de Pepe"));
    EXPECT_EQ(prompts.pinRefusals(), QStringList{QStringLiteral("PIN incorrecto.")});
    ASSERT_TRUE(state->data().shift);
    EXPECT_NE(state->data().shift->id, first);
    EXPECT_EQ(state->data().shift->opening, 2500);
    EXPECT_EQ(state->data().shift->employeeId, waiterId);
    EXPECT_EQ(state->data().orders.size(), 1);
    // What to do next is read in words, not left behind the app bar's mark.
    EXPECT_EQ(lastSnack(), QStringLiteral("Turno relevado. Las cuentas siguen abiertas; identifica al "
                                          "siguiente camarero con su PIN."));
    // The drawer changes hands but the session does not; the owner is still signed in until
    // someone else identifies.
    EXPECT_EQ(store->session().actor->id, owner.id);
    // The outgoing shift stays as a row of its own beside the new one.
    EXPECT_EQ(test::countOf(db(), "SELECT COUNT(*) FROM shifts"), 2);
}

// Olga hands the drawer to Pepe 0,04 short, then closes the day with the drawer right. The handover
// offers everyone but Olga and says the difference its count sheet showed; the Z and its row in the
// list of closures say the day's difference.
TEST_F(CashStateTest, AHandoverShortfallIsConfirmedWithItsDifferenceAndListedAsTheDays) {
    cash().openShift(10000);
    reload();
    // 99,96 counted against 100,00 expected, 4 cents short.
    prompts.script(typed(9996));
    prompts.script(incomingIndex(waiterId));
    prompts.script(QStringLiteral("112233"));
    prompts.script(true);
    test::awaitTask(cashCount(*state, false));
    ASSERT_EQ(askedKinds(), (QStringList{QStringLiteral("cashAmount"), QStringLiteral("choose"),
                                         QStringLiteral("pin"), QStringLiteral("confirm")}));
    EXPECT_EQ(prompts.cashAmounts().first().reference, 10000);
    EXPECT_FALSE(prompts.asked().at(1).buttons.contains(owner.name));
    EXPECT_TRUE(prompts.asked().at(1).buttons.contains(QStringLiteral("Pepe")));
    EXPECT_EQ(prompts.asked().at(3).text,
              QStringLiteral("Contado: 99,96 €\n"
                             "Esperado en el cajón ahora: 100,00 €\nDiferencia: -0,04 €\n"
                             "El arqueo quedará registrado e inmutable."));
    ASSERT_EQ(state->data().shift->employeeId, waiterId);

    // The same figure is exact this time, because the handover opened the new shift with 9996. The
    // 4 cents still belong to the day and must come back in its Z.
    prompts.script(typed(9996));
    prompts.script(true);
    prompts.script(QVariant());
    test::awaitTask(cashCount(*state, true));
    EXPECT_EQ(prompts.cashAmounts().last().reference, 9996) << "the drawer's now, after the handover";
    ASSERT_EQ(prompts.cashReports().size(), 1);
    // Label and value are joined by a space even when there is no value, which is why one of the
    // lines expected below ends in a space.
    const QStringList shown = [&] {
        QStringList lines;
        for (const CashReportLine& line : cashReportLines(prompts.cashReports().first().report))
            lines.append(line.label + QLatin1Char(' ') + line.value);
        return lines;
    }();
    EXPECT_TRUE(shown.contains(QStringLiteral("Descuadre de la jornada -0,04 €")))
        << shown.join(u'|').toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("en relevos -0,04 € · en el cierre 0,00 € ")));
    // Entering the section loads the closures that the next lines read.
    test::awaitTask(state->goSection(QStringLiteral("Caja")));
    ASSERT_EQ(state->data().zReports.size(), 1);
    EXPECT_TRUE(ZReportListModel::subtitle(state->data().zReports.first())
                    .endsWith(QStringLiteral(" · Descuadre de la jornada -0,04 €")));
}

TEST_F(CashStateTest, ALockOutAndARefusedHandoverComeBackToTheIncomingEmployeeWithTheCount) {
    cash().openShift(2000);
    reload();
    const QString first = state->data().shift->id;
    prompts.script(typed(2500));
    prompts.script(incomingIndex(waiterId));
    // The fifth wrong PIN locks Pepe out, so the right one that follows is refused as well.
    for (int i = 0; i < 5; ++i)
        prompts.script(QStringLiteral("999999"));
    prompts.script(QStringLiteral("112233")); // right, but Pepe is locked out by now
    prompts.script(QVariant());               // the signature given up: another employee
    // The task is kept rather than awaited: the script ends before the flow does, and the rest is
    // answered by hand as each prompt comes up.
    auto flow = cashCount(*state, false);
    // Six PIN derivations, slow on purpose: an instrumented build on two cores needs the time.
    ASSERT_EVENTUALLY_WITHIN(prompts.waiting(), 20000);
    // Five wrong PINs plus the right one refused by the lock.
    EXPECT_EQ(prompts.pinRefusals().size(), 6);
    EXPECT_EQ(prompts.pinRefusals().last(), QStringLiteral("Demasiados intentos. Espera 1 min."));
    // Giving up the signature goes back to the choice of employee, not to the count, which is
    // still shown as 25,00 €.
    EXPECT_EQ(prompts.asked().last().title, QStringLiteral("Empleado entrante"));
    EXPECT_EQ(prompts.asked().last().text, QStringLiteral("Contado: 25,00 €"));

    prompts.answer(incomingIndex(managerId));
    ASSERT_EVENTUALLY_WITHIN(prompts.waiting(), 20000);
    prompts.answer(QStringLiteral("246802"));
    ASSERT_EVENTUALLY_WITHIN(prompts.waiting(), 20000);
    ASSERT_EQ(prompts.asked().last().kind, QStringLiteral("confirm"));
    // Between the signature and the handover Marta is locked out (at another terminal).
    sql::exec(db(), "UPDATE employees SET lockedUntil = ? WHERE id = ?",
              QDateTime::currentMSecsSinceEpoch() + 3'600'000, managerId);
    // Marta's PIN was already accepted, so the lock set above is met only when the handover itself
    // is attempted.
    prompts.answer(true);
    ASSERT_EVENTUALLY_WITHIN(prompts.waiting(), 20000);
    EXPECT_THAT(lastSnack().toStdString(), testing::StartsWith("Demasiados intentos."));
    // The refused handover left the outgoing shift in place, and the flow is again at the choice
    // of employee.
    EXPECT_EQ(state->data().shift->id, first);
    EXPECT_EQ(prompts.asked().last().title, QStringLiteral("Empleado entrante"));

    // Lifts the lock so that the same employee can sign on the next try.
    sql::exec(db(), "UPDATE employees SET lockedUntil = 0 WHERE id = ?", managerId);
    prompts.answer(incomingIndex(managerId));
    ASSERT_EVENTUALLY_WITHIN(prompts.waiting(), 20000);
    prompts.answer(QStringLiteral("246802"));
    ASSERT_EVENTUALLY_WITHIN(prompts.waiting(), 20000);
    prompts.answer(true);
    // No prompt is left to answer, so the flow can now be awaited to its end.
    test::awaitTask(std::move(flow));
    // Neither the lock-out nor the refused handover made the outgoing employee count the drawer
    // again.
    EXPECT_EQ(askedKinds().count(QStringLiteral("cashAmount")), 1) << "counted once";
    ASSERT_TRUE(state->data().shift);
    EXPECT_NE(state->data().shift->id, first);
    EXPECT_EQ(state->data().shift->opening, 2500);
    EXPECT_EQ(state->data().shift->employeeId, managerId);
}

TEST_F(CashStateTest, ASessionChangeDuringTheCountStoresNothing) {
    cash().openShift(2000);
    reload();
    // Runs as far as the count and stops there with nothing scripted, which leaves room to change
    // the session under it.
    auto flow = cashCount(*state, true);
    ASSERT_TRUE(prompts.waiting());
    test::signIn(*store, managerId);
    // The terminal keeps its own key; signing in to the store does not by itself tell it who is
    // there now.
    TerminalAccess::instance().set(store->accessKey());
    prompts.answer(typed(2000));
    test::awaitTask(std::move(flow));
    // Asked of the store and not of the state, to see what was really written.
    EXPECT_TRUE(cash().shift());
    // The flow ended at the count: no confirmation was asked of the new session.
    EXPECT_EQ(askedKinds(), QStringList{QStringLiteral("cashAmount")});
}

TEST_F(CashStateTest, TheReportDialogPrintsAndTellsWhatHappened) {
    cash().openShift(5000);
    reload();
    // No ticket printer is configured: the print dialog is asked, once cancelled, once printed.
    QList<bool> answers{false, true};
    PrintServiceOptions options;
    // Takes the next answer from a list local to the test, held by reference, so the list has to
    // outlive every print made through this service.
    options.chooser = [&answers](QByteArray, PrintPageFormat) -> QCoro::Task<bool> {
        const bool printed = answers.takeFirst();
        co_return printed;
    };
    // Replaced before the report opens, so that no print reaches a real dialog.
    state->wiring().printService = std::make_shared<PosPrintService>(options);
    prompts.script(QVariant());
    test::awaitTask(xReport(*state));
    ASSERT_EQ(prompts.cashReports().size(), 1);
    EXPECT_TRUE(prompts.cashReports().first().print);

    // Printed twice unchanged: the first answer is false and reads as cancelled, the second is
    // true and reads as delivered.
    const Json report = prompts.cashReports().first().report;
    test::awaitTask(printCashReport(*state, report));
    EXPECT_EQ(lastSnack(), QStringLiteral("Impresión cancelada. El informe sigue guardado."));
    test::awaitTask(printCashReport(*state, report));
    EXPECT_EQ(lastSnack(),
              QStringLiteral("Informe entregado al sistema de impresión; comprueba la impresora."));
    // Both answers are used up, so each print asked the dialog exactly once.
    EXPECT_TRUE(answers.isEmpty());
}

TEST_F(CashStateTest, CajaReadsTheLedgerAPageAtATime) {
    cash().openShift(0);
    // Each move gets an id of its own, so none can be taken for a repeat of another.
    for (int i = 0; i < cashLedgerPage + 5; ++i)
        cash().cashMove(100, QStringLiteral("Cambio"), QStringLiteral("mv-%1").arg(i));
    test::awaitTask(state->goSection(QStringLiteral("Caja")));
    ASSERT_EQ(state->data().cashLedger.size(), cashLedgerPage);
    // The last row already loaded marks where the next page starts. Of the page + 5 moves and the
    // opening row, the first page took one page, which leaves 6.
    const QList<CashLedgerEntry> rest = moreCashLedger(*state, state->data().cashLedger.last());
    EXPECT_EQ(rest.size(), 5 + 1) << "and the shift's opening";
}
