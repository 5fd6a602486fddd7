/*
 * Checks how command-line text becomes program arguments and how one switch is recognised among
 * them. Conversion is all or nothing for each argument: malformed UTF-16 or UTF-8 gives an empty
 * string, not a partly converted one. The tables use parameterised suites, so each row runs and is
 * reported as a test under its own name.
 */
#include "runner/host_arguments.h"
#include "runner/utf16_text.h"

#include <gtest/gtest.h>
#include <ostream>

using namespace norvan;

namespace {

struct Utf16Case {
    const char* name;
    std::u16string text;
    std::string utf8;
};

// A failing case shows its name in the log rather than the bytes of the struct.
void PrintTo(const Utf16Case& c, std::ostream* out) {
    *out << c.name;
}

class Utf16ToUtf8 : public testing::TestWithParam<Utf16Case> {};

TEST_P(Utf16ToUtf8, ConvertsOrRefusesWhole) {
    EXPECT_EQ(utf16ToUtf8(GetParam().text), GetParam().utf8);
}

// In the rows with a broken surrogate the valid letter must vanish too: "a" followed by a lone
// 0xD800 gives "", not "a". The pair row is one character made of two units and gives four UTF-8
// bytes.
INSTANTIATE_TEST_SUITE_P(
    Arguments, Utf16ToUtf8,
    testing::Values(Utf16Case{"empty", u"", ""}, Utf16Case{"ascii", u"--demo", "--demo"},
                    Utf16Case{"accented", u"--data=C:\\año\\pos.sqlite", "--data=C:\\a\xC3\xB1o\\pos.sqlite"},
                    Utf16Case{"euro", u"\u20AC", "\xE2\x82\xAC"},
                    Utf16Case{"pair", u"\U0001F600", "\xF0\x9F\x98\x80"},
                    Utf16Case{"lone_high", std::u16string{u'a', char16_t(0xD800), u'b'}, ""},
                    Utf16Case{"high_at_end", std::u16string{u'a', char16_t(0xDBFF)}, ""},
                    Utf16Case{"lone_low", std::u16string{char16_t(0xDC00), u'a'}, ""},
                    Utf16Case{"reversed_pair", std::u16string{char16_t(0xDE00), char16_t(0xD83D)}, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Text that is too long is cut, not refused. The input is ASCII, so one unit becomes one byte and
// the two sizes can be compared directly.
TEST(Utf16ToUtf8Limit, CutsAtTheLongestArgument) {
    EXPECT_EQ(utf16ToUtf8(std::u16string(maxArgumentUnits + 10, u'x')).size(), maxArgumentUnits);
}

TEST(HostArguments, SkipsTheProgramNameKeepsOrderAndEmptiesInvalidText) {
    const char* argv[] = {"norvan_vantela", "--data=/tmp/a\xC3\xB1o/pos.sqlite", "bad\xFF", "--demo"};
    // The byte 0xFF cannot occur in UTF-8, so that argument becomes an empty entry. It keeps its
    // place: four argv entries give three arguments.
    EXPECT_EQ(argumentsFromCommandLine(4, argv), (QStringList{QStringLiteral("--data=/tmp/año/pos.sqlite"),
                                                              QString(), QStringLiteral("--demo")}));
    EXPECT_TRUE(argumentsFromCommandLine(1, argv).isEmpty());
    // This entry point has no program name to skip. The second text ends in the middle of a
    // two-byte character and is emptied.
    EXPECT_EQ(argumentsFromUtf8({"\xC3\xB1", "\xC3"}), (QStringList{QStringLiteral("ñ"), QString()}));
}

struct GuardCase {
    const char* name;
    QStringList arguments;
    bool guard;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// GuardCase.
void PrintTo(const GuardCase& c, std::ostream* out) {
    *out << c.name;
}

class KeyboardGuardSwitch : public testing::TestWithParam<GuardCase> {};

TEST_P(KeyboardGuardSwitch, OnlyTheExactSwitchTurnsTheGuardOff) {
    EXPECT_EQ(keyboardGuardWanted(GetParam().arguments), GetParam().guard);
}

// The guard stays on unless one whole argument equals the switch, wherever it stands. A different
// case, an added "=1" or a shortened name leaves it on.
INSTANTIATE_TEST_SUITE_P(
    Arguments, KeyboardGuardSwitch,
    testing::Values(GuardCase{"none", {}, true},
                    GuardCase{"switch_first",
                              {QStringLiteral("--teclado-windows-automatico"), QStringLiteral("--data=/x")},
                              false},
                    GuardCase{"switch_last",
                              {QStringLiteral("--data=/x"), QStringLiteral("--teclado-windows-automatico")},
                              false},
                    GuardCase{"upper_case", {QStringLiteral("--TECLADO-WINDOWS-AUTOMATICO")}, true},
                    GuardCase{"with_value", {QStringLiteral("--teclado-windows-automatico=1")}, true},
                    GuardCase{"prefix_only", {QStringLiteral("--teclado-windows")}, true}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
