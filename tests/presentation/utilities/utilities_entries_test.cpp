/*
 * Checks the utilities catalogue at two levels: utilitiesRequest, whose entries, hint and opening
 * section follow the account, the signed-in employee and the settings, and openUtilities, which
 * asks for an entry and runs it. Most tests drive the sale fixture's state, while the closing two
 * use a scripted context. Prompt answers are taken in the order queued, so a flow that asks
 * several questions needs its answers scripted beforehand. Results are read back from the order
 * status, the current account, feedback, snack messages and a report.
 */
#include "data/sale/sale_report_operations.h"
#include "data/settings/tpv_options.h"
#include "data/store/sql.h"
#include "presentation/sale/sale_flows_fixture.h"
#include "presentation/utilities/utilities_entries.h"
#include "support/fake_printer.h"
#include "support/owner_store_fixture.h"

using namespace norvan;

namespace {

// Returns a pointer into the request's own list, valid only while that request lives, or null when
// no entry has exactly this title.
const UtilityAction* catalogueEntry(const UtilitiesRequest& request, const QString& title) {
    for (const UtilityAction& action : request.actions) {
        if (action.title == title)
            return &action;
    }
    return nullptr;
}

class UtilitiesTest : public test::SaleFlowsFixture {
protected:
    // "listed", "available" or the reason shown.
    static QString shown(const UtilitiesRequest& request, const char* title) {
        const UtilityAction* action = catalogueEntry(request, QString::fromUtf8(title));
        // The null test comes first because the other two branches dereference the action. Folding
        // the three outcomes into one string lets a table row state its expectation as plain text,
        // and a failure prints the reason actually found.
        return !action               ? QStringLiteral("not listed")
               : action->available() ? QStringLiteral("available")
                                     : action->reason();
    }
    // Pages the entries open, by object name; each closes at once.
    void recordPages() {
        // The opener takes over the page it is handed: the name is copied out before the delete,
        // since the widget is gone afterwards. Finishing at once lets the flow that awaits the
        // page carry on without a user closing it.
        state->wiring().pageOpener = [this](QWidget* page) -> QCoro::Task<void> {
            pages.append(page->objectName());
            delete page;
            co_return;
        };
    }

    QStringList pages;
};

// Entries that depend on an account. The same list is checked both ways, all refused with one
// shared reason and then all available, so a title added here must satisfy both.
const char* const kAccountEntries[] = {"Traspasar mesa",      "Unir mesa",
                                       "Separar mesa",        "Dividir cuenta",
                                       "Mover unidades",      "Comensales",
                                       "Liberar mesa",        "Otra cuenta en la mesa",
                                       "Invitación",          "Descuento",
                                       "Consumo de personal", "Notas de la cuenta",
                                       "Cliente con alergia", "Enviar a preparación",
                                       "Nueva ronda",         "Repetir ronda"};

} // namespace

TEST_F(UtilitiesTest, AccountEntriesWaitForAStoredAccount) {
    const QString none = QStringLiteral("Abre o elige una cuenta primero");
    // A bar account that is merely pending must count as no account, so both passes expect
    // identical results. The order matters: the pass without an account has to run before
    // ensureBar() changes the state.
    for (const bool pendingBar : {false, true}) {
        SCOPED_TRACE(pendingBar ? "a pending bar account" : "no account");
        if (pendingBar)
            state->sale().ensureBar();
        const UtilitiesRequest request = utilitiesRequest(*state, state->current());
        for (const char* title : kAccountEntries)
            EXPECT_EQ(shown(request, title), none) << title;
        EXPECT_EQ(request.initialSection, QStringLiteral("Documentos"));
        EXPECT_EQ(
            request.hint,
            QStringLiteral("Sin cuenta abierta · las acciones de mesa y cuenta se activan al abrir una"));
        EXPECT_EQ(shown(request, "Cuentas abiertas"), QStringLiteral("available"));
    }

    // Amounts are in cents: 250 here appears in the hint below as 2,50 €.
    account(250);
    UtilitiesRequest request = utilitiesRequest(*state, state->current());
    for (const char* title : kAccountEntries)
        EXPECT_EQ(shown(request, title), QStringLiteral("available")) << title;
    EXPECT_EQ(request.initialSection, QStringLiteral("Mesa y cuenta"));
    EXPECT_EQ(request.hint, QStringLiteral("Cuenta abierta: Barra 1 · 2,50 € pendiente"));

    // A request is a snapshot, so it has to be built again after the option changes. The account
    // is still open, which shows that an entry can be refused for a reason other than a missing
    // account.
    option(option::comandasOrdenador, true);
    request = utilitiesRequest(*state, state->current());
    EXPECT_EQ(shown(request, "Nueva ronda"),
              QStringLiteral("Con cocina activa, cada Enviar registra una ronda."));
}

