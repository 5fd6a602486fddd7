#include "presentation/main/pos_app.h"

#include "data/cash/cash_operations.h"
#include "data/settings/setup_wizard.h"
#include "data/settings/tpv_operations.h"
#include "data/settings/tpv_options.h"
#include "data/staff/staff_operations.h"
#include "data/store/pos_store.h"
#include "data/store/pos_store_internal.h"
#include "data/store/sql.h"
#include "presentation/backups/backup_entries.h"
#include "presentation/floor/floor_canvas.h"
#include "presentation/main/fixed_buttons_bar.h"
#include "presentation/main/section_navigation.h"
#include "presentation/main/session_watch.h"
#include "presentation/main/waiter_grid_page.h"
#include "presentation/setup/setup_page.h"
#include "presentation/shell/main_flow.h"
#include "presentation/shell/pos_app_notifiers.h"
#include "presentation/shell/terminal_access.h"
#include "presentation/shell/theme.h"
#include "presentation/window/terminal_window.h"
#include "services/backup/automatic_copy_schedule.h"
#include "support/await_task.h"
#include "support/eventually.h"
#include "support/seeds.h"
#include "support/silent_host.h"
#include "support/store_fixture.h"
#include "support/temp_database.h"
#include "support/terminal_app.h"
#include "support/window_probe.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <gmock/gmock.h>

using namespace norvan;

namespace {

class PosAppTest : public testing::Test, protected test::TerminalApp {
protected:
    void SetUp() override {
        makeApp();
        new FixedButtonsBar(window.fixedButtonsLayer(), *window.navigator());
        window.resize(1280, 800);
        window.show();
    }
    void TearDown() override { closeApp(); }
    void click(const QString& id) {
        auto* button = ui.find<QAbstractButton>(id);
        ASSERT_TRUE(button) << id.toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
    }
    void typeInto(const QString& id, const QString& text) {
        QLineEdit* field = nullptr;
        // PIN fields are hidden behind their digit boxes: their entry is what shows.
        ASSERT_EVENTUALLY((field = ui.find<QLineEdit>(id)) && field->parentWidget()->isVisible());
        field->setFocus();
        QTest::keyClicks(field, text);
    }
    // Continue once the previous step has been drawn.
    void continueSetup() {
        auto* setup = ui.find<SetupPage>(QStringLiteral("setup-page"));
        ASSERT_TRUE(setup);
        ASSERT_EVENTUALLY(!setup->model().moving());
        click(QStringLiteral("setup-primary"));
    }
    void pressEscape() {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &window;
        QTest::keyClick(target, Qt::Key_Escape);
    }
};

} // namespace

