/*
 * Sells catalogue products to an open account and reads the tables back to check price, grouping,
 * stock, audit and refusals. The fixture seeds one account, one family, one product and one option
 * group, and its helper add turns a refusal into its message, so accepted and refused sales are
 * compared alike. Tests change rows by SQL between two sales, or replace the store's clock to fix
 * the hour or to switch the session halfway. A changed setting has to be reloaded through
 * TpvOperations before the next sale. The last tests compare the units sold per product with a
 * count of the closed accounts.
 */
#include "data/catalogue/catalogue_operations.h"
#include "data/catalogue/personal_service.h"
#include "data/settings/tpv_operations.h"
#include "data/store/pos_store.h"
#include "data/store/pos_store_internal.h"
#include "data/store/schema_sql.h"
#include "data/store/sql.h"
#include "data/store/store_caches.h"
#include "support/handheld_session.h"
#include "support/refusal.h"
#include "support/store_fixture.h"
#include "support/store_test.h"
#include "support/temp_database.h"

#include <gmock/gmock.h>

using namespace norvan;
using namespace norvan::test;

namespace {

// A Friday in May; the tests run in Europe/Madrid.
QDateTime localTime(int day, int hour, int minute) {
    // No zone is given, so Qt takes the date and time as local. The price test converts the result
    // to UTC before handing it to the store.
    return QDateTime(QDate(2026, 5, day), QTime(hour, minute));
}

class SaleTest : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        // The owner sells nothing here; the session test signs o1 in to replace w1 in the middle
        // of a sale.
        addEmployee(db(), QStringLiteral("o1"), StaffRole::owner);
        addEmployee(db(), QStringLiteral("w1"), StaffRole::waiter);
        db().exec("INSERT INTO families(id, name, destination) VALUES ('f', 'Bebidas', 'barra')");
        addOpenOrder(db(), kOrder, QStringLiteral("w1"));
        product("cana", "Caña", R"({"barra": 250, "salon": 280})");
        // The three options differ on purpose: poco adds 30 in barra, hecho has an allergen but no
        // price, and extra adds 100. With a maximum of 2, choosing the three of them breaks the
        // upper bound.
        sql::exec(db(),
                  "INSERT INTO catalogueConfigs(id, kind, name, data, active) VALUES ('g1', 'modifier', "
                  "'Punto', ?, 1)",
                  QStringLiteral(R"({"min": 1, "max": 2, "options": [)"
                                 R"({"id": "poco", "name": "Poco hecho", "prices": {"barra": 30}},)"
                                 R"({"id": "hecho", "name": "Hecho", "allergens": ["Apio"]},)"
                                 R"({"id": "extra", "name": "Extra", "prices": {"barra": 100}}]})"));
        signIn(*store, QStringLiteral("w1"));
    }

    // Writes the row directly, bypassing the product editor's checks, so a test can store a
    // product that cannot be sold. The family is the seeded f, and prices and details are JSON
    // texts.
    void product(const char* id, const char* name, const char* prices, const char* details = "{}") {
        sql::exec(db(),
                  "INSERT INTO products(id, name, family, destination, vat, prices, active, details) "
                  "VALUES (?, ?, 'f', 'barra', 10, ?, 1, ?)",
                  id, QString::fromUtf8(name), prices, details);
    }
    // Returns kPassed or the text of the refusal. Without an operation id a second call is a new
    // sale; with one, the call can be repeated.
    QString add(const char* productId, const ProductChoices& choices = {},
                const std::optional<QString>& operationId = std::nullopt) {
        return refusalOf([&] {
            catalogue.addConfiguredProduct(kOrder, QString::fromLatin1(productId), choices, operationId);
        });
    }
    qint64 lineCount() { return countOf(db(), "SELECT COUNT(*) FROM lines WHERE orderId = ?", kOrder); }
    // Rowid order is insertion order here, so first() is the oldest line and last() the newest.
    QList<Row> lines() {
        return sql::rows(db(), "SELECT * FROM lines WHERE orderId = ? ORDER BY rowid", kOrder);
    }

    // Built together with the fixture, before SetUp runs, so the base class must already have
    // created the store in its constructor.
    CatalogueOperations catalogue{*store};
};