// «Liberar mesa · cancelar sin consumo» was offered on a table with dishes sent: there it says
// that it cancels them.
TEST_F(UtilitiesTest, FreeingTheTableSaysWhatItCancels) {
    // Builds a fresh request on each call, so it sees the state as it is then. The subtitle is
    // returned by value because the request, and the action inside it, end with the lambda. An
    // entry that is not listed gives an empty string, which fails both comparisons.
    const auto subtitle = [this] {
        const UtilitiesRequest request = utilitiesRequest(*state, state->current());
        const UtilityAction* action = catalogueEntry(request, QStringLiteral("Liberar mesa"));
        return action ? action->subtitle : QString();
    };
    account(250, QStringLiteral("{}"), 0, 3);
    EXPECT_EQ(subtitle(), QStringLiteral("cancelar sin consumo"));
    // The row is changed directly in the database, so the state knows nothing of it until
    // reload(). Only one line is touched, yet the subtitle says 2: it counts units sent, not
    // lines.
    sql::exec(db(), "UPDATE lines SET sent = 2 WHERE id = 'l1'");
    reload();
    EXPECT_EQ(subtitle(), QStringLiteral("cancela la cuenta con 2 unidades enviadas"));
}

TEST_F(UtilitiesTest, TheListFollowsRightsTrainingAndTheWindowGuard) {
    // One row per expectation: setup brings about the situation, title picks the entry, and shown
    // is what the helper of that name must return, either one of its fixed words or the reason
    // text.
    struct Case {
        const char* name;
        std::function<void()> setup;
        const char* title;
        const char* shown;
    };
    const Case cases[] = {
        {"owner", [] {}, "Registro de jornada", "available"},
        {"owner", [] {}, "Informe de consumo de personal", "available"},
        {"owner", [] {}, "Líneas eliminadas", "available"},
        {"waiter", [this] { signInAs(waiterId); }, "Mi registro de jornada", "available"},
        {"waiter", [this] { signInAs(waiterId); }, "Informe de consumo de personal", "not listed"},
        {"waiter", [this] { signInAs(waiterId); }, "Líneas eliminadas",
         "Necesitas permiso para consultar informes"},
        {"waiter", [this] { signInAs(waiterId); }, "Movimientos de caja", "Tu perfil no tiene acceso a Caja"},
        {"no training", [] {}, "Salir de formación", "not listed"},
        {"training", [this] { store->setTrainingMode(true); }, "Salir de formación", "available"},
        {"public demo",
         [this] {
             // Training mode alone lists the way out of training, as the row before shows. Both
             // flags are set here to prove that the public demo takes the entry away again.
             store->setTrainingMode(true);
             store->setPublicDemo(true);
         },
         "Salir de formación", "not listed"},
        {"no window guard", [] {}, "Pantalla y salida", "not listed"},
        {"a guard without its menu",
         [this] {
             // This row and the next differ only in what the first function returns, so that
             // answer alone decides whether the entry is listed.
             state->wiring().windowMenu = PosAppState::WindowMenu{[] { return false; }, {}};
         },
         "Pantalla y salida", "not listed"},
        {"a guard with its menu",
         [this] {
             state->wiring().windowMenu = PosAppState::WindowMenu{[] { return true; }, {}};
         },
         "Pantalla y salida", "available"},
    };
    for (const Case& c : cases) {
        // All cases share one state, so each starts by undoing whatever an earlier setup may have
        // left. Without this the waiter's session would reach the training rows, and the demo flag
        // would outlast its own row. The reset must come before setup(), or it would wipe out the
        // case.
        signInAs(owner.id);
        store->setTrainingMode(false);
        store->setPublicDemo(false);
        state->wiring().windowMenu = PosAppState::WindowMenu{};
        c.setup();
        EXPECT_EQ(shown(utilitiesRequest(*state, state->current()), c.title), QString::fromUtf8(c.shown))
            << c.name;
    }
}

