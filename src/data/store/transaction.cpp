#include "data/store/transaction.h"

#include "data/store/sql.h"

namespace norvan::sql {

Transaction::Transaction(SQLite::Database& db, Kind kind) : m_db(db) {
    switch (kind) {
    case Kind::Deferred:
        sql::exec(m_db, "BEGIN DEFERRED");
        break;
    case Kind::Immediate:
        sql::exec(m_db, "BEGIN IMMEDIATE");
        break;
    case Kind::Exclusive:
        sql::exec(m_db, "BEGIN EXCLUSIVE");
        break;
    }
}

Transaction::~Transaction() {
    if (!m_open)
        return;
    try {
        m_db.exec("ROLLBACK");
    } catch (...) {
        // SQLite may already have rolled back on its own after a hard error.
    }
}

void Transaction::commit() {
    sql::exec(m_db, "COMMIT");
    m_open = false;
}

} // namespace norvan::sql