// The selections are a JSON object from group id to a list of option ids, such as g1 with poco.
// Malformed JSON throws here, outside refusalOf, and fails the test instead of passing for a
// refusal.
ProductChoices withOptions(const char* selections, const char* note = "") {
    ProductChoices choices;
    choices.selections = Json::parse(selections);
    choices.note = QString::fromUtf8(note);
    return choices;
}

} // namespace

// One sale is followed into the line, the audit, the seller's recent products and the stock. The
// details are compared as text, so a change in the order of the keys fails here even when the
// values are equal.
TEST_F(SaleTest, WritesTheLineWithItsDetailsInTheirFixedOrder) {
    // The recipe takes 1000 milli of another product, cana, so the stock that moves is not that of
    // the article sold. Destination and course also differ from what a plain product gets.
    product("bistec", "Bistec", R"({"barra": 1500})",
            R"({"groups": ["g1"], "allergens": ["Gluten"], "course": 2, "destinations": ["cocina"],
                "stockRecipe": [{"product": "cana", "milli": 1000}]})");
    addBucket(db(), QStringLiteral("cana"), 10'000, 10'000);
    // The options are passed as poco, hecho, the reverse of their order by id, so the sorting
    // shows in the stored line. The spaces around the note must survive.
    ASSERT_EQ(add("bistec", withOptions(R"({"g1": ["poco", "hecho"]})", " sin sal ")), kPassed);

    const QList<Row> written = lines();
    ASSERT_EQ(written.size(), 1);
    const Row& line = written.first();
    EXPECT_EQ(rowText(line, "name"), QStringLiteral("Bistec"));
    EXPECT_EQ(rowInteger(line, "unitCents"), 1530); // the option without a barra price adds nothing
    EXPECT_EQ(rowInteger(line, "sent"), 0);
    EXPECT_EQ(rowInteger(line, "course"), 2);
    EXPECT_EQ(rowText(line, "note"), QStringLiteral(" sin sal "));
    // The options come sorted by id within the group; allergens of product and options together.
    EXPECT_EQ(
        rowText(line, "details"),
        QStringLiteral(R"({"productId":"bistec","tariffId":"barra","tariffName":"Barra","family":"f",)"
                       R"("familyName":"Bebidas","formatId":null,"stockRecipe":[{"product":"cana",)"
                       R"("milli":1000}],"options":[{"group":"Punto","id":"hecho","name":"Hecho",)"
                       R"("supplement":0},{"group":"Punto","id":"poco","name":"Poco hecho",)"
                       R"("supplement":30}],"allergens":["Apio","Gluten"],"destinations":["cocina"]})"));
    // The audit gives the price with the supplement, 1500 + 30 = 1530 cents, and names the options
    // in the same sorted order as the line.
    EXPECT_EQ(sql::text(db(), "SELECT detail FROM audit WHERE action = 'productAdded'").value_or(QString()),
              QStringLiteral("1 x Bistec · 15,30 € · Hecho, Poco hecho"));
    EXPECT_EQ(PersonalService(*store).personalService().recent, QStringList{QStringLiteral("bistec")});
    // One unit with a recipe of 1000 milli takes the bucket from 10,000 to 9,000.
    EXPECT_EQ(countOf(db(), "SELECT availableMilli FROM stockBuckets WHERE productId = 'cana'"), 9'000);
}

// A repeated request with the same id and the same data reports success but does no work, so a
// caller that got no answer can send it again.
TEST_F(SaleTest, OneOperationIdAddsOneLine) {
    const QString id = QStringLiteral("op-1");
    EXPECT_EQ(add("cana", {}, id), kPassed);
    EXPECT_EQ(add("cana", {}, id), kPassed);
    // The quantity is checked because equal lines are grouped: a second sale would raise this line
    // to 2 without adding a row.
    EXPECT_EQ(lines().first().value(QStringLiteral("quantity")).toLongLong(), 1);
    EXPECT_EQ(countOf(db(), "SELECT COUNT(*) FROM audit WHERE action = 'productAdded'"), 1);
    EXPECT_EQ(sql::text(db(), "SELECT result FROM serviceOperations WHERE id = 'op-1'"), kOrder);

    // The id is bound to its data. Reusing it for 2 units is refused rather than answered with the
    // earlier result.
    ProductChoices two;
    two.quantity = 2;
    EXPECT_EQ(add("cana", two, id), QStringLiteral("La operación ya tiene otros datos."));
}

