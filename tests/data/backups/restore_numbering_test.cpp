/*
 * Checks how document numbers are compared between the running store and a copy, and what a copy's
 * description reports. The highest number for each prefix comes from the stored documents and from
 * a floor kept in the settings. Comparing the two sets of maxima gives the ranges a restore would
 * lose. The store is read through its connection and the copy through its path, and both must
 * agree on the same file.
 */
#include "data/backups/copy_validation.h"
#include "data/backups/restore_numbering.h"
#include "data/documents/document_operations.h"
#include "data/store/pos_store.h"
#include "data/store/pos_store_internal.h"
#include "data/store/schema_sql.h"
#include "data/store/sql.h"
#include "support/schema_files.h"
#include "support/seeds.h"
#include "support/store_fixture.h"
#include "support/temp_database.h"

#include <gmock/gmock.h>

using namespace norvan;

namespace {

using Maxima = QMap<QString, qint64>;

// The floor is a JSON object from prefix to number, stored as one setting, so each call replaces
// the prefixes of the previous one.
void setFloor(PosStore& store, const QString& floor) {
    test::setOption(store, "documentNumberFloor", floor);
}

} // namespace

TEST(RestoreNumbering, GapsNameTheMissingRangeAndTheNextNumber) {
    struct Case {
        Maxima live;
        Maxima copy;
        QStringList gaps; // first…last→next
    };
    // With T at 120 live and 100 in the copy, 101 to 120 are missing and 121 is next. A prefix the
    // copy lacks counts from 0, and gaps come in prefix order, F before T. Numbers are padded to
    // six digits but may grow longer, as 1500000 does. A copy that is level, ahead or has an extra
    // prefix gives no gap.
    const Case cases[] = {
        {{{"T", 120}}, {{"T", 100}}, {"T000101…T000120→T000121"}},
        {{{"T", 7}, {"F", 5}}, {}, {"F000001…F000005→F000006", "T000001…T000007→T000008"}},
        {{{"T", 1500000}}, {{"T", 3}}, {"T000004…T1500000→T1500001"}},
        {{{"T", 100}}, {{"T", 100}, {"Z", 4}}, {}},
        {{{"T", 90}}, {{"T", 100}}, {}},
    };
    for (const Case& c : cases) {
        QStringList seen;
        for (const RestoreGap& gap : RestoreNumbering::gapsBetween(c.live, c.copy))
            seen.append(gap.firstMissing() + QStringLiteral("…") + gap.lastMissing() + QStringLiteral("→") +
                        gap.next());
        EXPECT_EQ(seen, c.gaps);
    }
}

TEST(RestoreNumbering, MaximaReadEveryNumberedTableAndTheFloor) {
    test::TempDatabase temp;
    auto store = PosStore::open(temp.path());
    SQLite::Database& db = internal(*store).database();
    test::addEmployee(db, QStringLiteral("e1"), StaffRole::owner);
    int order = 0;
    // The prefix is what stands before the final digits, so "T26-" is a series apart from "T". The
    // highest T is 99, and a number without digits is ignored.
    for (const char* number : {"T000007", "T26-000100", "T000099", "sin-numero"}) {
        const QString orderId = QStringLiteral("o%1").arg(++order);
        test::addOpenOrder(db, orderId, QStringLiteral("e1"));
        test::ReceiptSeed receipt;
        receipt.id = QStringLiteral("r") + orderId;
        receipt.orderId = orderId;
        receipt.number = QString::fromLatin1(number);
        test::seed(db, receipt);
    }
    setFloor(*store, QStringLiteral(R"({"T": 150, "F": 2})"));
    // The floor lifts T from 99 to 150 and brings in F, which has no document; T26- is not in it
    // and keeps 100.
    const Maxima expected{{"T", 150}, {"T26-", 100}, {"F", 2}};
    EXPECT_EQ(RestoreNumbering(*store).liveMaxima(), expected);
    // Reads the file by path while the store still has it open.
    EXPECT_EQ(RestoreNumbering::copyNumberMaxima(temp.path()), expected);

    // A floor value that is not a whole number raises nothing.
    setFloor(*store, QStringLiteral(R"({"T": "ciento"})"));
    // T falls back to the 99 of its receipts, and F is gone because the new floor no longer names
    // it.
    EXPECT_EQ(RestoreNumbering::copyNumberMaxima(temp.path()), (Maxima{{"T", 99}, {"T26-", 100}}));
}

TEST(CopyDescription, TellsWhatACopyHolds) {
    test::TempDatabase temp;
    {
        // An old file with settings but no documents: the count is 0 and the last numbers and
        // dates are empty optionals, not empty strings.
        auto db = test::createFileAtVersion(temp.path(), 3);
        test::setOption(*db, "businessName", "Bar Luna");
        test::setOption(*db, "trainingMode", "true");
    }
    const CopyDescription old = CopyValidation::describeCopy(temp.path());
    EXPECT_EQ(old.businessName, QStringLiteral("Bar Luna"));
    EXPECT_TRUE(old.isTraining);
    EXPECT_EQ(old.schemaVersion, 3);
    EXPECT_EQ(old.receiptCount, 0);
    EXPECT_FALSE(old.lastReceiptNumber);
    EXPECT_FALSE(old.lastReceiptAt);
    EXPECT_FALSE(old.lastClosureNumber);
    EXPECT_GT(old.sizeBytes, 0);
    EXPECT_EQ(test::openHandlesTo(temp.path()), 0);

    const QString current = temp.filePath(QStringLiteral("actual.sqlite"));
    {
        // The store is closed at the end of the block, before the file is described.
        auto store = PosStore::open(current);
        SQLite::Database& db = internal(*store).database();
        test::addEmployee(db, QStringLiteral("e1"), StaffRole::owner);
        test::addOpenOrder(db, QStringLiteral("o1"), QStringLiteral("e1"));
        test::addOpenOrder(db, QStringLiteral("o2"), QStringLiteral("e1"));
        test::ReceiptSeed receipt;
        receipt.id = QStringLiteral("r1");
        receipt.orderId = QStringLiteral("o1");
        receipt.number = QStringLiteral("T000042");
        receipt.createdAt = QStringLiteral("2026-03-20T10:00:00.000Z");
        test::seed(db, receipt);
    }
    const CopyDescription described = CopyValidation::describeCopy(current);
    EXPECT_EQ(described.schemaVersion, schema::currentVersion);
    EXPECT_EQ(described.activeEmployeeCount, 1);
    // Two orders were added but one receipt, so open orders do not enter this count.
    EXPECT_EQ(described.receiptCount, 1);
    EXPECT_EQ(described.lastReceiptNumber, QStringLiteral("T000042"));
    EXPECT_EQ(described.lastReceiptAt, QStringLiteral("2026-03-20T10:00:00.000Z"));
    EXPECT_FALSE(described.isTraining);
}
