/*
 * Pins the JSON that handhelds receive for accounts and products, and the ways of sending or
 * computing less of it. The first tests compare whole projections as dumped text, so the order of
 * fields counts as well as their values. The later ones check that onlyChanged leaves out parts
 * whose hash the handheld already has, and that HandheldProjectionCache gives the same answers as
 * fresh work after each change to its inputs. Prices come in through a PriceOf callback, which
 * lets a test move them without a real price list.
 */
#include "services/handheld/handheld_projection.h"

#include "domain/pda_order_revision.h"
#include "domain/pos_exception.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace norvan::test {
namespace {

// Builds a line with just the fields the projection tests vary. Discount, note, course and voided
// keep their OrderLine defaults, which is why the expected text shows course 1 for lines that
// never set it.
OrderLine projectedLine(const char* id, const char* details, qint64 quantity, qint64 sent, qint64 unitCents) {
    OrderLine line;
    line.id = QString::fromLatin1(id);
    line.name = QStringLiteral("Caña");
    line.quantity = quantity;
    line.sent = sent;
    line.unitCents = unitCents;
    line.details = Json::parse(details);
    return line;
}

TEST(HandheldProjectionTest, AnAccountShowsItsLiveLinesAsTheHandheldReadsThem) {
    TabOrder order;
    order.id = QStringLiteral("A");
    order.label = QStringLiteral("Mesa 4");
    order.tableId = QStringLiteral("t4");
    order.tables = {QStringLiteral("t4"), QStringLiteral("t5")};
    order.tariff = Tariff::salon;
    order.guests = 3;
    order.paid = 100;
    order.notes = {QStringLiteral("Celíaco")};
    // A voided line must vanish from the list and from the total: its 500 cents appear nowhere in
    // the expected text.
    OrderLine voided = projectedLine("v", R"({"productId":"p"})", 1, 0, 500);
    voided.voided = true;
    OrderLine discounted = projectedLine(
        "k", R"({"productId":"p","allergens":["Gluten"],"options":[{"name":"Grande"},{"name":"Con hielo"}]})",
        2, 2, 300);
    discounted.discount = 50;
    discounted.note = QStringLiteral("sin sal");
    discounted.course = 2;
    // One line for each special case: "x" modifies "k", "b" was served at the bar without going
    // through the kitchen, and "n" counts against the total. "b" has sent 1 but kitchenSent 0,
    // because servedLocally keeps it out of the kitchen's figure.
    order.lines = {voided, discounted, projectedLine("x", R"({"productId":"q","modifierOf":"k"})", 2, 2, 40),
                   projectedLine("b", R"({"productId":"p","servedLocally":true})", 1, 1, 300),
                   projectedLine("n", R"({"productId":"p","negative":true})", 1, 1, 300)};
    // The total is 2 x 300 - 50 = 550 for "k", plus 80, plus 300, minus 300, which makes 630.
    // Taking off the 100 already paid leaves 530 pending.
    const std::string expected =
        R"({"id":"A","revision":"REV","label":"Mesa 4","tables":["t4","t5"],"tariff":"salon","guests":3,)"
        R"("total":630,"pending":530,"paid":100,"partAmount":null,"partLabel":"","notes":["Celíaco"],"allergy":"",)"
        R"("lines":[)"
        R"({"id":"k","product":"p","kitchenSent":2,"servedLocally":false,"modifierOf":null,"name":"Caña","quantity":2,)"
        R"("sent":2,"unitCents":300,"total":550,"note":"sin sal","options":"Grande, Con hielo","allergens":["Gluten"],"course":2},)"
        R"({"id":"x","product":"q","kitchenSent":2,"servedLocally":false,"modifierOf":"k","name":"Caña","quantity":2,)"
        R"("sent":2,"unitCents":40,"total":80,"note":"","options":"","allergens":[],"course":1},)"
        R"({"id":"b","product":"p","kitchenSent":0,"servedLocally":true,"modifierOf":null,"name":"Caña","quantity":1,)"
        R"("sent":1,"unitCents":300,"total":300,"note":"","options":"","allergens":[],"course":1},)"
        R"({"id":"n","product":"p","kitchenSent":1,"servedLocally":false,"modifierOf":null,"name":"Caña","quantity":1,)"
        R"("sent":1,"unitCents":300,"total":-300,"note":"","options":"","allergens":[],"course":1}]})";
    // REV is swapped for the computed revision, so this test does not fix how a revision is made.
    // The replacement is case-sensitive and leaves the key "revision" alone, but it changes every
    // "REV" in the text, so no expected value may contain those capitals.
    EXPECT_EQ(QString::fromStdString(HandheldProjection::account(order).dump()),
              QString::fromStdString(expected).replace(QStringLiteral("REV"), pdaOrderRevision(order)));
}

TEST(HandheldProjectionTest, AProductShowsNullWhereNoPriceIsAndFormatsSoldOutByStock) {
    Product product;
    product.id = QStringLiteral("p");
    product.name = QStringLiteral("Vino");
    product.code = QStringLiteral("12");
    product.family = QStringLiteral("f");
    product.details =
        Json::parse(R"({"formats":[{"id":"copa","name":"Copa"},{"id":"botella","name":"Botella"}]})");
    AvailabilityMap availability;
    ProductAvailability entry;
    // Only the bottle has an entry. The product itself and the glass must therefore stay on sale,
    // with soldOut false, while the bottle alone is marked as sold out.
    entry.formats.insert(QStringLiteral("botella"),
                         SaleAvailability{true, 0, QStringLiteral("Stock agotado en este TPV")});
    availability.insert(product.id, entry);
    // Throws for terraza as a price lookup does when a tariff has no price. The projection must
    // catch this and write null, for the product and for each format, instead of failing the whole
    // answer.
    const HandheldProjection::PriceOf price = [](const Product&, const QString& tariff,
                                                 const std::optional<QString>& format) -> qint64 {
        if (tariff == QLatin1String("terraza"))
            throw PosException(QStringLiteral("Falta el precio de esta tarifa; configúralo en la carta."));
        return format ? 900 : 300;
    };
    const std::string expected =
        R"({"id":"p","name":"Vino","code":"12","family":"f","soldOut":false,)"
        R"("availability":{"soldOut":false,"available":null,"reason":"","formats":{"botella":{"soldOut":true,"available":0,"reason":"Stock agotado en este TPV"}}},)"
        R"("askPrice":false,"allergens":[],"groups":[],"prices":{"barra":300,"terraza":null},"formats":[)"
        R"({"id":"copa","name":"Copa","soldOut":false,"prices":{"barra":900,"terraza":null}},)"
        R"({"id":"botella","name":"Botella","soldOut":true,"prices":{"barra":900,"terraza":null}}]})";
    EXPECT_EQ(HandheldProjection::product(product, {QStringLiteral("barra"), QStringLiteral("terraza")},
                                          availability, price)
                  .dump(),
              expected);
}

// A handheld cannot ask an amount per tariff: a price left at 0 goes as none, one saved at 0 on
// purpose as 0, and an article that always asks keeps its flag.
TEST(HandheldProjectionTest, APriceLeftAtZeroGoesAsNoPriceUnlessFreeOnPurpose) {
    Product product;
    product.id = QStringLiteral("p");
    product.details = Json::parse(R"({"freePrices":["terraza"]})");
    // Only barra has a price. Salon and terraza both give 0, so the difference between null and 0
    // in the result can come only from freePrices.
    const HandheldProjection::PriceOf price = [](const Product&, const QString& tariff,
                                                 const std::optional<QString>&) -> qint64 {
        return tariff == QLatin1String("barra") ? 250 : 0;
    };
    const QStringList tariffs{QStringLiteral("barra"), QStringLiteral("salon"), QStringLiteral("terraza")};
    EXPECT_EQ(HandheldProjection::product(product, tariffs, {}, price)["prices"].dump(),
              R"({"barra":250,"salon":null,"terraza":0})");
    // This replaces the details whole, so freePrices is gone and the zeros for salon and terraza
    // now come from askPrice alone.
    product.details = Json::parse(R"({"askPrice":true})");
    EXPECT_EQ(HandheldProjection::product(product, tariffs, {}, price)["prices"].dump(),
              R"({"barra":250,"salon":0,"terraza":0})");
}

TEST(HandheldProjectionTest, OnlyChangedLeavesOutWhatTheHandheldHolds) {
    const Json result = {{"alerts", Json::array()}, {"notes", {{"unread", 1}}}, {"personal", {"a"}}};
    // Known hashes that are not an object mean the caller keeps none: the result comes back as it
    // was, without "hashes" or "same".
    EXPECT_EQ(HandheldProjection::onlyChanged(result, Json::array(), {"notes", "personal"}), result);
    // An empty object does ask for hashes, but nothing matches yet, so nothing is left out.
    // "missing" is not a key of the result and must not add a hash; the comparison of "hashes"
    // further down would show it.
    const Json hashed =
        HandheldProjection::onlyChanged(result, Json::object(), {"notes", "personal", "missing"});
    EXPECT_EQ(hashed["same"], Json::array());
    // SHA-256 of the compact text {"unread":1}.
    EXPECT_EQ(hashed["hashes"]["notes"], HandheldProjection::digest(Json{{"unread", 1}}).toStdString());
    // A literal value is needed here: the check above uses digest() on both sides and would not
    // notice a change in the algorithm or in the text that is hashed.
    EXPECT_EQ(HandheldProjection::digest(Json::array()),
              QStringLiteral("4f53cda18c2baa0c0354bb5f9a3ecbe5ed12ab4d8e11ba873c2f11161202b945"));
    // The hash of notes matches, so notes is dropped and named in "same". The hash "x" for
    // personal does not match, so personal is sent. alerts is not among the listed keys and is
    // sent without being compared.
    const Json trimmed = HandheldProjection::onlyChanged(
        result, {{"notes", hashed["hashes"]["notes"]}, {"personal", "x"}}, {"notes", "personal"});
    EXPECT_EQ(trimmed.dump(), Json({{"alerts", Json::array()},
                                    {"personal", {"a"}},
                                    {"hashes", hashed["hashes"]},
                                    {"same", {"notes"}}})
                                  .dump());
}

// Each kept answer must equal a fresh projection of the same records, whatever moved in between.
TEST(HandheldProjectionTest, KeptProjectionsEqualFreshOnes) {
    auto makeProduct = [](const char* id, const char* details) {
        Product product;
        product.id = QString::fromLatin1(id);
        product.name = QString::fromLatin1(id).toUpper();
        product.details = Json::parse(details);
        return product;
    };
    QList<Product> products = {makeProduct("p", R"({"formats":[{"id":"copa","name":"Copa"}]})"),
                               makeProduct("q", "{}"),
                               makeProduct("h", R"({"happyHours":[{"from":"18:00"}]})")};
    QHash<QString, qint64> cents = {{QStringLiteral("p"), 300}, {QStringLiteral("q"), 150}};
    qint64 clocked = 200;
    // Captures by reference, so the steps below can move prices under the cache. Product "h"
    // follows clocked instead of cents, standing for a price that changes with the hour and not
    // with an edit.
    const HandheldProjection::PriceOf price = [&](const Product& product, const QString&,
                                                  const std::optional<QString>& format) -> qint64 {
        if (product.id == QLatin1String("h"))
            return clocked;
        return cents.value(product.id) + (format ? 500 : 0);
    };
    QStringList tariffs = {QStringLiteral("barra")};
    AvailabilityMap availability;
    availability.insert(QStringLiteral("q"), ProductAvailability{});
    qint64 revision = 7;
    HandheldProjectionCache cache;
    // Compares the one long-lived cache with a projection made from nothing. The cache is shared
    // by all the steps, so each step meets what the earlier ones left in it; the order of the
    // steps matters.
    auto expectFresh = [&](const char* step) {
        Json fresh = Json::array();
        for (const Product& product : products)
            fresh.push_back(HandheldProjection::product(product, tariffs, availability, price));
        EXPECT_EQ(cache.products(products, revision, tariffs, {}, availability, price), fresh.dump()) << step;
    };
    expectFresh("first");
    expectFresh("again");
    ProductAvailability bottleGone;
    bottleGone.formats.insert(QStringLiteral("copa"), SaleAvailability{true, 0, QStringLiteral("Agotado")});
    // The revision stays at 7 here and in the next steps: availability, the hour and the order of
    // products must be noticed without a catalogue edit.
    availability.insert(QStringLiteral("p"), bottleGone);
    expectFresh("stock moved");
    availability.remove(QStringLiteral("q"));
    expectFresh("stock no longer tracked");
    // Nothing passed to the cache tells of this change except the price callback, so a product
    // with happyHours cannot be answered from its kept text alone.
    clocked = 150;
    expectFresh("happy hour began");
    std::reverse(products.begin(), products.end());
    expectFresh("order moved");
    cents[QStringLiteral("p")] = 320;
    // After the reversal the list is h, q, p, so index 2 is "p", the product whose price has just
    // changed too.
    products[2].details["formats"][0]["name"] = "Copa grande";
    // A catalogue edit must come with a new revision; the test never changes names or listed
    // prices without one.
    ++revision;
    expectFresh("catalogue edited");
    tariffs.append(QStringLiteral("terraza"));
    expectFresh("tariff added");
    products.removeAt(1);
    expectFresh("product gone");

    TabOrder order;
    order.id = QStringLiteral("A");
    order.lines = {projectedLine("l", R"({"productId":"p"})", 1, 0, 300)};
    EXPECT_EQ(cache.account(order), HandheldProjection::account(order).dump());
    // Same account id with other contents: a cache that looked only at the id would repeat the old
    // text.
    order.lines[0].quantity = 2;
    EXPECT_EQ(cache.account(order), HandheldProjection::account(order).dump());
}

TEST(HandheldProjectionTest, AKeptSortOrderIsTheSortsWhileItsInputsStay) {
    // Returns the products unsorted each time, as a new read would, so a kept order has to be
    // applied to a list that the sort has not touched.
    auto read = [] {
        QList<Product> products;
        for (const char* id : {"c", "a", "d", "b"}) {
            Product product;
            product.id = QString::fromLatin1(id);
            products.append(product);
        }
        return products;
    };
    auto idsOf = [](const QList<Product>& products) {
        QStringList ids;
        for (const Product& product : products)
            ids.append(product.id);
        return ids;
    };
    int sorts = 0;
    bool descending = false;
    // Counts its runs, which shows whether the cache sorted again or reused its order. It looks at
    // neither sold nor revision, so a rerun after those change comes from the cache's own
    // comparison of inputs.
    const auto sort = [&](QList<Product>& products) {
        ++sorts;
        std::stable_sort(products.begin(), products.end(), [&](const Product& a, const Product& b) {
            return descending ? b.id < a.id : a.id < b.id;
        });
    };
    HandheldProjectionCache cache;
    QHash<QString, qint64> sold = {{QStringLiteral("a"), 3}};
    qint64 revision = 1;
    QString mode = QStringLiteral("name");
    struct Step {
        const char* name;
        std::function<void()> change;
        int sorts;
    };
    // The last number is the running count of sorts made by the cache, not the count for that
    // step: 1, still 1 when nothing moved, then 2, 3 and 4.
    const std::vector<Step> steps = {
        {"first", [] {}, 1},
        {"nothing moved", [] {}, 1},
        {"a sale", [&] { sold[QStringLiteral("b")] = 1; }, 2},
        {"catalogue edited", [&] { ++revision; }, 3},
        {"another mode",
         [&] {
             descending = true;
             // The cache cannot see inside the sort function, so a new way of sorting must arrive
             // with a new mode name; otherwise the old order would be reused.
             mode = QStringLiteral("desc");
         },
         4},
    };
    for (const Step& step : steps) {
        step.change();
        QList<Product> products = read();
        cache.sortProducts(products, revision, mode, sold, sort);
        QList<Product> fresh = read();
        sort(fresh);
        // Takes back the run made for the fresh list, leaving only the cache's own runs in the
        // count.
        --sorts;
        EXPECT_EQ(idsOf(products), idsOf(fresh)) << step.name;
        EXPECT_EQ(sorts, step.sorts) << step.name;
    }
}

} // namespace
} // namespace norvan::test
