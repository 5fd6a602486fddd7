/*
 * Tests the editing of stock recipes against a real store, first through the model alone and
 * finally through the widget built on it. Each test opens a drink saved by the fixture, changes
 * its rows, saves, and reads the product back from the store to see what was really written. Rows
 * hold quantities as text, while the stored recipe holds whole thousandths, so "0,050" and 50 are
 * the same amount. Questions are answered by scripting the prompts before the call that asks.
 */
#include "data/catalogue/catalogue_operations.h"
#include "data/catalogue/stock_recipes.h"
#include "presentation/catalogue/recipe_editor_model.h"
#include "presentation/catalogue/stock_recipe_editor.h"
#include "presentation/main/signed_in_state.h"
#include "support/eventually.h"

#include <QLineEdit>
#include <QPushButton>

using namespace norvan;

namespace {

// The one message for a quantity that cannot be read or is out of range.
const QString kBadQuantity = QStringLiteral("Usa cantidades positivas con hasta tres decimales.");

// Seeds a drink whose own recipe is 50 thousandths of gin and whose format "doble" has no recipe,
// so it can inherit.
class RecipeEditorModelTest : public test::SignedInState {
protected:
    // The base class goes first, because the catalogue below works on the store it prepares.
    void SetUp() override {
        SignedInState::SetUp();
        CatalogueOperations catalogue(*store);
        const QString family =
            catalogue.saveCatalogueFamily(QStringLiteral("Copas"), QStringLiteral("barra"), 0);
        const Json prices{{"barra", 500}, {"salon", 500}, {"terraza", 500}};
        gin = catalogue.saveCatalogueProduct(family, QStringLiteral("Ginebra"), prices, 21);
        tonic = catalogue.saveCatalogueProduct(family, QStringLiteral("Tónica"), prices, 21);
        CatalogueProductSave options;
        // The extra pair of braces matters: the JSON library reads a list of key and value pairs
        // as an object, so the outer level makes an array holding one object.
        options.details = Json{{"formats", {{{"id", "doble"}, {"name", "Doble"}, {"prices", prices}}}},
                               {"stockRecipe", {{{"product", gin.toStdString()}, {"milli", 50}}}}};
        drink = catalogue.saveCatalogueProduct(family, QStringLiteral("Gin tonic"), prices, 21, options);
        lemon = catalogue.saveCatalogueProduct(family, QStringLiteral("Limón"), prices, 21);
        ice = catalogue.saveCatalogueProduct(family, QStringLiteral("hielo"), prices, 21);
        // Lemon and ice are left out on purpose, so that a recipe using lemon triggers the warning
        // about missing stock.
        for (const QString& stocked : {gin, tonic})
            test::addBucket(db(), stocked, 10'000, 10'000);
    }
    // Reads the product from the store on each call, so it shows what was saved and not what an
    // editor holds. An unknown id gives an empty product.
    Product stored(const QString& id) {
        for (const Product& product : CatalogueOperations(*store).products())
            if (product.id == id)
                return product;
        return {};
    }
    // Opens the drink as it is stored at that moment, so an editor opened after a save starts from
    // the saved recipe. The products are loaded here, which the bare constructor call leaves to
    // the caller.
    std::unique_ptr<RecipeEditorModel> editor() {
        auto model = std::make_unique<RecipeEditorModel>(*store, prompts, stored(drink));
        model->loadProducts();
        return model;
    }

    QString gin;
    QString tonic;
    QString drink;
    QString lemon; // no stock assigned
    QString ice;
};

} // namespace

TEST_F(RecipeEditorModelTest, QuantitiesAreThousandthsWithUpToThreeDecimals) {
    auto opened = editor();
    ASSERT_EQ(opened->rows(), (QList<RecipeEditorModel::Row>{{gin, QStringLiteral("0,050")}}));
    EXPECT_EQ(opened->rowLabel(gin), QStringLiteral("Ginebra"));
    EXPECT_EQ(opened->rowLabel(QStringLiteral("gone")), QStringLiteral("Ingrediente retirado"));
    opened->addRow(tonic);
    // A row added by the user starts at one whole unit.
    EXPECT_EQ(opened->rows().last().text, QStringLiteral("1,000"));

    struct Case {
        const char* typed;
        std::optional<qint64> milli; // none: refused before the store
    };
    // Comma and point both work and blanks are trimmed. "0,0005" has a fourth decimal; zero and
    // negative amounts are refused. The largest amount is 1000000, or 1000000000 thousandths, so
    // "1000000,001" is one thousandth too many.
    const Case cases[] = {{"0,5", 500},     {"0.5", 500},        {" 0,500 ", 500},
                          {"0,0005", {}},   {"0", {}},           {"-1", {}},
                          {"12345678", {}}, {"1000000,001", {}}, {"1000000", 1000000000}};
    for (const Case& each : cases) {
        auto model = editor();
        model->setRowText(0, QString::fromUtf8(each.typed));
        // The save succeeds exactly when the text can be read; a refused text leaves the message
        // and does not reach the store.
        EXPECT_EQ(test::awaitTask(model->save()), each.milli.has_value()) << each.typed;
        EXPECT_EQ(model->error(), each.milli ? std::nullopt : std::optional(kBadQuantity)) << each.typed;
        if (each.milli) {
            EXPECT_EQ(stored(drink).details["stockRecipe"][0]["milli"], *each.milli) << each.typed;
        }
    }
}

