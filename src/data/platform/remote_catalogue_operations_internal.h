#pragma once

#include "data/store/sqlite_fwd.h"
#include "domain/json.h"

namespace norvan {

class PosStore;
class RemoteCatalogueChecks;

// One catalogue or floor record defined, changed or archived from the online account, inside the
// caller's transaction: for the data layer alone.
class RemoteCatalogueOperationsInternal {
public:
    explicit RemoteCatalogueOperationsInternal(PosStore& store) : m_store(store) {}

    // A catalogueDefinitionV2 patch ({entity, record}); refuses with a PosException and writes no
    // audit row (the caller audits, and rolls back its savepoint on a refusal).
    void applyRemoteCatalogue(SQLite::Database& transaction, const Json& patch);

private:
    void defineProduct(SQLite::Database& transaction, const RemoteCatalogueChecks& checks, const Json& record,
                       const Json* current);

    PosStore& m_store;
};

} // namespace norvan
