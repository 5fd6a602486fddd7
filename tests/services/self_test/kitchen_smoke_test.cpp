/*
 * Runs the kitchen checks on a store that setUp has prepared, then compares the keys written and
 * their values. The report keeps its keys in the order of writing, so keysAfterRun shows both
 * which checks ran and in what order. setUp is not GoogleTest's SetUp: each test calls it by hand,
 * before keysAfterRun, to choose its argument.
 */
#include "data/cash/cash_operations.h"
#include "data/staff/staff_operations.h"
#include "data/store/pos_store.h"
#include "data/store/pos_store_internal.h"
#include "services/self_test/kitchen_smoke.h"
#include "support/await_task.h"
#include "support/store_fixture.h"
#include "support/temp_database.h"

#include <gmock/gmock.h>

using namespace norvan;

namespace {

class KitchenSmokeTest : public ::testing::Test {
protected:
    // The owner signed in and a cash shift open, as the remote management run leaves the store.
    void setUp(bool examples) {
        test::awaitTask(store->setup(QStringLiteral("Bar FICTICIO remoto"), QStringLiteral("Dueña Ficticia"),
                                     QStringLiteral("473052"), examples));
        // Straight after the set-up the owner is taken to be the first employee listed, and signs
        // in with the PIN given above.
        const QString owner = StaffOperations(*store).employees().first().id;
        test::awaitTask(store->login(owner, QStringLiteral("473052")));
        CashOperations(*store).openShift(1000);
    }
    std::vector<std::string> keysAfterRun() {
        test::awaitTask(kitchenSmoke(*store, report));
        std::vector<std::string> keys;
        for (auto it = report.begin(); it != report.end(); ++it)
            keys.push_back(it.key());
        return keys;
    }

    test::TempDatabase temp;
    // Declared after the temporary database, so it opens once the path exists and is destroyed
    // before the folder goes.
    std::unique_ptr<PosStore> store = PosStore::open(temp.path());
    SelfTestReport report = SelfTestReport::object();
};

} // namespace

TEST_F(KitchenSmokeTest, EveryCheckHoldsOnASoundStoreInItsOrder) {
    setUp(true);
    EXPECT_THAT(keysAfterRun(),
                ::testing::ElementsAre("kitchenReceivesSentOrders", "kitchenReadyAndWaiterAlert",
                                       "kitchenNeverChangesReceipts", "serviceNotesIdempotent",
                                       "serviceNotesNeverCollectOrCharge", "servicePushQueueExcludesText"));
    for (auto it = report.begin(); it != report.end(); ++it)
        EXPECT_EQ(it.value(), true) << it.key();
}

TEST_F(KitchenSmokeTest, AKitchenWithoutTicketWritesOnlyItsFirstCheck) {
    setUp(false);
    // A product printed on the ticket printer: no kitchen screen sees it.
    test::addProduct(internal(*store).database(), QStringLiteral("p"));
    internal(*store).database().exec(
        "UPDATE products SET prices = '{\"barra\": 150}', destination = 'ticket' WHERE id = 'p'");
    // The first check comes out false and the group stops there: the five other keys are absent,
    // not false.
    EXPECT_THAT(keysAfterRun(), ::testing::ElementsAre("kitchenReceivesSentOrders"));
    EXPECT_EQ(report["kitchenReceivesSentOrders"], false);
}
