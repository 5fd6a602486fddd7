/*
 * Builds databases whose catalogue, prices, accounts and payments are in a known state, ready to
 * be shown on a terminal. Apart from the example catalogue, each function gets a store from
 * newTerminal and then mixes two ways of writing: rows seeded straight into the database, and
 * calls to the operations classes. Two of them also drive the price sheets' models, so that what
 * is stored has the form those models produce. Ids returned by one step feed the next, so
 * families, groups and tables come before whatever refers to them. Failures are thrown to the
 * caller.
 */
#include "look_at.h"

#include "data/cash/cash_operations.h"
#include "data/catalogue/catalogue_operations.h"
#include "data/catalogue/replenishment_operations.h"
#include "data/sale/line_attribute_operations.h"
#include "data/sale/note_operations.h"
#include "data/sale/payment_operations.h"
#include "data/sale/split_operations.h"
#include "data/sale/write_off_operations.h"
#include "data/settings/tpv_operations.h"
#include "data/settings/tpv_options.h"
#include "data/staff/staff_operations.h"
#include "data/store/pos_store.h"
#include "data/store/pos_store_internal.h"
#include "domain/json_fields.h"
#include "presentation/catalogue/happy_hour_model.h"
#include "presentation/catalogue/price_option_model.h"
#include "presentation/prompts/scripted_prompts.h"
#include "support/await_task.h"
#include "support/example_terminal.h"
#include "support/seeds.h"
#include "support/store_fixture.h"

using namespace norvan;

namespace norvan::look {

// scripts/tap-paths taps this one under the sanitizers.
void exampleCatalogue(const QString& path, int port) {
    // The store is a temporary that lives until the end of this statement, so it stays open for
    // the whole preparation.
    test::prepareExampleTerminal(*PosStore::open(path), port);
}

// Owner Olga (PIN 135790), manager Marta (246802), waiter Pepe (112233); "Barra 1" split in 3 parts,
// "Barra 2" in 2 with one paid, "Barra 3" paid in cash, "Barra 4" written off with nothing paid,
// and 1 unit of ice to buy.
void equalPartsPlans(const QString& path) {
    // The last flag adds Marta and Pepe and leaves Olga signed in, so the operations below run in
    // her session.
    Terminal terminal = newTerminal(path, false, true);
    const std::unique_ptr<PosStore>& store = terminal.store;
    const QString owner = terminal.owner;
    CashOperations(*store).openShift(10000);
    SQLite::Database& db = internal(*store).database();
    test::seed(db, test::ProductSeed{.id = QStringLiteral("p"), .name = QStringLiteral("Menú del día")});
    for (const char* id : {"a1", "a2", "a3", "a4"}) {
        const QString order = QString::fromLatin1(id);
        // The label drops the id's letter: "a1" becomes "Barra 1".
        test::seed(db,
                   test::OrderSeed{.id = order,
                                   .employeeId = owner,
                                   .label = QStringLiteral("Barra ") + order.mid(1),
                                   .createdAt = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)});
        // Two menus at 1500 cents make every account 3000, the total that the splits and payments
        // below rely on.
        test::seed(db, test::LineSeed{.id = order + QStringLiteral("-l"),
                                      .orderId = order,
                                      .name = QStringLiteral("Menú del día"),
                                      .quantity = 2,
                                      .unitCents = 1500});
    }
    // 3000 in 3 parts is 1000 each; no part is paid.
    SplitOperations(*store).planEqualParts(QStringLiteral("a1"), 3);
    SplitOperations(*store).planEqualParts(QStringLiteral("a2"), 2);
    // The plan above has to exist first: half of 3000 is 1500, paid here as part 1 of 2, which
    // leaves the other 1500 owed.
    PaymentOperations(*store).pay(QStringLiteral("a2"), QStringLiteral("part-1"), 1500, 0, 1500, 0,
                                  QStringLiteral("Parte 1/2"));
    // A paid receipt whose payment may be corrected, and a write-off with nothing collected.
    PaymentOperations(*store).pay(QStringLiteral("a3"), QStringLiteral("paid-3"), 3000, 0, 3000, 0);
    // No payment was made on a4, so its whole 3000 is still owed when it is written off.
    WriteOffOperations(*store).writeOffOrder(QStringLiteral("a4"), QStringLiteral("Se fueron sin pagar"));
    ReplenishmentOperations(*store).saveReplenishmentItem(
        ReplenishmentSave{.name = QStringLiteral("Hielo"),
                          .quantity = 1,
                          .unit = QStringLiteral("unidades"),
                          .operationId = QStringLiteral("look-ice")});
}

