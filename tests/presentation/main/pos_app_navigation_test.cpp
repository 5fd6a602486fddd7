/*
 * Tests how the main screen moves between sections: from the fixed buttons, the "Más" menu, the
 * idle return to the floor and a change of employee. The Navigation fixture replaces what lies
 * outside the state, namely the sign-in grid, the clock and the page stack, with small scripts
 * driven by its members. A test sets those members, asks for a section and then checks the section
 * index, the notice or snack shown and how often a page was closed or an administration grid
 * opened. Section 0 is the floor and section 1 the sale.
 */
#include "data/cash/cash_operations.h"
#include "data/settings/tpv_operations.h"
#include "presentation/main/section_navigation.h"
#include "presentation/main/session_watch.h"
#include "presentation/main/signed_in_state.h"
#include "presentation/sale/sale_model.h"
#include "presentation/shell/pos_app_notifiers.h"
#include "support/gate.h"
#include "support/manual_timers.h"

#include <QCoro/QCoroSignal>

using namespace norvan;

namespace {

// The main screen's state with a scripted page stack above it: `over` is what lies on top, if
// anything; a close request takes it away unless it refuses.
class Navigation : public test::SignedInState {
protected:
    void SetUp() override {
        SignedInState::SetUp();
        state->wiring().timers = &timers;
        // Stands for the sign-in grid: it counts administration requests, ends the service session
        // for those, and signs in `next`. With `next` empty the grid closes without changing the
        // employee.
        state->wiring().gridOpener = [this](AccessPurpose, bool adminOnly,
                                            QList<Employee>) -> QCoro::Task<void> {
            adminGrids += adminOnly ? 1 : 0;
            if (adminOnly)
                store->setServiceSession(false); // a full-PIN sign-in
            if (!next.isEmpty())
                signInAs(next);
            co_return;
        };
        PosAppState::OverScreen screen;
        screen.top = [this] { return over; };
        // Returning false leaves `over` in place, as a page that will not close does. `closed`
        // counts just the requests that were granted.
        screen.requestClose = [this] {
            if (refuses)
                return false;
            ++closed;
            over.reset();
            return true;
        };
        state->wiring().over = std::move(screen);
        // Zero turns the automatic lock off, so tests can advance the clock by minutes without a
        // grid opening. The reload brings the setting in, and activity() then starts the idle
        // count anew.
        store->setSetting(QStringLiteral("autoLockSeconds"), QStringLiteral("0"));
        reload();
        state->sessionWatch().activity();
    }
    // The notifiers outlive the test, so a notice left behind would show up in the next one.
    void TearDown() override { PosAppNotifiers::instance().setFixedNotice(std::nullopt); }

    void fixed(const QString& name) { test::awaitTask(state->navigation().openFixedSection(name)); }
    std::optional<QString> notice() const { return PosAppNotifiers::instance().fixedNotice(); }
    QString lastSnack() const { return snacks.isEmpty() ? QString() : snacks.last(); }

