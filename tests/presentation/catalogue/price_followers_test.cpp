/*
 * Checks what happens to the tariffs left untouched when a price is typed in the shared price
 * sheet, whichever dialog opened it. A dialog model starts a task that stops at the sheet's
 * prompt; the test builds the sheet from that request, types, answers with its result as JSON, and
 * lets the task finish. Fields without a price follow the first one typed, rules derive theirs,
 * and a happy-hour band stores just what was typed. Later tests follow such prices through saving
 * to the amount charged at a given hour and in a real sale.
 */
#include "data/catalogue/catalogue_operations.h"
#include "data/catalogue/tariff_rule_operations.h"
#include "domain/json_fields.h"
#include "presentation/catalogue/config_dialog_model.h"
#include "presentation/catalogue/happy_hour_model.h"
#include "presentation/catalogue/price_option_model.h"
#include "presentation/catalogue/product_details_model.h"
#include "presentation/prompts/product_options_model.h"
#include "presentation/prompts/scripted_prompts.h"
#include "presentation/sale/sale_flows_fixture.h"
#include "support/eventually.h"

using namespace norvan;

namespace {

// Barra, Salón, Terraza, a plain tariff «T1» and «Happy» = Barra + 10 %, over an article priced at
// the first three only (T1 and Happy came after it).
class PriceFollowersTest : public test::SaleFlowsFixture {
protected:
    void SetUp() override {
        SaleFlowsFixture::SetUp();
        CatalogueOperations catalogue(*store);
        // The article is saved before the two extra tariffs exist, so it has no price under their
        // identifiers; those are the fields with nothing behind them that the tests need.
        family = catalogue.saveCatalogueFamily(QStringLiteral("Copas"), QStringLiteral("barra"), 0);
        gin = catalogue.saveCatalogueProduct(family, QStringLiteral("Ginebra"),
                                             Json{{"barra", 500}, {"salon", 550}, {"terraza", 600}}, 21);
        t1 = catalogue.saveConfiguration(QStringLiteral("tariff"), QStringLiteral("T1"), Json::object());
        happy =
            catalogue.saveConfiguration(QStringLiteral("tariff"), QStringLiteral("Happy"), Json::object());
        TariffRule rule;
        rule.base = QStringLiteral("barra");
        // Basis points are hundredths of a percent, so 1000 turns a Barra price of 100 cents into
        // 110.
        rule.basisPoints = 1000;
        TariffRuleOperations(*store).saveTariffRule(happy, rule, QStringLiteral("op-rule"), false);
    }
    // Reads the store again on each call, so a caller sees the latest save. An unknown identifier
    // gives a default product.
    Product stored(const QString& id) {
        for (const Product& product : CatalogueOperations(*store).products())
            if (product.id == id)
                return product;
        return {};
    }
    // Waits for the price sheet a caller opened, types into it in order, and saves it.
    void typeInSheet(QCoro::Task<void> opening, const QList<std::pair<QString, QString>>& typed) {
        // The task has to be suspended at the sheet already. If it is not, the assertion leaves
        // this helper only, and the calling test goes on with its remaining checks.
        ASSERT_TRUE(prompts.waiting());
        PriceOptionModel sheet(prompts.priceOptions().last());
        // New options and formats open without a name, so one is filled in here; a stored option
        // keeps its own. The name shows up again in the last test, where the option is read as
        // Queso.
        if (sheet.name().trimmed().isEmpty())
            sheet.setName(QStringLiteral("Queso"));
        // The order of typing matters, since the first field typed is the one the untouched fields
        // follow.
        for (const auto& [tariff, text] : typed)
            sheet.setPriceText(tariff, text);
        prompts.answer(compactJson(*sheet.result()));
        test::awaitTask(std::move(opening));
    }
    // The expected map, with T1 and Happy under their stored ids.
    Json prices(qint64 barra, qint64 salon, qint64 terraza, qint64 t1Cents, qint64 happyCents) const {
        return Json{{"barra", barra},
                    {"salon", salon},
                    {"terraza", terraza},
                    {t1.toStdString(), t1Cents},
                    {happy.toStdString(), happyCents}};
    }

    QString family;
    QString gin;
    QString t1;
    QString happy;
};

// Keeps the listed tariffs and drops other keys. A listed tariff without a price stays absent
// instead of becoming zero, so the comparison can still tell that a band left it out.
Json only(const Json& prices, const QStringList& keys) {
    Json kept = Json::object();
    for (const QString& key : keys)
        if (prices.contains(key.toStdString()))
            kept[key.toStdString()] = prices[key.toStdString()];
    return kept;
}

} // namespace

