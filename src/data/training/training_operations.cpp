/*
 * Builds a practice database from the day's one, and turns the current store into a sealed public
 * demo. For practice, the chosen tables are read into memory, written to a new file under a
 * temporary name, and that file replaces the target once closed; an audit row in the day's store
 * comes last. The path check runs before any file is created or removed, because the target and
 * its SQLite companions must not be the live ones. Sealing instead changes the open store:
 * settings and triggers go in through one write, and the flags in memory follow.
 */
#include "data/training/training_operations.h"
#include "data/store/durable_files.h"
#include "data/store/file_modes.h"
#include "data/store/pos_store.h"
#include "data/store/pos_store_internal.h"
#include "data/store/sql.h"
#include "data/store/write_scope.h"
#include "domain/ids.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <SQLiteCpp/Column.h>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <filesystem>
#include <system_error>

namespace norvan {

namespace {

const QString kInMemory = QStringLiteral(":memory:");

// What a training file takes from the day's database, in this order.
constexpr const char* kCopiedTables[] = {"settings", "employees",    "families",        "products",
                                         "rooms",    "diningTables", "catalogueConfigs"};

// Settings that belong to the day's terminal, not to a practice copy.
bool keepsSetting(const QString& key) {
    // Left out so that the copy does not carry the day's backup state or platform link. The two
    // training keys are dropped because fillTraining writes them afresh.
    static const QStringList dropped = {
        QStringLiteral("backupFolder"),
        QStringLiteral("backupLastDay"),
        QStringLiteral("backupLastSuccess"),
        QStringLiteral("trainingMode"),
        QStringLiteral("trainingReturnPath"),
        QStringLiteral("platform.enabled"),
        QStringLiteral("platform.establishmentId"),
        QStringLiteral("platform.terminalId"),
        QStringLiteral("platform.instanceId"),
    };
    return !dropped.contains(key) && !key.startsWith(QStringLiteral("pda."));
}

// The sealed keys and the one value each may hold in a public demo.
const char* const kSealTriggers[] = {
    "CREATE TRIGGER IF NOT EXISTS demo_seal_update BEFORE UPDATE ON settings "
    "WHEN OLD.key IN ('publicDemo', 'trainingMode', 'trainingReturnPath', 'platform.enabled') "
    "BEGIN SELECT RAISE(ABORT, 'La demo conserva su origen ficticio'); END",
    "CREATE TRIGGER IF NOT EXISTS demo_seal_delete BEFORE DELETE ON settings "
    "WHEN OLD.key IN ('publicDemo', 'trainingMode', 'trainingReturnPath', 'platform.enabled') "
    "BEGIN SELECT RAISE(ABORT, 'La demo conserva su origen ficticio'); END",
    "CREATE TRIGGER IF NOT EXISTS demo_seal_insert BEFORE INSERT ON settings "
    "WHEN (NEW.key = 'publicDemo' AND NEW.value IS NOT '1') "
    "OR (NEW.key = 'trainingMode' AND NEW.value IS NOT 'true') "
    "OR (NEW.key = 'trainingReturnPath' AND NEW.value IS NOT '') "
    "OR (NEW.key = 'platform.enabled' AND NEW.value IS NOT '0') "
    "BEGIN SELECT RAISE(ABORT, 'La demo conserva su origen ficticio'); END",
};

std::filesystem::path fsPath(const QString& path) {
    // Not cleaned: ".." after a linked folder leads where the system says, not where the text does.
    return std::filesystem::path(path.toStdU16String());
}

// The same file on disk: by identity when both exist (symbolic links, hard links, ".."), else by
// the real folder and the name.
bool sameFile(const QString& a, const QString& b) {
    std::error_code error;
    // Identity needs two existing files; a target not yet created falls through to the comparison
    // by folder and name.
    if (std::filesystem::exists(fsPath(a), error) && std::filesystem::exists(fsPath(b), error))
        return std::filesystem::equivalent(fsPath(a), fsPath(b), error) && !error;
    const auto located = [](const QString& path) -> QString {
        const QFileInfo file(path);
        // canonicalPath() is empty for a folder that does not exist, so the cleaned absolute text
        // stands in for it. Otherwise links are resolved: /a/link/x and /a/real/x match when link
        // leads to real.
        const QString folder = file.absoluteDir().canonicalPath();
        return (folder.isEmpty() ? QDir::cleanPath(file.absolutePath()) : folder) + QLatin1Char('/') +
               file.fileName();
    };
    return located(a) == located(b);
}

// SQLite keeps its log, shared memory and rollback journal beside the database under these
// suffixes. The database itself must stay first, as createTrainingDatabase skips it with mid(1).
QStringList withCompanions(const QString& path) {
    return {path, path + QStringLiteral("-wal"), path + QStringLiteral("-shm"),
            path + QStringLiteral("-journal")};
}

// Tries all 4 × 4 pairings, so a target named like the live file's "-wal" is refused just as the
// live file is. An in-memory store has no file to collide with.
void requireApartFromLive(const QString& target, const QString& live) {
    if (live == kInMemory)
        return;
    for (const QString& ours : withCompanions(target)) {
        for (const QString& theirs : withCompanions(live)) {
            if (sameFile(ours, theirs))
                throw PosException(QStringLiteral("La formación no puede usar la base del día."));
        }
    }
}

// One table's columns as the schema defines them: the statements below bind values only.
QStringList columnsOf(SQLite::Database& db, const char* table) {
    // Names come back already in double quotes, ready to be joined into a statement, which is why
    // readCopiedTables looks for the key column with its quotes.
    QStringList columns;
    for (const Row& column : sql::rows(db, "SELECT name FROM pragma_table_info(?) ORDER BY cid", table))
        columns.append(QLatin1Char('"') + rowText(column, "name") + QLatin1Char('"'));
    return columns;
}

// Keeps the storage class SQLite gave the value, so that bindVariant can write it back alike: NULL
// becomes an invalid QVariant, which reaches the default branch there and is bound as NULL.
QVariant valueOf(const SQLite::Column& column) {
    if (column.isInteger())
        return QVariant::fromValue<qint64>(column.getInt64());
    if (column.isFloat())
        return column.getDouble();
    if (column.isNull())
        return {};
    // QByteArray takes its own copy here; SQLite's buffer does not outlast the next step.
    if (column.isBlob())
        return QByteArray(static_cast<const char*>(column.getBlob()), column.getBytes());
    return QString::fromStdString(column.getString());
}

// Each row holds its values in the order of columns; fillTraining matches them to its placeholders
// by position.
struct CopiedTable {
    const char* table;
    QStringList columns;
    QList<QVariantList> rows;
};

QList<CopiedTable> readCopiedTables(SQLite::Database& day) {
    QList<CopiedTable> tables;
    for (const char* table : kCopiedTables) {
        CopiedTable copied{table, columnsOf(day, table), {}};
        // Both reading and inserting name the columns, so the copy does not depend on their order
        // in the new file. Sorting by rowid makes the rows go in in the day's order.
        const std::string select = QStringLiteral("SELECT %1 FROM \"%2\" ORDER BY rowid")
                                       .arg(copied.columns.join(QLatin1Char(',')), QLatin1String(table))
                                       .toStdString();
        SQLite::Statement statement(day, select);
        // This is -1 for a table without a key column, which does no harm: the index is used only
        // once settings has been found true.
        const int keyColumn = copied.columns.indexOf(QStringLiteral("\"key\""));
        const bool settings = QLatin1String(table) == QLatin1String("settings");
        while (statement.executeStep()) {
            if (settings && !keepsSetting(QString::fromStdString(statement.getColumn(keyColumn).getString())))
                continue;
            QVariantList values;
            for (int i = 0; i < statement.getColumnCount(); ++i)
                values.append(valueOf(statement.getColumn(i)));
            copied.rows.append(values);
        }
        tables.append(std::move(copied));
    }
    return tables;
}

void bindVariant(SQLite::Statement& statement, int index, const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
        statement.bind(index, static_cast<int64_t>(value.toLongLong()));
        break;
    case QMetaType::Double:
        statement.bind(index, value.toDouble());
        break;
    case QMetaType::QString:
        statement.bind(index, value.toString().toStdString());
        break;
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        statement.bind(index, bytes.constData(), static_cast<int>(bytes.size()));
        break;
    }
    default:
        statement.bind(index);
    }
}

