/*
 * Drives the catalogue import page's state from picked files to a finished import, with no widgets
 * and with scripted answers in place of the user. A test writes files to disk, picks them through
 * the prompts, and then reads the plan, labels and messages the model builds from them. Most
 * choices made on the page are awaited calls, and the checks after them read the plan through the
 * preview. Order matters: the configuration has to load before a pick, and a pick has to yield a
 * preview before the plan can be read. Runs go through a confirmation and a backup copy, and are
 * checked against the database.
 */
#include "presentation/catalogue/import_page_model.h"

#include "data/catalogue/tariff_rule_operations.h"
#include "domain/ids.h"
#include "presentation/catalogue/import_preview_table.h"
#include "presentation/main/signed_in_state.h"
#include "support/import_files.h"
#include "support/store_fixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace norvan;

namespace {

// The import page's state over the new business (tariffs Barra, Salón and Terraza; families Cafés,
// Bebidas and Cocina) with the owner signed in; files are written to a folder of the test's own.
class ImportPageModelTest : public test::SignedInState {
protected:
    // The base set-up comes first because the model is built on its store. Loading the
    // configuration is awaited here because a pick made without it asks for no files, as the
    // configuration failure test shows.
    void SetUp() override {
        test::SignedInState::SetUp();
        model = std::make_unique<ImportPageModel>(*store, prompts);
        test::awaitTask(model->loadConfig());
    }