// Each caller of the price sheet: a field with nothing behind it takes the first price typed until
// it is typed itself; a price already there stays; a tariff rule keeps deriving.
TEST_F(PriceFollowersTest, AnUntouchedTariffTakesTheFirstPriceTypedInEveryUse) {
    const QList<std::pair<QString, QString>> once{{QStringLiteral("barra"), QStringLiteral("1")}};
    const QList<std::pair<QString, QString>> twice{{QStringLiteral("barra"), QStringLiteral("1")},
                                                   {QStringLiteral("salon"), QStringLiteral("2")},
                                                   {QStringLiteral("barra"), QStringLiteral("3")}};
    // This option has prices for three tariffs and none for T1 and Happy, so both kinds of field
    // appear in one sheet.
    const Json storedOption{
        {"id", "o1"}, {"name", "Queso"}, {"prices", {{"barra", 50}, {"salon", 50}, {"terraza", 50}}}};
    // Each case opens its caller afresh, so what one saved is not behind the next.
    struct Callers {
        ConfigDialogModel group;
        ProductDetailsModel details;
    };
    // One way into the sheet: how to open it, where to read the saved prices afterwards, and what
    // they should be after each of the two typings.
    struct Use {
        const char* name;
        std::function<QCoro::Task<void>(Callers&)> open;
        std::function<Json(Callers&)> saved;
        Json typedOnce;
        Json typedTwice;
    };
    const auto lastOption = [](Callers& at) { return at.group.options().last().value("prices", Json()); };
    // Take the new format typed twice: Barra 1 sets the untouched fields to 100, Salón 2 takes
    // Salón out of the followers, and Barra 3 moves the rest to 300, with Happy at 300 + 10 % =
    // 330. For the article's prices, Terraza stays at 600 because it already had a price. Where
    // rules are not used, Happy follows like a plain tariff and ends at 300.
    const std::vector<Use> uses{
        {"a new modifier option (no rules)", [](Callers& at) { return at.group.editOption(std::nullopt); },
         lastOption, prices(100, 100, 100, 100, 100), prices(300, 200, 300, 300, 300)},
        {"a stored modifier option",
         [storedOption](Callers& at) { return at.group.editOption(storedOption); }, lastOption,
         prices(100, 50, 50, 100, 100), prices(300, 200, 50, 300, 300)},
        {"a new format", [](Callers& at) { return at.details.editFormat(std::nullopt); },
         [](Callers& at) { return at.details.formats().last().value("prices", Json()); },
         prices(100, 100, 100, 100, 110), prices(300, 200, 300, 300, 330)},
        {"the article's prices", [](Callers& at) { return at.details.editPrices(); },
         [](Callers& at) { return at.details.productPrices(); }, prices(100, 550, 600, 100, 110),
         prices(300, 200, 600, 300, 330)},
        // A band prices what is typed and nothing more: the rest keep their normal prices.
        {"a happy-hour band (no rules)", [](Callers& at) { return at.details.happyHour(std::nullopt); },
         [](Callers& at) { return at.details.bands().last().value("prices", Json()); }, Json{{"barra", 100}},
         Json{{"barra", 300}, {"salon", 200}}},
    };
    const QStringList ids{QStringLiteral("barra"), QStringLiteral("salon"), QStringLiteral("terraza"), t1,
                          happy};
    for (const Use& use : uses) {
        for (const auto& [typed, expected] :
             {std::pair(once, use.typedOnce), std::pair(twice, use.typedTwice)}) {
            SCOPED_TRACE(std::string(use.name) + (typed.size() == 1 ? ", typed once" : ", typed twice"));
            Callers at{ConfigDialogModel(*store, prompts, QStringLiteral("modifier"), std::nullopt),
                       ProductDetailsModel(*store, prompts, stored(gin))};
            at.group.load();
            at.details.load();
            // Takes the place of the band dialog. It opens the price sheet at once and waits
            // there, so the helper finds a prompt to answer just as with the other callers, and
            // then returns the saved band.
            at.details.setBandEditor([this](HappyHourRequest request) -> QCoro::Task<std::optional<Json>> {
                HappyHourModel band(prompts, std::move(request));
                co_await band.editPrices();
                const std::optional<Json> saved = band.save();
                co_return saved;
            });
            typeInSheet(use.open(at), typed);
            EXPECT_EQ(only(use.saved(at), ids), expected);
        }
    }
}