    test::ManualTimers timers;
    std::optional<Route> over;
    bool refuses = false;
    int closed = 0;
    int adminGrids = 0;
    QString next;
};

TEST_F(Navigation, SectionsFollowTheirAccessRule) {
    // Without a service session there is no administration sign-in to offer, so the waiter is
    // turned away with a message and no grid opens.
    signInAs(waiterId);
    fixed(QStringLiteral("Caja"));
    EXPECT_EQ(lastSnack(), QStringLiteral("No tienes permiso para esta sección."));
    EXPECT_EQ(adminGrids, 0);

    // In a service session the administration sign-in comes first; then the cash opens.
    store->setServiceSession(true);
    next = owner.id;
    fixed(QStringLiteral("Caja"));
    EXPECT_EQ(adminGrids, 1);
    EXPECT_EQ(state->navigation().sectionNames().at(state->navigation().sectionIndex()),
              QStringLiteral("Caja"));

    // Configuration for a manager; Ajustes is its other name.
    test::awaitTask(state->goSection(QStringLiteral("Ajustes")));
    EXPECT_EQ(state->navigation().sectionNames().at(state->navigation().sectionIndex()),
              QStringLiteral("Configuración"));
}

TEST_F(Navigation, TheBarClosesPagesButNeverADialog) {
    QWidget page;
    over = Route{QStringLiteral("reports"), RouteKind::page, &page};
    fixed(QStringLiteral("Caja"));
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(state->navigation().sectionNames().at(state->navigation().sectionIndex()),
              QStringLiteral("Caja"));

    QWidget confirm;
    // The route's kind decides here: a page is asked to close, while a dialog stops the navigation
    // with a notice and is not even asked, so `closed` stays at 1.
    over = Route{QString(), RouteKind::dialog, &confirm};
    fixed(PosAppState::salon);
    EXPECT_EQ(notice(),
              QStringLiteral("Termina o cierra primero la ventana abierta. Así no se pierde nada."));
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(state->navigation().sectionIndex(),
              state->navigation().sectionNames().indexOf(QStringLiteral("Caja")));

    // A page that refuses to close stops the navigation without a word.
    PosAppNotifiers::instance().setFixedNotice(std::nullopt);
    over = Route{QStringLiteral("editor"), RouteKind::page, &page};
    refuses = true;
    fixed(PosAppState::salon);
    EXPECT_FALSE(notice());
    // The opening flag must be cleared on this early way out as well, or later presses on the bar
    // would find an opening still under way.
    EXPECT_FALSE(state->navigation().fixedOpening());
    EXPECT_NE(state->navigation().sectionIndex(), 0);

    // "Más" already open stays the one open.
    refuses = false;
    // This is a dialog too, but pressing "Más" over its own menu is recognised by the route name:
    // nothing is closed and nothing is stacked on it.
    over = Route{SectionNavigation::moreRoute, RouteKind::dialog, &confirm};
    fixed(QStringLiteral("Más"));
    EXPECT_EQ(closed, 1);
    EXPECT_TRUE(over);
}

TEST_F(Navigation, BusyStopsTheBarAndSectionLoadsNeverFreeAnOperation) {
    test::Gate gate;
    int runs = 0;
    // Kept in a named variable that lives until the end of the test, because the coroutines use
    // its captures after they resume.
    const auto waiting = [&](const OneOffAuthorization*) -> QCoro::Task<void> {
        ++runs;
        co_await qCoro(&gate, &test::Gate::opened);
    };
    auto charge = state->act(waiting);
    fixed(QStringLiteral("Caja"));
    EXPECT_EQ(notice(), SectionNavigation::busySentence);
    EXPECT_EQ(notice(), QStringLiteral("Espera a que termine la operación en curso."));

    // Goes past the bar's own busy check straight to the section load, which must not clear a busy
    // flag it did not set.
    test::awaitTask(state->goSection(QStringLiteral("Caja")));
    EXPECT_TRUE(state->busy()) << "the section load left the operation's flag alone";
    // Refused rather than queued: `runs` is still 1 after the gate opens and both tasks have
    // ended.
    auto second = state->act(waiting);
    EXPECT_EQ(runs, 1);
    gate.open();
    test::awaitTask(std::move(charge));
    test::awaitTask(std::move(second));
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(state->busy());
}

TEST_F(Navigation, TheMoreMenuListsDestinationsAndDropsAChoiceOfAnotherSession) {
    QStringList offered;
    state->wiring().chooser = [&](QStringList destinations, QString) -> QCoro::Task<std::optional<QString>> {
        offered = destinations;
        // Changes the employee while the menu is open, so the answer below comes from a session
        // that no longer exists.
        signInAs(managerId);
        co_return QStringLiteral("Caja");
    };
    fixed(QStringLiteral("Más"));
    EXPECT_FALSE(offered.contains(QStringLiteral("Tickets")));
    EXPECT_EQ(offered.mid(offered.size() - 5),
              (QStringList{QStringLiteral("Reposición"), QStringLiteral("Notas"), QStringLiteral("Servidor"),
                           QStringLiteral("Calculadora"), QStringLiteral("Fichar")}));
    EXPECT_EQ(state->navigation().sectionIndex(), 0)
        << "chosen under the owner's session, ignored under the manager's";

    state->wiring().chooser = [&](QStringList, QString) -> QCoro::Task<std::optional<QString>> {
        co_return QStringLiteral("Reposición");
    };
    QString opened;
    state->wiring().pageOpener = [&](QWidget* page) -> QCoro::Task<void> {
        // The name is read before the page is deleted; this opener disposes of what it is given.
        opened = page->objectName();
        delete page;
        co_return;
    };
    fixed(QStringLiteral("Más"));
    // This destination opens as a page over the current section instead of becoming the section
    // itself.
    EXPECT_EQ(opened, QStringLiteral("replenishment-page"));
}

TEST_F(Navigation, IdleReturnsFromTheSaleToTheFloor) {
    TpvOperations(*store).setTpvOption(QStringLiteral("volverSalonSegundos"), 30);
    state->navigation().goQuickBar();
    // Restarts the idle count after the option was written, so the 30 seconds run from here:
    // nothing at 29,999 ms, the floor at 30,000.
    state->sessionWatch().activity();
    timers.advance(29'999);
    EXPECT_EQ(state->navigation().sectionIndex(), 1);
    timers.advance(1);
    EXPECT_EQ(state->navigation().sectionIndex(), 0);

    // Not from under a dialog, nor from another section.
    QWidget confirm;
    over = Route{QString(), RouteKind::dialog, &confirm};
    state->navigation().goQuickBar();
    state->sessionWatch().activity();
    timers.advance(30'000);
    EXPECT_EQ(state->navigation().sectionIndex(), 1);

    // Zero switches the return off: with the dialog gone, ten idle minutes still leave the sale on
    // screen.
    TpvOperations(*store).setTpvOption(QStringLiteral("volverSalonSegundos"), 0);
    over.reset();
    state->sessionWatch().activity();
    timers.advance(600'000);
    EXPECT_EQ(state->navigation().sectionIndex(), 1);
}

TEST_F(Navigation, TheQuickBarStartsAnEmptyBarSale) {
    CashOperations(*store).openShift(0);
    openAccount(QStringLiteral("o1"), QStringLiteral("M3"), QStringLiteral("M3"));
    reload();
    state->openSale(QStringLiteral("o1"));
    // Half-typed digits belong to the sale screen. Leaving for the floor drops them, or they would
    // be applied to whatever is keyed in next.
    state->sale().tactil().buffer = QStringLiteral("3");
    state->goTo(QStringLiteral("salon"));
    EXPECT_EQ(state->navigation().sectionIndex(), 0);
    EXPECT_TRUE(state->sale().tactil().buffer.isEmpty());
    EXPECT_EQ(state->current()->id, QStringLiteral("o1")) << "the floor keeps the account";

    state->navigation().goQuickBar();
    EXPECT_EQ(state->navigation().sectionIndex(), 1);
    // The quick bar starts from nothing, with neither the account last open nor a table waiting
    // for one.
    EXPECT_FALSE(state->current());
    EXPECT_FALSE(state->account().pendingTableId());

    // An unknown destination leaves the section as it is.
    state->goTo(QStringLiteral("otra"));
    EXPECT_EQ(state->navigation().sectionIndex(), 1);
}

TEST_F(Navigation, CajaKeptOnScreenAtAChangeOfEmployeeShowsTheWholeLedgerToWhoMaySeeIt) {
    CashOperations(*store).openShift(1000);
    const QString shift = CashOperations(*store).shift()->id;
    // Three payments in the open shift give the ledger something to hold, so the empty list the
    // waiter gets comes from permission and not from a lack of data.
    for (int i = 1; i <= 3; ++i) {
        openAccount(QStringLiteral("o%1").arg(i), QStringLiteral("Barra %1").arg(i));
        seed(db(), test::PaymentSeed{.id = QStringLiteral("pay-%1").arg(i),
                                     .orderId = QStringLiteral("o%1").arg(i),
                                     .shiftId = shift,
                                     .amount = 250,
                                     .employeeId = waiterId});
    }
    // The waiter sees Caja for its expected cash, without its history.
    StaffOperations(*store).saveStaffPermissions(StaffRole::waiter, Json{{"cashBalance", true}});
    signInAs(waiterId);
    test::awaitTask(state->goSection(QStringLiteral("Caja")));
    SectionNavigation& sections = state->navigation();
    ASSERT_EQ(sections.settleSection(sections.sectionNames()), QStringLiteral("Caja"));
    EXPECT_TRUE(state->data().cashLedger.isEmpty());

    next = managerId;
    // The section does not change here, so no new choice of Caja can trigger the read; the sign-in
    // itself has to load the ledger.
    test::awaitTask(state->sessionWatch().switchEmployee());
    ASSERT_EQ(sections.settleSection(sections.sectionNames()), QStringLiteral("Caja"))
        << "the frame keeps Caja for the manager";
    EXPECT_GE(state->data().cashLedger.size(), 3)
        << "read at the sign-in, not only when Caja is chosen again";

    // Back to a waiter who may not see it: it goes.
    next = waiterId;
    test::awaitTask(state->sessionWatch().switchEmployee());
    // The manager's rows must not stay in memory for an employee without the right to see them.
    EXPECT_TRUE(state->data().cashLedger.isEmpty());
}

} // namespace
