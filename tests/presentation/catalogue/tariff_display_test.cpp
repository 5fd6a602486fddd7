/*
 * Checks the order and the wording in which tariffs and their prices reach the screens: Barra,
 * Salón and Terraza first, then the others as stored. The first tests call the formatting
 * functions on tariffs built by hand, kept out of display order on purpose. The fixture then adds
 * a tariff of the owner's to a real store, and one table drives each listing screen's model over
 * it and compares the names that come out. Prices are integer cents throughout, and the expected
 * texts use the Spanish decimal comma.
 */
#include "data/catalogue/catalogue_operations.h"
#include "presentation/catalogue/catalogue_filters.h"
#include "presentation/catalogue/import_page_model.h"
#include "presentation/catalogue/price_option_model.h"
#include "presentation/catalogue/product_form_model.h"
#include "presentation/catalogue/tariff_rule_model.h"
#include "presentation/catalogue/tariffs_page_model.h"
#include "presentation/floor/floor_editor_draft.h"
#include "presentation/main/signed_in_state.h"
#include "presentation/sale/account_options.h"
#include "presentation/sale/sale_model.h"
#include "support/manual_timers.h"

#include <gmock/gmock.h>

using namespace norvan;

namespace {

Json tariff(const char* id, const char* name) {
    return Json{{"id", id}, {"name", name}};
}

// As the store keeps them: terraza, salon, barra first, then the owner's own.
const QList<Json> kStored{tariff("terraza", "Terraza"), tariff("happy", "Happy hour"),
                          tariff("salon", "Salón"), tariff("barra", "Barra"), tariff("t1", "T1")};

// A tariff without a name gives an empty string, so a gap in the data shows up as a failed
// comparison and not as an exception.
QStringList names(const QList<Json>& tariffs) {
    QStringList shown;
    for (const Json& each : tariffs)
        shown << QString::fromStdString(each.value("name", std::string()));
    return shown;
}

} // namespace

TEST(TariffDisplay, ShownAsBarraSalonTerrazaThenTheOthersAsStored) {
    const QStringList expected{QStringLiteral("Barra"), QStringLiteral("Salón"), QStringLiteral("Terraza"),
                               QStringLiteral("Happy hour"), QStringLiteral("T1")};
    EXPECT_EQ(names(tariffsAsShown(kStored)), expected);

    Product beer;
    // Answers with a text that reveals its arguments: the format's id, if there is one, then the
    // first letter of the tariff's id. Format v1 under barra gives «v1b», so a price put beside
    // the wrong tariff is visible in the result.
    const RowPrice initial = [](const QString& id, const std::optional<QString>& format) -> QString {
        return format.value_or(QString()) + id.left(1);
    };
    EXPECT_EQ(catalogueRowPrices(beer, kStored, initial),
              QStringLiteral("Barra b · Salón s · Terraza t · Happy hour h · T1 t"));
    // Sold only as one of its formats, the article's own prices (0,00 €) are never charged: each
    // format's are shown, once when every tariff charges the same.
    beer.details =
        Json{{"formats",
              Json::array({Json{{"id", "v1"}, {"name", "Caña"}}, Json{{"id", "v2"}, {"name", "Jarra"}}})}};
    // Terraza and T1 both start with t, so their texts are equal and they share one entry, placed
    // where Terraza stands. The article without formats above keeps them apart although their
    // texts are equal there too: grouping applies to formats only.
    EXPECT_EQ(catalogueRowPrices(beer, kStored, initial),
              QStringLiteral("Caña: Barra v1b, Salón v1s, Terraza y T1 v1t, Happy hour v1h · "
                             "Jarra: Barra v2b, Salón v2s, Terraza y T1 v2t, Happy hour v2h"));
    EXPECT_EQ(catalogueRowPrices(beer, kStored,
                                 [](const QString&, const std::optional<QString>& format) {
                                     return format == QStringLiteral("v1") ? QStringLiteral("3,00 €")
                                                                           : QStringLiteral("8,00 €");
                                 }),
              QStringLiteral("Caña 3,00 € · Jarra 8,00 €"));
    // Tariffs of one price are named together.
    EXPECT_EQ(catalogueRowPrices(beer, kStored,
                                 [](const QString& id, const std::optional<QString>& format) -> QString {
                                     // Terraza is the only one to differ. The other four form one
                                     // group that takes the place of its first member, Barra,
                                     // which is why Terraza comes last here although it is third
                                     // in display order.
                                     if (id == QLatin1String("terraza"))
                                         return QStringLiteral("—");
                                     return format == QStringLiteral("v1") ? QStringLiteral("4,50 €")
                                                                           : QStringLiteral("3,00 €");
                                 }),
              QStringLiteral("Caña: Barra, Salón, Happy hour y T1 4,50 €, Terraza — · "
                             "Jarra: Barra, Salón, Happy hour y T1 3,00 €, Terraza —"));

    PriceOptionRequest request;
    // Handed over in the store's order, so the model has to do the sorting itself.
    request.tariffs = kStored;
    EXPECT_EQ(PriceOptionModel(request).shownTariffIds(),
              (QStringList{QStringLiteral("barra"), QStringLiteral("salon"), QStringLiteral("terraza"),
                           QStringLiteral("happy"), QStringLiteral("t1")}));
}

