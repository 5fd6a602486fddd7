#include "services/import/catalogue_importer.h"

#include "domain/pos_exception.h"

#include "services/import/import_readers.h"
#include "support/await_task.h"
#include "support/import_files.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace norvan;
using norvan::test::list;

namespace {

// Order matters: the default options give the first key the detected price column and leave the
// other two unset. So barra carries the main price in these tests, while salon and terraza fall
// back to it until setColumn maps them to a column of their own.
const QStringList kTariffKeys{QStringLiteral("barra"), QStringLiteral("salon"), QStringLiteral("terraza")};

// Cells are written as they would stand in the file, so number formats are part of each case. With
// machineNumbers set, a dot is a decimal point even if another cell of the column uses a comma.
// The deleted count only has to reach the warnings; no row stands for those records.
ImportTable table(std::initializer_list<const char*> headers,
                  std::initializer_list<std::initializer_list<const char*>> rows, bool machineNumbers = false,
                  const char* name = "articulos.csv", int deleted = 0) {
    QList<QStringList> cells;
    for (const auto& row : rows)
        cells.append(list(row));
    return ImportTable(QString::fromUtf8(name), list(headers), cells, deleted, machineNumbers);
}

// The change runs after the defaults have been worked out from these very tables, so a test states
// only what differs from them. The products go in front of any other tables, and the importer
// itself still decides which table is which.
ImportBuild buildOne(const ImportTable& products, const std::function<void(ImportOptions&)>& change = {},
                     QList<ImportTable> others = {}) {
    others.prepend(products);
    const CatalogueImporter importer(others);
    ImportOptions options = importer.defaultOptions(kTariffKeys);
    if (change)
        change(options);
    return importer.build(options);
}

// Only overwrites an entry that is already there: a tariff key missing from the options leaves
// them untouched without any error, so the key has to be one of kTariffKeys.
void setColumn(ImportOptions& options, const QString& tariff, const char* header) {
    for (auto& [id, column] : options.tariffColumns)
        if (id == tariff)
            column = QString::fromUtf8(header);
}

// Returns an empty string when the line was not skipped, which lets the case lists below use ""
// for a row that must be kept.
QString reasonOf(const ImportBuild& build, int line) {
    for (const ImportSkip& skip : build.skipped)
        if (skip.line == line)
            return skip.reason;
    return {};
}

QStringList names(const ImportBuild& build) {
    QStringList found;
    for (const ImportProductPlan& product : build.plan.products)
        found.append(product.name);
    return found;
}

// A missing tariff gives -1 and not 0, because 0 is a real price once zero prices are allowed.
qint64 priceIn(const ImportPrices& prices, const char* tariff) {
    for (const auto& [id, cents] : prices)
        if (id == QLatin1String(tariff))
            return cents;
    return -1;
}

qint64 priceOf(const ImportProductPlan& product, const char* tariff) {
    return priceIn(product.prices, tariff);
}

} // namespace

TEST(CatalogueImporter, ChoosesTheLargestProductTableUnlessOneIsChosen) {
    QList<QStringList> rows120, rows80;
    // Names are numbered so that no row is dropped as a repeated name, which would upset the count
    // of 120 at the end.
    for (int i = 0; i < 120; ++i)
        rows120.append({QStringLiteral("Uno %1").arg(i), QStringLiteral("1")});
    for (int i = 0; i < 80; ++i)
        rows80.append({QStringLiteral("Dos %1").arg(i), QStringLiteral("1")});
    // A code and a name without any price column make this a family table, so it does not count
    // among the product tables.
    const ImportTable families = table({"CODIGO", "NOMBRE"}, {{"1", "BEBIDAS"}}, false, "familias.csv");
    // The smaller product table stands first, so b.csv can only win by its 120 rows and not by its
    // place in the list.
    CatalogueImporter importer({ImportTable(QStringLiteral("a.csv"), list({"NOMBRE", "PVP"}), rows80),
                                families,
                                ImportTable(QStringLiteral("b.csv"), list({"NOMBRE", "PVP"}), rows120)});
    EXPECT_EQ(importer.productTables().size(), 2);
    EXPECT_EQ(importer.products()->name(), QStringLiteral("b.csv"));
    // The index counts all the tables as they were given, families included: 0 is a.csv, 1 is
    // familias.csv and 2 is b.csv.
    importer.chooseTable(0);
    EXPECT_EQ(importer.products()->name(), QStringLiteral("a.csv"));
    importer.chooseTable(1); // the family table is no product table
    // Choosing a table that holds no products drops the earlier choice of a.csv and goes back to
    // the largest one.
    EXPECT_EQ(importer.products()->name(), QStringLiteral("b.csv"));
    EXPECT_EQ(importer.familyTable()->name(), QStringLiteral("familias.csv"));
    EXPECT_EQ(importer.build(importer.defaultOptions(kTariffKeys)).plan.products.size(), 120);
}

