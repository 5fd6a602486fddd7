#pragma once

#include <QString>

namespace norvan {

// What one product's stock bucket holds on this terminal, in thousandths of a unit.
struct StockLevel {
    QString productId;
    qint64 availableMilli = 0;
    qint64 capacityMilli = 0;
    qint64 revision = 0;
    bool ready = false; // its assignment is confirmed

    bool operator==(const StockLevel&) const = default;
};

} // namespace norvan
