#include "domain/json.h"

#include <gtest/gtest.h>
#include <limits>
#include <random>

using namespace norvan;

namespace {

// Either both throw or both give the same text.
void expectSameAsLibrary(const Json& value) {
    std::string library;
    bool libraryThrew = false;
    try {
        library = value.dump();
    } catch (const Json::exception&) {
        libraryThrew = true;
    }
    if (libraryThrew) {
        EXPECT_THROW(jsonDump(value), Json::exception);
        return;
    }
    EXPECT_EQ(jsonDump(value), library);
}

} // namespace

// Stored texts are compared and hashed, so the fast writer must give the library's bytes exactly.
TEST(JsonDump, GivesTheLibrarysTextForEveryKindOfValue) {
    const std::string control{'a', '\0', '\x01', '\x1f', '\x7f', 'b'};
    const Json values[] = {
        nullptr,
        true,
        false,
        0,
        -1,
        std::numeric_limits<std::int64_t>::min(),
        std::numeric_limits<std::int64_t>::max(),
        std::numeric_limits<std::uint64_t>::max(),
        1.0,
        0.1,
        -0.0,
        1e300,
        2.5e-8,
        std::numeric_limits<double>::quiet_NaN(),
        std::numeric_limits<double>::infinity(),
        "",
        "Caña 0,33 · 2,50 €",
        "comillas \" y barra \\ y / y \b\f\n\r\t",
        control,
        "𝄞 y 😀",
        "\xef\xbf\xbf \xf4\x8f\xbf\xbf",
        Json::array(),
        Json::object(),
        Json::parse(R"({"z":1,"a":[1,2.0,"x",{"":null}],"ñ":{"b":{}},"c":[[],[{}]]})"),
        Json{{"round", 3}, {"roundAt", "2026-12-16T10:00:00.000Z"}, {"roundBy", "Ana"}, {"f", 1.5}},
    };
    for (const Json& value : values) {
        SCOPED_TRACE(value.dump(-1, ' ', true, Json::error_handler_t::replace));
        expectSameAsLibrary(value);
        expectSameAsLibrary(Json{{"key", value}, {"list", Json::array({value, value})}});
    }
}

// Texts written in blocks: runs, escapes and members that end on, cross and outgrow a block.
TEST(JsonDump, LongTextsComeOutWhole) {
    Json many = Json::array();
    for (int i = 0; i < 3000; ++i)
        many.push_back(Json{{"n", i}, {"t", std::string(std::size_t(i % 23), char('a' + i % 26)) + "\n\""}});
    std::string escapes;
    for (int i = 0; i < 5000; ++i)
        escapes += i % 7 == 0 ? '\x01' : 'x';
    const Json values[] = {std::string(4095, 'a'), std::string(4096, 'b'), std::string(10000, 'c') + "ñ",
                           escapes, many};
    for (const Json& value : values)
        expectSameAsLibrary(value);
}

// Ill-formed UTF-8 (overlong, surrogates, past U+10FFFF, cut short, a stray continuation), as a
// value and as a member name.
TEST(JsonDump, RefusesIllFormedTextAsTheLibraryDoes) {
    const std::string texts[] = {
        "\xc0\xaf",  "\xe0\x80\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xf5\x80\x80\x80", "\xc3",
        "a\xe2\x82", "\x80",         "\xff",         "ok\xc3("};
    for (const std::string& text : texts) {
        SCOPED_TRACE(testing::PrintToString(text));
        expectSameAsLibrary(Json(text));
        Json object = Json::object();
        object[text] = 1;
        expectSameAsLibrary(object);
    }
}

// Random bytes, mostly near the edges of UTF-8 and of escaping.
TEST(JsonDump, AgreesWithTheLibraryOnRandomTexts) {
    std::mt19937 random(20261216);
    const unsigned char interesting[] = {0x00, 0x08, 0x1f, 0x20, '"',  '\\', 0x7f, 0x80,
                                         0x8f, 0x90, 0x9f, 0xa0, 0xbf, 0xc1, 0xc2, 0xdf,
                                         0xe0, 0xed, 0xef, 0xf0, 0xf4, 0xf5, 0xff, 'a'};
    for (int round = 0; round < 5000; ++round) {
        std::string text;
        const int length = int(random() % 8);
        for (int i = 0; i < length; ++i)
            text += char(random() % 2 ? interesting[random() % sizeof interesting] : random() % 256);
        SCOPED_TRACE(testing::PrintToString(text));
        expectSameAsLibrary(Json(text));
    }
}

// A QString reaches JSON and SQLite as exactly the UTF-8 Qt gives, whichever path it takes.
TEST(JsonDump, QStringTravelsAsQtsUtf8) {
    const QString texts[] = {QString(),
                             QStringLiteral(""),
                             QStringLiteral("8f14e45f-ceea-467f-a0e6-1c1e0a5d2d3a"),
                             QStringLiteral("Caña"),
                             QStringLiteral("🍺 x2"),
                             QString(QChar(0x7f)) + QChar(0x80),
                             QString(QChar(0xd800)) + QStringLiteral("a"),
                             QStringLiteral("a") + QChar(0) + QStringLiteral("b")};
    for (const QString& text : texts) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(utf8Of(text), text.toStdString());
        EXPECT_EQ(Json(text).get<std::string>(), text.toStdString());
    }
}
