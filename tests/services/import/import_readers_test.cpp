/*
 * Pins what the import readers make of text, dBase and Excel files: encoding, delimiter, header
 * row, row numbers, cell values and the exact refusal messages. Small files are built in memory,
 * by hand or with the helpers of import_files.h, then passed to ImportReaders::read, which picks a
 * reader, or straight to csv, dbf or one of the decoding steps. priceList is the dBase table that
 * several tests share, and the damage tests change copies of it. Refusals are compared as whole
 * sentences, so a change of wording in the readers must be made here too.
 */
#include "services/import/import_readers.h"

#include "support/import_files.h"
#include "support/refusal.h"

#include <QtEndian>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>

using namespace norvan;
using norvan::test::DbfFieldSpec;
using norvan::test::DbfSpec;
using norvan::test::list;
using norvan::test::refusalOf;

namespace {

// Stops at the first zero byte. Inputs where a zero matters are built as QByteArray with an
// explicit length instead.
QByteArray bytes(const char* text) {
    return QByteArray(text);
}

// Writes the low byte first whatever the byte order of the machine, as dBase stores its binary
// fields.
QByteArray littleEndian64(quint64 value) {
    QByteArray out(8, '\0');
    qToLittleEndian(value, out.data());
    return out;
}

QByteArray doubleBytes(double value) {
    quint64 bits = 0;
    // Copies the bit pattern; a cast would convert the number and lose its fraction.
    std::memcpy(&bits, &value, sizeof bits);
    return littleEndian64(bits);
}

// NOMBRE (C 12), PVP (N 6), a null-flags field and a type-0 field that never become columns.
DbfSpec priceList() {
    DbfSpec spec;
    spec.fields = {{"NOMBRE", 'C', 12}, {"PVP", 'N', 6}, {"_NullFlags", '0', 1}, {"RESERVA", '0', 2}};
    // The fields are set first because dbfRecord is given the spec. The middle record has its flag
    // byte replaced by "*", which marks it deleted, and the letters ñ and é are the DOS bytes A4
    // and 82.
    spec.records = {norvan::test::dbfRecord(spec, {"Ca\xa4"
                                                   "a",
                                                   "  1.80"}),
                    QByteArray("*") + norvan::test::dbfRecord(spec, {"Borrado", "9"}).mid(1),
                    norvan::test::dbfRecord(spec, {"Caf\x82", "1.2"})};
    spec.languageDriver = 0x02;
    return spec;
}

} // namespace

