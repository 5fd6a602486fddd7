#pragma once

#include "data/documents/document_operations.h"
#include "data/store/sqlite_fwd.h"
#include "domain/row.h"

namespace norvan {

// The document work that runs inside a caller's transaction or on its rows.
class DocumentOperationsInternal : public DocumentOperations {
public:
    explicit DocumentOperationsInternal(PosStore& store) : DocumentOperations(store) {}

    using DocumentOperations::documentMode;
    // The mode with the operating mode read inside the issuing transaction: another store on the
    // same file (a handheld's) may have switched it since this one was made.
    QString documentMode(SQLite::Database& transaction) const;
    // A receipt or refund as issued; a legacy snapshot without a mode gets one on the copy read.
    Receipt documentFromRow(const Row& row) const;
    // Inside the transaction that stores the document: the prefix followed by one more than the
    // highest counter of that series (and of the restore floor), padded to six digits.
    QString nextNumber(SQLite::Database& transaction, const QString& kind, const QString& prefix);
};

} // namespace norvan
