/*
 * Covers how recipes and buckets together decide what can be sold, from reading a recipe to saving
 * one. Product details hold a general stockRecipe and, inside formats, optional recipes per
 * format; stockRecipe normalises such a list, saleAvailability divides bucket quantities by it,
 * validateRecipeReferences checks the products it points to and saveStockRecipe writes it back.
 * The fixtures build on each other: StockTest signs in a waiter, and RecipeSaveTest adds employees
 * who may edit the catalogue. The tests prepare rows, call the store classes and compare figures,
 * refusal sentences or stored JSON.
 */
#include "data/catalogue/stock_operations.h"
#include "data/catalogue/stock_recipes.h"
#include "data/catalogue/stock_recipes_internal.h"
#include "data/store/pos_store.h"
#include "data/store/pos_store_internal.h"
#include "data/store/sql.h"
#include "domain/pos_exception.h"
#include "support/qt_printers.h"
#include "support/refusal.h"
#include "support/store_fixture.h"
#include "support/store_test.h"
#include "support/temp_database.h"

#include <gmock/gmock.h>

using namespace norvan;
using namespace norvan::test;

namespace {

const QString kTooMany = QStringLiteral("Hasta 20 ingredientes por escandallo.");
const QString kIngredients =
    QStringLiteral("Ingredientes distintos y cantidades positivas con hasta tres decimales.");

// Builds the details text that addProduct stores, with the ingredients in the order given.
// Quantities are whole thousandths, so 150 stands for 0.150 of a unit.
QString recipe(std::initializer_list<std::pair<const char*, qint64>> entries) {
    Json list = Json::array();
    for (const auto& [product, milli] : entries)
        list.push_back({{"product", product}, {"milli", milli}});
    return compactJson(Json{{"stockRecipe", list}});
}

class StockTest : public StoreTest {
protected:
    // The base set-up runs first because db() and store are needed right after it. Someone has to
    // be signed in, since the reads on StockRecipes and StockOperations refuse without an actor.
    void SetUp() override {
        StoreTest::SetUp();
        addEmployee(db(), QStringLiteral("w1"), StaffRole::waiter);
        signIn(*store, QStringLiteral("w1"));
    }

    void markSoldOut(const char* id) { sql::exec(db(), "UPDATE products SET soldOut = 1 WHERE id = ?", id); }
    // validateRecipeReferences works on the database handle it is given, so the call is wrapped in
    // a transaction; a refusal leaves through it and reaches refusalOf in the test.
    void validate(const QString& productId, const char* details) {
        internal(*store).transaction([&](SQLite::Database& tx) {
            StockRecipesInternal(*store).validateRecipeReferences(tx, productId, Json::parse(details));
        });
    }
};

} // namespace

TEST(StockRecipe, NormalisesToProductAndMilliOrRefusesWithItsSentence) {
    // A null value, as when a product has no recipe, becomes an empty list instead of a refusal.
    EXPECT_EQ(stockRecipe(Json()), Json::array());
    // The keys may come in either order, and 1000000000 is the largest quantity accepted; one more
    // is refused in the cases below.
    EXPECT_EQ(stockRecipe(
                  Json::parse(R"([{"milli": 150, "product": "a"}, {"product": "b", "milli": 1000000000}])")),
              Json::parse(R"([{"product": "a", "milli": 150}, {"product": "b", "milli": 1000000000}])"));

    Json twentyOne = Json::array();
    for (int i = 0; i < 21; ++i)
        twentyOne.push_back({{"product", "p" + std::to_string(i)}, {"milli", 1}});
    struct Case {
        Json value;
        QString expected;
    };
    // A value that is not a list gets the same sentence as a list that is too long. Inside a list,
    // one bad entry refuses the whole recipe: zero, a fraction of a thousandth, a repeated
    // product, a missing key and even an unknown extra key such as unit.
    const Case cases[] = {
        {twentyOne, kTooMany},
        {Json::parse(R"({"product": "a", "milli": 1})"), kTooMany},
        {Json::parse(R"("a")"), kTooMany},
        {Json::parse(R"([{"product": "a", "milli": 0}])"), kIngredients},
        {Json::parse(R"([{"product": "a", "milli": 1000000001}])"), kIngredients},
        {Json::parse(R"([{"product": "a", "milli": 1.5}])"), kIngredients},
        {Json::parse(R"([{"product": "a", "milli": 1}, {"product": "a", "milli": 2}])"), kIngredients},
        {Json::parse(R"([{"product": "a", "milli": 1, "unit": "g"}])"), kIngredients},
        {Json::parse(R"([{"product": 3, "milli": 1}])"), kIngredients},
        {Json::parse(R"([{"product": "a"}])"), kIngredients},
        {Json::parse(R"(["a"])"), kIngredients},
    };
    for (const Case& c : cases)
        EXPECT_EQ(test::refusalOf([&] { stockRecipe(c.value); }), c.expected) << c.value.dump();
}

