#pragma once

#include "data/handheld/pda_operations.h"
#include "data/store/sqlite_fwd.h"
#include "domain/row.h"

namespace norvan {

// What runs inside a transaction of a handheld's store (the checks the store calls through
// HandheldChecks).
class PdaOperationsInternal {
public:
    explicit PdaOperationsInternal(PosStore& store) : m_store(store) {}

    void requirePdaActor(SQLite::Database& transaction, const Employee& employee, const QString& operationId,
                         const QString& permission = {});
    void refreshPdaActor(SQLite::Database& executor, const Row& employeeRow);
    bool pdaCanSkipPin(SQLite::Database& executor, const Row& employeeRow);
    static bool pdaOwnerAsManager(SQLite::Database& executor, const QString& employeeId);
    // The employee to sign in from its row: an owner without PIN acts as a manager without
    // personal rights.
    Employee pdaEmployee(const Row& employeeRow) const;

private:
    PosStore& m_store;
};

} // namespace norvan
