/*
 * Checks the catalogue's CSV format and its way in and out of the store. The first tests use
 * encode and decode alone, on plain records of strings. The store tests then follow a file through
 * exportCsv, preview and importCsv: preview reports on records one by one, while importCsv writes
 * the whole file or refuses it. Rows are numbered as in the file, with the header as row 1, so the
 * first record is row 2.
 */
#include "services/import/catalogue_csv.h"

#include "data/store/pos_store_internal.h"
#include "data/store/sql.h"
#include "support/qt_printers.h"
#include "support/refusal.h"
#include "support/store_fixture.h"
#include "support/store_test.h"
#include "support/temp_database.h"

#include <QFile>
#include <gmock/gmock.h>

using namespace norvan;
using namespace norvan::test;

namespace {

// The exact first line of an export: a byte order mark, then quoted names parted by semicolons,
// with no line break at the end. Column order here is the order in which record() lists its
// fields.
const QString kHeader =
    QStringLiteral("\uFEFF\"id\";\"nombre\";\"familia\";\"iva\";\"codigo\";\"precios_centimos\";"
                   "\"opciones\";\"orden\"");
// Names the three zones barra, salon and terraza; preview refuses a price list that lacks one of
// them. The same text serves for stored rows and for CSV records, so both sides can be compared.
const char* kPrices = R"({"barra":150,"salon":170,"terraza":190})";

TEST(CatalogueCsvTest, QuotesEveryFieldAndEndsNoLineAfterTheLast) {
    // A quote inside a field is doubled, an empty field is still written as a pair of quotes, and
    // the line break stands between records only.
    EXPECT_EQ(CatalogueCsv::encode({{QStringLiteral("Caña \"doble\""), QStringLiteral("1;5")},
                                    {QString(), QStringLiteral("x")}}),
              QStringLiteral("\uFEFF\"Caña \"\"doble\"\"\";\"1;5\"\r\n\"\";\"x\""));
    // No records still give the byte order mark.
    EXPECT_EQ(CatalogueCsv::encode({}), QStringLiteral("\uFEFF"));
}

TEST(CatalogueCsvTest, DecodesWhatItWritesAndWhatSpreadsheetsSave) {
    // Holds the characters that mean something to the format, namely quotes, a semicolon and a
    // line feed, plus an empty field between two others.
    const QList<QStringList> records{
        {QStringLiteral("a \"b\""), QStringLiteral("c;d"), QStringLiteral("e\nf")},
        {QStringLiteral("g"), QString(), QStringLiteral("h")}};
    EXPECT_EQ(CatalogueCsv::decode(CatalogueCsv::encode(records)), records);
    const QList<QStringList> plain{{QStringLiteral("a"), QStringLiteral("b")},
                                   {QStringLiteral("c"), QStringLiteral("d")}};
    // Three spellings of the same two records: quoted with CRLF, bare with LF, and mixed behind a
    // byte order mark. A final line break adds no record. The mark's literal is split from the
    // rest because a hex escape would otherwise take the following "a" as another digit.
    for (const char* text : {"\"a\";\"b\"\r\n\"c\";\"d\"", "a;b\nc;d\n",
                             "\xEF\xBB\xBF"
                             "a;\"b\"\r\nc;d\r\n"})
        EXPECT_EQ(CatalogueCsv::decode(QString::fromUtf8(text)), plain) << text;
    // A carriage return is a field's own inside quotes only; a blank line is a record of one empty
    // field.
    EXPECT_EQ(CatalogueCsv::decode(QStringLiteral("\"x\ry\"\r\n\r\nx\ry\r\na")),
              (QList<QStringList>{
                  {QStringLiteral("x\ry")}, {QString()}, {QStringLiteral("xy")}, {QStringLiteral("a")}}));
    // Empty text has no records at all, unlike a blank line between records, which counts as one.
    EXPECT_EQ(CatalogueCsv::decode(QString()), QList<QStringList>());
    // A quote left open is refused instead of taking the rest of the text as one field.
    EXPECT_EQ(refusalOf([] { CatalogueCsv::decode(QStringLiteral("a;\"b\nc")); }),
              QStringLiteral("CSV con comillas sin cerrar."));
}

// A field starting with =, +, @, a tab or a carriage return gets an apostrophe in front. One
// starting with a minus gets it unless it is a lone minus or reads as an amount: "-1.234,56 €"
// stays, while "-1+1", "- 5" and "-12 €x" are marked. Leading apostrophes are looked past: "'=A1"
// becomes "''=A1", so that taking one away restores it, but "'-12" stays because "-12" needs no
// mark.
TEST(CatalogueCsvTest, FieldsASpreadsheetWouldRunGoOutBehindAnApostropheAndComeBackAsTheyWere) {
    const struct {
        const char* field;
        const char* written;
    } cases[] = {
        {"=SUM(A1)", "'=SUM(A1)"},
        {"+34 600 000 000", "'+34 600 000 000"},
        {"@x", "'@x"},
        {"-abc", "'-abc"},
        {"- 5", "'- 5"},
        {"-2+3+cmd|' /C calc'!A0", "'-2+3+cmd|' /C calc'!A0"},
        {"-1+1", "'-1+1"},
        {"-12 €x", "'-12 €x"},
        {"\t=1+1", "'\t=1+1"},
        {"\r=1+1", "'\r=1+1"},
        {"\tplano", "'\tplano"},
        {"-621,93 €", "-621,93 €"},
        {"-1.234,56 €", "-1.234,56 €"},
        {"-12", "-12"},
        {"-0,5", "-0,5"},
        {"-", "-"},
        {"a=b", "a=b"},
        {"'ya citado", "'ya citado"},
        {"'=A1", "''=A1"},
        {"''-x", "'''-x"},
        {"'-1+1", "''-1+1"},
        {"'-12", "'-12"},
        {"'\r", "''\r"},
        {"", ""},
    };
    // Collects the fields for one round trip. The second column puts a semicolon after the tested
    // field; the last check of this test ends the text with it instead.
    QList<QStringList> table;
    for (const auto& c : cases) {
        const QString field = QString::fromUtf8(c.field);
        table.append({field, QStringLiteral("x")});
        EXPECT_EQ(CatalogueCsv::encode({{field}}),
                  QStringLiteral("\uFEFF\"") + QString::fromUtf8(c.written) + QLatin1Char('"'))
            << c.field;
    }
    // Decoding has to undo exactly what encoding added. If it dropped an apostrophe from "'ya
    // citado", or both from "''=A1", the table would differ.
    EXPECT_EQ(CatalogueCsv::decode(CatalogueCsv::encode(table)), table);
    // For reading back with another program: NORVAN_LOOK_DIR/campos.csv.
    if (const QString look = qEnvironmentVariable("NORVAN_LOOK_DIR"); !look.isEmpty()) {
        // Runs only when the variable is set. The file is opened without text mode, so the line
        // breaks go out as encoded, and toUtf8 turns the leading mark into its three bytes.
        QFile file(look + QStringLiteral("/campos.csv"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(CatalogueCsv::encode(table).toUtf8());
    }
    // The last field of a file without a final line break is read the same way.
    EXPECT_EQ(CatalogueCsv::decode(QStringLiteral("a;'=1")),
              (QList<QStringList>{{QStringLiteral("a"), QStringLiteral("=1")}}));
}

// Adds to the store a waiter and three families. "bar" and "kit" are active with different
// destinations, so a product's move between them shows in its row; "old" is inactive and stands
// for a family that a record may not use.
class CatalogueCsvStoreTest : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        addEmployee(db(), QStringLiteral("w1"), StaffRole::waiter);
        sql::exec(db(), "INSERT INTO families(id, name, destination) VALUES ('bar', 'Bebidas', 'barra')");
        sql::exec(db(), "INSERT INTO families(id, name, destination) VALUES ('kit', 'Cocina', 'cocina')");
        sql::exec(db(),
                  "INSERT INTO families(id, name, destination, active) VALUES ('old', 'Viejas', 'barra', 0)");
    }

    // Inserts straight into the table, without going through the import's checks, which is how a
    // test gets archived products. The destination is "barra" whatever the family is, VAT is 10
    // and the position is 0.
    void addProductRow(const char* id, const char* family, const char* code, bool active = true,
                       const char* details = "{}") {
        sql::exec(db(),
                  "INSERT INTO products(id, name, family, destination, vat, prices, details, code, position, "
                  "active) "
                  "VALUES (?, ?, ?, 'barra', 10, ?, ?, ?, 0, ?)",
                  id, QStringLiteral("Producto ") + QString::fromUtf8(id), family, kPrices, details, code,
                  active ? 1 : 0);
    }

    // A file of the header and these records, each given as its eight fields.
    static QString file(const QList<QStringList>& records) {
        // Works on a copy, since the header has to come first for preview to accept the file.
        QList<QStringList> all = records;
        all.prepend(CatalogueCsv::header);
        return CatalogueCsv::encode(all);
    }

    // The defaults make a valid record, so a case names only the columns it is about, plus those
    // before them. The order must match the header. Arguments are copied into QStrings during the
    // call, so a temporary from qPrintable lives long enough.
    static QStringList record(const char* id, const char* name = "Caña", const char* family = "bar",
                              const char* vat = "10", const char* code = "", const char* prices = kPrices,
                              const char* details = "{}", const char* position = "5") {
        return {QString::fromUtf8(id),      QString::fromUtf8(name),    QString::fromUtf8(family),
                QString::fromUtf8(vat),     QString::fromUtf8(code),    QString::fromUtf8(prices),
                QString::fromUtf8(details), QString::fromUtf8(position)};
    }
};

TEST_F(CatalogueCsvStoreTest, ExportsTheActiveCatalogueAndReadsItBack) {
    // With no products the export is the header alone, without a line break after it.
    EXPECT_EQ(CatalogueCsv::exportCsv(*store), kHeader);
    addProductRow("p1", "bar", "C1");
    // Inactive, so it must be missing from the export below.
    addProductRow("p2", "kit", "", false);
    const QString text = CatalogueCsv::exportCsv(*store);
    // The prices are JSON inside a quoted field, so their own quotes come out doubled.
    EXPECT_EQ(text, kHeader + QStringLiteral("\r\n\"p1\";\"Producto p1\";\"bar\";\"10\";\"C1\";"
                                             "\"{\"\"barra\"\":150,\"\"salon\"\":170,\"\"terraza\"\":190}\";"
                                             "\"{}\";\"0\""));
    const QList<CatalogueCsvRow> rows = CatalogueCsv::preview(*store, text);
    ASSERT_EQ(rows.size(), 1);
    // Row 1 is the header.
    EXPECT_EQ(rows.first().row, 2);
    EXPECT_EQ(rows.first().error, std::nullopt);
    EXPECT_EQ(rows.first().values->prices, Json::parse(kPrices));
}

TEST_F(CatalogueCsvStoreTest, PreviewJudgesEachRecordByItself) {
    addProductRow("archived", "bar", "", false);
    addProductRow("taken", "bar", "T1");
    // A null error means the record is accepted, and "*" stands for any message that is not empty.
    // The order matters: the second "ok1" is refused because the first came before it, and "c1"
    // because the first record already took the code "X1". The product "taken" may keep its own
    // code "T1", but "c2" may not use it. Codes and families are compared with case, so "x1"
    // passes beside "X1" and "BAR" is no family.
    const struct {
        QStringList fields;
        const char* error;
    } cases[] = {
        {record("ok1", "  Caña  ", "bar", "10", "X1"), nullptr},
        {record("ok1"), "Identificador repetido: otra fila del fichero ya lo usa."},
        {record(""),
         "Falta el identificador (columna id). Los artículos nuevos se crean en «Tu carta»; luego "
         "exporta la carta para editarlos aquí."},
        {record("n1", "   "), "Falta el nombre (columna nombre)."},
        {record("archived"), "Artículo archivado: no se reactiva al importar."},
        {record("a;b") + QStringList{QString()}, "Número de columnas incorrecto."},
        {record("f1", "Caña", "old"),
         "Familia inexistente. Importa en el mismo catálogo o adapta la familia."},
        {record("f2", "Caña", "BAR"),
         "Familia inexistente. Importa en el mismo catálogo o adapta la familia."},
        {record("d1", "Caña", "bar", "10,5"),
         "«Caña»: no se puede leer la columna iva (un número entero: 0, 4, 10 o 21)."},
        {record("d2", "Tinto", "bar", "10", "", R"({"barra":1.5})"),
         R"(«Tinto»: no se puede leer la columna precios_centimos (precios en céntimos, como {"barra":250,"salon":250,"terraza":280}).)"},
        {record("d3", "Caña", "bar", "10", "", kPrices, "[]"),
         "«Caña»: no se puede leer la columna opciones (opciones entre llaves, como {})."},
        {record("d4", "Caña", "bar", "10", "", kPrices, "{}", " 5"),
         "«Caña»: no se puede leer la columna orden (un número entero)."},
        {record("v1", "Caña", "bar", "8"), "IVA o precios no válidos."},
        {record("v2", "Caña", "bar", "10", "", R"({"barra":1,"salon":1})"), "IVA o precios no válidos."},
        {record("v3", "Caña", "bar", "10", "", R"({"barra":1,"salon":1,"terraza":10000001})"),
         "IVA o precios no válidos."},
        {record("v4", "Caña", "bar", "10", "", R"({"barra":-1,"salon":1,"terraza":1})"),
         "IVA o precios no válidos."},
        {record("c1", "Caña", "bar", "10", "X1"), "Código duplicado."},
        {record("taken", "Caña", "bar", "10", "T1"), nullptr},
        {record("c2", "Caña", "bar", "10", "T1"), "Código duplicado."},
        {record("c3", "Caña", "bar", "10", "x1"), nullptr},
        {record("o1", "Caña", "bar", "10", "", kPrices, R"({"course":"x"})"), "*"},
    };
    // All cases go into one file, so a refused record must not disturb the verdict on those after
    // it.
    QList<QStringList> records;
    for (const auto& c : cases)
        records.append(c.fields);
    const QList<CatalogueCsvRow> rows = CatalogueCsv::preview(*store, file(records));
    ASSERT_EQ(rows.size(), std::size(cases));
    // Case 0 is row 2, hence the offset.
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const auto& c = cases[i];
        EXPECT_EQ(rows.at(i).row, i + 2);
        if (!c.error)
            EXPECT_EQ(rows.at(i).error, std::nullopt) << i;
        else if (QLatin1String(c.error) == QLatin1String("*"))
            EXPECT_TRUE(rows.at(i).error && !rows.at(i).error->isEmpty()) << i;
        else
            EXPECT_EQ(rows.at(i).error, QString::fromUtf8(c.error)) << i;
        // Values are there exactly when there is no error, so a caller has to look at the error
        // before it reads them.
        EXPECT_EQ(rows.at(i).values.has_value(), !c.error) << i;
    }
    // The name was given with spaces around it and comes back trimmed. The position is stricter: "
    // 5" was refused above.
    EXPECT_EQ(rows.first().values->name, QStringLiteral("Caña"));
    // A wrong header, or no text at all, refuses the whole file, as there are no columns to judge
    // the rows by.
    const QString wrongHeader =
        QStringLiteral("Cabecera CSV no compatible; exporta la carta para ver el formato.");
    EXPECT_EQ(refusalOf([&] { CatalogueCsv::preview(*store, QString()); }), wrongHeader);
    EXPECT_EQ(refusalOf([&] { CatalogueCsv::preview(*store, QStringLiteral("id;nombre\n")); }), wrongHeader);
}