TEST_F(StockTest, AvailabilityFollowsBucketsRecipesAndMarks) {
    // Units are whole portions of the scarcest ingredient: A gives 1000 / 150 = 6 and B gives 5000
    // / 2000 = 2, so twoIngredients can be sold twice.
    const QString stocked = recipe({{"A", 150}, {"B", 2000}});
    addProduct(db(), "A");
    addProduct(db(), "B");
    addProduct(db(), "C"); // an ingredient without bucket
    addProduct(db(), "D"); // an ingredient marked sold out
    addProduct(db(), "E"); // an ingredient whose bucket is not confirmed
    addBucket(db(), "A", 1000, 1000);
    addBucket(db(), "B", 5000, 5000);
    addBucket(db(), "D", 5000, 5000);
    // The bucket holds plenty, so a result of zero for its users can only come from the missing
    // confirmation. D follows the same idea with its sold-out mark.
    addBucket(db(), "E", 5000, 5000, false);
    markSoldOut("D");

    addProduct(db(), "plain");
    addProduct(db(), "marked");
    markSoldOut("marked");
    addProduct(db(), "ready2999");
    // A product without recipe needs 1000 thousandths per unit, rounded down: 2999 gives 2, and
    // 999 gives 0 and counts as sold out.
    addBucket(db(), "ready2999", 2999, 5000);
    addProduct(db(), "ready999");
    addBucket(db(), "ready999", 999, 5000);
    addProduct(db(), "unconfirmed");
    addBucket(db(), "unconfirmed", 5000, 5000, false);
    addProduct(db(), "twoIngredients", stocked);
    addProduct(db(), "missingBucket", recipe({{"A", 100}, {"C", 100}}));
    addProduct(db(), "soldOutIngredient", recipe({{"D", 100}}));
    addProduct(db(), "unconfirmedIngredient", recipe({{"E", 100}}));
    addProduct(db(), "ownBucket", recipe({{"A", 100}}));
    // A product with both a bucket and a recipe is a conflict that blocks the sale. The count
    // still comes from the recipe, 1000 / 100 = 10, and not from the empty bucket, so 10 in the
    // result shows which one was used.
    addBucket(db(), "ownBucket", 0, 1000);
    addProduct(db(), "markedRecipe", recipe({{"A", 100}}));
    markSoldOut("markedRecipe");

    struct Case {
        const char* product;
        bool soldOut;
        std::optional<qint64> available;
        const char* reason;
    };
    // No value for available means that stock is not tracked, which differs from zero: plain can
    // be sold without limit. A manual mark blocks the sale but keeps the computed count, hence 10
    // for markedRecipe. An ingredient with an unconfirmed bucket is reported in the same words as
    // one with no bucket.
    const Case cases[] = {
        {"plain", false, std::nullopt, ""},
        {"marked", true, std::nullopt, "Marcado agotado"},
        {"ready2999", false, 2, ""},
        {"ready999", true, 0, "Stock agotado en este TPV"},
        {"unconfirmed", true, 0, "Asignación de stock sin confirmar"},
        {"twoIngredients", false, 2, ""},
        {"missingBucket", true, 0, "Falta asignar stock de un ingrediente"},
        {"soldOutIngredient", true, 0, "Ingrediente retirado o marcado agotado"},
        {"unconfirmedIngredient", true, 0, "Falta asignar stock de un ingrediente"},
        {"ownBucket", true, 10, "Revisar asignación: producto y escandallo"},
        {"markedRecipe", true, 10, "Marcado agotado"},
    };
    const AvailabilityMap availability = StockRecipes(*store).saleAvailability();
    for (const Case& c : cases) {
        // Stops the test if the product is absent, so the lookup below does not judge an entry
        // that was never computed.
        ASSERT_TRUE(availability.contains(QString::fromLatin1(c.product))) << c.product;
        const ProductAvailability& entry = availability[QString::fromLatin1(c.product)];
        EXPECT_EQ(entry.soldOut, c.soldOut) << c.product;
        // Compares optionals, so an untracked product and one with zero units do not pass for each
        // other.
        EXPECT_EQ(entry.available, c.available) << c.product;
        EXPECT_EQ(entry.reason, QString::fromUtf8(c.reason)) << c.product;
        EXPECT_TRUE(entry.formats.isEmpty()) << c.product;
    }
}

