/*
 * Checks what opening a store does to its file: creating it, repairing what an interrupted run
 * left, loading session flags and tariff rules, refusing files it cannot use, and releasing the
 * file on close. Flags, rules and repairs are settled during the open, so tests that need stored
 * rows write them through a first store in an inner block, let it be destroyed, and examine a
 * second open of the same path. The refusal tests also compare the file's hash or the number of
 * open handles before and after, since a failed open must leave neither changes nor a connection.
 */
#include "data/store/pos_store.h"
#include "data/store/pos_store_internal.h"
#include "data/store/schema_sql.h"
#include "data/store/sql.h"
#include "data/store/store_caches.h"
#include "domain/pos_exception.h"
#include "support/qt_printers.h"
#include "support/schema_files.h"
#include "support/store_fixture.h"
#include "support/temp_database.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QTimeZone>
#include <gmock/gmock.h>

using namespace norvan;
using norvan::test::TempDatabase;
using testing::HasSubstr;

namespace {

// Covers the bytes of the main database file only; siblings() shows whether files appeared or
// vanished beside it.
QByteArray fileHash(const QString& path) {
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

// File names in a fixed order, so that two listings can be compared directly. Safety copies are
// looked for by "antes" in their name.
QStringList siblings(const TempDatabase& temp) {
    QDir dir(temp.dir());
    return dir.entryList(QDir::Files, QDir::Name);
}

// Rows a terminal leaves behind when it stops in the middle of a service.
void seedInterruptedService(SQLite::Database& db) {
    // The store's connection has foreign keys switched on, so employees, families and products go
    // in before the rows that name them.
    db.exec("INSERT INTO employees(id, name, role, salt, pinHash, active, failed, lockedUntil) "
            "VALUES ('e1', 'Ana', 'owner', '', '', 1, 0, 0)");
    db.exec("INSERT INTO shifts(id, openedAt, opening, employeeId) VALUES ('s1', '2026-01-01T10:00:00.000Z', "
            "0, 'e1')");
    db.exec("INSERT INTO families(id, name, destination) VALUES ('f1', 'Bebidas', 'barra')");
    db.exec("INSERT INTO products(id, name, family, destination, vat, prices, active) "
            "VALUES ('p1', 'Caña', 'f1', 'barra', 10, '{}', 1)");
    // All seven orders are open. The first two hold nothing worth keeping and the start-up repair
    // discards them; each of the others has exactly one thing that must save it.
    const char* orders[] = {"empty",       "voidedOnly", "withGuests", "withLine",
                            "withPayment", "withNote",   "withAllergy"};
    for (const char* id : orders)
        sql::exec(db,
                  "INSERT INTO orders(id, label, tariff, employeeId, status, createdAt) "
                  "VALUES (?, 'Barra', 'barra', 'e1', 'open', '2026-01-01T10:00:00.000Z')",
                  id);
    // One change per order, so that a failure in the test points at the single condition the
    // repair forgot: guests, notes or allergy.
    db.exec("UPDATE orders SET guests = 1 WHERE id = 'withGuests'");
    db.exec("UPDATE orders SET notes = '[\"sin prisa\"]' WHERE id = 'withNote'");
    db.exec("UPDATE orders SET allergy = 'gluten' WHERE id = 'withAllergy'");
    // The last value is the voided flag. l1 is voided, so its order has a line but nothing to
    // charge; l2 is live and keeps its order open.
    db.exec("INSERT INTO lines(id, orderId, productId, name, quantity, sent, unitCents, vat, destination, "
            "note, voided) "
            "VALUES ('l1', 'voidedOnly', 'p1', 'Caña', 1, 0, 200, 10, 'barra', '', 1), "
            "('l2', 'withLine', 'p1', 'Caña', 1, 0, 200, 10, 'barra', '', 0)");
    db.exec("INSERT INTO payments(id, operationId, orderId, shiftId, amount, method, employeeId, at) "
            "VALUES ('pay1', 'op1', 'withPayment', 's1', 100, 'cash', 'e1', '2026-01-01T10:00:00.000Z')");
    // j1 was cut off while being sent and has to be repaired; j2 had finished and has to stay as
    // it is.
    db.exec("INSERT INTO printJobs(id, destination, content, orderId, status, attempts, error, createdAt) "
            "VALUES ('j1', 'barra', '', 'withLine', 'sending', 1, '', '2026-01-01T10:00:00.000Z'), "
            "('j2', 'barra', '', 'withLine', 'done', 1, '', '2026-01-01T10:00:00.000Z')");
    // A document print still pending, with no finishedAt: the repair has to fill that in along
    // with the status.
    db.exec("INSERT INTO documentPrints(id, documentKind, documentId, documentNumber, purpose, channel, "
            "drawer, status, "
            "detail, employeeId, at) VALUES ('d1', 'ticket', 'r1', 'T-000001', 'print', 'printer', 0, "
            "'pending', '', "
            "'e1', '2026-01-01T10:00:00.000Z')");
}

} // namespace

TEST(PosStoreOpen, NewFileIsCurrentInWalModeWithOnlyTheBusinessName) {
    TempDatabase temp;
    // Neither of the two folders exists yet, so the open has to create the whole path.
    const QString path = temp.dir() + QStringLiteral("/nueva/carpeta/pos.sqlite");
    auto store = PosStore::open(path);
    auto& db = internal(*store).database();

    EXPECT_EQ(sql::integer(db, "PRAGMA user_version"), schema::currentVersion);
    EXPECT_EQ(sql::text(db, "PRAGMA journal_mode"), QStringLiteral("wal"));
    // SQLite keeps the WAL mode in the file, but foreign key enforcement belongs to the connection
    // and has to be switched on again at every open.
    EXPECT_EQ(sql::integer(db, "PRAGMA foreign_keys"), 1);
    EXPECT_EQ(sql::integer(db, "PRAGMA synchronous"), 2); // FULL
    const auto settings = sql::rows(db, "SELECT key, value FROM settings");
    // Exactly one row: a default added to a new file's settings would have to be added here too.
    ASSERT_EQ(settings.size(), 1);
    EXPECT_EQ(settings[0].value("key").toString(), QStringLiteral("businessName"));
    EXPECT_EQ(settings[0].value("value").toString(), QStringLiteral("Mi establecimiento"));
    // The search's own tables hold its configuration.
    for (const Row& table : sql::rows(
             db, "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT IN "
                 "('settings', 'sqlite_sequence') AND name NOT LIKE 'documentSearch\\_%' ESCAPE '\\'")) {
        // A table name cannot be bound as a parameter, so it is quoted into the text. In the query
        // above, ESCAPE makes the underscore literal; a bare one in LIKE matches any character.
        const std::string count =
            "SELECT COUNT(*) FROM \"" + table.value("name").toString().toStdString() + "\"";
        EXPECT_EQ(sql::integer(db, count.c_str()), 0) << table.value("name").toString().toStdString();
    }
    EXPECT_EQ(siblings(temp).filter(QStringLiteral("antes")).size(), 0) << "no copy of a new file";
    // The mask keeps only the read bits of group and others, so whatever the file's owner may do
    // has no effect on the result.
    EXPECT_EQ(QFileInfo(path).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0);
    // With no stored value the mode falls back to "pruebas". That is separate from training, which
    // is off in the same new store.
    EXPECT_EQ(store->session().operatingMode, QStringLiteral("pruebas"));
    EXPECT_FALSE(store->session().inTraining());
}

TEST(PosStoreOpen, ReopeningACurrentFileRunsOnlyTheRepairs) {
    TempDatabase temp;
    {
        auto store = PosStore::open(temp.path());
        seedInterruptedService(internal(*store).database());
    }
    // The clock goes into open() itself because the repairs run there, before setTimeSource could
    // be called. It lies a month after the seeded rows, so a repair time cannot be mistaken for a
    // seeded one.
    const QDateTime now(QDate(2026, 2, 3), QTime(4, 5, 6, 789), QTimeZone::utc());
    auto store = PosStore::open(temp.path(), test::fixedClock(now));
    auto& db = internal(*store).database();

    // The file already has the current version, so nothing is upgraded and no copy is made first.
    EXPECT_EQ(siblings(temp).filter(QStringLiteral("antes")).size(), 0);
    // The job becomes "uncertain" and is not queued again: the paper may have come out before the
    // stop, and a resend could print it twice.
    EXPECT_EQ(sql::text(db, "SELECT status || '|' || error FROM printJobs WHERE id = 'j1'"),
              QStringLiteral("uncertain|Envío interrumpido. Comprueba el papel antes de reintentar."));
    EXPECT_EQ(sql::text(db, "SELECT status FROM printJobs WHERE id = 'j2'"), QStringLiteral("done"));
    // In SQLite, joining with a NULL gives NULL, so this one comparison also proves that
    // finishedAt was filled in, with the time of the second open.
    EXPECT_EQ(sql::text(db, "SELECT status || '|' || detail || '|' || finishedAt FROM documentPrints"),
              QStringLiteral("uncertain|Impresión interrumpida al cerrar el TPV. Comprueba el papel.|"
                             "2026-02-03T04:05:06.789Z"));

    const std::map<std::string, std::string> expected = {
        {"empty", "discarded"},  {"voidedOnly", "discarded"}, {"withGuests", "open"}, {"withLine", "open"},
        {"withPayment", "open"}, {"withNote", "open"},        {"withAllergy", "open"}};
    for (const auto& [id, status] : expected)
        EXPECT_EQ(sql::text(db, "SELECT status FROM orders WHERE id = ?", QString::fromStdString(id)),
                  QString::fromStdString(status))
            << id;
    const auto audits = sql::rows(db, "SELECT actor, action, entity, detail, at FROM audit ORDER BY entity");
    // One row for each discarded order and none for the repaired prints.
    ASSERT_EQ(audits.size(), 2);
    EXPECT_EQ(audits[0].value("entity").toString(), QStringLiteral("empty"));
    EXPECT_EQ(audits[1].value("entity").toString(), QStringLiteral("voidedOnly"));
    for (const Row& audit : audits) {
        // Repairs run before anybody can sign in, so they are recorded under "system".
        EXPECT_EQ(audit.value("actor").toString(), QStringLiteral("system"));
        EXPECT_EQ(audit.value("action").toString(), QStringLiteral("orderDiscarded"));
        EXPECT_EQ(audit.value("detail").toString(), QStringLiteral("Cuenta vacía recuperada al arrancar"));
    }
}

TEST(PosStoreOpen, SessionFlagsNeedTheirExactStoredValues) {
    // The first four members are the raw texts put into the settings table; the rest is what the
    // session must make of them.
    struct Case {
        const char* operatingMode;
        const char* publicDemo;
        const char* platformEnabled;
        const char* trainingMode;
        QString expectedMode;
        bool demo, linked, training;
    };
    // Each flag has one accepted spelling: "real" for the mode, "1" for the demo and the link,
    // "true" for training. The second row swaps the last two conventions and switches nothing on;
    // the fourth shows that spaces and capitals are not forgiven. Anything but "real" ends as
    // "pruebas".
    const Case cases[] = {
        {"real", "1", "1", "true", QStringLiteral("real"), true, true, true},
        {"REAL", "true", "true", "1", QStringLiteral("pruebas"), false, false, false},
        {"pruebas", "0", "0", "false", QStringLiteral("pruebas"), false, false, false},
        {" real", "1 ", "", "TRUE", QStringLiteral("pruebas"), false, false, false},
    };
    for (const Case& c : cases) {
        // A new file for each row, so that no stored value survives from the row before.
        TempDatabase temp;
        {
            auto store = PosStore::open(temp.path());
            const std::pair<const char*, const char*> values[] = {{"operatingMode", c.operatingMode},
                                                                  {"publicDemo", c.publicDemo},
                                                                  {"platform.enabled", c.platformEnabled},
                                                                  {"trainingMode", c.trainingMode}};
            // Written straight into the table, past setSetting and its refusals, so that values no
            // setter would be asked for can be tried too.
            for (const auto& [key, value] : values)
                test::setOption(*store, key, value);
        }
        auto store = PosStore::open(temp.path());
        SCOPED_TRACE(c.operatingMode);
        EXPECT_EQ(store->session().operatingMode, c.expectedMode);
        EXPECT_EQ(store->session().publicDemo, c.demo);
        EXPECT_EQ(store->session().onlineLinked, c.linked);
        EXPECT_EQ(store->session().inTraining(), c.training);
    }
}

TEST(PosStoreOpen, PublicDemoIsAlwaysInTraining) {
    TempDatabase temp;
    {
        auto store = PosStore::open(temp.path());
        // trainingMode is left unwritten, so training can only follow from the demo flag.
        test::setOption(*store, "publicDemo", "1");
    }
    auto store = PosStore::open(temp.path());
    EXPECT_TRUE(store->session().publicDemo);
    EXPECT_TRUE(store->session().inTraining());
}

TEST(PosStoreOpen, LoadsActiveTariffRulesAndSkipsUnusableOnes) {
    TempDatabase temp;
    {
        auto store = PosStore::open(temp.path());
        // Two usable tariffs and three rows to leave out: t3 has a base that is not text, t4 is
        // not active, and p1 is of another kind. p1's data is an array, which in a tariff would
        // fail the open, so rows of other kinds must not be read as tariffs.
        internal(*store).database().exec(
            "INSERT INTO catalogueConfigs(id, kind, name, data, active) VALUES "
            "('t1', 'tariff', 'Terraza +10 %', '{\"rule\":{\"base\":\"salon\",\"basisPoints\":1000}}', 1), "
            "('t2', 'tariff', 'Happy hour', "
            "'{\"rule\":{\"base\":\"barra\",\"cents\":-50,\"formats\":false}}', 1), "
            "('t3', 'tariff', 'Sin regla', '{\"rule\":{\"base\":7}}', 1), "
            "('t4', 'tariff', 'Retirada', '{\"rule\":{\"base\":\"barra\"}}', 0), "
            "('p1', 'printer', 'Cocina', '[]', 1)");
    }
    auto store = PosStore::open(temp.path());
    const auto& rules = store->caches().tariffRules;
    ASSERT_EQ(rules.size(), 2);
    EXPECT_EQ(rules.value("t1").base, QStringLiteral("salon"));
    // 1000 basis points are the 10 % in the tariff's name.
    EXPECT_EQ(rules.value("t1").basisPoints, 1000);
    EXPECT_EQ(rules.value("t2").cents, -50);
    EXPECT_FALSE(rules.value("t2").formats);
}

TEST(PosStoreOpen, TariffDataThatIsNotAnObjectFailsTheOpenAndLeavesNoConnection) {
    TempDatabase temp;
    {
        auto store = PosStore::open(temp.path());
        // The data is valid JSON but an array. An unusable rule inside an object is merely
        // skipped, as in the test above; data that is no object at all stops the open.
        internal(*store).database().exec(
            "INSERT INTO catalogueConfigs(id, kind, name, data) VALUES ('t1', 'tariff', 'Mala', '[1]')");
    }
    // The first store must have let go already, or the zero after the failed open would say
    // nothing about that open.
    ASSERT_EQ(test::openHandlesTo(temp.path()), 0);
    EXPECT_ANY_THROW(PosStore::open(temp.path()));
    EXPECT_EQ(test::openHandlesTo(temp.path()), 0);
}

TEST(PosStoreOpen, AFileFromANewerProgramIsRefusedUntouched) {
    TempDatabase temp;
    {
        auto store = PosStore::open(temp.path());
        // One above the version this program knows is enough for the refusal.
        internal(*store).database().exec("PRAGMA user_version = " +
                                         std::to_string(schema::currentVersion + 1));
        // Moves everything from the write-ahead log into the main file and empties the log, so the
        // raised version is in the bytes that are hashed next.
        internal(*store).database().exec("PRAGMA wal_checkpoint(TRUNCATE)");
    }
    // Taken after the block has closed the first store, so its own clean-up cannot show up as a
    // difference.
    const QByteArray before = fileHash(temp.path());
    const QStringList filesBefore = siblings(temp);
    try {
        PosStore::open(temp.path());
        FAIL() << "a newer file must not open";
    } catch (const PosException& refusal) {
        EXPECT_EQ(
            refusal.message(),
            QStringLiteral(
                "Esta base es de una versión más reciente del programa. No se ha abierto ni modificado."));
    }
    EXPECT_EQ(fileHash(temp.path()), before);
    // No safety copy and no log file may be left behind by the refused open.
    EXPECT_EQ(siblings(temp), filesBefore);
    EXPECT_EQ(test::openHandlesTo(temp.path()), 0);
}

TEST(PosStoreOpen, AFileThatIsNotADatabaseFailsAndStaysAsItWas) {
    TempDatabase temp;
    QFile text(temp.path());
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    // The file needs content: SQLite takes an empty file for a new database and would open it.
    text.write(QByteArray("esto no es una base de datos, solo texto suficiente para no parecer vacío\n")
                   .repeated(20));
    // Closing flushes the buffered text, so the hash below is taken of the complete file.
    text.close();
    const QByteArray before = fileHash(temp.path());
    EXPECT_ANY_THROW(PosStore::open(temp.path()));
    EXPECT_EQ(fileHash(temp.path()), before);
    EXPECT_EQ(test::openHandlesTo(temp.path()), 0);
}

TEST(PosStoreOpen, CloseReleasesTheFile) {
    TempDatabase temp;
    auto store = PosStore::open(temp.path());
    // Shows that the count sees the store's handles at all, which gives the zero below its
    // meaning.
    EXPECT_GT(test::openHandlesTo(temp.path()), 0);
    // The store object lives on after this, so it is close() and not the destructor that releases
    // the file.
    store->close();
    EXPECT_FALSE(store->isOpen());
    EXPECT_EQ(test::openHandlesTo(temp.path()), 0);
}
