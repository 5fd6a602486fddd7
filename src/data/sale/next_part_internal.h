/*
 * Declares the read of an account's next plan part for code that already holds a database handle.
 */
#pragma once

#include "data/sale/next_part.h"
#include "data/store/sqlite_fwd.h"

namespace norvan {

NextPart nextPart(SQLite::Database& executor, const QString& orderId);

} // namespace norvan
