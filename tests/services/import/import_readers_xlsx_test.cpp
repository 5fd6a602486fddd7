/*
 * Feeds ImportReaders::xlsx with workbooks built in memory and compares the tables, row numbers
 * and Spanish refusal texts that come back. Sheet XML written by hand goes through sheet(), and
 * workbookFile packs it with an optional table of shared strings; zipFile is used where the parts
 * of the package are themselves the subject. Accepted input is checked on the returned list of
 * ImportTable, refused input through xlsxRefusal. The tests share no state, so they can run alone
 * or in another order.
 */
#include "services/import/import_readers.h"

#include "support/import_files.h"
#include "support/refusal.h"

#include <gtest/gtest.h>

using namespace norvan;
using norvan::test::list;
using norvan::test::refusalOf;
using norvan::test::workbookFile;

namespace {

// Declares only the default namespace. A prefix such as x: in a test's rows is therefore
// undeclared, and the reader has to go by the local name of the element.
QByteArray sheet(const QByteArray& rows) {
    return "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>" +
           rows + "</sheetData></worksheet>";
}

// Rows of one cell each, all at the given column reference.
QByteArray oneCellRows(int count, const QByteArray& column) {
    // With "XFD" the references are XFD1, XFD2 and so on, so the single value of a row sits in the
    // last column and everything to its left has to be filled in.
    QByteArray rows;
    for (int i = 1; i <= count; ++i)
        rows += "<row r=\"" + QByteArray::number(i) + "\"><c r=\"" + column + QByteArray::number(i) +
                "\"><v>1</v></c></row>";
    return rows;
}

// The file name is fixed, so expectations can spell it out: "carta.xlsx: el Excel está vacío."
// starts with it, while the message about sheet size carries no name.
QString xlsxRefusal(const QByteArray& workbook) {
    return refusalOf([&] { ImportReaders::xlsx(QStringLiteral("carta.xlsx"), workbook); });
}

} // namespace

TEST(ImportReadersXlsx, ReadsCellsOfEveryKind) {
    // Cells point at these strings by position from 0: NOMBRE, PVP, an empty one at 2, and at 3
    // the joined runs "Ca" and "ña " followed by the phonetic text "x", which counts too and gives
    // "Caña x".
    const QByteArray shared = R"(<sst><si><t>NOMBRE</t></si><si><t>PVP</t></si><si/>)"
                              R"(<si><r><rPr><b/></rPr><t>Ca</t></r><r><t xml:space="preserve">ña </t></r>)"
                              R"(<rPh><t>x</t></rPh></si></sst>)";
    // The third cell of row 1 has no reference and lands after B1. In the row marked 5, shared
    // index 9 is past the four strings and reads as empty, as do the missing B5 and the false D5;
    // a true boolean reads as S. The escaped ampersand in A5 is decoded once, so the entity it
    // spells stays as text. Row 6 gives B before A, and the references decide the order.
    const QByteArray rows =
        R"(<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" t="s"><v>1</v></c><c t="inlineStr"><is><t>HAY</t></is></c></row>)"
        R"(<row r="2"><c r="A2" t="s"><v>3</v></c><c r="B2"><v>12.5</v></c><c r="C2" t="b"><v>1</v></c></row>)"
        R"(<x:row r="5"><x:c r="A5" t="inlineStr"><x:is><x:t>Espa&#241;a &amp;lt; &#xF1;</x:t></x:is></x:c>)"
        R"(<x:c r="C5" t="s"><v>9</v></x:c><x:c r="D5" t="b"><v>0</v></x:c><x:c r="E5" t="e"><v>#N/A</v></x:c></x:row>)"
        R"(<row r="6"><c r="B6" t="s"><v>2</v></c><c r="A6"><f>1+1</f><v>2</v></c></row>)";
    const QList<ImportTable> tables =
        ImportReaders::xlsx(QStringLiteral("carta.xlsx"),
                            workbookFile({{QStringLiteral("Precios &amp; más"), sheet(rows)}}, shared));
    ASSERT_EQ(tables.size(), 1);
    const ImportTable& table = tables.at(0);
    EXPECT_EQ(table.name(), QString::fromUtf8("carta.xlsx · Precios & más"));
    EXPECT_EQ(table.headers(), list({"NOMBRE", "PVP", "HAY"}));
    // Rows are neither cut nor padded to the three headers: the second keeps five cells and the
    // third has two.
    EXPECT_EQ(table.rows(),
              QList<QStringList>({list({"Caña x", "12.5", "S"}), list({"España &lt; ñ", "", "", "", "#N/A"}),
                                  list({"2", ""})}));
    // Row numbers count the row elements and ignore their r attribute: the row marked 5 is the
    // third element and reports 3.
    EXPECT_EQ(table.rowNumber(0), 2);
    EXPECT_EQ(table.rowNumber(1), 3);
    EXPECT_TRUE(table.machineNumbers());
    EXPECT_EQ(table.deleted(), 0);
}

