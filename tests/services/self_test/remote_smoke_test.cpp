/*
 * Runs the remote catalogue and kitchen checks, which receive a database path instead of an open
 * store and therefore open and close their own. One test pins the full report in order; the other
 * makes the preparation fail and expects the exception to reach the caller. Both end by checking
 * that the database was closed.
 */
#include "data/store/pos_store.h"
#include "services/self_test/remote_smoke.h"
#include "support/await_task.h"
#include "support/temp_database.h"

#include <gmock/gmock.h>

using namespace norvan;

TEST(RemoteSmoke, EveryRemoteAndKitchenCheckHoldsInItsOrderAndTheStoreIsClosed) {
    test::TempDatabase temp;
    const QString path = temp.filePath(QStringLiteral("remote-ficticio.sqlite"));
    SelfTestReport report = SelfTestReport::object();
    test::awaitTask(remoteCatalogueSmoke(path, report));
    std::vector<std::string> keys;
    for (auto it = report.begin(); it != report.end(); ++it) {
        keys.push_back(it.key());
        EXPECT_EQ(it.value(), true) << it.key();
    }
    EXPECT_THAT(keys,
                ::testing::ElementsAre("remoteCatalogueAtomic", "remoteCatalogueIdempotent",
                                       "remoteCataloguePreservesHistory", "remoteStaffPinStaysLocal",
                                       "remoteTimeAppendOnly", "remoteDesignsPreserveDocuments",
                                       "webProvisionalMatchesX", "guidedUpdateWithVerifiedBackup",
                                       "guidedUpdatePreservesDocuments", "guidedUpdateRejectsChangedFile",
                                       "kitchenReceivesSentOrders", "kitchenReadyAndWaiterAlert",
                                       "kitchenNeverChangesReceipts", "serviceNotesIdempotent",
                                       "serviceNotesNeverCollectOrCharge", "servicePushQueueExcludesText"));
    // Closed: nothing holds the file's log open.
    EXPECT_FALSE(QFile::exists(path + QStringLiteral("-wal")));
}

TEST(RemoteSmoke, AFailureClosesTheStoreAndPassesOn) {
    test::TempDatabase temp;
    const QString path = temp.filePath(QStringLiteral("remote-ficticio.sqlite"));
    // A store already set up refuses the set-up.
    auto store = PosStore::open(path);
    test::awaitTask(store->setup(QStringLiteral("Otro"), QStringLiteral("Otra"), QStringLiteral("135790")));
    // Closed first, so that a -wal file found at the end can only come from the group's own store.
    store->close();
    SelfTestReport report = SelfTestReport::object();
    EXPECT_ANY_THROW(test::awaitTask(remoteCatalogueSmoke(path, report)));
    // The refused set-up comes before the first check, so no entry may have been written.
    EXPECT_TRUE(report.empty());
    EXPECT_FALSE(QFile::exists(path + QStringLiteral("-wal")));
}
