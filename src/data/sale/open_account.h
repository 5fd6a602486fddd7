#pragma once

#include "domain/tab_order.h"

#include <QString>
#include <optional>

namespace norvan {

class PosStore;

// The account while it is open; none once it is closed or when no account has the id. One
// account's read, for screens that follow a single account between full reloads.
std::optional<TabOrder> openAccount(PosStore& store, const QString& orderId);

} // namespace norvan