TEST_F(PosAppTest, ANewFileGoesFromSetupThroughTheGridToTheFrame) {
    ASSERT_EVENTUALLY(ui.shown(QStringLiteral("setup-create-new")));
    // An empty terminal takes no copy; the business just created takes its first one.
    ASSERT_EVENTUALLY(!app->copies().checking());
    EXPECT_TRUE(store->setting(QStringLiteral("backupLastDay")).isEmpty());
    click(QStringLiteral("setup-create-new"));
    typeInto(QStringLiteral("setup-business"), QStringLiteral("Bar Luna"));
    continueSetup();
    typeInto(QStringLiteral("setup-owner"), QStringLiteral("Olga"));
    continueSetup();
    typeInto(QStringLiteral("pin-entry-field"), QStringLiteral("135790"));
    continueSetup();
    typeInto(QStringLiteral("pin-confirmation-field"), QStringLiteral("135790"));
    EXPECT_EQ(ui.find<QAbstractButton>(QStringLiteral("setup-primary"))->text(),
              QStringLiteral("Crear establecimiento local"));
    continueSetup();

    // The owner is the only one: the PIN panel is open at once.
    ASSERT_EVENTUALLY_WITHIN(ui.shown(QStringLiteral("waiter-pin-panel")), 20000);
    ASSERT_EVENTUALLY_WITHIN(!store->setting(QStringLiteral("backupLastDay")).isEmpty(), 20000);
    typeInto(QStringLiteral("waiter-pin-field"), QStringLiteral("135790"));
    QTest::keyClick(ui.find(QStringLiteral("waiter-pin-field")), Qt::Key_Return);
    // The first sign-in of the owner on a new file offers the guided start-up over the frame.
    ASSERT_EVENTUALLY_WITHIN(ui.shown(QStringLiteral("setup-wizard")), 20000);
    // Without another program to import from, the menu step builds the menu by hand: the article
    // form opens over the setup (a new file has its families already) and closing it comes back.
    const auto clickShown = [this](const QString& id) {
        for (QAbstractButton* button : ui.all<QAbstractButton>(id)) {
            if (button->isVisible() && button->isEnabled()) {
                QTest::mouseClick(button, Qt::LeftButton);
                return true;
            }
        }
        return false;
    };
    ASSERT_EVENTUALLY(clickShown(QStringLiteral("wizard-step-carta")));
    ASSERT_EVENTUALLY(clickShown(QStringLiteral("wizard-catalogue")));
    ASSERT_EVENTUALLY_WITHIN(ui.shown(QStringLiteral("productDialog")), 20000);
    ASSERT_EVENTUALLY(clickShown(QStringLiteral("product-cancel")));
    ASSERT_EVENTUALLY(!ui.shown(QStringLiteral("productDialog")) &&
                      ui.shown(QStringLiteral("wizard-catalogue")));
    QTest::mouseClick(ui.find<QAbstractButton>(QStringLiteral("wizard-close")), Qt::LeftButton);
    ASSERT_EVENTUALLY_WITHIN(ui.shown(QStringLiteral("main-frame")), 20000);
    EXPECT_FALSE(SetupWizard(*store).shouldOfferSetupWizard())
        << "its own close puts it aside for the next starts";
    EXPECT_EQ(ui.find<QLabel>(QStringLiteral("main-business-name"))->text(), QStringLiteral("Bar Luna"))
        << "a name that fits is not cut";
    EXPECT_EQ(app->state().navigation().sectionIndex(), 0);
    EXPECT_TRUE(ui.shown(QStringLiteral("floor-section")));
    EXPECT_TRUE(ui.shown(QStringLiteral("active-waiter")));

    // Salón has no rail: the fixed buttons reach the other sections.
    startMainFlow(app->state().goSection(QStringLiteral("Impresión")), QString());
    ASSERT_EVENTUALLY(app->state().navigation().sectionName() == QStringLiteral("Impresión") &&
                      !app->state().busy());

    // "PIN" hands the terminal over: the owner is signed out under the grid, no fixed button
    // stands over it, and one pressed anyway (its action kept from before) opens nothing.
    ASSERT_EVENTUALLY(PosAppNotifiers::instance().fixedShown() > 0);
    startMainFlow(app->state().sessionWatch().switchEmployee(), QString());
    ASSERT_EVENTUALLY(window.navigator()->routeCount() == 2);
    EXPECT_TRUE(ui.shown(QStringLiteral("waiter-grid-back")));
    EXPECT_FALSE(store->session().actor);
    const auto fixedOnScreen = [this] {
        QWidget* bar = ui.find(QStringLiteral("fixed-buttons-bar"));
        const QList<QToolButton*> fixed =
            bar ? test::WindowProbe(*bar).all<QToolButton>() : QList<QToolButton*>();
        return std::count_if(fixed.begin(), fixed.end(),
                             [](QToolButton* button) { return button->isVisible(); });
    };
    ASSERT_EVENTUALLY(fixedOnScreen() == 0);
    PosAppNotifiers::instance().sectionAction()(QStringLiteral("Configuración"));
    QCoreApplication::processEvents();
    EXPECT_EQ(window.navigator()->routeCount(), 2);
    EXPECT_EQ(app->state().navigation().sectionName(), QStringLiteral("Impresión"));
    EXPECT_TRUE(ui.shown(QStringLiteral("main-locked")));

    // Escape and "Volver" bring back the same person only with her PIN.
    pressEscape();
    QCoreApplication::processEvents();
    EXPECT_EQ(window.navigator()->routeCount(), 2);
    ASSERT_EVENTUALLY(ui.shown(QStringLiteral("waiter-pin-panel")));
    EXPECT_EQ(ui.find<QLabel>(QStringLiteral("waiter-pin-name"))->text(), QStringLiteral("Olga"));
    typeInto(QStringLiteral("waiter-pin-field"), QStringLiteral("111111"));
    QTest::keyClick(ui.find(QStringLiteral("waiter-pin-field")), Qt::Key_Return);
    ASSERT_EVENTUALLY_WITHIN(ui.find<QLabel>(QStringLiteral("waiter-pin-error"))->text() ==
                                 QStringLiteral("PIN incorrecto."),
                             20000);
    EXPECT_FALSE(store->session().actor);
    click(QStringLiteral("waiter-grid-back"));
    typeInto(QStringLiteral("waiter-pin-field"), QStringLiteral("135790"));
    QTest::keyClick(ui.find(QStringLiteral("waiter-pin-field")), Qt::Key_Return);
    ASSERT_EVENTUALLY_WITHIN(window.navigator()->routeCount() == 1, 20000);
    ASSERT_TRUE(store->session().actor);
    EXPECT_FALSE(store->session().service);
    ASSERT_EVENTUALLY(ui.shown(QStringLiteral("main-frame")) && fixedOnScreen() > 0);

    // The lock signs the employee out and ends only with a sign-in.
    startMainFlow(app->state().suspendSession(), QString());
    ASSERT_EVENTUALLY(window.navigator()->routeCount() == 2);
    EXPECT_FALSE(store->session().actor);
    pressEscape();
    QCoreApplication::processEvents();
    EXPECT_EQ(window.navigator()->routeCount(), 2);
}

