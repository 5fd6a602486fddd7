/*
 * Imports prepared catalogue plans into a test store and checks matching, validation, updates and
 * the safety copy. A plan lists families under a key and products that refer to that key;
 * matchImportPlan marks what already exists, and applyCatalogueImport writes the plan under an
 * operation id. Applying is asynchronous because a copy of the database is made first, so the plan
 * and the tariffs are checked again once the copy is done. Small builders produce a valid plan,
 * and each test then spoils or extends just the part it is about.
 */
#include "data/catalogue/catalogue_import_operations.h"

#include "data/store/pos_store.h"
#include "data/store/pos_store_internal.h"
#include "data/store/schema_sql.h"
#include "data/store/sql.h"
#include "domain/pos_exception.h"
#include "support/await_task.h"
#include "support/qt_printers.h"
#include "support/refusal.h"
#include "support/schema_files.h"
#include "support/store_fixture.h"
#include "support/store_test.h"
#include "support/temp_database.h"

#include <QDir>
#include <QTimer>
#include <gmock/gmock.h>

using namespace norvan;
using namespace norvan::test;

namespace {

// The three prices derive from the first: 150 gives 150, 170 and 190, the same as the default row
// of addProductRow. "terraza" stays last because tests drop it with pop_back.
ImportProductPlan planned(int line, const char* name, const char* family = "bebidas", const char* code = "",
                          qint64 barra = 150) {
    ImportProductPlan product;
    product.line = line;
    product.name = QString::fromUtf8(name);
    product.code = QString::fromUtf8(code);
    product.family = QString::fromUtf8(family);
    product.vat = 10;
    product.position = line * 10;
    product.prices = {{QStringLiteral("barra"), barra},
                      {QStringLiteral("salon"), barra + 20},
                      {QStringLiteral("terraza"), barra + 40}};
    return product;
}

// Holds a single family with the key "bebidas", which is also the default family of planned(), so
// the two fit together without further setup.
CatalogueImportPlan planOf(QList<ImportProductPlan> products, bool update = false) {
    CatalogueImportPlan plan;
    plan.source = QStringLiteral("carta.csv");
    plan.update = update;
    plan.families = {
        {QStringLiteral("bebidas"), QStringLiteral("Bebidas"), QStringLiteral("barra"), {}, false}};
    plan.products = std::move(products);
    return plan;
}

class CatalogueImportTest : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        // A second manager, for the case where the preview was confirmed by someone other than the
        // employee signed in.
        addEmployee(db(), QStringLiteral("m2"), StaffRole::manager);
    }

    CatalogueImportOperations imports() { return CatalogueImportOperations(*store); }

    void addFamily(const char* id, const char* name, bool active = true, const char* destination = "barra") {
        sql::exec(db(),
                  "INSERT INTO families(id, name, destination, position, active) VALUES (?, ?, ?, 3, ?)", id,
                  name, destination, active ? 1 : 0);
    }
    // The row always belongs to family "fb", so tests add that family first. A product without a
    // code has an empty string there, not NULL.
    void addProductRow(const char* id, const char* name, const char* code, bool active = true,
                       const char* prices = R"({"barra":150,"salon":170,"terraza":190})") {
        sql::exec(db(),
                  "INSERT INTO products(id, name, family, destination, vat, prices, details, code, position, "
                  "active) "
                  "VALUES (?, ?, 'fb', 'barra', 10, ?, '{}', ?, 0, ?)",
                  id, name, prices, code, active ? 1 : 0);
    }

    // Waits for the import to finish. The default operation id means that two calls without one
    // are the same operation, so a test that wants a second import must pass another id.
    CatalogueImportResult apply(const CatalogueImportPlan& plan,
                                const QString& operationId = QStringLiteral("op-1"),
                                std::optional<QString> reviewedBy = std::nullopt,
                                std::optional<QString> reviewedDigest = std::nullopt) {
        return awaitTask(imports().applyCatalogueImport(plan, operationId, reviewedBy, reviewedDigest));
    }
    QString refusalOfApply(const CatalogueImportPlan& plan,
                           const QString& operationId = QStringLiteral("op-1"),
                           std::optional<QString> reviewedBy = std::nullopt,
                           std::optional<QString> reviewedDigest = std::nullopt) {
        return refusalOf([&] { apply(plan, operationId, reviewedBy, reviewedDigest); });
    }
    qint64 products() { return countOf(db(), "SELECT COUNT(*) FROM products"); }
};

