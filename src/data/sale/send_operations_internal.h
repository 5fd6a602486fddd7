#pragma once

#include "data/sale/send_operations.h"
#include "data/store/sqlite_fwd.h"

namespace norvan {

class SendOperationsInternal {
public:
    explicit SendOperationsInternal(PosStore& store) : m_store(store) {}

    // Inside the caller's transaction, on the account loaded there. With `all` every unsent unit
    // leaves (the closing paths); with `course` only that course.
    qint64 queueUnsent(SQLite::Database& transaction, const TabOrder& account, bool all = false,
                       std::optional<qint64> course = std::nullopt);
    // Every unsent unit, as a payment sends them, with `account` brought in step with what was
    // written, so the payment needs no second read (read again only when a line was divided).
    qint64 queueAllUnsent(SQLite::Database& transaction, TabOrder& account);

private:
    qint64 queue(SQLite::Database& transaction, const TabOrder& account, bool all,
                 std::optional<qint64> course, TabOrder* inStep);

    PosStore& m_store;
};

// The account's stored line rows, every column as stored, by line id.
QHash<QString, Json> storedLineRows(SQLite::Database& transaction, const QString& orderId);

// The drinks of a round, kept for a later repeat.
void writeBeverageRound(PosStore& store, SQLite::Database& transaction, const QString& orderId,
                        const Json& rows);

} // namespace norvan