TEST(CatalogueImporter, GrossPriceColumnIsMainAndKeepsItsVat) {
    // The same article with its price before tax in PVP, 1,00, and with 21 % tax included in
    // PVPCI, 1,21.
    const ImportTable products = table({"NOMBRE", "PVP", "PVPCI", "IVA"}, {{"CAÑA", "1,00", "1,21", "21"}});
    const CatalogueImporter importer({products});
    const ImportOptions options = importer.defaultOptions(kTariffKeys);
    ASSERT_EQ(options.tariffColumns.size(), 3u);
    // The column with tax included wins as main price although PVP comes before it in the file.
    EXPECT_EQ(options.tariffColumns.at(0).second, QStringLiteral("PVPCI"));
    // No column means that the tariff takes over the main price.
    EXPECT_EQ(options.tariffColumns.at(1).second, std::nullopt);

    const ImportBuild build = buildOne(products, [](ImportOptions& o) {
        o.addVat = true;
        // Maps one tariff to a column without tax, so both kinds of column are in use at once and
        // each brings its own warning.
        setColumn(o, QStringLiteral("salon"), "PVP");
    });
    ASSERT_EQ(build.plan.products.size(), 1);
    const ImportProductPlan& cana = build.plan.products.first();
    EXPECT_EQ(cana.name, QStringLiteral("Caña"));
    EXPECT_EQ(priceOf(cana, "barra"), 121); // already includes VAT
    EXPECT_EQ(priceOf(cana, "salon"), 121); // 100 + 21 %
    // The fallback copies the finished main price. Adding the 21 % again would give 146.
    EXPECT_EQ(priceOf(cana, "terraza"), 121);
    // The whole list is compared, so this also proves that an unmapped tariff such as terraza is
    // not reported as an empty price.
    EXPECT_EQ(build.warnings, list({"Se suma el IVA solo a las columnas sin impuestos incluidos.",
                                    "Las columnas CI ya llevan IVA: no se les suma de nuevo."}));
}

TEST(CatalogueImporter, ZeroPricesAreSkippedOrPlanned) {
    const ImportTable products = table({"NOMBRE", "PVP", "TARIFA2"}, {{"HIELO", "0,00", ""}});
    const ImportBuild skipped = buildOne(products);
    EXPECT_TRUE(skipped.plan.products.isEmpty());
    EXPECT_EQ(reasonOf(skipped, 2), QStringLiteral("Precio 0 (suelen ser ingredientes o extras)"));

    const ImportBuild kept = buildOne(products, [](ImportOptions& o) {
        o.skipZeroPrices = false;
        setColumn(o, QStringLiteral("salon"), "TARIFA2");
    });
    ASSERT_EQ(kept.plan.products.size(), 1);
    // Every tariff gets an entry, even at 0, so a planned product has a price for each key.
    EXPECT_EQ(kept.plan.products.first().prices, (ImportPrices{{QStringLiteral("barra"), 0},
                                                               {QStringLiteral("salon"), 0},
                                                               {QStringLiteral("terraza"), 0}}));
    // The empty salon cell falls back and counts; terraza mapped to none falls back silently.
    EXPECT_EQ(kept.warnings.first(), QStringLiteral("1 artículos sin IVA reconocible: se les pone el 10 %."));
    EXPECT_EQ(kept.warnings.at(1),
              QStringLiteral("1 precios vacíos o a 0 en otras tarifas: se usa el precio principal."));
}

