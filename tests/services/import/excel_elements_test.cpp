/*
 * Checks the scanner that finds the elements of one name in raw markup, including prefixed,
 * self-closing and unclosed ones.
 */
#include "services/import/excel_elements.h"

#include <gtest/gtest.h>

using namespace norvan;

namespace {

QList<QByteArray> texts(ExcelElements scanner) {
    QList<QByteArray> found;
    while (const auto element = scanner.next())
        found.append(element->attributes.toByteArray() + '|' + element->content.toByteArray());
    return found;
}

// Each element as "attributes|content".
QList<QByteArray> elements(QByteArrayView xml, QByteArrayView name) {
    return texts(ExcelElements(xml, name));
}

} // namespace

TEST(ExcelElements, FindsPlainPrefixedAndSelfClosingElements) {
    // The longer name rows must not match, and the last row, never closed, is left out.
    EXPECT_EQ(
        elements(R"(<row r="1"><c><v>1</v></c></row><row/><x:row>z</x:row ><rows>no</rows><row>)", "row"),
        QList<QByteArray>({R"( r="1"|<c><v>1</v></c>)", "|", "|z"}));
    EXPECT_EQ(elements(R"(<c r="A1"><v>1</v></c><col/><c r="B1" t="s"/>)", "c"),
              QList<QByteArray>({R"( r="A1"|<v>1</v>)", R"( r="B1" t="s"|)"}));
}

TEST(ExcelElements, UnclosedElementsTakeTheFirstClosingTagThenOnlySelfClosingCount) {
    // The first row runs to the only closing tag and swallows the second opening. After that no
    // closing tag is left, so unclosed rows are passed over and only the self-closing one counts.
    EXPECT_EQ(elements("<row>a<row>b</row><row>c<row x='1'/><row>d", "row"),
              QList<QByteArray>({"|a<row>b", " x='1'|"}));
    EXPECT_EQ(elements("<row>never closed <row/>", "row"), QList<QByteArray>({"|"}));
}