void fillTraining(SQLite::Database& db, const QList<CopiedTable>& tables, const QString& returnPath,
                  const QString& ownerId, const QString& at) {
    // Clears what opening the new store may have put there, so the plain INSERTs below meet no
    // existing key and only copied settings and the training marks remain.
    sql::exec(db, "DELETE FROM settings");
    for (const CopiedTable& copied : tables) {
        // One mark per column: three columns give VALUES (?,?,?).
        QStringList marks;
        for (qsizetype i = 0; i < copied.columns.size(); ++i)
            marks.append(QStringLiteral("?"));
        SQLite::Statement insert(db,
                                 QStringLiteral("INSERT INTO \"%1\"(%2) VALUES (%3)")
                                     .arg(QLatin1String(copied.table), copied.columns.join(QLatin1Char(',')),
                                          marks.join(QLatin1Char(',')))
                                     .toStdString());
        for (const QVariantList& values : copied.rows) {
            // The statement serves all rows of the table: SQLite refuses new bindings until it is
            // reset after a step.
            insert.reset();
            insert.clearBindings();
            // SQLite numbers parameters from 1, so values[0] goes to index 1.
            for (qsizetype i = 0; i < values.size(); ++i)
                bindVariant(insert, static_cast<int>(i + 1), values[i]);
            insert.exec();
        }
    }
    // The marks share the caller's transaction with the copied rows, so the data is never
    // committed without them.
    sql::exec(db, "INSERT OR REPLACE INTO settings(key, value) VALUES ('trainingMode', 'true')");
    sql::exec(db, "INSERT OR REPLACE INTO settings(key, value) VALUES ('trainingReturnPath', ?)", returnPath);
    sql::exec(db,
              "INSERT INTO audit(id, actor, action, entity, detail, at) VALUES (?, ?, 'trainingCreated', "
              "'training', 'Base de formación con la carta y el salón de la base del día', ?)",
              newId(), ownerId, at);
}

} // namespace