TEST(TariffDisplay, AFormatOnlyArticleIsWarnedOfItsFormatsPricesNotItsOwn) {
    const QList<Json> two{tariff("salon", "Salón"), tariff("barra", "Barra")};
    Product vermut;
    // Both own prices are zero, which would raise the notice if they counted; while the article
    // has formats they must be ignored.
    vermut.prices = Json{{"barra", 0}, {"salon", 0}};
    // Replaces the whole details object on each call. Copa costs 3,00 € everywhere, so what
    // changes between calls is the price of Jarra alone.
    const auto formats = [&vermut](Json jarra) {
        vermut.details =
            Json{{"formats",
                  Json::array(
                      {Json{{"id", "c"}, {"name", "Copa"}, {"prices", Json{{"barra", 300}, {"salon", 300}}}},
                       Json{{"id", "j"}, {"name", "Jarra"}, {"prices", jarra}}})}};
    };
    formats(Json{{"barra", 800}, {"salon", 800}});
    EXPECT_EQ(catalogueRowNotice(vermut, two, {}), QString());
    // One zero among four format prices is enough, and the notice has to name exactly that format
    // and that tariff.
    formats(Json{{"barra", 0}, {"salon", 800}});
    EXPECT_EQ(catalogueRowNotice(vermut, two, {}),
              QStringLiteral("Jarra en Barra a 0,00 €: se pedirá el importe al vender"));
    // Without formats the article's own prices are what the sale charges.
    vermut.details = Json::object();
    // The sold-out reason follows the price notice after a separator; the empty reason passed
    // above added nothing. Barra is named before Salón although the list holds them the other way
    // round.
    EXPECT_EQ(catalogueRowNotice(vermut, two, QStringLiteral("sin vermut")),
              QStringLiteral("Barra y Salón a 0,00 €: se pedirá el importe al vender · Agotado: sin vermut"));
}

TEST(TariffDisplay, AnOptionShowsItsSupplementOnceWhenEveryTariffChargesTheSame) {
    const QList<Json> three{tariff("terraza", "Terraza"), tariff("salon", "Salón"), tariff("barra", "Barra")};
    // Equal amounts collapse to one without tariff names, so 50 cents in all three is «+0,50 €».
    // When all are zero nothing is shown, yet a zero beside other amounts is written out as «+0,00
    // €». A negative amount carries its own minus sign in place of the plus.
    const struct {
        Json prices;
        const char* shown;
    } cases[] = {
        {Json::object(), ""},
        {Json{{"barra", 0}, {"salon", 0}, {"terraza", 0}}, ""},
        {Json{{"barra", 50}, {"salon", 50}, {"terraza", 50}}, "+0,50 €"},
        {Json{{"terraza", 70}, {"barra", 50}, {"salon", 60}},
         "Barra +0,50 € · Salón +0,60 € · Terraza +0,70 €"},
        // A tariff the option leaves out charges nothing there.
        {Json{{"barra", 50}, {"salon", 50}}, "Barra +0,50 € · Salón +0,50 € · Terraza +0,00 €"},
        {Json{{"barra", -20}, {"salon", -20}, {"terraza", -20}}, "-0,20 €"},
    };
    for (const auto& each : cases)
        EXPECT_EQ(optionSupplements(Json{{"name", "Queso"}, {"prices", each.prices}}, three),
                  QString::fromUtf8(each.shown))
            << each.prices.dump();
}

namespace {

// The new business's tariffs and one of the owner's own, «T1», read as the store keeps them.
class TariffListsTest : public test::SignedInState {
protected:
    // The base class goes first because it provides the store. T1 is saved before reload() and
    // before the list is read, so that both the signed-in state and `stored` know it.
    void SetUp() override {
        SignedInState::SetUp();
        t1 = CatalogueOperations(*store).saveConfiguration(QStringLiteral("tariff"), QStringLiteral("T1"),
                                                           Json::object());
        reload();
        stored = CatalogueOperations(*store).configurations(QStringLiteral("tariff"));
    }
    // The buttons of the latest prompt. At least one prompt must have been shown before, as last()
    // needs a non-empty list.
    QStringList asked() const { return prompts.asked().last().buttons; }

