#pragma once

#include "data/store/pos_store.h"
#include "data/store/staff_permission_keys.h"
#include "domain/employee.h"
#include "domain/staff_role.h"

#include <QString>
#include <SQLiteCpp/Database.h>
#include <memory>

// Small builders for tests that drive a PosStore: staff rows, sign-in and the rows that move stock.
namespace norvan::test {

// The one account of the tests that need a single account.
inline const QString kOrder = QStringLiteral("A");

// An active employee without PIN; `permissions` is the personal permission map as JSON text.
void addEmployee(SQLite::Database& db, const QString& id, StaffRole role,
                 const QString& permissions = QStringLiteral("{}"));

// The employee as a full-PIN sign-in leaves the store: role rules loaded, actor set, no service
// session and no owner-as-manager work.
Employee signIn(PosStore& store, const QString& id);
// A new store at `path`, set up as «Bar Luna» with its owner Olga (PIN 135790) signed in: where the
// owner's fixtures and the look-at terminals start.
std::unique_ptr<PosStore> openBarLuna(const QString& path, bool exampleCatalogue = false);

// What a supervisor's one-off authorisation of `actorId` carries: every key the supervisor holds
// and the supervisor's discount limit (100 for the owner).
OneOffAuthorization authorizationBy(const PosStore& store, const Employee& supervisor, const QString& actorId,
                                    const QString& refusedKey);

// An active product in the family "f", and its stock bucket (in thousandths of a unit).
void addProduct(SQLite::Database& db, const QString& id, const QString& details = QStringLiteral("{}"));
void addBucket(SQLite::Database& db, const QString& productId, qint64 availableMilli, qint64 capacityMilli,
               bool ready = true);

// An open account of the employee, and a line of it (a line of a product with a bucket takes stock).
void addOpenOrder(SQLite::Database& db, const QString& orderId, const QString& employeeId);
void addLine(SQLite::Database& db, const QString& lineId, const QString& orderId, const QString& productId,
             int quantity = 1, const QString& details = QStringLiteral("{}"));

// The first column of the first row of a query as an integer (0 when there is none): a count,
// a sum, a stock level.
qint64 countOf(SQLite::Database& db, const char* query);
qint64 countOf(SQLite::Database& db, const char* query, const QString& parameter);

// A settings row written straight into the table, as an older version or a hand edit leaves it:
// nothing reloads what the store keeps of it (`TpvOperations::loadTpvConfig` does).
void setOption(PosStore& store, const QString& key, const QString& value);
void setOption(SQLite::Database& db, const QString& key, const QString& value);

// A clock that signs `id` in the first time the store reads it (its first audit row), so the
// change of person happens inside a transaction, after the checks at its start.
void signInAtFirstClockRead(PosStore& store, const QString& id);

} // namespace norvan::test