TEST_F(CatalogueCsvStoreTest, ImportWritesEveryRecordOrNone) {
    addProductRow("p1", "bar", "C1");
    // One record changes a product that exists, the other creates one; both count towards the
    // result of 2.
    const QString text =
        file({record("p1", "Caña grande", "kit", "21", "C1", kPrices, R"({"course":1})", "7"),
              record("new", "Tapa", "kit")});
    EXPECT_EQ(CatalogueCsv::importCsv(*store, text), 2);
    const std::optional<Row> updated = sql::row(db(), "SELECT * FROM products WHERE id = 'p1'");
    EXPECT_EQ(rowText(*updated, "name"), QStringLiteral("Caña grande"));
    // The row was inserted with "barra" and the file has no destination column, so this value
    // follows from the new family "kit".
    EXPECT_EQ(rowText(*updated, "destination"), QStringLiteral("cocina"));
    EXPECT_EQ(rowInteger(*updated, "vat"), 21);
    EXPECT_EQ(rowInteger(*updated, "position"), 7);
    EXPECT_EQ(rowText(*updated, "details"), QStringLiteral(R"({"course":1})"));
    EXPECT_EQ(
        countOf(db(), "SELECT COUNT(*) FROM products WHERE id = 'new' AND active = 1 AND family = 'kit'"), 1);
    // One audit entry covers the import as a whole and holds the number of records.
    EXPECT_EQ(
        countOf(db(),
                "SELECT COUNT(*) FROM audit WHERE action = 'catalogueImported' AND entity = 'catalogue' "
                "AND detail = '2 artículos; importación CSV'"),
        1);

    // A file of the header alone is a valid import of nothing, and it still leaves its audit
    // entry.
    EXPECT_EQ(CatalogueCsv::importCsv(*store, CatalogueCsv::encode({CatalogueCsv::header})), 0);
    EXPECT_EQ(countOf(db(), "SELECT COUNT(*) FROM audit WHERE detail = '0 artículos; importación CSV'"), 1);

    // The first "x1" would pass on its own. The repeated identifier in the second makes the whole
    // file fail, and the count at the end shows that neither was written.
    EXPECT_EQ(refusalOf([&] {
                  CatalogueCsv::importCsv(*store, file({record("x1"), record("x1")}));
              }),
              QStringLiteral("Corrige las filas con errores antes de importar."));
    // The store acts for the waiter from here on, so the imports that need the right to edit the
    // catalogue have to come before. The record itself is valid, which leaves the missing
    // permission as the reason for the refusal.
    signIn(*store, QStringLiteral("w1"));
    EXPECT_EQ(refusalOrDenial([&] { CatalogueCsv::importCsv(*store, file({record("x2")})); }),
              QStringLiteral("PermissionDenied editCatalogue"));
    EXPECT_EQ(countOf(db(), "SELECT COUNT(*) FROM products WHERE id IN ('x1', 'x2')"), 0);
}

