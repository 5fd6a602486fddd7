#pragma once

#include <QString>
#include <optional>

namespace norvan {

// A quantity of stock as typed ("0,5", "12.25"): thousandths of a unit from 1 to 1,000,000,000,
// with up to three decimals; none for anything else.
std::optional<qint64> parseStockUnits(const QString& text);

} // namespace norvan
