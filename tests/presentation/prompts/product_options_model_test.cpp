/*
 * Checks how a product's option groups are listed, tapped and accepted. The model is built from
 * the product, the catalogue's groups and the account's tariff. Taps toggle options by group and
 * option id and may leave an error text; accept() then returns the choices by group, or nullopt
 * with an error naming the group that is short. One fixture serves all the tests, with both
 * minimums as parameters so that a group can be made short or optional.
 */
#include "domain/money.h"
#include "presentation/prompts/product_options_model.h"

#include <gmock/gmock.h>

using namespace norvan;

namespace {

// Without allergens the key is left out altogether instead of being stored as null.
Json option(const char* id, const char* name, Json prices, Json allergens = nullptr) {
    Json o{{"id", id}, {"name", name}, {"prices", std::move(prices)}};
    if (!allergens.is_null())
        o["allergens"] = std::move(allergens);
    return o;
}

// By name, as the catalogue lists them: "Guarnición" before "Punto".
ProductOptionsRequest burger(qint64 sideMin = 1, qint64 pointMin = 1) {
    ProductOptionsRequest r;
    r.product.name = QStringLiteral("Hamburguesa");
    // These ids are in another order than the catalogue's and include "gone", which it lacks,
    // while the catalogue has "other", which is not named here. Both the ordering and the
    // filtering therefore show in the result.
    r.product.details = {{"groups", {"punto", "guarn", "gone"}}, {"allergens", {"gluten", "huevo"}}};
    r.modifierGroups = {
        {{"id", "guarn"},
         {"name", "Guarnición"},
         {"min", sideMin},
         {"max", 3},
         {"options",
          {option("pat", "Patatas", {{"t1", 150}}),
           option("ens", "Ensalada", {{"t2", 100}}, Json::array({"apio"})),
           option("pim", "Pimientos", {{"t1", 0}}), option("ros", "Aros", {{"t1", 200}})}}},
        {{"id", "other"}, {"name", "Postre"}, {"min", 1}, {"max", 1}, {"options", Json::array()}},
        {{"id", "punto"},
         {"name", "Punto"},
         {"min", pointMin},
         {"max", 1},
         {"options",
          {option("poco", "Poco hecha", Json::object()), option("hecha", "Hecha", Json::object())}}},
    };
    r.tariffId = QStringLiteral("t1");
    return r;
}

} // namespace

TEST(ProductOptionsModel, ShowsTheArticlesGroupsInTheCataloguesOrder) {
    const ProductOptionsModel model(burger());
    EXPECT_EQ(model.title(), QStringLiteral("Hamburguesa"));
    EXPECT_EQ(model.allergenLine(), QStringLiteral("Alérgenos: gluten, huevo"));
    ASSERT_EQ(model.groups().size(), 2)
        << "a group the catalogue does not list, or the article does not, is left out";
    EXPECT_EQ(model.groups()[0].id, QStringLiteral("guarn"));
    EXPECT_EQ(model.groups()[1].id, QStringLiteral("punto"));
    EXPECT_EQ(ProductOptionsModel::heading(model.groups()[0]), QStringLiteral("Guarnición · 1–3 opciones"));

    // The account's tariff is t1. Ensalada is priced under t2 alone, so it shows +0 and does not
    // borrow the 100 from the other tariff.
    const QList<ModifierOption>& sides = model.groups()[0].options;
    EXPECT_EQ(ProductOptionsModel::optionText(sides[0]), QStringLiteral("Patatas · +") + money(150));
    EXPECT_EQ(ProductOptionsModel::optionText(sides[1]),
              QStringLiteral("Ensalada · +") + money(0) + QStringLiteral("\nAlérgenos: apio"))
        << "no price in the account's tariff";
}

TEST(ProductOptionsModel, TapsKeepTheMaximumAndTheLastRefusalStays) {
    ProductOptionsModel model(burger());
    const QString side = QStringLiteral("guarn");
    // Fills the group to its maximum of 3, in an order unlike the catalogue's so that the accepted
    // list can prove it keeps tap order.
    for (const char* id : {"ros", "pat", "pim"})
        model.tap(side, QString::fromLatin1(id));
    model.tap(side, QStringLiteral("ens"));
    EXPECT_FALSE(model.chosen(side, QStringLiteral("ens")));
    EXPECT_EQ(model.error(), QStringLiteral("Máximo 3 opciones."));

    // Tapping a chosen option releases it. That frees a place and ens joins at the end: ros, pat,
    // pim becomes ros, pim, ens.
    model.tap(side, QStringLiteral("pat"));
    model.tap(side, QStringLiteral("ens"));
    EXPECT_TRUE(model.chosen(side, QStringLiteral("ens")));
    EXPECT_EQ(model.error(), QStringLiteral("Máximo 3 opciones.")) << "a later valid tap leaves it";

    const QString point = QStringLiteral("punto");
    model.tap(point, QStringLiteral("poco"));
    model.tap(point, QStringLiteral("hecha"));
    EXPECT_TRUE(model.chosen(point, QStringLiteral("poco"))) << "no swap at maximum 1";
    EXPECT_EQ(model.error(), QStringLiteral("Máximo 1 opción."));

    // A leftover error text does not block accepting; both groups meet their minimum, and that is
    // enough.
    EXPECT_EQ(model.accept(),
              (OptionsByGroup{{side, {QStringLiteral("ros"), QStringLiteral("pim"), QStringLiteral("ens")}},
                              {point, {QStringLiteral("poco")}}}))
        << "in tap order";
}

TEST(ProductOptionsModel, AcceptNamesTheFirstShortGroup) {
    // guarn has 1 of 2 and punto 0 of 1, so both are short and the earlier one in catalogue order
    // is named.
    ProductOptionsModel bothShort(burger(2, 1));
    bothShort.tap(QStringLiteral("guarn"), QStringLiteral("pat"));
    EXPECT_EQ(bothShort.accept(), std::nullopt);
    EXPECT_EQ(bothShort.error(), QStringLiteral("Faltan opciones en Guarnición."));

    // With a minimum of 0 an untouched guarn passes, and the check moves on to punto.
    ProductOptionsModel pointShort(burger(0, 1));
    EXPECT_EQ(pointShort.accept(), std::nullopt);
    EXPECT_EQ(pointShort.error(), QStringLiteral("Faltan opciones en Punto."));

    ProductOptionsModel optional(burger(0, 0));
    EXPECT_EQ(optional.accept(), OptionsByGroup()) << "nothing touched, nothing needed";
    // Choosing and releasing an option leaves an empty list under the group's key, so callers can
    // meet both a missing group and an empty one.
    optional.tap(QStringLiteral("punto"), QStringLiteral("hecha"));
    optional.tap(QStringLiteral("punto"), QStringLiteral("hecha"));
    EXPECT_EQ(optional.accept(), (OptionsByGroup{{QStringLiteral("punto"), {}}})) << "emptied, still listed";
}
