#include "data/store/pos_store.h"
#include "domain/pos_exception.h"
#include "services/self_test/local_service_smoke.h"
#include "support/await_task.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <ctime>
#include <gmock/gmock.h>

using namespace norvan;

namespace {

const std::vector<std::string> kLocalServiceKeys{
    "terminalServedWithoutKitchen", "mobileKitchenStillExplicit",
    "linkedQuantityIdempotent",     "linkedQuantityAtomic",
    "localCantWithoutKitchen",      "quickNoteLocalNoKitchen",
    "openingCashAdjustmentOnce",    "previousZUnchangedAfterOpening",
    "simpleCashCountReconciles",    "ongoingBarRoundVisible",
    "barRoundsTimedWithoutKitchen", "ticketRoundTimesOptional",
    "ticketWaiterOptional",         "publicDemoIsolated"};

// The group on a fresh folder of its own, as the run calls it after the handheld checks.
class LocalServiceSmokeTest : public ::testing::Test {
protected:
    void run() {
        SelfTestRun selfTest{report, folder.path(), probe, {}};
        test::awaitTask(localServiceSmoke(selfTest));
    }
    std::vector<std::string> keys() const {
        std::vector<std::string> written;
        for (auto it = report.begin(); it != report.end(); ++it)
            written.push_back(it.key());
        return written;
    }
    void expectEveryCheckTrueInOrder() {
        EXPECT_EQ(keys(), kLocalServiceKeys);
        for (auto it = report.begin(); it != report.end(); ++it)
            EXPECT_EQ(it.value(), true) << it.key();
    }

    QTemporaryDir folder;
    std::unique_ptr<PosStore> probe;
    SelfTestReport report = SelfTestReport::object();
};

// Sets the process's zone for the test's lifetime and puts the previous one back.
class ZoneOverride {
public:
    explicit ZoneOverride(const char* zone)
        : m_previous(qgetenv("TZ")), m_had(qEnvironmentVariableIsSet("TZ")) {
        qputenv("TZ", zone);
        tzset();
    }
    ~ZoneOverride() {
        if (m_had)
            qputenv("TZ", m_previous);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    QByteArray m_previous;
    bool m_had;
};

} // namespace

TEST_F(LocalServiceSmokeTest, EveryCheckHoldsOnSoundStoresInItsOrder) {
    run();
    expectEveryCheckTrueInOrder();
    QStringList databases = QDir(folder.path()).entryList({QStringLiteral("*.sqlite")}, QDir::Files);
    databases.sort();
    EXPECT_EQ(
        databases,
        QStringList({QStringLiteral("bar-rounds.sqlite"), QStringLiteral("cash-notes.sqlite"),
                     QStringLiteral("local-preparation.sqlite"), QStringLiteral("sealed-demo.sqlite")}));
}

// The bar rounds' clock, captions and ticket times are all local: a zone whose day differs from
// UTC's at that hour would show any of them read as UTC.
TEST_F(LocalServiceSmokeTest, BarRoundTimesHoldFarFromUtc) {
    const ZoneOverride zone("Pacific/Kiritimati");
    ASSERT_EQ(QDateTime(QDate(2026, 10, 11), QTime(13, 20, 5)).offsetFromUtc(), 14 * 3600);
    run();
    expectEveryCheckTrueInOrder();
}

TEST_F(LocalServiceSmokeTest, AnUnexpectedRefusalEndsTheGroupWithItsStoreClosed) {
    // A database already set up: the cash count's own set-up refuses.
    const QString taken = QDir(folder.path()).filePath(QStringLiteral("cash-notes.sqlite"));
    {
        std::unique_ptr<PosStore> store = PosStore::open(taken);
        test::awaitTask(
            store->setup(QStringLiteral("Otra caja"), QStringLiteral("Olmo"), QStringLiteral("907183")));
        store->close();
    }
    EXPECT_THROW(run(), PosException);
    EXPECT_EQ(keys(), std::vector<std::string>(kLocalServiceKeys.begin(), kLocalServiceKeys.begin() + 5));
    EXPECT_FALSE(QFile::exists(taken + QStringLiteral("-wal")));
}
