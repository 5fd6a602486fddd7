/*
 * Runs the group of handheld checks in a temporary folder and reads back the report it fills. The
 * first test wants sixteen keys in a fixed order, all true; the second sets up the group's
 * database file beforehand, so the run must throw PosException and leave the report empty. Both
 * end by looking for pda.sqlite-wal: SQLite removes that log when the last connection closes
 * cleanly, so a store left open shows up as a leftover file.
 */
#include "data/store/pos_store.h"
#include "services/self_test/handheld_smoke.h"
#include "support/await_task.h"
#include "support/temp_database.h"

#include <gmock/gmock.h>

using namespace norvan;

namespace {

// The group on its own database in the run's folder; the probe plays no part in it.
void runHandheldGroup(const test::TempDatabase& folder, SelfTestReport& report) {
    std::unique_ptr<PosStore> probe;
    SelfTestRun run{report, folder.dir(), probe};
    test::awaitTask(handheldSmoke(run));
}

} // namespace

TEST(HandheldSmoke, EveryHandheldAndAccessCheckHoldsInItsOrderAndBothStoresAreClosed) {
    test::TempDatabase folder;
    SelfTestReport report = SelfTestReport::object();
    runHandheldGroup(folder, report);
    std::vector<std::string> keys;
    for (auto it = report.begin(); it != report.end(); ++it) {
        keys.push_back(it.key());
        EXPECT_EQ(it.value(), true) << it.key();
    }
    EXPECT_THAT(keys, ::testing::ElementsAre(
                          "pdaIndependentIdempotent", "pdaNotesAndCheckout", "pdaIdempotentRemoval",
                          "optionalTicketNotice", "directDrawerSimulated", "writeOffRecoveredOnce",
                          "writeOffDocumentUnchanged", "localManagerPinlessOptIn",
                          "localManagerPinlessRevoked", "ownerWorksAsManager", "ownerAdministrationWithPin",
                          "optionalRoleLabels", "pdaPinRequiredByDefault", "pdaPinlessExplicitOptIn",
                          "pdaOwnerPinlessIsManager", "pdaPinlessSessionRevoked"));
    // Closed, both connections: nothing holds the file's log open.
    EXPECT_FALSE(QFile::exists(folder.filePath(QStringLiteral("pda.sqlite-wal"))));
}

TEST(HandheldSmoke, AnUnexpectedRefusalClosesTheStoresAndPassesOn) {
    test::TempDatabase folder;
    // A database already set up refuses the set-up.
    auto store = PosStore::open(folder.filePath(QStringLiteral("pda.sqlite")));
    test::awaitTask(store->setup(QStringLiteral("Otro"), QStringLiteral("Otra"), QStringLiteral("135790")));
    // Closed before the group opens the same file, so a log found at the end can only come from
    // the group's own connections.
    store->close();
    SelfTestReport report = SelfTestReport::object();
    EXPECT_THROW(runHandheldGroup(folder, report), PosException);
    // The set-up comes before the first check, so its refusal leaves no key at all.
    EXPECT_TRUE(report.empty());
    EXPECT_FALSE(QFile::exists(folder.filePath(QStringLiteral("pda.sqlite-wal"))));
}
