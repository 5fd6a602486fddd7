#include "data/store/statement_cache.h"

#include <iterator>
#include <mutex>
#include <thread>
#include <utility>

namespace norvan::sql {

namespace {

// Connections with a live cache, by SQLite handle, with the thread the cache serves. A cache leaves
// before its connection closes, so a handle found here is always the connection it was built for.
struct Registered {
    StatementCache* cache;
    std::thread::id thread;
};
struct Registry {
    std::mutex mutex;
    std::unordered_map<const sqlite3*, Registered> caches;
};

Registry& registry() {
    static Registry instance;
    return instance;
}

} // namespace

StatementCache::StatementCache(SQLite::Database& db, std::size_t capacity) : m_db(db), m_capacity(capacity) {
    Registry& r = registry();
    const std::lock_guard lock(r.mutex);
    r.caches[db.getHandle()] = {this, std::this_thread::get_id()};
}

StatementCache::~StatementCache() {
    Registry& r = registry();
    const std::lock_guard lock(r.mutex);
    const auto found = r.caches.find(m_db.getHandle());
    if (found != r.caches.end() && found->second.cache == this)
        r.caches.erase(found);
}

StatementCache* StatementCache::of(const SQLite::Database& db) {
    Registry& r = registry();
    const std::lock_guard lock(r.mutex);
    const auto found = r.caches.find(db.getHandle());
    // A connection is never shared between threads; a use from elsewhere prepares its own.
    if (found == r.caches.end() || found->second.thread != std::this_thread::get_id())
        return nullptr;
    return found->second.cache;
}

void StatementCache::moveToCallingThread() {
    Registry& r = registry();
    const std::lock_guard lock(r.mutex);
    r.caches[m_db.getHandle()] = {this, std::this_thread::get_id()};
}

void StatementCache::clear() {
    m_index.clear();
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (it->inUse) {
            it->dropped = true;
            ++it;
        } else {
            it = m_entries.erase(it);
        }
    }
}

StatementCache::Entries::iterator StatementCache::acquire(const char* text) {
    const auto found = m_index.find(std::string_view(text));
    if (found != m_index.end()) {
        const Entries::iterator entry = found->second;
        if (entry->inUse)
            return m_entries.end();
        m_entries.splice(m_entries.begin(), m_entries, entry);
        entry->inUse = true;
        return entry;
    }
    // Prepared before anything is inserted: a text that fails to prepare leaves no trace.
    SQLite::Statement statement(m_db, text);
    m_entries.push_front(Entry{text, std::move(statement), true, false});
    const Entries::iterator entry = m_entries.begin();
    m_index.emplace(std::string_view(entry->text), entry);
    if (m_index.size() > m_capacity) {
        for (auto it = std::prev(m_entries.end()); it != m_entries.begin(); --it) {
            if (!it->inUse && !it->dropped) {
                m_index.erase(std::string_view(it->text));
                m_entries.erase(it);
                break;
            }
        }
    }
    return entry;
}

void StatementCache::release(Entries::iterator entry) noexcept {
    entry->statement.tryReset();
    try {
        entry->statement.clearBindings();
    } catch (...) {
        // sqlite3_clear_bindings cannot fail; nothing to undo.
    }
    entry->inUse = false;
    if (entry->dropped)
        m_entries.erase(entry);
}

} // namespace norvan::sql
