#include "support/store_fixture.h"
#include "data/store/pos_store_internal.h"
#include "support/refusal.h"
#include "support/seeds.h"

#include "data/store/sql.h"

#include <QDateTime>
#include <gtest/gtest.h>
#include <memory>

namespace norvan::test {

void addEmployee(SQLite::Database& db, const QString& id, StaffRole role, const QString& permissions) {
    sql::exec(
        db,
        "INSERT INTO employees(id, name, role, salt, pinHash, active, failed, lockedUntil, permissions) "
        "VALUES (?, ?, ?, '', '', 1, 0, 0, ?)",
        id, QStringLiteral("Empleado ") + id, staffRoleName(role), permissions);
}

Employee signIn(PosStore& store, const QString& id) {
    const auto row = sql::row(internal(store).database(), "SELECT * FROM employees WHERE id = ?", id);
    if (!row)
        throw std::invalid_argument("no such employee");
    store.loadPermissionRules();
    store.setServiceSession(false);
    store.setActor(Employee::fromRow(*row));
    return *store.session().actor;
}

OneOffAuthorization authorizationBy(const PosStore& store, const Employee& supervisor, const QString& actorId,
                                    const QString& refusedKey) {
    OneOffAuthorization authorization;
    authorization.actor = actorId;
    authorization.permission = refusedKey;
    authorization.supervisor = supervisor.id;
    for (const StaffPermissionKey& key : staffPermissionKeys()) {
        if (store.can(QString::fromLatin1(key.key), &supervisor))
            authorization.permissions.append(QString::fromLatin1(key.key));
    }
    authorization.discountMax = supervisor.role == StaffRole::owner
                                    ? 100
                                    : store.effectivePermissions(supervisor).value("discountMax", 0);
    return authorization;
}

void addProduct(SQLite::Database& db, const QString& id, const QString& details) {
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
    return sql::integer(db, query).value_or(0);
}

qint64 countOf(SQLite::Database& db, const char* query, const QString& parameter) {
    return sql::integer(db, query, parameter).value_or(0);
}

void expectAuthorizedOnce(PosStore& store, const QString& supervisorId, const QString& key,
                          const std::function<void(const OneOffAuthorization*)>& attempt,
                          const std::function<qint64()>& written, const QString& auditAction) {
    SQLite::Database& db = internal(store).database();
    const QString actor = store.session().actor->id;
    const qint64 before = written();
    EXPECT_EQ(refusalOrDenial([&] { attempt(nullptr); }), QStringLiteral("PermissionDenied ") + key);
    EXPECT_EQ(written(), before) << "a refusal writes nothing";
    const auto row = sql::row(db, "SELECT * FROM employees WHERE id = ?", supervisorId);
    ASSERT_TRUE(row);
    const OneOffAuthorization authorization = authorizationBy(store, Employee::fromRow(*row), actor, key);
    EXPECT_EQ(refusalOrDenial([&] { attempt(&authorization); }), kPassed);
    EXPECT_GT(written(), before);
    const auto audit = sql::row(
        db, "SELECT actor, detail FROM audit WHERE action = ? ORDER BY rowid DESC LIMIT 1", auditAction);
    ASSERT_TRUE(audit) << auditAction.toStdString();
    EXPECT_EQ(rowText(*audit, "actor"), actor);
    EXPECT_TRUE(rowText(*audit, "detail")
                    .startsWith(QStringLiteral("Autorizado por ") + supervisorId + QStringLiteral(" · ")))
        << rowText(*audit, "detail").toStdString();
    // Nothing of it is left for the next call.
    EXPECT_EQ(refusalOrDenial([&] { attempt(nullptr); }).left(16), QStringLiteral("PermissionDenied"));
}

void signInAtFirstClockRead(PosStore& store, const QString& id) {
    auto switched = std::make_shared<bool>(false);
    store.setTimeSource([&store, id, switched] {
        if (!*switched) {
            *switched = true;
            signIn(store, id);
        }
        return QDateTime::currentDateTimeUtc();
    });
}

} // namespace norvan::test
