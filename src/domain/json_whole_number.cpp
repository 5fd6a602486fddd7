/*
 * Sorts a JSON value into a whole number that fits, a whole number too large, or no whole number,
 * without throwing.
 */
#include "domain/json_whole_number.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace norvan {

WholeNumber jsonWholeNumber(const Json& value) {
    // Tested before the signed case, which would also accept unsigned values and skip the range
    // check.
    if (value.is_number_unsigned()) {
        const auto unsignedValue = value.get<std::uint64_t>();
        if (unsignedValue > static_cast<std::uint64_t>(std::numeric_limits<qint64>::max()))
            return {true, false, 0};
        return {true, true, static_cast<qint64>(unsignedValue)};
    }
    if (value.is_number_integer())
        return {true, true, value.get<qint64>()};
    if (value.is_number_float()) {
        constexpr double kExact = 9007199254740992.0; // 2^53
        const double number = value.get<double>();
        // 3.0 gives 3, while 3.5, infinities and NaN fall through to the empty result.
        if (std::isfinite(number) && std::trunc(number) == number && std::fabs(number) <= kExact)
            return {true, true, static_cast<qint64>(number)};
    }
    return {};
}

} // namespace norvan
