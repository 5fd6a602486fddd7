/*
 * Runs the body of a remote change on a temporary store and reduces how it ended to one string a
 * test can compare. Derived fixtures hand a body to applied(), which supplies the transaction and
 * savepoint and keeps the body's writes only when the outcome is kPassed. The seeding and reading
 * helpers work on the same database through db(), so a check made after applied() sees exactly
 * what survived the commit or the rollback.
 */
#pragma once

#include "data/platform/platform_operations_internal.h"
#include "data/platform/remote_savepoint.h"
#include "data/store/pos_store.h"
#include "data/store/pos_store_internal.h"
#include "data/store/sql.h"
#include "domain/canonical_json.h"
#include "domain/format_error.h"
#include "support/refusal.h"
#include "support/store_fixture.h"
#include "support/temp_database.h"

#include <QTimeZone>
#include <gtest/gtest.h>
#include <memory>

namespace norvan::test {

// What a remote change ends in, as the dispatcher reports it: kPassed, the refusal's sentence, or
// kMalformed for a format or type failure.
inline const QString kMalformed = QStringLiteral("<malformed>");

// A store with its owner, for the appliers of remote changes. Each change runs as the dispatcher
// runs it: in a transaction, under the savepoint, rolled back to it when refused.
class RemoteChangeTest : public testing::Test {
protected:
    void SetUp() override {
        addEmployee(db(), QStringLiteral("owner"), StaffRole::owner);
        // The lambda reads the clock member at each call, so a test moves the store's time simply
        // by assigning to it.
        store->setTimeSource([this] { return clock; });
    }

    SQLite::Database& db() { return internal(*store).database(); }

    template <typename Body> QString applied(Body&& body) {
        return internal(*store).transaction([&](SQLite::Database& transaction) {
            RemoteSavepoint savepoint(transaction);
            QString outcome;
            try {
                // Format and JSON exceptions are caught inside the transaction's lambda, so a
                // malformed change becomes a returned outcome and does not escape as an exception.
                outcome = refusalOf([&] { body(transaction); });
            } catch (const FormatError&) {
                outcome = kMalformed;
            } catch (const Json::exception&) {
                outcome = kMalformed;
            }
            // A savepoint left unreleased undoes the body's writes when it goes out of scope,
            // while the surrounding transaction still ends normally.
            if (outcome == kPassed)
                savepoint.release();
            return outcome;
        });
    }

    Json snapshot() {
        return internal(*store).transaction([&](SQLite::Database& transaction) {
            return PlatformOperationsInternal(*store).platformConfiguration(transaction);
        });
    }
    QString configurationHash() { return platformDigest(snapshot()); }

    QString settingOf(const char* key) {
        // The marker tells a missing row from a row that holds an empty text.
        return sql::text(db(), "SELECT value FROM settings WHERE key = ?", key)
            .value_or(QStringLiteral("<none>"));
    }
    void putSetting(const QString& key, const QString& value) { setOption(db(), key, value); }

    void addRoom(const QString& id, const QString& name, const QString& tariffId = {}, int active = 1) {
        sql::exec(db(), "INSERT INTO rooms(id, name, tariff, tariffId, active) VALUES (?, ?, 'barra', ?, ?)",
                  id, name, tariffId, active);
    }
    void addTable(const QString& id, const QString& roomId, const QString& name,
                  const QString& tariffId = {}) {
        sql::exec(db(),
                  "INSERT INTO diningTables(id, roomId, name, x, y, seats, width, height, tariffId) "
                  "VALUES (?, ?, ?, 0.25, 0.5, 4, 100, 100, ?)",
                  id, roomId, name, tariffId);
    }
    void addConfiguration(const QString& id, const QString& kind, const QString& name,
                          const QString& data = QStringLiteral("{}"), int active = 1) {
        sql::exec(db(), "INSERT INTO catalogueConfigs(id, kind, name, data, active) VALUES (?, ?, ?, ?, ?)",
                  id, kind, name, data, active);
    }

    TempDatabase temp;
    // Must stay below temp: members are initialised in this order and destroyed in reverse, so the
    // path exists before the store opens and the store closes first.
    std::unique_ptr<PosStore> store = PosStore::open(temp.path());
    QDateTime clock = QDateTime(QDate(2026, 10, 14), QTime(12, 0), QTimeZone::utc());
};

} // namespace norvan::test
