#pragma once

#include "data/store/sqlite_fwd.h"

#include <QMap>
#include <QString>

namespace norvan {

// The highest number issued per series prefix in a database: the numbered tables it holds
// (tickets, refunds, invoices and delivery notes, Z reports), raised to the stored restore floor.
// A number is its prefix followed by a final run of digits; other values are skipped.
QMap<QString, qint64> readDocumentNumberMaxima(SQLite::Database& db);

} // namespace norvan
