#pragma once

#include "data/store/sqlite_fwd.h"

#include <QList>
#include <QPair>
#include <QString>

namespace norvan {

// The highest number issued per series prefix in a database, prefixes in the order first met: the
// numbered tables it holds (tickets, refunds, invoices and delivery notes, Z reports), raised to
// the stored restore floor. A number is its prefix followed by a final run of digits; a value
// without one, or whose digits do not fit a 64-bit counter, is skipped, and so is a floor value
// that is not a whole number.
QList<QPair<QString, qint64>> readDocumentNumberMaxima(SQLite::Database& db);

} // namespace norvan
