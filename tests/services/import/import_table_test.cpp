/*
 * Checks how an ImportTable makes sense of headers that a user's file may write in many ways.
 * Headers are first made unique, then folded into keys by normalizeHeader, and the keys decide
 * which columns are prices, which column holds a field and what kind of table it is. Most tests
 * therefore need headers and no rows; the last one covers the reading of cells and the row numbers
 * shown to the user.
 */
#include "services/import/import_fields.h"
#include "services/import/import_table.h"

#include "support/import_files.h"

#include <gtest/gtest.h>

using namespace norvan;
using norvan::test::list;

namespace {

// The table has no rows, so whatever a test finds out about it comes from the headers.
ImportTable headersOnly(std::initializer_list<const char*> headers) {
    return ImportTable(QStringLiteral("carta.csv"), list(headers), {});
}

} // namespace

TEST(ImportTable, HeadersBecomeUniqueAndKeyed) {
    // Headers are trimmed and compared without regard to case, but keep their own spelling. The
    // second PVP becomes "PVP (2)", the blank one is named after its position, 4, and "pvp" takes
    // the next number, 3. The last header then finds "PVP (2)" in use and gets a number of its
    // own, which makes its key PVP22, still a price with two digits.
    const ImportTable table = headersOnly({"NOMBRE", " PVP ", "PVP", "", "pvp", "PVP (2)"});
    EXPECT_EQ(table.headers(), list({"NOMBRE", "PVP", "PVP (2)", "Columna 4", "pvp (3)", "PVP (2) (2)"}));
    EXPECT_EQ(table.keys(), list({"NOMBRE", "PVP", "PVP2", "COLUMNA4", "PVP3", "PVP22"}));
    EXPECT_EQ(table.priceColumns(), list({"PVP", "PVP (2)", "pvp (3)", "PVP (2) (2)"}));
    EXPECT_EQ(ImportTable::uniqueHeaders(list({"Nombre", "NOMBRE"})), list({"Nombre", "NOMBRE (2)"}));
    // A number already taken by an earlier header is skipped, as it would be by trying each in turn.
    EXPECT_EQ(ImportTable::uniqueHeaders(list({"A", "A (2)", "a", "A", "a (3)"})),
              list({"A", "A (2)", "a (3)", "A (4)", "a (3) (2)"}));
    // 3 is in use from the second header on, so the repeated A takes 2, 4 and 5, and the B in
    // between does not restart the count: the last one gets 6.
    EXPECT_EQ(ImportTable::uniqueHeaders(list({"A", "A (3)", "A", "A", "A", "B", "A"})),
              list({"A", "A (3)", "A (2)", "A (4)", "A (5)", "B", "A (6)"}));
    // A header written as a name numbering gave is numbered in turn; other spellings of a number are
    // names of their own.
    EXPECT_EQ(ImportTable::uniqueHeaders(list({"A", "A", "a (2)", "A (02)", "A (1)", "A", "A (3)"})),
              list({"A", "A (2)", "a (2) (2)", "A (02)", "A (1)", "A (3)", "A (3) (2)"}));
}

TEST(ImportTable, HeaderKeysFoldAccentsAndDropTheRest) {
    // Folding goes to capitals without accents, ñ and ç included, and ß widens to SS. Spaces,
    // stops, brackets and the euro sign vanish, so the aliases need just one spelling of each
    // name.
    const struct {
        const char* header;
        const char* key;
    } cases[] = {{"Descripción TPV", "DESCRIPCIONTPV"},
                 {"Precio (IVA inc.)", "PRECIOIVAINC"},
                 {"Cód. Barras", "CODBARRAS"},
                 {"  tamaño ", "TAMANO"},
                 {"Façade€ß", "FACADESS"}};
    for (const auto& c : cases)
        EXPECT_EQ(normalizeHeader(QString::fromUtf8(c.header)), QString::fromUtf8(c.key)) << c.header;
}

