/*
 * Takes the terminal window from an empty article list to an edited article, using clicks, typing
 * and keys. Set-up creates the bar and its owner, signs in and goes to the article section; the
 * test then adds a family and an article, opens the article from its row and leaves without
 * saving. Flows are started and not awaited, so the code polls for a visible result before it
 * takes the next step.
 */
#include "data/catalogue/catalogue_operations.h"
#include "data/staff/staff_operations.h"
#include "data/store/pos_store.h"
#include "presentation/catalogue/catalogue_article_list.h"
#include "presentation/catalogue/catalogue_article_model.h"
#include "presentation/main/pos_app.h"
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
#include <QPushButton>
#include <QTest>
#include <gmock/gmock.h>

using namespace norvan;

namespace {

// The whole terminal with the owner signed in on "Artículos".
class ProductDialogTest : public testing::Test, protected test::TerminalApp {
protected:
    void SetUp() override {
        // The order matters: setup() creates the staff, signing in needs an employee's id from it,
        // and the access key is handed over before the application is built.
        test::awaitTask(
            store->setup(QStringLiteral("Bar Luna"), QStringLiteral("Olga"), QStringLiteral("135790")));
        test::signIn(*store, StaffOperations(*store).employees().first().id);
        TerminalAccess::instance().set(store->accessKey());
        makeApp();
        window.resize(1280, 800);
        window.show();
        // Returns before the flow has finished, hence the polling. A fatal failure in SetUp skips
        // the test body, but TearDown still runs.
        startMainFlow(app->state().reload(), QString());
        ASSERT_EVENTUALLY_WITHIN(ui.shown(QStringLiteral("main-frame")), 20000);
        startMainFlow(app->state().goSection(QStringLiteral("Artículos")), QString());
        // Being visible is not enough: the state must also have stopped being busy, so that the
        // test does not act during the section change.
        ASSERT_EVENTUALLY(ui.shown(QStringLiteral("catalogue-section")) && !app->state().busy());
    }
    void TearDown() override { closeApp(); }
    // Gives 0 while the list is absent or hidden, so it can be polled at any moment.
    int rows() const {
        auto* list = ui.find<CatalogueArticleList>(QStringLiteral("catalogue-list"));
        return list && list->isVisible() ? list->model()->rowCount() : 0;
    }
};

} // namespace

TEST_F(ProductDialogTest, AFirstFamilyThenAFirstArticleReachTheList) {
    EXPECT_EQ(ui.text(QStringLiteral("catalogue-empty")),
              QStringLiteral("Añade el primer artículo de tu carta."));
    EXPECT_EQ(ui.text(QStringLiteral("catalogue-count")), QStringLiteral("0 de 0 artículos"));

    // Counted beforehand so that the check is for one more family, whatever number the catalogue
    // starts with.
    const qsizetype families = app->state().data().families.size();
    ui.click(QStringLiteral("catalogue-new-family"));
    ASSERT_EVENTUALLY(ui.shown(QStringLiteral("catalogueConfigDialog")));
    ui.type(QStringLiteral("config-name"), QStringLiteral("Vermuts"));
    ui.click(QStringLiteral("config-save"));
    ASSERT_EVENTUALLY(!ui.shown(QStringLiteral("catalogueConfigDialog")) &&
                      app->state().data().families.size() == families + 1);

    ui.click(QStringLiteral("catalogue-new-article"));
    ASSERT_EVENTUALLY(ui.shown(QStringLiteral("productDialog")));
    ui.type(QStringLiteral("product-name"), QStringLiteral("Caña"));
    ui.type(QStringLiteral("product-price-barra"), QStringLiteral("2,20"));
    ui.click(QStringLiteral("product-save"));
    ASSERT_EVENTUALLY(!ui.find(QStringLiteral("productDialog")) && rows() == 1);
    EXPECT_EQ(ui.text(QStringLiteral("catalogue-count")), QStringLiteral("1 de 1 artículo"));
    const QModelIndex row =
        ui.find<CatalogueArticleList>(QStringLiteral("catalogue-list"))->model()->index(0, 0);
    EXPECT_EQ(row.data(CatalogueArticleModel::familyRole).toString(),
              app->state().data().families.first().name + QStringLiteral(" · IVA 10%"));
    EXPECT_THAT(row.data(CatalogueArticleModel::pricesRole).toString().toStdString(),
                testing::HasSubstr("Barra 2,20 €"));

    // The row's pencil opens the browser on it; Escape with a change asks first.
    auto* list = ui.find<CatalogueArticleList>(QStringLiteral("catalogue-list"));
    // The pencil is reached by position: actionRect() gives its area in row 0, and the click goes
    // to the viewport, which receives the mouse events of a scrolling view.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->actionRect(0, CatalogueArticleList::Action::edit).center());
    ASSERT_EVENTUALLY(ui.shown(QStringLiteral("productDialog-") + app->state().data().products.first().id));
    EXPECT_EQ(ui.text(QStringLiteral("product-position")), QStringLiteral("Artículo 1 de 1"));
    // With a single article, both ends of the list are reached at once.
    EXPECT_FALSE(ui.find<QAbstractButton>(QStringLiteral("product-previous"))->isEnabled());
    EXPECT_FALSE(ui.find<QAbstractButton>(QStringLiteral("product-next"))->isEnabled());
    ui.type(QStringLiteral("product-name"), QStringLiteral("Caña doble"));
    // Goes to the window and not to the dialog, so the key has to find its way to the open form.
    QTest::keyClick(&window, Qt::Key_Escape);
    ASSERT_EVENTUALLY(ui.shown(QStringLiteral("productLeaveSheet")));
    // Keeping the work is the main answer and holds the focus; discarding is not.
    auto* keep = ui.find<QPushButton>(QStringLiteral("product-keep-editing"));
    // The pointer is used directly from here on. Focus is polled for, since it can arrive after
    // the sheet is shown.
    ASSERT_TRUE(keep);
    EXPECT_TRUE(keep->property("filled").toBool());
    ASSERT_EVENTUALLY(keep->hasFocus());
    for (const char* other : {"product-discard", "product-save-continue"})
        EXPECT_FALSE(ui.find(QString::fromLatin1(other))->property("filled").toBool()) << other;
    ui.click(QStringLiteral("product-discard"));
    ASSERT_EVENTUALLY(!ui.find(QStringLiteral("productFormSheet")));
    // Read from the application's data, which the discarded name must not have reached.
    EXPECT_EQ(app->state().data().products.first().name, QStringLiteral("Caña"));
}
