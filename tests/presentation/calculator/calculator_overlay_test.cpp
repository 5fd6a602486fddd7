/*
 * Checks when the calculator appears over the terminal window, what closes it and which taps and
 * keys it keeps from the screen beneath. Two shared values decide whether it shows: the
 * calculatorOpen() flag and the switch-employee action, whose presence stands for someone being
 * signed in. Both outlive a single window, so the helpers put them back. On a sign-out the overlay
 * hides at once while the flag is cleared a little later, which is why the tests wait for the
 * flag. The last test takes the same path through the menu and a suspended session.
 */
#include "presentation/calculator/calculator_overlay.h"

#include "presentation/calculator/calculator_panel.h"
#include "presentation/main/fixed_buttons_bar.h"
#include "presentation/main/section_navigation.h"
#include "presentation/main/signed_in_state.h"
#include "presentation/shell/pos_app_notifiers.h"
#include "presentation/window/terminal_window.h"
#include "support/eventually.h"
#include "support/window_probe.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gmock/gmock.h>

using namespace norvan;

namespace {

// Answers every call with success and no data, so the terminal window can run without a real host.
class SilentHost : public WindowHost {
public:
    WindowReply call(const QString&, const QVariant&) override {
        return {WindowReply::Status::success, {}, {}, {}};
    }
};

// The terminal window as the program builds it: pages, fixed buttons and the calculator.
struct Window {
    // Declared before the window built on it. Members are destroyed in reverse order, so the probe
    // goes first, then the window, then the host.
    SilentHost host;
    TerminalWindow window{host};
    test::WindowProbe ui{window};
    CalculatorOverlay* overlay;
    QObject owner; // of the change of employee while "someone is signed in"

    Window() {
        // A flag left open by another test would bring the calculator up as soon as someone signs
        // in.
        calculatorOpen().set(false);
        window.navigator()->setHome(new QWidget);
        new FixedButtonsBar(window.fixedButtonsLayer(), *window.navigator());
        overlay = new CalculatorOverlay(window.calculatorLayer());
        window.resize(1024, 768);
        window.show();
        // A widget gets the keyboard focus only in an active window, and the Escape test waits for
        // the panel to have it.
        window.activateWindow();
    }
    ~Window() {
        // The members still exist while this body runs, so owner is a valid key here. An action
        // left behind would count as a signed-in employee for the next window.
        PosAppNotifiers::instance().releaseActions(&owner);
        calculatorOpen().set(false);
    }
    void signIn() {
        // The action does nothing, because only its presence matters to the overlay.
        PosAppNotifiers::instance().setAction(
            ScreenAction::switchEmployee, [] {}, &owner);
    }
    // An empty function under the same owner reads as nobody signed in.
    void signOut() { PosAppNotifiers::instance().setAction(ScreenAction::switchEmployee, {}, &owner); }
    bool shown() const { return overlay->shown() && window.calculatorLayer()->isVisible(); }
    QString display() const { return ui.text(QStringLiteral("calculator-display")); }
    void tap(const QString& key) { ui.tap(QStringLiteral("calculator-key-") + key); }
};

} // namespace

TEST(CalculatorOverlay, ShowsOnlyWhileSomeoneIsSignedInAndNeverSurvivesASignOut) {
    Window w;
    calculatorOpen().set(true);
    EXPECT_FALSE(w.shown());
    ASSERT_EVENTUALLY(!calculatorOpen().value()); // nobody signed in: cleared after the frame

    w.signIn();
    calculatorOpen().set(true);
    ASSERT_TRUE(w.shown());
    w.tap(QStringLiteral("7"));
    EXPECT_EQ(w.display(), QStringLiteral("7"));

    w.signOut(); // a lock or a sign-out
    EXPECT_FALSE(w.shown());
    ASSERT_EVENTUALLY(!calculatorOpen().value());
    w.signIn();
    // Lets pending events run first, so that a calculator coming back late would be caught too.
    QCoreApplication::processEvents();
    EXPECT_FALSE(w.shown()) << "a new sign-in does not bring it back";

    // Opened again, it starts from zero; a tap on the barrier closes it, one on the panel does not.
    calculatorOpen().set(true);
    ASSERT_TRUE(w.shown());
    EXPECT_EQ(w.display(), QStringLiteral("0"));
    QWidget* barrier = w.ui.find(QStringLiteral("calculator-barrier"));
    CalculatorPanel* panel = w.overlay->shown()->panel();
    // The point lies just inside the panel's lower edge. If the panel let the click through, the
    // barrier would take it and close the calculator.
    QTest::mouseClick(panel, Qt::LeftButton, {}, QPoint(8, panel->height() - 4));
    EXPECT_TRUE(calculatorOpen().value());
    QTest::mouseClick(barrier, Qt::LeftButton, {}, QPoint(4, 4));
    EXPECT_FALSE(calculatorOpen().value());
    EXPECT_FALSE(w.shown());
}

