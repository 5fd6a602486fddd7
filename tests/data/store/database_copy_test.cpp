#include "data/store/database_copy.h"
#include "data/store/pos_store.h"
#include "data/store/pos_store_internal.h"
#include "data/store/sql.h"
#include "support/temp_database.h"

#include <QFile>
#include <algorithm>
#include <gmock/gmock.h>

using namespace norvan;

TEST(DatabaseCopy, AFailedCopyLeavesNoFileBehind) {
    test::TempDatabase temp;
    auto store = PosStore::open(temp.path());
    const QString good = temp.filePath(QStringLiteral("buena.sqlite"));
    EXPECT_TRUE(verifiedDatabaseCopy(internal(*store).database(), good));
    EXPECT_TRUE(QFile::exists(good));

    // SQLite refuses to copy from inside a transaction: the half-made file must go.
    const QString failed = temp.filePath(QStringLiteral("fallida.sqlite"));
    sql::Transaction transaction(internal(*store).database(), sql::Transaction::Kind::Immediate);
    EXPECT_THROW(verifiedDatabaseCopy(internal(*store).database(), failed), SQLite::Exception);
    EXPECT_FALSE(QFile::exists(failed));
}

// A stage whose estimate runs out early (the check of a file unlike the one its share was measured
// on) slows the percent down but leaves 100 to the copy that has its name and digest.
TEST(DatabaseCopy, ThePercentReachesAHundredOnlyOnceTheCopyIsDone) {
    test::TempDatabase temp;
    auto store = PosStore::open(temp.path());
    const QString target = temp.filePath(QStringLiteral("copia.sqlite"));
    struct Heard {
        int percent;
        bool done;
    };
    QList<Heard> heard;
    const auto check = [](const QString&, const StageProgress& progress) {
        for (const double share : {0.2, 0.8, 1.0, 2.0, 6.0})
            progress(share);
    };
    copyDatabaseFile(temp.path(), target, check, [&](int percent) {
        heard.append({percent, QFile::exists(target) && QFile::exists(digestPath(target))});
    });
    ASSERT_FALSE(heard.isEmpty());
    EXPECT_EQ(heard.last().percent, 100);
    EXPECT_TRUE(heard.last().done);
    for (qsizetype i = 0; i + 1 < heard.size(); ++i) {
        EXPECT_LT(heard[i].percent, heard[i + 1].percent) << "rising, each percent once";
        EXPECT_FALSE(heard[i].done) << heard[i].percent;
        EXPECT_LT(heard[i].percent, 100);
    }
    // The check's overrun moved it on rather than standing at the check's end.
    EXPECT_GE(std::count_if(heard.begin(), heard.end(), [](const Heard& h) { return h.percent >= 80; }), 3);
}
