/*
 * Covers the catalogue's article screen from the form to the list: saving a form, storing or
 * removing its photo, filtering and pricing the list, and archiving. Tests write articles straight
 * to the store and then call reload(), because the list is built from the state's copy of the data
 * and not from the store. Saving and archiving run as tasks that are awaited, after which the
 * state has already been read again. Filters live in the state, so a change to them shows at the
 * next reading of the list.
 */
#include "data/catalogue/catalogue_operations.h"
#include "domain/pos_exception.h"
#include "presentation/catalogue/catalogue_article_model.h"
#include "presentation/catalogue/catalogue_entries.h"
#include "presentation/catalogue/product_input.h"
#include "presentation/main/signed_in_state.h"

#include <QBuffer>
#include <QImage>
#include <QRandomGenerator>

using namespace norvan;

namespace {

class CatalogueArticlesStateTest : public test::SignedInState {
protected:
    void SetUp() override {
        SignedInState::SetUp();
        drinks = catalogue().saveCatalogueFamily(QStringLiteral("Vermuts"), QStringLiteral("barra"), 0);
        food =
            catalogue().saveCatalogueFamily(QStringLiteral("Tapas calientes"), QStringLiteral("cocina"), 0);
        reload();
    }
    CatalogueOperations catalogue() { return CatalogueOperations(*store); }
    // Prices start at 100 in the three built-in zones, and the given ones replace or extend them:
    // {"barra": 150, "t4": 999} yields barra 150, salon and terraza 100, and t4 999.
    QString article(const QString& name, const QString& family, const Json& prices, const QString& code = {},
                    const Json& details = Json::object()) {
        Json all{{"barra", 100}, {"salon", 100}, {"terraza", 100}};
        all.update(prices);
        CatalogueProductSave options;
        options.code = code;
        options.details = details;
        return catalogue().saveCatalogueProduct(family, name, all, 10, options);
    }
    // Reads the store and not the state, so it sees a save even before a reload. A missing id is
    // reported with ADD_FAILURE because gtest's fatal checks cannot be used in a function that
    // returns a value; the test then goes on with an empty Product.
    Product stored(const QString& id) {
        for (const Product& product : catalogue().products())
            if (product.id == id)
                return product;
        ADD_FAILURE() << "no article " << id.toStdString();
        return {};
    }
    // Stands for what the form hands over. Code, formats and photo are left unset on purpose, so
    // that tests can see what a save does with fields the form did not fill in.
    ProductInput typed(const QString& name, qint64 barra = 250) {
        ProductInput input;
        input.name = name;
        input.familyId = drinks;
        input.vat = 21;
        input.prices = {{QStringLiteral("barra"), barra},
                        {QStringLiteral("salon"), 300},
                        {QStringLiteral("terraza"), 350}};
        input.ownPrices = {QStringLiteral("salon")};
        return input;
    }
    // Filters afresh at each call, from the articles of the last reload and the filters as they
    // are now.
    QStringList visibleNames() {
        QStringList names;
        for (const Product& product : catalogueVisibleProducts(*state).products())
            names.append(product.name);
        return names;
    }
    // Pixels are computed from their coordinates, so the same side gives the same picture on each
    // call and stored bytes can be compared directly.
    static QByteArray png(int side) {
        QImage image(side, side, QImage::Format_ARGB32);
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x)
                image.setPixel(x, y,
                               qRgba((x * 7919 + y * 104729) & 0xff, (x * y) & 0xff, (x ^ y) & 0xff, 255));
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    }

    QString drinks;
    QString food;
};

} // namespace