// Two sales join in one line when product, format, options, note and tariff agree, the first units
// are still unsent and grouping is on. Each case after the first breaks one of these conditions
// and expects a second line.
TEST_F(SaleTest, EqualLinesGrowWhileGroupingIsOn) {
    product("vino", "Vino", R"({"barra": 300})",
            R"({"groups": ["g1"], "formats": [{"id": "copa", "name": "Copa", "prices": {"barra": 300}},
                                              {"id": "botella", "name": "Botella", "prices": {"barra": 1500}}]})");
    const auto copa = [](const char* selections, const char* note = "") {
        ProductChoices choices = withOptions(selections, note);
        choices.formatId = QStringLiteral("copa");
        return choices;
    };
    // The function between runs after the first sale and before the second, so it can change the
    // account, the line or the settings while the choices stay equal.
    struct Case {
        const char* name;
        std::function<void()> between;
        ProductChoices second;
        qint64 lines;
    };
    const QList<Case> cases = {
        {"equal choices", [] {}, copa(R"({"g1": ["poco"]})"), 1},
        {"another note", [] {}, copa(R"({"g1": ["poco"]})", "fría"), 2},
        {"other options", [] {}, copa(R"({"g1": ["hecho"]})"), 2},
        {"another format", [] {},
         [] {
             // Built by a lambda called on the spot, because the copa helper fixes the other
             // format.
             ProductChoices choices = withOptions(R"({"g1": ["poco"]})");
             choices.formatId = QStringLiteral("botella");
             return choices;
         }(),
         2},
        {"another tariff", [this] { db().exec("UPDATE orders SET tariffId = 'salon'"); },
         copa(R"({"g1": ["poco"]})"), 2},
        {"first units sent", [this] { db().exec("UPDATE lines SET sent = quantity"); },
         copa(R"({"g1": ["poco"]})"), 2},
        {"grouping off",
         [this] {
             // Writing the setting is not enough: the configuration has to be loaded again for the
             // next sale to see it.
             setOption(db(), "tpv.agruparCantidad", "false");
             TpvOperations(*store).loadTpvConfig();
         },
         copa(R"({"g1": ["poco"]})"), 2},
    };
    // The salon price of the format is missing, so that case gives the salon tariff a price.
    sql::exec(
        db(),
        "UPDATE products SET details = json_set(details, '$.formats[0].prices.salon', 320) WHERE id = ?",
        QStringLiteral("vino"));
    for (const Case& c : cases) {
        // Clears what the previous case left: its lines, a changed tariff and the grouping
        // setting. The reload then brings the configuration back in step with the table.
        db().exec("DELETE FROM lines");
        db().exec("UPDATE orders SET tariffId = ''");
        db().exec("DELETE FROM settings WHERE key = 'tpv.agruparCantidad'");
        TpvOperations(*store).loadTpvConfig();
        ASSERT_EQ(add("vino", copa(R"({"g1": ["poco"]})")), kPassed) << c.name;
        c.between();
        ASSERT_EQ(add("vino", c.second), kPassed) << c.name;
        EXPECT_EQ(lineCount(), c.lines) << c.name;
        // Grouped or not, the two units must both be there, so a merge that lost one would be
        // noticed.
        EXPECT_EQ(countOf(db(), "SELECT SUM(quantity) FROM lines"), 2) << c.name;
    }
    // Reads the lines left by the last case, and shows that the format becomes part of the line's
    // name.
    EXPECT_EQ(lines().first().value(QStringLiteral("name")).toString(), QStringLiteral("Vino · Copa"));
}

