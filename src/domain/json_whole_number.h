#pragma once

#include "domain/json.h"

#include <QtGlobal>

namespace norvan {

// A whole number as another system sends it: a JSON integer, or a double without fraction that a
// double holds exactly (within ±2^53). A boolean is never a number.
struct WholeNumber {
    bool whole = false;
    bool fits = false; // within a 64-bit signed integer; an unsigned value above it is whole but not
    qint64 value = 0;
};

WholeNumber jsonWholeNumber(const Json& value);

} // namespace norvan