// Owner Olga (PIN 135790), an open shift, «Bocadillo» (4,00 € at the bar, 4,50 € in Salón) with the
// group «Extras», whose option «Queso» was priced 1,00 € in Barra alone through the price sheet.
void optionPricedInBarraOnly(const QString& path) {
    Terminal terminal = newTerminal(path, false, false);
    const std::unique_ptr<PosStore>& store = terminal.store;
    const QString owner = terminal.owner;
    // The shift is written as a row with the owner as its employee, without going through
    // CashOperations.
    test::seed(internal(*store).database(), test::ShiftSeed{.employeeId = owner});
    CatalogueOperations catalogue(*store);
    PriceOptionRequest request;
    // The sheet knows just the tariffs stored at this moment. «Eventos» is saved at the end of the
    // function, so it can't appear in this request.
    request.tariffs = catalogue.configurations(QStringLiteral("tariff"));
    request.showAllergens = true;
    PriceOptionModel sheet(request);
    sheet.setName(QStringLiteral("Queso"));
    // The price is given as typed text with a decimal comma. The other tariffs are left untouched,
    // which is the case this database is for.
    sheet.setPriceText(QStringLiteral("barra"), QStringLiteral("1,00"));
    // The result is dereferenced, so the name and the price must already be typed. The id returned
    // here ties the product to the group, so the group is saved before the product.
    const QString group = catalogue.saveConfiguration(
        QStringLiteral("modifier"), QStringLiteral("Extras"),
        Json{{"min", 0}, {"max", 1}, {"options", Json::array({*sheet.result()})}});
    const QString family =
        catalogue.saveCatalogueFamily(QStringLiteral("Bocatas"), QStringLiteral("cocina"), 0);
    CatalogueProductSave withGroup;
    // The group is referred to by its id; the inner braces make one-element arrays of the group
    // and of the destination.
    withGroup.details = Json{{"groups", {group.toStdString()}}, {"destinations", {"cocina"}}};
    // Prices are in cents by tariff: 400 is 4,00 €.
    catalogue.saveCatalogueProduct(family, QStringLiteral("Bocadillo"),
                                   Json{{"barra", 400}, {"salon", 450}, {"terraza", 500}}, 10, withGroup);
    // Added after: nothing is priced in it yet.
    catalogue.saveConfiguration(QStringLiteral("tariff"), QStringLiteral("Eventos"), Json::object());
}

// Owner Olga (PIN 135790), an open shift, «Caña» (5,00 € Barra, 5,50 € Salón, 6,00 € Terraza) with a
// band made through the sheet with Barra 2,00 typed alone (17:00–19:00, L to V), and one stored
// before with every price (20:00–22:00, S D).
void bandPricedInBarraOnly(const QString& path) {
    Terminal terminal = newTerminal(path, false, false);
    const std::unique_ptr<PosStore>& store = terminal.store;
    const QString owner = terminal.owner;
    test::seed(internal(*store).database(), test::ShiftSeed{.employeeId = owner});
    CatalogueOperations catalogue(*store);
    HappyHourRequest request;
    request.tariffs = catalogue.configurations(QStringLiteral("tariff"));
    // The product does not exist yet, so the band's sheet is given the same prices that it is
    // saved with at the end.
    request.productPrices = Json{{"barra", 500}, {"salon", 550}, {"terraza", 600}};
    ScriptedPrompts prompts;
    HappyHourModel band(prompts, request);
    // The task runs at once until it waits for the price prompt, so the request is already
    // recorded when the next line takes it. Awaiting it here instead would wait for an answer that
    // nobody has given.
    QCoro::Task<void> pricing = band.editPrices();
    PriceOptionModel sheet(prompts.priceOptions().last());
    sheet.setPriceText(QStringLiteral("barra"), QStringLiteral("2,00"));
    // The prompt's answer travels as JSON text, the result of a second sheet built from the very
    // request that the band made.
    prompts.answer(compactJson(*sheet.result()));
    // Lets the band take in the answer; save() below has to come after this for the typed price to
    // be in it.
    test::awaitTask(std::move(pricing));
    CatalogueProductSave details;
    // The first band is what the model saves; nothing here sets its hours or days, so they are the
    // ones a new band starts with. The second is written by hand in minutes from midnight: 1200 is
    // 20 × 60, or 20:00, and 1320 is 22:00. Days 6 and 7 are Saturday and Sunday.
    details.details = Json{{"destinations", {"barra"}},
                           {"happyHours",
                            {*band.save(),
                             {{"formatId", nullptr},
                              {"start", 1200},
                              {"end", 1320},
                              {"days", {6, 7}},
                              {"prices", {{"barra", 300}, {"salon", 550}, {"terraza", 600}}}}}}};
    const QString family =
        catalogue.saveCatalogueFamily(QStringLiteral("Cervezas"), QStringLiteral("barra"), 0);
    catalogue.saveCatalogueProduct(family, QStringLiteral("Caña"), request.productPrices, 10, details);
}