// An earlier bar line without a round number keeps the round open. A new bar sale takes its time
// and person from that line instead of starting a stamp of its own.
TEST_F(SaleTest, ServedAtTheBarJoinsTheOpenRound) {
    addLine(db(), QStringLiteral("earlier"), kOrder, QStringLiteral("cana"), 1,
            QStringLiteral(R"({"servedLocally": true, "localOrderedAt": "2026-05-15T16:00:00.000Z",
                               "localOrderedBy": "Ana"})"));
    ProductChoices atTheBar;
    atTheBar.servedLocally = true;
    atTheBar.quantity = 2;
    ASSERT_EQ(add("cana", atTheBar), kPassed);
    // The second equal sale grows the line of the first, 2 + 2 = 4. Units served at the bar count
    // as sent at once, yet here that does not stop the grouping as it does for ordinary lines.
    ASSERT_EQ(add("cana", atTheBar), kPassed);

    // The newest line is the one just sold; the earlier one stays as it was, which makes two lines
    // in total.
    const Row line = lines().last();
    EXPECT_EQ(lineCount(), 2);
    EXPECT_EQ(rowInteger(line, "quantity"), 4);
    EXPECT_EQ(rowInteger(line, "sent"), 4);
    const Json details = Json::parse(rowText(line, "details").toStdString());
    EXPECT_EQ(details.value("localOrderedAt", ""), "2026-05-15T16:00:00.000Z");
    EXPECT_EQ(details.value("localOrderedBy", ""), "Ana");
    EXPECT_TRUE(sql::text(db(), "SELECT detail FROM audit WHERE action = 'productAdded'")
                    .value_or(QString())
                    .endsWith(QStringLiteral(" · atendido en barra, sin comanda")));

    // A handheld may not mark units as served at the bar, even when the same waiter holds its
    // session.
    const auto handheld = pinlessHandheld(*store, QStringLiteral("w1"));
    EXPECT_EQ(refusalOf([&] {
                  CatalogueOperations(*handheld).addConfiguredProduct(
                      kOrder, QStringLiteral("cana"), atTheBar, handheldId(QStringLiteral("w1"), "add-1"));
              }),
              QStringLiteral("El comandero debe enviar la comanda explícitamente."));
}

// The add reads the account's heading without its lines: its part still decides the round.
TEST_F(SaleTest, AnAccountPaidInPartsTakesTheAddInAnExtraRound) {
    // The plan has two parts. With one paid, the new line is marked as an extra round; with both
    // paid, it is not.
    struct Case {
        const char* name;
        int partsPaid;
        qint64 extraRound;
    };
    for (const Case& c : {Case{"a part still to pay", 1, 1}, Case{"every part paid", 2, 0}}) {
        // The case name doubles as the account id, so both cases live in one database without
        // touching each other.
        const QString orderId = QString::fromLatin1(c.name);
        addOpenOrder(db(), orderId, QStringLiteral("w1"));
        sql::exec(db(),
                  "INSERT INTO installmentPlans(orderId, amount, parts, at) "
                  "VALUES (?, 500, 2, '2026-01-01T10:00:00.000Z')",
                  orderId);
        // Payments are labelled Parte 1/2 and Parte 2/2, with k counting from 0 and the label from
        // 1. Their amounts stay at zero, so the result cannot come from the money paid.
        for (int k = 0; k < c.partsPaid; ++k)
            sql::exec(db(),
                      "INSERT INTO paymentOperations(id, orderId, cash, card, bizum, tendered, label, at) "
                      "VALUES (?, ?, 0, 0, 0, 0, ?, '2026-01-01T10:00:00.000Z')",
                      orderId + QString::number(k), orderId, QStringLiteral("Parte %1/2").arg(k + 1));
        // Called directly because add is tied to the fixture's account. A refusal would escape as
        // an exception and fail the test.
        catalogue.addConfiguredProduct(orderId, QStringLiteral("cana"));
        EXPECT_EQ(sql::integer(db(), "SELECT extraRound FROM lines WHERE orderId = ?", orderId), c.extraRound)
            << c.name;
    }
}