TEST_F(StockTest, AProductWithFormatsIsSoldOutOnlyWhenEveryFormatIs) {
    addProduct(db(), "A");
    addBucket(db(), "A", 1000, 1000);
    // Its own recipe gives no unit; one format inherits it, one has a recipe of its own.
    addProduct(db(), "P", R"({"stockRecipe": [{"product": "A", "milli": 2000}],
                              "formats": [{"id": "same", "name": "Caña", "prices": {}},
                                          {"id": "glass", "name": "Copa", "prices": {},
                                           "stockRecipe": [{"product": "A", "milli": 100}]}]})");
    // An empty list: the format has no recipe, so with no bucket its stock is untracked.
    addProduct(db(), "Q", R"({"stockRecipe": [{"product": "A", "milli": 500}],
                              "formats": [{"id": 7, "name": "Doble", "prices": {}, "stockRecipe": []}]})");
    // Its own bucket counts only for formats without recipe.
    addProduct(db(), "R", R"({"formats": [{"id": "f", "name": "F", "prices": {}, "stockRecipe": []},
                                          {"id": "g", "name": "G", "prices": {},
                                           "stockRecipe": [{"product": "A", "milli": 100}]}]})");
    // Format f has an empty recipe and falls back to this bucket, 3000 / 1000 = 3 units. Format g
    // has a recipe of its own, which clashes with the bucket and blocks it, although A would allow
    // 1000 / 100 = 10.
    addBucket(db(), "R", 3000, 5000);

    const QString exhausted = QStringLiteral("Stock agotado en este TPV");
    const AvailabilityMap availability = StockRecipesInternal(*store).saleAvailability(db());
    const ProductAvailability& p = availability[QStringLiteral("P")];
    // The general recipe gives 1000 / 2000 = 0 units, yet glass gives 1000 / 100 = 10, so the
    // product stays on sale. The count and the reason at product level still describe the general
    // recipe, which is why they read as exhausted beside soldOut = false.
    EXPECT_FALSE(p.soldOut) << "one format can still be sold";
    EXPECT_EQ(p.available, 0);
    EXPECT_EQ(p.reason, exhausted);
    EXPECT_EQ(p.formats[QStringLiteral("same")], (SaleAvailability{true, 0, exhausted}));
    EXPECT_EQ(p.formats[QStringLiteral("glass")], (SaleAvailability{false, 10, QString()}));
    // An empty list is not the same as no list: without the key the format would inherit 500 of A
    // and show 2 units, but with it the stock is untracked.
    EXPECT_EQ(availability[QStringLiteral("Q")].formats[QStringLiteral("7")],
              (SaleAvailability{false, std::nullopt, QString()}))
        << "its id is read as text";
    const ProductAvailability& r = availability[QStringLiteral("R")];
    EXPECT_EQ(r.formats[QStringLiteral("f")], (SaleAvailability{false, 3, QString()}));
    EXPECT_EQ(r.formats[QStringLiteral("g")],
              (SaleAvailability{true, 10, QStringLiteral("Revisar asignación: producto y escandallo")}));

    EXPECT_EQ(p.toJson(),
              Json::parse(R"({"soldOut": false, "available": 0, "reason": "Stock agotado en este TPV",
        "formats": {"glass": {"soldOut": false, "available": 10, "reason": ""},
                    "same": {"soldOut": true, "available": 0, "reason": "Stock agotado en este TPV"}}})"));
    // An untracked count must appear as an explicit null in the JSON, not as zero or a missing
    // key.
    EXPECT_EQ(availability[QStringLiteral("Q")].toJson()["formats"]["7"]["available"], Json(nullptr));

    // With 50 left, glass drops to 50 / 100 = 0 as well. No format can be sold any more, so the
    // product itself turns sold out.
    sql::exec(db(), "UPDATE stockBuckets SET availableMilli = 50 WHERE productId = 'A'");
    EXPECT_TRUE(StockRecipesInternal(*store).saleAvailability(db())[QStringLiteral("P")].soldOut);
}