TEST_F(RecipeEditorModelTest, RowsAreCappedAndAFormatWithoutItsOwnRecipeInherits) {
    auto model = editor();
    // Counting starts at 1 because the drink already has its gin row: 1 + 19 added rows reach the
    // limit of 20.
    for (int index = 1; index < RecipeEditorModel::maxRows; ++index)
        model->addRow(QStringLiteral("ingredient-") + QString::number(index));
    EXPECT_EQ(model->rows().size(), 20);
    EXPECT_FALSE(model->canAdd());
    model->removeRow(19);
    EXPECT_TRUE(model->canAdd());

    // Rows on screen: the change is asked first and "Seguir editando" keeps the selection.
    const int generation = model->selectorGeneration();
    prompts.script(false);
    test::awaitTask(model->select(QStringLiteral("doble")));
    // An empty selection stands for the article's own recipe, as opposed to a format's.
    EXPECT_EQ(model->selected(), QString());
    EXPECT_EQ(model->rows().size(), 19);
    // The counter moves even though the selection did not.
    EXPECT_EQ(model->selectorGeneration(), generation + 1);
    ASSERT_EQ(prompts.asked().last().title, QStringLiteral("Cambiar receta"));

    prompts.script(true);
    test::awaitTask(model->select(QStringLiteral("doble")));
    EXPECT_EQ(model->selected(), QStringLiteral("doble"));
    EXPECT_TRUE(model->inherit());
    EXPECT_FALSE(model->canAdd());
    // The format shows the article's stored recipe, not the 19 unsaved rows that were on screen.
    // Inherited rows cannot be extended, hence canAdd() is false.
    EXPECT_EQ(model->rows(), (QList<RecipeEditorModel::Row>{{gin, QStringLiteral("0,050")}}));

    // An own empty recipe is not the same as inheriting.
    model->setInherit(false);
    model->removeRow(0);
    ASSERT_TRUE(test::awaitTask(model->save()));
    // An empty array is written, which is distinct from a format with no stockRecipe key at all.
    EXPECT_EQ(stored(drink).formats().first()["stockRecipe"], Json::array());
    // With no rows the change needs no question.
    const qsizetype asked = prompts.asked().size();
    test::awaitTask(model->select(QString()));
    EXPECT_EQ(prompts.asked().size(), asked);
    EXPECT_EQ(model->selected(), QString());
}

// The id belongs to the request's content: sending the same rows again keeps it, and changing a
// quantity or saving new content after a success gives another. Reusing an id for different
// content would make two requests look like one.
TEST_F(RecipeEditorModelTest, ARepeatedRequestReusesItsIdAndAnotherGetsANewOne) {
    auto model = editor();
    // An ingredient the store does not know makes each save fail, so the id can be compared
    // between attempts.
    model->addRow(QStringLiteral("gone"));
    const QString first = model->operationId();
    EXPECT_FALSE(test::awaitTask(model->save()));
    EXPECT_EQ(model->error(), QStringLiteral("Ingrediente retirado o inexistente."));
    EXPECT_FALSE(test::awaitTask(model->save()));
    EXPECT_EQ(model->operationId(), first);
    model->setRowText(1, QStringLiteral("2"));
    EXPECT_FALSE(test::awaitTask(model->save()));
    EXPECT_NE(model->operationId(), first);

    // A save that went through under an id and a changed quantity after it.
    auto general = editor();
    ASSERT_TRUE(test::awaitTask(general->save()));
    const QString stored = general->operationId();
    general->setRowText(0, QStringLiteral("0,075"));
    ASSERT_TRUE(test::awaitTask(general->save()));
    EXPECT_NE(general->operationId(), stored);
    // The local variable stored hides the method of that name, hence this->. The text "0,075" is
    // 75 thousandths.
    EXPECT_EQ(this->stored(drink).details["stockRecipe"][0]["milli"], 75);

    // A new sign-in changes the session under the open editor, which then refuses to save.
    test::signIn(*store, managerId);
    EXPECT_FALSE(test::awaitTask(general->save()));
    EXPECT_EQ(general->error(), QStringLiteral("La sesión cambió. Cierra y vuelve a abrir el formulario."));
    EXPECT_TRUE(general->sessionChanged());
}

TEST_F(RecipeEditorModelTest, AStoredRecipeThatDoesNotReadOpensEmptyWithItsSentence) {
    Product broken = stored(drink);
    // Text where a list of ingredients belongs. Only the local copy is altered, and the error is
    // already there after construction.
    broken.details["stockRecipe"] = "mucho";
    RecipeEditorModel model(*store, prompts, broken);
    EXPECT_TRUE(model.rows().isEmpty());
    EXPECT_TRUE(model.error().has_value());
}

