#pragma once

#include "data/store/pos_store.h"
#include "data/store/pos_store_internal.h"
#include "domain/staff_role.h"
#include "support/store_fixture.h"
#include "support/temp_database.h"

#include <QDateTime>
#include <QTimeZone>
#include <gtest/gtest.h>

namespace norvan::test {

// A store on a new file that reads the test's `clock`, with the manager "m1" signed in. A fixture
// that adds its own rows does so after `StoreTest::SetUp()`.
class StoreTest : public testing::Test {
protected:
    static inline const QString kManager = QStringLiteral("m1");

    void SetUp() override {
        store->setTimeSource([this] { return clock; });
        addEmployee(db(), kManager, StaffRole::manager);
        signIn(*store, kManager);
    }

    SQLite::Database& db() { return internal(*store).database(); }
    void advance(qint64 seconds) { clock = clock.addSecs(seconds); }

    TempDatabase temp;
    std::unique_ptr<PosStore> store = PosStore::open(temp.path());
    QDateTime clock = QDateTime(QDate(2026, 5, 15), QTime(10, 30), QTimeZone::utc());
};

} // namespace norvan::test