TEST_F(StockTest, AvailabilityIsAGuardedReadAndFailsOnABrokenStoredRecipe) {
    addProduct(db(), "A");
    addProduct(db(), "archived");
    sql::exec(db(), "UPDATE products SET active = 0 WHERE id = 'archived'");
    const AvailabilityMap availability = StockRecipes(*store).saleAvailability();
    EXPECT_EQ(availability.size(), 1) << "only active products";

    // The actor check sits in StockRecipes only. The internal class answers without one, so code
    // that calls it must have made that check where it is needed.
    store->setActor(std::nullopt);
    EXPECT_EQ(test::refusalOf([&] { StockRecipes(*store).saleAvailability(); }),
              QStringLiteral("Identifícate antes de continuar."));
    EXPECT_EQ(test::refusalOf([&] { StockRecipesInternal(*store).saleAvailability(db()); }), test::kPassed);

    // One bad recipe fails the whole call, not just its own product: A is in order, but no map
    // comes back. The refusal is the one stockRecipe gives for the same list.
    addProduct(db(), "broken", R"({"stockRecipe": [{"product": "A", "milli": 0}]})");
    EXPECT_EQ(test::refusalOf([&] { StockRecipesInternal(*store).saleAvailability(db()); }), kIngredients);
    sql::exec(db(), "UPDATE products SET details = '{\"stockRecipe\": \"A\"}' WHERE id = 'broken'");
    EXPECT_EQ(test::refusalOf([&] { StockRecipesInternal(*store).saleAvailability(db()); }), kTooMany);
    // Details that are not an object, or formats that are not a list, are a broken record.
    sql::exec(db(), "UPDATE products SET details = '{\"formats\": {}}' WHERE id = 'broken'");
    EXPECT_THROW(StockRecipesInternal(*store).saleAvailability(db()), std::invalid_argument);
    // Text that cannot be parsed ends in the same std::invalid_argument as a wrong shape, unlike a
    // bad recipe, which is refused with a sentence.
    sql::exec(db(), "UPDATE products SET details = '{oops' WHERE id = 'broken'");
    EXPECT_THROW(StockRecipesInternal(*store).saleAvailability(db()), std::invalid_argument);
    sql::exec(db(), "UPDATE products SET details = '[]' WHERE id = 'broken'");
    EXPECT_THROW(StockRecipesInternal(*store).saleAvailability(db()), std::invalid_argument);
}

