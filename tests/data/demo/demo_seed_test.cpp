#include "data/demo/demo_seed.h"

#include "data/staff/staff_operations.h"
#include "data/store/pos_store.h"
#include "data/store/pos_store_internal.h"
#include "data/store/sql.h"
#include "support/await_task.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gmock/gmock.h>

using namespace norvan;

// The demo is built by the ordinary operations, so this also runs a sale, a split, a refund, a
// handover, equal parts, a write-off and a Z on each of three days.
TEST(DemoSeed, BuildsASealedDemoWithThreeClosedDaysInAFolderOfItsOwn) {
    const QString first = test::awaitTask(seedServiceDemo());
    const QString second = test::awaitTask(seedServiceDemo());
    const auto removeFolders = qScopeGuard([&] {
        QDir(QFileInfo(first).path()).removeRecursively();
        QDir(QFileInfo(second).path()).removeRecursively();
    });
    EXPECT_NE(QFileInfo(first).path(), QFileInfo(second).path());
    EXPECT_TRUE(QFileInfo(first)
                    .path()
                    .section(QLatin1Char('/'), -1)
                    .startsWith(QStringLiteral("Norvan-servicio-ficticio-")));

    auto store = PosStore::open(first);
    EXPECT_TRUE(store->session().publicDemo);
    EXPECT_TRUE(store->session().inTraining());
    EXPECT_EQ(store->setting(QStringLiteral("autoLockSeconds")), QStringLiteral("0"));
    const QList<Employee> staff = StaffOperations(*store).employees(true);
    ASSERT_EQ(staff.size(), 1);
    EXPECT_EQ(staff.first().role, StaffRole::owner);
    SQLite::Database& db = internal(*store).database();
    QStringList days;
    for (const Row& row :
         sql::rows(db, "SELECT dateKey FROM businessDays WHERE closedAt IS NOT NULL ORDER BY dateKey"))
        days.append(rowText(row, "dateKey"));
    EXPECT_EQ(days, (QStringList{QStringLiteral("2026-10-03"), QStringLiteral("2026-10-04"),
                                 QStringLiteral("2026-10-05")}));
    EXPECT_EQ(sql::integer(db, "SELECT COUNT(*) FROM businessDays WHERE closedAt IS NULL"), 1);
    EXPECT_EQ(sql::integer(db, "SELECT COUNT(*) FROM shifts WHERE closedAt IS NULL"), 1)
        << "the visitor finds the cash open";
    EXPECT_EQ(sql::integer(db, "SELECT COUNT(*) FROM printJobs WHERE status = 'pending'"), 0);
    // Every payment of a closed day carries a time of that day.
    EXPECT_EQ(sql::integer(db, "SELECT COUNT(*) FROM payments WHERE substr(at, 1, 10) NOT IN "
                               "('2026-10-03', '2026-10-04', '2026-10-05')"),
              0);
    EXPECT_EQ(sql::integer(db, "SELECT COUNT(*) FROM dayClosures"), 3);
    EXPECT_EQ(sql::integer(db, "SELECT COUNT(*) FROM refunds"), 3);
    // Each shift opens on the last count, so no opening adjustment greets the visitor.
    EXPECT_EQ(sql::integer(db, "SELECT COUNT(*) FROM cashMoves WHERE reason LIKE 'Ajuste de apertura%'"), 0);
    store->close();
}

// Leaving a demo deletes its own folder and nothing that only looks like one.
TEST(DemoSeed, OnlyADemosOwnTemporaryFolderIsRemoved) {
    QTemporaryDir elsewhere;
    const QString lookalike = elsewhere.filePath(QStringLiteral("Norvan-servicio-ficticio-abc123"));
    ASSERT_TRUE(QDir().mkpath(lookalike));
    const QString plainTemp = QDir::temp().filePath(QStringLiteral("norvan-otra-XXXXXX"));
    QTemporaryDir other(plainTemp);
    ASSERT_TRUE(other.isValid());
    const QString bare = QDir::temp().filePath(QStringLiteral("Norvan-servicio-ficticio-"));
    for (const QString& folder : {lookalike, other.path(), bare, QDir::tempPath()}) {
        SCOPED_TRACE(folder.toStdString());
        EXPECT_FALSE(removeDemoFolder(folder + QStringLiteral("/pos.sqlite")));
    }
    EXPECT_TRUE(QFileInfo::exists(lookalike));
    EXPECT_TRUE(QFileInfo::exists(other.path()));

    const QString demo = test::awaitTask(seedServiceDemo());
    EXPECT_TRUE(removeDemoFolder(demo));
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(demo).path()));
}
