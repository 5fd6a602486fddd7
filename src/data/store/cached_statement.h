#pragma once

#include "data/store/statement_cache.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <optional>

namespace norvan::sql {

// One use of a statement: from the connection's cache when it has one, else prepared for this
// use alone. However the use ends, the statement is reset and its bindings cleared.
class CachedStatement {
public:
    CachedStatement(SQLite::Database& db, const char* text);
    ~CachedStatement();
    CachedStatement(const CachedStatement&) = delete;
    CachedStatement& operator=(const CachedStatement&) = delete;

    SQLite::Statement& operator*() { return *m_statement; }
    SQLite::Statement* operator->() { return m_statement; }

private:
    StatementCache* m_cache = nullptr;
    StatementCache::Entries::iterator m_entry;
    std::optional<SQLite::Statement> m_own;
    SQLite::Statement* m_statement = nullptr;
};

} // namespace norvan::sql