TEST_F(StockTest, RecipeReferencesStayOneLevelDeepOverActiveBaseProducts) {
    addProduct(db(), "A");
    addProduct(db(), "B");
    addProduct(db(), "archived");
    sql::exec(db(), "UPDATE products SET active = 0 WHERE id = 'archived'");
    // This makes A an ingredient through a general recipe, and the next product makes B one
    // through a format. Both ways have to count when the cases look for nested recipes.
    addProduct(db(), "withRecipe", recipe({{"A", 100}}));
    addProduct(
        db(), "withFormatRecipe",
        R"({"formats": [{"id": "f", "name": "F", "prices": {}, "stockRecipe": [{"product": "B", "milli": 5}]}]})");
    addProduct(db(), "finished");
    // The bucket is empty on purpose: its mere existence stops the product from getting a recipe,
    // whatever quantity is left.
    addBucket(db(), "finished", 0, 1000);

    struct Case {
        const char* product;
        const char* details;
        const char* expected;
    };
    // P is never stored, so the check also works for a product that does not exist yet. Nesting is
    // refused from both ends: P may not use withRecipe, and A may not gain a recipe while
    // withRecipe uses it. Without the second rule, A could become a second level after the fact.
    // An empty expected text means the details must pass.
    const Case cases[] = {
        {"P", R"({"stockRecipe": [{"product": "P", "milli": 1}]})",
         "Un artículo no puede ser ingrediente de sí mismo."},
        {"P", R"({"formats": [{"id": "f", "stockRecipe": [{"product": "P", "milli": 1}]}]})",
         "Un artículo no puede ser ingrediente de sí mismo."},
        {"P", R"({"stockRecipe": [{"product": "archived", "milli": 1}]})",
         "Ingrediente retirado o inexistente."},
        {"P", R"({"stockRecipe": [{"product": "nowhere", "milli": 1}]})",
         "Ingrediente retirado o inexistente."},
        {"P", R"({"stockRecipe": [{"product": "withRecipe", "milli": 1}]})",
         "Usa ingredientes base: no se admiten escandallos dentro de otro."},
        {"P", R"({"stockRecipe": [{"product": "withFormatRecipe", "milli": 1}]})",
         "Usa ingredientes base: no se admiten escandallos dentro de otro."},
        {"A", R"({"stockRecipe": [{"product": "B", "milli": 1}]})",
         "Este artículo ya es ingrediente de otro. Conserva una receta de un solo nivel."},
        {"B", R"({"stockRecipe": [{"product": "A", "milli": 1}]})",
         "Este artículo ya es ingrediente de otro. Conserva una receta de un solo nivel."},
        {"finished", R"({"stockRecipe": [{"product": "A", "milli": 1}]})",
         "Retira primero la asignación del producto terminado desde Norvan Web."},
        {"P", R"({"stockRecipe": [{"product": "A", "milli": 0}]})",
         "Ingredientes distintos y cantidades positivas con hasta tres decimales."},
        {"P",
         R"({"stockRecipe": [{"product": "A", "milli": 5}], "formats": [{"id": "f", "stockRecipe": []}]})",
         ""},
        {"A", R"({"stockRecipe": []})", ""}, // removing a recipe never looks at who uses the product
        {"finished", R"({})", ""},
    };
    for (const Case& c : cases) {
        const QString result = test::refusalOf([&] { validate(QString::fromLatin1(c.product), c.details); });
        // Tests the first character, so an empty expected text is turned into kPassed, the value
        // refusalOf gives when nothing is refused.
        EXPECT_EQ(result, *c.expected ? QString::fromUtf8(c.expected) : test::kPassed) << c.details;
    }
}

TEST_F(StockTest, AvailableStockListsEveryBucketByProduct) {
    // The rows go in as b and then a, so finding a first shows that the list is sorted by product.
    // b is unconfirmed and is listed all the same, with ready telling the caller so.
    addBucket(db(), "b", 10, 20, false);
    addBucket(db(), "a", 5, 5);
    const QList<StockLevel> buckets = StockOperations(*store).availableStock();
    ASSERT_EQ(buckets.size(), 2);
    EXPECT_EQ(buckets[0].productId, QStringLiteral("a"));
    EXPECT_EQ(buckets[1].availableMilli, 10);
    EXPECT_EQ(buckets[1].capacityMilli, 20);
    EXPECT_EQ(buckets[1].revision, 1);
    EXPECT_FALSE(buckets[1].ready);
    store->setActor(std::nullopt);
    EXPECT_EQ(test::refusalOf([&] { StockOperations(*store).availableStock(); }),
              QStringLiteral("Identifícate antes de continuar."));
}