QString TrainingOperations::trainingDatabasePath() const {
    const QString live = m_store.databasePath();
    if (live.isEmpty() || live == kInMemory)
        return {};
    // Goes one level above the live file's folder: /data/dia/pos.sqlite gives
    // /data/formacion/pos.sqlite.
    QDir parent = QFileInfo(live).absoluteDir();
    parent.cdUp();
    return QDir::toNativeSeparators(parent.filePath(QStringLiteral("formacion/pos.sqlite")));
}

bool TrainingOperations::trainingDatabaseExists() const {
    const QString path = trainingDatabasePath();
    if (path.isEmpty() || !QFileInfo::exists(path))
        return false;
    try {
        // While the training file is itself the open store, the path leads back to that same file,
        // and the answer is false.
        requireApartFromLive(path, m_store.databasePath());
    } catch (const PosException&) {
        return false;
    }
    return true;
}

QString TrainingOperations::trainingReturnPath() {
    // A public demo has no day's database to return to, so the stored setting is not consulted.
    if (m_store.session().publicDemo)
        return {};
    return m_store.setting(QStringLiteral("trainingReturnPath"));
}

QString TrainingOperations::createTrainingDatabase(const std::optional<QString>& path) {
    // Taken first, because the write at the end checks that this same owner still acts.
    const CapturedSession owner = m_store.captureSession(true);
    if (m_store.session().inTraining())
        throw PosException(QStringLiteral("Sal antes de formación: se prepara desde la base del día."));
    const QString live = m_store.databasePath();
    if (live == kInMemory && !path)
        throw PosException(QStringLiteral("Indica dónde crear la base de formación."));
    const QString target = path ? *path : trainingDatabasePath();
    requireApartFromLive(target, live);

    ensureOwnerOnlyFolder(QFileInfo(target).absolutePath());
    const auto removeAll = [](const QStringList& files) {
        for (const QString& file : files) {
            if (QFileInfo::exists(file) && !QFile::remove(file))
                throw PosException(QStringLiteral("No se ha podido preparar la base de formación."));
        }
    };
    // Built whole under a name of its own, then put over the target in one step: a stop on the way
    // leaves the old training file or the new one, never an unmarked database at the target.
    const QString building = partialName(target);
    // Whatever stands under the building name goes first, companions included, so that open()
    // starts on a new file.
    removeAll(withCompanions(building));
    // Read in full before the new file is opened, so no statement stays pending on the day's
    // connection while the copy is written.
    const QList<CopiedTable> tables = readCopiedTables(internal(m_store).database());

    try {
        auto training = PosStore::open(building, m_store.timeSource());
        try {
            // Not on the write path: nobody is signed in on the new file, and its settings go as a whole.
            internal(*training).transaction([&](SQLite::Database& db) {
                fillTraining(db, tables, live, owner.actor.id, training->now());
                killPoint("training-fill");
            });
        } catch (...) {
            // Closed before the outer handler deletes the files, since Windows refuses to remove a
            // database that is still open.
            training->close();
            throw;
        }
        training->close();
        // Only the main file is moved to the target, so pages left in a log or journal would be
        // lost. SQLite removes both on a complete close; finding one means the file is not whole
        // by itself.
        if (QFileInfo::exists(building + QStringLiteral("-wal")) ||
            QFileInfo::exists(building + QStringLiteral("-journal")))
            throw PosException(QStringLiteral("No se ha podido preparar la base de formación."));
        // The shared memory file only indexes the log, so it can go without losing data.
        QFile::remove(building + QStringLiteral("-shm"));
        // The old file's log would be replayed into the new one under the same name.
        removeAll(withCompanions(target).mid(1));
        killPoint("training-replace");
        // The content must be on disk before the name changes hands, or a power cut could leave
        // the target pointing at a half-written file.
        syncFile(building);
        replaceFile(building, target);
    } catch (...) {
        // Results are ignored on purpose: the caller should get the exception that stopped the
        // build, not one from the cleanup.
        for (const QString& file : withCompanions(building))
            QFile::remove(file);
        throw;
    }

    // Comes after the replacement, so the day's audit only names a file that is in place. The
    // false asks for a plain transaction, as no stock moves.
    m_store.write(ownerWrite(owner, false), [&](WriteScope& scope) {
        scope.audit(QStringLiteral("trainingPrepared"), QStringLiteral("training"), target);
    });
    return target;
}

