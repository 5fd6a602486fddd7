/*
 * Tests the model behind the happy hour sheet: the hours typed, the days chosen and the prices set
 * in a second dialog, which together decide whether a band is returned or refused. Prices take a
 * round trip: the model sends a request through the prompts, a price model built from that request
 * takes the typing, and its result goes back as the answer. The band keeps only the prices that
 * were typed, and the normal price is worked out just to be shown. The text that sums up a band is
 * checked on its own.
 */
#include "presentation/catalogue/happy_hour_model.h"
#include "presentation/catalogue/price_option_model.h"
#include "presentation/prompts/scripted_prompts.h"
#include "support/await_task.h"

#include <gtest/gtest.h>

using namespace norvan;

namespace {

const QString kBadStart = QStringLiteral("«Desde» no es una hora: escribe HH:mm, por ejemplo 18:00.");
const QString kBadEnd = QStringLiteral("«Hasta» no es una hora: escribe HH:mm, por ejemplo 20:00.");
const QString kEndFirst = QStringLiteral("«Hasta» debe ser más tarde que «Desde», el mismo día.");

// Barra and Salón priced, Terraza derived from Salón plus 20 cents.
QList<Json> bandTariffs() {
    return {Json{{"id", "barra"}, {"name", "Barra"}}, Json{{"id", "salon"}, {"name", "Salón"}},
            Json{{"id", "terraza"}, {"name", "Terraza"}, {"rule", {{"base", "salon"}, {"cents", 20}}}}};
}

HappyHourRequest bandRequest(std::optional<Json> band = std::nullopt) {
    HappyHourRequest request;
    request.tariffs = bandTariffs();
    request.band = std::move(band);
    // The stored 999 for Terraza is out of step with its rule, which gives 250 + 20 = 270, so a
    // test can tell which of the two was used.
    request.productPrices = Json{{"barra", 200}, {"salon", 250}, {"terraza", 999}};
    // The format lists Terraza among its own prices, so its 480 must hold against the 470 that the
    // rule over Salón would give.
    request.formats = {Json{{"id", "doble"},
                            {"name", "Doble"},
                            {"prices", {{"barra", 400}, {"salon", 450}, {"terraza", 480}}},
                            {"ownPrices", {"terraza"}}}};
    return request;
}

// Opens the band's price dialog, types into it as a person would, and accepts it.
void typeBandPrices(ScriptedPrompts& prompts, HappyHourModel& model, const QMap<QString, QString>& typed) {
    // The task pauses at the price dialog, which lets the helper read the request and answer it
    // before the task is awaited to its end.
    auto editing = model.editPrices();
    ASSERT_TRUE(prompts.waiting());
    PriceOptionModel dialog(prompts.priceOptions().last());
    for (auto field = typed.cbegin(); field != typed.cend(); ++field)
        dialog.setPriceText(field.key(), field.value());
    // The result is read without a check, so callers must type only texts that the dialog accepts.
    prompts.answer(compactJson(*dialog.result()));
    test::awaitTask(std::move(editing));
}

} // namespace

