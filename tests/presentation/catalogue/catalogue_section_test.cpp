/*
 * Drives the whole terminal window by widget name, from the articles section and the sale screen
 * into the tariff and modifier dialogs. The fixture sets up a store, signs in and passes on the
 * access key before it makes the app, then starts the main flow and waits for the main frame. The
 * interface changes asynchronously, so each test clicks, waits until the expected widget is there
 * and only then goes on. Where a page reloads on leaving, the wait also covers the state being
 * busy.
 */
#include "presentation/main/pos_app.h"

#include "data/staff/staff_operations.h"
#include "data/store/pos_store.h"
#include "presentation/catalogue/catalogue_config_dialog.h"
#include "presentation/catalogue/tariff_rule_dialog.h"
#include "presentation/shell/main_flow.h"
#include "presentation/shell/terminal_access.h"
#include "presentation/window/terminal_window.h"
#include "support/await_task.h"
#include "support/eventually.h"
#include "support/silent_host.h"
#include "support/store_fixture.h"
#include "support/temp_database.h"
#include "support/terminal_app.h"
#include "support/window_probe.h"

#include <QAbstractButton>
#include <QRegularExpression>
#include <gmock/gmock.h>

using namespace norvan;

namespace {

// The whole terminal with the owner signed in on "Artículos".
class CatalogueSectionTest : public testing::Test, protected test::TerminalApp {
protected:
    void SetUp() override {
        // The store has to be set up first: the sign-in needs an employee from it, and the access
        // key is read from it after that.
        test::awaitTask(
            store->setup(QStringLiteral("Bar Luna"), QStringLiteral("Olga"), QStringLiteral("135790")));
        test::signIn(*store, StaffOperations(*store).employees().first().id);
        TerminalAccess::instance().set(store->accessKey());
        makeApp();
        window.resize(1280, 800);
        window.show();
        startMainFlow(app->state().reload(), QString());
        // The first frame gets 20 seconds, since the window, the state and the first reload all
        // have to be ready.
        ASSERT_EVENTUALLY_WITHIN(ui.shown(QStringLiteral("main-frame")), 20000);
    }
    void TearDown() override { closeApp(); }
    void openArticles() {
        startMainFlow(app->state().goSection(QStringLiteral("Artículos")), QString());
        // Being shown is not enough: the section may still be loading, so the wait also asks for a
        // state that is not busy before a test clicks.
        ASSERT_EVENTUALLY(ui.shown(QStringLiteral("catalogue-section")) && !app->state().busy());
    }
};

} // namespace

TEST_F(CatalogueSectionTest, ARuleSetOnTheTariffsPageShowsInItsSummary) {
    openArticles();
    EXPECT_TRUE(ui.shown(QStringLiteral("import-other-pos")));
    ui.click(QStringLiteral("catalogue-tariffs"));
    ASSERT_EVENTUALLY(ui.shown(QStringLiteral("tariffs-page")));
    ui.click(QStringLiteral("tariff-rule-terraza"));
    ASSERT_EVENTUALLY(ui.shown(QStringLiteral("tariffRuleDialog")));
    // Choosing euros comes before the quick amount, which is the 0,20 that the summary later shows
    // as "Barra + 0,20 €".
    ui.click(QStringLiteral("tariff-rule-euros"));
    ui.click(QStringLiteral("tariff-rule-quick-0,20"));
    ASSERT_EVENTUALLY(ui.shown(QStringLiteral("tariff-rule-preview")));
    ui.click(QStringLiteral("tariff-rule-save"));
    // The dialog's closing and the new summary are awaited together, so a summary that is updated
    // a little after the dialog goes does not fail the test.
    ASSERT_EVENTUALLY(!ui.shown(QStringLiteral("tariffRuleDialog")) &&
                      ui.text(QStringLiteral("tariff-summary-terraza")) ==
                          QStringLiteral("Activa · precio por regla: Barra + 0,20 €"));

    ui.click(QStringLiteral("tariffs-back"));
    // Here the page must be gone from the window, not just hidden, and the state at rest.
    ASSERT_EVENTUALLY(!ui.find(QStringLiteral("tariffs-page")) && !app->state().busy());
}

