/*
 * Checks how the prices of an option or format are read, derived and written back as JSON for each
 * tariff. A request carries the listed tariffs, the stored option (or none for a new one) and
 * switches for rules and formats. The model built from it takes typed text, and result() yields
 * the JSON to store, or nothing while a field is refused. A tariff with a rule follows its base
 * tariff until it is marked own.
 */
#include "presentation/catalogue/price_option_model.h"

#include <gmock/gmock.h>

using namespace norvan;

namespace {

const Json kBarra = {{"id", "barra"}, {"name", "Barra"}};
// Terraza = Barra + 0,20 €, formats included; Salón = Barra + 10 %, formats left out.
const Json kTerraza = {{"id", "terraza"}, {"name", "Terraza"}, {"rule", {{"base", "barra"}, {"cents", 20}}}};
// Basis points are hundredths of a percent: 1000 of them on a base of 300 cents add 30 and give
// 330.
const Json kSalon = {{"id", "salon"},
                     {"name", "Salón"},
                     {"rule", {{"base", "barra"}, {"basisPoints", 1000}, {"formats", false}}}};

// An empty option opens a new one. With useRules off, tariffs that have a rule take typed prices
// like the rest.
PriceOptionRequest request(std::optional<Json> option, bool useRules = true, bool forFormat = false) {
    PriceOptionRequest request;
    request.title = QStringLiteral("Formato");
    request.tariffs = {kBarra, kTerraza, kSalon};
    request.option = std::move(option);
    request.useRules = useRules;
    request.forFormat = forFormat;
    return request;
}

} // namespace

TEST(PriceOptionModel, ReadsAmountsAndNamesAsTheFieldsShowThem) {
    struct Case {
        const char* typed;
        std::optional<qint64> cents;
    };
    // Comma and dot both serve as the decimal mark, and a single decimal counts as tenths: 12,5 is
    // 12,50 €, so 1250 cents. Refused are a thousands separator, a third decimal, eight whole
    // digits and an empty field.
    const std::vector<Case> cases{
        {"12,5", 1250},   {"12.50", 1250}, {"7", 700},       {"€ 3,20", 320},
        {"1.234,50", {}}, {"12,505", {}},  {"12345678", {}}, {"", {}},
    };
    for (const Case& each : cases) {
        PriceOptionModel model(request(Json{{"name", " Caña "}}, false));
        model.setPriceText(QStringLiteral("barra"), QString::fromUtf8(each.typed));
        const std::optional<Json> result = model.result();
        SCOPED_TRACE(each.typed);
        if (!each.cents) {
            EXPECT_EQ(model.priceError(QStringLiteral("barra")), QStringLiteral("Importe no válido."));
            EXPECT_FALSE(result);
            continue;
        }
        // Stops the test before an empty optional would be dereferenced below.
        ASSERT_TRUE(result);
        EXPECT_EQ((*result)["prices"]["barra"], *each.cents);
        EXPECT_EQ((*result)["name"], "Caña");
    }
    PriceOptionModel blank(request(Json{{"name", "   "}}, false));
    EXPECT_EQ(blank.nameError(), QStringLiteral("Completa el nombre."));
    EXPECT_FALSE(blank.result());
}

TEST(PriceOptionModel, ANewOptionGetsAFreshIdEachTimeAndAnEditedOneKeepsItsOwn) {
    PriceOptionModel fresh(request(std::nullopt, false));
    fresh.setName(QStringLiteral("Queso"));
    // Without a stored id, result() makes a new one on each call, so code that needs one lasting
    // id must call it once and keep what it returns.
    const Json first = *fresh.result();
    const Json second = *fresh.result();
    EXPECT_NE(first["id"], second["id"]);
    EXPECT_EQ(first["id"].get<std::string>().size(), 36u);
    EXPECT_FALSE(first.contains("ownPrices")); // no rules, no own marks
    // A new option gets a price for each listed tariff, zero where nothing was typed; a stored
    // option leaves out a tariff it had no price for.
    EXPECT_EQ(first["prices"], (Json{{"barra", 0}, {"terraza", 0}, {"salon", 0}}));

    PriceOptionModel edited(request(Json{{"id", "opt-1"}, {"name", "Queso"}, {"extra", 3}}, false));
    const Json result = *edited.result();
    EXPECT_EQ(result["id"], "opt-1");
    EXPECT_EQ(result["extra"], 3);
}