TEST(CatalogueImporter, DotGroupedPricesFollowTheColumn) {
    // The rest of the column decides what the dot in 1.250 means. Beside 3,50 the comma is the
    // decimal sign, so the dot groups thousands and the price is 1250,00, or 125000 cents. Beside
    // 3.50 the dot is decimal, giving 125 cents and a warning, as the file may have meant
    // thousands. Machine numbers settle it without a warning, whatever the other cell looks like.
    const struct {
        ImportTable products;
        qint64 cents;
        bool warned;
    } cases[] = {
        {table({"NOMBRE", "PVP"}, {{"JAMON", "1.250"}, {"CAÑA", "3,50"}}), 125000, false},
        {table({"NOMBRE", "PVP"}, {{"JAMON", "1.250"}, {"CAÑA", "3.50"}}), 125, true},
        {table({"NOMBRE", "PVP"}, {{"JAMON", "1.250"}, {"CAÑA", "3,50"}}, true), 125, false},
    };
    for (const auto& c : cases) {
        const ImportBuild build = buildOne(c.products);
        ASSERT_EQ(build.plan.products.size(), 2);
        EXPECT_EQ(priceOf(build.plan.products.first(), "barra"), c.cents);
        // Filters by the quoted price because the table has no IVA column, so the build also warns
        // about the default tax rate.
        EXPECT_EQ(build.warnings.filter(QStringLiteral("«1.250»")).size(), c.warned ? 1 : 0);
    }
}

TEST(CatalogueImporter, FamiliesComeFromTheTableTheCellOrVarios) {
    // The code 007 has to match the 7 in the product rows, so leading zeros do not count, while A1
    // is matched as text.
    const ImportTable families =
        table({"CODIGO", "NOMBRE"}, {{"007", "REFRESCOS"}, {"A1", "TAPAS"}}, false, "fam.csv");
    // Covers each way to a family: a code found in the table (7, A1), a number that is not in it
    // (12), an empty cell, and a name written straight into the cell in two spellings.
    const ImportTable products = table({"NOMBRE", "PVP", "FAMILIA"}, {{"COLA", "2", "7"},
                                                                      {"BRAVAS", "4", "A1"},
                                                                      {"AGUA", "1", "12"},
                                                                      {"VINO", "2", ""},
                                                                      {"CERVEZA", "2", "BEBIDAS"},
                                                                      {"MOSTO", "2", "Bebidas"},
                                                                      {"ZUMO", "2", "7"}});
    const ImportBuild withTable = buildOne(products, {}, {families});
    ASSERT_EQ(withTable.plan.families.size(), 5);
    // Families stand in the order in which the rows first use them. The unknown number 12 is
    // turned into a name, the empty cell goes to Varios, and BEBIDAS and Bebidas end up as one
    // family.
    const QStringList expected = list({"Refrescos", "Tapas", "Familia 12", "Varios", "Bebidas"});
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(withTable.plan.families.at(i).name, expected.at(i));
    // Nothing in the files says where an order for Tapas goes; the importer picks the kitchen by
    // itself.
    EXPECT_EQ(withTable.plan.families.at(1).destination, QStringLiteral("cocina"));
    // The key is the name in lower case, which is what joins the two spellings and what products
    // use to point to their family.
    EXPECT_EQ(withTable.plan.families.at(4).key, QStringLiteral("bebidas"));
    EXPECT_EQ(withTable.plan.products.at(5).family, QStringLiteral("bebidas"));
    // Positions count per family.
    EXPECT_EQ(withTable.plan.products.at(6).position, 20);
    EXPECT_EQ(withTable.familyTableName, QStringLiteral("fam.csv"));
    EXPECT_TRUE(withTable.warnings.filter(QStringLiteral("tabla de familias")).isEmpty());

    const ImportBuild withoutTable = buildOne(products);
    // Without the table the code 7 cannot be looked up and is treated like the unknown 12 above.
    EXPECT_EQ(withoutTable.plan.families.first().name, QStringLiteral("Familia 7"));
    EXPECT_EQ(
        withoutTable.warnings.last(),
        QStringLiteral(
            "No se ha añadido la tabla de familias: se usa el valor de la columna FAMILIA como nombre."));
}