TEST(ImportReadersXlsx, StringCellsDecodeTheEscapesOfControlCharacters) {
    const QByteArray shared = R"(<sst><si><t>NOMBRE</t></si><si><t>PVP</t></si>)"
                              R"(<si><t>Bocadillo_x000D_ de jam&#243;n</t></si></sst>)";
    // Inline and formula strings are decoded like shared ones, in a single pass: _x005F_ becomes
    // an underscore, and the x000D_ behind it is not read again, which leaves Vino_x000D_ as text.
    // An error cell is not a string, so its escape stays as written.
    const QByteArray rows =
        R"(<row><c t="s"><v>0</v></c><c t="s"><v>1</v></c></row>)"
        R"(<row><c t="s"><v>2</v></c><c><v>4.5</v></c></row>)"
        R"(<row><c t="inlineStr"><is><t>Ca_x0009_&#241;a</t></is></c><c><v>1.8</v></c></row>)"
        R"(<row><c t="str"><f>A2</f><v>Vino_x005F_x000D_</v></c><c t="e"><v>#N/A_x000D_</v></c></row>)";
    const QList<ImportTable> tables = ImportReaders::xlsx(
        QStringLiteral("carta.xlsx"), workbookFile({{QStringLiteral("Carta"), sheet(rows)}}, shared));
    ASSERT_EQ(tables.size(), 1);
    EXPECT_EQ(tables.at(0).rows(),
              QList<QStringList>({list({"Bocadillo\r de jamón", "4.5"}), list({"Ca\tña", "1.8"}),
                                  list({"Vino_x000D_", "#N/A_x000D_"})}));
}

TEST(ImportReadersXlsx, KeepsOnlySheetsWithARowOfTwoValues) {
    const QByteArray prices = norvan::test::sheetXml({list({"NOMBRE", "PVP"}), list({"Caña", "1.8"})});
    // No row here has a second value, so the sheet gives no table, and a workbook with nothing
    // else is refused as empty instead of returning an empty list.
    const QByteArray notes = norvan::test::sheetXml({list({"Notas"}), list({"Cerrado en agosto"})});
    const QList<ImportTable> tables = ImportReaders::xlsx(
        QStringLiteral("carta.xlsx"),
        workbookFile({{QStringLiteral("Precios"), prices}, {QStringLiteral("Notas"), notes}}));
    ASSERT_EQ(tables.size(), 1);
    EXPECT_EQ(tables.at(0).name(), QString::fromUtf8("carta.xlsx · Precios"));

    EXPECT_EQ(xlsxRefusal(workbookFile({{QStringLiteral("Notas"), notes}})),
              QString::fromUtf8("carta.xlsx: el Excel está vacío."));
    // A zip that opens but holds no workbook gets its own message, different from that of a
    // workbook without a usable sheet.
    EXPECT_EQ(xlsxRefusal(norvan::test::zipFile({{QStringLiteral("word/document.xml"), "<w/>"}})),
              QString::fromUtf8("carta.xlsx: no es un Excel válido."));
}

TEST(ImportReadersXlsx, SheetTargetsResolveAgainstTheWorkbookFolder) {
    // Sheet D writes its relationship id with the prefix xr and the others with r; both have to be
    // found.
    const QByteArray workbook =
        R"(<workbook><sheets><sheet name="A" r:id="rId1"/><sheet name="B" r:id="rId2"/>)"
        R"(<sheet name="C" r:id="rId3"/><sheet name="D" xr:id="rId4"/></sheets></workbook>)";
    // A leading slash starts at the root of the package, other targets at xl/, the folder of
    // workbook.xml, so ./hojas/b.xml means xl/hojas/b.xml. The target of C is not in the zip: that
    // sheet is left out and the rest are still read.
    const QByteArray rels = R"(<Relationships><Relationship Id="rId1" Target="/xl/hojas/a.xml"/>)"
                            R"(<Relationship Id="rId2" Target="./hojas/b.xml"/>)"
                            R"(<Relationship Id="rId3" Target="hojas/falta.xml"/>)"
                            R"(<Relationship Id="rId4" Target="hojas/d.xml"/></Relationships>)";
    const QByteArray twoValues = norvan::test::sheetXml({list({"NOMBRE", "PVP"})});
    const QList<ImportTable> tables = ImportReaders::xlsx(
        QStringLiteral("c.xlsx"), norvan::test::zipFile({{QStringLiteral("xl/workbook.xml"), workbook},
                                                         {QStringLiteral("xl/_rels/workbook.xml.rels"), rels},
                                                         {QStringLiteral("xl/hojas/a.xml"), twoValues},
                                                         {QStringLiteral("xl/hojas/b.xml"), twoValues},
                                                         {QStringLiteral("xl/hojas/d.xml"), twoValues}}));
    QStringList names;
    for (const ImportTable& table : tables)
        names.append(table.name());
    EXPECT_EQ(names, list({"c.xlsx · A", "c.xlsx · B", "c.xlsx · D"}));
}

