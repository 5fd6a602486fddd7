/*
 * Builds the floor that benchmarks measure on. openFloor opens the store at the given path,
 * inserts one employee, family and product, then the accounts and lines that refer to them, and
 * hands the store over to the caller. The fixed id 'w' lets a caller find the waiter again, while
 * orders and lines get fresh ids.
 */
#pragma once

#include "data/store/pos_store.h"
#include "data/store/pos_store_internal.h"
#include "data/store/sql.h"
#include "domain/ids.h"

#include <QString>
#include <memory>

namespace norvan::bench {

// A busy floor: 60 open tables of 20 lines each, every line with the given note and details.
inline std::unique_ptr<PosStore> openFloor(const QString& path, const QString& note = {},
                                           const QString& details = QStringLiteral("{}")) {
    auto store = PosStore::open(path);
    auto& db = internal(*store).database();
    db.exec("INSERT INTO employees(id, name, role, salt, pinHash, active, failed, lockedUntil) "
            "VALUES ('w', 'Ana', 'waiter', '', '', 1, 0, 0)");
    db.exec("INSERT INTO families(id, name, destination) VALUES ('f', 'Bebidas', 'barra')");
    db.exec("INSERT INTO products(id, name, family, destination, vat, prices, active) "
            "VALUES ('p', 'Caña', 'f', 'barra', 10, '{}', 1)");
    // One transaction holds all 60 orders and 1,200 lines; without it SQLite would commit each of
    // the 1,260 inserts separately.
    db.exec("BEGIN");
    for (int order = 0; order < 60; ++order) {
        const QString id = newId();
        sql::exec(db,
                  "INSERT INTO orders(id, label, tariff, employeeId, status, createdAt) "
                  "VALUES (?, 'Mesa', 'salon', 'w', 'open', '2026-01-01T10:00:00.000Z')",
                  id);
        for (int line = 0; line < 20; ++line)
            sql::exec(
                db,
                "INSERT INTO lines(id, orderId, productId, name, quantity, sent, unitCents, vat, "
                "destination, note, voided, details) VALUES (?, ?, 'p', 'Caña', 2, 0, 250, 10, 'barra', ?, "
                "0, ?)",
                newId(), id, note, details);
    }
    db.exec("COMMIT");
    return store;
}

} // namespace norvan::bench
