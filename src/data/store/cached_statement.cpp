/*
 * Lends out a cached statement, or prepares its own when the cache has none to give.
 */
#include "data/store/cached_statement.h"

namespace norvan::sql {

CachedStatement::CachedStatement(SQLite::Database& db, const char* text) : m_cache(StatementCache::of(db)) {
    if (m_cache) {
        m_entry = m_cache->acquire(text);
        if (m_entry != m_cache->m_entries.end()) {
            m_statement = &m_entry->statement;
            return;
        }
        // Cleared so that the destructor does not release an end iterator.
        m_cache = nullptr;
    }
    m_statement = &m_own.emplace(db, text);
}

CachedStatement::~CachedStatement() {
    if (m_cache)
        m_cache->release(m_entry);
}

} // namespace norvan::sql
