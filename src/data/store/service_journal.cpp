/*
 * Keeps the rows that let a repeated operation give back its first result instead of running
 * again. For this to hold, replay comes before the work and save after it, both in one
 * transaction, so that the work and its row commit or roll back together.
 */
#include "data/store/service_journal.h"

#include "data/store/pos_store.h"
#include "data/store/sql.h"
#include "domain/ids.h"

namespace norvan {

std::optional<ServiceJournal::Entry> ServiceJournal::find(SQLite::Database& executor, const QString& id) {
    const auto stored = sql::row(executor, "SELECT payload, result FROM serviceOperations WHERE id = ?", id);
    if (!stored)
        return std::nullopt;
    return Entry{rowText(*stored, "payload"), rowText(*stored, "result")};
}

bool ServiceJournal::contains(SQLite::Database& executor, const QString& id) {
    return sql::integer(executor, "SELECT 1 FROM serviceOperations WHERE id = ?", id).has_value();
}

std::optional<QString> ServiceJournal::replay(SQLite::Database& transaction, const QString& id,
                                              const QString& payload) {
    const auto stored = find(transaction, id);
    if (!stored)
        return std::nullopt;
    // Payloads are compared as plain text, so they must be written the same way each time: a
    // stored {"a":1,"b":2} refuses {"b":2,"a":1}.
    if (stored->payload != payload)
        throw PosException(QStringLiteral("La operación ya tiene otros datos."));
    return stored->result;
}

void ServiceJournal::save(SQLite::Database& transaction, const QString& id, const QString& payload,
                          const QString& result) const {
    sql::exec(transaction, "INSERT INTO serviceOperations(id, payload, result, at) VALUES (?, ?, ?, ?)", id,
              payload, result, m_store.now());
}

void ServiceJournal::auditAs(SQLite::Database& transaction, const QString& actor, const QString& action,
                             const QString& entity, const QString& detail) const {
    // Each call makes a fresh id, so a second run adds a second row.
    sql::exec(transaction,
              "INSERT INTO audit(id, actor, action, entity, detail, at) VALUES (?, ?, ?, ?, ?, ?)", newId(),
              actor, action, entity, detail, m_store.now());
}

} // namespace norvan
