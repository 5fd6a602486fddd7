#pragma once

#include <sqlite3.h>

#include <SQLiteCpp/Database.h>
#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace norvan::bench {

// The statements of one write as SQLite ran them, captured from a write whose commit is refused
// (so the rows are as before) and prepared to run again unchanged on another connection: the
// write's own cost with none of the program's code. The write runs on a connection of its own:
// a rollback drops the pages it touched from its connection's cache, which the statements would
// then have to read again.
class CapturedStatements {
public:
    template <typename Write>
    CapturedStatements(SQLite::Database& capture, SQLite::Database& replay, Write&& write)
        : m_db(replay.getHandle()) {
        sqlite3* const capturing = capture.getHandle();
        sqlite3_trace_v2(capturing, SQLITE_TRACE_STMT, &CapturedStatements::traced, &m_texts);
        sqlite3_commit_hook(
            capturing, [](void*) { return 1; }, nullptr);
        try {
            write();
        } catch (...) {
            // The refused commit: the write rolled back.
        }
        sqlite3_commit_hook(capturing, nullptr, nullptr);
        sqlite3_trace_v2(capturing, 0, nullptr, nullptr);
        // Up to the refused commit; the rollback that followed it is not the write's.
        const auto commit = std::find(m_texts.begin(), m_texts.end(), "COMMIT");
        if (commit == m_texts.end())
            throw std::runtime_error("the write never committed");
        m_texts.erase(commit + 1, m_texts.end());
        for (const std::string& text : m_texts) {
            sqlite3_stmt* statement = nullptr;
            if (sqlite3_prepare_v2(m_db, text.c_str(), int(text.size()), &statement, nullptr) != SQLITE_OK)
                throw std::runtime_error(sqlite3_errmsg(m_db));
            m_statements.push_back(statement);
        }
    }
    CapturedStatements(const CapturedStatements&) = delete;
    CapturedStatements& operator=(const CapturedStatements&) = delete;
    ~CapturedStatements() {
        for (sqlite3_stmt* statement : m_statements)
            sqlite3_finalize(statement);
    }

    // Runs them, every row read as the program reads it; false if one failed.
    bool run() {
        for (sqlite3_stmt* statement : m_statements) {
            int step = SQLITE_ROW;
            while (step == SQLITE_ROW)
                step = sqlite3_step(statement);
            sqlite3_reset(statement);
            if (step != SQLITE_DONE)
                return false;
        }
        return sqlite3_get_autocommit(m_db) != 0;
    }

    std::size_t size() const { return m_statements.size(); }

private:
    static int traced(unsigned, void* context, void* statement, void* text) {
        // Trigger programs are announced as comments; they run again inside their statement.
        if (std::strncmp(static_cast<const char*>(text), "--", 2) == 0)
            return 0;
        if (char* expanded = sqlite3_expanded_sql(static_cast<sqlite3_stmt*>(statement))) {
            static_cast<std::vector<std::string>*>(context)->emplace_back(expanded);
            sqlite3_free(expanded);
        }
        return 0;
    }

    sqlite3* m_db;
    std::vector<std::string> m_texts;
    std::vector<sqlite3_stmt*> m_statements;
};

} // namespace norvan::bench
