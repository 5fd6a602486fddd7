/*
 * Runs the purchase page in a real terminal window, with clicks and typed keys going through the
 * fixed buttons, the page and its editor. The fixture signs the owner in, connects the app state
 * to the window's navigator and routes a press on a fixed button to the matching section. The
 * tests then follow the pending count from the store to the badge, and see what happens to an open
 * page when somebody else signs in. Since pages open and close through the event loop, most steps
 * wait for a widget to appear or go.
 */
#include "presentation/main/section_navigation.h"
#include "presentation/stock/replenishment_page.h"

#include "data/catalogue/replenishment_operations.h"
#include "data/staff/staff_operations.h"
#include "data/store/pos_store.h"
#include "presentation/main/fixed_buttons_bar.h"
#include "presentation/main/pos_app_state.h"
#include "presentation/shell/main_flow.h"
#include "presentation/shell/pos_app_notifiers.h"
#include "presentation/shell/terminal_access.h"
#include "presentation/stock/replenishment_editor.h"
#include "presentation/window/terminal_window.h"
#include "support/await_task.h"
#include "support/eventually.h"
#include "support/silent_host.h"
#include "support/store_fixture.h"
#include "support/temp_database.h"
#include "support/window_probe.h"

#include <QCoro/QCoroFuture>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <gmock/gmock.h>

using namespace norvan;

