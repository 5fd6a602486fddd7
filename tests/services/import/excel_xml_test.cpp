/*
 * Pins how raw worksheet XML becomes column numbers, text and attribute values. The first four
 * tests are tables of input and expected result, and print the input on failure. The last one
 * checks ExcelXml::attrs, which looks up several names in one call, against plainRule, a slow scan
 * that serves as the reference, over thousands of random attribute strings.
 */
#include "services/import/excel_xml.h"

#include "services/import/import_read_error.h"

#include <array>
#include <gtest/gtest.h>
#include <random>

using namespace norvan;

// The letters are base-26 digits with A worth 1, less one at the end: AA is 26 + 1 - 1 = 26. Past
// XFD the result stays at 16384, so a long run of letters cannot overflow the int.
TEST(ExcelXml, ColumnIndexReadsLettersAndSaturates) {
    const struct {
        const char* reference;
        int column;
    } cases[] = {{"A1", 0},       {"c7", 2}, {"AA10", 26}, {"XFD1", 16383},
                 {"XFE1", 16384}, {"1", 0},  {"", 0},      {"AAAAAAAAAAAAAAA1", 16384}};
    for (const auto& c : cases)
        EXPECT_EQ(ExcelXml::columnIndex(c.reference), c.column) << c.reference;
}