TEST(CatalogueImporter, EveryRowSkipReason) {
    // Both texts are long on purpose but end differently: a name of 81 characters is cut to 80 and
    // kept, while a code of 31 gets its row skipped, since a shortened code would no longer
    // identify the article.
    const QString longName = QString(81, u'b');
    const QString longCode = QString(31, u'9');
    // The number after each row is its line in the file, which the cases below refer to. Most rows
    // have one fault, so the reason found can only come from that fault.
    const ImportTable products =
        ImportTable(QStringLiteral("a.csv"), list({"CODIGO", "NOMBRE", "PVP", "TARIFA2", "BAJA", "ACTIVO"}),
                    {list({"", "", "1", "", "", ""}),          // 2
                     list({"", "BAJA", "1", "", "sí", ""}),    // 3
                     list({"", "INACTIVO", "1", "", "", "N"}), // 4
                     list({"", "ACTIVO", "1", "", ".t.", ""}), // 5: .t. means discontinued
                     {longCode, QStringLiteral("LARGO"), QStringLiteral("1"), {}, {}, {}}, // 6
                     list({"10", "UNO", "1", "", "", "x"}),                                // 7
                     list({"10", "OTRO", "1", "", "", ""}),                                // 8
                     list({"", "SIN PRECIO", "abc", "", "", ""}),                          // 9
                     list({"", "NEGATIVO", "-1", "", "", ""}),                             // 10
                     list({"", "CARO", "1", "100000,01", "", ""}),                         // 11
                     list({"", "UNO", "2", "", "", ""}),                                   // 12
                     list({"", "uno", "2", "", "", ""}),                                   // 13
                     {QString(), longName, QStringLiteral("1"), {}, {}, {}},               // 14
                     list({"", "VACIO", "", "", "", ""})});                                // 15
    const ImportBuild build =
        buildOne(products, [](ImportOptions& o) { setColumn(o, QStringLiteral("salon"), "TARIFA2"); });
    const struct {
        int line;
        const char* reason;
    } cases[] = {{2, "Sin nombre"},
                 {3, "Marcado de baja"},
                 {4, "No está activo"},
                 {5, "Marcado de baja"},
                 {6, "Código demasiado largo"},
                 {7, ""},
                 {8, "Código 10 repetido en el fichero"},
                 {9, "No se puede leer el precio «abc» de PVP: escríbelo en cifras, por ejemplo 2,50"},
                 {10, "Precio negativo"},
                 {11, "Precio demasiado alto"},
                 {12, ""},
                 {13, "Nombre repetido en el fichero"},
                 {14, ""},
                 {15, "Sin precio en PVP"}};
    for (const auto& c : cases)
        EXPECT_EQ(reasonOf(build, c.line), QString::fromUtf8(c.reason)) << c.line;
    // Names in capitals are rewritten as Uno, while the long name in lower case is only cut.
    EXPECT_EQ(names(build), (QStringList{QStringLiteral("Uno"), QStringLiteral("Uno"), QString(80, u'b')}));
    EXPECT_TRUE(build.warnings.contains(QStringLiteral("1 nombres recortados a 80 caracteres.")));
    // Two articles of one name, one coded and one not, are told apart in the preview.
    EXPECT_TRUE(build.warnings.contains(
        QStringLiteral("«Uno» aparece con 2 códigos (10, fila 12): serán 2 botones con el mismo nombre. Si "
                       "es el mismo artículo, deja un solo código en el fichero; si no, cambia uno de los "
                       "nombres.")))
        << build.warnings.join(u'\n').toStdString();
}

TEST(CatalogueImporter, RefusesWithoutProductTableOrMainColumn) {
    // The only table has codes and names but no prices, so it is taken for families and leaves
    // nothing to import.
    const CatalogueImporter none({table({"CODIGO", "NOMBRE"}, {{"1", "BEBIDAS"}})});
    try {
        none.build(none.defaultOptions(kTariffKeys));
        // Reached only if build returns normally, so a missing exception fails the test instead of
        // passing unnoticed.
        FAIL();
    } catch (const PosException& e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("No se encuentra la tabla de artículos.")));
    }
    // This table does pass as a product table, but it has no column that could be the main price,
    // so the defaults leave that choice open and build asks for it.
    const CatalogueImporter noPrice({table({"NOMBRE", "FAMILIA"}, {{"CAÑA", "1"}})});
    try {
        noPrice.build(noPrice.defaultOptions(kTariffKeys));
        FAIL();
    } catch (const PosException& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Elige la columna del precio principal."));
    }
}