    QString t1;
    QList<Json> stored;
    test::ManualTimers timers;
};

} // namespace

// Every screen that lists tariffs, or prices per tariff on one row, shows them in one order.
TEST_F(TariffListsTest, EveryListOfTariffsShowsBarraSalonTerrazaThenTheOthers) {
    const QStringList shown{QStringLiteral("Barra"), QStringLiteral("Salón"), QStringLiteral("Terraza"),
                            QStringLiteral("T1")};
    ASSERT_NE(names(stored), shown) << "the store's own order would hide a list left unsorted";
    // Recovers tariff names from a price row by taking the first word of each entry: «Barra +1,00
    // €» gives «Barra». This holds only while the names in the fixture are single words.
    const auto row = [](const QString& text) {
        QStringList tariffs;
        for (const QString& entry : text.split(QStringLiteral(" · ")))
            tariffs.append(entry.section(QLatin1Char(' '), 0, 0));
        return tariffs;
    };
    Json prices = Json::object();
    // The right side is evaluated before the new key is inserted, so the prices are 100, 101, 102
    // and 103. They have to differ, since equal ones would collapse into one amount without names
    // and leave no order to compare.
    for (const Json& tariff : stored)
        prices[tariff["id"].get<std::string>()] = 100 + prices.size();
    // Each entry holds a function, not a finished list, so a screen's model is built only when the
    // loop reaches it. A new screen that lists tariffs needs its own entry here.
    const struct {
        const char* screen;
        std::function<QStringList()> listed;
        QStringList expected;
    } screens[] = {
        {"«Elegir tarifa» on the sale's tariff tile",
         [this] {
             // The answer must be scripted before the action runs. A null one is enough, because
             // only the buttons offered are of interest.
             prompts.script(QVariant());
             test::awaitTask(state->sale().quickTariff());
             // Compares the first four buttons, one for each tariff; whatever the prompt offers
             // after them is left out.
             return asked().mid(0, 4);
         },
         shown},
        {"«Cambiar tarifa» among the account's options",
         [this] {
             prompts.script(QVariant());
             test::awaitTask(state->sale().accounts().orderAction(TabOrder(), QStringLiteral("tariff")));
             return asked();
         },
         shown},
        {"«Tarifa de la zona» and a table's tariff in the floor editor",
         [this] {
             FloorEditorDraft draft(*store, std::nullopt);
             draft.load();
             return names(draft.tariffs());
         },
         shown},
        {"the tariffs page, and the choice of a retired tariff's replacement",
         [this] {
             TariffsPageModel page(*store, {});
             page.load();
             return names(page.tariffs());
         },
         shown},
        {"the bases of a tariff rule",
         [this] {
             // The rule being edited is T1's own, and a tariff cannot be its own base, so three
             // names are expected and not four.
             TariffRuleModel rule(*store, Json{{"id", t1.toStdString()}, {"name", "T1"}}, stored, timers);
             QStringList bases;
             for (const auto& [id, name] : rule.bases())
                 bases.append(name);
             return bases;
         },
         shown.mid(0, 3)},
        {"the import's tariff columns",
         [this] {
             ImportPageModel import(*store, prompts);
             // The columns come from the loaded configuration, so the task has to finish before
             // they are read.
             test::awaitTask(import.loadConfig());
             return names(import.tariffs());
         },
         shown},
        {"the price sheet's rows",
         [this] {
             PriceOptionRequest request;
             request.tariffs = stored;
             PriceOptionModel sheet(request);
             QStringList rows;
             for (const QString& id : sheet.shownTariffIds())
                 rows.append(sheet.tariffName(id));
             return rows;
         },
         shown},
        {"an article's row in the list",
         [&row, &prices, this] {
             Product beer;
             beer.prices = prices;
             // Every price reads the same here, and the row still names each tariff because this
             // article has no formats.
             return row(catalogueRowPrices(beer, stored, [](const QString&, const std::optional<QString>&) {
                 return QStringLiteral("x");
             }));
         },
         shown},
        {"a modifier option's row",
         [this, &row, &prices] {
             return row(optionSupplements(Json{{"prices", prices}}, stored));
         },
         shown},
        {"a variant's row in the article form",
         [this, &row, &prices] {
             ProductFormModel form(prompts, std::nullopt, {}, stored, std::nullopt, {});
             return row(form.variantPrices(Json{{"prices", prices}}));
         },
         shown},
    };
    // Expectations do not stop the loop, so one run reports every screen that is out of order,
    // each by its description.
    for (const auto& each : screens)
        EXPECT_EQ(each.listed(), each.expected) << each.screen;
}
