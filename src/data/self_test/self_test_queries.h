#pragma once

#include "domain/json.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace norvan {

class PosStore;

// The tables the self-test reads whole or counts. Each one maps to one fixed statement: the
// caller names a table, never writes SQL.
enum class SelfTestTable {
    Receipts,
    Lines,
    PlatformQueue,
    PlatformCommands,
    TimeEvents,
    // Local service and cash count
    PrintJobs,
    CashMoves,
    DayClosures,
};

// Restores and staff: triggers that make one kind of save fail in its last write (its audit row).
enum class SelfTestFailureTrigger { Designer, Floor };

// The direct reads and writes of the self-test on its own throw-away databases, each a constant
// statement with bound values. Everything else goes through the store's operations.
class SelfTestQueries {
public:
    explicit SelfTestQueries(PosStore& store) : m_store(store) {}

    // "PRAGMA user_version".
    qint64 schemaVersion();
    // What "PRAGMA integrity_check" answers, one value per row ("ok" alone when sound).
    QStringList integrityCheck();
    // Every row of the table with every column, in insertion order, as a JSON array of objects.
    Json tableRows(SelfTestTable table);
    qint64 rowCount(SelfTestTable table);
    // Audit rows with exactly this action by exactly this actor.
    qint64 auditCount(const QString& action, const QString& actor);
    // Whether a row of the idempotency journal has an id beginning with the (non-empty) prefix.
    bool journalHasPrefix(const QString& prefix);
    // The product's stock bucket: units available, in thousandths; none without a bucket.
    std::optional<qint64> bucketAvailableMilli(const QString& productId);
    // A ready bucket at revision 1.
    void insertBucket(const QString& productId, qint64 availableMilli, qint64 capacityMilli);
    // Tries to set "number" of every day closure to the text; false when the database refuses.
    bool tryRenumberDayClosures(const QString& number);

    // Restores and staff
    void createFailureTrigger(SelfTestFailureTrigger trigger);
    void dropFailureTrigger(SelfTestFailureTrigger trigger);
    // Handheld sessions and staff access
    // The receipt's stored "snapshot" text as written; none without such a receipt.
    std::optional<QString> receiptSnapshotText(const QString& receiptId);
    // Every row of `employees` with every column, in insertion order, as a JSON array of objects.
    Json employeeRows();

private:
    Json rowsOf(const char* statement);

    PosStore& m_store;
};

} // namespace norvan
