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

// Each element as "attributes|content", checked to be the same when read from the part's tags.
QList<QByteArray> elements(QByteArrayView xml, QByteArrayView name) {
    const QList<QByteArray> found = texts(ExcelElements(xml, name));
    const ExcelTags tags(xml, {"x", name, "v"});
    EXPECT_EQ(texts(ExcelElements(tags, xml, name)), found) << xml.toByteArray().toStdString();
    return found;
}

} // namespace

TEST(ExcelElements, FindsPlainPrefixedAndSelfClosingElements) {
    EXPECT_EQ(
        elements(R"(<row r="1"><c><v>1</v></c></row><row/><x:row>z</x:row ><rows>no</rows><row>)", "row"),
        QList<QByteArray>({R"( r="1"|<c><v>1</v></c>)", "|", "|z"}));
    EXPECT_EQ(elements(R"(<c r="A1"><v>1</v></c><col/><c r="B1" t="s"/>)", "c"),
              QList<QByteArray>({R"( r="A1"|<v>1</v>)", R"( r="B1" t="s"|)"}));
}

TEST(ExcelElements, UnclosedElementsTakeTheFirstClosingTagThenOnlySelfClosingCount) {
    EXPECT_EQ(elements("<row>a<row>b</row><row>c<row x='1'/><row>d", "row"),
              QList<QByteArray>({"|a<row>b", " x='1'|"}));
    EXPECT_EQ(elements("<row>never closed <row/>", "row"), QList<QByteArray>({"|"}));
}

TEST(ExcelElements, TagsReadTheElementsOfEachStretchAsAScanOfItDoes) {
    const QByteArray xml = R"(<row><c r="A1"><v>1</v></c><c/><c t="s"><v>2</v><v>3</v></c></row>)"
                           R"(<row><c><v>4</c></row><row><c><x:v >5</x:v ></c><c><v>6</v></c></row>)";
    const ExcelTags tags(xml, {"row", "c", "v"});
    QList<QByteArray> tagged;
    QList<QByteArray> scanned;
    ExcelElements rows(tags, xml, "row");
    while (const auto row = rows.next()) {
        ExcelElements cells(tags, row->content, "c");
        while (const auto cell = cells.next()) {
            tagged += texts(ExcelElements(tags, cell->content, "v"));
            scanned += texts(ExcelElements(cell->content, "v"));
        }
    }
    EXPECT_EQ(tagged, scanned);
    EXPECT_EQ(tagged, QList<QByteArray>({"|1", "|2", "|3", " |5", "|6"}));
}