TEST(PriceOptionModel, DerivedRowsFollowTheBaseAndOwnPricesStartFromThem) {
    // The stored 999 for Terraza is disregarded because the option has no own mark for it: the row
    // shows 200 + 20 = 220 cents.
    PriceOptionModel model(request(Json{{"name", "Caña"}, {"prices", {{"barra", 200}, {"terraza", 999}}}}));
    const QString terraza = QStringLiteral("terraza");
    EXPECT_EQ(model.row(terraza), PriceOptionModel::Row::ruled);
    EXPECT_EQ(model.label(terraza), QStringLiteral("Terraza · por regla"));
    EXPECT_EQ(model.ruleLine(terraza), QStringLiteral("Barra + 0,20 €"));
    EXPECT_EQ(model.ruledText(terraza), QStringLiteral("2,20 €"));
    model.setPriceText(QStringLiteral("barra"), QStringLiteral("3"));
    EXPECT_EQ(model.ruledText(QStringLiteral("salon")), QStringLiteral("3,30 €"));

    // An invalid base blanks its derived rows and stops the save until it is mended.
    model.setPriceText(QStringLiteral("barra"), QStringLiteral("3,,"));
    EXPECT_EQ(model.ruledText(terraza), QStringLiteral("—"));
    EXPECT_FALSE(model.result());
    model.setPriceText(QStringLiteral("barra"), QStringLiteral("3"));

    // Marking a row own fills its field with the derived figure, here 300 + 20 = 320 cents, which
    // can then be edited apart from the rule.
    model.setOwn(terraza, true);
    EXPECT_EQ(model.row(terraza), PriceOptionModel::Row::own);
    EXPECT_EQ(model.priceText(terraza), QStringLiteral("3,20"));
    EXPECT_EQ(model.ruleLine(terraza), QStringLiteral("Regla de la tarifa: Barra + 0,20 €"));
    model.setPriceText(terraza, QStringLiteral("4"));
    // Taking the mark away drops the typed 4, so the next marking gives 500 + 20 = 520 and not
    // 400.
    model.setOwn(terraza, false);
    model.setPriceText(QStringLiteral("barra"), QStringLiteral("5"));
    model.setOwn(terraza, true); // copied again, from the new base
    EXPECT_EQ(model.priceText(terraza), QStringLiteral("5,20"));
    model.setPriceText(terraza, QStringLiteral("6"));

    const Json result = *model.result();
    // Salón still follows its rule, 500 + 50 = 550, and Terraza stores the typed 600. Derived
    // figures are written out too, but ownPrices lists just the own row.
    EXPECT_EQ(result["prices"], (Json{{"barra", 500}, {"terraza", 600}, {"salon", 550}}));
    EXPECT_EQ(result["ownPrices"], Json::array({"terraza"}));
}

TEST(PriceOptionModel, AFormatDropsOwnMarksOfRulesThatSkipFormatsAndKeepsWhatIsNotListed) {
    const Json format = {{"name", "Doble"},
                         {"prices", {{"barra", 300}, {"salon", 410}, {"happy", 150}}},
                         {"ownPrices", {"salon", "happy"}}};
    // Salón's row is plain here: it keeps its 410, and its own mark goes because there is no rule
    // left to override. The request does not list the tariff happy, so its price and mark pass
    // through. Terraza had no price and gets 300 + 20 = 320.
    PriceOptionModel model(request(format, true, true));
    EXPECT_EQ(model.row(QStringLiteral("salon")), PriceOptionModel::Row::plain);
    EXPECT_EQ(model.priceText(QStringLiteral("salon")), QStringLiteral("4,10"));
    const Json result = *model.result();
    EXPECT_EQ(result["prices"], (Json{{"barra", 300}, {"salon", 410}, {"happy", 150}, {"terraza", 320}}));
    EXPECT_EQ(result["ownPrices"], Json::array({"happy"}));
}

TEST(PriceOptionModel, ADerivedRowWithoutABasePriceStoresItsOwnFieldOrNothing) {
    PriceOptionRequest unlisted = request(Json{{"name", "Vino"}, {"prices", {{"terraza", 450}}}});
    // With Barra neither listed nor priced, the rule has nothing to start from: the row shows a
    // dash, and result() falls back on the stored 450.
    unlisted.tariffs = {kTerraza};
    PriceOptionModel model(unlisted);
    EXPECT_EQ(model.ruledText(QStringLiteral("terraza")), QStringLiteral("—"));
    EXPECT_EQ((*model.result())["prices"]["terraza"], 450);

    // The base not listed: its stored price still derives.
    unlisted.option = Json{{"name", "Vino"}, {"prices", {{"barra", 300}}}};
    EXPECT_EQ(PriceOptionModel(unlisted).ruledText(QStringLiteral("terraza")), QStringLiteral("3,20 €"));
}