TEST(ImportFields, PriceColumnsGoByPattern) {
    for (const char* key :
         {"PVP", "PVP1", "TARIFA2", "TAR3", "PRECIO", "PVPCI", "TARIFA1CI", "PVPIVA", "PRECIOVENTA99"})
        EXPECT_TRUE(ImportFields::isPrice(QString::fromLatin1(key))) << key;
    // Three digits are too many, and the pattern must cover the whole key: a regular expression
    // ending in $ would accept "PVP\n", because $ also matches before a final line break.
    for (const char* key : {"PVP100", "PRECIOIVA", "PVPSINIVA", "XPVP", "PVP\n", ""})
        EXPECT_FALSE(ImportFields::isPrice(QString::fromLatin1(key))) << key;
    // The number may stand before the suffix, as in TARIFA1CI, or after it, as in PVPIVA2.
    // PRECIOIVA counts neither as a price nor as a gross one.
    for (const char* key : {"PVPCI", "TARIFA1CI", "PVPIVA", "PVPIVA2"})
        EXPECT_TRUE(ImportFields::isGrossPrice(QString::fromLatin1(key))) << key;
    for (const char* key : {"PVP", "TARIFA1", "PRECIOIVA"})
        EXPECT_FALSE(ImportFields::isGrossPrice(QString::fromLatin1(key))) << key;
}

TEST(ImportTable, KindFollowsTheAliases) {
    // A code and a description alone make families; a price turns them into products. A family
    // column does the same without any price, as in CODFAMILIA with NOMBRE, while NOMBRE with IVA
    // is not enough. The NIF case shows that a code and a name can still be left unrecognised.
    const struct {
        std::initializer_list<const char*> headers;
        ImportTableKind kind;
        const char* label;
    } cases[] = {
        {{"CODIGO", "DESCRIPCION", "PVP"}, ImportTableKind::products, "artículos"},
        {{"CODIGO", "DESCRIPCION"}, ImportTableKind::families, "familias"},
        {{"CODIGO", "NOMBRE", "NIF"}, ImportTableKind::unknown, "no reconocida (se ignora)"},
        {{"TEXTOTPV", "PRECIO"}, ImportTableKind::products, "artículos"},
        {{"CODFAMILIA", "NOMBRE"}, ImportTableKind::products, "artículos"},
        {{"NOMBRE", "FAMILIA"}, ImportTableKind::products, "artículos"},
        {{"NOMBRE", "IVA"}, ImportTableKind::unknown, "no reconocida (se ignora)"},
    };
    for (const auto& c : cases) {
        const ImportTable table = headersOnly(c.headers);
        EXPECT_EQ(table.kind(), c.kind) << table.headers().join(u',').toStdString();
        EXPECT_EQ(table.kindLabel(), QString::fromUtf8(c.label));
    }
    EXPECT_EQ(debugText(ImportTableKind::families), QStringLiteral("ImportTableKind.families"));
}

TEST(ImportTable, ColumnsGoByAliasOrderThenLeftmost) {
    // Alias order comes first: the description at 1 beats NOMBRE at 0. Among headers for the same
    // alias the leftmost wins, so 1 also beats 3.
    const ImportTable table = headersOnly({"NOMBRE", "Descripción", "PVP", "descripcion"});
    EXPECT_EQ(table.column(ImportFields::productName), 1);
    EXPECT_EQ(table.column(ImportFields::barcode), -1);
}

TEST(ImportTable, CellsAndRowNumbers) {
    const QStringList row = list({"a", "  ", " b "});
    EXPECT_EQ(ImportTable::cell(row, 5), QString());
    // A column that was not found is -1, and cell() answers it with an empty text, so callers can
    // pass the result of column() straight on.
    EXPECT_EQ(ImportTable::cell(row, -1), QString());
    EXPECT_EQ(ImportTable::cell(row, 1), QString());
    EXPECT_EQ(ImportTable::cell(row, 2), QStringLiteral("b"));

    const QList<QStringList> rows(10, row);
    // Without a list of row numbers the header counts as row 1, so index 0 is row 2 and index 9 is
    // row 11. The table below brings its own list, for sources whose rows are not consecutive.
    const ImportTable dbase(QStringLiteral("ARTICULO.DBF"), list({"NOMBRE"}), rows, 0, true);
    EXPECT_EQ(dbase.rowNumber(0), 2);
    EXPECT_EQ(dbase.rowNumber(9), 11);
    const ImportTable text(QStringLiteral("carta.csv"), list({"NOMBRE"}), {row, row}, 0, false,
                           QList<int>{4, 7});
    EXPECT_EQ(text.rowNumber(1), 7);
    // Stored rows keep their spaces; trimming happens in cell().
    EXPECT_EQ(text.rows().at(1).at(2), QStringLiteral(" b "));
}