namespace {

// Adds what saving needs to the read fixture: two employees with the editCatalogue permission and
// a product with two formats. w1 stays available as an employee without that permission, and c2
// exists so that a test can change the session halfway through a save.
class RecipeSaveTest : public StockTest {
protected:
    void SetUp() override {
        StockTest::SetUp();
        addEmployee(db(), QStringLiteral("c1"), StaffRole::waiter, R"({"editCatalogue": true})");
        addEmployee(db(), QStringLiteral("c2"), StaffRole::waiter, R"({"editCatalogue": true})");
        addProduct(db(), QStringLiteral("gin"));
        addProduct(db(), QStringLiteral("tonic"));
        addProduct(db(), QStringLiteral("gintonic"),
                   R"({"formats":[{"id":"doble","name":"Doble"},{"id":"copa"}]})");
        signIn(*store, QStringLiteral("c1"));
    }

    // Goes through recipe() and back, so the list has the same shape and key order as one read
    // from stored details.
    Json list(std::initializer_list<std::pair<const char*, qint64>> entries) {
        return Json::parse(recipe(entries).toStdString())["stockRecipe"];
    }
    // Without a format the general recipe is written; with one, only that format's. Leaving
    // operationId out gives each call an id of its own, so a second save is not taken for a replay
    // of the first.
    void save(const char* product, const Json& ingredients, std::optional<QString> format = std::nullopt,
              bool inherit = false, const char* operationId = nullptr) {
        StockRecipes(*store).saveStockRecipe(QString::fromLatin1(product), ingredients, format, inherit,
                                             operationId ? QString::fromLatin1(operationId) : newOperation());
    }
    QString newOperation() { return QStringLiteral("op-%1").arg(++operations); }
    Json details(const char* product) {
        return Json::parse(
            sql::text(db(), "SELECT details FROM products WHERE id = ?", product)->toStdString());
    }
    qint64 audits() {
        return countOf(db(), "SELECT COUNT(*) FROM audit WHERE action = 'stockRecipeChanged'");
    }

