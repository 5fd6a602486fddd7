/*
 * Checks that what the screens say about an article's happy hour bands matches what a sale
 * charges. The first test gives a band and its neighbours to the overlap text and compares the
 * sentences, one for each stretch of time. The second stores bands in a product, moves the store's
 * clock across an evening and compares the catalogue price with the price of the band the screens
 * pick. Both rest on one rule: for each tariff, the last stored band that prices it wins.
 */
#include "presentation/catalogue/happy_hour_bands.h"

#include "data/catalogue/catalogue_operations.h"
#include "data/staff/staff_operations.h"
#include "support/await_task.h"
#include "support/seeds.h"
#include "support/store_test.h"

#include <gtest/gtest.h>

using namespace norvan;

namespace {

// Terraza is left without a price in the overlap cases, so the sentences must not name it.
const QList<Json> kBandTariffs{Json{{"id", "terraza"}, {"name", "Terraza"}},
                               Json{{"id", "barra"}, {"name", "Barra"}},
                               Json{{"id", "salon"}, {"name", "Salón"}}};
const Json kBandWeekdays{1, 2, 3, 4, 5};

// Hours are minutes from midnight, so 1020 is 17:00 and 1140 is 19:00. Days run from 1 for Monday
// to 7 for Sunday. A null format means that the band belongs to the article itself.
Json timedBand(int start, int end, const Json& days, const Json& prices, const char* formatId = nullptr) {
    return Json{{"formatId", formatId ? Json(formatId) : Json()},
                {"start", start},
                {"end", end},
                {"days", days},
                {"prices", prices}};
}

} // namespace

// The band edited is stored after the others, so it wins every tariff it prices; in the rest of
// the overlap the other band's price is what it leaves "a precio normal".
TEST(HappyHourBandsTest, AnOverlapSaysWhatASaleTakesThere) {
    const Json fivePm = timedBand(1020, 1140, kBandWeekdays, {{"barra", 250}});
    const Json sixPm = timedBand(1080, 1200, kBandWeekdays, {{"barra", 230}});
    const QString five = QStringLiteral("«17:00–19:00 · L M X J V»");
    struct Case {
        const char* name;
        Json edited;
        QList<Json> others;
        QStringList said;
    };
    // In the case with two neighbours the edited band runs from 17:00 to 20:00 and is cut at 18:00
    // and 19:00, where the others start and end. In the middle stretch Barra is 2,30 € and not
    // 2,50 €, because the second neighbour comes later in the list. Days are named only when the
    // bands share part of them: {6, 5} against Monday to Friday leaves "(V)". A band that starts
    // at 19:00 does not overlap one that ends then.
    const Case cases[] = {
        {"the other's price where this one leaves the normal one",
         timedBand(1080, 1200, kBandWeekdays, {{"salon", 200}}),
         {fivePm},
         {QStringLiteral("Se solapa con ") + five +
          QStringLiteral(" de 18:00 a 19:00: en ese tramo se cobra Barra 2,50 € · Salón 2,00 €")}},
        {"this one wins what both price",
         timedBand(1080, 1200, kBandWeekdays, {{"barra", 200}}),
         {fivePm},
         {QStringLiteral("Se solapa con ") + five +
          QStringLiteral(" de 18:00 a 19:00: en ese tramo se cobra Barra 2,00 €")}},
        {"only the days both share",
         timedBand(1080, 1200, {6, 5}, {{"barra", 200}}),
         {fivePm},
         {QStringLiteral("Se solapa con ") + five +
          QStringLiteral(" de 18:00 a 19:00 (V): en ese tramo se cobra Barra 2,00 €")}},
        {"each stretch with the bands over it",
         timedBand(1020, 1200, kBandWeekdays, {{"salon", 200}}),
         {fivePm, sixPm},
         {QStringLiteral("Se solapa con ") + five +
              QStringLiteral(" de 17:00 a 18:00: en ese tramo se cobra Barra 2,50 € · Salón 2,00 €"),
          QStringLiteral("Se solapa con ") + five +
              QStringLiteral(" y «18:00–20:00 · L M X J V» de 18:00 a 19:00: en ese tramo se cobra Barra "
                             "2,30 € · Salón 2,00 €"),
          QStringLiteral("Se solapa con «18:00–20:00 · L M X J V» de 19:00 a 20:00: en ese tramo se cobra "
                         "Barra 2,30 € · Salón 2,00 €")}},
        {"hours that only touch, other days, another format",
         timedBand(1140, 1200, kBandWeekdays, {{"barra", 200}}),
         {fivePm, timedBand(1140, 1200, {6, 7}, {{"barra", 250}}),
          timedBand(1140, 1200, kBandWeekdays, {{"barra", 250}}, "doble")},
         {}},
        {"hours not valid yet", timedBand(1140, 1140, kBandWeekdays, {{"barra", 200}}), {fivePm}, {}},
    };
    for (const Case& each : cases)
        EXPECT_EQ(bandOverlaps(each.edited, each.others, kBandTariffs), each.said) << each.name;
}

