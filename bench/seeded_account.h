/*
 * Opens a store at the given path, fills it with one employee, product, order, shift and 20 lines,
 * and hands it over with its permission rules, actor and configuration loaded. The rows go in
 * first because the actor is built from the stored employee row. The caller owns the store and
 * keeps the path's folder alive for as long.
 */
#pragma once

#include "data/settings/tpv_operations.h"
#include "data/store/pos_store.h"
#include "data/store/pos_store_internal.h"
#include "data/store/sql.h"
#include "support/seeds.h"

#include <QString>
#include <functional>
#include <memory>

namespace norvan::bench {

// The open account "A" with the 20 lines `lineAt` gives (by index), on an open shift, with the
// manager "m1" signed in.
inline std::unique_ptr<PosStore> seededAccount(const QString& path,
                                               const std::function<test::LineSeed(int)>& lineAt) {
    auto store = PosStore::open(path);
    auto& db = internal(*store).database();
    db.exec("INSERT INTO employees(id, name, role, salt, pinHash, active, failed, lockedUntil) "
            "VALUES ('m1', 'Ana', 'manager', '', '', 1, 0, 0)");
    test::seed(db, test::ProductSeed{.id = QStringLiteral("p")});
    test::seed(db, test::OrderSeed{.id = QStringLiteral("A"), .employeeId = QStringLiteral("m1")});
    test::seed(db, test::ShiftSeed{.employeeId = QStringLiteral("m1")});
    for (int i = 0; i < 20; ++i) {
        // The id and order that lineAt sets are overwritten, giving l0 to l19 on account A; its
        // other fields are kept.
        test::LineSeed line = lineAt(i);
        line.id = QStringLiteral("l%1").arg(i);
        line.orderId = QStringLiteral("A");
        test::seed(db, line);
    }
    store->loadPermissionRules();
    store->setActor(Employee::fromRow(*sql::row(db, "SELECT * FROM employees WHERE id = 'm1'")));
    TpvOperations(*store).loadTpvConfig();
    return store;
}

} // namespace norvan::bench