TEST(ImportReadersXlsx, SheetSizeIsBounded) {
    const QString tooLarge = QStringLiteral("Hoja de Excel demasiado grande. Exporta solo la carta.");
    // This header and the rows 2 to 20,000 fill the limit exactly. They give 19,999 data rows, the
    // last at index 19,998 and sheet row 20,000.
    QByteArray rows =
        "<row><c t=\"inlineStr\"><is><t>NOMBRE</t></is></c><c t=\"inlineStr\"><is><t>PVP</t></is></c></row>";
    for (int i = 2; i <= 20000; ++i)
        rows += "<row><c t=\"inlineStr\"><is><t>Tapa</t></is></c><c><v>" + QByteArray::number(i) +
                "</v></c></row>";
    const QList<ImportTable> full =
        ImportReaders::xlsx(QStringLiteral("c.xlsx"), workbookFile({{QStringLiteral("A"), sheet(rows)}}));
    ASSERT_EQ(full.size(), 1);
    EXPECT_EQ(full.at(0).rows().size(), 19999);
    EXPECT_EQ(full.at(0).rowNumber(19998), 20000);

    // A row without cells may lie past the limit; one value in that same place is enough for a
    // refusal.
    const QByteArray emptyRow = "<row/>";
    EXPECT_EQ(ImportReaders::xlsx(QStringLiteral("c.xlsx"),
                                  workbookFile({{QStringLiteral("A"), sheet(rows + emptyRow)}}))
                  .at(0)
                  .rows()
                  .size(),
              19999);
    EXPECT_EQ(xlsxRefusal(workbookFile({{QStringLiteral("A"), sheet(rows + "<row><c><v>1</v></c></row>")}})),
              tooLarge);

    // XFD is column 24 × 676 + 6 × 26 + 4 = 16,384, the last one in Excel, so XFE is one too many.
    // Fifteen letters make a number that does not fit in 64 bits, so the bound has to act before
    // the sum can wrap round to a column that looks valid.
    const QByteArray cases[] = {
        sheet("<row><c r=\"XFE1\"><v>1</v></c></row>"),
        sheet("<row><c r=\"AAAAAAAAAAAAAAA1\"><v>1</v></c><c><v>2</v></c></row>"),
        // Rows padded to their last column: 20,000 of them would be 327 million cells.
        sheet(oneCellRows(20000, "XFD")),
    };
    for (const QByteArray& xml : cases)
        EXPECT_EQ(xlsxRefusal(workbookFile({{QStringLiteral("A"), xml}})), tooLarge);
    // One long shared string repeated: its copies would multiply the work of every later step.
    QByteArray repeated;
    // 45 rows of 2 cells make 90 copies of 500,001 characters, about 45 million in all, although
    // the workbook stores the text once. A bound on cells or rows alone would not notice.
    for (int i = 0; i < 45; ++i)
        repeated += "<row><c t=\"s\"><v>0</v></c><c t=\"s\"><v>0</v></c></row>";
    EXPECT_EQ(xlsxRefusal(workbookFile({{QStringLiteral("A"), sheet(repeated)}},
                                       "<sst><si><t>" + QByteArray(500000, ' ') + "x</t></si></sst>")),
              tooLarge);
    // Each sheet has just 200 rows but pads to 200 × 16,384 = 3,276,800 cells, and the two come to
    // 6,553,600.
    EXPECT_EQ(xlsxRefusal(workbookFile({{QStringLiteral("A"), sheet(oneCellRows(200, "XFD"))},
                                        {QStringLiteral("B"), sheet(oneCellRows(200, "XFD"))}})),
              tooLarge);
}