// What the screens say a band does is what the sale charges: the band that decides, the normal
// price outside any, the later of two that overlap.
class HappyHourBandsSaleTest : public test::StoreTest {};

TEST_F(HappyHourBandsSaleTest, TheScreensAndTheSaleAgreeOnTheBandThatDecides) {
    const Json fivePm = timedBand(1020, 1140, kBandWeekdays, {{"barra", 250}});
    const Json sixPm = timedBand(1080, 1200, kBandWeekdays, {{"barra", 220}, {"salon", 200}});
    // This band belongs to another format. Its 100 for Barra is lower than the article's prices
    // and would show at once if it were mixed in with them.
    const Json doble = timedBand(1020, 1200, kBandWeekdays, {{"barra", 100}}, "doble");
    Product cana;
    cana.id = QStringLiteral("cana");
    cana.name = QStringLiteral("Caña");
    cana.prices = Json{{"barra", 300}, {"salon", 320}, {"terraza", 340}};
    cana.details = Json{{"formats", {{{"id", "doble"}, {"name", "Doble"}, {"prices", {{"barra", 500}}}}}},
                        {"happyHours", {fivePm, sixPm, doble}}};
    // The article's own bands keep their stored order, which matters because the later one wins.
    const QList<Json> bands = bandsOf(cana.details, std::nullopt);
    ASSERT_EQ(bands, (QList<Json>{fivePm, sixPm}));
    EXPECT_EQ(bandsOf(cana.details, QStringLiteral("doble")), QList<Json>{doble});
    const CatalogueOperations catalogue(*store);
    // Friday 15 May 2026 from 16:30 to 20:30, then Saturday at 18:30.
    QList<QDateTime> moments;
    // From 990 to 1230 in steps of 30 gives nine moments, among them 17:00, 18:00, 19:00 and 20:00
    // exactly, where a band starts or ends.
    for (int minute = 990; minute <= 1230; minute += 30)
        moments.append(QDateTime(QDate(2026, 5, 15), QTime(minute / 60, minute % 60)));
    // Saturday is outside the days of all three bands, so the normal prices must come back at an
    // hour when both of the article's bands would apply.
    moments.append(QDateTime(QDate(2026, 5, 16), QTime(18, 30)));
    for (const QDateTime& moment : moments) {
        // The sale takes its time from this clock, so it must be set to the same moment that the
        // screens' function is given below.
        clock = moment;
        for (const char* tariff : {"barra", "salon", "terraza"}) {
            const QString id = QString::fromLatin1(tariff);
            // The choice is made for each tariff apart. On Friday at 17:30 Barra costs 250 while
            // Salón stays at its normal 320, as the first band does not price it; at 18:30 they
            // cost 220 and 200. Terraza is 340 throughout.
            const std::optional<Json> deciding = decidingBand(bands, bandMoment(moment), id);
            // A band that decides must price the tariff asked for, because reading a missing key
            // from a constant Json is undefined.
            const Json& prices = deciding ? (*deciding)["prices"] : cana.prices;
            EXPECT_EQ(catalogue.cataloguePrice(cana, id), prices[tariff].get<qint64>())
                << moment.toString(Qt::ISODate).toStdString() << " " << tariff;
        }
    }
    // The sheet of the later band says what the sale takes where the two overlap.
    clock = QDateTime(QDate(2026, 5, 15), QTime(18, 30));
    EXPECT_EQ(std::pair(catalogue.cataloguePrice(cana, QStringLiteral("barra")),
                        catalogue.cataloguePrice(cana, QStringLiteral("salon"))),
              std::pair(qint64(220), qint64(200)));
    EXPECT_EQ(bandOverlaps(sixPm, {fivePm}, kBandTariffs),
              QStringList{QStringLiteral("Se solapa con «17:00–19:00 · L M X J V» de 18:00 a 19:00: en ese "
                                         "tramo se cobra Barra 2,20 € · Salón 2,00 €")});
}