TEST_F(UtilitiesTest, TheChosenEntryRunsAfterTheCatalogueAnswered) {
    // Must be in place before the first openUtilities, or the page would not be recorded.
    recordPages();
    prompts.script(QStringLiteral("Líneas eliminadas"));
    test::awaitTask(openUtilities(*state, state->current()));
    EXPECT_EQ(pages, QStringList{QStringLiteral("simple-report-page")});
    EXPECT_EQ(prompts.utilityRequests().size(), 1);

    // "Volver" runs nothing; an entry chosen under another session is not this employee's.
    prompts.script(QVariant());
    test::awaitTask(openUtilities(*state, state->current()));
    // Not awaited on purpose: the task stays suspended at its question so that the session can
    // change between asking and answering. The waiting() check proves that it got that far before
    // the sign-in.
    auto open = openUtilities(*state, state->current());
    ASSERT_TRUE(prompts.waiting());
    signInAs(managerId);
    prompts.answer(QStringLiteral("Líneas eliminadas"));
    // Lets pending events run before checking that nothing happened. The single page counted is
    // the one from the first run.
    QCoreApplication::processEvents();
    EXPECT_EQ(pages.size(), 1);
}

TEST_F(UtilitiesTest, StaffConsumptionClosesTheAccountIntoTheAfterChargeStep) {
    option(option::imprimirTicket, QStringLiteral("nunca"));
    account(300);
    // The employee question is answered with a position in the list, not an id, so the manager's
    // index is looked up. The search result is dereferenced unchecked, so managerId must be among
    // the loaded employees.
    const int marta = int(state->data().employees.indexOf(
        *std::find_if(state->data().employees.begin(), state->data().employees.end(),
                      [this](const Employee& e) { return e.id == managerId; })));
    // Three answers in the order asked: the entry, the employee's index and the confirmation. The
    // questions at positions 1 and 2 below are therefore the second and third.
    prompts.script(QStringLiteral("Consumo de personal"));
    prompts.script(marta);
    prompts.script(true);
    test::awaitTask(openUtilities(*state, state->current()));
    ASSERT_GE(prompts.asked().size(), 3);
    EXPECT_EQ(prompts.asked().at(1).title, QStringLiteral("Consumo de personal · ¿de quién?"));
    EXPECT_EQ(
        prompts.asked().at(2).text,
        QStringLiteral("Barra 1 queda a 0 € como consumo de Marta. No es una venta ni una invitación a un "
                       "cliente; sale en su propio informe."));
    EXPECT_EQ(orderStatus(), QStringLiteral("paid"));
    // The account leaves the screen and the feedback starts as it does for a charge, although
    // nothing was collected.
    EXPECT_FALSE(state->current());
    EXPECT_THAT(state->feedback().text.value_or(QString()).toStdString(), testing::StartsWith("Cobro "));
    // A day either side of now keeps the account just closed well inside the range. The report
    // must give the 300 the account was worth, not the 0 it was left at.
    const QList<StaffConsumptionRow> report = SaleReportOperations(*store).staffConsumptionReport(
        QDateTime::currentDateTime().addDays(-1), QDateTime::currentDateTime().addDays(1));
    EXPECT_EQ(report, (QList<StaffConsumptionRow>{{QStringLiteral("Marta"), 1, 300}}));
}