TEST_F(PosAppTest, TheLockEndsWithASignInTypedOnItOrMadeElsewhereAndTheBarComesBack) {
    test::awaitTask(
        store->setup(QStringLiteral("Bar Luna"), QStringLiteral("Olga"), QStringLiteral("135790")));
    // The fixed buttons show what these actions allow: none while locked.
    const auto barActions = [] {
        return bool(PosAppNotifiers::instance().action(ScreenAction::switchEmployee));
    };
    const QString ownerId = StaffOperations(*store).employees().first().id;
    test::signIn(*store, ownerId);
    startMainFlow(app->state().reload(), QString());
    ASSERT_EVENTUALLY_WITHIN(ui.shown(QStringLiteral("main-frame")), 20000);
    ASSERT_EVENTUALLY(barActions());
    // A change of employee already signed the owner out: the lock adds nothing to it.
    startMainFlow(app->state().sessionWatch().switchEmployee(), QString());
    ASSERT_EVENTUALLY(window.navigator()->routeCount() == 2);

    for (const bool typed : {true, false}) {
        SCOPED_TRACE(typed ? "typed on the lock grid" : "signed in elsewhere");
        startMainFlow(app->state().suspendSession(), QString());
        ASSERT_EVENTUALLY(window.navigator()->routeCount() == 2);
        // Beneath the cover: neither the session's screen nor a second grid to swallow the keys.
        ASSERT_EVENTUALLY(ui.shown(QStringLiteral("main-locked")));
        ASSERT_EVENTUALLY(ui.all<WaiterGridPage>().size() == 1);
        EXPECT_EQ(window.navigator()->routeCount(), 2);
        EXPECT_FALSE(barActions());
        if (typed) {
            typeInto(QStringLiteral("waiter-pin-field"), QStringLiteral("135790"));
            QTest::keyClick(ui.find(QStringLiteral("waiter-pin-field")), Qt::Key_Return);
        } else {
            test::signIn(*store, ownerId);
            TerminalAccess::instance().set(store->accessKey());
        }
        ASSERT_EVENTUALLY_WITHIN(window.navigator()->routeCount() == 1, 20000);
        ASSERT_EVENTUALLY(!app->state().locked() && ui.shown(QStringLiteral("main-frame")));
        ASSERT_EVENTUALLY(barActions());
    }
}

