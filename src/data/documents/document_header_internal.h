#pragma once

#include "data/documents/document_header.h"
#include "data/store/sqlite_fwd.h"

namespace norvan {

// The business data, mode and legend a document freezes when it is issued ("ticket", "factura",
// "albaran"), members in printed order, with the id of the frozen design it prints with. Runs inside
// the issuing transaction, so the header and the document agree.
Json documentHeader(PosStore& store, SQLite::Database& transaction, const QString& kind);

// The id of the kind's current design and logo, stored once per distinct content: a digest of what
// it freezes, so equal content shares one immutable row. A delivery note prints as an invoice.
QString freezeDesign(PosStore& store, SQLite::Database& transaction, const QString& kind);

} // namespace norvan