TEST(PriceOptionModel, AStoredOptionKeepsATariffItHadNoPriceForAbsentAndSaysWhichFiguresAreItsOwn) {
    const Json stored = {{"id", "opt-1"}, {"name", "Queso"}, {"prices", {{"barra", 100}, {"salon", 120}}}};
    PriceOptionModel renamed(request(stored, false));
    const QString barra = QStringLiteral("barra");
    const QString terraza = QStringLiteral("terraza");
    // The missing Terraza price must not be filled in on opening, or the option would count as
    // changed before any edit.
    EXPECT_FALSE(renamed.changed());
    EXPECT_EQ(renamed.keptName(), QStringLiteral("Queso"));
    EXPECT_EQ(renamed.label(barra), QStringLiteral("Barra · propio · € con IVA"));
    EXPECT_EQ(renamed.label(terraza), QStringLiteral("Terraza · sin precio"));
    EXPECT_EQ(renamed.priceText(terraza), QString());
    renamed.setName(QStringLiteral("Queso curado"));
    EXPECT_TRUE(renamed.changed());
    EXPECT_EQ((*renamed.result())["prices"], (Json{{"barra", 100}, {"salon", 120}}));

    // Raising Barra: Salón keeps its own figure and says so; the absent tariff follows what is typed.
    PriceOptionModel raised(request(stored, false));
    // Barra goes from the stored 100 to 150 cents, which takes "propio" off its label; Terraza,
    // which had no price, is then written with the same 150.
    raised.setPriceText(barra, QStringLiteral("1,50"));
    EXPECT_EQ(raised.label(barra), QStringLiteral("Barra · € con IVA"));
    EXPECT_EQ(raised.label(QStringLiteral("salon")), QStringLiteral("Salón · propio · € con IVA"));
    EXPECT_EQ(raised.label(terraza), QStringLiteral("Terraza · igual que Barra"));
    EXPECT_EQ((*raised.result())["prices"], (Json{{"barra", 150}, {"salon", 120}, {"terraza", 150}}));
    raised.setPriceText(terraza, QString()); // emptied again: absent again
    EXPECT_EQ((*raised.result())["prices"], (Json{{"barra", 150}, {"salon", 120}}));
    // A stored price emptied is still refused: the sheet never drops one.
    raised.setPriceText(QStringLiteral("salon"), QString());
    EXPECT_EQ(raised.priceError(QStringLiteral("salon")), QStringLiteral("Importe no válido."));

    // A derived row with no base and nothing stored stays absent too.
    PriceOptionRequest ruled = request(Json{{"name", "Vino"}, {"prices", {{"salon", 300}}}});
    // Both listed tariffs derive from Barra, which has no price here. Salón falls back on its
    // stored 300; Terraza has no figure at all, so no key is written for it.
    ruled.tariffs = {kTerraza, kSalon};
    EXPECT_EQ((*PriceOptionModel(ruled).result())["prices"], (Json{{"salon", 300}}));
}

TEST(PriceOptionModel, OnlyWhatDiffersFromTheOpenedOptionCountsAsAChange) {
    // The comparison goes by value and not by text or number of edits: 1,00 typed after 2 is 100
    // cents again, equal to the opened price.
    PriceOptionModel model(request(Json{{"name", "Queso"}, {"prices", {{"barra", 100}}}}));
    model.setAllergen(QStringLiteral("Lácteos"), true);
    EXPECT_TRUE(model.changed());
    model.setAllergen(QStringLiteral("Lácteos"), false);
    model.setPriceText(QStringLiteral("barra"), QStringLiteral("2"));
    model.setPriceText(QStringLiteral("barra"), QStringLiteral("1,00"));
    EXPECT_FALSE(model.changed()) << "back as it was";
    EXPECT_EQ(model.keptName(), std::nullopt) << "no id: a new option";
    // The mark alone is a change, even with no other figure typed.
    model.setOwn(QStringLiteral("terraza"), true);
    EXPECT_TRUE(model.changed());

    // Where the name is not asked, an empty one is not refused.
    PriceOptionRequest prices = request(Json{{"name", ""}, {"prices", {{"barra", 100}}}}, false);
    prices.askName = false;
    EXPECT_TRUE(PriceOptionModel(prices).result());
}