TEST_F(PosAppTest, TheStripsAboveTheSectionFollowTheCashAndTheCopies) {
    test::awaitTask(
        store->setup(QStringLiteral("Bar Luna"), QStringLiteral("Olga"), QStringLiteral("135790")));
    // The check at start found no business to copy; the first-run page asks again once it exists.
    test::awaitTask(app->copies().checkCopies());
    test::signIn(*store, StaffOperations(*store).employees().first().id);
    startMainFlow(app->state().reload(), QString());
    ASSERT_EVENTUALLY_WITHIN(ui.shown(QStringLiteral("main-frame")), 20000);
    ASSERT_EVENTUALLY(ui.shown(QStringLiteral("main-closed-cash")));
    EXPECT_FALSE(ui.shown(QStringLiteral("main-backup-notice")));
    EXPECT_FALSE(ui.shown(QStringLiteral("print-warnings")));
    EXPECT_FALSE(ui.shown(QStringLiteral("main-handheld-notice")));
    // Salón has no rail; the classic Venta has one and the strip beside it.
    TpvOperations(*store).setTpvOption(QString::fromLatin1(option::disposicionVenta), Json("clasica"));
    startMainFlow(app->state().goSection(QStringLiteral("Venta")), QString());
    ASSERT_EVENTUALLY(app->state().navigation().sectionName() == QStringLiteral("Venta") &&
                      !app->state().busy());
    ASSERT_EVENTUALLY(ui.shown(QStringLiteral("main-closed-cash")));
    // The rail keeps its place whatever the strips say: a tap meant for one section lands there.
    const auto railAt = [this] {
        QWidget* button = ui.find(QStringLiteral("main-section-Impresión"));
        return button ? button->mapTo(&window, QPoint(0, 0)) : QPoint(-1, -1);
    };
    ASSERT_EVENTUALLY(railAt().y() > ui.find(QStringLiteral("main-app-bar"))->height());
    QTest::qWait(300); // the strips settle their heights
    const QPoint closedAt = railAt();

    // "Abrir caja" asks the float and opens the shift; the strip goes.
    click(QStringLiteral("main-open-cash"));
    ASSERT_EVENTUALLY(ui.shown(QStringLiteral("cash-key-5")));
    click(QStringLiteral("cash-amount-accept"));
    EXPECT_EQ(ui.find<QLabel>(QStringLiteral("cash-amount-error"))->text(),
              QStringLiteral("Indica el fondo inicial. Escribe 0 si empiezas sin efectivo."));
    click(QStringLiteral("cash-key-5"));
    click(QStringLiteral("cash-key-0"));
    click(QStringLiteral("cash-amount-accept"));
    ASSERT_EVENTUALLY(!ui.shown(QStringLiteral("main-closed-cash")));
    EXPECT_EQ(CashOperations(*store).shift()->opening, 5000);
    ASSERT_EVENTUALLY_EQ(railAt(), closedAt);

    // The screen's own first copy check reports too: it must not overwrite the state set here.
    ASSERT_EVENTUALLY(!app->copies().checking());
    setCopyState(app->state(), QStringLiteral("No se pudo guardar la copia automática. Revisa el destino."),
                 true);
    ASSERT_EVENTUALLY(ui.shown(QStringLiteral("main-backup-notice")));
    EXPECT_EQ(ui.find<QLabel>(QStringLiteral("main-backup-notice"))->text(),
              QStringLiteral("No se pudo guardar la copia automática. Revisa el destino."));

    // Salón has no rail: the fixed buttons reach the other sections.
    startMainFlow(app->state().goSection(QStringLiteral("Impresión")), QString());
    ASSERT_EVENTUALLY(app->state().navigation().sectionName() == QStringLiteral("Impresión") &&
                      !app->state().busy());
    ASSERT_EVENTUALLY(!ui.shown(QStringLiteral("main-closed-cash")));
    EXPECT_TRUE(ui.shown(QStringLiteral("main-backup-notice")));
}

