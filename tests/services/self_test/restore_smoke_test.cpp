/*
 * Runs the restore and staff checks on a store that already has a paid sale, a closed day and a
 * backup file. The group replaces the store behind the fixture's pointer, so everything checked
 * afterwards is read through that pointer again. The success test looks at the reopened database
 * and at what the group left in it for the printing checks; the failure test removes the backup
 * and looks at what is cleaned up.
 */
#include "data/cash/cash_operations.h"
#include "data/catalogue/catalogue_operations.h"
#include "data/sale/payment_operations.h"
#include "data/staff/staff_operations.h"
#include "data/store/pos_store.h"
#include "services/self_test/restore_smoke.h"
#include "support/await_task.h"

#include <QFile>
#include <QTemporaryDir>
#include <gmock/gmock.h>

using namespace norvan;

namespace {

const QString kRestoreTestPin = QStringLiteral("473052");

// The probe as the day's checks leave it: set up with the example catalogue, a sale paid, the day
// closed with a Z, the verified copy "backup.sqlite" beside it and the owner signed in.
class RestoreSmokeTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        probe = PosStore::open(folder.filePath(QStringLiteral("probe.sqlite")));
        test::awaitTask(probe->setup(QStringLiteral("Prueba técnica temporal"),
                                     QStringLiteral("Dueña ficticia"), kRestoreTestPin, true));
        run.fixtures.ownerId = StaffOperations(*probe).employees().first().id;
        test::awaitTask(probe->login(run.fixtures.ownerId, kRestoreTestPin));
        CatalogueOperations catalogue(*probe);
        const Product product = catalogue.products().first();
        run.fixtures.productId = product.id;
        // A product without a "barra" price gives 0 here instead of failing.
        run.fixtures.productBarraCents = product.prices.value("barra", qint64(0));
        run.fixtures.productVat = product.vat;
        run.fixtures.familyId = catalogue.families().first().id;

        CashOperations cash(*probe);
        cash.openShift(1000);
        PosStore::OpenOrderRequest request;
        request.firstProductId = product.id;
        const QString orderId = probe->openOrder(request);
        const qint64 total = probe->order(orderId)->total();
        // A failed assertion leaves SetUp at once, so the day is not closed, no backup is written
        // and the test body does not run.
        ASSERT_TRUE(PaymentOperations(*probe).pay(orderId, QStringLiteral("day-sale"), total, 0, total));
        // The expected cash is read after the payment, so the counted amount follows the store's
        // own figure and not a sum fixed in the test.
        cash.closeDay({{1, cash.expectedCash()}}, QStringLiteral("day-z"));
        // Has to come last: the copy must already contain the sale and the Z, since the group
        // restores from it.
        probe->backup(folder.filePath(QStringLiteral("backup.sqlite")));
    }

    std::vector<std::string> keys() const {
        std::vector<std::string> written;
        for (auto it = report.begin(); it != report.end(); ++it)
            written.push_back(it.key());
        return written;
    }

    QTemporaryDir folder;
    std::unique_ptr<PosStore> probe;
    SelfTestReport report = SelfTestReport::object();
    // Declared after the store and the report, which the group changes through it; the test sees a
    // replaced store in the fixture's own pointer.
    SelfTestRun run{report, folder.path(), probe, {}};
};

} // namespace

TEST_F(RestoreSmokeTest, EveryCheckHoldsInItsOrderAndTheProbeIsReopened) {
    // Kept only to compare addresses. The group replaces the store, so this pointer must not be
    // dereferenced after the run.
    const PosStore* before = probe.get();
    test::awaitTask(restoreAndStaffSmoke(run));

    EXPECT_THAT(keys(),
                ::testing::ElementsAre("initialRestoreRequiresPin", "initialRestoreKeepsDocuments",
                                       "restoredWithoutLoss", "serviceAccessRestricted",
                                       "discountAfterRemoval", "linkedSupplementCount", "accountNotesFrozen",
                                       "reportAfterImport", "catalogueImportIdempotent", "catalogueVariants",
                                       "importBackupVerified", "designerAtomicRollback", "designerAtomicSave",
                                       "floorLayoutAtomic", "tableDefaultTariff", "waiterSaleTariff"));
    for (auto it = report.begin(); it != report.end(); ++it)
        EXPECT_EQ(it.value(), true) << it.key();

    // The probe is the reopened database, left as the printing checks expect it.
    ASSERT_TRUE(probe && probe->isOpen());
    EXPECT_NE(probe.get(), before);
    EXPECT_EQ(probe->setting(QStringLiteral("businessName")), QStringLiteral("Prueba técnica temporal"));
    ASSERT_TRUE(probe->session().actor);
    EXPECT_EQ(probe->session().actor->id, run.fixtures.ownerId);
    // SetUp closed the day, so the shift found open here was opened during the group.
    EXPECT_TRUE(CashOperations(*probe).shift());
    bool waiterFound = false;
    // SetUp adds no waiter and leaves waiterId unset, so both the employee and the id come from
    // the group. One match anywhere in the list is enough, and role and name have to fit as well.
    for (const Employee& employee : StaffOperations(*probe).employees())
        waiterFound =
            waiterFound || (employee.id == run.fixtures.waiterId && employee.role == StaffRole::waiter &&
                            employee.name == QStringLiteral("Camarera ficticia"));
    EXPECT_TRUE(waiterFound);
    bool noteReceiptFound = false;
    for (const Receipt& receipt : probe->receipts())
        noteReceiptFound = noteReceiptFound || receipt.id == run.fixtures.noteReceiptId;
    EXPECT_TRUE(noteReceiptFound);

    // The other stores of the group are closed.
    EXPECT_FALSE(QFile::exists(folder.filePath(QStringLiteral("first-install.sqlite-wal"))));
}

// Without the backup file the group fails before its first check, so the report stays empty. The
// first-install store must be closed on that path, while the probe stays open because the group
// has not yet replaced it.
TEST_F(RestoreSmokeTest, AFailedPreparationClosesTheFirstInstallStoreAndPassesOn) {
    QFile::remove(folder.filePath(QStringLiteral("backup.sqlite")));
    EXPECT_ANY_THROW(test::awaitTask(restoreAndStaffSmoke(run)));
    EXPECT_TRUE(report.empty());
    EXPECT_FALSE(QFile::exists(folder.filePath(QStringLiteral("first-install.sqlite-wal"))));
    // The probe itself is the runner's to close.
    EXPECT_TRUE(probe->isOpen());
}
