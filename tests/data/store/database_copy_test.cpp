#include "data/store/database_copy.h"
#include "data/store/pos_store.h"
#include "data/store/pos_store_internal.h"
#include "data/store/sql.h"
#include "support/temp_database.h"

#include <QFile>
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