TEST_F(CatalogueImportTest, MatchesByCodeThenByNameOfProductsWithoutCode) {
    // The different case and the trailing space are deliberate: the plan's "Bebidas" must still
    // find this family.
    addFamily("fb", "bebidas ");
    addFamily("fold", "Cafés", false);
    addProductRow("p-archived", "Cola", "C1", false);
    addProductRow("p-cola", "cola", "");
    addProductRow("p-cana", "cana ", "");
    addProductRow("p-agua", "agua", "A9");
    addProductRow("p-zumo", "zumo", "Z1");
    // Each row tries one path: an archived code, a name only, an unknown code whose name exists
    // without a code, an unknown code whose name has another code, a name whose product has a
    // code, and nothing known. Rows 3 and 4 both end at p-cana, so a match does not use the
    // product up.
    CatalogueImportPlan plan =
        planOf({planned(2, "COLA", "bebidas", "C1"), planned(3, "Caña"), planned(4, "Caña", "bebidas", "NEW"),
                planned(5, "Agua", "bebidas", "NEW2"), planned(6, "Zumo"), planned(7, "Té")});
    plan.families.append(
        {QStringLiteral("cafes"), QStringLiteral("Cafés"), QStringLiteral("barra"), {}, false});
    // Differs from the stored family on purpose; matching has to replace it with the existing
    // destination.
    plan.families.first().destination = QStringLiteral("cocina");
    imports().matchImportPlan(plan);
    const struct {
        std::optional<QString> existingId;
        bool archived;
    } expected[] = {
        {std::nullopt, true},              // the archived code wins over the active name
        {QStringLiteral("p-cana"), false}, // folded name, trailing space
        {QStringLiteral("p-cana"), false}, // unknown code, name of a product without code
        {std::nullopt, false},             // unknown code, the named product has another code
        {QStringLiteral("p-zumo"), false}, // without code the name decides whatever its code
        {std::nullopt, false},
    };
    for (qsizetype i = 0; i < plan.products.size(); ++i) {
        EXPECT_EQ(plan.products.at(i).existingId, expected[i].existingId) << i;
        EXPECT_EQ(plan.products.at(i).archived, expected[i].archived) << i;
    }
    EXPECT_EQ(plan.families.at(0).existingId, QStringLiteral("fb"));
    EXPECT_EQ(plan.families.at(0).destination, QStringLiteral("barra"));
    // An archived family is flagged but gets no id, just like an archived product, so nothing can
    // be attached to it by accident.
    EXPECT_TRUE(plan.families.at(1).archived);
    EXPECT_EQ(plan.families.at(1).existingId, std::nullopt);

    // Matching only sets the flag; it is applying that turns an archived product into a refusal.
    EXPECT_EQ(refusalOfApply(planOf({planned(2, "Cola", "bebidas", "C1")})),
              QStringLiteral(
                  "El artículo «Cola» está archivado. No se ha reactivado ni duplicado: cambia el código o "
                  "el nombre en el fichero."));
}

TEST_F(CatalogueImportTest, AppliesOnceUnderItsOperationId) {
    // The last two names are equal once case and outer spaces are ignored, so the second has to
    // match a product created moments earlier in the same import.
    const CatalogueImportPlan plan =
        planOf({planned(2, "Caña", "bebidas", "C1"), planned(3, "Tercio"), planned(4, "tercio ")});
    const CatalogueImportResult first = apply(plan);
    EXPECT_EQ(first.families, 1);
    EXPECT_EQ(first.created, 2);
    EXPECT_EQ(first.unchanged, 1); // the second Tercio matches the first
    EXPECT_TRUE(first.backup.has_value());
    EXPECT_TRUE(QFileInfo::exists(*first.backup));
    EXPECT_TRUE(QFileInfo(*first.backup).fileName().startsWith(u"norvan-antes-importar-"));
    const qint64 before = products();
    // The retry returns the stored result, backup path included, and adds no products. The same id
    // with another plan is refused below.
    EXPECT_EQ(apply(plan), first);
    EXPECT_EQ(products(), before);
    EXPECT_EQ(refusalOfApply(planOf({planned(2, "Otra")})),
              QStringLiteral("La operación ya tiene otros datos."));

    // Reads the stored JSON as exact text, so the order of the keys counts as well. The product's
    // destination list comes from its family.
    const std::optional<Row> cana = sql::row(db(), "SELECT * FROM products WHERE code = 'C1'");
    EXPECT_EQ(rowText(*cana, "prices"), QStringLiteral(R"({"barra":150,"salon":170,"terraza":190})"));
    EXPECT_EQ(
        rowText(*cana, "details"),
        QStringLiteral(R"({"allergens":[],"groups":[],"destinations":["barra"],"formats":[],"course":0})"));
    // Still one entry after the retry and the refused import.
    EXPECT_EQ(
        countOf(db(),
                "SELECT COUNT(*) FROM audit WHERE action = 'catalogueImported' AND entity = 'catalogue' "
                "AND detail LIKE 'carta.csv · %'"),
        1);
}

