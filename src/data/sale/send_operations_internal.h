#pragma once

#include "data/sale/send_operations.h"
#include "data/store/sqlite_fwd.h"
#include "domain/ordinary_send.h"

namespace norvan {

class SendOperationsInternal {
public:
    explicit SendOperationsInternal(PosStore& store) : m_store(store) {}

    // Inside the caller's transaction, on the account loaded there. With `all` every unsent unit
    // leaves (the closing paths); with `course` only that course.
    qint64 queueUnsent(SQLite::Database& transaction, const TabOrder& account, bool all = false,
                       std::optional<qint64> course = std::nullopt);
    // Every unsent unit, as a closing path sends them, with `account` brought in step with what
    // was written, so the caller needs no second read (read again only when a line was divided).
    qint64 queueAllUnsent(SQLite::Database& transaction, TabOrder& account);
    // What `paymentSend` decided for this payment, with `account` brought in step as above.
    qint64 queueForPayment(SQLite::Database& transaction, TabOrder& account, const PaymentSend& send);

private:
    // Which unsent units a send takes.
    struct Leaving {
        bool now = true;              // what «Enviar» takes (CourseRelease)
        bool held = false;            // the courses still held
        bool closes = false;          // nothing stays held behind: no waiting list
        std::optional<qint64> course; // only this course: a march
    };
    qint64 queue(SQLite::Database& transaction, const TabOrder& account, const Leaving& leaving,
                 TabOrder* inStep);

    PosStore& m_store;
};

// The account's stored line rows, every column as stored, by line id.
QHash<QString, Json> storedLineRows(SQLite::Database& transaction, const QString& orderId);

// The drinks of a round, kept for a later repeat.
void writeBeverageRound(PosStore& store, SQLite::Database& transaction, const QString& orderId,
                        const Json& rows);

} // namespace norvan
