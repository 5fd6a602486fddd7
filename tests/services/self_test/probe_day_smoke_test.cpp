/*
 * Runs the day's checks of the self-test on a store that has been opened but not set up. The
 * checks write their results into the report and fill the run's fixtures as they go. The test then
 * pins the order and value of the entries, and the state that later groups start from: owner
 * signed in, product data recorded, backup file present.
 */
#include "data/handheld/pda_operations.h"
#include "data/store/pos_store.h"
#include "services/self_test/probe_day_smoke.h"
#include "support/await_task.h"
#include "support/temp_database.h"

#include <QFile>
#include <gmock/gmock.h>

using namespace norvan;

namespace {

class ProbeDaySmokeTest : public ::testing::Test {
protected:
    std::vector<std::string> keysAfterRun(const QString& webHost) {
        test::awaitTask(probeDaySmoke(run, webHost));
        std::vector<std::string> keys;
        for (auto it = report.begin(); it != report.end(); ++it)
            keys.push_back(it.key());
        return keys;
    }

    test::TempDatabase temp;
    SelfTestReport report = SelfTestReport::object();
    // Opened empty, as the runner leaves it.
    std::unique_ptr<PosStore> probe = PosStore::open(temp.filePath(QStringLiteral("probe.sqlite")));
    // No fixtures are passed in, so the ids and amounts checked after the run were put there by
    // the group itself. Has to follow the report and the store it is built from.
    SelfTestRun run{report, temp.dir(), probe};
};

} // namespace

TEST_F(ProbeDaySmokeTest, EveryCheckHoldsInItsOrderAndTheProbeIsLeftForTheNextGroups) {
    EXPECT_THAT(keysAfterRun(QStringLiteral("web.vantela.test")),
                ::testing::ElementsAre(
                    "serverAutomaticStartupWithoutLogin", "platformAdditiveSchema",
                    "protectedPlatformIdentity", "platformQrPinned", "transactionalCheckout",
                    "compensatingRefund", "unitDivision", "shiftHandover", "stockReservedOnOrder",
                    "stockCancellationReturnsUnsent", "modifierIncluded", "heldCourse", "marchCourse",
                    "invitationDocument", "timeClock", "cashReports", "closedRecordsImmutable",
                    "sqliteIntegrity", "verifiedBackup", "reportMatchesZ"));
    for (auto it = report.begin(); it != report.end(); ++it)
        EXPECT_EQ(it.value(), true) << it.key();

    ASSERT_TRUE(probe->session().actor.has_value());
    EXPECT_EQ(probe->session().actor->id, run.fixtures.ownerId);
    EXPECT_FALSE(run.fixtures.productId.isEmpty());
    EXPECT_GT(run.fixtures.productBarraCents, 0);
    EXPECT_GT(run.fixtures.productVat, 0);
    EXPECT_FALSE(run.fixtures.familyId.isEmpty());
    EXPECT_TRUE(QFile::exists(temp.filePath(QStringLiteral("backup.sqlite"))));
    // The automatic start is switched off again and its saved address forgotten.
    const Json startup = PdaOperations(*probe).pdaStartupSettings();
    // A missing key would give a null Json, which equals neither false nor an empty string, so
    // both settings have to be present.
    EXPECT_EQ(startup.value("enabled", Json()), false);
    EXPECT_EQ(startup.value("address", Json()), "");
}
