#include "services/import/excel_xml.h"

#include "services/import/import_read_error.h"

#include <gtest/gtest.h>

using namespace norvan;

TEST(ExcelXml, ColumnIndexReadsLettersAndSaturates) {
    const struct {
        const char* reference;
        int column;
    } cases[] = {{"A1", 0},       {"c7", 2}, {"AA10", 26}, {"XFD1", 16383},
                 {"XFE1", 16384}, {"1", 0},  {"", 0},      {"AAAAAAAAAAAAAAA1", 16384}};
    for (const auto& c : cases)
        EXPECT_EQ(ExcelXml::columnIndex(c.reference), c.column) << c.reference;
}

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
    for (const char* broken : {"&#1F;", "&#xD800;", "&#x110000;", "&#99999999999999999999;"})
        EXPECT_THROW(ExcelXml::xmlText(broken), ImportReadError) << broken;
}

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
    for (const auto& c : cases)
        EXPECT_EQ(ExcelXml::attr(c.attributes, c.name), QByteArrayView(c.value)) << c.attributes;
}
