/*
 * Fills a store's SQLite database with made-up service days for the benchmarks, writing the rows
 * directly instead of going through the store's own operations. The calls have an order: a store
 * that holds employee m1 comes first, then one addDay per day, and signInManager last. The rows
 * hang together by ids built from the day number and by m1, whom the shifts, orders and payments
 * name as their employee.
 */
#pragma once

#include "data/store/pos_store.h"
#include "data/store/pos_store_internal.h"
#include "data/store/sql.h"
#include "domain/employee.h"
#include "domain/instant.h"

#include <QDateTime>
#include <QTemporaryDir>
#include <SQLiteCpp/Database.h>
#include <memory>

namespace norvan::bench {

// A store in the folder with one manager, "m1", who is not signed in yet.
inline std::unique_ptr<PosStore> managerStore(const QTemporaryDir& dir) {
    // The database lies in the caller's temporary folder, which Qt deletes together with the
    // QTemporaryDir, so the folder object has to outlive the returned store.
    auto store = PosStore::open(dir.filePath(QStringLiteral("pos.sqlite")));
    internal(*store).database().exec(
        "INSERT INTO employees(id, name, role, salt, pinHash, active, failed, lockedUntil) "
        "VALUES ('m1', 'Marta', 'manager', '', '', 1, 0, 0)");
    return store;
}

// The manager signed in, once the history is in place.
inline void signInManager(PosStore& store) {
    store.loadPermissionRules();
    // The query's row is dereferenced at once, so employee m1 must already be in the table.
    store.setActor(
        Employee::fromRow(*sql::row(internal(store).database(), "SELECT * FROM employees WHERE id = 'm1'")));
}

// One day's shift with its sales: accounts, cash and card payments, the journal rows of the payments
// and receipts with a realistic snapshot.
inline void addDay(SQLite::Database& db, int day, const QDateTime& start, int receipts, bool closed) {
    // The ids come from day, so each call on one store needs its own number: day 3 gives day-3,
    // shift-3 and receipts 3-0, 3-1 and so on. No transaction is opened here; the caller holds
    // one, as SQLite would otherwise commit each insert by itself.
    const QString dayId = QStringLiteral("day-%1").arg(day);
    const QString shiftId = QStringLiteral("shift-%1").arg(day);
    const QString end = instantText(start.addSecs(12 * 3600));
    sql::exec(db, "INSERT INTO businessDays(id, dateKey, openedAt, closedAt) VALUES (?, ?, ?, NULL)", dayId,
              start.toString(QStringLiteral("yyyy-MM-dd")), instantText(start));
    sql::exec(db,
              "INSERT INTO shifts(id, openedAt, opening, employeeId, closedAt, counted, expected, dayId) "
              "VALUES (?, ?, 10000, 'm1', NULL, NULL, NULL, ?)",
              shiftId, instantText(start), dayId);
    sql::exec(
        db, "INSERT INTO serviceOperations(id, payload, result, at) VALUES (?, ?, ?, ?)",
        QStringLiteral("open-%1").arg(day),
        compactJson({{"kind", "openShift"}, {"employee", "m1"}, {"opening", 10000}, {"previous", nullptr}}),
        compactJson({{"shiftId", shiftId},
                     {"declaredOpening", 10000},
                     {"previousCounted", nullptr},
                     {"adjustment", 0}}),
        instantText(start));
    for (int i = 0; i < receipts; ++i) {
        const QString id = QStringLiteral("%1-%2").arg(day).arg(i);
        // Receipts are 20 seconds apart: number 1999 falls 10 + 1999 * 20 = 39990 s after the
        // start, a little over 11 hours. Up to 2160 receipts fit before the end of a closed day at
        // 12 hours.
        const QString at = instantText(start.addSecs(10 + i * 20));
        sql::exec(db,
                  "INSERT INTO orders(id, label, tariff, employeeId, status, createdAt) "
                  "VALUES (?, 'Mesa', 'barra', 'm1', 'closed', ?)",
                  id, at);
        sql::exec(db,
                  "INSERT INTO payments(id, operationId, orderId, shiftId, amount, method, employeeId, at) "
                  "VALUES (?, ?, ?, ?, 1850, ?, 'm1', ?)",
                  id, id, id, shiftId, QString::fromLatin1(i % 3 ? "cash" : "card"), at);
        sql::exec(db, "INSERT INTO serviceOperations(id, payload, result, at) VALUES (?, ?, ?, ?)",
                  QStringLiteral("pay-") + id,
                  compactJson({{"kind", "pay"}, {"orderId", id}, {"cash", 1850}}), QStringLiteral("ok"), at);
        // The three lines add up to the receipt's total, 750 + 600 + 500 = 1850, and so does the
        // tax group, 1682 net + 168 VAT.
        const Json snapshot = {
            {"total", 1850},
            {"guests", 2},
            {"employee", "Ana"},
            {"zone", "Terraza"},
            {"createdAt", at},
            {"taxGroups", {{"10", {{"gross", 1850}, {"net", 1682}, {"vat", 168}}}}},
            {"lines",
             {{{"name", "Caña"}, {"quantity", 3}, {"total", 750}, {"details", {{"familyName", "Cervezas"}}}},
              {{"name", "Bravas"},
               {"quantity", 1},
               {"total", 600},
               {"details", {{"familyName", "Raciones"}}}},
              {{"name", "Agua"},
               {"quantity", 2},
               {"total", 500},
               {"details", {{"familyName", "Refrescos"}}}}}}};
        sql::exec(db,
                  "INSERT INTO receipts(id, orderId, number, label, total, snapshot, createdAt, shiftId) "
                  "VALUES (?, ?, ?, 'Mesa', 1850, ?, ?, ?)",
                  id, id, QStringLiteral("PR-") + id, compactJson(snapshot), at, shiftId);
    }
    // An open day skips this, so closedAt stays NULL on both the day and its shift.
    if (closed) {
        sql::exec(db, "UPDATE shifts SET closedAt = ?, counted = 0, expected = 0 WHERE id = ?", end, shiftId);
        sql::exec(db, "UPDATE businessDays SET closedAt = ? WHERE id = ?", end, dayId);
    }
}

} // namespace norvan::bench
