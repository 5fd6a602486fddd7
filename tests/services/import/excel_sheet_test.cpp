/*
 * Compares the worksheet and shared string readers of ExcelSheet with a plain reference that scans
 * each level again with ExcelElements. Both get the same random markup, much of it malformed, and
 * must give the same text or the same kind of refusal. The reference defines the expected result,
 * so a change in how cells are read has to be made on both sides. A last test fixes what an
 * unclosed row costs in the budget.
 */
#include "services/import/excel_sheet.h"

#include "domain/pos_exception.h"
#include "services/import/excel_elements.h"
#include "services/import/excel_xml.h"
#include "services/import/import_read_error.h"

#include <gtest/gtest.h>
#include <random>

using namespace norvan;

namespace {

// A text can be split over several t elements, as with formatted runs, so all of them are joined
// in order.
QString joined(QByteArrayView xml) {
    QString text;
    ExcelElements elements(xml, "t");
    while (const auto element = elements.next())
        text += ExcelXml::stringText(element->content);
    return text;
}

// The rows as a scan of each element's content again, level by level, reads them.
QList<QStringList> scannedRows(QByteArrayView xml, const QStringList& shared) {
    QList<QStringList> rows;
    ExcelElements rowElements(xml, "row");
    while (const auto rowElement = rowElements.next()) {
        QStringList row;
        ExcelElements cells(rowElement->content, "c");
        while (const auto cell = cells.next()) {
            const QByteArrayView reference = ExcelXml::attr(cell->attributes, "r");
            // A cell without a reference goes right after the last column filled so far; one with
            // a reference may jump ahead or back.
            const qsizetype column = reference.isEmpty() ? row.size() : ExcelXml::columnIndex(reference);
            // Has to come before the resize, or a reference far to the right would first create
            // all the columns up to it. XFE1 in the pieces below is one column past XFD, the last
            // one of a worksheet.
            if (column > ExcelXml::kMaxColumn)
                throw PosException(QStringLiteral("demasiado grande"));
            // Columns that were jumped over become empty cells, so B1 as the first cell gives a
            // row of two.
            if (column >= row.size())
                row.resize(column + 1);
            const QByteArrayView type = ExcelXml::attr(cell->attributes, "t");
            // Only the first v of a cell counts.
            const auto v = ExcelElements(cell->content, "v").next();
            QString text;
            if (type == "inlineStr") {
                text = joined(cell->content);
            } else if (type == "s") {
                bool ok = false;
                // The index may have spaces around it: " 2 " gives the third shared string.
                // Without a v, with text that is no number or with an index outside the list, the
                // cell is empty and nothing is refused.
                const qlonglong index = v ? v->content.trimmed().toLongLong(&ok) : -1;
                text = ok && index >= 0 && index < shared.size() ? shared.at(index) : QString();
            } else if (type == "b") {
                // Only an exact 1 is true and reads as S; any other content gives an empty cell.
                text = v && v->content == "1" ? QStringLiteral("S") : QString();
            } else if (v) {
                text = type == "str" ? ExcelXml::stringText(v->content) : ExcelXml::xmlText(v->content);
            }
            // A second cell with the same reference replaces the first.
            row[column] = text;
        }
        rows.append(row);
    }
    return rows;
}

// Turns a result or a refusal into one string, so that two readers can be compared in a single
// check. The two kinds of refusal stay apart, and the separators make differing row widths
// visible.
template <typename Read> QString outcome(Read read) {
    try {
        QStringList rows;
        for (const QStringList& row : read())
            rows.append(row.join(u'|'));
        return rows.join(u'\n');
    } catch (const PosException&) {
        return QStringLiteral("refused: too large");
    } catch (const ImportReadError&) {
        return QStringLiteral("refused: unreadable");
    }
}

// Stretches of worksheet markup, well formed or not, joined at random.
QByteArray randomSheet(std::mt19937& random) {
    // Besides ordinary tags there are closing tags inside attribute values, a torn tag, a comment
    // and a character reference that is no valid character. Entries listed twice are drawn twice
    // as often, which gives rows and cells more chance to be complete.
    static const char* const pieces[] = {"<row>",
                                         "<row>",
                                         "</row>",
                                         "<row/>",
                                         "<row r=\"2\">",
                                         "<x:row>",
                                         "</x:row >",
                                         "<rows>",
                                         "<c>",
                                         "<c>",
                                         "<c r=\"B1\">",
                                         "<c t=\"s\">",
                                         "<c t=\"inlineStr\">",
                                         "<c t=\"b\">",
                                         "<c r=\"C3\"/>",
                                         "<c/>",
                                         "</c>",
                                         "</c>",
                                         "<v>",
                                         "</v>",
                                         "<v/>",
                                         "<v t='1'>",
                                         "<t>",
                                         "</t>",
                                         "<t/>",
                                         "<is>",
                                         "</is>",
                                         "0",
                                         "1",
                                         " 2 ",
                                         "a&amp;b",
                                         "&#241;",
                                         "&#xD800;",
                                         "<",
                                         ">",
                                         "/",
                                         "\"",
                                         "<c a=\"</c>\">",
                                         "<v a=\"</row>\">",
                                         "<row a=\"<c/>\">",
                                         "<c r=\"XFE1\">",
                                         "<x:c r='A1' >",
                                         "</x:c>",
                                         "<cc>",
                                         "</c</row>",
                                         "<t a='</c>'>",
                                         "<!-- <c> -->"};
    std::uniform_int_distribution<int> length(0, 40);
    // The distribution includes both ends, hence the size minus one.
    std::uniform_int_distribution<size_t> piece(0, std::size(pieces) - 1);
    QByteArray xml;
    for (int i = length(random); i > 0; --i)
        xml += pieces[piece(random)];
    return xml;
}

// Whole cells and rows as spreadsheets write them, and near misses of each, joined at random.
QByteArray randomCells(std::mt19937& random) {
    // Single tags rarely join up into a complete cell, so these pieces are whole ones. Next to
    // them stand variations that a shortcut for the usual form could misread: a space in a closing
    // tag, a second v, a v inside another element, or a missing end.
    static const char* const pieces[] = {
        "<row>",
        "</row>",
        "<row><c>1</c></row>",
        "<row r=\"3\"><c/></row>",
        "<c t=\"inlineStr\"><is><t>a&amp;b</t></is></c>",
        "<c r=\"B2\" t=\"inlineStr\"><is><t xml:space=\"preserve\"> a </t></is></c>",
        "<c t=\"inlineStr\"><t>a</t></c>",
        "<c t=\"inlineStr\"><is><t>a</t></c>",
        "<c t=\"inlineStr\"><is><t>a</t><t>b</t></is></c>",
        "<c t=\"inlineStr\"><is><t>&#xD800;</t></is></c>",
        "<c t=\"inlineStr\"><is><t/></is></c>",
        "<c r=\"A1\" s=\"2\" t=\"s\"><v>1</v></c>",
        "<c t=\"s\"><v> 2 </v></c>",
        "<c t=\"b\"><v>1</v></c>",
        "<c><v>1</v></c>",
        "<c><v>1</v ></c>",
        "<c><v>1</v></c >",
        "<c><v>1</v><v>2</v></c>",
        "<c><w><v>1</v></w></c>",
        "<c><row><v>1</v></row></c>",
        "<c><c><v>1</v></c></c>",
        "<c><v a=\"<\">1</v></c>",
        "<c><x:v>1</x:v></c>",
        "<c><v/></c>",
        "<c><v>1</v></c",
        "<c><v>1",
        "<c r=\"XFE1\"><v>1</v></c>",
        "<c/>",
        "<x:c><v>1</v></x:c>"};
    std::uniform_int_distribution<int> length(0, 30);
    std::uniform_int_distribution<size_t> piece(0, std::size(pieces) - 1);
    QByteArray xml;
    for (int i = length(random); i > 0; --i)
        xml += pieces[piece(random)];
    return xml;
}

QByteArray randomSharedStrings(std::mt19937& random) {
    // Covers the same ground for shared strings: split runs, rPh elements, prefixed and empty
    // items, and a closing tag hidden in an attribute.
    static const char* const pieces[] = {"<si>",
                                         "<si>",
                                         "</si>",
                                         "<si/>",
                                         "<x:si >",
                                         "</x:si>",
                                         "<t>",
                                         "<t>",
                                         "</t>",
                                         "<t/>",
                                         "<r>",
                                         "</r>",
                                         "<rPh>",
                                         "</rPh>",
                                         "ab",
                                         "&lt;",
                                         "&#0;",
                                         "<",
                                         ">",
                                         "/",
                                         "<t x='</si>'>",
                                         "<si><t>ab</t></si>",
                                         "<si><r><t>a</t></r></si>",
                                         "<si><t>a</t></si >",
                                         "<si><t xml:space='preserve'> a</t></si>"};
    std::uniform_int_distribution<int> length(0, 30);
    std::uniform_int_distribution<size_t> piece(0, std::size(pieces) - 1);
    QByteArray xml;
    for (int i = length(random); i > 0; --i)
        xml += pieces[piece(random)];
    return xml;
}

} // namespace

