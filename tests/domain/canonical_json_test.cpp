/*
 * Checks the canonical JSON text of platformCanonical, the digest of platformDigest and the number
 * form of platformGeometryNumber. Values that mean the same must give the same text, and so the
 * same digest, whatever their key order or number type. Values with no canonical form must throw
 * instead of being written approximately.
 */
#include "domain/canonical_json.h"

#include "domain/format_error.h"

#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <random>

namespace norvan {
namespace {

std::string canonical(const Json& value) {
    return platformCanonical(value).toStdString();
}

// Takes UTF-16 units so that a case can hold half a surrogate pair, which valid UTF-8 cannot
// express. The text ends at the first zero unit.
Json text(const char16_t* units) {
    return jsonText(QStringView(units));
}

TEST(CanonicalJson, WritesEachKindInItsOneForm) {
    // Keys sort by UTF-16 unit, not by UTF-8 byte: U+1F600 begins with unit D83D and so precedes
    // U+E000, although its first byte F0 is above EE. Doubles switch to an exponent at 1e21 and
    // below 0.000001, while 64-bit integers keep every digit even beyond 2^53.
    const struct {
        const char* name;
        Json value;
        const char* expected;
    } cases[] = {
        {"sorted map", Json{{"b", 1}, {"a", Json::array({true, nullptr, "x"})}},
         R"({"a":[true,null,"x"],"b":1})"},
        {"B a ab", Json{{"ab", 1}, {"a", 2}, {"B", 3}}, R"({"B":3,"a":2,"ab":1})"},
        {"z before é", Json{{"é", 1}, {"z", 2}}, R"({"z":2,"é":1})"},
        {"pair before private use", Json{{text(u"\uE000"), 1}, {text(u"\U0001F600"), 2}},
         "{\"\xF0\x9F\x98\x80\":2,\"\xEE\x80\x80\":1}"},
        {"nested", Json::array({Json{{"y", 1}, {"x", Json::array({Json{{"d", 0}, {"c", 0}}})}}}),
         R"([{"x":[{"c":0,"d":0}],"y":1}])"},
        {"integer 12", 12, "12"},
        {"double 12.0", 12.0, "12"},
        {"0.1", 0.1, "0.1"},
        {"-2.5", -2.5, "-2.5"},
        {"-0", -0.0, "0"},
        {"1e21", 1e21, "1e+21"},
        {"1e20", 1e20, "100000000000000000000"},
        {"0.000001", 0.000001, "0.000001"},
        {"0.0000001", 0.0000001, "1e-7"},
        {"1.5e-7", 1.5e-7, "1.5e-7"},
        {"1.23e-18", 1.23e-18, "1.23e-18"},
        {"123.456", 123.456, "123.456"},
        {"largest double", std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
        {"smallest double", std::numeric_limits<double>::denorm_min(), "5e-324"},
        {"beyond 2^53", Json(std::int64_t(9007199254740993)), "9007199254740993"},
        {"largest signed", Json(std::numeric_limits<std::int64_t>::max()), "9223372036854775807"},
        {"smallest signed", Json(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808"},
        {"unsigned within", Json(std::uint64_t(42)), "42"},
        {"quote and backslash", "a\"b\\c", R"("a\"b\\c")"},
        {"controls", "\b\t\n\f\r\x01\x1f", R"("\b\t\n\f\r\u0001\u001f")"},
        {"solidus, DEL and euro", "/\x7f€", "\"/\x7f€\""},
        {"lone high surrogate", text(u"a\xD800"), R"("a\ud800")"},
        {"lone low surrogate", text(u"\xDC01z"), R"("\udc01z")"},
        {"reversed pair", text(u"\xDC00\xD800"), R"("\udc00\ud800")"},
        {"empty", Json{{"m", Json::object()}, {"l", Json::array()}, {"t", ""}}, R"({"l":[],"m":{},"t":""})"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(canonical(c.value), c.expected) << c.name;
}

TEST(CanonicalJson, DigestsTheTextWhateverTheInsertionOrder) {
    // One digest serves three spellings: both key orders, and a parsed 1.0, which is written as 1.
    const char* const expected = "54a65415ad370228851a1da4b31b6fd42dc58b19a50d35cae759325f7388ce64";
    EXPECT_EQ(platformDigest(Json{{"b", 1}, {"a", Json::array({true, nullptr, "x"})}}), expected);
    EXPECT_EQ(platformDigest(Json{{"a", Json::array({true, nullptr, "x"})}, {"b", 1}}), expected);
    EXPECT_EQ(platformDigest(Json::parse(R"({"b":1.0,"a":[true,null,"x"]})")), expected);
}

TEST(CanonicalJson, RefusesWhatHasNoCanonicalForm) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    for (const Json& value :
         {Json(nan), Json(-infinity), Json{{"a", Json::array({1, Json::array({infinity})})}}}) {
        // A try block is used because the message matters too. It is the same for NaN, for
        // infinity and for an infinity nested two arrays deep.
        try {
            platformCanonical(value);
            ADD_FAILURE() << "no failure";
        } catch (const FormatError& error) {
            EXPECT_EQ(error.message(), QStringLiteral("Número de geometría no válido."));
        }
    }
    // 2^63 is one more than the largest signed 64-bit value, so it is refused although the
    // unsigned 42 is accepted.
    EXPECT_THROW(platformCanonical(Json(std::uint64_t(1) << 63)), std::invalid_argument);
    // Byte FF never occurs in UTF-8, C0 80 is a two-byte spelling of zero, and E2 82 lacks the
    // third byte of its character. Keys are checked as well as values.
    EXPECT_THROW(platformCanonical(Json("\xff")), std::invalid_argument);
    EXPECT_THROW(platformCanonical(Json{{"\xc0\x80", 1}}), std::invalid_argument) << "overlong key";
    EXPECT_THROW(platformCanonical(Json("\xe2\x82")), std::invalid_argument) << "cut short";
    EXPECT_THROW(platformCanonical(Json::binary({1, 2})), std::invalid_argument);
}

TEST(CanonicalJson, RandomDoublesReadBackExactly) {
    // The fixed seed gives the same sequence on each run, so a failure can be repeated.
    std::mt19937_64 random(11);
    for (int i = 0; i < 10000; ++i) {
        std::uint64_t bits = random();
        double value = 0;
        // Copying random bits reaches the whole exponent range, tiny subnormals included, which a
        // uniform range of values would hardly touch. Patterns that are NaN or infinite are
        // skipped below, having no written form.
        std::memcpy(&value, &bits, sizeof value);
        if (!std::isfinite(value))
            continue;
        const std::string written = platformGeometryNumber(value).toStdString();
        // The comparison is exact: the text must carry enough digits to recover the same double.
        // Negative zero is expected back as plain zero because its sign is not written.
        EXPECT_EQ(std::strtod(written.c_str(), nullptr), value == 0 ? 0.0 : value) << written;
    }
}

} // namespace
} // namespace norvan