TEST_F(CatalogueImportTest, RefusesBeforeTheTransactionInOrder) {
    const CatalogueImportPlan plan = planOf({planned(2, "Caña")});
    QList<ImportProductPlan> many;
    // One product more than the limit of 5000; removing the last one further down tests the limit
    // itself.
    for (int i = 0; i < 5001; ++i)
        many.append(planned(i + 2, qPrintable(QStringLiteral("A%1").arg(i))));
    // Most cases break several rules at once, and the message shows which check comes first. The
    // first has the wrong employee, no operation id and no products, and the employee wins. The
    // fourth has too many products and a wrong digest, and the size wins.
    const struct {
        CatalogueImportPlan plan;
        QString operationId;
        std::optional<QString> reviewedBy;
        std::optional<QString> reviewedDigest;
        const char* refusal;
    } cases[] = {
        {planOf({}), QString(), QStringLiteral("m2"), std::nullopt,
         "Ha cambiado el empleado desde la vista previa. Revisa y confirma de nuevo la importación."},
        {planOf({}), QStringLiteral("  "), QStringLiteral("m1"), std::nullopt,
         "Falta identificador de operación."},
        {planOf({}), QStringLiteral("op"), std::nullopt, std::nullopt, "No hay artículos que importar."},
        {planOf(many), QStringLiteral("op"), std::nullopt, QStringLiteral("x"),
         "Son más de 5.000 artículos. Divide el fichero e impórtalo en partes."},
        {plan, QStringLiteral("op"), std::nullopt, QStringLiteral("x"),
         "La importación ha cambiado desde que la revisaste. Revísala y confirma de nuevo."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(refusalOfApply(c.plan, c.operationId, c.reviewedBy, c.reviewedDigest),
                  QString::fromUtf8(c.refusal));
    EXPECT_EQ(products(), 0);
    // The refused attempts did not use up "op", so it works here with the right employee and the
    // digest of this very plan.
    EXPECT_EQ(apply(plan, QStringLiteral("op"), QStringLiteral("m1"), importDigest(plan)).created, 1);
    many.removeLast();
    EXPECT_EQ(apply(planOf(many), QStringLiteral("op-5000")).created, 5000);
}

TEST_F(CatalogueImportTest, ValidatesThePlanAgainstTheConfiguration) {
    const auto withFamily = [](const QString& name, const char* destination = "barra") {
        CatalogueImportPlan plan = planOf({planned(2, "Caña")});
        plan.families.first().name = name;
        plan.families.first().destination = QString::fromUtf8(destination);
        return plan;
    };
    CatalogueImportPlan badVat = planOf({planned(2, "Caña")});
    badVat.products.first().vat = 8;
    CatalogueImportPlan missingTariff = planOf({planned(2, "Caña")});
    // Drops the "terraza" price, leaving an active tariff without one.
    missingTariff.products.first().prices.pop_back();
    CatalogueImportPlan repeatedCode =
        planOf({planned(2, "A", "bebidas", "X"), planned(3, "B", "bebidas", "X")});
    CatalogueImportPlan badVariant = planOf({planned(2, "Cerveza", "bebidas", "1")});
    // The names differ only in case, so they count as the same variant. The message names row 8,
    // where the repetition appears, and not row 7.
    badVariant.products.first().formats = {{7, QStringLiteral("Caña"), badVariant.products.first().prices},
                                           {8, QStringLiteral("caña"), badVariant.products.first().prices}};
    CatalogueImportPlan lostFamily = planOf({planned(2, "Caña", "otra")});
    // One character over the limit of 60. The last case has 62 characters with its outer spaces
    // and passes, so the length is measured after trimming.
    const QString tooLong(61, u'f');
    const struct {
        CatalogueImportPlan plan;
        QString refusal;
    } cases[] = {
        {withFamily(tooLong),
         QStringLiteral("Nombre de familia no válido: «") + tooLong + QStringLiteral("».")},
        {withFamily(QStringLiteral("Bebidas"), "patio"),
         QStringLiteral("Elige el destino de la familia «Bebidas».")},
        {badVat, QStringLiteral("Línea 2: IVA no válido.")},
        {missingTariff, QStringLiteral("Línea 2: precios no válidos.")},
        {repeatedCode, QStringLiteral("Línea 3: código X repetido.")},
        {badVariant, QStringLiteral("Fila 8: variante o precios no válidos.")},
        {lostFamily, QStringLiteral("Línea 2: familia sin asignar.")},
        {withFamily(QStringLiteral(" ") + QString(60, u'f') + QStringLiteral(" ")), kPassed},
    };
    // A fresh id for each case keeps an earlier operation from answering for a later one.
    int operation = 0;
    for (const auto& c : cases)
        EXPECT_EQ(refusalOfApply(c.plan, QStringLiteral("op-%1").arg(++operation)), c.refusal);
    // Only the last case was accepted, so it alone wrote its product.
    EXPECT_EQ(products(), 1);
}

TEST_F(CatalogueImportTest, UpdatesPricesAndVariantsButKeepsTheRest) {
    // Makes "terraza" an inactive tariff, so the plans below may leave out its price.
    sql::exec(db(), "INSERT INTO catalogueConfigs(id, kind, name, data, active) "
                    "VALUES ('terraza', 'tariff', 'Terraza', '{}', 0)");
    addFamily("fb", "Bebidas");
    addProductRow("p-same", "Agua", "A1", true, R"({"barra":150,"salon":170,"terraza":999})");
    addProductRow("p-old", "Vino", "V1", true, R"({"barra":100,"salon":100,"terraza":999})");
    // Takes the product by value, so only the copy loses its price.
    const auto noTerraza = [](ImportProductPlan product) {
        product.prices.pop_back();
        return product;
    };
    ImportProductPlan beer = noTerraza(planned(4, "Cerveza", "bebidas", "B1"));
    beer.formats = {{4, QStringLiteral("Caña"), beer.prices}};
    // Agua brings 150 and 170, which it already has, so it is unchanged. Vino goes from 100 and
    // 100 to 300 and 320, so it is updated. Cerveza has no match and is created.
    const CatalogueImportPlan plan = planOf({noTerraza(planned(2, "Agua", "bebidas", "A1")),
                                             noTerraza(planned(3, "Vino", "bebidas", "V1", 300)), beer},
                                            true);
    const CatalogueImportResult result = apply(plan);
    EXPECT_EQ(result.unchanged, 1);
    EXPECT_EQ(result.updated, 1);
    EXPECT_EQ(result.created, 1);
    EXPECT_EQ(result.families, 0);
    // The plan's prices are laid over the stored ones, so the inactive tariff keeps its 999.
    EXPECT_EQ(sql::text(db(), "SELECT prices FROM products WHERE id = 'p-old'"),
              QStringLiteral(R"({"barra":300,"salon":320,"terraza":999})"));
    const std::optional<Row> created = sql::row(db(), "SELECT * FROM products WHERE code = 'B1'");
    // A new product has no earlier price to keep for the inactive tariff, so it gets 150, the same
    // as "barra".
    EXPECT_EQ(rowText(*created, "prices"), QStringLiteral(R"({"barra":150,"salon":170,"terraza":150})"));
    // The product stores the id of the matched family, not the plan's key "bebidas".
    EXPECT_EQ(rowText(*created, "family"), QStringLiteral("fb"));
    const Json formats = rowJsonObject(*created, "details")["formats"];
    ASSERT_EQ(formats.size(), 1u);
    EXPECT_EQ(formats[0]["name"], "Caña");

    // A second import adds a variant and lays the prices over the one it had.
    ImportProductPlan more = beer;
    more.prices = {{QStringLiteral("barra"), 500}, {QStringLiteral("salon"), 500}};
    // "CAÑA" must be recognised as the variant already stored, while "Jarra" is new.
    more.formats = {{4, QStringLiteral("CAÑA"), more.prices}, {5, QStringLiteral("Jarra"), more.prices}};
    EXPECT_EQ(apply(planOf({more}, true), QStringLiteral("op-2")).updated, 1);
    const Json after =
        rowJsonObject(*sql::row(db(), "SELECT details FROM products WHERE code = 'B1'"), "details");
    ASSERT_EQ(after["formats"].size(), 2u);
    // The existing variant keeps its id and its original spelling and takes only the new price.
    // Anything that refers to the id therefore stays valid.
    EXPECT_EQ(after["formats"][0]["id"], formats[0]["id"]);
    EXPECT_EQ(after["formats"][0]["name"], "Caña");
    EXPECT_EQ(after["formats"][0]["prices"]["barra"], 500);
    EXPECT_EQ(after["formats"][1]["name"], "Jarra");
}

TEST_F(CatalogueImportTest, TheNinthNewFamilyTakesTheFirstColourAgain) {
    CatalogueImportPlan plan;
    plan.source = QStringLiteral("x");
    for (int i = 0; i < 9; ++i) {
        const QString name = QStringLiteral("Familia %1").arg(i);
        // The lower-cased name is the key. The product below repeats it, which is what links the
        // two.
        plan.families.append({name.toLower(), name, QStringLiteral("barra"), {}, false});
        ImportProductPlan product = planned(i + 2, qPrintable(QStringLiteral("P%1").arg(i)));
        product.family = name.toLower();
        plan.products.append(product);
    }
    EXPECT_EQ(apply(plan).families, 9);
    // Families 0 and 8 share a colour and family 1 has another, so the choice starts again after
    // eight. The values exceed a signed 32-bit integer and need the wider type.
    EXPECT_EQ(countOf(db(), "SELECT color FROM families WHERE name = 'Familia 0'"), 4281559205);
    EXPECT_EQ(countOf(db(), "SELECT color FROM families WHERE name = 'Familia 1'"), 4294940672);
    EXPECT_EQ(countOf(db(), "SELECT color FROM families WHERE name = 'Familia 8'"), 4281559205);
}

TEST_F(CatalogueImportTest, ChangesDuringTheCopyRefuse) {
    CatalogueImportPlan plan = planOf({planned(2, "Caña")});
    // A zero timer fires as soon as the event loop runs, which happens while the import waits for
    // its copy. It has to be armed before the call, and it changes the very object the import was
    // given.
    QTimer::singleShot(0, [&] { plan.products.first().name = QStringLiteral("Otra"); });
    EXPECT_EQ(
        refusalOfApply(plan),
        QStringLiteral("La importación ha cambiado mientras se preparaba. Revisa y confirma de nuevo."));
    plan = planOf({planned(2, "Caña")});
    // This time the plan stays the same and a tariff appears that it has no price for. The plan is
    // rebuilt first, since the earlier timer altered it.
    QTimer::singleShot(0, [&] {
        sql::exec(
            db(),
            "INSERT INTO catalogueConfigs(id, kind, name, data) VALUES ('t4', 'tariff', 'Noche', '{}')");
    });
    EXPECT_EQ(refusalOfApply(plan, QStringLiteral("op-2")),
              QStringLiteral("Las tarifas han cambiado. Revisa la importación de nuevo."));
    EXPECT_EQ(products(), 0);
}

TEST_F(CatalogueImportTest, CopyFailuresRefuseAndAMemoryStoreTakesNoCopy) {
    // On Linux no file can be created under /proc/self, whatever the user's rights, so the copy
    // fails reliably. The import must stop there and not go on without a copy.
    setOption(db(), "backupFolder", "/proc/self");
    EXPECT_EQ(refusalOfApply(planOf({planned(2, "Caña")})),
              QStringLiteral("No se pudo hacer la copia previa. No se ha importado nada."));
    EXPECT_EQ(products(), 0);

    // A separate store with its own empty database, so it needs its own employee and sign-in
    // before it can import.
    auto memory = std::make_unique<PosStore>(std::make_unique<StoreConnection>(
        createFileAtVersion(QStringLiteral(":memory:"), schema::currentVersion)));
    addEmployee(internal(*memory).database(), QStringLiteral("m1"), StaffRole::manager);
    signIn(*memory, QStringLiteral("m1"));
    const CatalogueImportResult result = awaitTask(CatalogueImportOperations(*memory).applyCatalogueImport(
        planOf({planned(2, "Caña")}), QStringLiteral("op")));
    // A database in memory has no file to copy. The import goes ahead and reports that by leaving
    // the backup empty, unlike the failed copy above, which refuses.
    EXPECT_EQ(result.backup, std::nullopt);
    EXPECT_EQ(result.created, 1);
}

} // namespace