    // The relative path may contain folders, which are created on the way; two files can therefore
    // share a name in different folders. The file object closes when the method returns, so the
    // bytes are on disk before a pick reads them.
    QString write(const QString& relative, const QByteArray& bytes) {
        const QString path = folder.filePath(relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
    // A semicolon table of products: a header, then one row per text.
    static QByteArray productsCsv(const QStringList& rows,
                                  const QString& header = QStringLiteral("CODIGO;DESCRI;FAMILIA;PVP;IVA")) {
        return (header + QLatin1Char('\n') + rows.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8();
    }
    // Builds rows C1, C2 and so on, with prices of 1,50 and 10 % VAT. For example, numbered(2)
    // gives "C1;ARTICULO 1;BEBIDAS;1,50;10" and the same with 2.
    static QStringList numbered(int count, const QString& family = QStringLiteral("BEBIDAS")) {
        QStringList rows;
        for (int i = 1; i <= count; ++i)
            rows.append(QStringLiteral("C%1;ARTICULO %1;%2;1,50;10").arg(i).arg(family));
        return rows;
    }
    // The answer is queued before the pick starts, so the file prompt finds it at once and the
    // task can run to its end. When this returns, the files have been read and the preview, if
    // there is one, is ready.
    void pick(const QStringList& paths) {
        prompts.script(paths);
        test::awaitTask(model->pickFiles());
    }
    // Needs a preview: call it only after a pick that found a table of products, since it
    // dereferences without checking.
    const CatalogueImportPlan& plan() const { return model->preview()->plan; }
    // Follows a product to its family by the key both plans share, and returns the name the import
    // would use. The line is that of the file, so 2 is the first product. An unknown line or key
    // gives an empty string, which fails a comparison with a real name.
    QString familyNameOf(int line) const {
        for (const ImportProductPlan& product : plan().products)
            if (product.line == line)
                for (const ImportFamilyPlan& family : plan().families)
                    if (family.key == product.family)
                        return family.name;
        return {};
    }
    // The name must match a stored family exactly, because the result is dereferenced without a
    // check.
    QString familyId(const QString& name) {
        return *sql::text(db(), "SELECT id FROM families WHERE name = ?", name);
    }
    qint64 productCount() { return test::countOf(db(), "SELECT count(*) FROM products"); }

    QTemporaryDir folder;
    std::unique_ptr<ImportPageModel> model;
};

TEST_F(ImportPageModelTest, ConfigurationFailureHoldsThePickUntilARetryLoads) {
    // Renaming the table makes the configuration query fail while its rows are kept, so renaming
    // it back is enough for the retry to succeed. A second model is used because the fixture's own
    // has already loaded its configuration.
    sql::exec(db(), "ALTER TABLE catalogueConfigs RENAME TO hidden");
    ImportPageModel failing(*store, prompts);
    test::awaitTask(failing.loadConfig());
    EXPECT_EQ(failing.configError(), QStringLiteral("No se pudieron leer las tarifas y los destinos."));
    EXPECT_FALSE(failing.loadingConfig());
    test::awaitTask(failing.pickFiles());
    // The pick ended without putting any question to the user, so no file dialog opens over a page
    // that has no tariffs to work with.
    EXPECT_TRUE(prompts.asked().isEmpty());

    sql::exec(db(), "ALTER TABLE hidden RENAME TO catalogueConfigs");
    test::awaitTask(failing.loadConfig());
    EXPECT_FALSE(failing.configError());
    ASSERT_EQ(failing.tariffs().size(), 3);
    EXPECT_EQ(failing.tariffs().first()["id"], "barra");
}

TEST_F(ImportPageModelTest, TheChosenFilesLeadToTheirState) {
    // What a single picked file should lead to: the message shown on the page, if any, and whether
    // there are options and a preview. The second case has a code and a name but neither a price
    // nor a family column, so it is not taken for a table of products.
    struct Case {
        const char* name;
        QByteArray bytes;
        std::optional<QString> message;
        bool options;
        bool preview;
    };
    const Case cases[] = {
        {"carta.xls", QByteArray::fromHex("d0cf11e0a1b11ae1") + QByteArray(512, '\0'),
         QStringLiteral("Excel antiguo (.xls): ábrelo y guárdalo como .xlsx o CSV."), false, false},
        {"familias.csv", "CODIGO;NOMBRE\n1;BEBIDAS\n2;COCINA\n",
         QStringLiteral("No se encuentra una tabla de artículos. Hace falta una columna de nombre (DESCRI, "
                        "NOMBRE…) y otra de precio (TARIFA1, PVP…) o de familia."),
         false, false},
        {"articulos.csv", productsCsv(numbered(3)), std::nullopt, true, true},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        pick({write(QString::fromLatin1(each.name), each.bytes)});
        EXPECT_EQ(model->files().size(), 1);
        EXPECT_EQ(model->pageMessage(), each.message);
        EXPECT_EQ(model->options().has_value(), each.options);
        EXPECT_EQ(model->preview().has_value(), each.preview);
        EXPECT_FALSE(model->busy());
        // A file that could not be used still counts as unsaved work until it is removed.
        EXPECT_TRUE(model->unsaved());
        // Removing the files brings the page back to its empty state, which also lets the next
        // case start with no file left over from this one.
        test::awaitTask(model->removeFiles());
        EXPECT_TRUE(model->files().isEmpty());
        EXPECT_FALSE(model->importer());
        EXPECT_FALSE(model->unsaved());
    }
    // Each pick made the same kind of request, so the first one is enough to check the dialog's
    // filter. The old Excel extension is offered although such a file is refused, so that the user
    // gets the message explaining how to convert it.
    const FileRequest& asked = prompts.files().first();
    EXPECT_TRUE(asked.several);
    ASSERT_EQ(asked.types.size(), 1);
    EXPECT_EQ(asked.types.first().label, QStringLiteral("Carta (CSV, Excel o DBF)"));
    EXPECT_EQ(asked.types.first().extensions,
              QStringList({QStringLiteral("csv"), QStringLiteral("txt"), QStringLiteral("xlsx"),
                           QStringLiteral("dbf"), QStringLiteral("xls")}));
}

TEST_F(ImportPageModelTest, AFileOverTheLimitStopsTheReadingAfterTheFilesBeforeIt) {
    const QString first = write(QStringLiteral("primero.csv"), productsCsv(numbered(2)));
    const QString second = write(QStringLiteral("segundo.csv"), QByteArray());
    // The size is set without writing content, which keeps the test fast. 31 × 1024 × 1024 is
    // 32,505,856 bytes, over the 30 MB limit whichever way a megabyte is counted.
    QFile sparse(second);
    ASSERT_TRUE(sparse.resize(31 * 1024 * 1024));
    const QString third = write(QStringLiteral("tercero.csv"), productsCsv(numbered(4)));
    pick({first, second, third});
    // The file before the large one stays, and the valid file after it is not added, so one entry
    // remains of the three chosen.
    ASSERT_EQ(model->files().size(), 1);
    EXPECT_EQ(model->files().first().first, QStringLiteral("primero.csv"));
    EXPECT_EQ(model->pageMessage(), QStringLiteral("segundo.csv pesa más de 30 MB."));
    EXPECT_FALSE(model->busy());
}

TEST_F(ImportPageModelTest, ANameChosenAgainReplacesItsBytesInPlace) {
    pick({write(QStringLiteral("a/carta.csv"), productsCsv(numbered(2))),
          write(QStringLiteral("otros.csv"), productsCsv({QStringLiteral("X1;TORTILLA;COCINA;4,00;10")}))});
    // Files are identified by name without their folder, so b/carta.csv takes the place of
    // a/carta.csv. It keeps position 0 instead of moving behind otros.csv, and the table now has
    // the five new rows in place of the two old ones.
    pick({write(QStringLiteral("b/carta.csv"), productsCsv(numbered(5)))});
    ASSERT_EQ(model->files().size(), 2);
    EXPECT_EQ(model->files().at(0).first, QStringLiteral("carta.csv"));
    EXPECT_EQ(model->files().at(0).second, productsCsv(numbered(5)));
    EXPECT_EQ(model->files().at(1).first, QStringLiteral("otros.csv"));
    EXPECT_EQ(plan().source, QStringLiteral("carta.csv, otros.csv"));
    EXPECT_EQ(model->importer()->tables().first().rows().size(), 5);
}

TEST_F(ImportPageModelTest, PerProductFamilyChoicesDieWithTheirFilesWhileTheFamilyForAllStays) {
    pick({write(QStringLiteral("carta.csv"), productsCsv(numbered(3)))});
    test::awaitTask(model->chooseFamilyForAll(QStringLiteral("new:Barra fría")));
    test::awaitTask(model->chooseProductFamily(3, QStringLiteral("new:Tapas")));
    EXPECT_EQ(familyNameOf(2), QStringLiteral("Barra fría"));
    EXPECT_EQ(familyNameOf(3), QStringLiteral("Tapas"));

    test::awaitTask(model->removeFiles());
    pick({write(QStringLiteral("otra.csv"), productsCsv(numbered(3, QStringLiteral("VINOS"))))});
    EXPECT_TRUE(model->familyChoices().isEmpty());
    EXPECT_EQ(familyNameOf(3), QStringLiteral("Barra fría"));

    test::awaitTask(
        model->chooseProductFamily(2, QStringLiteral("id:") + familyId(QStringLiteral("Cocina"))));
    EXPECT_EQ(familyNameOf(2), QStringLiteral("Cocina"));
    test::awaitTask(model->chooseFamilyForAll(std::nullopt));
    EXPECT_FALSE(model->familyForAll());
    EXPECT_TRUE(model->familyChoices().isEmpty());
    EXPECT_EQ(familyNameOf(2), QStringLiteral("Vinos"));
}

TEST_F(ImportPageModelTest, SwitchingTheProductTableForgetsChoicesAndDestinations) {
    pick({write(QStringLiteral("carta.csv"), productsCsv(numbered(3, QStringLiteral("MONTADITOS")))),
          write(QStringLiteral("barra.csv"), productsCsv(numbered(2, QStringLiteral("COPAS"))))});
    ASSERT_EQ(model->productTableIndexes(), QList<qsizetype>({0, 1}));
    EXPECT_EQ(model->productTableInUse(), 0);
    // The key and the guess are copied out of the plan before later calls change it. The other
    // destination is picked to differ from the guess, since choosing the guessed one would not
    // show whether the choice was kept or forgotten.
    const QString key = plan().families.first().key;
    const QString guessed = plan().families.first().destination;
    const QString other =
        guessed == QStringLiteral("cocina") ? QStringLiteral("barra") : QStringLiteral("cocina");
    model->chooseDestination(key, other);
    test::awaitTask(model->chooseProductFamily(2, QStringLiteral("new:Tapas")));
    std::function<void(ImportOptions&)> vat = [](ImportOptions& options) { options.defaultVat = 21; };
    // Changing an unrelated option must not lose the destination chosen for a family, so the same
    // key is checked again afterwards.
    test::awaitTask(model->changeOptions(vat));
    EXPECT_EQ(plan().families.first().key, key);
    EXPECT_EQ(plan().families.first().destination, other);

    test::awaitTask(model->chooseProductTable(1));
    EXPECT_EQ(model->productTableInUse(), 1);
    EXPECT_TRUE(model->familyChoices().isEmpty());
    test::awaitTask(model->chooseProductTable(0));
    EXPECT_EQ(plan().families.first().key, key);
    EXPECT_EQ(plan().families.first().destination, guessed);
    EXPECT_EQ(familyNameOf(2), QStringLiteral("Montaditos"));
}

TEST_F(ImportPageModelTest, ANewFamilyNameIsCheckedAndFindsAnActiveFamily) {
    // Two answers are queued for a single question. The first, of 61 characters, is refused with
    // an error and the prompt then takes the second. Its 60 letters need two bytes each in UTF-8,
    // so accepting them shows that the limit counts characters and not bytes.
    prompts.script(QString(61, QLatin1Char('a')));
    prompts.script(QString(60, QChar(0x00F1)));
    EXPECT_EQ(test::awaitTask(model->resolveFamilyChoice(ImportPageModel::askNewFamily)),
              QStringLiteral("new:") + QString(60, QChar(0x00F1)));
    EXPECT_EQ(prompts.textErrors(), QStringList{QStringLiteral("El nombre de la familia no es válido.")});
    EXPECT_EQ(prompts.texts().first().title, QStringLiteral("Nueva familia"));

    // Surrounding spaces and letter case are ignored when looking for a stored family, so this
    // yields the identifier of Bebidas instead of a second family with nearly the same name.
    prompts.script(QStringLiteral("  bebidas "));
    EXPECT_EQ(test::awaitTask(model->resolveFamilyChoice(ImportPageModel::askNewFamily)),
              QStringLiteral("id:") + familyId(QStringLiteral("Bebidas")));
    // A name of spaces alone yields no choice, and an answer that is already a full choice, as
    // below, passes through unchanged without a question.
    prompts.script(QStringLiteral("   "));
    EXPECT_FALSE(test::awaitTask(model->resolveFamilyChoice(ImportPageModel::askNewFamily)));
    EXPECT_EQ(test::awaitTask(model->resolveFamilyChoice(QStringLiteral("new:Tapas"))),
              QStringLiteral("new:Tapas"));

    // A cancelled name for all products changes nothing.
    pick({write(QStringLiteral("carta.csv"), productsCsv(numbered(2)))});
    test::awaitTask(model->chooseFamilyForAll(QStringLiteral("new:Tapas")));
    // An empty variant stands for closing the prompt without an answer.
    prompts.script(QVariant());
    test::awaitTask(model->chooseFamilyForAll(ImportPageModel::askNewFamily));
    EXPECT_EQ(model->familyForAll(), QStringLiteral("new:Tapas"));
}

TEST_F(ImportPageModelTest, PriceColumnsOfferBarraAndMarkGrossPrices) {
    pick({write(QStringLiteral("carta.csv"),
                productsCsv({QStringLiteral("1;CAÑA;BEBIDAS;1,50;1,80;2,00;10")},
                            QStringLiteral("CODIGO;DESCRI;FAMILIA;PVP1CI;PVPIVA;TARIFA2;IVA")))});
    // Price columns are offered in file order, with their header as the value. Two of the three
    // headers mark the price as including VAT, and their labels say so; TARIFA2 does not.
    const QList<ImportChoiceItem> columns{
        {QStringLiteral("Columna PVP1CI · IVA incluido"), QStringLiteral("PVP1CI")},
        {QStringLiteral("Columna PVPIVA · IVA incluido"), QStringLiteral("PVPIVA")},
        {QStringLiteral("Columna TARIFA2"), QStringLiteral("TARIFA2")}};
    EXPECT_EQ(model->tariffColumnItems(QStringLiteral("barra")), columns);
    // Other tariffs get one more item in front, whose missing value means that they follow Barra.
    // Barra has nothing to follow, so its list lacks it.
    QList<ImportChoiceItem> salon{{QStringLiteral("Igual que Barra"), std::nullopt}};
    salon.append(columns);
    EXPECT_EQ(model->tariffColumnItems(QStringLiteral("salon")), salon);
    EXPECT_EQ(model->tariffColumn(QStringLiteral("barra")), QStringLiteral("PVP1CI"));
    EXPECT_FALSE(model->tariffColumn(QStringLiteral("salon")));
    EXPECT_FALSE(model->tariffColumn(QStringLiteral("terraza")));
    // Barra always has a column.
    test::awaitTask(model->chooseTariffColumn(QStringLiteral("barra"), std::nullopt));
    EXPECT_EQ(model->tariffColumn(QStringLiteral("barra")), QStringLiteral("PVP1CI"));
    // With TARIFA2 chosen, Salón takes 2,00 from the only row, no longer following Barra's 1,50.
    test::awaitTask(model->chooseTariffColumn(QStringLiteral("salon"), QStringLiteral("TARIFA2")));
    EXPECT_EQ(model->shownImportPrice(plan().products.first().prices, QStringLiteral("salon")),
              QStringLiteral("2,00 €"));
}

TEST_F(ImportPageModelTest, RulePricesAreMarkedOnVariantsOnlyWhenTheRulePricesFormats) {
    // Amounts are in cents: Salón is Barra plus 20 and Terraza is Barra plus 50. The last value
    // says whether the rule also prices formats, true for Salón and false for Terraza.
    TariffRuleOperations(*store).saveTariffRule(
        QStringLiteral("salon"), TariffRule{QStringLiteral("barra"), 20, std::nullopt, true}, newId());
    TariffRuleOperations(*store).saveTariffRule(
        QStringLiteral("terraza"), TariffRule{QStringLiteral("barra"), 50, std::nullopt, false}, newId());
    // The model read its configuration during set-up, before these rules existed, so it has to
    // load again to see them.
    test::awaitTask(model->loadConfig());
    const ImportPrices prices{{QStringLiteral("barra"), 150}, {QStringLiteral("terraza"), 300}};
    struct Case {
        const char* tariff;
        bool variant;
        QString shown;
    };
    // Barra is 150, so Salón shows 150 + 20 = 170 with the rule mark. For a plain product Terraza
    // shows 150 + 50 = 200 and the 300 given for it is passed over; for a variant its rule does
    // not apply, so the 300 is shown without a mark.
    const Case cases[] = {
        {"barra", false, QStringLiteral("1,50 €")},
        {"salon", false, QStringLiteral("1,70 € (regla)")},
        {"salon", true, QStringLiteral("1,70 € (regla)")},
        {"terraza", false, QStringLiteral("2,00 € (regla)")},
        {"terraza", true, QStringLiteral("3,00 €")},
    };
    for (const Case& each : cases)
        EXPECT_EQ(model->shownImportPrice(prices, QString::fromLatin1(each.tariff), each.variant), each.shown)
            << each.tariff << each.variant;
    // Without any price Barra is shown as zero instead of as an empty cell.
    EXPECT_EQ(model->shownImportPrice({}, QStringLiteral("barra")), QStringLiteral("0,00 €"));
    const auto notices = model->ruleNotices();
    ASSERT_EQ(notices.size(), 2);
    EXPECT_EQ(notices.first().first, QStringLiteral("salon"));
    EXPECT_TRUE(
        notices.first().second.startsWith(QStringLiteral("Salón tiene regla de precio (Barra + 0,20 €)")))
        << notices.first().second.toStdString();
}

TEST_F(ImportPageModelTest, TheReviewCountsTheWholePlanAndListsItsFirstRows) {
    pick({write(QStringLiteral("carta.csv"), productsCsv(numbered(305)))});
    EXPECT_EQ(plan().products.size(), 305);
    // The table stops at 300 rows, while the summary and the button below still count all 305
    // planned products. A total taken from the table would be too low here.
    EXPECT_EQ(model->previewTable().products(), 300);
    EXPECT_EQ(model->previewTable().rowCount(), 300);
    EXPECT_EQ(model->summaryLine(),
              QStringLiteral("305 artículos: 305 nuevos, 0 ya existen (se dejan como están), 0 omitidos."));
    const ImportPreviewTable& table = model->previewTable();
    EXPECT_EQ(table.headerData(4, Qt::Horizontal).toString(), QStringLiteral("Barra"));
    EXPECT_EQ(table.index(0, 1).data().toString(), QStringLiteral("Articulo 1"));
    EXPECT_EQ(table.index(0, 2).data().toString(), QStringLiteral("Bebidas"));
    EXPECT_EQ(table.index(0, 4).data(ImportPreviewTable::keyRole).toString(),
              QStringLiteral("import-price-C1-barra"));
    EXPECT_EQ(table.index(0, 7).data().toString(), QStringLiteral("Nuevo"));
    EXPECT_EQ(model->runLabel(), QStringLiteral("Importar 305 artículos"));
}

TEST_F(ImportPageModelTest, ArchivedMatchesBlockTheRunAndListFiveNames) {
    const QString family = familyId(QStringLiteral("Bebidas"));
    // Six inactive products hold the codes C1 to C6 under names that are not in the file, so it is
    // the code that makes them match.
    for (int i = 1; i <= 6; ++i)
        sql::exec(db(),
                  "INSERT INTO products(id, name, family, destination, vat, prices, details, code, active) "
                  "VALUES (?, ?, ?, 'barra', 10, '{}', '{}', ?, 0)",
                  QStringLiteral("old%1").arg(i), QStringLiteral("Viejo %1").arg(i), family,
                  QStringLiteral("C%1").arg(i));
    pick({write(QStringLiteral("carta.csv"), productsCsv(numbered(7)))});
    // The notice uses the names from the file, not the stored ones, and cuts the six matches to
    // five followed by an ellipsis. C7 is new, so the button counts one product, yet it stays
    // disabled: a single archived match holds back the whole import.
    EXPECT_EQ(
        model->archivedNotice(),
        QStringLiteral("No se puede importar: coincide con fichas archivadas («Articulo 1», «Articulo 2», "
                       "«Articulo 3», «Articulo 4», «Articulo 5»…). Cambia el nombre o el código en el "
                       "fichero; las fichas archivadas no se reactivan ni se duplican solas."));
    EXPECT_EQ(model->previewTable().index(0, 7).data().toString(), QStringLiteral("Archivado"));
    EXPECT_EQ(model->runLabel(), QStringLiteral("Importar 1 artículo"));
    EXPECT_FALSE(model->runEnabled());
}

TEST_F(ImportPageModelTest, TheRunButtonFollowsThePlanAndTheResult) {
    pick({write(QStringLiteral("carta.csv"), productsCsv(numbered(3)))});
    EXPECT_TRUE(model->runEnabled());
    prompts.script(true);
    test::awaitTask(model->runImport());
    ASSERT_TRUE(model->result());
    EXPECT_FALSE(model->runEnabled());
    EXPECT_FALSE(model->unsaved());
    std::function<void(ImportOptions&)> update = [](ImportOptions& options) {
        options.updateExisting = true;
    };
    // Once there is a result, changing options neither clears it nor enables the button again;
    // only the new pick below does away with the result. Otherwise a finished import could be
    // started again by touching an option.
    test::awaitTask(model->changeOptions(update));
    EXPECT_TRUE(model->result());
    EXPECT_FALSE(model->runEnabled());

    // The same files again: only existing products, importable when they are to be updated.
    pick({write(QStringLiteral("carta.csv"), productsCsv(numbered(3)))});
    EXPECT_FALSE(model->result());
    // The update option set before this pick does not carry over: existing products are again left
    // as they are, so there is nothing to import until it is set once more.
    EXPECT_EQ(model->summaryLine(),
              QStringLiteral("3 artículos: 0 nuevos, 3 ya existen (se dejan como están), 0 omitidos."));
    EXPECT_EQ(model->runLabel(), QStringLiteral("Importar 0 artículos"));
    EXPECT_FALSE(model->runEnabled());
    test::awaitTask(model->changeOptions(update));
    EXPECT_EQ(model->runLabel(), QStringLiteral("Importar 3 artículos"));
    EXPECT_TRUE(model->runEnabled());
}

TEST_F(ImportPageModelTest, TheFamiliesAnImportMadeAreOfferedToTheNextFileOnThePage) {
    pick({write(QStringLiteral("carta.csv"), productsCsv(numbered(2, QStringLiteral("TAPAS"))))});
    prompts.script(true);
    test::awaitTask(model->runImport());
    ASSERT_TRUE(model->result());
    // Looks for the family by excluding the three seeded ones, so the test does not depend on how
    // the import writes the name TAPAS.
    const QString made =
        *sql::text(db(), "SELECT id FROM families WHERE name NOT IN ('Cafés', 'Bebidas', 'Cocina')");

    // The second file names only Bebidas, so if the new family is offered, it comes from the
    // stored families and not from this file.
    pick({write(QStringLiteral("otra.csv"), productsCsv({QStringLiteral("Z1;ZUMO;BEBIDAS;2,00;10")}))});
    const auto offers = [&made](const QList<ImportChoiceItem>& items) {
        return std::any_of(items.begin(), items.end(), [&made](const ImportChoiceItem& item) {
            return item.value == QStringLiteral("id:") + made;
        });
    };
    EXPECT_TRUE(offers(model->familyForAllItems()));
    EXPECT_TRUE(offers(model->familyItems(plan())));
}

TEST_F(ImportPageModelTest, AnotherEmployeeDuringTheConfirmationStopsTheImport) {
    pick({write(QStringLiteral("carta.csv"), productsCsv(numbered(3)))});
    const qint64 before = productCount();
    // The task is kept without being awaited: it runs up to the confirmation and stops there,
    // which leaves room to change the signed-in employee before answering.
    auto running = model->runImport();
    ASSERT_TRUE(prompts.waiting());
    EXPECT_TRUE(model->confirming());
    EXPECT_TRUE(model->saving());
    EXPECT_EQ(prompts.asked().last().text,
              QStringLiteral(
                  "Se crearán 3 artículos. Antes se hace una copia de seguridad comprobada. ¿Seguimos?"));
    signInAs(managerId);
    // The answer is yes, so it is the change of employee alone that stops the import. The product
    // count shows that nothing was written.
    prompts.answer(true);
    test::awaitTask(std::move(running));
    EXPECT_EQ(model->pageMessage(),
              QStringLiteral("La importación o el empleado han cambiado mientras confirmabas. "
                             "Revisa la vista previa y vuelve a importar."));
    EXPECT_FALSE(model->result());
    EXPECT_FALSE(model->confirming());
    EXPECT_EQ(productCount(), before);
}

TEST_F(ImportPageModelTest, ARunAfterAFailedCopySendsTheSameOperationAndImportsOnce) {
    pick({write(QStringLiteral("carta.csv"), productsCsv(numbered(3)))});
    std::function<void(ImportOptions&)> update = [](ImportOptions& options) {
        options.updateExisting = true;
    };
    test::awaitTask(model->changeOptions(update));
    // Kept for comparison after the second run: the same identifier is what ties a retry to the
    // first attempt.
    const QString operation = model->operationId();
    const qint64 before = productCount();
    // No backup can be created in this folder, so the copy fails before any product is written.
    // The button stays enabled for another attempt.
    test::setOption(db(), "backupFolder", "/proc/self");
    prompts.script(true);
    test::awaitTask(model->runImport());
    EXPECT_EQ(model->pageMessage(),
              QStringLiteral("No se pudo hacer la copia previa. No se ha importado nada."));
    EXPECT_TRUE(model->runEnabled());
    EXPECT_EQ(prompts.asked().last().text,
              QStringLiteral(
                  "Se crearán 3 artículos y se actualizarán los que ya existen. Antes se hace una copia de "
                  "seguridad comprobada. ¿Seguimos?"));

    // Without the setting the copy can be made again, and the retry goes through with the same
    // files and options.
    sql::exec(db(), "DELETE FROM settings WHERE key = 'backupFolder'");
    prompts.script(true);
    test::awaitTask(model->runImport());
    EXPECT_EQ(model->operationId(), operation);
    ASSERT_TRUE(model->result());
    EXPECT_EQ(model->result()->summary(), QStringLiteral("3 artículos nuevos"));
    EXPECT_TRUE(model->result()->backup && QFile::exists(*model->result()->backup));
    EXPECT_EQ(productCount(), before + 3);
    // The operation is recorded once under its prefixed identifier, and the product count rose by
    // three, so the two attempts add up to a single import.
    EXPECT_EQ(test::countOf(db(), "SELECT count(*) FROM serviceOperations WHERE id = ?",
                            QStringLiteral("import:") + operation),
              1);
}

} // namespace
