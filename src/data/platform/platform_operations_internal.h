#pragma once

#include "data/platform/platform_operations.h"
#include "data/store/sqlite_fwd.h"

namespace norvan {

// What runs inside a caller's transaction on behalf of the account service, for the data layer.
class PlatformOperationsInternal {
public:
    explicit PlatformOperationsInternal(PosStore& store) : m_store(store) {}

    // Passes only while this database sends to this establishment: link on, same establishment,
    // neither training (setting or session) nor a public demo.
    void checkPlatformBinding(SQLite::Database& transaction, const QString& establishmentId);

private:
    PosStore& m_store;
};

} // namespace norvan
