#include "data/platform/remote_savepoint.h"

#include "data/store/sql.h"

namespace norvan {

RemoteSavepoint::RemoteSavepoint(SQLite::Database& transaction) : m_db(transaction) {
    sql::exec(m_db, "SAVEPOINT remote_configuration");
}

RemoteSavepoint::~RemoteSavepoint() {
    if (!m_open)
        return;
    try {
        m_db.exec("ROLLBACK TO remote_configuration");
        m_db.exec("RELEASE remote_configuration");
    } catch (...) {
        // A hard error may already have rolled the whole transaction back.
    }
}

void RemoteSavepoint::release() {
    sql::exec(m_db, "RELEASE remote_configuration");
    m_open = false;
}

} // namespace norvan
