#pragma once

#include <SQLiteCpp/Database.h>

namespace norvan::sql {

// BEGIN … COMMIT as a scope: anything that leaves the scope without commit() rolls back.
class Transaction {
public:
    enum class Kind { Deferred, Immediate, Exclusive };

    Transaction(SQLite::Database& db, Kind kind);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void commit();

private:
    SQLite::Database& m_db;
    bool m_open = true;
};

} // namespace norvan::sql