// Decoded output is not read again, so an escaped ampersand followed by "lt;" ends as the
// five-character entity's text, not as "<". Unknown or digitless references stay as written.
TEST(ExcelXml, TextDecodesReferencesAndEntitiesInOnePass) {
    const struct {
        const char* xml;
        const char* text;
    } cases[] = {
        {"Espa&#241;a", "España"},
        {"Espa&#xF1;a", "España"},
        {"&amp;lt;", "&lt;"},
        {"&#38;lt;", "&lt;"},
        {"&lt;b&gt; &quot;c&quot; &apos;d&apos;", "<b> \"c\" 'd'"},
        {"R&B &copy; &#; &#x; &#X41;", "R&B &copy; &#; &#x; &#X41;"},
        {"&#x1F37A;", "🍺"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ExcelXml::xmlText(c.xml), QString::fromUtf8(c.text)) << c.xml;
    // These do have digits but name no character: a hex digit in a decimal number, a lone
    // surrogate, a value past U+10FFFF and one too big for 64 bits.
    for (const char* broken : {"&#1F;", "&#xD800;", "&#x110000;", "&#99999999999999999999;"})
        EXPECT_THROW(ExcelXml::xmlText(broken), ImportReadError) << broken;
}

// The order shows in "&#95;x0041_": the entity first gives "_x0041_", which then gives "A". An
// escaped underscore (_x005F_) is not joined with what follows it to form a new escape.
TEST(ExcelXml, StringTextDecodesTheEscapesOfControlCharactersAfterTheEntities) {
    const struct {
        const char* xml;
        const char* text;
    } cases[] = {
        {"Bocadillo_x000D_ de jam&#243;n", "Bocadillo\r de jamón"},
        {"Ca_x0009_&#241;a_x000a_", "Ca\tña\n"},
        {"_x005F_x000D_", "_x000D_"},
        {"_x005f_x005F_", "_x005F_"},
        {"&#95;x0041_", "A"},
        {"__x0041__", "_A_"},
        {"_x41_ _x00G1_ _x0041 _xD800_ x0041_", "_x41_ _x00G1_ _x0041 _xD800_ x0041_"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ExcelXml::stringText(c.xml), QString::fromUtf8(c.text)) << c.xml;
    // Numbers and errors are no strings: xmlText leaves the escape alone.
    EXPECT_EQ(ExcelXml::xmlText("_x000D_"), QStringLiteral("_x000D_"));
}

// A prefixed name such as r:id also matches under another prefix or none, but not as the tail of
// sheetId. Values come back raw, with their entities undecoded.
TEST(ExcelXml, AttributeIsTheFirstWholeNameWithAQuotedValue) {
    const struct {
        const char* attributes;
        const char* name;
        const char* value;
    } cases[] = {
        {R"( r="A1" t="s")", "t", "s"},
        {R"( xt="no" t = 's')", "t", "s"},
        {R"( ref="x" r='B2')", "r", "B2"},
        {R"( r=B2 r="C3")", "r", "C3"},
        {R"( name="Carta" sheetId="1" r:id="rId1")", "r:id", "rId1"},
        {R"( x:id="rId2")", "r:id", "rId2"},
        {R"(id="rId3")", "r:id", "rId3"},
        {R"( sheetId="1")", "r:id", ""},
        {R"( t="s)", "t", ""},
        {R"( name="a &amp; b")", "name", "a &amp; b"},
    };
    // Comparing views looks only at content, so a missing attribute and an empty one are equal
    // here; the random test below tells them apart.
    for (const auto& c : cases)
        EXPECT_EQ(ExcelXml::attr(c.attributes, c.name), QByteArrayView(c.value)) << c.attributes;
}

namespace {

// The rule attr follows, written plainly: the first name at the start or after whitespace, then
// "=" and a quoted value whose quote closes, with whitespace allowed around "=".
QByteArrayView plainRule(QByteArrayView attributes, QByteArrayView name) {
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    for (qsizetype start = 0; start < attributes.size(); ++start) {
        // The end of the name needs no check of its own: for "r" in "rt=", the next character is
        // "t" and not "=", so the candidate fails below.
        if ((start > 0 && !space(attributes[start - 1])) || !attributes.sliced(start).startsWith(name))
            continue;
        qsizetype i = start + name.size();
        while (i < attributes.size() && space(attributes[i]))
            ++i;
        if (i >= attributes.size() || attributes[i] != '=')
            continue;
        ++i;
        while (i < attributes.size() && space(attributes[i]))
            ++i;
        if (i >= attributes.size() || (attributes[i] != '"' && attributes[i] != '\''))
            continue;
        // Only the same kind of quote closes the value. Without one, the scan goes on from the
        // next start, which may lie inside another attribute's quotes.
        const qsizetype close = attributes.indexOf(attributes[i], i + 1);
        if (close >= 0)
            return attributes.sliced(i + 1, close - i - 1);
    }
    // A null view means not found; an empty quoted value is a zero-length view that is not null.
    return {};
}

} // namespace

TEST(ExcelXml, AttributesReadTogetherFollowTheRuleOfEach) {
    // The fragments join into near misses: longer names such as "rt", unclosed quotes, and names
    // inside other values.
    static const char* const pieces[] = {" ",         "  ",       "\t",       "r",      "t",   "s",
                                         "rt",        "=",        " = ",      "\"",     "'",   "A1",
                                         "inlineStr", "r=\"B2\"", " t=\"s\"", " s='3'", "x y", ":"};
    const std::array<QByteArrayView, 2> names = {QByteArrayView("t"), QByteArrayView("r")};
    std::mt19937 random(58);
    std::uniform_int_distribution<int> length(0, 12);
    std::uniform_int_distribution<size_t> piece(0, std::size(pieces) - 1);
    for (int i = 0; i < 20000; ++i) {
        QByteArray attributes;
        for (int n = length(random); n > 0; --n)
            attributes += pieces[piece(random)];
        std::array<QByteArrayView, 2> values;
        ExcelXml::attrs(attributes, names, values);
        for (size_t n = 0; n < names.size(); ++n) {
            const QByteArrayView expected = plainRule(attributes, names[n]);
            ASSERT_EQ(values[n], expected)
                << attributes.toStdString() << " " << names[n].toByteArray().toStdString();
            // An empty value is found, not missing.
            ASSERT_EQ(values[n].isNull(), expected.isNull()) << attributes.toStdString();
        }
    }
}
