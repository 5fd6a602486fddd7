#pragma once

#include "data/store/sqlite_fwd.h"

#include <QString>

namespace norvan {

class PosStore;

// Whether this database may take what the online platform sends, for the data layer alone.
class PlatformBindingInternal {
public:
    explicit PlatformBindingInternal(PosStore& store) : m_store(store) {}

    // Inside the caller's transaction: the link is on for exactly this establishment, and the
    // database is neither a training copy nor a public demo. Refuses with a PosException.
    void checkPlatformBinding(SQLite::Database& transaction, const QString& establishmentId);

private:
    PosStore& m_store;
};

} // namespace norvan