TEST(HappyHourModelTest, TimesDaysAndPricesDecideWhetherTheBandIsTaken) {
    ScriptedPrompts prompts;
    HappyHourModel fresh(prompts, bandRequest());
    EXPECT_EQ(std::tuple(fresh.formatId, fresh.start, fresh.end, fresh.days()),
              std::tuple(std::optional<QString>(), QStringLiteral("17:00"), QStringLiteral("19:00"),
                         QList<int>{1, 2, 3, 4, 5}));
    // The default hours and days are valid by themselves, so the missing prices are the only
    // reason for this refusal.
    EXPECT_EQ(fresh.save(), std::nullopt); // no prices set yet
    EXPECT_EQ(fresh.error(),
              QStringLiteral("Pon los precios de la franja en «Configurar precios de la franja»."));
    EXPECT_EQ(fresh.errorField(), QStringLiteral("band-prices"));

    // Each refusal names the field at fault.
    struct Case {
        const char* start;
        const char* end;
        std::optional<int> from; // none: refused
        QString error{};
        const char* field = "";
    };
    // "7:5" is read as 7 × 60 + 5 = 425 minutes. Seconds, a dot, 25:00 and 17:60 are not taken as
    // hours, and neither is 24:00, so the latest end is 23:59. An end equal to the start, or past
    // midnight as in 22:00 to 02:00, is refused at the end field.
    const Case cases[] = {{"7:5", "19:00", 425},
                          {"17.00", "19:00", {}, kBadStart, "band-start"},
                          {"17:00:00", "19:00", {}, kBadStart, "band-start"},
                          {"25:00", "19:00", {}, kBadStart, "band-start"},
                          {"17:60", "19:00", {}, kBadStart, "band-start"},
                          {"17:00", "24:00", {}, kBadEnd, "band-end"},
                          {"17:00", "17:00", {}, kEndFirst, "band-end"},
                          {"22:00", "02:00", {}, kEndFirst, "band-end"},
                          {"00:00", "23:59", 0}};
    for (const Case& each : cases) {
        // The stored band is valid before its hours are replaced, so a refusal can come only from
        // the hours typed.
        HappyHourModel model(
            prompts, bandRequest(Json{{"start", 0}, {"end", 60}, {"days", {1}}, {"prices", {{"barra", 1}}}}));
        model.start = QString::fromUtf8(each.start);
        model.end = QString::fromUtf8(each.end);
        const std::optional<Json> band = model.save();
        EXPECT_EQ(band ? std::optional<int>((*band)["start"].get<int>()) : std::nullopt, each.from)
            << each.start << "–" << each.end;
        // A band that is taken leaves no error and an empty field name.
        EXPECT_EQ(model.error(), band ? std::nullopt : std::optional(each.error)) << each.start;
        EXPECT_EQ(model.errorField(), QString::fromLatin1(each.field)) << each.start;
    }

    HappyHourModel days(prompts, bandRequest(Json{{"formatId", "gone"},
                                                  {"start", 1020},
                                                  {"end", 1140},
                                                  {"days", {1, 2, 3, 4, 5}},
                                                  {"prices", {{"barra", 100}}}}));
    // Days are kept in the order they were chosen, not sorted: 6 is added at the end, and 1 taken
    // out and chosen again ends up after 5.
    days.setDay(6, true);
    EXPECT_EQ((*days.save())["days"], Json({1, 2, 3, 4, 5, 6}));
    days.setDay(6, false);
    days.setDay(1, false);
    days.setDay(1, true);
    const Json band = *days.save();
    EXPECT_EQ(band["days"], Json({2, 3, 4, 5, 1}));
    EXPECT_EQ(band["formatId"], "gone"); // an unknown format is kept
    // By now 6 and 7 are not chosen; taking out a day that is not there does nothing.
    for (int day = 1; day <= 7; ++day)
        days.setDay(day, false);
    EXPECT_EQ(days.save(), std::nullopt);
    EXPECT_EQ(days.error(), QStringLiteral("Elige al menos un día de la franja."));
    EXPECT_EQ(days.errorField(), QStringLiteral("band-days"));
}

TEST(HappyHourModelTest, ABandReadsAsItsHoursAndDays) {
    const auto band = [](qint64 start, qint64 end, const Json& days) {
        return Json{{"start", start}, {"end", end}, {"days", days}, {"prices", {{"barra", 100}}}};
    };
    struct Case {
        Json band;
        const char* text;
    };
    // The text sorts the days and drops repeated ones, so {7, 6} reads "S D" and {3, 3} reads "X".
    // Only 0 to 1439 is the whole day; ending at 1380 shows the hours, even with all seven days.
    const Case cases[] = {
        {band(0, 1439, {1, 2, 3, 4, 5, 6, 7}), "Todo el día · todos los días"},
        {band(1080, 1200, {1, 2, 3, 4, 5}), "18:00–20:00 · L M X J V"},
        {band(0, 1439, {7, 6}), "Todo el día · S D"},
        {band(0, 1380, {7, 1, 2, 3, 4, 5, 6}), "00:00–23:00 · todos los días"},
        {band(425, 600, {3, 3}), "07:05–10:00 · X"},
    };
    for (const Case& each : cases)
        EXPECT_EQ(HappyHourModel::describe(each.band), QString::fromUtf8(each.text)) << each.text;
}