TEST_F(PosAppTest, TheRailStaysPutWhileTheCashIsClosed) {
    applyTheme(ThemeMode::light); // the program's sizes
    test::awaitTask(
        store->setup(QStringLiteral("Bar Luna"), QStringLiteral("Olga"), QStringLiteral("135790")));
    test::signIn(*store, StaffOperations(*store).employees().first().id);
    startMainFlow(app->state().reload(), QString());
    ASSERT_EVENTUALLY_WITHIN(ui.shown(QStringLiteral("main-closed-cash")), 20000);
    // Salón has no rail; the classic Venta carries the strip beside its rail.
    TpvOperations(*store).setTpvOption(QString::fromLatin1(option::disposicionVenta), Json("clasica"));
    startMainFlow(app->state().goSection(QStringLiteral("Venta")), QString());
    ASSERT_EVENTUALLY(app->state().navigation().sectionName() == QStringLiteral("Venta") &&
                      !app->state().busy());
    ASSERT_EVENTUALLY(ui.shown(QStringLiteral("main-closed-cash")));
    const auto railAt = [this] {
        QWidget* button = ui.find(QStringLiteral("main-section-Caja"));
        return button && button->isVisible() ? button->mapTo(&window, QPoint(0, 0)) : QPoint(-1, -1);
    };
    // Laid out: under the app bar.
    ASSERT_EVENTUALLY(railAt().y() > ui.find(QStringLiteral("main-app-bar"))->height());
    // The strips settle their heights: a loaded machine takes longer, so wait until the rail has
    // stood still for a quarter of a second.
    QPoint onSale = railAt();
    for (int still = 0, polls = 0; still < 5 && polls < 200; ++polls) {
        QTest::qWait(50);
        const QPoint now = railAt();
        still = now == onSale ? still + 1 : 0;
        onSale = now;
    }
    click(QStringLiteral("main-section-Impresión"));
    ASSERT_EVENTUALLY(app->state().navigation().sectionName() == QStringLiteral("Impresión") &&
                      !app->state().busy());
    ASSERT_EVENTUALLY(!ui.shown(QStringLiteral("main-closed-cash")));
    ASSERT_EVENTUALLY_EQ(railAt(), onSale);
}

TEST_F(PosAppTest, AClickOnATableShowsItsAccountOnVenta) {
    test::awaitTask(
        store->setup(QStringLiteral("Bar Luna"), QStringLiteral("Olga"), QStringLiteral("135790")));
    const Employee owner = test::signIn(*store, StaffOperations(*store).employees().first().id);
    SQLite::Database& db = internal(*store).database();
    const QString table = *sql::text(db, "SELECT id FROM diningTables WHERE name = 'M2'");
    test::seed(db, test::OrderSeed{
                       .id = QStringLiteral("o1"), .employeeId = owner.id, .label = QStringLiteral("M2")});
    sql::exec(db, "UPDATE orders SET tableId = ? WHERE id = 'o1'", table);
    startMainFlow(app->state().reload(), QString());
    ASSERT_EVENTUALLY_WITHIN(ui.shown(QStringLiteral("floor-section")), 20000);
    app->state().floor().selectRoom(QStringLiteral("salon"));
    ASSERT_EVENTUALLY(ui.shown(QStringLiteral("floor-canvas")));
    auto* canvas = ui.find<FloorCanvas>(QStringLiteral("floor-canvas"));
    ASSERT_EVENTUALLY(!canvas->tableRect(table).isEmpty());
    QTest::mouseClick(canvas, Qt::LeftButton, {}, canvas->tableRect(table).center().toPoint());
    ASSERT_EVENTUALLY(ui.shown(QStringLiteral("tactil-sale")));
    EXPECT_EQ(app->state().navigation().sectionName(), PosAppState::venta);
    EXPECT_FALSE(ui.shown(QStringLiteral("main-app-bar")));
    EXPECT_THAT(ui.find<QLabel>(QStringLiteral("ticket-label"))->text().toStdString(),
                testing::StartsWith("M2"));
}

