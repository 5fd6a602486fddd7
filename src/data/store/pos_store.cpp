#include "data/store/pos_store.h"
#include "data/store/pos_store_internal.h"
#include "data/store/store_caches.h"

#include "data/store/file_modes.h"
#include "data/store/log_write_coalescing.h"
#include "data/store/schema_sql.h"
#include "data/store/schema_upgrade.h"
#include "data/store/sql.h"
#include "data/store/statement_cache.h"
#include "data/store/wal_checkpointer.h"
#include "domain/ids.h"
#include "domain/instant.h"
#include "domain/pos_exception.h"

#include <QFileInfo>
#include <sqlite3.h>
#include <stdexcept>

namespace norvan {

namespace {

// SQLite counts every allocation under a process-wide mutex, for statistics this program never
// reads: about 2,000 allocations a charge, each a lock and an unlock. It can be turned off only
// before SQLite starts, so at program start; should something have started it first, it stays on.
[[maybe_unused]] const bool sqliteWithoutMemoryStatistics =
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK;

// After the line above: registering starts SQLite.
[[maybe_unused]] const bool logWritesCoalesced = installLogWriteCoalescing();

// A connection is never used by two threads at once (a worker opens its own, or is handed one that
// nothing else touches meanwhile), so SQLite's lock around every call on it, a lock and an unlock
// per step, bind and column read, guards nothing.
const int kStoreOpenFlags = SQLite::OPEN_READWRITE | SQLite::OPEN_NOMUTEX;

PosException newerVersionRefusal() {
    return PosException(QStringLiteral(
        "Esta base es de una versión más reciente del programa. No se ha abierto ni modificado."));
}

void configure(SQLite::Database& db) {
    db.exec("PRAGMA foreign_keys = ON");
    db.exec("PRAGMA journal_mode = WAL");
    db.exec("PRAGMA synchronous = FULL");
    db.exec("PRAGMA busy_timeout = 5000");
    // INSERT OR REPLACE deletes the row it replaces; without this the protecting delete triggers
    // would not fire and a closed record could be overwritten.
    db.exec("PRAGMA recursive_triggers = ON");
}

// Create or upgrade, and the version record, commit or roll back together.
void createOrUpgrade(SQLite::Database& db, const Clock& clock) {
    sql::Transaction transaction(db, sql::Transaction::Kind::Exclusive);
    const int version = static_cast<int>(sql::integer(db, "PRAGMA user_version").value_or(0));
    if (version == schema::currentVersion)
        return;
    if (version > schema::currentVersion)
        throw newerVersionRefusal();
    if (version == 0) {
        schema::createVersion1(db);
        schema::upgrade(db, 1, schema::currentVersion, clock);
        db.exec("INSERT INTO settings(key, value) VALUES ('businessName', 'Mi establecimiento')");
    } else {
        schema::upgrade(db, version, schema::currentVersion, clock);
    }
    db.exec("PRAGMA user_version = " + std::to_string(schema::currentVersion));
    transaction.commit();
}

// Work that the last shutdown cut off: nothing may look sent or printed when it may not be.
void repairInterruptedWork(SQLite::Database& db, const Clock& clock) {
    // The second term lets the unfinished jobs' index serve: the queue keeps a year of finished ones.
    sql::exec(db,
              "UPDATE printJobs SET status = 'uncertain', error = ? WHERE status = 'sending' "
              "AND status NOT IN ('submitted', 'confirmed')",
              QStringLiteral("Envío interrumpido. Comprueba el papel antes de reintentar."));
    sql::exec(
        db,
        "UPDATE documentPrints SET status = 'uncertain', detail = ?, finishedAt = ? WHERE status = 'pending'",
        QStringLiteral("Impresión interrumpida al cerrar el TPV. Comprueba el papel."), instantText(clock()));

    sql::Transaction transaction(db, sql::Transaction::Kind::Immediate);
    const QList<Row> empty =
        sql::rows(db, "SELECT id FROM orders o WHERE status = 'open' "
                      "AND NOT EXISTS (SELECT 1 FROM lines WHERE orderId = o.id AND voided = 0) "
                      "AND NOT EXISTS (SELECT 1 FROM payments WHERE orderId = o.id) "
                      "AND guests = 0 AND allergy = '' AND (notes = '[]' OR notes = '')");
    for (const Row& order : empty) {
        const QString id = order.value(QStringLiteral("id")).toString();
        sql::exec(db, "UPDATE orders SET status = 'discarded' WHERE id = ?", id);
        sql::exec(db,
                  "INSERT INTO audit(id, actor, action, entity, detail, at) "
                  "VALUES (?, 'system', 'orderDiscarded', ?, 'Cuenta vacía recuperada al arrancar', ?)",
                  newId(), id, instantText(clock()));
    }
    transaction.commit();
}

QString settingValue(SQLite::Database& db, const char* key) {
    return sql::text(db, "SELECT value FROM settings WHERE key = ?", key).value_or(QString());
}

std::unique_ptr<SQLite::Database> openConnection(const QString& path) {
    const QFileInfo file(path);
    ensureOwnerOnlyFolder(file.absolutePath());
    if (!file.exists())
        createOwnerOnlyFile(path);
    return std::make_unique<SQLite::Database>(path.toStdString(), kStoreOpenFlags);
}

} // namespace

StoreConnection::StoreConnection(std::unique_ptr<SQLite::Database> connection)
    : database(std::move(connection)), statements(std::make_unique<sql::StatementCache>(*database)),
      checkpointer(std::make_unique<WalCheckpointer>(database->getHandle())) {}

StoreConnection::~StoreConnection() = default;

PosStore::PosStore(std::unique_ptr<StoreConnection> connection, std::shared_ptr<PinQueue> pinQueue)
    : m_connection(std::move(connection)),
      m_pinQueue(pinQueue ? std::move(pinQueue) : std::make_shared<PinQueue>()),
      m_caches(std::make_unique<StoreCaches>()) {}

PosStore::~PosStore() = default;

QString PosStore::databasePath() const {
    return m_connection ? QString::fromStdString(m_connection->database->getFilename()) : QString();
}

std::unique_ptr<PosStore> PosStore::open(const QString& path, Clock clock) {
    // A file written by a newer program is left exactly as it is, not even opened by SQLite.
    if (schema::headerVersion(path).value_or(0) > schema::currentVersion)
        throw newerVersionRefusal();
    schema::backupBeforeMigration(path, clock);

    auto db = openConnection(path);
    configure(*db);
    createOrUpgrade(*db, clock);
    repairInterruptedWork(*db, clock);
    const QString operatingMode = settingValue(*db, "operatingMode");

    // The statement cache starts with the store, after the upgrade: nothing prepared against an
    // older schema is ever kept.
    auto store = std::make_unique<PosStore>(std::make_unique<StoreConnection>(std::move(db)));
    store->m_session.publicDemo =
        settingValue(internal(*store).database(), "publicDemo") == QLatin1String("1");
    store->m_session.onlineLinked =
        settingValue(internal(*store).database(), "platform.enabled") == QLatin1String("1");
    TariffRules(*store).loadTariffRules();
    store->m_session.training =
        settingValue(internal(*store).database(), "trainingMode") == QLatin1String("true");
    store->m_session.operatingMode =
        operatingMode == QLatin1String("real") ? operatingMode : QStringLiteral("pruebas");
    return store;
}

std::unique_ptr<StoreConnection> PosStoreInternal::connect(const QString& path) {
    auto db = std::make_unique<SQLite::Database>(path.toStdString(), kStoreOpenFlags);
    configure(*db);
    return std::make_unique<StoreConnection>(std::move(db));
}

void PosStore::markHandheld(std::unique_ptr<HandheldChecks> checks) {
    m_handheldChecks = std::move(checks);
    m_session.handheld = true;
}

void PosStore::moveToCallingThread() {
    if (m_connection && m_connection->statements)
        m_connection->statements->moveToCallingThread();
}

void PosStore::close() {
    m_connection.reset();
}

void PosStore::schemaChanged() {
    if (m_connection)
        m_connection->statements->clear();
}

void PosStoreInternal::stopBackgroundCheckpoints() {
    if (m_store.m_connection)
        m_store.m_connection->checkpointer->stop();
}

SQLite::Database& PosStoreInternal::database() {
    if (!m_store.m_connection)
        throw std::logic_error("the store is closed");
    return *m_store.m_connection->database;
}

void PosStore::setActor(std::optional<Employee> employee) {
    m_session.actor = std::move(employee);
    m_session.ownerAsManager = false;
}

} // namespace norvan