TEST_F(CatalogueArticlesStateTest, ASaveMergesTheFormIntoTheStoredArticle) {
    const Json details{
        {"formats", Json::array({Json{{"id", "v1"}, {"name", "Copa"}, {"prices", {{"barra", 800}}}}})},
        {"favorite", true}};
    // The article starts in another family, with a code, a price for the extra zone t4 and details
    // the form does not carry. Each of these shows whether the save replaces a value or leaves it
    // alone.
    const QString id = article(QStringLiteral("Gin"), food, Json{{"barra", 100}, {"t4", 999}},
                               QStringLiteral("77"), details);
    reload();
    const Product before = stored(id);

    const Product saved =
        test::awaitTask(saveProductForm(*state, before, typed(QStringLiteral("Gin tonic"))));
    EXPECT_EQ(saved.id, id);
    EXPECT_EQ(saved.name, QStringLiteral("Gin tonic"));
    EXPECT_EQ(saved.family, drinks);
    EXPECT_EQ(saved.vat, 21);
    // The three typed prices win, while t4 is missing from the form and survives at 999. Replacing
    // the whole price object would lose it.
    EXPECT_EQ(saved.prices, (Json{{"barra", 250}, {"salon", 300}, {"terraza", 350}, {"t4", 999}}));
    EXPECT_EQ(saved.code, QStringLiteral("77"));
    EXPECT_EQ(saved.position, before.position);
    EXPECT_EQ(saved.details["formats"], details["formats"]); // none in the record: kept
    EXPECT_EQ(saved.details["favorite"], true);
    EXPECT_EQ(saved.details["ownPrices"], Json::array({"salon"}));
    EXPECT_EQ(saved.details["askPrice"], false);

    ProductInput emptied = typed(QStringLiteral("Gin tonic"));
    // An empty list is not the same as no list: unset formats keep the stored ones, as above,
    // whereas an empty list deletes them.
    emptied.formats = QList<Json>();
    const Product again = test::awaitTask(saveProductForm(*state, saved, emptied));
    EXPECT_EQ(again.details["formats"], Json::array());

    // Without a stored article the save creates one, with a new id, no code and position 0.
    const Product fresh =
        test::awaitTask(saveProductForm(*state, std::nullopt, typed(QStringLiteral("Caña"))));
    EXPECT_NE(fresh.id, id);
    EXPECT_EQ(fresh.code, QString());
    EXPECT_EQ(fresh.position, 0);
    // Gin tonic, saved twice under one id, and the new Caña make two.
    EXPECT_EQ(state->data().products.size(), 2); // the screen was read again
}

TEST_F(CatalogueArticlesStateTest, APhotoIsStoredOnlyWhenItChanged) {
    const QString id = article(QStringLiteral("Gin"), drinks, Json{{"barra", 100}});
    const QByteArray photo = png(16);
    catalogue().saveProductPhoto(id, photo);
    reload();
    // The form carries no photo but does not claim a change either, so the stored one must stay.
    test::awaitTask(saveProductForm(*state, stored(id), typed(QStringLiteral("Gin"))));
    EXPECT_EQ(catalogue().productPhotos().value(id), photo);

    ProductInput removed = typed(QStringLiteral("Gin"));
    // A change flagged without a photo means removal.
    removed.photoChanged = true;
    test::awaitTask(saveProductForm(*state, stored(id), removed));
    EXPECT_FALSE(catalogue().loadProductPhotos().contains(id));
}

TEST_F(CatalogueArticlesStateTest, ARefusedPhotoLeavesOneArticleThatTheNextSaveUpdates) {
    ProductInput input = typed(QStringLiteral("Caña"));
    // A small PNG padded with 716,800 bytes passes the 614,400 that the next line checks against,
    // so the refusal comes from the size.
    input.photo = png(8) + QByteArray(700 * 1024, 'x'); // 700 KB: above the store's limit
    ASSERT_GT(input.photo->size(), 614400);
    input.photoChanged = true;
    std::optional<Product> remembered;
    // Receives the article once it is stored, before the photo is tried. That is how the caller
    // learns the new id even though the save then throws.
    const std::function<void(const Product&)> remember = [&remembered](const Product& product) {
        remembered = product;
    };
    EXPECT_THROW(test::awaitTask(saveProductForm(*state, std::nullopt, input, remember)), PosException);
    ASSERT_TRUE(remembered);
    EXPECT_EQ(state->data().products.size(), 1); // listed at once

    input.photo = png(8);
    input.prices[QStringLiteral("barra")] = 275;
    // Passing the remembered article turns the retry into an update. With nullopt again, the
    // catalogue would end up with two Cañas.
    test::awaitTask(saveProductForm(*state, remembered, input, remember));
    const QList<Product> products = catalogue().products();
    ASSERT_EQ(products.size(), 1);
    EXPECT_EQ(products.first().prices["barra"], 275);
    EXPECT_EQ(catalogue().loadProductPhotos().value(products.first().id), *input.photo);
}