TEST(CatalogueImporter, RepeatedCodesGroupIntoVariants) {
    // Three codes with three outcomes. The rows of code 10 share CHIVAS and each has a word left
    // over, so they become variants. In code 20 the plain RON leaves nothing to name its variant.
    // Code 30 has one row without a price.
    const ImportTable words = table({"CODIGO", "NOMBRE", "PVP"}, {{"10", "CHIVAS CHUPITO", "3"},
                                                                  {"10", "CHIVAS COPA", "6"},
                                                                  {"20", "RON", "3"},
                                                                  {"20", "RON COPA", "5"},
                                                                  {"30", "GIN", ""},
                                                                  {"30", "GIN COPA", "5"},
                                                                  {"30", "GIN TONIC", "5"}});
    // Grouping by the common start of the names has to be switched on; the last check of this test
    // shows the default.
    const ImportBuild grouped = buildOne(words, [](ImportOptions& o) { o.groupVariants = true; });
    ASSERT_EQ(grouped.plan.products.size(), 1);
    const ImportProductPlan& chivas = grouped.plan.products.first();
    // The words shared by all rows of the code become the product name, and the rest of each name
    // becomes the format.
    EXPECT_EQ(chivas.name, QStringLiteral("Chivas"));
    ASSERT_EQ(chivas.formats.size(), 2);
    EXPECT_EQ(chivas.formats.at(0).name, QStringLiteral("Chupito"));
    EXPECT_EQ(chivas.formats.at(1).name, QStringLiteral("Copa"));
    // A format remembers the line it came from, so the preview can still point to the row in the
    // file.
    EXPECT_EQ(chivas.formats.at(1).line, 3);
    // Variants follow the same fallback as plain products: terraza has no column and takes the
    // main price of 6.
    EXPECT_EQ(priceIn(chivas.formats.at(1).prices, "terraza"), 600);
    const QString noDistinction =
        QStringLiteral("No se distingue el artículo de sus variantes; añade una columna FORMATO");
    EXPECT_EQ(reasonOf(grouped, 4), QStringLiteral("Código 20: ") + noDistinction);
    EXPECT_EQ(reasonOf(grouped, 5), QStringLiteral("Código 20: ") + noDistinction);
    // The row at fault keeps its own reason, while the good rows of code 30 are dropped with a
    // reason that points to it. Importing them alone would create an article with a variant
    // missing.
    EXPECT_EQ(reasonOf(grouped, 6), QStringLiteral("Sin precio en PVP"));
    const QString spoiled = QStringLiteral(
        "Código 30: Hay otra fila inválida con este código; no se importa el artículo incompleto");
    EXPECT_EQ(reasonOf(grouped, 7), spoiled);
    EXPECT_EQ(reasonOf(grouped, 8), spoiled);
    EXPECT_EQ(grouped.warnings.first(),
              QStringLiteral(
                  "1 artículos con 2 variantes. Cada variante tiene precio completo, no suplemento. Revisa "
                  "todas las tarifas."));

    // Without grouping only the first row of a code is kept.
    const ImportBuild ungrouped = buildOne(words);
    EXPECT_EQ(reasonOf(ungrouped, 3), QStringLiteral("Código 10 repetido en el fichero"));
}