TEST_F(PriceFollowersTest, TheSheetSaysWhichTariffAFieldFollowsUntilItIsTyped) {
    // The request carries tariffs but no prices, so at first no field has anything to follow and
    // each label is the plain one.
    PriceOptionRequest request;
    request.tariffs = CatalogueOperations(*store).configurations(QStringLiteral("tariff"));
    request.useRules = true;
    PriceOptionModel sheet(request);
    const QString salon = QStringLiteral("salon");
    EXPECT_EQ(sheet.label(salon), QStringLiteral("Salón · € con IVA"));
    sheet.setPriceText(QStringLiteral("barra"), QStringLiteral("1,5"));
    EXPECT_EQ(sheet.label(salon), QStringLiteral("Salón · igual que Barra"));
    // A follower shows the text as it was typed, not a reformatted amount. Happy is computed
    // instead: 150 cents plus 10 % is 165.
    EXPECT_EQ(sheet.priceText(salon), QStringLiteral("1,5"));
    EXPECT_EQ(sheet.label(happy), QStringLiteral("Happy · por regla"));
    EXPECT_EQ(sheet.ruledText(happy), QStringLiteral("1,65 €"));
    // Typing in a follower ends its following, and its label returns to the plain form. Terraza
    // has not been typed and goes on following Barra.
    sheet.setPriceText(salon, QStringLiteral("2"));
    EXPECT_EQ(sheet.label(salon), QStringLiteral("Salón · € con IVA"));
    EXPECT_EQ(sheet.label(QStringLiteral("terraza")), QStringLiteral("Terraza · igual que Barra"));
}

// A band with Barra alone typed: inside it Salón and Terraza pay their normal prices as they are at
// the sale, also after the article's prices change, never a price frozen when the band was made.
TEST_F(PriceFollowersTest, ABandLeavesEveryTariffNotTypedInItAtItsCurrentNormalPrice) {
    // A Friday at 18:00, inside the band's hours as the sheet proposes them (17:00–19:00, L to V).
    const auto now = std::make_shared<QDateTime>(QDate(2026, 3, 13), QTime(18, 0));
    // The clock is shared by pointer, so changing its value later in the test moves the store's
    // time without setting a new source.
    store->setTimeSource([now] { return *now; });
    // Reads the product afresh and asks for its price at the store's current time, so each call
    // reflects both the latest save and the clock.
    const auto charged = [this] {
        QList<qint64> prices;
        for (const char* tariff : {"barra", "salon", "terraza"})
            prices.append(
                CatalogueOperations(*store).cataloguePrice(stored(gin), QString::fromLatin1(tariff)));
        return prices;
    };
    ProductDetailsModel details(*store, prompts, stored(gin));
    details.load();
    details.setBandEditor([this](HappyHourRequest request) -> QCoro::Task<std::optional<Json>> {
        HappyHourModel band(prompts, std::move(request));
        co_await band.editPrices();
        const std::optional<Json> saved = band.save();
        co_return saved;
    });
    QCoro::Task<void> adding = details.happyHour(std::nullopt);
    ASSERT_TRUE(prompts.waiting());
    PriceOptionModel sheet(prompts.priceOptions().last());
    sheet.setPriceText(QStringLiteral("barra"), QStringLiteral("2,00"));
    // In a band an untouched field does not follow Barra: it is labelled as keeping its normal
    // price, and that price, 5,50, is shown beside it.
    EXPECT_EQ(sheet.label(QStringLiteral("salon")), QStringLiteral("Salón · precio normal"));
    EXPECT_EQ(sheet.normalText(QStringLiteral("salon")), QStringLiteral("5,50 €"));
    prompts.answer(compactJson(*sheet.result()));
    test::awaitTask(std::move(adding));
    // Until this save the band exists only in the details model; prices are charged from the
    // stored product.
    ASSERT_TRUE(test::awaitTask(details.save()));
    // Barra is the only key stored. A copy of 550 or 600 here would keep Salón or Terraza at the
    // old price after the article changes.
    EXPECT_EQ(stored(gin).details.at("happyHours").at(0).at("prices"), Json({{"barra", 200}}));
    EXPECT_EQ(
        details.bandTitle(details.bands().last()),
        QStringLiteral("17:00–19:00 · L M X J V\nBarra 2,00 € · Salón, Terraza, Happy y T1 a precio normal"));
    EXPECT_EQ(charged(), (QList<qint64>{200, 550, 600}));

    // Salón raised to 6,50 and Terraza lowered to 4,00 in the article's prices.
    ProductDetailsModel prices(*store, prompts, stored(gin));
    // A new model over the product just stored, so that saving the new prices keeps the band with
    // them.
    prices.load();
    typeInSheet(prices.editPrices(), {{QStringLiteral("salon"), QStringLiteral("6,50")},
                                      {QStringLiteral("terraza"), QStringLiteral("4,00")}});
    ASSERT_TRUE(test::awaitTask(prices.save()));
    // Still inside the band: Barra pays the band's 200, while the other two already pay their new
    // normal prices, 650 and 400.
    EXPECT_EQ(charged(), (QList<qint64>{200, 650, 400}));
    *now = QDateTime(QDate(2026, 3, 13), QTime(19, 0));
    // The end of the band is exclusive: at 19:00 sharp Barra is back at 500.
    EXPECT_EQ(charged(), (QList<qint64>{500, 650, 400}));
}