TEST_F(CatalogueArticlesStateTest, TheListFiltersSortsAndPrices) {
    EXPECT_TRUE(catalogueVisibleProducts(*state).isEmpty());
    const QString cafe = article(QStringLiteral("café con leche"), drinks,
                                 Json{{"barra", 150}, {"salon", 180}}, QStringLiteral("12"));
    article(QStringLiteral("Ácido"), food, Json{{"barra", 100}}, QStringLiteral("3"));
    article(QStringLiteral("Bravas"), food, Json{{"barra", 400}}, QString(), Json{{"askPrice", true}});
    reload();
    // A reference into the state: edits below take effect at the next visibleNames(), and
    // assigning a fresh CatalogueFilters resets the live ones.
    CatalogueFilters& filters = state->features().catalogueFilters;
    // Sorting by name ignores accents and case: by plain character codes, Ácido would come last.
    EXPECT_EQ(visibleNames(), (QStringList{QStringLiteral("Ácido"), QStringLiteral("Bravas"),
                                           QStringLiteral("café con leche")}));
    filters.order = QStringLiteral("za");
    EXPECT_EQ(visibleNames().first(), QStringLiteral("café con leche"));
    filters.order = QStringLiteral("code"); // plain text order, empty codes first
    // As text "12" comes before "3", so café con leche precedes Ácido although 12 is the larger
    // number.
    EXPECT_EQ(visibleNames(), (QStringList{QStringLiteral("Bravas"), QStringLiteral("café con leche"),
                                           QStringLiteral("Ácido")}));

    // Searches cover names without regard to case or accents, and codes as well: "2" occurs in no
    // name but is part of café con leche's code 12.
    const struct {
        const char* search;
        QStringList names;
    } searches[] = {{"CAFE", {QStringLiteral("café con leche")}},
                    {"acido", {QStringLiteral("Ácido")}},
                    {"2", {QStringLiteral("café con leche")}},
                    {"zzz", {}}};
    filters.order = QStringLiteral("az");
    for (const auto& each : searches) {
        filters.search = QString::fromUtf8(each.search);
        EXPECT_EQ(visibleNames(), each.names) << each.search;
    }
    filters.search.clear();
    // Family and view apply together. Both Ácido and Bravas are in this family, but only Bravas
    // asks for its price.
    filters.family = food;
    filters.view = QStringLiteral("askPrice");
    EXPECT_EQ(visibleNames(), QStringList{QStringLiteral("Bravas")});
    filters = CatalogueFilters();

    const Product product = stored(cafe);
    // Prices are whole cents, so 180 reads 1,80 €. A zone without a price, such as t4, gets a dash
    // and not zero.
    EXPECT_EQ(shownPrice(*store, product, QStringLiteral("salon")), QStringLiteral("1,80 €"));
    EXPECT_EQ(shownPrice(*store, product, QStringLiteral("t4")), QStringLiteral("—"));
}