// Only what is typed becomes the band's; every other tariff keeps the target's normal price, which
// the sheet shows where the price would be typed.
TEST(HappyHourModelTest, TheBandPricesOnlyWhatIsTypedAndTheSheetShowsTheNormalPrice) {
    ScriptedPrompts prompts;
    HappyHourModel base(prompts, bandRequest());
    // The task is left waiting at the dialog while the checks below look at the request and type
    // into a sheet made from it. It goes on once the prompt is answered.
    auto editing = base.editPrices();
    ASSERT_TRUE(prompts.waiting());
    const PriceOptionRequest& asked = prompts.priceOptions().last();
    EXPECT_EQ(asked.title, QStringLiteral("Precio en la franja"));
    EXPECT_FALSE(asked.useRules);
    PriceOptionModel sheet(asked);
    const QString barra = QStringLiteral("barra");
    const QString salon = QStringLiteral("salon");
    const QString terraza = QStringLiteral("terraza");
    // Terraza's normal price follows its rule over Salón, not its stale stored price.
    const auto shown = [&sheet](const QString& id) {
        // Gives the label with the normal price while the field is empty, and with an empty text
        // once something is typed.
        return std::pair(sheet.label(id), sheet.priceText(id).isEmpty() ? sheet.normalText(id) : QString());
    };
    EXPECT_EQ(shown(barra), std::pair(QStringLiteral("Barra · precio normal"), QStringLiteral("2,00 €")));
    // Salón's 250 plus the rule's 20 cents gives 2,70 €; the stored price would have shown 9,99 €.
    EXPECT_EQ(shown(terraza), std::pair(QStringLiteral("Terraza · precio normal"), QStringLiteral("2,70 €")));
    sheet.setPriceText(barra, QStringLiteral("1,50"));
    EXPECT_EQ(shown(barra), std::pair(QStringLiteral("Barra · € con IVA"), QString()));
    EXPECT_EQ(shown(salon), std::pair(QStringLiteral("Salón · precio normal"), QStringLiteral("2,50 €")));
    // Typed and emptied again, a field goes back to the normal price; an empty one is no error.
    sheet.setPriceText(salon, QStringLiteral("1"));
    EXPECT_EQ(sheet.label(salon), QStringLiteral("Salón · € con IVA"));
    sheet.setPriceText(salon, QStringLiteral(" "));
    EXPECT_EQ(sheet.label(salon), QStringLiteral("Salón · precio normal"));
    EXPECT_EQ(sheet.priceError(salon), std::nullopt);
    ASSERT_TRUE(sheet.result());
    // The normal prices travel in the request only for display. They must not come back in the
    // result, or they would end up in the band as if typed.
    EXPECT_FALSE(sheet.result()->contains("normalPrices"));
    prompts.answer(compactJson(*sheet.result()));
    test::awaitTask(std::move(editing));
    EXPECT_EQ(base.prices(), Json({{"barra", 150}}));
    // Tariffs without a price in the band are named together at the end.
    EXPECT_EQ(base.pricesText(), QStringLiteral("Barra 1,50 € · Salón y Terraza a precio normal"));
    ASSERT_TRUE(base.save());

    // A format's normal prices are its own; 0,00 typed stays 0.
    HappyHourModel format(prompts, bandRequest());
    // The format is set before the prices are edited, because the request takes its normal prices
    // from the format chosen at that moment.
    format.formatId = QStringLiteral("doble");
    typeBandPrices(prompts, format, {{salon, QStringLiteral("0,00")}});
    EXPECT_EQ(prompts.priceOptions().last().option->at("normalPrices"),
              Json({{"barra", 400}, {"salon", 450}, {"terraza", 480}}));
    // A typed zero is a price and an empty field is none, so a check for zero must not be used to
    // drop a tariff.
    EXPECT_EQ(format.prices(), Json({{"salon", 0}}));

    // A band stored with every price keeps them; emptying one gives that tariff back its normal
    // price. Nothing typed at all leaves the band without prices, which it refuses.
    HappyHourModel stored(prompts,
                          bandRequest(Json{{"start", 1020},
                                           {"end", 1140},
                                           {"days", {5}},
                                           {"prices", {{"barra", 90}, {"salon", 250}, {"terraza", 999}}}}));
    // Prices stored in the band are shown as they are, so the rule does not replace Terraza's 9,99
    // €.
    EXPECT_EQ(stored.pricesText(), QStringLiteral("Barra 0,90 € · Salón 2,50 € · Terraza 9,99 €"));
    // Accepting the dialog without typing must return all three prices. The stored ones fill the
    // fields, so they count as typed.
    typeBandPrices(prompts, stored, {});
    EXPECT_EQ(stored.prices(), Json({{"barra", 90}, {"salon", 250}, {"terraza", 999}}));
    // Each round starts from what the one before left: first Terraza goes, then Barra and Salón,
    // until no price remains and the save is refused.
    typeBandPrices(prompts, stored, {{terraza, QString()}});
    EXPECT_EQ(stored.prices(), Json({{"barra", 90}, {"salon", 250}}));
    typeBandPrices(prompts, stored, {{barra, QString()}, {salon, QString()}});
    EXPECT_EQ(stored.pricesText(), QStringLiteral("Sin precios"));
    EXPECT_EQ(stored.save(), std::nullopt);
    EXPECT_EQ(stored.errorField(), QStringLiteral("band-prices"));
}