// An option priced once, in Barra, charges the same supplement on a table in Salón.
TEST_F(PriceFollowersTest, AnOptionPricedOnlyInBarraChargesItsSupplementOnATableInSalon) {
    ConfigDialogModel group(*store, prompts, QStringLiteral("modifier"), std::nullopt);
    group.load();
    group.name = QStringLiteral("Extras");
    typeInSheet(group.editOption(std::nullopt), {{QStringLiteral("barra"), QStringLiteral("1,00")}});
    ASSERT_TRUE(test::awaitTask(group.save()));
    // The identifier is looked up by the group's name in the stored configurations, and both the
    // product and the scripted answer below need it.
    QString groupId;
    for (const Json& each : CatalogueOperations(*store).configurations(QStringLiteral("modifier")))
        if (jsonTextForm(each.value("name", Json())) == QStringLiteral("Extras"))
            groupId = jsonTextForm(each.value("id", Json()));
    const QString optionId = jsonTextForm(group.options().first().value("id", Json()));
    // The product is linked to the group through its details, which is what makes the sale ask for
    // options when it is added.
    CatalogueProductSave withGroup;
    withGroup.details = Json{{"groups", {groupId.toStdString()}}, {"destinations", {"barra"}}};
    const QString dish = CatalogueOperations(*store).saveCatalogueProduct(
        family, QStringLiteral("Bocadillo"), Json{{"barra", 400}, {"salon", 450}, {"terraza", 500}}, 10,
        withGroup);
    // Two open accounts: one at a table with the Salón tariff, and one with no tariff given, which
    // the sale is expected to treat as Barra.
    seed(db(), test::OrderSeed{.id = QStringLiteral("mesa"),
                               .employeeId = owner.id,
                               .label = QStringLiteral("M1"),
                               .tariff = QStringLiteral("salon")});
    sql::exec(db(), "UPDATE orders SET tableId = ? WHERE id = 'mesa'", tableId(QStringLiteral("M1")));
    seed(db(), test::OrderSeed{.id = QStringLiteral("bar"), .employeeId = owner.id});
    // The orders and the table link were written straight to the database, so the state has to
    // read them before it can open the accounts.
    reload();

    const struct {
        const char* account;
        const char* tariff;
        qint64 dish;
    } cases[] = {{"mesa", "salon", 450}, {"bar", "barra", 400}};
    for (const auto& each : cases) {
        SCOPED_TRACE(each.account);
        const QString account = QString::fromUtf8(each.account);
        state->openSale(account);
        // The chosen option is queued before the product is added, because adding it opens the
        // options prompt.
        prompts.script(QVariant::fromValue(OptionsByGroup{{groupId, {optionId}}}));
        test::awaitTask(state->sale().addProduct(stored(dish)));
        const ProductOptionsRequest asked = prompts.optionRequests().last();
        EXPECT_EQ(asked.tariffId, QString::fromUtf8(each.tariff));
        const ProductOptionsModel shown(asked);
        ASSERT_EQ(shown.groups().size(), 1);
        EXPECT_EQ(ProductOptionsModel::optionText(shown.groups().first().options.first()),
                  QStringLiteral("Queso · +1,00 €"));
        const auto charged = [this, &account] {
            return sql::integer(db(), "SELECT unitCents FROM lines WHERE orderId = ?", account);
        };
        // The order line may reach the database after the task has ended, so the test waits until
        // a row can be read before comparing.
        ASSERT_EVENTUALLY(charged().has_value());
        // The supplement is 100 on both accounts: 450 + 100 = 550 at the table and 400 + 100 = 500
        // at the bar.
        EXPECT_EQ(*charged(), each.dish + 100);
    }
}