TEST_F(RecipeEditorModelTest, AnIngredientWithoutStockIsWarnedOfAndThePickerIsSorted) {
    auto model = editor();
    QStringList names;
    for (const Product& candidate : model->candidates())
        names.append(candidate.name);
    // Sorting ignores case, otherwise "hielo" would come after the capitalised names. The drink
    // itself is not offered as its own ingredient.
    EXPECT_EQ(names, (QStringList{QStringLiteral("Ginebra"), QStringLiteral("hielo"), QStringLiteral("Limón"),
                                  QStringLiteral("Tónica")}));

    model->addRow(lemon);
    EXPECT_EQ(model->unstockedIngredients(), QStringList{QStringLiteral("Limón")});
    // Declining the warning stops the save, so the stored recipe keeps its single ingredient.
    prompts.script(false);
    EXPECT_FALSE(test::awaitTask(model->save()));
    ASSERT_EQ(prompts.asked().size(), 1);
    EXPECT_EQ(prompts.asked().first().text,
              QStringLiteral("Mientras sus ingredientes no tengan stock asignado desde Norvan Online, el "
                             "artículo saldrá agotado."));
    EXPECT_EQ(stored(drink).details["stockRecipe"].size(), 1u);

    prompts.script(true);
    EXPECT_TRUE(test::awaitTask(model->save()));
    EXPECT_EQ(stored(drink).details["stockRecipe"].size(), 2u);
    const AvailabilityMap availability = StockRecipes(*store).saleAvailability();
    // Accepting saves the recipe, and the warning then comes true: the drink is reported as
    // lacking stock for an ingredient.
    EXPECT_EQ(availability.value(drink).reason, QStringLiteral("Falta asignar stock de un ingrediente"));
}

TEST_F(RecipeEditorModelTest, TheSearchFieldListsUpToSixMatchesAndATapAddsOne) {
    CatalogueOperations catalogue(*store);
    const QString family =
        catalogue.saveCatalogueFamily(QStringLiteral("Siropes"), QStringLiteral("barra"), 0);
    const Json prices{{"barra", 300}, {"salon", 300}, {"terraza", 300}};
    // Seven names share the prefix, one more than the list shows, so the limit becomes visible.
    for (int i = 1; i <= 7; ++i)
        catalogue.saveCatalogueProduct(family, QStringLiteral("Sirope %1").arg(i), prices, 21);
    StockRecipeEditor sheet(*store, prompts, stored(drink));
    sheet.resize(700, 1200);
    sheet.show();
    // Looks the field up anew on each use and takes the visible one, so no pointer is kept while
    // the sheet changes. Gives null when none is visible.
    const auto field = [&] {
        for (auto* each : sheet.findChildren<QLineEdit*>(QStringLiteral("recipe-add")))
            if (each->isVisibleTo(&sheet))
                return each;
        return static_cast<QLineEdit*>(nullptr);
    };
    // Collects the texts of the visible match buttons in order; only direct children of a list
    // count as rows.
    const auto matches = [&] {
        QStringList names;
        for (QWidget* list : sheet.findChildren<QWidget*>(QStringLiteral("recipe-matches")))
            for (auto* row : list->findChildren<QPushButton*>(Qt::FindDirectChildrenOnly))
                if (row->isVisibleTo(&sheet))
                    names.append(row->text());
        return names;
    };
    // The products arrive after the sheet is shown, and typing before that would find nothing.
    ASSERT_EVENTUALLY(field() && !sheet.model().candidates().isEmpty());
    EXPECT_TRUE(matches().isEmpty()) << "nothing typed, nothing listed";

    // The one already in the recipe is not offered again.
    const struct {
        QString typed;
        QStringList listed;
    } cases[] = {
        {QStringLiteral("sIRO"),
         {QStringLiteral("Sirope 1"), QStringLiteral("Sirope 2"), QStringLiteral("Sirope 3"),
          QStringLiteral("Sirope 4"), QStringLiteral("Sirope 5"), QStringLiteral("Sirope 6")}},
        {QStringLiteral("tÓnI"), {QStringLiteral("Tónica")}},
        {QStringLiteral("nebr"), {}},
        {QStringLiteral("xyz"), {}},
    };
    for (const auto& each : cases) {
        field()->setText(each.typed);
        EXPECT_EQ(matches(), each.listed) << each.typed.toStdString();
    }

    field()->setText(QStringLiteral("lim"));
    // The button's object name ends in the product id, so the row is found without relying on its
    // text.
    auto* row = sheet.findChild<QPushButton*>(QStringLiteral("recipe-match-") + lemon);
    ASSERT_TRUE(row);
    row->click();
    ASSERT_EVENTUALLY(sheet.model().rows().size() == 2);
    EXPECT_EQ(sheet.model().rows().last().product, lemon);
    // Adding the ingredient clears the search, and the field is looked up again because the sheet
    // may have changed.
    ASSERT_EVENTUALLY(field() && field()->text().isEmpty() && matches().isEmpty());
    field()->setText(QStringLiteral("lim"));
    EXPECT_TRUE(matches().isEmpty()) << "an ingredient already in the recipe";
}
