#include "data/self_test/self_test_queries.h"

#include "data/store/key_range.h"
#include "data/store/pos_store.h"
#include "data/store/pos_store_internal.h"
#include "data/store/sql.h"

#include <SQLiteCpp/Exception.h>
#include <array>

namespace norvan {

namespace {

// Keeps the reading and the counting statement side by side, so that both name the same table.
struct TableStatements {
    const char* rows;
    const char* count;
};

// The order must match SelfTestTable, because the enumerator's number is the index: Lines is 1 and
// picks the second entry. A table inserted in only one of the two would shift the later names onto
// the wrong statements.
constexpr std::array<TableStatements, 8> kTableStatements{{
    {"SELECT * FROM receipts ORDER BY rowid", "SELECT COUNT(*) FROM receipts"},
    {"SELECT * FROM lines ORDER BY rowid", "SELECT COUNT(*) FROM lines"},
    {"SELECT * FROM platformQueue ORDER BY rowid", "SELECT COUNT(*) FROM platformQueue"},
    {"SELECT * FROM platformCommands ORDER BY rowid", "SELECT COUNT(*) FROM platformCommands"},
    {"SELECT * FROM timeEvents ORDER BY rowid", "SELECT COUNT(*) FROM timeEvents"},
    // Local service and cash count
    {"SELECT * FROM printJobs ORDER BY rowid", "SELECT COUNT(*) FROM printJobs"},
    {"SELECT * FROM cashMoves ORDER BY rowid", "SELECT COUNT(*) FROM cashMoves"},
    {"SELECT * FROM dayClosures ORDER BY rowid", "SELECT COUNT(*) FROM dayClosures"},
}};

// at() throws std::out_of_range for a value past the end, as when the enum grows and the array
// does not.
const TableStatements& statementsOf(SelfTestTable table) {
    return kTableStatements.at(static_cast<std::size_t>(table));
}

struct TriggerStatements {
    const char* create;
    const char* drop;
};

// Indexed like the tables: Designer is 0, Floor is 1. Each trigger looks at one audit action, so
// other saves go on working while it exists. RAISE(ABORT) undoes the failing insert and reports an
// error; earlier changes of the transaction stay until it is rolled back. The DROP must name the
// trigger its CREATE made.
constexpr std::array<TriggerStatements, 2> kFailureTriggers{{
    {"CREATE TRIGGER native_designer_failure BEFORE INSERT ON audit WHEN NEW.action = "
     "'ticketDesignSaved' BEGIN SELECT RAISE(ABORT, 'simulated designer failure'); END",
     "DROP TRIGGER native_designer_failure"},
    {"CREATE TRIGGER native_floor_failure BEFORE INSERT ON audit WHEN NEW.action = 'floorSaved' "
     "BEGIN SELECT RAISE(ABORT, 'simulated floor failure'); END",
     "DROP TRIGGER native_floor_failure"},
}};

const TriggerStatements& triggerOf(SelfTestFailureTrigger trigger) {
    return kFailureTriggers.at(static_cast<std::size_t>(trigger));
}

} // namespace

qint64 SelfTestQueries::schemaVersion() {
    return sql::integer(internal(m_store).database(), "PRAGMA user_version").value_or(0);
}

QStringList SelfTestQueries::integrityCheck() {
    QStringList answers;
    // A row without columns adds an empty text, so the list keeps one entry per row.
    for (const Row& row : sql::rows(internal(m_store).database(), "PRAGMA integrity_check"))
        answers.append(row.isEmpty() ? QString() : row.first().toString());
    return answers;
}

Json SelfTestQueries::tableRows(SelfTestTable table) {
    return rowsOf(statementsOf(table).rows);
}

qint64 SelfTestQueries::rowCount(SelfTestTable table) {
    return sql::integer(internal(m_store).database(), statementsOf(table).count).value_or(0);
}

qint64 SelfTestQueries::auditCount(const QString& action, const QString& actor) {
    return sql::integer(internal(m_store).database(),
                        "SELECT COUNT(*) FROM audit WHERE action = ? AND actor = ?", action, actor)
        .value_or(0);
}

// Looks for an id from the prefix up to, but not including, keyRangeEnd(prefix). Unlike with LIKE,
// a % or _ in the prefix has no special meaning.
bool SelfTestQueries::journalHasPrefix(const QString& prefix) {
    return sql::integer(internal(m_store).database(),
                        "SELECT EXISTS(SELECT 1 FROM serviceOperations WHERE id >= ? AND id < ?)", prefix,
                        keyRangeEnd(prefix))
               .value_or(0) != 0;
}

// No fallback to 0 here: a missing bucket must stay distinct from one with nothing available.
std::optional<qint64> SelfTestQueries::bucketAvailableMilli(const QString& productId) {
    return sql::integer(internal(m_store).database(),
                        "SELECT availableMilli FROM stockBuckets WHERE productId = ?", productId);
}

// Quantities are in thousandths: an availableMilli of 2500 is two and a half units.
void SelfTestQueries::insertBucket(const QString& productId, qint64 availableMilli, qint64 capacityMilli) {
    sql::exec(internal(m_store).database(),
              "INSERT INTO stockBuckets(productId, availableMilli, capacityMilli, revision, ready) "
              "VALUES(?, ?, ?, 1, 1)",
              productId, availableMilli, capacityMilli);
}

// There is no WHERE, so an empty table gives true with nothing changed. Only an SQLite exception
// counts as a refusal; others reach the caller.
bool SelfTestQueries::tryRenumberDayClosures(const QString& number) {
    try {
        sql::exec(internal(m_store).database(), "UPDATE dayClosures SET number = ?", number);
        return true;
    } catch (const SQLite::Exception&) {
        return false;
    }
}

// Creating the same trigger twice throws, since the statement has no IF NOT EXISTS. The store is
// told only after the change succeeded.
void SelfTestQueries::createFailureTrigger(SelfTestFailureTrigger trigger) {
    internal(m_store).database().exec(triggerOf(trigger).create);
    m_store.schemaChanged();
}

// Throws when the trigger was not created before, and the store is then not told.
void SelfTestQueries::dropFailureTrigger(SelfTestFailureTrigger trigger) {
    internal(m_store).database().exec(triggerOf(trigger).drop);
    m_store.schemaChanged();
}

// Handheld sessions and staff access

std::optional<QString> SelfTestQueries::receiptSnapshotText(const QString& receiptId) {
    return sql::text(internal(m_store).database(), "SELECT snapshot FROM receipts WHERE id = ?", receiptId);
}

Json SelfTestQueries::employeeRows() {
    return rowsOf("SELECT * FROM employees ORDER BY rowid");
}

// Starts from an array, so an empty table gives [] and not null.
Json SelfTestQueries::rowsOf(const char* statement) {
    Json rows = Json::array();
    for (const Row& row : sql::rows(internal(m_store).database(), statement))
        rows.push_back(rowJson(row));
    return rows;
}

} // namespace norvan
