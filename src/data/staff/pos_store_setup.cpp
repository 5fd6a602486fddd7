// The first run of a new terminal, and the owner's manual copy of the database.
#include "data/store/pos_store.h"
#include "data/store/pos_store_internal.h"
#include "data/store/sql.h"

#include "data/staff/staff_operations.h"
#include "data/store/database_copy.h"
#include "domain/ids.h"

namespace norvan {

namespace {

// One product of the sample catalogue. The three prices carry the names of the tariffs that
// insertFloor() gives the rooms, and setup() writes them under those same names.
struct ExampleProduct {
    const char* name;
    int family; // index into the families below
    qint64 barra, salon, terraza;
};

// Creates three rooms and six tables in each of two of them; the bar gets none. It opens no
// transaction of its own, so it relies on the caller's to keep the floor whole.
void insertFloor(SQLite::Database& db) {
    const char* rooms[][2] = {{"barra", "Barra"}, {"salon", "Salón"}, {"terraza", "Terraza"}};
    // The first text serves as both the room's id and its tariff. These ids are fixed, and the
    // tables below refer to them.
    for (const auto& room : rooms)
        sql::exec(db, "INSERT INTO rooms(id, name, tariff) VALUES (?, ?, ?)", room[0],
                  QString::fromUtf8(room[1]), room[0]);
    for (const auto& [roomId, prefix] : {std::pair{"salon", "M"}, std::pair{"terraza", "T"}}) {
        for (int k = 0; k < 6; ++k) {
            // Lays six tables out in two rows of three. For k = 4, c is 1 and r is 1, so table M5
            // gets x 0.38, y 0.52, gridX 380 and gridY 338.
            const int c = k % 3;
            const int r = k / 3;
            sql::exec(db,
                      "INSERT INTO diningTables(id, roomId, name, x, y, seats, gridX, gridY) "
                      "VALUES (?, ?, ?, ?, ?, 4, ?, ?)",
                      newId(), roomId, QString::fromLatin1(prefix) + QString::number(k + 1), 0.3 * c + 0.08,
                      0.42 * r + 0.1, 300 * c + 80, 273 * r + 65);
        }
    }
}

} // namespace

// The texts are taken by value because the coroutine suspends while the PIN is derived, and
// references could outlive their originals. The conditions are checked before that wait and again
// inside the transaction.
QCoro::Task<void> PosStore::setup(QString businessName, QString ownerName, QString pin, bool examples) {
    // An early answer that spares the slow derivation; the check that decides is the one in the
    // transaction.
    if (!StaffOperations(*this).employees().isEmpty())
        throw PosException(QStringLiteral("El establecimiento ya está configurado."));
    businessName = businessName.trimmed();
    ownerName = ownerName.trimmed();
    if (businessName.isEmpty() || ownerName.isEmpty())
        throw PosException(QStringLiteral("Completa el establecimiento y el nombre."));
    validatePin(pin);
    // Derived before the transaction opens, so the database is not held during the wait. Other
    // work may run meanwhile.
    const PinCredentials credentials = co_await pinCredentials(pin);

    // Not on the write path: the first run has nobody signed in yet.
    internal(*this).stockTransaction([&](SQLite::Database& db) {
        if (m_session.restoreInProgress)
            throw PosException(QStringLiteral("Espera a que termine la restauración."));
        // Looks for any employee row, inactive ones included, since another setup may have
        // finished during the wait.
        if (sql::integer(db, "SELECT 1 FROM employees LIMIT 1"))
            throw PosException(QStringLiteral("El establecimiento ya está configurado."));
        sql::exec(db, "INSERT OR REPLACE INTO settings(key, value) VALUES ('businessName', ?)", businessName);
        // The owner starts active, with no failures and no lock, so the first sign-in can follow
        // at once.
        sql::exec(db,
                  "INSERT INTO employees(id, name, role, salt, pinHash, active, failed, lockedUntil) "
                  "VALUES (?, ?, 'owner', ?, ?, 1, 0, 0)",
                  newId(), ownerName, credentials.salt, credentials.pinHash);
        insertFloor(db);

        // Created with or without examples. The order matters: ExampleProduct::family is an index
        // into this array and into familyIds, so 2 means «Cocina».
        const char* families[][2] = {{"Cafés", "barra"}, {"Bebidas", "barra"}, {"Cocina", "cocina"}};
        QStringList familyIds;
        for (const auto& family : families) {
            familyIds.append(newId());
            sql::exec(db, "INSERT INTO families(id, name, destination) VALUES (?, ?, ?)", familyIds.last(),
                      QString::fromUtf8(family[0]), family[1]);
        }
        if (examples) {
            const ExampleProduct products[] = {
                {"Café con leche", 0, 150, 180, 200}, {"Caña", 1, 230, 260, 280},
                {"Agua mineral", 1, 180, 200, 220},   {"Tortilla de patata", 2, 350, 400, 450},
                {"Patatas bravas", 2, 600, 650, 700}, {"Bocadillo de lomo", 2, 550, 600, 650},
            };
            for (const ExampleProduct& product : products) {
                const Json prices = {
                    {"barra", product.barra}, {"salon", product.salon}, {"terraza", product.terraza}};
                // The destination is copied from the product's family: «Tortilla de patata» has
                // family 2, so it gets "cocina".
                sql::exec(db,
                          "INSERT INTO products(id, name, family, destination, vat, prices, active) "
                          "VALUES (?, ?, ?, ?, 10, ?, 1)",
                          newId(), QString::fromUtf8(product.name), familyIds[product.family],
                          QString::fromLatin1(families[product.family][1]), compactJson(prices));
            }
        }
        // Logged inside the same transaction, so the entry and the data it describes are saved
        // together.
        internal(*this).audit(db, QStringLiteral("setup"), QStringLiteral("workspace"),
                              examples ? QStringLiteral("Catálogo de prueba solicitado")
                                       : QStringLiteral("Sin catálogo de ejemplo"));
    });
}

// Needs an actor and a path not yet in use. The audit entry comes after the copy, so it is found
// in the live database and not in the copy itself.
void PosStore::backup(const QString& path) {
    requireActor(true);
    if (pathTaken(path))
        throw PosException(QStringLiteral("Elige un nombre nuevo para no sobrescribir otra copia."));
    if (!verifiedDatabaseCopy(internal(*this).database(), path))
        throw PosException(QStringLiteral("La copia no ha superado la comprobación."));
    internal(*this).audit(internal(*this).database(), QStringLiteral("backupCreated"),
                          QStringLiteral("local"));
}

// Does the same copy as backup() without its actor check, path check or audit entry, and reports
// failure as false instead of throwing.
bool PosStore::upgradeCopy(const QString& path) {
    return verifiedDatabaseCopy(internal(*this).database(), path);
}

void PosStore::recordAppVersion(const QString& version, const std::optional<QString>& copyDetail) {
    // Not on the write path: the program records its version at start-up, before anybody signs in.
    internal(*this).transaction([&](SQLite::Database& db) {
        sql::exec(db, "INSERT OR REPLACE INTO settings(key, value) VALUES ('appVersion', ?)", version);
        // Without a detail no entry is written. An empty text still counts as a detail.
        if (copyDetail)
            internal(*this).audit(db, QStringLiteral("upgradeBackup"), QStringLiteral("local"), *copyDetail);
    });
}

} // namespace norvan
