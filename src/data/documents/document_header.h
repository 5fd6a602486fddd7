#pragma once

#include "domain/json.h"

#include "data/store/sqlite_fwd.h"
#include <QString>

namespace norvan {

class PosStore;

// The business data, mode and legend a document freezes when it is issued ("ticket", "factura",
// "albaran"), members in printed order. Runs inside the issuing transaction, so the header and the
// document agree. Frozen designs do not exist yet: `designId` stays empty and tickets always show
// the internal notice.
Json documentHeader(PosStore& store, SQLite::Database& transaction, const QString& kind);

} // namespace norvan