void TrainingOperations::sealPublicDemo() {
    const CapturedSession owner = m_store.captureSession(true);
    // A second call ends here without writing, though still after the owner check.
    if (m_store.session().publicDemo)
        return;
    m_store.write(ownerWrite(owner, false), [&](WriteScope& scope) {
        auto& db = scope.db();
        // Written before the triggers exist. From then on an UPDATE or DELETE of these keys
        // aborts, and an INSERT passes only with these same values.
        sql::exec(db, "INSERT OR REPLACE INTO settings(key, value) VALUES ('publicDemo', '1')");
        sql::exec(db, "INSERT OR REPLACE INTO settings(key, value) VALUES ('trainingMode', 'true')");
        sql::exec(db, "INSERT OR REPLACE INTO settings(key, value) VALUES ('trainingReturnPath', '')");
        sql::exec(db, "INSERT OR REPLACE INTO settings(key, value) VALUES ('platform.enabled', '0')");
        // SQLite creates triggers transactionally, so they and the settings are kept or rolled
        // back together. IF NOT EXISTS accepts a trigger already there.
        for (const char* trigger : kSealTriggers)
            db.exec(trigger);
        scope.audit(QStringLiteral("publicDemoSealed"), QStringLiteral("demo"),
                    QStringLiteral("Solo datos ficticios, sin servicios reales"));
    });
    // Reached only when the write returns, so a refused seal leaves the store's flags as they
    // were.
    m_store.schemaChanged();
    m_store.setPublicDemo(true);
    m_store.setTrainingMode(true);
    m_store.setOnlineLinked(false);
}

} // namespace norvan
