/*
 * Exercises the model behind an article's details: its fields, formats, happy-hour bands, prices
 * and recipes. The fixture stores a family and two articles, and details() loads a model on the
 * stored drink. Scripted prompts and callbacks take the place of the sheets and return ready
 * answers. Field, format, band and price edits stay in the model until save() writes them, after
 * which tests read the article back through stored().
 */
#include "data/catalogue/catalogue_operations.h"
#include "data/catalogue/stock_recipes.h"
#include "presentation/catalogue/product_details_model.h"
#include "presentation/main/signed_in_state.h"

using namespace norvan;

namespace {

class ProductDetailsModelTest : public test::SignedInState {
protected:
    void SetUp() override {
        SignedInState::SetUp();
        CatalogueOperations catalogue(*store);
        family = catalogue.saveCatalogueFamily(QStringLiteral("Copas"), QStringLiteral("barra"), 0);
        const Json prices{{"barra", 500}, {"salon", 550}, {"terraza", 600}};
        gin = catalogue.saveCatalogueProduct(family, QStringLiteral("Ginebra"), prices, 21);
        CatalogueProductSave options;
        options.code = QStringLiteral("7");
        options.details = Json{{"course", 5},
                               {"askPrice", false},
                               {"formats", {{{"id", "doble"}, {"name", "Doble"}, {"prices", prices}}}}};
        drink = catalogue.saveCatalogueProduct(family, QStringLiteral("Gin tonic"), prices, 21, options);
    }
    // Reads from the store anew, so it shows what was written and not what a model holds. An
    // unknown id gives an empty Product.
    Product stored(const QString& id) {
        for (const Product& product : CatalogueOperations(*store).products())
            if (product.id == id)
                return product;
        return {};
    }
    std::unique_ptr<ProductDetailsModel> details() {
        auto model = std::make_unique<ProductDetailsModel>(*store, prompts, stored(drink));
        model->setBandEditor([this](HappyHourRequest request) -> QCoro::Task<std::optional<Json>> {
            // Requests are kept in order for the tests to inspect. The answer in nextBand is not
            // cleared after use, so it serves later calls too until it is changed; while empty it
            // means a cancelled sheet.
            bandRequests.append(request);
            std::optional<Json> answer = nextBand; // a member returned as such would be moved from
            co_return answer;
        });
        model->load();
        return model;
    }

    QString family;
    QString gin;
    QString drink;
    QList<HappyHourRequest> bandRequests;
    std::optional<Json> nextBand;
};

// Times are minutes after midnight: 1020 is 17 × 60, so band(1020) runs from 17:00 to 19:00, which
// is 1140. Days 1 and 2 show as L and M.
Json band(int start) {
    return Json{{"formatId", nullptr},
                {"start", start},
                {"end", 1140},
                {"days", {1, 2}},
                {"prices", {{"barra", 300}}}};
}

} // namespace

TEST_F(ProductDetailsModelTest, SavesTheWholeArticleAsEditedAndKeepsEditsOnARefusal) {
    auto model = details();
    EXPECT_EQ(std::tuple(model->code, model->order, model->course, model->destIds()),
              std::tuple(QStringLiteral("7"), QStringLiteral("0"), qint64(5),
                         QStringList{QStringLiteral("barra")}));
    model->setDestination(QStringLiteral("barra"), false);
    model->setAllergen(QStringLiteral("Gluten"), true);
    EXPECT_FALSE(test::awaitTask(model->save()));
    EXPECT_EQ(model->error(), QStringLiteral("Selecciona al menos un destino de preparación."));
    EXPECT_EQ(model->allergies(), QStringList{QStringLiteral("Gluten")});

    struct Case {
        const char* order;
        qint64 position;
    };
    // Text that is no number counts as order 0 and does not stop the save, a negative order is
    // kept, and spaces around a number are ignored.
    for (const Case& each : {Case{"abc", 0}, Case{"-3", -3}, Case{" 12 ", 12}}) {
        auto edited = details();
        edited->order = QString::fromUtf8(each.order);
        edited->code = QStringLiteral("  G1 ");
        edited->setColor(0);
        // The streamed message is evaluated only when the assertion fails, so error() is not
        // dereferenced after a successful save.
        ASSERT_TRUE(test::awaitTask(edited->save())) << each.order << edited->error()->toStdString();
        const Product saved = stored(drink);
        EXPECT_EQ(std::tuple(saved.position, saved.code), std::tuple(each.position, QStringLiteral("G1")));
        EXPECT_EQ(saved.details["color"], 0);        // "Color de familia" is stored, not dropped
        EXPECT_EQ(saved.details["course"], 5);       // no chip chosen
        EXPECT_EQ(saved.details["askPrice"], false); // keys the dialog does not edit pass through
    }
}