TEST(CalculatorOverlay, TheFixedButtonOpensItOverADialogAndEscapeClosesOnlyIt) {
    Window w;
    w.signIn();
    ConfirmRequest request{.title = QStringLiteral("¿Anular?"),
                           .text = QStringLiteral("Se anula la línea."),
                           .yesLabel = QStringLiteral("Anular")};
    // The task is held and not awaited, because the dialog has to stay open while the calculator
    // is used over it. It can finish only after the last Escape.
    QCoro::Task<bool> asked = w.window.prompts().confirm(std::move(request));
    ASSERT_EVENTUALLY(w.window.navigator()->sheetCount() == 1);
    QToolButton* calculate = nullptr;
    // The assignment is part of the condition, so each retry searches again and the pointer is set
    // once the wait succeeds.
    ASSERT_EVENTUALLY((calculate = w.ui.find<QToolButton>(QStringLiteral("fixed-button-Calculadora"))));
    EXPECT_EQ(calculate->text(), QStringLiteral("Calcular"));
    QTest::mouseClick(calculate, Qt::LeftButton);
    ASSERT_TRUE(w.shown());
    // This point is near the left edge, about halfway down the 1024 by 768 window, well away from
    // the panel.
    EXPECT_EQ(w.window.childAt(QPoint(20, 400))->objectName(), QStringLiteral("calculator-barrier"))
        << "the barrier lies above the dialog and takes its touches";

    CalculatorPanel* panel = w.overlay->shown()->panel();
    ASSERT_EVENTUALLY(panel->hasFocus());
    QTest::keyClick(panel, Qt::Key_2);
    QTest::keyClick(panel, Qt::Key_Plus, Qt::KeypadModifier);
    // Return acts as = with no second operand, so 2 is added to itself.
    QTest::keyClick(panel, Qt::Key_Return);
    EXPECT_EQ(w.display(), QStringLiteral("4"));
    QTest::keyClick(panel, Qt::Key_Escape);
    EXPECT_FALSE(calculatorOpen().value());
    EXPECT_EQ(w.window.navigator()->sheetCount(), 1) << "the dialog beneath stays open";
    // Sent straight to the dialog's sheet, this Escape answers the question with false and lets
    // the held task complete.
    QTest::keyClick(w.window.navigator()->topSheet(), Qt::Key_Escape);
    EXPECT_FALSE(test::awaitTask(std::move(asked)));
}

namespace {

class CalculatorDoors : public test::SignedInState {
protected:
    // The flag outlives the fixture's state, and TearDown runs even when an assertion ends the
    // test early.
    void TearDown() override { calculatorOpen().set(false); }
};

} // namespace

TEST_F(CalculatorDoors, MoreMenuOpensItAndALockClosesIt) {
    // A bare widget is enough as the layer. Declared before the overlay, it is destroyed after it.
    QWidget layer;
    const CalculatorOverlay overlay(&layer);
    // Takes the place of the menu on screen: it checks that the calculator is among the
    // destinations and picks it at once.
    state->wiring().chooser = [](QStringList destinations, QString) -> QCoro::Task<std::optional<QString>> {
        EXPECT_TRUE(destinations.contains(QStringLiteral("Calculadora")));
        co_return QStringLiteral("Calculadora");
    };
    test::awaitTask(state->navigation().openFixedSection(QStringLiteral("Más")));
    EXPECT_TRUE(calculatorOpen().value());
    EXPECT_TRUE(overlay.shown());
    EXPECT_TRUE(snacks.isEmpty());

    // Returns at once, so suspendSession() does not wait for an employee to be picked.
    state->wiring().gridOpener = [](AccessPurpose, bool, QList<Employee>) -> QCoro::Task<void> { co_return; };
    test::awaitTask(state->suspendSession());
    EXPECT_FALSE(overlay.shown());
    ASSERT_EVENTUALLY(!calculatorOpen().value());
    signInAs(owner.id);
    QCoreApplication::processEvents();
    EXPECT_FALSE(overlay.shown());
}
