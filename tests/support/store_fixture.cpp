/*
 * Writes rows straight into a store's SQLite tables and signs people in, so a test can start from
 * a given state without taking the steps that lead to it. `signIn` reads its row back from the
 * employees table, so the person has to be added first. Orders and lines pass through the seed
 * structs, which fill in the columns the caller does not name; the other rows are inserted here
 * with fixed values.
 */
#include "support/store_fixture.h"
#include "data/staff/staff_operations.h"
#include "data/store/pos_store_internal.h"
#include "support/await_task.h"
#include "support/seeds.h"

#include "data/store/sql.h"

#include <QDateTime>
#include <memory>

namespace norvan::test {

void addEmployee(SQLite::Database& db, const QString& id, StaffRole role, const QString& permissions) {
    sql::exec(
        db,
        "INSERT INTO employees(id, name, role, salt, pinHash, active, failed, lockedUntil, permissions) "
        "VALUES (?, ?, ?, '', '', 1, 0, 0, ?)",
        id, QStringLiteral("Empleado ") + id, staffRoleName(role), permissions);
}

void setOption(PosStore& store, const QString& key, const QString& value) {
    setOption(internal(store).database(), key, value);
}

void setOption(SQLite::Database& db, const QString& key, const QString& value) {
    sql::exec(db, "INSERT OR REPLACE INTO settings(key, value) VALUES (?, ?)", key, value);
}

Employee signIn(PosStore& store, const QString& id) {
    const auto row = sql::row(internal(store).database(), "SELECT * FROM employees WHERE id = ?", id);
    // Checked before the session is touched: an unknown id throws and leaves the current actor in
    // place.
    if (!row)
        throw std::invalid_argument("no such employee");
    store.loadPermissionRules();
    store.setServiceSession(false);
    store.setActor(Employee::fromRow(*row));
    return *store.session().actor;
}

std::unique_ptr<PosStore> openBarLuna(const QString& path, bool exampleCatalogue) {
    std::unique_ptr<PosStore> store = PosStore::open(path);
    // The setup has to finish before the staff is read below, since it is what creates the owner
    // who is then signed in.
    awaitTask(store->setup(QStringLiteral("Bar Luna"), QStringLiteral("Olga"), QStringLiteral("135790"),
                           exampleCatalogue));
    signIn(*store, StaffOperations(*store).employees().first().id);
    return store;
}

OneOffAuthorization authorizationBy(const PosStore& store, const Employee& supervisor, const QString& actorId,
                                    const QString& refusedKey) {
    OneOffAuthorization authorization;
    authorization.actor = actorId;
    authorization.permission = refusedKey;
    authorization.supervisor = supervisor.id;
    for (const StaffPermissionKey& key : staffPermissionKeys()) {
        // Asked about the supervisor, not about whoever is signed in. `refusedKey` is recorded as
        // given, whether or not the supervisor holds it.
        if (store.can(QString::fromLatin1(key.key), &supervisor))
            authorization.permissions.append(QString::fromLatin1(key.key));
    }
    // A supervisor other than the owner passes on the personal limit: a `discountMax` of 15 gives
    // 15, and none gives 0.
    authorization.discountMax = supervisor.role == StaffRole::owner
                                    ? 100
                                    : store.effectivePermissions(supervisor).value("discountMax", 0);
    return authorization;
}

void addProduct(SQLite::Database& db, const QString& id, const QString& details) {
    // Ignored when the family exists, so several products can share it in one test.
    db.exec("INSERT OR IGNORE INTO families(id, name, destination) VALUES ('f', 'Bebidas', 'barra')");
    sql::exec(db,
              "INSERT INTO products(id, name, family, destination, vat, prices, active, details) "
              "VALUES (?, ?, 'f', 'barra', 10, '{}', 1, ?)",
              id, QStringLiteral("Producto ") + id, details);
}

void addBucket(SQLite::Database& db, const QString& productId, qint64 availableMilli, qint64 capacityMilli,
               bool ready) {
    sql::exec(db,
              "INSERT INTO stockBuckets(productId, availableMilli, capacityMilli, revision, ready) "
              "VALUES (?, ?, ?, 1, ?)",
              productId, availableMilli, capacityMilli, ready ? 1 : 0);
}

void addOpenOrder(SQLite::Database& db, const QString& orderId, const QString& employeeId) {
    seed(db, OrderSeed{.id = orderId, .employeeId = employeeId});
}

void addLine(SQLite::Database& db, const QString& lineId, const QString& orderId, const QString& productId,
             int quantity, const QString& details) {
    seed(db, LineSeed{.id = lineId,
                      .orderId = orderId,
                      .productId = productId,
                      .quantity = quantity,
                      .details = details});
}

qint64 countOf(SQLite::Database& db, const char* query) {
    // No value counts as 0, so a test cannot tell a missing row from a stored zero here.
    return sql::integer(db, query).value_or(0);
}

qint64 countOf(SQLite::Database& db, const char* query, const QString& parameter) {
    return sql::integer(db, query, parameter).value_or(0);
}

void signInAtFirstClockRead(PosStore& store, const QString& id) {
    // Shared, because a std::function may be copied and each copy must see that the switch was
    // made.
    auto switched = std::make_shared<bool>(false);
    store.setTimeSource([&store, id, switched] {
        if (!*switched) {
            *switched = true;
            // The flag is already set at this point, so a clock read during the sign-in does not
            // start another one.
            signIn(store, id);
        }
        // From here on the store runs on real time, in place of any clock the test had set.
        return QDateTime::currentDateTimeUtc();
    });
}

} // namespace norvan::test