// While a band runs the list shows its price and says so, with the normal one; outside, the normal
// price and when a band changes it. Of two bands that overlap the later one decides, as at sale.
TEST_F(CatalogueArticlesStateTest, TheListSaysWhatAHappyHourBandDoesToThePricesShown) {
    const Json weekdays{1, 2, 3, 4, 5};
    // Start and end are minutes after midnight: 1020 is 17:00, 1140 is 19:00, 1080 is 18:00 and
    // 1200 is 20:00. The bands therefore overlap from 18:00 to 19:00.
    const Json bands =
        Json::array({Json{{"start", 1020}, {"end", 1140}, {"days", weekdays}, {"prices", {{"barra", 200}}}},
                     Json{{"start", 1080},
                          {"end", 1200},
                          {"days", weekdays},
                          {"prices", {{"barra", 220}, {"salon", 260}}}}});
    article(QStringLiteral("Caña"), drinks, Json{{"barra", 250}, {"salon", 280}, {"terraza", 300}}, QString(),
            Json{{"happyHours", bands}});
    article(QStringLiteral("Tercio"), drinks, Json{{"barra", 300}});
    article(QStringLiteral("Bravas"), food, Json{{"barra", 400}}, QString(),
            Json{{"askPrice", true}, {"happyHours", bands}});
    reload();
    // The store's clock reads this variable by reference, so setting it moves the time for the
    // list without building the model again.
    QDateTime now;
    store->setTimeSource([&now] { return now; });
    CatalogueArticleModel list(*state);
    list.setProducts(catalogueVisibleProducts(*state), {});
    ASSERT_EQ(list.rowCount(), 3); // Bravas, Caña, Tercio
    const auto row = [&list](int at) {
        const QModelIndex index = list.index(at);
        return std::pair(index.data(CatalogueArticleModel::pricesRole).toString(),
                         index.data(CatalogueArticleModel::bandRole).toString());
    };
    const QString normal = QStringLiteral("Barra 2,50 € · Salón 2,80 € · Terraza 3,00 €");
    // Outside the bands the first one is spelled out and the other merely counted.
    const QString coming = QStringLiteral("Happy hour 17:00–19:00 · L M X J V: Barra 2,00 € y 1 franja más");
    // 15 May 2026 is a Friday, the 16th a Saturday. At 16:59 no band has begun; at 17:30 only the
    // first runs and lowers Barra to 2,00; at 18:30 both run and the second gives Barra 2,20 and
    // Salón 2,60. Terraza is in neither band and stays at 3,00. On Saturday the same hour falls
    // outside the weekdays, so normal prices return.
    const struct {
        QDateTime at;
        QString prices;
        QString band;
    } cases[] = {
        {QDateTime(QDate(2026, 5, 15), QTime(16, 59)), normal, coming},
        {QDateTime(QDate(2026, 5, 15), QTime(17, 30)),
         QStringLiteral("Barra 2,00 € · Salón 2,80 € · Terraza 3,00 €"),
         QStringLiteral("Happy hour ahora (17:00–19:00) · precio normal: Barra 2,50 €")},
        {QDateTime(QDate(2026, 5, 15), QTime(18, 30)),
         QStringLiteral("Barra 2,20 € · Salón 2,60 € · Terraza 3,00 €"),
         QStringLiteral("Happy hour ahora (18:00–20:00) · precio normal: Barra 2,50 €, Salón 2,80 €")},
        {QDateTime(QDate(2026, 5, 16), QTime(18, 30)), normal, coming},
    };
    for (const auto& each : cases) {
        now = each.at;
        EXPECT_EQ(row(1), std::pair(each.prices, each.band)) << each.at.toString(Qt::ISODate).toStdString();
        // Bravas has the same bands, but an article whose price is asked for at sale has no price
        // for them to change, so no band is mentioned. Tercio has no bands at all.
        EXPECT_EQ(row(0), std::pair(QStringLiteral("Pide precio al vender"), QString()));
        EXPECT_EQ(row(2).second, QString());
    }
}

TEST_F(CatalogueArticlesStateTest, TheSearchFindsAnArticleRenamedSinceTheLastKeystroke) {
    const QString id = article(QStringLiteral("Caña"), drinks, Json{{"barra", 150}});
    reload();
    CatalogueFilters& filters = state->features().catalogueFilters;
    // The search text stays the same across the rename, so a result or a folded name kept from the
    // first reading would show up as a wrong match.
    filters.search = QStringLiteral("cana");
    EXPECT_EQ(visibleNames(), QStringList{QStringLiteral("Caña")});

    CatalogueProductSave renamed;
    // Setting the id makes this an update of the same article; without it a second one would be
    // created and "cana" would still match.
    renamed.id = id;
    catalogue().saveCatalogueProduct(drinks, QStringLiteral("Tercio"),
                                     Json{{"barra", 150}, {"salon", 100}, {"terraza", 100}}, 10, renamed);
    reload();
    EXPECT_EQ(visibleNames(), QStringList());
    filters.search = QStringLiteral("TERCIO");
    EXPECT_EQ(visibleNames(), QStringList{QStringLiteral("Tercio")});
}

TEST_F(CatalogueArticlesStateTest, ArchivingAsksFirst) {
    const QString id = article(QStringLiteral("Gin"), drinks, Json{{"barra", 100}});
    reload();
    // The scripted answer must be in place before the task asks. A refusal leaves the article
    // listed; only the second, accepted question takes it off.
    prompts.script(false);
    test::awaitTask(archiveProduct(*state, stored(id)));
    EXPECT_EQ(state->data().products.size(), 1);
    prompts.script(true);
    test::awaitTask(archiveProduct(*state, stored(id)));
    EXPECT_EQ(prompts.asked().last().title, QStringLiteral("Archivar Gin"));
    EXPECT_EQ(prompts.asked().last().text, QStringLiteral("Se conserva todo su historial."));
    EXPECT_TRUE(state->data().products.isEmpty());
}