TEST_F(CatalogueCsvStoreTest, FieldsWrittenBehindAnApostropheAreImportedWithoutIt) {
    addProductRow("p1", "bar", "");
    // Written by SQL so that the stored values themselves begin with characters the export has to
    // mark.
    sql::exec(db(), "UPDATE products SET name = '=1+1', code = '-x1' WHERE id = 'p1'");
    const QString text = CatalogueCsv::exportCsv(*store);
    EXPECT_TRUE(text.contains(QStringLiteral("\"p1\";\"'=1+1\";\"bar\";\"10\";\"'-x1\";")));
    // Changes both columns after the export; otherwise the checks below would pass even if the
    // import wrote nothing.
    sql::exec(db(), "UPDATE products SET name = 'Otro', code = '' WHERE id = 'p1'");
    EXPECT_EQ(CatalogueCsv::importCsv(*store, text), 1);
    const std::optional<Row> product = sql::row(db(), "SELECT * FROM products WHERE id = 'p1'");
    EXPECT_EQ(rowText(*product, "name"), QStringLiteral("=1+1"));
    EXPECT_EQ(rowText(*product, "code"), QStringLiteral("-x1"));
}

TEST_F(CatalogueCsvStoreTest, RecipesAreCheckedAgainstTheWholeFileAsWritten) {
    addProductRow("gin", "bar", "");
    addProductRow("retired", "bar", "", false);
    // Builds the options of a product made from one ingredient.
    const auto recipe = [](const char* ingredient) {
        return QStringLiteral(R"({"stockRecipe":[{"product":"%1","milli":50}]})")
            .arg(QLatin1String(ingredient));
    };
    // The number in the refusal is the row in the file: the recipe with "retired" is the second
    // record, so row 3. In the last case row 2 uses "tonic2", whose own recipe stands only in row
    // 3, so the check has to know the later records too.
    const struct {
        QList<QStringList> records;
        const char* refusal;
    } cases[] = {
        {{record("a"), record("tonic", "Gin tonic", "bar", "10", "", kPrices, qPrintable(recipe("retired")))},
         "Fila 3: Ingrediente retirado o inexistente."},
        {{record("self", "Gin", "bar", "10", "", kPrices, qPrintable(recipe("self")))},
         "Fila 2: Un artículo no puede ser ingrediente de sí mismo."},
        {{record("double", "Doble", "bar", "10", "", kPrices, qPrintable(recipe("tonic2"))),
          record("tonic2", "Gin tonic", "bar", "10", "", kPrices, qPrintable(recipe("gin")))},
         "Fila 2: Usa ingredientes base: no se admiten escandallos dentro de otro."},
    };
    // Taken once, before the loop, because a refused import must leave the table as it was. In the
    // first case even the valid record "a" is not added.
    const qint64 before = countOf(db(), "SELECT COUNT(*) FROM products");
    for (const auto& c : cases) {
        EXPECT_EQ(refusalOf([&] { CatalogueCsv::importCsv(*store, file(c.records)); }),
                  QString::fromUtf8(c.refusal));
        EXPECT_EQ(countOf(db(), "SELECT COUNT(*) FROM products"), before);
    }
    // An ingredient that a later record of the same file creates is fine.
    EXPECT_EQ(CatalogueCsv::importCsv(*store, file({record("tonic3", "Gin tonic", "bar", "10", "", kPrices,
                                                           qPrintable(recipe("tonic4"))),
                                                    record("tonic4", "Tónica")})),
              2);
}

} // namespace