namespace {

// The main screen's state in a terminal window with its fixed buttons, the owner signed in.
class ReplenishmentWindowTest : public testing::Test {
protected:
    // The order matters: setup creates the employee that signs in, the window gets its home and
    // buttons before the state is connected to it, and the reload comes last so it runs with the
    // wiring in place.
    void SetUp() override {
        store = PosStore::open(temp.path());
        test::awaitTask(
            store->setup(QStringLiteral("Bar Luna"), QStringLiteral("Olga"), QStringLiteral("135790")));
        test::signIn(*store, StaffOperations(*store).employees().first().id);
        TerminalAccess::instance().set(store->accessKey());
        window.navigator()->setHome(new QWidget);
        window.resize(1280, 800);
        new FixedButtonsBar(window.fixedButtonsLayer(), *window.navigator());
        window.show();
        state = std::make_unique<PosAppState>(*store, window.prompts());
        // The pointer turns null once the navigator is deleted, so the wiring does not keep it
        // alive. The lambdas use it without a check and must run while the window exists.
        const QPointer<Navigator> navigator(window.navigator());
        // The task ends when the page is destroyed, so whoever opened the page can await its
        // closing.
        state->wiring().pageOpener = [navigator](QWidget* page) -> QCoro::Task<void> {
            // Not the page's own `destroyed` through QCoro: that wake-up dies with the page.
            QFutureInterface<void> gone;
            gone.reportStarted();
            // Connected before the page is pushed, so its destruction cannot be missed. The copy
            // held by the lambda shares its state with gone, and finishing it finishes the future
            // awaited below.
            QObject::connect(page, &QObject::destroyed, [gone]() mutable { gone.reportFinished(); });
            const QFuture<void> closed = gone.future();
            navigator->push(page);
            co_await closed;
        };
        PosAppState::OverScreen over;
        over.top = [navigator]() -> std::optional<Route> { return navigator->top(); };
        over.requestClose = [navigator] { return navigator->requestClose(); };
        state->wiring().over = std::move(over);
        PosAppState* opener = state.get();
        const QString path = store->databasePath();
        // The state is passed along as the owner of the action, and TearDown releases the action
        // by that same pointer.
        PosAppNotifiers::instance().setSectionAction(
            [opener, path](const QString& name) {
                startMainFlow(opener->navigation().openFixedSection(name), path);
            },
            state.get());
        test::awaitTask(state->reload());
    }
    // The notifiers are shared by the whole process, so the action must go before the state it
    // points to. The new home replaces what is on screen, and sending the deferred deletes removes
    // those widgets while store and state still exist.
    void TearDown() override {
        PosAppNotifiers::instance().releaseActions(state.get());
        window.navigator()->setHome(new QWidget);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Looked up anew at each call, and null until the bar has drawn it; the tests wait for it
    // before the first use.
    QLabel* badge() const { return ui.find<QLabel>(QStringLiteral("fixed-badge-Reposición")); }
    void saveElsewhere(const QString& name) {
        ReplenishmentSave save;
        save.name = name;
        save.quantity = 1;
        save.unit = QStringLiteral("cajas");
        save.operationId = QStringLiteral("op-") + name;
        ReplenishmentOperations(*store).saveReplenishmentItem(save);
    }

    // Members are destroyed from the last to the first, so the state goes before the window and
    // the store it refers to, and the database file's holder goes last.
    test::TempDatabase temp;
    std::unique_ptr<PosStore> store;
    test::SilentHost host;
    TerminalWindow window{host};
    test::WindowProbe ui{window};
    std::unique_ptr<PosAppState> state;
};

} // namespace

TEST_F(ReplenishmentWindowTest, AnEntryAddedOnThePageRaisesTheBadge) {
    // The badge exists with nothing pending but stays hidden, so its presence and its visibility
    // are checked apart.
    ASSERT_EVENTUALLY(badge());
    EXPECT_FALSE(badge()->isVisible());
    ui.click(QStringLiteral("fixed-button-Reposición"));
    ASSERT_EVENTUALLY(ui.find(QStringLiteral("replenishment-page")));
    ui.click(QStringLiteral("replenishment-tab-shopping"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the list drawn before
    ASSERT_TRUE(ui.find<QLabel>(QStringLiteral("replenishment-empty")));
    EXPECT_EQ(ui.find<QLabel>(QStringLiteral("replenishment-empty"))->text(),
              QStringLiteral("Todo apuntado: no hay compras pendientes."));

    ui.click(QStringLiteral("replenishment-add"));
    ASSERT_EVENTUALLY(ui.find<ReplenishmentEditor>(QStringLiteral("replenishment-editor")));
    // A refused save leaves the editor open with its message, and the same editor is then filled
    // in and accepted.
    ui.click(QStringLiteral("replenishment-accept")); // no name
    auto* error = ui.find<QLabel>(QStringLiteral("replenishment-editor-error"));
    ASSERT_TRUE(error && error->isVisible());
    EXPECT_EQ(error->text(), QStringLiteral("Revisa nombre, cantidad, unidad y nota de la compra."));
    QLineEdit* name = ui.find<QLineEdit>(QStringLiteral("replenishment-name"));
    name->setFocus();
    QTest::keyClicks(name, QStringLiteral("Agua"));
    ui.click(QStringLiteral("replenishment-accept"));
    ASSERT_EVENTUALLY(!ui.find(QStringLiteral("replenishment-editor")));
    // The badge lies outside the page, so its change shows that the saved entry was also told to
    // the app state, with no reload asked for here.
    ASSERT_EVENTUALLY(badge()->isVisible());
    EXPECT_EQ(badge()->text(), QStringLiteral("1"));
    ASSERT_EVENTUALLY(ui.all(QRegularExpression(QStringLiteral("^replenishment-entry-"))).size() == 1);

    ui.click(QStringLiteral("replenishment-back"));
    ASSERT_EVENTUALLY(!ui.find(QStringLiteral("replenishment-page")));
}

TEST_F(ReplenishmentWindowTest, AReloadTakesTheCountOfEntriesSavedElsewhere) {
    // Both saves go past the page and the state, so the badge learns of them through the reload
    // that follows.
    saveElsewhere(QStringLiteral("Agua"));
    saveElsewhere(QStringLiteral("Hielo"));
    test::awaitTask(state->reload());
    EXPECT_EQ(PosAppNotifiers::instance().replenishmentPending(), 2);
    ASSERT_EVENTUALLY(badge() && badge()->isVisible());
    EXPECT_EQ(badge()->text(), QStringLiteral("2"));
}

TEST_F(ReplenishmentWindowTest, AnotherSessionHidesThePageUnderItsNotice) {
    startMainFlow(state->navigation().openTerminalSection(QStringLiteral("Reposición")),
                  store->databasePath());
    ASSERT_EVENTUALLY(ui.find(QStringLiteral("replenishment-page")));
    // Marta is added while the owner is still signed in and the page is open; only the next two
    // steps change the session.
    const QString managerId = test::awaitTask(StaffOperations(*store).addEmployee(
        QStringLiteral("Marta"), QStringLiteral("246802"), StaffRole::manager));
    test::signIn(*store, managerId);
    // Signing in changes the store's session; handing the new key to TerminalAccess is the step
    // that tells the window's side about it.
    TerminalAccess::instance().set(store->accessKey());
    ASSERT_EVENTUALLY(ui.find(QStringLiteral("sessionChanged")) &&
                      ui.find(QStringLiteral("sessionChanged"))->isVisible());
    // The button is still found, so the page was hidden under the notice and not closed.
    EXPECT_FALSE(ui.find(QStringLiteral("replenishment-add"))->isVisible());
}
