/*
 * Checks which JSON values jsonWholeNumber takes as whole numbers, and which of those fit a
 * qint64.
 */
#include "domain/json_whole_number.h"

#include <gtest/gtest.h>

namespace norvan {
namespace {

TEST(JsonWholeNumberTest, ReadsIntegersAndExactDoublesOnly) {
    struct Case {
        const char* name;
        Json value;
        bool whole;
        bool fits;
        qint64 number;
    };
    // whole and fits are separate answers: 2^63 is whole but one too large, so it gives true,
    // false and a value of 0. Doubles count only up to 2^53, since beyond it they can no longer
    // tell neighbouring integers apart; 2^53 + 2 is refused although it is exact.
    const Case cases[] = {
        {"an integer", Json(-42), true, true, -42},
        {"a whole double", Json(30.0), true, true, 30},
        {"2^53 as a double", Json(9007199254740992.0), true, true, 9007199254740992},
        {"beyond 2^53 as a double", Json(9007199254740994.0), false, false, 0},
        {"a fraction", Json(1.5), false, false, 0},
        {"the largest signed integer", Json(std::uint64_t(9223372036854775807ULL)), true, true,
         9223372036854775807LL},
        {"an unsigned above it", Json(std::uint64_t(9223372036854775808ULL)), true, false, 0},
        {"a boolean", Json(true), false, false, 0},
        {"a text", Json("1"), false, false, 0},
        {"null", Json(), false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const WholeNumber number = jsonWholeNumber(c.value);
        EXPECT_EQ(number.whole, c.whole);
        EXPECT_EQ(number.fits, c.fits);
        EXPECT_EQ(number.value, c.number);
    }
}

} // namespace
} // namespace norvan