    int operations = 0;
};

TEST_F(RecipeSaveTest, RefusalsComeInOrderAndKeepTheStoredRecipe) {
    Json twentyOne = Json::array();
    for (int i = 0; i < 21; ++i)
        twentyOne.push_back({{"product", "p" + std::to_string(i)}, {"milli", 1}});
    addProduct(db(), QStringLiteral("old"));
    sql::exec(db(), "UPDATE products SET active = 0 WHERE id = 'old'");
    const Json good = list({{"gin", 50}});
    struct Case {
        const char* who;
        const char* product;
        Json recipe;
        std::optional<QString> format;
        bool inherit;
        QString refusal;
    };
    // Several cases are wrong in more than one way, and the sentence shows which check comes
    // first. Inheriting without a format is refused even for w1, so it precedes the permission.
    // The permission precedes the recipe's shape, and the shape precedes the product lookup, as
    // missing never gets as far as being reported. Unknown formats and bad ingredients follow.
    const Case cases[] = {
        {"w1", "gintonic", good, std::nullopt, true, "Solo una variante puede heredar la receta general."},
        {"w1", "missing", twentyOne, std::nullopt, false, "PermissionDenied editCatalogue"},
        {"c1", "missing", twentyOne, std::nullopt, false, kTooMany},
        {"c1", "missing", Json::object(), std::nullopt, false, kTooMany},
        {"c1", "missing", list({{"gin", 0}}), std::nullopt, false, kIngredients},
        {"c1", "missing", list({{"gin", 5}, {"gin", 6}}), std::nullopt, false, kIngredients},
        {"c1", "old", good, std::nullopt, false, "Artículo no disponible."},
        {"c1", "gintonic", good, QStringLiteral("triple"), false, "Variante no disponible."},
        {"c1", "gintonic", list({{"gintonic", 5}}), std::nullopt, false,
         "Un artículo no puede ser ingrediente de sí mismo."},
        {"c1", "gintonic", list({{"old", 5}}), QStringLiteral("doble"), false,
         "Ingrediente retirado o inexistente."},
    };
    const Json before = details("gintonic");
    for (const Case& c : cases) {
        // Signing in again for each case keeps the w1 cases from affecting the later ones.
        signIn(*store, QString::fromLatin1(c.who));
        EXPECT_EQ(refusalOrDenial([&] { save(c.product, c.recipe, c.format, c.inherit); }), c.refusal)
            << c.product;
    }
    EXPECT_EQ(details("gintonic"), before);
    EXPECT_EQ(audits(), 0);
    // A refused save must not record its operation id either; otherwise a corrected retry with the
    // same id would meet the earlier entry.
    EXPECT_EQ(countOf(db(), "SELECT COUNT(*) FROM serviceOperations"), 0);
}

TEST_F(RecipeSaveTest, GeneralAndFormatRecipesInheritAndEmptyLists) {
    save("gintonic", list({{"gin", 50}, {"tonic", 200}}));
    save("gintonic", list({{"gin", 100}}), QStringLiteral("doble"));
    save("gintonic", Json::array(), QStringLiteral("copa"));
    // Comparing the text rather than the parsed value also fixes the key order: product comes
    // before milli, and the new stockRecipe is added after the keys already there. Fields the save
    // does not deal with, such as name, are kept.
    EXPECT_EQ(details("gintonic").dump(),
              R"({"formats":[{"id":"doble","name":"Doble","stockRecipe":[{"product":"gin","milli":100}]},)"
              R"({"id":"copa","stockRecipe":[]}],"stockRecipe":[{"product":"gin","milli":50},)"
              R"({"product":"tonic","milli":200}]})");

    // With inherit the key is removed, so doble follows the general recipe again. copa keeps its
    // empty list, which means no recipe at all; mixing up the two would change what a sale of that
    // format takes from stock.
    save("gintonic", Json::array(), QStringLiteral("doble"), /*inherit=*/true);
    EXPECT_FALSE(details("gintonic")["formats"][0].contains("stockRecipe"));
    EXPECT_EQ(details("gintonic")["formats"][1]["stockRecipe"], Json::array());
    // The first row belongs to the first save, whose general recipe had gin and tonic, hence the
    // count of two.
    EXPECT_EQ(*sql::text(db(), "SELECT detail FROM audit WHERE action = 'stockRecipeChanged' ORDER BY rowid "
                               "LIMIT 1"),
              "2 ingredientes; solo nuevas consumiciones");
}

TEST_F(RecipeSaveTest, AReplayWritesNothingAndAChangedSessionStoresNothing) {
    save("gintonic", list({{"gin", 50}}), std::nullopt, false, "same");
    // The same id with the same data goes through quietly and adds no second audit row. The same
    // id with 60 instead of 50 is refused, so an id stays tied to the data it was first used with.
    save("gintonic", list({{"gin", 50}}), std::nullopt, false, "same");
    EXPECT_EQ(audits(), 1);
    EXPECT_EQ(refusalOf([&] {
                  save("gintonic", list({{"gin", 60}}), std::nullopt, false, "same");
              }),
              "La operación ya tiene otros datos.");

    bool switched = false;
    // The store asks this function for the time while it saves, which gives the test a way to
    // change the actor in the middle of the operation. The flag is set before signIn, so the
    // switch happens once and cannot repeat itself if signing in also asks for the time.
    store->setTimeSource([this, &switched] {
        if (!switched) {
            switched = true;
            signIn(*store, QStringLiteral("c2"));
        }
        return QDateTime::currentDateTimeUtc();
    });
    EXPECT_EQ(refusalOf([&] { save("gintonic", list({{"tonic", 60}})); }), "La sesión cambió.");
    // The save began as c1 and found c2 signed in, so tonic must not be stored; the recipe and the
    // single audit row are still those of the first save.
    EXPECT_EQ(details("gintonic")["stockRecipe"], list({{"gin", 50}}));
    EXPECT_EQ(audits(), 1);
}

} // namespace
