/*
 * Runs the replenishment and staff entries against a scripted context, which records the pages,
 * sheets, reloads and failures they ask for.
 */
#include "data/staff/staff_operations.h"
#include "presentation/prompts/scripted_prompts.h"
#include "presentation/staff/staff_entries.h"
#include "presentation/stock/stock_entries.h"
#include "support/await_task.h"
#include "support/scripted_main_context.h"
#include "support/store_fixture.h"
#include "support/temp_database.h"

#include <gtest/gtest.h>

using namespace norvan;

namespace {

// Features reach the main screen through the context alone: a scripted one drives them.
class MainContextTest : public testing::Test {
protected:
    void SetUp() override {
        store = PosStore::open(temp.path());
        test::awaitTask(
            store->setup(QStringLiteral("Bar Luna"), QStringLiteral("Olga"), QStringLiteral("135790")));
        // Setup has just created the first employee, whose id is needed to sign in.
        test::signIn(*store, StaffOperations(*store).employees().first().id);
    }

    // Declared before the store, so it is destroyed after it: the database file outlives the store
    // that has it open.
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

    // One flag is raised at a time and lowered before the next, so each must refuse by itself.
    // Busy is tried with both entries, locked with the panel and exiting with the page.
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
    // A refused entry does nothing and reports no failure.
    EXPECT_TRUE(context.failures.isEmpty());
}

} // namespace
