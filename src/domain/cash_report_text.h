#pragma once

#include "domain/json.h"

#include <QString>

namespace norvan {

// The plain text of a day report map (an X of the open day or a stored Z), one line per "\n" and
// ending with one, for a receipt printer or a text view. Throws std::invalid_argument when a key
// every report carries is missing or not an amount.
QString cashReportText(const Json& report);

} // namespace norvan