TEST(CatalogueImporter, FormatColumnMakesVariants) {
    // A FORMATO column makes variants without groupVariants being set. Codes take up these lines:
    // 1 is on 2 to 4, 2 on 5 and 6, 3 on 7, 4 on 8 and 9, 5 on 10 and 11, and the row without a
    // code is on 12.
    const ImportTable full =
        table({"CODIGO", "NOMBRE", "FORMATO", "PVP", "IVA"}, {{"1", "CERVEZA", "CAÑA", "2", "10"},
                                                              {"1", "Cerveza", "TERCIO", "3", "10"},
                                                              {"1", "CERVEZA", "JARRA", "4", "10"},
                                                              {"2", "VINO", "COPA", "2", "10"},
                                                              {"2", "VINO", "", "3", "10"},
                                                              {"3", "AGUA", "", "1", "10"},
                                                              {"4", "ZUMO", "VASO", "2", "10"},
                                                              {"4", "ZUMO", "VASO", "2", "10"},
                                                              {"5", "MOSTO", "VASO", "2", "10"},
                                                              {"5", "MOSTO", "COPA", "2", "21"},
                                                              {"", "TÉ", "TAZA", "2", "10"}});
    const ImportBuild build = buildOne(full);
    // Cerveza is grouped although one row spells it in another case. Agua has a single row with an
    // empty FORMATO and stays a plain product.
    ASSERT_EQ(names(build), list({"Cerveza", "Agua"}));
    const ImportProductPlan& beer = build.plan.products.first();
    ASSERT_EQ(beer.formats.size(), 3);
    EXPECT_EQ(beer.formats.at(2).name, QStringLiteral("Jarra"));
    EXPECT_EQ(priceIn(beer.formats.at(2).prices, "barra"), 400);
    const struct {
        int line;
        const char* reason;
    } cases[] = {
        {5, "Código 2: Usa el mismo nombre de artículo y rellena FORMATO en todas sus filas"},
        {6, "Código 2: Usa el mismo nombre de artículo y rellena FORMATO en todas sus filas"},
        {8, "Código 4: Variantes repetidas o más de 100 variantes en un artículo"},
        {10, "Código 5: Las variantes no tienen la misma familia, IVA, código de barras o coste"},
        {12, "Una variante necesita código de artículo y nombre de hasta 80 caracteres"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(reasonOf(build, c.line), QString::fromUtf8(c.reason)) << c.line;

    // The names share their first word, but with neither a FORMATO column nor groupVariants the
    // second row is just a repeated code.
    const ImportBuild repeated =
        buildOne(table({"CODIGO", "NOMBRE", "PVP"}, {{"7", "A B", "1"}, {"7", "A C", "1"}}), {});
    EXPECT_EQ(reasonOf(repeated, 3), QStringLiteral("Código 7 repetido en el fichero"));
}

TEST(CatalogueImporter, WarningsComeInTheirOrder) {
    // The rows are made to set off every warning expected below. The tax x is unreadable and
    // becomes 10 %, which matches the 10 of the next row, so the two variants still agree on their
    // tax. TARIFA3 is empty in all three rows, and the last name has 90 characters.
    QList<QStringList> rows{list({"1", "CERVEZA", "CAÑA", "2", "1.250", "", "x", "1"}),
                            list({"1", "CERVEZA", "JARRA", "4", "2", "", "10", "1"}),
                            {QStringLiteral("2"),
                             QString(90, u'C'),
                             {},
                             QStringLiteral("2"),
                             QStringLiteral("3"),
                             {},
                             QStringLiteral("10"),
                             QStringLiteral("1")}};
    // The 3 is the number of deleted records reported for the original file.
    const ImportTable products(
        QStringLiteral("a.csv"),
        list({"CODIGO", "NOMBRE", "FORMATO", "PVPCI", "TARIFA2", "TARIFA3", "IVA", "FAMILIA"}), rows, 3);
    // Besides adding tax, this maps both extra columns, without which their empty cells and the
    // price 1.250 would raise no warning.
    const ImportBuild build = buildOne(products, [](ImportOptions& o) {
        o.addVat = true;
        setColumn(o, QStringLiteral("salon"), "TARIFA2");
        setColumn(o, QStringLiteral("terraza"), "TARIFA3");
    });
    // Compares the complete list, so a new warning or a changed order has to be entered here as
    // well.
    EXPECT_EQ(
        build.warnings,
        list({"1 artículos con 2 variantes. Cada variante tiene precio completo, no suplemento. Revisa todas "
              "las "
              "tarifas.",
              "3 registros borrados en el fichero original no se importan.",
              "1 artículos sin IVA reconocible: se les pone el 10 %.",
              "3 precios vacíos o a 0 en otras tarifas: se usa el precio principal.",
              "1 precios como «1.250» se han leído con punto decimal (1,25 €). Si eran miles, revisa la "
              "columna en la vista previa.",
              "1 nombres recortados a 80 caracteres.",
              "No se ha añadido la tabla de familias: se usa el valor de la columna FAMILIA como nombre.",
              "Se suma el IVA solo a las columnas sin impuestos incluidos.",
              "Las columnas CI ya llevan IVA: no se les suma de nuevo."}));
    // TARIFA2 has no VAT: 1,25 € and 2 € at 10 % become 1,38 € (rounded half up) and 2,20 €.
    EXPECT_EQ(priceIn(build.plan.products.first().formats.at(0).prices, "salon"), 138);
    // Both variants get 10 % added, the first by default and the second from its cell; the PVPCI
    // column is left as it is.
    EXPECT_EQ(priceIn(build.plan.products.first().formats.at(1).prices, "salon"), 220);
}

TEST(CatalogueImportPlan, AssignFamilyMovesProductsAndDropsEmptiedFamilies) {
    const ImportTable products =
        table({"NOMBRE", "PVP", "FAMILIA"},
              {{"SOLO", "1", "CAFES"}, {"CORTADO", "1", "BEBIDAS"}, {"COLA", "2", "BEBIDAS"}});
    CatalogueImportPlan plan = buildOne(products).plan;
    ASSERT_EQ(plan.families.size(), 2);
    // The list holds positions in plan.products, here CORTADO. The name is trimmed and compared
    // without accents or case, so it finds the family made from CAFES instead of adding a third
    // one.
    plan.assignFamily({1}, QStringLiteral("cocina"), QStringLiteral(" Cafés "));
    // Bebidas stays because COLA is still in it.
    EXPECT_EQ(plan.families.size(), 2);
    EXPECT_EQ(plan.products.at(1).family, QStringLiteral("cafes"));
    EXPECT_EQ(plan.families.first().destination, QStringLiteral("barra")); // existing family keeps it

    // Passing the id of a stored family links the plan's family to it, and this time the
    // destination given does replace the old one.
    plan.assignFamily({2}, QStringLiteral("cocina"), QStringLiteral("Cafés"), QStringLiteral("f-1"));
    ASSERT_EQ(plan.families.size(), 1); // Bebidas lost its last product
    EXPECT_EQ(plan.families.first().existingId, QStringLiteral("f-1"));
    EXPECT_EQ(plan.families.first().destination, QStringLiteral("cocina"));

    // An unknown name adds a new family at the end. The first family survives because CORTADO and
    // COLA remain in it.
    plan.assignFamily({0}, QStringLiteral("barra"), QStringLiteral("Postres"));
    EXPECT_EQ(plan.families.last().name, QStringLiteral("Postres"));
    const CatalogueImportPlan before = plan;
    // A name that is blank once trimmed and one of 61 characters are both refused, and the plan
    // must equal its copy afterwards: the check has to come before any product is moved.
    for (const QString& bad : {QStringLiteral("  "), QString(61, u'x')}) {
        EXPECT_THROW(plan.assignFamily({0}, QStringLiteral("barra"), bad), PosException);
        EXPECT_EQ(plan, before);
    }
    // Sixty characters of a script outside the basic plane still fit.
    QString astral;
    // Each of these characters takes two QChar units, so the name has a size() of 120 but only 60
    // characters. A limit based on size() would refuse it.
    for (int i = 0; i < 60; ++i)
        astral += QString::fromUcs4(U"\U0001F37A", 1);
    EXPECT_NO_THROW(plan.assignFamily({0}, QStringLiteral("barra"), astral));
}

TEST(CatalogueImporter, ReadsFilesOnAWorkerAndRefusesOversizedOnes) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString carta = dir.filePath(QStringLiteral("carta.csv"));
    QFile file(carta);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("NOMBRE;PVP\nCAÑA;1,80\n");
    // Closing writes out the buffered bytes, so the reader finds the complete file.
    file.close();
    const CatalogueImporter importer = test::awaitTask(readImportFiles({carta}));
    ASSERT_EQ(importer.tables().size(), 1);
    // Tables are named after the file alone, without its folder.
    EXPECT_EQ(importer.tables().first().name(), QStringLiteral("carta.csv"));

    const QString big = dir.filePath(QStringLiteral("grande.csv"));
    QFile bigFile(big);
    ASSERT_TRUE(bigFile.open(QIODevice::WriteOnly));
    // Growing the file to one byte over the limit avoids writing 30 MB of content.
    ASSERT_TRUE(bigFile.resize(ImportReaders::kMaxFileBytes + 1));
    bigFile.close();
    try {
        // One oversized file refuses the whole selection, even though carta.csv was read without
        // trouble just before. The exception thrown by the task arrives here through awaitTask.
        test::awaitTask(readImportFiles({carta, big}));
        FAIL();
    } catch (const PosException& e) {
        EXPECT_EQ(e.message(), QStringLiteral("El fichero supera el límite de 30 MB."));
    }
}
