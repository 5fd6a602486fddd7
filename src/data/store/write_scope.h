#pragma once

#include "domain/employee.h"

#include <QString>
#include <optional>

namespace SQLite {
class Database;
}

namespace norvan {

class PosStore;
struct WriteRules;

// What the body of a write sees: the open transaction, the person it runs for, and the audit row
// written under the operation's authorisation.
class WriteScope {
public:
    WriteScope(PosStore& store, SQLite::Database& db, const Employee& actor, const WriteRules& rules)
        : m_store(store), m_db(db), m_actor(actor), m_rules(rules) {}

    SQLite::Database& db() const { return m_db; }
    const Employee& actor() const { return m_actor; }
    void audit(const QString& action, const QString& entity, const QString& detail = {}) const;
    // The supervisor of the one-off authorisation the operation runs under, if any.
    std::optional<QString> authorisedBy() const;

private:
    PosStore& m_store;
    SQLite::Database& m_db;
    const Employee& m_actor;
    const WriteRules& m_rules;
};

} // namespace norvan
