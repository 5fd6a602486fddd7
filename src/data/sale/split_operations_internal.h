#pragma once

#include "data/store/sqlite_fwd.h"

#include <QString>
#include <optional>

namespace norvan {

// What a receipt asks about an account split off another, inside its transaction.
namespace SplitOperationsInternal {

// The table of the nearest account the units were split off that sits at one; none for an account
// of the bar or one not split off. `label` is the account's: only a split-off part's label ends as
// the split names it, and it spares a bar account the walk of the splits (kept by their source).
std::optional<QString> originTable(SQLite::Database& db, const QString& orderId, const QString& label);

} // namespace SplitOperationsInternal

} // namespace norvan
