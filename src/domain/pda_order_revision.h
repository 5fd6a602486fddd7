#pragma once

#include "domain/tab_order.h"

#include <QString>

namespace norvan {

// The state of an account as a handheld saw it: a digest that changes with its total, pending
// amount, tariff and every live line, and with nothing else.
QString pdaOrderRevision(const TabOrder& order);

} // namespace norvan
