#pragma once

#include "data/store/sqlite_fwd.h"

#include <QString>
#include <optional>

namespace norvan {

class PosStore;

// The rows of the idempotency journal (`serviceOperations`) whose ids an operation derives from
// its own checked request ("staff-message:…", "kitchen-…", "push-…"). They are written and read
// after the operation's own checks, so unlike the store's saveService they check nothing: on a
// handheld's store saveService would take each such id for a handheld operation id.
class ServiceJournal {
public:
    explicit ServiceJournal(const PosStore& store) : m_store(store) {}

    struct Entry {
        QString payload;
        QString result;
    };

    static std::optional<Entry> find(SQLite::Database& executor, const QString& id);
    static bool contains(SQLite::Database& executor, const QString& id);
    // The stored result when the id is journalled with this payload, none for a new id; another
    // payload refuses.
    static std::optional<QString> replay(SQLite::Database& transaction, const QString& id,
                                         const QString& payload);
    // One row at the store clock's now; an id that exists already fails as a constraint error.
    void save(SQLite::Database& transaction, const QString& id, const QString& payload,
              const QString& result) const;
    // An audit row for a device or an identity key rather than the store's actor, at the store
    // clock's now.
    void auditAs(SQLite::Database& transaction, const QString& actor, const QString& action,
                 const QString& entity, const QString& detail) const;

private:
    const PosStore& m_store;
};

} // namespace norvan
