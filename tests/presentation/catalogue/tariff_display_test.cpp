#include "presentation/catalogue/catalogue_filters.h"
#include "presentation/catalogue/price_option_model.h"

#include <gmock/gmock.h>

using namespace norvan;

namespace {

Json tariff(const char* id, const char* name) {
    return Json{{"id", id}, {"name", name}};
}

// As the store keeps them: terraza, salon, barra first, then the owner's own.
const QList<Json> kStored{tariff("terraza", "Terraza"), tariff("happy", "Happy hour"),
                          tariff("salon", "Salón"), tariff("barra", "Barra"), tariff("t1", "T1")};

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
    EXPECT_EQ(catalogueRowPrices(beer, kStored, [](const QString& id) { return id.left(1); }),
              QStringLiteral("Barra b · Salón s · Terraza t · Happy hour h · T1 t"));

    PriceOptionRequest request;
    request.tariffs = kStored;
    EXPECT_EQ(PriceOptionModel(request).shownTariffIds(),
              (QStringList{QStringLiteral("barra"), QStringLiteral("salon"), QStringLiteral("terraza"),
                           QStringLiteral("happy"), QStringLiteral("t1")}));
}

TEST(TariffDisplay, AnOptionShowsItsSupplementOnceWhenEveryTariffChargesTheSame) {
    const QList<Json> three{tariff("terraza", "Terraza"), tariff("salon", "Salón"), tariff("barra", "Barra")};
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