TEST(ExcelSheet, ReadsWhatAScanOfEachLevelReads) {
    // Three entries make the indexes 0, 1 and 2 of the pieces valid.
    const QStringList shared{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")};
    // The fixed seed repeats the same inputs on each run, so a failure can be reproduced. The
    // three loops share the generator, so changing the count of one also changes the inputs of
    // those after it.
    std::mt19937 random(58);
    for (int i = 0; i < 20000; ++i) {
        const QByteArray xml = randomSheet(random);
        // The budget adds up the cells read, so each document needs a fresh one; a shared one
        // would in the end refuse harmless input.
        ExcelSheet::Budget budget;
        // Stops at the first difference and prints the markup that caused it.
        ASSERT_EQ(outcome([&] { return ExcelSheet::rows(xml, shared, budget); }),
                  outcome([&] { return scannedRows(xml, shared); }))
            << xml.toStdString();
    }
    for (int i = 0; i < 20000; ++i) {
        const QByteArray xml = randomCells(random);
        ExcelSheet::Budget budget;
        ASSERT_EQ(outcome([&] { return ExcelSheet::rows(xml, shared, budget); }),
                  outcome([&] { return scannedRows(xml, shared); }))
            << xml.toStdString();
    }
    for (int i = 0; i < 5000; ++i) {
        const QByteArray xml = randomSharedStrings(random);
        QStringList scanned;
        QString expected;
        try {
            ExcelElements items(xml, "si");
            while (const auto item = items.next())
                scanned.append(joined(item->content));
            expected = scanned.join(u'|');
        } catch (const ImportReadError&) {
            // A refusal counts for the whole list: items read before the bad one are dropped, as
            // they are on the other side.
            expected = QStringLiteral("refused");
        }
        QString read;
        try {
            read = ExcelSheet::sharedStrings(xml).join(u'|');
        } catch (const ImportReadError&) {
            read = QStringLiteral("refused");
        }
        ASSERT_EQ(read, expected) << xml.toStdString();
    }
}

TEST(ExcelSheet, ARowWithoutItsClosingTagNeitherCountsNorRefuses) {
    // Both unclosed rows hold something that would be refused if it were read: a column past the
    // last one, and a character reference to half a surrogate pair. In the second case only the
    // two self-closing rows are counted, one cell each although they are empty, which gives 2.
    const std::pair<QByteArray, qsizetype> cases[] = {
        {"<row><c r=\"XFE1\"><v>1</v></c>", 0},
        {"<row/><row><c t=\"inlineStr\"><is><t>&#xD800;</t></is></c><row/>", 2},
    };
    for (const auto& [xml, cells] : cases) {
        ExcelSheet::Budget budget;
        // Equal outcomes alone would not show that the budget was charged for a row that is then
        // discarded, so the cell count is checked separately.
        EXPECT_EQ(outcome([&] { return ExcelSheet::rows(xml, {}, budget); }),
                  outcome([&] { return scannedRows(xml, {}); }));
        EXPECT_EQ(budget.cells, cells) << xml.toStdString();
    }
}
