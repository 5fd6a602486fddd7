#include "data/self_test/self_test_queries.h"

#include "data/store/key_range.h"
#include "data/store/pos_store.h"
#include "data/store/pos_store_internal.h"
#include "data/store/sql.h"

#include <SQLiteCpp/Exception.h>
#include <array>

namespace norvan {

namespace {

struct TableStatements {
    const char* rows;
    const char* count;
};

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

const TableStatements& statementsOf(SelfTestTable table) {
    return kTableStatements.at(static_cast<std::size_t>(table));
}

} // namespace

qint64 SelfTestQueries::schemaVersion() {
    return sql::integer(internal(m_store).database(), "PRAGMA user_version").value_or(0);
}

QStringList SelfTestQueries::integrityCheck() {
    QStringList answers;
    for (const Row& row : sql::rows(internal(m_store).database(), "PRAGMA integrity_check"))
        answers.append(row.isEmpty() ? QString() : row.first().toString());
    return answers;
}

Json SelfTestQueries::tableRows(SelfTestTable table) {
    Json rows = Json::array();
    for (const Row& row : sql::rows(internal(m_store).database(), statementsOf(table).rows))
        rows.push_back(rowJson(row));
    return rows;
}

qint64 SelfTestQueries::rowCount(SelfTestTable table) {
    return sql::integer(internal(m_store).database(), statementsOf(table).count).value_or(0);
}

qint64 SelfTestQueries::auditCount(const QString& action, const QString& actor) {
    return sql::integer(internal(m_store).database(),
                        "SELECT COUNT(*) FROM audit WHERE action = ? AND actor = ?", action, actor)
        .value_or(0);
}

bool SelfTestQueries::journalHasPrefix(const QString& prefix) {
    return sql::integer(internal(m_store).database(),
                        "SELECT EXISTS(SELECT 1 FROM serviceOperations WHERE id >= ? AND id < ?)", prefix,
                        keyRangeEnd(prefix))
               .value_or(0) != 0;
}

std::optional<qint64> SelfTestQueries::bucketAvailableMilli(const QString& productId) {
    return sql::integer(internal(m_store).database(),
                        "SELECT availableMilli FROM stockBuckets WHERE productId = ?", productId);
}

void SelfTestQueries::insertBucket(const QString& productId, qint64 availableMilli, qint64 capacityMilli) {
    sql::exec(internal(m_store).database(),
              "INSERT INTO stockBuckets(productId, availableMilli, capacityMilli, revision, ready) "
              "VALUES(?, ?, ?, 1, 1)",
              productId, availableMilli, capacityMilli);
}

bool SelfTestQueries::tryRenumberDayClosures(const QString& number) {
    try {
        sql::exec(internal(m_store).database(), "UPDATE dayClosures SET number = ?", number);
        return true;
    } catch (const SQLite::Exception&) {
        return false;
    }
}

} // namespace norvan