TEST_F(ProductDetailsModelTest, BandsSeeFormatsOnlyOnceASaveWasAttempted) {
    auto model = details();
    prompts.script(compactJson(Json{{"id", "triple"}, {"name", "Triple"}, {"prices", {{"barra", 900}}}}));
    test::awaitTask(model->editFormat(std::nullopt));
    ASSERT_EQ(model->formats().size(), 2);
    EXPECT_EQ(prompts.priceOptions().last().title, QStringLiteral("Formato"));
    EXPECT_TRUE(prompts.priceOptions().last().forFormat);

    // The request carries just the stored format, although the model already holds two.
    test::awaitTask(model->happyHour(std::nullopt)); // cancelled
    ASSERT_EQ(bandRequests.size(), 1);
    EXPECT_EQ(bandRequests[0].formats.size(), 1);
    EXPECT_EQ(bandRequests[0].productPrices["salon"], 550);
    model->setDestination(QStringLiteral("barra"), false);
    // The save is refused, yet the attempt is enough for the next band request to list both
    // formats.
    EXPECT_FALSE(test::awaitTask(model->save()));
    test::awaitTask(model->happyHour(std::nullopt));
    EXPECT_EQ(bandRequests[1].formats.size(), 2);

    // Editing one of two identical bands replaces both, after the others: the sheet is shown those.
    nextBand = band(960);
    test::awaitTask(model->happyHour(std::nullopt));
    nextBand = band(1000);
    test::awaitTask(model->happyHour(std::nullopt));
    // The answer is still band(1000), so this adds a second copy of it; the request was made
    // before that and lists it once.
    test::awaitTask(model->happyHour(std::nullopt));
    EXPECT_EQ(bandRequests.last().otherBands, (QList<Json>{band(960), band(1000)})) << "a new band";
    nextBand = band(1020);
    // These bands carry no id and are matched by value: both copies of 1000 leave the list, and
    // the single answer 1020 goes in after 960.
    test::awaitTask(model->happyHour(band(1000)));
    EXPECT_EQ(bandRequests.last().otherBands, QList<Json>{band(960)});
    EXPECT_EQ(model->bands(), (QList<Json>{band(960), band(1020)}));
    EXPECT_EQ(model->bandTitle(band(1020)),
              QStringLiteral("17:00–19:00 · L M\nBarra 3,00 € · Salón y Terraza a precio normal"));
}

TEST_F(ProductDetailsModelTest, TariffPricesMergeAndARecipeRefreshTakesTheStoredRecipes) {
    auto model = details();
    // The answer prices salon alone, so barra and terraza keep 500 and 600. Its name is not taken
    // over, and ownPrices goes into the details.
    prompts.script(
        compactJson(Json{{"name", "ignorado"}, {"prices", {{"salon", 575}}}, {"ownPrices", {"salon"}}}));
    test::awaitTask(model->editPrices());
    EXPECT_EQ(model->productPrices(), Json({{"barra", 500}, {"salon", 575}, {"terraza", 600}}));
    EXPECT_EQ(model->details()["ownPrices"], Json({"salon"}));
    EXPECT_EQ(prompts.priceOptions().last().option->value("name", Json()), "Gin tonic");

    // The editor stores a recipe of the format the first time, nothing new after.
    auto storedOnce = std::make_shared<bool>(false);
    model->setRecipeEditor([this, storedOnce](Product product) -> QCoro::Task<bool> {
        if (!*storedOnce)
            StockRecipes(*store).saveStockRecipe(product.id,
                                                 Json{{{"product", gin.toStdString()}, {"milli", 60}}},
                                                 QStringLiteral("doble"), false, QStringLiteral("op-1"));
        *storedOnce = true;
        co_return true;
    });
    // The refresh brings in recipes and leaves unsaved edits alone: the 575 entered above is still
    // there for the save that follows.
    test::awaitTask(model->recipe());
    EXPECT_EQ(model->formats().first()["stockRecipe"][0]["milli"], 60);
    EXPECT_EQ(model->details()["stockRecipe"], Json::array());
    ASSERT_TRUE(test::awaitTask(model->save()));
    EXPECT_EQ(stored(drink).formats().first()["stockRecipe"][0]["milli"], 60);
    EXPECT_EQ(stored(drink).prices["salon"], 575);

    // The article archived meanwhile: the refresh says so and keeps the details.
    CatalogueOperations(*store).archiveCatalogue(QStringLiteral("products"), drink);
    test::awaitTask(model->recipe());
    EXPECT_EQ(model->error(), QStringLiteral("Artículo no disponible."));
    EXPECT_EQ(model->formats().first()["stockRecipe"][0]["milli"], 60);
}