// The sales below share one account and must leave no line and no operation record, so a refusal
// that had already written something would show in the counts after the loop.
TEST_F(SaleTest, RefusalsLeaveTheAccountUnchanged) {
    product("agotado", "Agotado", R"({"barra": 100})");
    db().exec("UPDATE products SET soldOut = 1 WHERE id = 'agotado'");
    product("archivado", "Archivado", R"({"barra": 100})");
    db().exec("UPDATE products SET active = 0 WHERE id = 'archivado'");
    // Asks for its price and also needs an option from g1, so the cases on the amount pass a valid
    // selection to reach the check they are about.
    product("mercado", "Pescado", "{}", R"({"askPrice": true, "groups": ["g1"]})");
    product("sinprecio", "Sin precio", R"({"salon": 100})");
    product("grupo", "Grupo", R"({"barra": 100})", R"({"groups": ["g1"]})");
    // The group id gone has no row in catalogueConfigs, which leaves the product pointing at
    // nothing.
    product("perdido", "Perdido", R"({"barra": 100})", R"({"groups": ["gone"]})");

    const auto quantity = [](qint64 units) {
        ProductChoices choices;
        choices.quantity = units;
        return choices;
    };
    // The default selection satisfies g1, so the amount is what gets refused; cana has no groups
    // and passes an empty object instead.
    const auto asked = [](qint64 cents, const char* selections = R"({"g1": ["poco"]})") {
        ProductChoices choices = withOptions(selections);
        choices.askedPrice = cents;
        return choices;
    };
    ProductChoices askedWithFormat = asked(500);
    askedWithFormat.formatId = QStringLiteral("x");
    ProductChoices unknownFormat;
    unknownFormat.formatId = QStringLiteral("x");
    const QString bounds = QStringLiteral("Selecciona entre 1 y 2 opciones de Punto.");

    struct Case {
        const char* product;
        ProductChoices choices;
        QString refusal;
    };
    // Numeric cases sit one step outside the accepted range: 0 and 1000 units against 1 to 999, 0
    // and 10,000,001 cents against 1 to 10,000,000. Choosing poco twice is refused by the bounds
    // although two ids would fit between 1 and 2. Naming a group the product lacks is refused even
    // with an empty list.
    const QList<Case> cases = {
        {"cana", quantity(0), QStringLiteral("Revisa unidades y asiento.")},
        {"cana", quantity(1000), QStringLiteral("Revisa unidades y asiento.")},
        {"agotado", {}, QStringLiteral("Artículo agotado o no disponible.")},
        {"archivado", {}, QStringLiteral("Artículo agotado o no disponible.")},
        {"nada", {}, QStringLiteral("Artículo agotado o no disponible.")},
        {"mercado", withOptions(R"({"g1": ["poco"]})"),
         QStringLiteral("«Pescado» pide precio: escribe el importe.")},
        {"mercado", asked(0), QStringLiteral("El importe va de 0,01 € a 100.000 €.")},
        {"mercado", asked(10'000'001), QStringLiteral("El importe va de 0,01 € a 100.000 €.")},
        {"mercado", askedWithFormat, QStringLiteral("Este artículo no lleva variantes.")},
        {"cana", asked(500, "{}"), QStringLiteral("«Caña» tiene precio de carta.")},
        {"cana", unknownFormat, QStringLiteral("Formato no disponible.")},
        {"sinprecio", {}, QStringLiteral("Falta el precio de esta tarifa; configúralo en la carta.")},
        {"grupo", {}, bounds},
        {"grupo", withOptions(R"({"g1": ["poco", "hecho", "extra"]})"), bounds},
        {"grupo", withOptions(R"({"g1": ["poco", "poco"]})"), bounds},
        {"grupo", withOptions(R"({"g1": ["poco"], "g2": []})"),
         QStringLiteral("Selección de modificadores no válida.")},
        {"cana", withOptions(R"({"g1": ["poco"]})"), QStringLiteral("Selección de modificadores no válida.")},
        {"grupo", withOptions(R"({"g1": ["crudo"]})"), QStringLiteral("Opción no disponible.")},
        {"perdido", {}, QStringLiteral("Un grupo de este artículo no está disponible.")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(add(c.product, c.choices), c.refusal) << c.product << " " << c.refusal.toStdString();
    EXPECT_EQ(lineCount(), 0);
    EXPECT_EQ(countOf(db(), "SELECT COUNT(*) FROM serviceOperations"), 0);

    // Closing comes last, since the closed account would refuse the cases above for another
    // reason.
    db().exec("UPDATE orders SET status = 'paid'");
    EXPECT_EQ(add("cana"), QStringLiteral("La cuenta ya está cerrada."));
}

// The counterpart of the refusals: the largest quantity and both ends of the asked price go
// through.
TEST_F(SaleTest, LimitsThatAreAccepted) {
    product("mercado", "Pescado", "{}", R"({"askPrice": true, "groups": ["g1"]})");
    ProductChoices most;
    most.quantity = 999;
    EXPECT_EQ(add("cana", most), kPassed);
    for (qint64 cents : {qint64(1), qint64(10'000'000)}) {
        ProductChoices asked = withOptions(R"({"g1": ["extra"]})");
        asked.askedPrice = cents;
        EXPECT_EQ(add("mercado", asked), kPassed);
    }
    // Supplements go on top of an asked price.
    EXPECT_EQ(countOf(db(), "SELECT unitCents FROM lines WHERE productId = 'mercado' ORDER BY rowid"), 101);
    // The audit keeps the amount as typed, 100.000,00 €, without the supplement of 1 € that the
    // line's price includes.
    EXPECT_EQ(countOf(db(), "SELECT COUNT(*) FROM audit WHERE action = 'askedPrice' AND detail = "
                            "'Pescado · importe escrito al vender: 100.000,00 €'"),
              1);
}

// A price left at 0 is asked like an article without one; a price saved at 0 on purpose is sold so.
TEST_F(SaleTest, APriceLeftAtZeroIsAskedAndOneSavedFreeIsNot) {
    // Both prices in agua are 0, but just salon is listed as free. The account sells in barra, so
    // there the 0 counts as a missing price.
    product("agua", "Agua", R"({"barra": 0, "salon": 0})", R"({"freePrices": ["salon"]})");
    product("pan", "Pan", R"({"barra": 0})", R"({"freePrices": ["barra"]})");
    ProductChoices asked;
    asked.askedPrice = 120;
    // An asked price of 0 is still an amount outside the range, not the same as leaving the price
    // out.
    ProductChoices nothing;
    nothing.askedPrice = 0;
    EXPECT_EQ(add("agua"), "«Agua» no tiene precio en esta tarifa: añádelo en el TPV, que pide el importe.");
    EXPECT_EQ(add("agua", nothing), "El importe va de 0,01 € a 100.000 €.");
    // A price saved as free is a real price, so typing another amount is refused as for any priced
    // article.
    EXPECT_EQ(add("pan", asked), "«Pan» tiene precio de carta.");
    EXPECT_EQ(add("agua", asked), kPassed);
    EXPECT_EQ(add("pan"), kPassed);
    EXPECT_EQ(countOf(db(), "SELECT unitCents FROM lines WHERE productId = 'agua'"), 120);
    EXPECT_EQ(countOf(db(), "SELECT unitCents FROM lines WHERE productId = 'pan'"), 0);
}

// The actor is replaced when the sale first reads the clock, which is after it has begun. The sale
// must notice and write neither the line nor the seller's recent products.
TEST_F(SaleTest, ASessionChangeDuringTheAddStoresNothing) {
    bool switched = false;
    store->setTimeSource([this, &switched] {
        if (!switched) {
            // Set before signing in, so a clock read during the sign-in cannot start another one.
            switched = true;
            signIn(*store, QStringLiteral("o1"));
        }
        return QDateTime::currentDateTimeUtc();
    });
    EXPECT_EQ(add("cana"), QStringLiteral("La sesión cambió. Vuelve a añadir el artículo."));
    EXPECT_EQ(lineCount(), 0);
    EXPECT_EQ(countOf(db(), "SELECT COUNT(*) FROM settings WHERE key LIKE 'service.personal.%'"), 0);
}

// Prices are worked out for a tariff, a format and a moment. An own price, a rule over another
// tariff and happy hours compete, and the cases fix which one wins.
TEST_F(SaleTest, CataloguePriceByTariffFormatAndHappyHour) {
    TariffRuleMap rules;
    // Both rules add 50 to barra. The last flag decides about formats: doble costs 350 + 50 = 400
    // in vip, while club uses the format's own 380.
    rules.insert(QStringLiteral("vip"), TariffRule{QStringLiteral("barra"), 50, std::nullopt, true});
    rules.insert(QStringLiteral("club"), TariffRule{QStringLiteral("barra"), 50, std::nullopt, false});
    store->caches().tariffRules = rules;
    Product plain;
    plain.name = QStringLiteral("Caña");
    plain.prices = Json::parse(R"({"barra": 200, "club": 900})");
    // Slots use minutes from midnight and weekdays from 1 for Monday: 1020 to 1140 is 17:00 to
    // 19:00, and 1080 is 18:00. The third slot overlaps the second but has no barra price, so it
    // must not hide the 120 found before it.
    plain.details =
        Json::parse(R"({"formats": [{"id": "doble", "name": "Doble", "prices": {"barra": 350, "club": 380}}],
        "happyHours": [
            {"days": [1, 2, 3, 4, 5], "start": 1020, "end": 1140, "prices": {"barra": 150}},
            {"days": [5], "start": 1080, "end": 1140, "prices": {"barra": 120, "salon": 10}},
            {"days": [5], "start": 1080, "end": 1140, "prices": {"salon": 10}},
            {"days": [5], "start": 0, "end": 1440, "formatId": "doble", "prices": {"vip": 300}}]})");
    // Listing vip in ownPrices makes its stored 310 replace the derived 200 + 50.
    Product own = plain;
    own.prices["vip"] = 310;
    own.details["ownPrices"] = Json::array({"vip"});
    own.details.erase("happyHours");
    // Here club is declared as having its own price but none is stored. That counts as missing;
    // the rule does not step in with 250.
    Product ownMissing = own;
    ownMissing.details["ownPrices"] = Json::array({"club"});
    ownMissing.prices.erase("club");

    const QString missing = QStringLiteral("Falta el precio de esta tarifa; configúralo en la carta.");
    struct Case {
        const char* name;
        const Product* product;
        const char* tariff;
        std::optional<QString> format;
        QDateTime at;
        QString expected;
    };
    const QDateTime wednesdayMorning = localTime(13, 10, 0);
    const std::optional<QString> doble = QStringLiteral("doble");
    // On Friday at 18:30 vip still costs 250: neither running slot names vip, and the rule adds
    // its 50 to the normal 200, not to the reduced barra price. At 19:00 the slot is over, since
    // its end is excluded.
    const QList<Case> cases = {
        {"own tariff", &plain, "barra", std::nullopt, wednesdayMorning, QStringLiteral("200")},
        {"derived tariff", &plain, "vip", std::nullopt, wednesdayMorning, QStringLiteral("250")},
        {"own price of a derived tariff", &own, "vip", std::nullopt, wednesdayMorning, QStringLiteral("310")},
        {"own price missing", &ownMissing, "club", std::nullopt, wednesdayMorning, missing},
        {"missing price", &plain, "terraza", std::nullopt, wednesdayMorning, missing},
        {"format", &plain, "barra", doble, wednesdayMorning, QStringLiteral("350")},
        {"rule that prices formats", &plain, "vip", doble, wednesdayMorning, QStringLiteral("400")},
        {"rule that leaves formats", &plain, "club", doble, wednesdayMorning, QStringLiteral("380")},
        {"missing format", &plain, "barra", QStringLiteral("triple"), wednesdayMorning,
         QStringLiteral("Formato no disponible.")},
        {"weekday slot", &plain, "barra", std::nullopt, localTime(13, 17, 30), QStringLiteral("150")},
        {"last matching slot wins", &plain, "barra", std::nullopt, localTime(15, 18, 59),
         QStringLiteral("120")},
        {"slot ends at its end", &plain, "barra", std::nullopt, localTime(15, 19, 0), QStringLiteral("200")},
        {"no slot on Saturday", &plain, "barra", std::nullopt, localTime(16, 18, 59), QStringLiteral("200")},
        {"slot of the format only", &plain, "vip", doble, localTime(15, 10, 0), QStringLiteral("300")},
        {"slot without the tariff", &plain, "vip", std::nullopt, localTime(15, 18, 30),
         QStringLiteral("250")},
    };
    for (const Case& c : cases) {
        // The clock gives UTC, so the price code has to go back to local time: 17:30 in Madrid in
        // May is 15:30 UTC, which would fall outside the slot.
        store->setTimeSource([at = c.at] { return at.toUTC(); });
        QString result;
        // Price and refusal end up in one string, so a single comparison covers both outcomes.
        try {
            result = QString::number(
                catalogue.cataloguePrice(*c.product, QString::fromLatin1(c.tariff), c.format));
        } catch (const PosException& refusal) {
            result = refusal.message();
        }
        EXPECT_EQ(result, c.expected) << c.name;
    }
    // Guards the calendar the cases rely on: 15 May 2026 must be a Friday.
    EXPECT_EQ(localTime(15, 18, 59).date().dayOfWeek(), 5);
}

// Each closed account offers 3 units that may count, next to 5 on a negative line and 7 on a
// voided one. The expected 6 is 3 + 3, so two of the three endings count.
TEST_F(SaleTest, BestSellersCountPaidUnitsOnly) {
    product("vino", "Vino", R"({"barra": 300})");
    for (const char* status : {"paid", "writtenOff", "cancelled"}) {
        const QString id = QString::fromLatin1(status);
        addOpenOrder(db(), id, QStringLiteral("w1"));
        addLine(db(), id + QStringLiteral("-1"), id, QStringLiteral("cana"), 3);
        addLine(db(), id + QStringLiteral("-2"), id, QStringLiteral("cana"), 5,
                QStringLiteral(R"({"negative": true})"));
        addLine(db(), id + QStringLiteral("-3"), id, QStringLiteral("vino"), 7);
        sql::exec(db(), "UPDATE lines SET voided = 1 WHERE id = ?", id + QStringLiteral("-3"));
        // The status changes last, once the lines are complete, because the units are counted as
        // the account closes. The id serves as the status too.
        sql::exec(db(), "UPDATE orders SET status = ? WHERE id = ?", id, id);
    }
    addLine(db(), QStringLiteral("open-1"), kOrder, QStringLiteral("vino"), 2);
    // No entry for vino is expected, not even one with 0 units.
    const QHash<QString, qint64> expected = {{QStringLiteral("cana"), 6}};
    EXPECT_EQ(catalogue.bestSellers(), expected);
}

// The counters kept as accounts close equal a count of the whole history, and a rebuild from it.
TEST_F(SaleTest, BestSellersKeptAsAccountsCloseEqualTheHistory) {
    for (int p = 0; p < 12; ++p)
        product(qPrintable(QStringLiteral("p%1").arg(p)), "Producto", R"({"barra": 100})");
    // Counts from the accounts themselves with the schema's own query, as the reference for the
    // kept counters.
    const auto history = [&] {
        QHash<QString, qint64> units;
        for (const Row& row : sql::rows(db(), schema::productSalesHistory))
            units.insert(rowText(row, "productId"), rowInteger(row, "units"));
        return units;
    };
    const char* const endings[] = {"paid", "writtenOff", "cancelled", "discarded", "open"};
    // A fixed start makes the made-up accounts repeatable, so a failure can be reproduced. The
    // unsigned product wraps around by definition, and the higher bits are the ones used.
    quint32 state = 7;
    const auto next = [&](quint32 bound) {
        state = state * 1103515245u + 12345u;
        return (state >> 16) % bound;
    };
    for (int account = 0; account < 200; ++account) {
        const QString id = QStringLiteral("acc-%1").arg(account);
        addOpenOrder(db(), id, QStringLiteral("w1"));
        const quint32 lineCount = 1 + next(5);
        for (quint32 n = 0; n < lineCount; ++n) {
            const QString line = id + QStringLiteral("-%1").arg(n);
            // Of six kinds, 0 is a negative line, 1 says explicitly that it is not negative, 2 is
            // voided afterwards and the rest are plain.
            const quint32 kind = next(6);
            addLine(db(), line, id, QStringLiteral("p%1").arg(next(12)), static_cast<int>(1 + next(4)),
                    kind == 0   ? QStringLiteral(R"({"negative": true})")
                    : kind == 1 ? QStringLiteral(R"({"negative": false})")
                                : QStringLiteral("{}"));
            if (kind == 2)
                sql::exec(db(), "UPDATE lines SET voided = 1 WHERE id = ?", line);
        }
        sql::exec(db(), "UPDATE orders SET status = ? WHERE id = ?", endings[next(5)], id);
        // Compares after accounts 49, 99, 149 and 199, which narrows down where the counters drift
        // apart.
        if (account % 50 == 49) {
            ASSERT_EQ(catalogue.bestSellers(), history()) << account;
        }
    }
    // Two empty results would also be equal, so this makes sure that something was counted.
    EXPECT_FALSE(history().isEmpty());
    const QHash<QString, qint64> kept = catalogue.bestSellers();
    // Empties the counters and fills them from the history; the result must match what was kept
    // step by step.
    db().exec("DELETE FROM productSales");
    db().exec(schema::productSalesFill);
    EXPECT_EQ(catalogue.bestSellers(), kept);
}