// An open shift; «Caña» (2,50 € Barra, 2,80 € Salón, 3,00 € Terraza) with a band all day every day,
// Barra 2,00 €, so one runs whenever it is looked at; «Tercio» with 17:00–19:00 L to V, Barra
// 2,50 €, then 18:00–20:00 L to V, Salón 2,00 €; «Vermut» with its «Copa» at 3,00 € 12:00–14:00 S D.
void bandsWherePricesAreRead(const QString& path) {
    // Start and end are minutes from midnight, days run from 1 for Monday to 7 for Sunday, and
    // prices need only hold the tariffs that the band changes. Without a formatId the field is
    // stored as null, and the band belongs to the product itself.
    const auto timedBand = [](int start, int end, const Json& days, const Json& prices,
                              const char* formatId = nullptr) {
        return Json{{"formatId", formatId ? Json(formatId) : Json()},
                    {"start", start},
                    {"end", end},
                    {"days", days},
                    {"prices", prices}};
    };
    const Json weekdays{1, 2, 3, 4, 5};
    Terminal terminal = newTerminal(path, false, false);
    const std::unique_ptr<PosStore>& store = terminal.store;
    const QString owner = terminal.owner;
    test::seed(internal(*store).database(), test::ShiftSeed{.employeeId = owner});
    CatalogueOperations catalogue(*store);
    const QString family =
        catalogue.saveCatalogueFamily(QStringLiteral("Cervezas"), QStringLiteral("barra"), 0);
    // The details are copied so that the destination, the same for all three products, can be
    // added to them.
    const auto save = [&](const char* name, const Json& prices, const Json& details) {
        CatalogueProductSave options;
        options.details = details;
        options.details["destinations"] = Json::array({"barra"});
        catalogue.saveCatalogueProduct(family, QString::fromUtf8(name), prices, 10, options);
    };
    // 0 to 1440 is the full 24 × 60 minutes, and all seven days are listed, so the band runs at
    // any moment.
    save("Caña", Json{{"barra", 250}, {"salon", 280}, {"terraza", 300}},
         Json{{"happyHours", Json::array({timedBand(0, 1440, {1, 2, 3, 4, 5, 6, 7}, {{"barra", 200}})})}});
    // 1020–1140 is 17:00–19:00 and 1080–1200 is 18:00–20:00, so on weekdays both run from 18:00 to
    // 19:00. Each prices a different tariff: in that hour Barra has 2,50 € from the first and
    // Salón 2,00 € from the second.
    save("Tercio", Json{{"barra", 300}, {"salon", 330}, {"terraza", 350}},
         Json{{"happyHours", Json::array({timedBand(1020, 1140, weekdays, {{"barra", 250}}),
                                          timedBand(1080, 1200, weekdays, {{"salon", 200}})})}});
    // The band's "copa" must equal the id of a format in the list. From 12:00 (720) to 14:00 (840)
    // at weekends it takes the Copa in Barra from 4,50 € to 3,00 €; the Vaso has no band.
    save(
        "Vermut", Json{{"barra", 350}, {"salon", 380}, {"terraza", 400}},
        Json{{"formats", Json::array({Json{{"id", "copa"},
                                           {"name", "Copa"},
                                           {"prices", {{"barra", 450}, {"salon", 480}, {"terraza", 500}}}},
                                      Json{{"id", "vaso"},
                                           {"name", "Vaso"},
                                           {"prices", {{"barra", 300}, {"salon", 320}, {"terraza", 340}}}}})},
             {"happyHours", Json::array({timedBand(720, 840, {6, 7}, {{"barra", 300}}, "copa")})}});
}

