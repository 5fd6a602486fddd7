/*
 * Checks the model behind the page that orders the catalogue's buttons, against a real store
 * filled with two families and six articles. A test builds the model for families or for products,
 * loads it, then changes mode, family filter or search and reads back the rows. Moves are written
 * to the store, so the model has to notice when the catalogue changed after it was loaded. The
 * tests also pin down where a button's colour and subtitle come from and when sales figures are
 * read.
 */
#include "data/catalogue/catalogue_arrangement.h"
#include "data/catalogue/catalogue_operations.h"
#include "presentation/catalogue/button_arrangement_model.h"
#include "presentation/main/signed_in_state.h"

using namespace norvan;

namespace {

class ButtonArrangementModelTest : public test::SignedInState {
protected:
    void SetUp() override {
        SignedInState::SetUp();
        CatalogueOperations catalogue(*store);
        drinks =
            catalogue.saveCatalogueFamily(QStringLiteral("Barra fría"), QStringLiteral("barra"), 0xFF34C672);
        food =
            catalogue.saveCatalogueFamily(QStringLiteral("Raciones calientes"), QStringLiteral("cocina"), 0);
        // Stored out of name order, so that positions and names disagree.
        for (const char* name : {"Vermut", "Agua", "Caña", "Zumo"})
            article(QString::fromUtf8(name), drinks);
        // Bravas has a colour of its own while Croquetas, in the same family, has none. With the
        // family stored as colour 0, the pair covers both ends of the colour fallback.
        article(QStringLiteral("Bravas"), food, Json{{"color", 0xFF993EB2}});
        article(QStringLiteral("Croquetas"), food);
    }
    // The code is the first two letters of the name, so Agua gets "Ag", unless the caller saves
    // the article some other way.
    QString article(const QString& name, const QString& family, const Json& details = Json::object()) {
        CatalogueProductSave options;
        options.details = details;
        options.code = name.left(2);
        return CatalogueOperations(*store).saveCatalogueProduct(
            family, name, Json{{"barra", 100}, {"salon", 100}, {"terraza", 100}}, 10, options);
    }
    // The best-seller source is set before load() and counts its calls, which lets a test prove
    // when the figures are really asked for. It captures this, so the model must not outlive the
    // fixture.
    std::unique_ptr<ButtonArrangementModel> page(bool families) {
        auto model = std::make_unique<ButtonArrangementModel>(*store, families);
        model->setBestSellers([this] {
            ++bestSellerReads;
            return QHash<QString, qint64>();
        });
        model->load();
        return model;
    }
    // Lists rows(), which follows the mode and the family filter; a search narrows shownRows()
    // instead.
    static QStringList names(const ButtonArrangementModel& model) {
        QStringList shown;
        for (const ButtonArrangementModel::ButtonRow& row : model.rows())
            shown.append(row.name);
        return shown;
    }

    QString drinks;
    QString food;
    int bestSellerReads = 0;
};

} // namespace

