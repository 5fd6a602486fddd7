#pragma once

#include "data/store/sql.h"

#include <QList>
#include <QString>

namespace norvan {

// Inside the caller's transaction: the receipt's invoices and delivery notes (id, kind, number)
// of both tables, the read-only older ones first.
QList<Row> receiptDocuments(SQLite::Database& transaction, const QString& receiptId);

} // namespace norvan
