#include "data/catalogue/catalogue_operations.h"
#include "data/staff/staff_operations.h"
#include "presentation/catalogue/catalogue_entries.h"
#include "presentation/prompts/scripted_prompts.h"
#include "presentation/staff/staff_entries.h"
#include "presentation/stock/stock_entries.h"
#include "support/await_task.h"
#include "support/scripted_main_context.h"
#include "support/store_fixture.h"
#include "support/temp_database.h"

#include <gtest/gtest.h>

using namespace norvan;
using test::awaitTask;

namespace {

// Features reach the main screen through the context alone: a scripted one drives them.
class MainContextTest : public testing::Test {
protected:
    void SetUp() override {
        store = PosStore::open(temp.path());
        test::awaitTask(
            store->setup(QStringLiteral("Bar Luna"), QStringLiteral("Olga"), QStringLiteral("135790")));
        test::signIn(*store, StaffOperations(*store).employees().first().id);
    }

    test::TempDatabase temp;
    std::unique_ptr<PosStore> store;
    ScriptedPrompts prompts;
};

TEST_F(MainContextTest, FeaturesOpenTheirPagesAndSheetsOnlyWhileTheScreenIsFree) {
    test::ScriptedMainContext context(*store, prompts);
    test::awaitTask(openReplenishment(context));
    test::awaitTask(openStaffPanel(context));
    EXPECT_EQ(context.pages, QStringList{QStringLiteral("replenishment-page")});
    EXPECT_EQ(context.sheets, QStringList{QStringLiteral("staff-panel")});
    // The page's close and the panel's both read the data again.
    EXPECT_EQ(context.reloads, 2);

    context.isBusy = true;
    test::awaitTask(openReplenishment(context));
    test::awaitTask(openStaffPanel(context));
    context.isBusy = false;
    context.isLocked = true;
    test::awaitTask(openStaffPanel(context));
    context.isLocked = false;
    context.isExiting = true;
    test::awaitTask(openReplenishment(context));
    EXPECT_EQ(context.pages.size(), 1);
    EXPECT_EQ(context.sheets.size(), 1);
    EXPECT_TRUE(context.failures.isEmpty());
}

TEST_F(MainContextTest, TheCatalogueListsTheContextsDataUnderItsFiltersAndArchivesThroughItsAct) {
    CatalogueOperations catalogue(*store);
    const QString family = catalogue.saveCatalogueFamily(QStringLiteral("Copas"), QStringLiteral("barra"), 0);
    const Json prices{{"barra", 700}, {"salon", 800}, {"terraza", 800}};
    catalogue.saveCatalogueProduct(family, QStringLiteral("Gin tonic"), prices, 21);
    catalogue.saveCatalogueProduct(family, QStringLiteral("Vermut"), prices, 21);
    test::ScriptedMainContext context(*store, prompts);
    context.screenData.products = catalogue.products();
    context.features().catalogueFilters.search = QStringLiteral("gin tonic");
    const QList<Product> shown = catalogueVisibleProducts(context).products();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown.first().name, QStringLiteral("Gin tonic"));

    prompts.script(true);
    test::awaitTask(archiveProduct(context, shown.first()));
    EXPECT_EQ(context.acts, 1);
    EXPECT_EQ(context.reloads, 1);
    EXPECT_EQ(catalogue.products().size(), context.screenData.products.size() - 1);

    // No configuration editor on this screen: the family form opens nothing.
    test::awaitTask(familyForm(context));
    QStringList edited;
    context.features().configEditor = [&edited](QString kind, std::optional<Json>) -> QCoro::Task<bool> {
        edited.append(kind);
        co_return true;
    };
    test::awaitTask(familyForm(context));
    EXPECT_EQ(edited, QStringList{QStringLiteral("family")});
    EXPECT_EQ(context.reloads, 2);
    EXPECT_TRUE(context.failures.isEmpty());
}

} // namespace