TEST_F(PosAppTest, TheFloorChangesAnAccountsTableInTwoSteps) {
    test::awaitTask(
        store->setup(QStringLiteral("Bar Luna"), QStringLiteral("Olga"), QStringLiteral("135790")));
    const Employee owner = test::signIn(*store, StaffOperations(*store).employees().first().id);
    SQLite::Database& db = internal(*store).database();
    const auto tableNamed = [&db](const char* name) {
        return *sql::text(db, "SELECT id FROM diningTables WHERE name = ?", QString::fromLatin1(name));
    };
    test::seed(db, test::OrderSeed{
                       .id = QStringLiteral("o1"), .employeeId = owner.id, .label = QStringLiteral("M2")});
    // Priced as its zone: a move within the zone asks nothing about tariffs.
    sql::exec(db, "UPDATE orders SET tableId = ?, tariff = 'salon' WHERE id = 'o1'", tableNamed("M2"));
    startMainFlow(app->state().reload(), QString());
    ASSERT_EVENTUALLY_WITHIN(ui.shown(QStringLiteral("floor-section")), 20000);
    app->state().floor().selectRoom(QStringLiteral("salon"));
    ASSERT_EVENTUALLY(ui.shown(QStringLiteral("floor-move")) &&
                      ui.find(QStringLiteral("floor-move"))->isEnabled());
    // A print failure stays until dismissed: the page that opens now does not take it away.
    app->state().message(QStringLiteral("La impresora está sin papel. No se ha impreso nada."), true);
    ASSERT_EVENTUALLY(ui.shown(QStringLiteral("snackBar")));
    click(QStringLiteral("floor-move"));
    ASSERT_EVENTUALLY(window.navigator()->routeCount() == 2);
    EXPECT_EQ(window.stayingNotices().size(), 1);

    // Each step is a page of its own: a table on its plan, then its confirm button.
    const auto onPage = [this](const QString& id) -> QWidget* {
        const std::optional<Route> top = window.navigator()->top();
        QWidget* page = top && top->widget && top->widget->objectName() == QStringLiteral("tableMovePage")
                            ? top->widget.data()
                            : nullptr;
        return page ? test::WindowProbe(*page).find(id) : nullptr;
    };
    const auto tapTable = [&onPage](const QString& tableId) {
        FloorCanvas* canvas = nullptr;
        ASSERT_EVENTUALLY(
            (canvas = qobject_cast<FloorCanvas*>(onPage(QStringLiteral("table-move-canvas")))) &&
            canvas->isVisible() && !canvas->tableRect(tableId).isEmpty());
        QTest::mouseClick(canvas, Qt::LeftButton, {}, canvas->tableRect(tableId).center().toPoint());
    };
    const auto confirm = [&onPage] {
        return qobject_cast<QAbstractButton*>(onPage(QStringLiteral("table-move-accept")));
    };
    const auto explanation = [&onPage] {
        auto* label = qobject_cast<QLabel*>(onPage(QStringLiteral("table-move-explanation")));
        return label ? label->text() : QString();
    };
    tapTable(tableNamed("M2"));
    ASSERT_EVENTUALLY(confirm() && confirm()->isEnabled());
    // A zone chip shows its whole name without stretching across the row.
    auto* zone = qobject_cast<QAbstractButton*>(onPage(QStringLiteral("table-move-room-salon")));
    ASSERT_TRUE(zone);
    EXPECT_EQ(zone->text(), zone->accessibleName());
    EXPECT_LT(zone->width(), zone->fontMetrics().horizontalAdvance(zone->accessibleName()) + 64);
    EXPECT_EQ(confirm()->text(), QStringLiteral("Siguiente"));
    EXPECT_THAT(explanation().toStdString(), testing::StartsWith("Paso 1 de 2 · M2"));
    QTest::mouseClick(confirm(), Qt::LeftButton);

    // The destination: M2 is now the account's own table.
    ASSERT_EVENTUALLY(explanation().startsWith(QStringLiteral("Toca la mesa")));
    ASSERT_TRUE(confirm());
    EXPECT_EQ(confirm()->text(), QStringLiteral("Elige la mesa"));
    EXPECT_FALSE(confirm()->isEnabled());
    tapTable(tableNamed("M5"));
    ASSERT_EVENTUALLY(confirm() && confirm()->isEnabled());
    EXPECT_EQ(confirm()->text(), QStringLiteral("Cambiar a M5"));
    QTest::mouseClick(confirm(), Qt::LeftButton);
    ASSERT_EVENTUALLY(sql::text(db, "SELECT tableId FROM orders WHERE id = 'o1'") == tableNamed("M5"));
    EXPECT_EQ(app->state().feedback().text, QStringLiteral("Cuenta cambiada a M5."));
}