TEST_F(CatalogueSectionTest, ModifierGroupsAreChosenThenEdited) {
    openArticles();
    ui.click(QStringLiteral("catalogue-modifiers"));
    ASSERT_EVENTUALLY(ui.shown(QStringLiteral("promptOption0")));
    EXPECT_EQ(ui.find<QAbstractButton>(QStringLiteral("promptOption0"))->text(),
              QStringLiteral("Crear nueva opción"));
    ui.click(QStringLiteral("promptOption0"));
    ASSERT_EVENTUALLY(ui.shown(QStringLiteral("catalogueConfigDialog")));
    // A new record has nothing stored to archive, so the button must not exist at all.
    EXPECT_FALSE(ui.find(QStringLiteral("config-archive")));
    ui.click(QStringLiteral("config-add-option"));
    ASSERT_EVENTUALLY(ui.shown(QStringLiteral("priceOptionDialog")));
    EXPECT_TRUE(ui.find(QStringLiteral("price-salon")));
}

TEST_F(CatalogueSectionTest, NamesAndColoursOnTheSaleScreenOpenTheTariffsPageAndReloadAfter) {
    startMainFlow(app->state().goSection(QStringLiteral("Venta")), QString());
    ASSERT_EVENTUALLY(ui.shown(QStringLiteral("quick-tariff")) && !app->state().busy());
    // The tile's list of big rows: the tariffs, then the editor's entry.
    const auto option = [&](const QString& text) -> QAbstractButton* {
        // Rows are matched by their text because their numbers depend on how many tariffs come
        // before them. Hidden rows are skipped, so one that is no longer on show is not clicked.
        for (QAbstractButton* row :
             ui.all<QAbstractButton>(QRegularExpression(QStringLiteral("^promptOption"))))
            if (row->isVisible() && row->text() == text)
                return row;
        return nullptr;
    };
    ui.click(QStringLiteral("quick-tariff"));
    ASSERT_EVENTUALLY(option(QStringLiteral("Nombres y colores…")));
    option(QStringLiteral("Nombres y colores…"))->click();
    ASSERT_EVENTUALLY(ui.shown(QStringLiteral("tariffs-page")));
    ui.click(QStringLiteral("tariff-edit-terraza"));
    ASSERT_EVENTUALLY(ui.shown(QStringLiteral("catalogueConfigDialog")));
    ui.type(QStringLiteral("config-name"), QStringLiteral("Patio"));
    ui.click(QStringLiteral("config-save"));
    ASSERT_EVENTUALLY(!ui.shown(QStringLiteral("catalogueConfigDialog")));

    ui.click(QStringLiteral("tariffs-back"));
    ASSERT_EVENTUALLY(!ui.find(QStringLiteral("tariffs-page")) && !app->state().busy());
    // The sale screen's list names the tariff as saved, once the screen read it again, without
    // another visit to the section.
    ASSERT_EVENTUALLY(std::any_of(app->state().data().tariffs.cbegin(), app->state().data().tariffs.cend(),
                                  [](const Json& tariff) { return tariff.value("name", "") == "Patio"; }));
    // The tile is looked up afresh, since the screen has been read again. The lambda runs on each
    // attempt of the wait and leaves the pointer in the outer variable; if several tiles qualify,
    // the last one is used.
    QAbstractButton* tile = nullptr;
    ASSERT_EVENTUALLY([&] {
        for (QAbstractButton* each : ui.all<QAbstractButton>(QStringLiteral("quick-tariff")))
            if (each->isVisible() && each->isEnabled())
                tile = each;
        return tile != nullptr;
    }());
    tile->click();
    // Opening the list again checks the visible row as well as the data behind it.
    ASSERT_EVENTUALLY(option(QStringLiteral("Patio")));
}