// A byte order mark decides first, and only one is dropped: a second stays as U+FEFF. Without a
// mark, zero bytes in alternate places show UTF-16, even with an odd byte left at the end. Bytes
// that are not valid UTF-8, such as the encoded surrogate ED A0 80, fall back to a single-byte
// code page. There the surroundings decide: A0 is á inside "Plátano" but a no-break space before
// "5".
TEST(ImportReaders, DecodeTextDetectsEncodingAndCodePage) {
    const struct {
        QByteArray bytes;
        const char* text;
    } cases[] = {
        {QByteArray("\xFF\xFE"
                    "C\0a\0f\0\xE9\0",
                    10),
         "Café"},
        {QByteArray("N\0O\0M\0", 7), "NOM"},
        {QByteArray("\xFE\xFF\0C\0a", 6), "Ca"},
        {QByteArray("\0N\0O", 4), "NO"},
        {QByteArray("\xFF\xFE\x3D\xD8\x00\xDE", 6), "\xF0\x9F\x98\x80"},
        {bytes("\xEF\xBB\xBF"
               "Caf\xC3\xA9"),
         "Café"},
        {bytes("\xEF\xBB\xBF\xEF\xBB\xBF"
               "A"),
         "\uFEFF"
         "A"},
        {bytes("Caf\xE9"), "Café"},
        {bytes("\xED\xA0\x80 surrogate"), "\u00ED\u00A0\u20AC surrogate"},
        {bytes("Caf\x82"), "Café"},
        {bytes("Pl\xA0tano y Mart\xA1n"), "Plátano y Martín"},
        {bytes("\xA0"
               "5 \xA1"
               "hola!"),
         "\xC2\xA0"
         "5 ¡hola!"},
        {bytes("Caf\x82 Ca\xA4"
               "a 5\x80 \x91"
               "a\x92 \xE1\xE9"),
         "Caf‚ Ca¤a 5€ ‘a’ áé"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ImportReaders::decodeText(c.bytes), QString::fromUtf8(c.text))
            << c.bytes.toHex().toStdString();
}

TEST(ImportReaders, DecodeCodepageDropsZeroAndKeepsUndefinedBytes) {
    // Windows-1252 assigns no character to 81, 8D, 8F, 90 and 9D; they come through as the control
    // characters of the same number, so no byte but zero gets lost.
    EXPECT_EQ(decodeCodepage(QByteArray("a\0b\x81\x8D\x8F\x90\x9D\x80\xFF", 10), 1252),
              QString::fromUtf8("ab\u0081\u008D\u008F\u0090\u009D€ÿ"));
    // Byte F0 tells the two DOS pages apart, a soft hyphen in 850 and ≡ in 437, while A4 is ñ in
    // both. With 858 the result is ¤, as in 1252.
    EXPECT_EQ(decodeCodepage(bytes("\xF0\xFF\xA4"), 850), QString::fromUtf8("\u00AD\u00A0ñ"));
    EXPECT_EQ(decodeCodepage(bytes("\xF0\xFF\xA4"), 437), QString::fromUtf8("≡\u00A0ñ"));
    EXPECT_EQ(decodeCodepage(bytes("\xA4"), 858), QString::fromUtf8("¤"));
}

// Regular means the same count from line to line: in the first case ";" occurs twice in both
// lines, while "," occurs 0 and 2 times. Delimiters inside quotes and blank lines do not count,
// one stray line does not overturn the rest, and ";" wins a tie or a text without candidates.
TEST(ImportReaders, DelimiterIsTheMostRegularCandidate) {
    const struct {
        const char* text;
        char delimiter;
    } cases[] = {
        {"a;b;c\n1;2,5;3,5", ';'},
        {"a,b,c\n1,2,3", ','},
        {"a\tb\n1\t2", '\t'},
        {"a|b\n1|2", '|'},
        {"abc\ndef", ';'},
        {"\"a;b\",c\n\"d;e\",f", ','},
        {"a;b,c", ';'},
        {"a,b\n1,2\nx;y", ','},
        {"\n\n  \na,b\n", ','},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ImportReaders::delimiter(QString::fromUtf8(c.text)), QChar(c.delimiter)) << c.text;
}

// Quotes have a meaning only when they open the field; inside it, a doubled quote stands for one.
// Text after the closing quote is joined on, and outer spaces are kept.
TEST(ImportReaders, QuotedFieldsKeepQuotesDelimitersAndLineBreaks) {
    const struct {
        const char* line;
        const char* name;
    } cases[] = {
        {"\"Vino \"\"tinto\"\"\";3", "Vino \"tinto\""},
        {"Vino \"tinto\";3", "Vino \"tinto\""},
        {"\"Caña\r\nDoble\";2", "Caña\r\nDoble"},
        {"\"Caña\" grande;2", "Caña grande"},
        {"\"a;b\";2", "a;b"},
        {"  Tapa ;2", "  Tapa "},
    };
    for (const auto& c : cases) {
        const ImportTable table =
            ImportReaders::csv(QStringLiteral("carta.csv"), QByteArray("NOMBRE;PVP\r\n") + c.line);
        ASSERT_EQ(table.rows().size(), 1) << c.line;
        // Two cells show that a delimiter or line break inside quotes did not split the field.
        EXPECT_EQ(table.rows().at(0).size(), 2) << c.line;
        EXPECT_EQ(table.rows().at(0).at(0), QString::fromUtf8(c.name));
    }
    // A quote left open would swallow the rest of the file into one cell, so the whole file is
    // refused.
    EXPECT_EQ(
        refusalOf([] { ImportReaders::csv(QStringLiteral("carta.csv"), bytes("NOMBRE;PVP\n\"Caña;2\n")); }),
        QStringLiteral("carta.csv: comillas sin cerrar."));
}

TEST(ImportReaders, HeaderRowIsFoundBelowTitles) {
    const ImportTable table = ImportReaders::csv(
        QStringLiteral("carta.csv"),
        bytes("Bar Pepe;\n Listado de precios \n NOMBRE ; PVP\nCaña;1,80\n;\nTapa;2,50;x\n"));
    EXPECT_EQ(table.headers(), list({"NOMBRE", "PVP"}));
    EXPECT_EQ(table.rows(), QList<QStringList>({list({"Caña", "1,80"}), list({"Tapa", "2,50", "x"})}));
    // Row numbers are those of the file: the line with only ";" gives no row but still counts, so
    // "Tapa" is row 6. Its third value is kept, which means a row can be longer than the headers.
    EXPECT_EQ(table.rowNumber(0), 4);
    EXPECT_EQ(table.rowNumber(1), 6);
    EXPECT_FALSE(table.machineNumbers());

    // Without known headers, the first row with two values heads the table.
    const ImportTable plain = ImportReaders::csv(QStringLiteral("x.txt"), bytes("solo\nA;B\n1;2"));
    EXPECT_EQ(plain.headers(), list({"A", "B"}));
    EXPECT_EQ(plain.rowNumber(0), 3);
    // "uno;" has two cells but only one value, so no row qualifies as a header.
    EXPECT_EQ(refusalOf([] { ImportReaders::csv(QStringLiteral("x.txt"), bytes("solo\n\nuno;\n")); }),
              QStringLiteral("x.txt: no tiene cabecera ni datos."));
}

// The first bytes outrank the extension: a workbook named .csv, text named .xlsx and a dBase table
// named .TXT are still read as what they are. machineNumbers is true for the workbook and the
// dBase table and false for text.
TEST(ImportReaders, ReadDispatchesByContentBeforeName) {
    const QByteArray workbook =
        norvan::test::simpleWorkbook({list({"NOMBRE", "PVP"}), list({"Caña", "1.8"})});
    const QList<ImportTable> zipped = ImportReaders::read(QStringLiteral("carta.csv"), workbook);
    ASSERT_EQ(zipped.size(), 1);
    EXPECT_EQ(zipped.at(0).name(), QStringLiteral("carta.csv · Carta"));
    EXPECT_TRUE(zipped.at(0).machineNumbers());

    const QList<ImportTable> text =
        ImportReaders::read(QStringLiteral("carta.xlsx"), bytes("NOMBRE;PVP\nCaña;1,80"));
    ASSERT_EQ(text.size(), 1);
    EXPECT_FALSE(text.at(0).machineNumbers());

    const QList<ImportTable> dbase =
        ImportReaders::read(QStringLiteral("ARTICULO.TXT"), norvan::test::dbfFile(priceList()));
    ASSERT_EQ(dbase.size(), 1);
    EXPECT_TRUE(dbase.at(0).machineNumbers());
    EXPECT_EQ(dbase.at(0).deleted(), 1);

    EXPECT_EQ(refusalOf([] { ImportReaders::read(QStringLiteral("CARTA.XLS"), bytes("\xD0\xCF\x11\xE0")); }),
              QString::fromUtf8("Excel antiguo (.xls): ábrelo y guárdalo como .xlsx o CSV."));
    // Here the name does count: text called .DBF goes to the dBase reader and is refused there
    // instead of being read as a list.
    EXPECT_EQ(
        refusalOf([] { ImportReaders::read(QStringLiteral("corto.DBF"), bytes("NOMBRE;PVP\nCaña;1")); }),
        QStringLiteral("corto.DBF: DBF incompleto."));
    // One byte over the limit. This refusal does not name the file, unlike those of the single
    // readers.
    const QByteArray huge(ImportReaders::kMaxFileBytes + 1, 'a');
    EXPECT_EQ(refusalOf([&] { ImportReaders::read(QStringLiteral("carta.csv"), huge); }),
              QStringLiteral("El fichero supera el límite de 30 MB."));
}

TEST(ImportReaders, TablesOfTooManyCellsAreRefused) {
    // N separators make N + 1 cells, so this single row is just over the limit.
    const QByteArray separators = QByteArray("NOMBRE;PVP\n") + QByteArray(ImportReaders::kMaxTableCells, ';');
    EXPECT_EQ(refusalOf([&] { ImportReaders::read(QStringLiteral("carta.csv"), separators); }),
              QStringLiteral("carta.csv: demasiadas celdas para importar. Exporta solo la carta."));

    DbfSpec spec;
    spec.fields = {{"NOMBRE", 'C', 1}};
    // The same limit reached by rows instead of columns: one cell per record and one record too
    // many. The two bytes are the flag of a live record and its one-letter value.
    spec.records = QList<QByteArray>(ImportReaders::kMaxTableCells + 1, QByteArray(" a"));
    const QByteArray dbase = norvan::test::dbfFile(spec);
    EXPECT_EQ(refusalOf([&] { ImportReaders::read(QStringLiteral("A.DBF"), dbase); }),
              QStringLiteral("A.DBF: demasiadas celdas para importar. Exporta solo la carta."));
}

TEST(ImportReaders, DbfKeepsLiveRecordsOfTheKeptFields) {
    const ImportTable table =
        ImportReaders::dbf(QStringLiteral("ARTICULO.DBF"), norvan::test::dbfFile(priceList()));
    // The null-flags field and the type-0 field give no column.
    EXPECT_EQ(table.headers(), list({"NOMBRE", "PVP"}));
    EXPECT_EQ(table.rows(), QList<QStringList>({list({"Caña", "1.80"}), list({"Café", "1.2"})}));
    EXPECT_EQ(table.deleted(), 1);
    EXPECT_FALSE(table.sourceRows().has_value());
    // Records count from 1 and the deleted one keeps its place, so the second live row is record
    // 3.
    EXPECT_EQ(table.rowNumber(1), 3);

    // A later field of the same name replaces the earlier one in every column of that name.
    DbfSpec twice;
    twice.fields = {{"NOMBRE", 'C', 4}, {"PVP", 'N', 3}, {"PVP", 'N', 3}};
    twice.records = {norvan::test::dbfRecord(twice, {"Vino", "1", "2"})};
    // Both PVP columns show 2, the value of the later field; the earlier 1 is gone, but the column
    // stays.
    EXPECT_EQ(ImportReaders::dbf(QStringLiteral("A.DBF"), norvan::test::dbfFile(twice)).rows(),
              QList<QStringList>({list({"Vino", "2", "2"})}));
}

TEST(ImportReaders, DamagedDbfFilesAreRefusedInOrder) {
    const DbfSpec spec = priceList();
    const QByteArray good = norvan::test::dbfFile(spec);
    // A 32-byte header, 32 bytes for each field and one end mark: 161 bytes for the four fields.
    // The end mark is therefore at headerLength - 1, the byte patched below.
    const qsizetype headerLength = 32 + 32 * spec.fields.size() + 1;
    // Works on a copy, so that one case's damage does not reach the next.
    const auto patched = [&](qsizetype at, QByteArray with) {
        return QByteArray(good).replace(at, with.size(), with);
    };
    DbfSpec noFields;
    DbfSpec overDeclared = spec;
    overDeclared.declaredCount = 7;
    DbfSpec endMark = spec;
    // 1A is the dBase end-of-file mark; here it stands where the second of three declared records
    // should begin.
    endMark.records[1] = QByteArray("\x1A");
    DbfSpec badFlag = spec;
    // The flag byte of a record is a space when it is live or "*" when deleted; "X" is neither.
    badFlag.records[2][0] = 'X';
    QByteArray fieldsTooLong = good;
    // Offset 10 holds the record length. The fields take 12 + 6 + 1 + 2 = 21 bytes plus the flag,
    // which do not fit in 18.
    norvan::test::putU16(fieldsTooLong, 10, 18);
    QByteArray shortHeader = good;
    // Offset 8 holds the header length. 32 leaves no room for a field or the end mark, and the
    // longer value below points one byte past the end of the file.
    norvan::test::putU16(shortHeader, 8, 32);
    QByteArray longHeader = good;
    norvan::test::putU16(longHeader, 8, quint16(good.size() + 1));

    const struct {
        QByteArray file;
        const char* refusal;
    } cases[] = {
        {good.left(32), "A.DBF: DBF incompleto."},
        {shortHeader, "A.DBF: DBF dañado (cabecera incompleta)."},
        {longHeader, "A.DBF: DBF dañado (cabecera incompleta)."},
        {patched(headerLength - 1, " "),
         "A.DBF: DBF dañado (falta el final de la cabecera). Vuelve a exportarlo."},
        {norvan::test::dbfFile(noFields), "A.DBF: DBF sin columnas."},
        {fieldsTooLong, "A.DBF: DBF dañado (columnas más largas que el registro)."},
        {norvan::test::dbfFile(overDeclared),
         "A.DBF: DBF incompleto: anuncia 7 registros y solo trae 3. Vuelve a exportarlo."},
        {norvan::test::dbfFile(endMark),
         "A.DBF: DBF incompleto (fin anterior al número de registros declarado)."},
        {norvan::test::dbfFile(badFlag), "A.DBF: DBF dañado en el registro 3. Vuelve a exportarlo."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(refusalOf([&] { ImportReaders::dbf(QStringLiteral("A.DBF"), c.file); }),
                  QString::fromUtf8(c.refusal));
}

// Drivers 00 and F0 appear with both lists: they settle no code page, so the bytes of the names
// must. The other drivers appear with the one list they stand for.
TEST(ImportReaders, DbfTextFollowsTheLanguageDriverOrTheLettersWhenItNamesNone) {
    // «Café», «Año», «Pequeño» as DOS (437 and 850 agree on these letters) and Windows write them.
    const QList<QByteArray> dos = {"Caf\x82", "A\xa4o", "Peque\xa4o"};
    const QList<QByteArray> windows = {"Caf\xe9", "A\xf1o", "Peque\xf1o"};
    // names is a reference so that the failure message can tell by address which of the two lists
    // was in use.
    const struct {
        unsigned char driver;
        const QList<QByteArray>& names;
    } cases[] = {
        {0x01, dos},     {0x02, dos}, {0x14, dos},     {0x18, dos},     {0x64, dos},
        {0x6B, dos},     {0x26, dos}, {0x03, windows}, {0x57, windows}, {0x59, windows},
        {0xC8, windows}, {0x00, dos}, {0x00, windows}, {0xF0, dos},     {0xF0, windows},
    };
    for (const auto& c : cases) {
        DbfSpec spec;
        spec.fields = {{"NOMBRE", 'C', 10}, {"PVP", 'N', 4}};
        for (const QByteArray& name : c.names)
            spec.records.append(norvan::test::dbfRecord(spec, {name, "1.10"}));
        spec.languageDriver = c.driver;
        const ImportTable table = ImportReaders::dbf(QStringLiteral("A.DBF"), norvan::test::dbfFile(spec));
        ASSERT_EQ(table.rows().size(), 3);
        EXPECT_EQ(QStringList({table.rows()[0][0], table.rows()[1][0], table.rows()[2][0]}),
                  list({"Café", "Año", "Pequeño"}))
            << "driver " << int(c.driver) << (&c.names == &dos ? " dos" : " windows");
    }
}

// Values come out as text, and a field of the wrong size, a NaN or an infinity comes out empty. Y
// is a 64-bit count of ten-thousandths, so 125000 is 12.5000; the lowest qint64 is there because
// its magnitude does not fit in the same type. L keeps a true value as a capital letter and gives
// nothing for false.
TEST(ImportReaders, DbfValuesByFieldType) {
    // In a V field the last byte may hold the length. "!" is 33, exactly the number of bytes
    // before it, yet it is expected to be kept as text, so a matching number alone does not make
    // it a length.
    const QByteArray thirtyFour = QByteArray(33, 'x') + '!';
    const struct {
        char type;
        QByteArray field;
        const char* value;
    } cases[] = {
        {'C', bytes("Caf\x82  "), "Café"},
        {'Y', littleEndian64(125000), "12.5000"},
        {'Y', littleEndian64(5), "0.0005"},
        {'Y', littleEndian64(quint64(-12345)), "-1.2345"},
        {'Y', littleEndian64(quint64(std::numeric_limits<qint64>::min())), "-922337203685477.5808"},
        {'Y', bytes("1234567"), ""},
        {'B', doubleBytes(3.0), "3.0"},
        {'B', doubleBytes(-2.5), "-2.5"},
        {'B', doubleBytes(0.1), "0.1"},
        {'B', doubleBytes(std::numeric_limits<double>::quiet_NaN()), ""},
        {'B', doubleBytes(-std::numeric_limits<double>::infinity()), ""},
        {'L', bytes("F"), ""},
        {'L', bytes("s"), "S"},
        {'L', bytes(""), ""},
        {'M', bytes("0000000012"), ""},
        {'I', bytes("\xF9\xFF\xFF\xFF"), "-7"},
        {'I', bytes("\x01\x00\x00"), ""},
        {'N', bytes("  12.50"), "12.50"},
        {'D', bytes("20261014"), "20261014"},
        {'V', QByteArray("abc\0\0\x03", 6), "abc"},
        {'V', bytes("ab  \x02"), "ab"},
        {'V', bytes("ab\x02"), "ab"},
        {'V', bytes("abcdef"), "abcdef"},
        {'V', bytes("abc\x01"), "abc"},
        {'V', QByteArray("\0", 1), ""},
        {'V', thirtyFour, thirtyFour.constData()},
    };
    // 850 is the code page for the text types, which makes byte 82 an é in the first case.
    for (const auto& c : cases)
        EXPECT_EQ(ImportReaders::dbfValue(c.type, c.field, 850), QString::fromUtf8(c.value))
            << c.type << " " << c.field.toHex().toStdString();
}