TEST_F(PosAppTest, TheFixedActionsOpenTheCatalogueWhoseEntryRunsOnceItHasGone) {
    test::awaitTask(
        store->setup(QStringLiteral("Bar Luna"), QStringLiteral("Olga"), QStringLiteral("135790")));
    test::signIn(*store, StaffOperations(*store).employees().first().id);
    TerminalAccess::instance().set(store->accessKey());
    startMainFlow(app->state().reload(), QString());
    ASSERT_EVENTUALLY_WITHIN(ui.shown(QStringLiteral("main-frame")), 20000);
    const auto catalogueOnTop = [this] {
        const std::optional<Route> top = window.navigator()->top();
        return top && top->name == QStringLiteral("utilities") &&
               ui.shown(QStringLiteral("utilities-dialog"));
    };
    ASSERT_EVENTUALLY(ui.shown(QStringLiteral("fixed-button-Acciones")));
    click(QStringLiteral("fixed-button-Acciones"));
    ASSERT_EVENTUALLY(catalogueOnTop());
    EXPECT_EQ(ui.find<QLabel>(QStringLiteral("utilities-title"))->text(), QStringLiteral("Documentos"));
    // Tapped again it stays the one open; "Volver" closes it.
    click(QStringLiteral("fixed-button-Acciones"));
    QTest::qWait(50);
    EXPECT_EQ(window.navigator()->routeCount(), 2);
    click(QStringLiteral("utilities-back"));
    ASSERT_EVENTUALLY(window.navigator()->routeCount() == 1);

    // An entry that opens a page of the terminal runs once the catalogue has left the stack.
    click(QStringLiteral("fixed-button-Acciones"));
    ASSERT_EVENTUALLY(catalogueOnTop());
    ui.find<QAbstractButton>(QStringLiteral("utilities-section-Servicio"))->click();
    ui.find<QAbstractButton>(QStringLiteral("utility-Marcar agotado"))->click();
    ASSERT_EVENTUALLY(ui.shown(QStringLiteral("replenishment-page")));
    EXPECT_FALSE(ui.find(QStringLiteral("utilities-dialog")));

    // Another fixed button closes the page and the catalogue in its way.
    click(QStringLiteral("fixed-button-Acciones"));
    ASSERT_EVENTUALLY(catalogueOnTop());
    EXPECT_EQ(window.navigator()->routeCount(), 2) << "the page under it was closed first";
    click(QStringLiteral("fixed-button-Salón"));
    ASSERT_EVENTUALLY(window.navigator()->routeCount() == 1);
    // The button's flow waits a frame after the last close before it goes to its section.
    QTest::qWait(100);

    // The sale's own "Acciones" opens the same catalogue.
    startMainFlow(app->state().goSection(PosAppState::venta), QString());
    ASSERT_EVENTUALLY(ui.shown(QStringLiteral("sale-utilities")));
    click(QStringLiteral("sale-utilities"));
    ASSERT_EVENTUALLY(catalogueOnTop());
}