TEST_F(UtilitiesTest, ARefusedStaffConsumptionLeavesTheAccountOnScreen) {
    account(300);
    // With 100 of the 300 already paid, only 200 is left to discount, so writing off the full 300
    // is refused. The reload makes the payment visible to the state.
    paidIn(100);
    reload();
    prompts.script(QStringLiteral("Consumo de personal"));
    prompts.script(0);
    prompts.script(true);
    test::awaitTask(openUtilities(*state, state->current()));
    EXPECT_EQ(orderStatus(), QStringLiteral("open"));
    // Stops the test here if the account is gone, since the next line dereferences it.
    ASSERT_TRUE(state->current());
    EXPECT_EQ(state->current()->id, QStringLiteral("a1"));
    // Looks at the latest message only. On an empty list value() returns an empty string instead
    // of reading out of bounds, so the comparison simply fails.
    EXPECT_EQ(snacks.value(snacks.size() - 1),
              QStringLiteral("El descuento supera el saldo disponible; no modifica cobros."));
}

TEST_F(UtilitiesTest, AFailedPreparationPrintAfterAStaffConsumptionStillEndsTheCharge) {
    option(option::imprimirTicket, QStringLiteral("nunca"));
    // Nothing listens on the closed port, so printing the Barra order fails while the account is
    // being closed. The failure must be reported without undoing the paid status or holding back
    // the end of the charge.
    printerFor(QStringLiteral("barra"), test::closedPort(), false);
    account(300);
    prompts.script(QStringLiteral("Consumo de personal"));
    prompts.script(0);
    prompts.script(true);
    test::awaitTask(openUtilities(*state, state->current()));
    EXPECT_EQ(orderStatus(), QStringLiteral("paid"));
    EXPECT_FALSE(state->current());
    // The messages are joined because the print failure need not be the last one shown.
    EXPECT_THAT(snacks.join(QLatin1Char('\n')).toStdString(),
                testing::HasSubstr("No se pudo imprimir la comanda de Barra."));
    EXPECT_THAT(state->feedback().text.value_or(QString()).toStdString(), testing::StartsWith("Cobro "));
}

// The actions catalogue reaches the screen through the context alone.
using UtilitiesContextTest = test::OwnerStoreFixture;

TEST_F(UtilitiesContextTest, TheChosenFeatureOpensOverAScriptedScreen) {
    test::ScriptedMainContext context(*store, prompts);
    prompts.script(QStringLiteral("Líneas eliminadas"));
    // The two runs cover both ways an entry can open: the first is recorded as a page, the second
    // as a sheet.
    test::awaitTask(openUtilities(context, std::nullopt));
    prompts.script(QStringLiteral("Registro de jornada"));
    test::awaitTask(openUtilities(context, std::nullopt));
    EXPECT_EQ(context.pages, QStringList{QStringLiteral("simple-report-page")});
    EXPECT_EQ(context.sheets, QStringList{QStringLiteral("staff-panel")});

    const UtilitiesRequest request = utilitiesRequest(context, std::nullopt);
    EXPECT_EQ(request.initialSection, QStringLiteral("Documentos"));
    // Without an account on the sale the account's entries wait for one.
    ASSERT_TRUE(catalogueEntry(request, QStringLiteral("Dividir cuenta")));
    EXPECT_FALSE(catalogueEntry(request, QStringLiteral("Dividir cuenta"))->available());
    EXPECT_FALSE(catalogueEntry(request, QStringLiteral("Salir de formación")));
}

TEST_F(UtilitiesContextTest, WhatTheSessionMayNotOpenIsGreyedWithItsReason) {
    test::ScriptedMainContext context(*store, prompts);
    // The scripted context answers for the session's rights here, so no employee has to be signed
    // in with fewer of them.
    context.mayOpen = false;
    const UtilitiesRequest request = utilitiesRequest(context, std::nullopt);
    const UtilityAction* lines = catalogueEntry(request, QStringLiteral("Líneas eliminadas"));
    ASSERT_TRUE(lines);
    EXPECT_FALSE(lines->available());
    EXPECT_EQ(lines->reason(), QStringLiteral("Necesitas permiso para consultar informes"));
    EXPECT_FALSE(catalogueEntry(request, QStringLiteral("Informe de consumo de personal")));

    // Choosing the greyed entry anyway must leave the list of opened pages empty.
    prompts.script(QStringLiteral("Líneas eliminadas"));
    test::awaitTask(openUtilities(context, std::nullopt));
    EXPECT_TRUE(context.pages.isEmpty());
}
