#pragma once

#include "data/store/sqlite_fwd.h"

namespace norvan {

// "SAVEPOINT remote_configuration" as a scope inside the caller's transaction: a remote change
// that leaves without release() is undone whole, and the transaction goes on without it.
class RemoteSavepoint {
public:
    explicit RemoteSavepoint(SQLite::Database& transaction);
    ~RemoteSavepoint();
    RemoteSavepoint(const RemoteSavepoint&) = delete;
    RemoteSavepoint& operator=(const RemoteSavepoint&) = delete;

    // Keeps what was written since the savepoint.
    void release();

private:
    SQLite::Database& m_db;
    bool m_open = true;
};

} // namespace norvan
