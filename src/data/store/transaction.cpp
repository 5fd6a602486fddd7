#include "data/store/transaction.h"

namespace norvan::sql {

Transaction::Transaction(SQLite::Database& db, Kind kind) : m_db(db) {
    switch (kind) {
    case Kind::Deferred:
        m_db.exec("BEGIN DEFERRED");
        break;
    case Kind::Immediate:
        m_db.exec("BEGIN IMMEDIATE");
        break;
    case Kind::Exclusive:
        m_db.exec("BEGIN EXCLUSIVE");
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
    m_db.exec("COMMIT");
    m_open = false;
}

} // namespace norvan::sql