// The example catalogue, sends from this terminal; M2 with 7 units in 5 lines under three headings
// (two rounds sent, then a new Tortilla of the first course and the held second course unsent), an
// allergy of 89 characters, an account note and 4 guests; `classic` chooses the classic sale screen.
void orderWithAllergyNoteAndHeldCourse(const QString& path, bool classic) {
    // M2 and the products are looked up by name below, so the example catalogue has to be there.
    Terminal terminal = newTerminal(path, true, false);
    const std::unique_ptr<PosStore>& store = terminal.store;
    CashOperations(*store).openShift(10000);
    TpvOperations(*store).setTpvOption(QString::fromLatin1(option::comandasOrdenador), true);
    if (classic)
        TpvOperations(*store).setTpvOption(QString::fromLatin1(option::disposicionVenta), Json("clasica"));
    std::optional<QString> table;
    for (const DiningTable& t : store->tables()) {
        if (t.name == QStringLiteral("M2"))
            table = t.id;
    }
    // Stops with a message that main prints, rather than opening an account without a table.
    if (!table)
        throw std::runtime_error("the example floor has no M2");
    PosStore::OpenOrderRequest open;
    open.tableId = table;
    const QString orderId = store->openOrder(open);
    // Finds the id by exact name and throws when there is none, so a renamed product stops the
    // preparation instead of leaving a line that points nowhere.
    const auto productId = [&store](const QString& name) {
        for (const Product& product : CatalogueOperations(*store).products()) {
            if (product.name == name)
                return product.id;
        }
        throw std::runtime_error("the example catalogue has no such product");
    };
    // Half an hour ago in UTC; both sent rounds share this time.
    const QString at = QDateTime::currentDateTimeUtc().addSecs(-1800).toString(Qt::ISODateWithMs);
    // Quantities add up to 2 + 1 + 1 + 1 + 2 = 7 units. The two Tortilla rows stay apart because
    // their courses differ: one is of the first course, two are of the held second.
    const struct {
        const char* name;
        qint64 quantity;
        qint64 cents;
        const char* destination;
        qint64 course;
        int round; // 0: unsent
    } lines[] = {{"Caña", 2, 260, "barra", 0, 1},
                 {"Patatas bravas", 1, 650, "cocina", 1, 1},
                 {"Bocadillo de lomo", 1, 600, "cocina", 1, 2},
                 {"Tortilla de patata", 1, 400, "cocina", 1, 0},
                 {"Tortilla de patata", 2, 400, "cocina", 2, 0}};
    int index = 0;
    for (const auto& line : lines) {
        Json details{{"productId", productId(QString::fromUtf8(line.name)).toStdString()}};
        // An unsent line has neither key. The Caña row gets round 1 and, below, sent 2 of 2; the
        // Tortilla rows get no round and sent 0.
        if (line.round > 0) {
            details["round"] = line.round;
            details["roundAt"] = at.toStdString();
        }
        // Lines are stored as already sent, with no sending operation run for them. The price
        // comes from the table above, not from the catalogue, and the ids run from look-line-1 to
        // look-line-5.
        test::seed(internal(*store).database(),
                   test::LineSeed{.id = QStringLiteral("look-line-") + QString::number(++index),
                                  .orderId = orderId,
                                  .productId = productId(QString::fromUtf8(line.name)),
                                  .name = QString::fromUtf8(line.name),
                                  .quantity = line.quantity,
                                  .sent = line.round > 0 ? line.quantity : 0,
                                  .unitCents = line.cents,
                                  .destination = QString::fromLatin1(line.destination),
                                  .details = QString::fromStdString(details.dump()),
                                  .course = line.course});
    }
    // Guests and allergy text are set in one call, on the account itself and not on a line.
    LineAttributeOperations(*store).setGuests(
        orderId, 4,
        QStringLiteral(
            "Celíaca: sin gluten ni trazas; alérgica también al marisco, a los frutos secos y al huevo"));
    NoteOperations(*store).setAccountNotes(orderId, {QStringLiteral("Cumpleaños: vela con el postre")},
                                           QStringLiteral("look-note"));
}

} // namespace norvan::look
