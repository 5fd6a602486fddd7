#pragma once

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <cstddef>
#include <list>
#include <string>
#include <string_view>
#include <unordered_map>

namespace norvan::sql {

// The prepared statements of one connection, by SQL text, the least recently used dropped first.
// While it lives it is registered for its connection and its thread, so the helpers of sql.h
// find it from a `SQLite::Database&`; it must be destroyed before its connection closes, which
// also ends the registration, so a later connection at the same address never finds it.
class StatementCache {
public:
    static constexpr std::size_t defaultCapacity = 256;

    explicit StatementCache(SQLite::Database& db, std::size_t capacity = defaultCapacity);
    ~StatementCache();
    StatementCache(const StatementCache&) = delete;
    StatementCache& operator=(const StatementCache&) = delete;

    // The cache of this connection when it was registered on the calling thread; else none.
    static StatementCache* of(const SQLite::Database& db);
    // Serves the calling thread from now on: for a connection opened on a worker and handed over,
    // which would otherwise prepare every statement again on each use.
    void moveToCallingThread();

    // Drops every statement; a statement in use goes when its use ends. Called whenever the
    // schema changes, so nothing prepared against an older schema runs again.
    void clear();
    std::size_t size() const { return m_index.size(); }

private:
    friend class CachedStatement;
    struct Entry {
        std::string text;
        SQLite::Statement statement;
        bool inUse = false;
        bool dropped = false;
    };
    using Entries = std::list<Entry>;

    // The statement for the text, marked in use; none when that statement is already in use.
    Entries::iterator acquire(const char* text);
    void release(Entries::iterator entry) noexcept;

    SQLite::Database& m_db;
    std::size_t m_capacity;
    Entries m_entries; // most recently used first
    std::unordered_map<std::string_view, Entries::iterator> m_index;
};

} // namespace norvan::sql