TEST_F(ButtonArrangementModelTest, AMoveFixesTheShownOrderAsTheManualOne) {
    auto model = page(false);
    ASSERT_EQ(model->error(), std::nullopt);
    model->setMode(QStringLiteral("az"));
    EXPECT_EQ(model->shownMode(), QStringLiteral("az"));
    EXPECT_EQ(names(*model),
              (QStringList{QStringLiteral("Agua"), QStringLiteral("Bravas"), QStringLiteral("Caña"),
                           QStringLiteral("Croquetas"), QStringLiteral("Vermut"), QStringLiteral("Zumo")}));
    // Row 2 is Caña, and -1 swaps it with Bravas above. The whole alphabetical order becomes the
    // manual one, with just that swap, instead of falling back to the stored order.
    model->move(model->rows()[2].id, -1);
    EXPECT_EQ(model->shownMode(), QStringLiteral("manual"));
    EXPECT_EQ(names(*model),
              (QStringList{QStringLiteral("Agua"), QStringLiteral("Caña"), QStringLiteral("Bravas"),
                           QStringLiteral("Croquetas"), QStringLiteral("Vermut"), QStringLiteral("Zumo")}));

    // Within one family: only its products move, with the family named.
    model->setFamilyFilter(food);
    EXPECT_EQ(names(*model), (QStringList{QStringLiteral("Bravas"), QStringLiteral("Croquetas")}));
    // Row numbers now count within the filtered family, so row 1 is Croquetas. In the full list it
    // trades places with Bravas (positions 2 and 3) and the drinks around them keep theirs.
    model->move(model->rows()[1].id, -1);
    ASSERT_EQ(model->error(), std::nullopt);
    model->setFamilyFilter(QString());
    EXPECT_EQ(names(*model),
              (QStringList{QStringLiteral("Agua"), QStringLiteral("Caña"), QStringLiteral("Croquetas"),
                           QStringLiteral("Bravas"), QStringLiteral("Vermut"), QStringLiteral("Zumo")}));

    // The ends stay put, also while a search hides the neighbours.
    model->search = QStringLiteral("zumo");
    // shownRows() gives indexes into the full rows(), not into the search result: Zumo is the only
    // match yet keeps index 5. canMove takes the same indexes, so the last of six rows can go up
    // but not down.
    ASSERT_EQ(model->shownRows(), QList<int>{5});
    EXPECT_FALSE(model->canMove(5, 1));
    EXPECT_TRUE(model->canMove(5, -1));
    EXPECT_FALSE(model->canMove(0, -1));
    // The search ignores case and accents, so "CANA" finds Caña at index 1.
    model->search = QStringLiteral("CANA");
    EXPECT_EQ(model->shownRows(), QList<int>{1});

    article(QStringLiteral("Tinto"), drinks); // elsewhere, after this page read the catalogue
    // The model still holds six articles while the store has seven. Saving an order that lacks
    // Tinto is refused, and the user is told to reload.
    model->move(model->rows()[1].id, 1);
    EXPECT_EQ(model->error(), QStringLiteral("La carta ha cambiado. Recarga antes de ordenar."));
}

TEST_F(ButtonArrangementModelTest, ModesColoursAndBestSellersFollowTheView) {
    // One article, without a code.
    const QString desserts = CatalogueOperations(*store).saveCatalogueFamily(QStringLiteral("Postres"),
                                                                             QStringLiteral("cocina"), 0);
    CatalogueOperations(*store).saveCatalogueProduct(desserts, QStringLiteral("Flan"),
                                                     Json{{"barra", 100}, {"salon", 100}, {"terraza", 100}},
                                                     10, CatalogueProductSave());
    // Families offer only three modes, against five for products.
    auto families = page(true);
    QStringList keys;
    for (const ButtonArrangementModel::Mode& mode : families->modes())
        keys.append(QString::fromLatin1(mode.key));
    EXPECT_EQ(keys, (QStringList{QStringLiteral("manual"), QStringLiteral("az"), QStringLiteral("za")}));
    for (const ButtonArrangementModel::ButtonRow& row : families->rows()) {
        if (row.id == food) {
            // The family was stored with colour 0, which counts as no colour and is shown as the
            // default. The subtitle counts its articles, Bravas and Croquetas, and one article
            // takes the singular, as Postres shows below.
            EXPECT_EQ(
                std::tuple(row.color, row.subtitle),
                std::tuple(ButtonArrangementModel::defaultColor, QStringLiteral("2 artículos · Cocina")));
        }
        if (row.id == desserts) {
            EXPECT_EQ(row.subtitle, QStringLiteral("1 artículo · Cocina"));
        }
    }

    auto products = page(false);
    EXPECT_EQ(products->modes().size(), 5);
    QHash<QString, qint64> colors;
    QHash<QString, QString> subtitles;
    for (const ButtonArrangementModel::ButtonRow& row : products->rows()) {
        colors.insert(row.name, row.color);
        subtitles.insert(row.name, row.subtitle);
    }
    EXPECT_EQ(subtitles.value(QStringLiteral("Agua")), QStringLiteral("Código Ag"));
    EXPECT_EQ(subtitles.value(QStringLiteral("Flan")), QString()); // no "Código" without a code
    EXPECT_EQ(colors.value(QStringLiteral("Agua")), 0xFF34C672);   // its family's
    EXPECT_EQ(colors.value(QStringLiteral("Bravas")), 0xFF993EB2); // its own
    // Neither the article nor its family has a colour, so the default closes the chain of own,
    // family, default.
    EXPECT_EQ(colors.value(QStringLiteral("Croquetas")), ButtonArrangementModel::defaultColor);
    // Loading the page does not touch the sales figures. They are read once when the popular order
    // is chosen, and switching to families does not read them again.
    EXPECT_EQ(bestSellerReads, 0);
    products->setMode(QStringLiteral("popular"));
    EXPECT_EQ(bestSellerReads, 1);
    products->setFamilies(true);
    EXPECT_EQ(bestSellerReads, 1);
}
