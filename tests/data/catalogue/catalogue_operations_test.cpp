/*
 * Exercises CatalogueOperations against a temporary database: products, configurations, families,
 * photos, sold-out marks, archiving, and temporary rooms and tables. Tests put rows in place with
 * plain SQL, call an operation as a signed-in employee, then read back table rows, audit rows or
 * store caches. test::refusalOf turns a call into text, kPassed or the Spanish sentence of the
 * refusal, so long case tables can compare strings. Within a test the steps share one database, so
 * a product, name or open account left by an earlier step decides what a later one may expect. A
 * helper changes the employee halfway through a transaction to show that the actor is checked
 * again before the commit.
 */
#include "data/catalogue/catalogue_config.h"
#include "data/catalogue/catalogue_operations.h"
#include "data/floor/floor_layout_operations.h"
#include "data/settings/tpv_operations.h"
#include "data/store/pos_store.h"
#include "data/store/pos_store_internal.h"
#include "data/store/sql.h"
#include "data/store/store_caches.h"
#include "domain/pos_exception.h"
#include "support/qt_printers.h"
#include "support/refusal.h"
#include "support/store_fixture.h"
#include "support/store_test.h"
#include "support/temp_database.h"

#include <QUuid>
#include <gmock/gmock.h>

using namespace norvan;
using namespace norvan::test;

namespace {

// Expected from checkPrices itself and also wherever prices are nested: product saves, formats,
// happy hours and modifier options. A change of wording therefore shows up in several tests.
const QString kPrices = QStringLiteral("Los precios deben ser céntimos enteros positivos.");
// One sentence covers three different gaps in a product save: a blank name, a VAT rate that is not
// accepted and a missing base tariff price.
const QString kIncomplete = QStringLiteral("Completa artículo, IVA y las tarifas originales.");
// Shared by the product, configuration, photo, sold-out, room and table operations. Families and
// archiving answer an actor change with sentences of their own, spelled out in their tests.
const QString kChanged = QStringLiteral("El empleado ha cambiado. Vuelve a guardar.");
// Holds the three built-in tariffs, which a product save needs together: leaving out terraza is
// refused with kIncomplete, not kPrices.
const Json kBasePrices = Json::parse(R"({"barra": 200, "salon": 220, "terraza": 250})");

// The code is handed over untouched, surrounding blanks included, so trimming is left to the save
// under test.
CatalogueProductSave withCode(const char* code) {
    CatalogueProductSave options;
    options.code = QString::fromLatin1(code);
    return options;
}

// A set id turns the save into an update. An id without a matching row is refused; it does not
// create a product under that id.
CatalogueProductSave withId(const char* id) {
    CatalogueProductSave options;
    options.id = QString::fromLatin1(id);
    return options;
}

// Keeps the order of the entries, so comparing the result checks sorting as well as content. at()
// throws on a missing key and get on a value that is not text, so a malformed entry fails the test
// instead of being skipped.
QStringList fieldOf(const QList<Json>& entries, const char* key) {
    QStringList result;
    for (const Json& entry : entries)
        result.append(toQString(entry.at(key).get<std::string>()));
    return result;
}

// Fixture with an owner, a waiter, two active families with different destinations and one
// archived family. Tests start signed in as the owner o1 and switch actor themselves where
// permissions matter.
class CatalogueTest : public StoreTest {
protected:
    // The base set-up runs first because the inserts below need its database.
    void SetUp() override {
        StoreTest::SetUp();
        addEmployee(db(), QStringLiteral("o1"), StaffRole::owner);
        addEmployee(db(), QStringLiteral("w1"), StaffRole::waiter);
        sql::exec(db(), "INSERT INTO families(id, name, destination) VALUES ('bar', 'Bebidas', 'barra')");
        sql::exec(db(), "INSERT INTO families(id, name, destination) VALUES ('kit', 'Cocina', 'cocina')");
        // The archived family serves three refusals or exceptions later on: no product can be
        // saved into it, it cannot be edited, and its name is free for a new family.
        sql::exec(
            db(),
            "INSERT INTO families(id, name, destination, active) VALUES ('old', 'Antigua', 'barra', 0)");
        signIn(*store, QStringLiteral("o1"));
    }

    // Fixes family, name, prices and VAT so that a test varies just the details and the options.
    // Details already set in base are overwritten by the parsed text. Without an id, repeated
    // calls create further products with the same name, which is allowed; only a repeated code
    // would clash.
    QString save(const char* details, const CatalogueProductSave& base = {}) {
        CatalogueProductSave options = base;
        options.details = Json::parse(details);
        return catalogue.saveCatalogueProduct(QStringLiteral("bar"), QStringLiteral("Caña"), kBasePrices, 10,
                                              options);
    }
    // Writes the row directly, past the checks of saveConfiguration. That allows archived rows,
    // tariffs with a rule and broken photo data, none of which go through a normal save. Store
    // caches are not refreshed by it, so a tariff rule inserted here stays unknown until something
    // reloads the rules.
    void config(const char* id, const char* kind, const char* name, const char* data, int active = 1) {
        sql::exec(db(), "INSERT INTO catalogueConfigs(id, kind, name, data, active) VALUES (?, ?, ?, ?, ?)",
                  id, kind, name, data, active);
    }
    // Counts over the whole test, not since the last step, so an expected number includes earlier
    // successful calls, also those wrapped in refusalOf.
    qint64 audits(const char* action) {
        return countOf(db(), "SELECT COUNT(*) FROM audit WHERE action = ?", QString::fromLatin1(action));
    }
    // The query takes exactly one bound value. The marker text keeps an absent value apart from an
    // empty string, so a missing row cannot pass as a blank column.
    QString column(const char* query, const QString& id) {
        return sql::text(db(), query, id).value_or(QStringLiteral("<none>"));
    }
    // Runs the action with the clock switching the actor at the first audit row: the change
    // happens inside the transaction, after the checks at its start.
    template <typename Call> QString withActorSwitchedAtAudit(Call&& call) {
        // Limits the switch to the first clock reading. The flag is raised before signIn runs, so
        // a clock reading made by signIn itself would not enter the branch again.
        bool switched = false;
        store->setTimeSource([this, &switched] {
            if (!switched) {
                switched = true;
                signIn(*store, QStringLiteral("m1"));
            }
            // Time itself stays real; the clock is merely the hook that lets code run in the
            // middle of the operation.
            return QDateTime::currentDateTimeUtc();
        });
        // The refusal comes back as text instead of an exception, so the two restoring lines below
        // still run after it.
        const QString result = test::refusalOf(call);
        // The lambda holds a reference to the local flag, which dies when this method returns, so
        // it has to be replaced before then.
        store->setTimeSource(systemClock());
        // Returns to the owner whoever was signed in before the call. A test that was running as a
        // waiter has to sign in again afterwards.
        signIn(*store, QStringLiteral("o1"));
        return result;
    }

    // Built together with the fixture object, before SetUp runs, so the base class must already
    // have its store at construction time.
    CatalogueOperations catalogue{*store};
};

} // namespace

// --- Product details and saving products -------------------------------------------------------------

TEST(CatalogueChecks, PricesAreWholeCentsUpToTenMillion) {
    // The limit is inclusive, zero is a valid price, and the unknown key x passes: this check
    // looks at the values and leaves the tariff names alone.
    EXPECT_EQ(test::refusalOf(
                  [] { CatalogueOperations::checkPrices(Json::parse(R"({"barra": 10000000, "x": 0})")); }),
              kPassed);
    // Each text breaks one rule: one cent over the limit, negative, fractional, text, null, and a
    // list in place of an object. In the last, 100 would be a fine price, so it is the shape that
    // is refused.
    for (const char* prices : {R"({"barra": 10000001})", R"({"barra": -1})", R"({"barra": 1.5})",
                               R"({"barra": "100"})", R"({"barra": null})", R"([100])"})
        EXPECT_EQ(test::refusalOf([&] { CatalogueOperations::checkPrices(Json::parse(prices)); }), kPrices)
            << prices;
}

TEST(CatalogueChecks, AllergensAreTheFourteenLabelsSpelledExactly) {
    // A null value stands for no allergens given and is accepted, which lets details leave the key
    // out.
    EXPECT_EQ(test::refusalOf([] { CatalogueOperations::checkAllergens(Json()); }), kPassed);
    EXPECT_EQ(test::refusalOf([] {
                  CatalogueOperations::checkAllergens(
                      Json::parse(R"(["Gluten", "Frutos de cáscara", "Moluscos"])"));
              }),
              kPassed);
    // Covers a wrong capital letter, a label that is not on the list, a bare string where a list
    // is expected, and an entry that is not text.
    for (const char* allergens : {R"(["gluten"])", R"(["Polen"])", R"("Gluten")", R"([1])"})
        EXPECT_EQ(test::refusalOf([&] { CatalogueOperations::checkAllergens(Json::parse(allergens)); }),
                  QStringLiteral("Selecciona alérgenos de la lista."))
            << allergens;
}

// The table varies the details alone; the calls after it vary family, name, prices and VAT.
// Passing cases leave their products behind, which does not disturb later ones because they carry
// no code.
TEST_F(CatalogueTest, EveryProductRefusalCarriesItsSentence) {
    // An active modifier group is what makes a reference to grp acceptable in the cases below.
    config("grp", "modifier", "Punto", R"({"min": 0, "max": 1, "options": [{"id": "a", "name": "Poco"}]})");
    // This row exists but is archived, so the case using it shows that a group must be active and
    // not merely present.
    config("oldgrp", "modifier", "Viejo", R"({})", 0);
    const QString formats = QStringLiteral("Revisa los formatos; no pueden duplicarse.");
    const QString slot = QStringLiteral("Franja horaria inválida; divide las franjas que cruzan medianoche.");
    const QString course = QStringLiteral("Pase no válido.");
    const QString groups = QStringLiteral("Revisa grupos y destinos.");
    struct Case {
        const char* details;
        QString expected;
    };
    // Pairs around a limit sit close together: course 20 passes and 21 does not. Slots count
    // minutes of the day, so 1320 to 1440 runs from 22:00 to midnight and passes, while 1320 to
    // 120 would cross midnight and must be split in two. An empty days list is accepted but a
    // missing one is not. Formats may share a name but not an id, and askPrice conflicts with
    // formats only when the list has entries.
    const Case cases[] = {
        {R"({})", kPassed},
        {R"({"destinations": ["cocina", "barra"], "groups": ["grp"], "course": 0})", kPassed},
        {R"({"course": 20, "favorite": true, "color": 4281559205, "barcode": "8410", "costCents": 35})",
         kPassed},
        {R"({"allergens": ["Gluten", "Polen"]})", QStringLiteral("Selecciona alérgenos de la lista.")},
        {R"({"askPrice": "true"})", QStringLiteral("Valor de «Pide precio» no válido.")},
        {R"({"askPrice": null})", QStringLiteral("Valor de «Pide precio» no válido.")},
        {R"({"askPrice": true, "formats": [{"id": "a", "name": "Doble", "prices": {}}]})",
         QStringLiteral("Un artículo que pide precio no lleva variantes. Quítalas antes.")},
        {R"({"askPrice": true, "formats": []})", kPassed},
        {R"({"destinations": []})", QStringLiteral("Selecciona al menos un destino de preparación.")},
        {R"({"destinations": ["terraza"]})", groups},
        {R"({"destinations": "cocina"})", groups},
        {R"({"groups": ["oldgrp"]})", groups},
        {R"({"groups": [3]})", groups},
        {R"({"course": 21})", course},
        {R"({"course": -1})", course},
        {R"({"course": "1"})", course},
        {R"({"formats": [{"id": "a", "name": "Caña", "prices": {}}, {"id": "a", "name": "Doble", "prices": {}}]})",
         formats},
        {R"({"formats": [{"id": "a", "name": "Caña", "prices": {}}, {"id": "b", "name": "Caña", "prices": {}}]})",
         kPassed},
        {R"({"formats": [{"id": "", "name": "Caña", "prices": {}}]})", formats},
        {R"({"formats": [{"id": "a", "name": "  ", "prices": {}}]})", formats},
        {R"({"formats": {"a": {}}})", formats},
        {R"({"formats": [{"id": "a", "name": "Caña", "prices": {"barra": -5}}]})", kPrices},
        {R"({"formats": [{"id": "a", "name": "Caña"}]})", kPrices},
        {R"({"formats": [{"id": "a", "name": "Caña", "prices": {}, "stockRecipe": [{"product": "x", "milli": 0}]}]})",
         QStringLiteral("Ingredientes distintos y cantidades positivas con hasta tres decimales.")},
        {R"({"happyHours": [{"start": 1320, "end": 1440, "days": [5, 6], "prices": {"barra": 150}}]})",
         kPassed},
        {R"({"happyHours": [{"start": 1320, "end": 120, "days": [5], "prices": {}}]})", slot},
        {R"({"happyHours": [{"start": 0, "end": 60, "days": [], "prices": {}}]})", kPassed},
        {R"({"happyHours": [{"start": 0, "end": 60, "days": [8], "prices": {}}]})", slot},
        {R"({"happyHours": [{"start": "0", "end": 60, "days": [1], "prices": {}}]})", slot},
        {R"({"happyHours": [{"start": 0, "end": 60, "prices": {}}]})", slot},
        {R"({"happyHours": [{"start": 0, "end": 60, "days": [1], "prices": {"barra": 1.5}}]})", kPrices},
        {R"({"stockRecipe": [{"product": "x", "milli": 1}, {"product": "x", "milli": 2}]})",
         QStringLiteral("Ingredientes distintos y cantidades positivas con hasta tres decimales.")},
        {R"({"stockRecipe": [{"product": "nowhere", "milli": 1}]})",
         QStringLiteral("Ingrediente retirado o inexistente.")},
    };
    // EXPECT_EQ lets the loop go on after a mismatch, and the printed details tell which case
    // failed.
    for (const Case& c : cases)
        EXPECT_EQ(test::refusalOf([&] { save(c.details); }), c.expected) << c.details;

    // Passes no options, so neither code nor details can cause the refusal. The name is read as
    // UTF-8 because Latin-1 would split the ñ of Caña into two characters; the family ids are
    // plain ASCII.
    const auto saveWith = [&](const char* family, const char* name, const Json& prices, qint64 vat) {
        return test::refusalOf([&] {
            catalogue.saveCatalogueProduct(QString::fromLatin1(family), QString::fromUtf8(name), prices, vat);
        });
    };
    // Both ends of the price range at once: 10000000 and 0 are accepted as base prices. One cent
    // more, in the next check, is refused for the price and not as an incomplete product.
    EXPECT_EQ(saveWith("bar", "Caña", Json::parse(R"({"barra": 10000000, "salon": 0, "terraza": 1})"), 21),
              kPassed);
    EXPECT_EQ(saveWith("bar", "Caña", Json::parse(R"({"barra": 10000001, "salon": 0, "terraza": 1})"), 21),
              kPrices);
    EXPECT_EQ(saveWith("bar", "Caña", Json::parse(R"({"barra": 100, "salon": 100})"), 10), kIncomplete);
    EXPECT_EQ(saveWith("bar", "   ", kBasePrices, 10), kIncomplete);
    // The rates 10 and 21 are accepted in this test, 7 is not, and the refusal is the one for
    // missing fields.
    EXPECT_EQ(saveWith("bar", "Caña", kBasePrices, 7), kIncomplete);
    // An archived family and one that does not exist get the same answer.
    EXPECT_EQ(saveWith("old", "Caña", kBasePrices, 10), QStringLiteral("La familia ya no está disponible."));
    EXPECT_EQ(saveWith("none", "Caña", kBasePrices, 10), QStringLiteral("La familia ya no está disponible."));
}

TEST_F(CatalogueTest, ASaveCreatesOrUpdatesTheActiveProductOnly) {
    // The blanks around 12 and the key custom are deliberate: the row read back below must hold
    // the trimmed code and still carry the unknown key in its details.
    const QString id = save(R"({"allergens": ["Leche"], "custom": {"kept": true}})", withCode(" 12 "));
    // No id was given, so the save makes one, and it must be a random (version 4) UUID.
    EXPECT_EQ(QUuid(id).version(), QUuid::Random);
    const auto row = sql::row(db(), "SELECT * FROM products WHERE id = ?", id);
    ASSERT_TRUE(row);
    // The destination barra was not passed in; it comes from the family bar. Sold-out false and
    // position 0 are what a new product gets when the options say nothing.
    EXPECT_EQ(Product::fromRow(*row),
              (Product{id, QStringLiteral("Caña"), QStringLiteral("bar"), QStringLiteral("barra"), 10,
                       kBasePrices, Json::parse(R"({"allergens": ["Leche"], "custom": {"kept": true}})"),
                       false, QStringLiteral("12"), 0}));
    EXPECT_EQ(rowInteger(*row, "active"), 1);
    EXPECT_EQ(audits("productSaved"), 1);

    // The stored code was trimmed to 12, so this plain 12 collides with it.
    EXPECT_EQ(test::refusalOf([&] { save("{}", withCode("12")); }),
              QStringLiteral("El código o PLU ya existe."));
    EXPECT_EQ(test::refusalOf([&] { save("{}", withCode("  ")); }), kPassed);
    EXPECT_EQ(test::refusalOf([&] { save("{}", withCode("  ")); }), kPassed) << "blank codes never conflict";

    // An update keeps the sold-out mark and takes the destination of its new family.
    sql::exec(db(), "UPDATE products SET soldOut = 1 WHERE id = ?", id);
    // The product keeps its own code 12 in this update, which must not count as a clash with
    // itself. The details stay at their default, so the earlier allergens and custom key are
    // expected to vanish.
    CatalogueProductSave update;
    update.id = id;
    update.code = QStringLiteral("12");
    update.position = 4;
    // Moves the product from bar to kit, so its destination must change from barra to cocina. The
    // padded name checks trimming on updates, and the returned id must be the old one, not a new
    // one.
    EXPECT_EQ(catalogue.saveCatalogueProduct(QStringLiteral("kit"), QStringLiteral(" Ración "), kBasePrices,
                                             10, update),
              id);
    const Product updated = Product::fromRow(*sql::row(db(), "SELECT * FROM products WHERE id = ?", id));
    EXPECT_TRUE(updated.soldOut);
    EXPECT_EQ(updated.destination, QStringLiteral("cocina"));
    EXPECT_EQ(updated.name, QStringLiteral("Ración"));
    EXPECT_EQ(updated.details, Json::object()) << "details are replaced whole";
    EXPECT_EQ(updated.position, 4);

    // An update of a recipe that names the product itself.
    update.details = Json::parse(R"({"stockRecipe": []})");
    // The id is random, so the ingredient cannot be part of the literal above and is added here.
    update.details["stockRecipe"].push_back({{"product", id}, {"milli", 1}});
    EXPECT_EQ(test::refusalOf([&] {
                  catalogue.saveCatalogueProduct(QStringLiteral("bar"), QStringLiteral("Caña"), kBasePrices,
                                                 10, update);
              }),
              QStringLiteral("Un artículo no puede ser ingrediente de sí mismo."));

    // Archived: not saved again, and its code is free.
    sql::exec(db(), "UPDATE products SET active = 0 WHERE id = ?", id);
    // Clears the recipe that names the product itself; otherwise that refusal could stand in for
    // the one about the archived product.
    update.details = Json::object();
    EXPECT_EQ(test::refusalOf([&] {
                  catalogue.saveCatalogueProduct(QStringLiteral("bar"), QStringLiteral("Caña"), kBasePrices,
                                                 10, update);
              }),
              QStringLiteral("Artículo no disponible."));
    EXPECT_EQ(test::refusalOf([&] { save("{}", withCode("12")); }), kPassed);
    // An unknown id is answered like an archived product.
    EXPECT_EQ(test::refusalOf([&] { save("{}", withId("nowhere")); }),
              QStringLiteral("Artículo no disponible."));
}

TEST_F(CatalogueTest, ProductSavesNeedTheCataloguePermissionBeforeAndInsideTheTransaction) {
    signIn(*store, QStringLiteral("w1"));
    // Written as try and catch because the name of the missing permission matters, not just the
    // exception type. FAIL covers the case in which the save goes through.
    try {
        save("{}");
        FAIL() << "a waiter saved a product";
    } catch (const PermissionDenied& denied) {
        EXPECT_EQ(denied.permission(), QStringLiteral("editCatalogue"));
    }
    signIn(*store, QStringLiteral("o1"));
    // The owner passes the permission check at the start; the switch then happens while the audit
    // row is being written, and the save must notice it.
    EXPECT_EQ(withActorSwitchedAtAudit([&] { save("{}"); }), kChanged);
    // Also confirms that the waiter's attempt above left no product.
    EXPECT_EQ(countOf(db(), "SELECT COUNT(*) FROM products"), 0) << "rolled back";
}

TEST_F(CatalogueTest, CatalogueReadsListActiveRecordsInButtonOrder) {
    // Positions run against the alphabet here: Ñoras gets 0 and Água 1, so ordering by position
    // and ordering by name give different lists.
    sql::exec(db(),
              "INSERT INTO families(id, name, destination, position) VALUES ('z', 'Ñoras', 'barra', 0)");
    sql::exec(db(), "INSERT INTO families(id, name, destination, position) VALUES ('a', 'Água', 'barra', 1)");
    // Both fixture families share position 2, behind the two new ones. The expected list puts
    // Bebidas before Cocina within that tie.
    sql::exec(db(), "UPDATE families SET position = 2 WHERE id IN ('bar', 'kit')");
    const auto names = [&] {
        QStringList result;
        for (const Family& family : catalogue.families())
            result.append(family.name);
        return result;
    };
    EXPECT_EQ(names(), (QStringList{"Ñoras", "Água", "Bebidas", "Cocina"}));
    // Starts from the defaults and changes one key, then puts the result straight into the cache,
    // so the reads below see it without a settings save.
    Json config = TpvOperations::tpvDefaults();
    config["ordenFamilias"] = "az";
    store->caches().tpvConfig = config;
    // Sorting by name ignores the positions, and Á has to count as a kind of A: by raw character
    // code Água would come after Cocina. The za order further down is the exact reverse.
    EXPECT_EQ(names(), (QStringList{"Água", "Bebidas", "Cocina", "Ñoras"}));
    config["ordenFamilias"] = "za";
    store->caches().tpvConfig = config;
    EXPECT_EQ(names(), (QStringList{"Ñoras", "Cocina", "Bebidas", "Água"}));

    addProduct(db(), "p2");
    addProduct(db(), "p1");
    addProduct(db(), "p0");
    // By id p0 would come first; with position 1 it must follow p1, which shows that position
    // outranks id.
    sql::exec(db(), "UPDATE products SET position = 1 WHERE id = 'p0'");
    // Archived products drop out of the list, so p2 must not appear in it.
    sql::exec(db(), "UPDATE products SET active = 0 WHERE id = 'p2'");
    QStringList ids;
    for (const Product& product : catalogue.products())
        ids.append(product.id);
    EXPECT_EQ(ids, (QStringList{"p1", "p0"}));
}

// --- Configurations and families -----------------------------------------------------------------------

TEST_F(CatalogueTest, ConfigurationsAddTheMissingBuiltInsInFront) {
    // With no rows stored the built-in entries still appear, in this fixed order. Modifiers have
    // none, so their list is empty.
    EXPECT_EQ(fieldOf(catalogue.configurations("tariff"), "name"),
              (QStringList{"Terraza", "Salón", "Barra"}));
    EXPECT_EQ(fieldOf(catalogue.configurations("destination"), "id"), (QStringList{"cocina", "barra"}));
    EXPECT_TRUE(catalogue.configurations("modifier").isEmpty());

    // A row that uses a built-in id takes its place, so the list shows Comedor and no second entry
    // for salon.
    config("salon", "tariff", "Comedor", R"({"color": 1})");
    config("happy", "tariff", "Happy", R"({"rule": {"base": "barra", "cents": -50}})");
    config("cocina", "destination", "Cocina vieja", "{}", 0);
    // The data repeats the keys id and name with conflicting values, to show that the columns of
    // the row win when the entry is put together.
    config("horno", "destination", "Horno", R"({"id": "cocina", "name": "Cocina"})");
    // Terraza and barra have no row and go in front as built-ins. Salon now has one, so it leaves
    // its old middle place and follows with the stored tariffs.
    EXPECT_EQ(fieldOf(catalogue.configurations("tariff"), "id"),
              (QStringList{"terraza", "barra", "salon", "happy"}));
    EXPECT_EQ(catalogue.configurations("tariff")[2],
              Json::parse(R"({"id": "salon", "name": "Comedor", "color": 1})"));
    EXPECT_EQ(catalogue.configurations("destination"),
              (QList<Json>{Json::parse(R"({"id": "barra", "name": "Barra"})"),
                           Json::parse(R"({"id": "horno", "name": "Horno"})")}))
        << "an archived row hides its built-in; data keys never override the row's id and name";
}

TEST_F(CatalogueTest, SavingATariffChecksItsDataAndKeepsItsRule) {
    const QString sameName = QStringLiteral("Ya existe una opción con este nombre.");
    const QString badData = QStringLiteral("Datos de tarifa no válidos.");
    // No tariff row exists yet, so the clash is with the built-in name. Blanks and capitals make
    // no difference, and the next check shows that a missing accent does not either.
    EXPECT_EQ(test::refusalOf([&] { catalogue.saveConfiguration("tariff", " BARRA ", Json::object()); }),
              sameName);
    EXPECT_EQ(test::refusalOf([&] { catalogue.saveConfiguration("tariff", "Salon", Json::object()); }),
              sameName);
    EXPECT_EQ(test::refusalOf([&] { catalogue.saveConfiguration("tariff", "  ", Json::object()); }),
              QStringLiteral("Completa el nombre."));
    // An unknown kind gets the same sentence as a blank name, although the name Cocina is fine
    // here.
    EXPECT_EQ(test::refusalOf([&] { catalogue.saveConfiguration("printer", "Cocina", Json::object()); }),
              QStringLiteral("Completa el nombre."));
    // The colour is valid, so it is the rule key that is refused: a caller cannot set a tariff
    // rule through this save.
    EXPECT_EQ(test::refusalOf([&] {
                  catalogue.saveConfiguration("tariff", "Happy", Json::parse(R"({"color": 1, "rule": {}})"));
              }),
              badData);
    EXPECT_EQ(test::refusalOf([&] {
                  catalogue.saveConfiguration("tariff", "Happy", Json::parse(R"({"color": "red"})"));
              }),
              badData);

    // Saves under a built-in id that has no row yet, and its own name must not count as taken. The
    // colour is 0xFFFF0000, above the signed 32-bit range, and has to come back unchanged in the
    // stored text.
    EXPECT_EQ(catalogue.saveConfiguration("tariff", "Salón", Json::parse(R"({"color": 4294901760})"),
                                          QStringLiteral("salon")),
              QStringLiteral("salon"));
    EXPECT_EQ(column("SELECT data FROM catalogueConfigs WHERE id = ?", "salon"), R"({"color":4294901760})");

    config("happy", "tariff", "Happy", R"({"rule": {"base": "barra", "cents": -50}})");
    EXPECT_TRUE(store->caches().tariffRules.isEmpty()) << "not loaded yet";
    // The data passed in has no rule, yet the stored rule must survive next to the new colour.
    // Replacing the data whole, as a product save does with its details, would turn the derived
    // tariff into a plain one.
    catalogue.saveConfiguration("tariff", "Happy hour", Json::parse(R"({"color": 5})"),
                                QStringLiteral("happy"));
    EXPECT_EQ(parseJson(column("SELECT data FROM catalogueConfigs WHERE id = ?", "happy")),
              Json::parse(R"({"color": 5, "rule": {"base": "barra", "cents": -50}})"));
    EXPECT_EQ(store->caches().tariffRules.value(QStringLiteral("happy")),
              (TariffRule{"barra", -50, std::nullopt, true}))
        << "the rules are reloaded after a tariff save";
    // Just the saves of salon and happy count; the refused attempts above wrote no audit row.
    EXPECT_EQ(audits("configurationSaved"), 2);
    EXPECT_EQ(column("SELECT detail FROM audit WHERE entity = ? AND action = 'configurationSaved'", "happy"),
              QStringLiteral("tariff · Happy hour"));

    config("gone", "tariff", "Retirada", "{}", 0);
    config("dest", "destination", "Plancha", "{}");
    const QString retired = QStringLiteral("Esta configuración está retirada o es de otro tipo.");
    // The empty braces give a null Json. The id is archived too, so this answer shows that the
    // data is checked before the row is looked up.
    EXPECT_EQ(
        test::refusalOf([&] { catalogue.saveConfiguration("tariff", "Otra", {}, QStringLiteral("gone")); }),
        badData)
        << "data must be an object";
    EXPECT_EQ(test::refusalOf([&] {
                  catalogue.saveConfiguration("tariff", "Otra", Json::object(), QStringLiteral("gone"));
              }),
              retired);
    // This row is active but is a destination, so saving it as a tariff is refused like an
    // archived one.
    EXPECT_EQ(test::refusalOf([&] {
                  catalogue.saveConfiguration("tariff", "Otra", Json::object(), QStringLiteral("dest"));
              }),
              retired);
    EXPECT_EQ(withActorSwitchedAtAudit(
                  [&] { catalogue.saveConfiguration("destination", "Horno", Json::object()); }),
              kChanged);
}

TEST_F(CatalogueTest, SavingAModifierGroupChecksBoundsAndOptions) {
    const QString bounds = QStringLiteral("Revisa mínimo, máximo y opciones del grupo.");
    const QString naming = QStringLiteral("Las opciones necesitan nombre e identificador único.");
    struct Case {
        const char* data;
        QString expected;
    };
    // The maximum may not exceed the number of options: 2 of 2 passes, 3 of 2 does not. Min and
    // max may be left out. Ids may be text or numbers but are compared as text, so 1 and "1"
    // collide. The cases with duplicate ids set a maximum of 2 for their two options, which keeps
    // the bounds valid and leaves the naming as the reason for refusal.
    const Case cases[] = {
        {R"({"min": 0, "max": 2, "options": [{"id": "a", "name": "Poco"}, {"id": 2, "name": "Mucho"}]})",
         kPassed},
        {R"({"options": [{"id": "a", "name": "Poco", "allergens": ["Huevos"], "prices": {"barra": 50}}]})",
         kPassed},
        {R"({"min": 0, "max": 3, "options": [{"id": "a", "name": "Poco"}, {"id": "b", "name": "Mucho"}]})",
         bounds},
        {R"({"min": 0, "max": 0, "options": [{"id": "a", "name": "Poco"}]})", bounds},
        {R"({"min": 2, "max": 1, "options": [{"id": "a", "name": "Poco"}, {"id": "b", "name": "Mucho"}]})",
         bounds},
        {R"({})", bounds},
        {R"({"min": "0", "options": [{"id": "a", "name": "Poco"}]})", bounds},
        {R"({"options": [{"name": "Poco"}]})", naming},
        {R"({"options": [{"id": null, "name": "Poco"}]})", naming},
        {R"({"options": [{"id": "", "name": "Poco"}]})", naming},
        {R"({"options": [{"id": "a", "name": " "}]})", naming},
        {R"({"max": 2, "options": [{"id": "a", "name": "Poco"}, {"id": "a", "name": "Mucho"}]})", naming},
        {R"({"max": 2, "options": [{"id": 1, "name": "Poco"}, {"id": "1", "name": "Mucho"}]})", naming},
        {R"({"options": [{"id": "a", "name": "Poco", "allergens": ["Miel"]}]})",
         QStringLiteral("Selecciona alérgenos de la lista.")},
        {R"({"options": [{"id": "a", "name": "Poco", "prices": {"barra": -1}}]})", kPrices},
    };
    int n = 0;
    for (const Case& c : cases) {
        // A new name per case keeps the refusal for a name already in use out of the results,
        // since passing cases leave their group stored.
        const QString name = QStringLiteral("Grupo %1").arg(++n);
        EXPECT_EQ(
            test::refusalOf([&] { catalogue.saveConfiguration("modifier", name, Json::parse(c.data)); }),
            c.expected)
            << c.data;
    }
}

TEST_F(CatalogueTest, FamiliesAreNamedOnceAndSentToAListedDestination) {
    // The colour lies above the signed 32-bit range and must be read back as the same positive
    // number; the name must lose its blanks.
    const QString id =
        catalogue.saveCatalogueFamily(QStringLiteral(" Vinos "), QStringLiteral("barra"), 0xFF112233);
    const auto row = sql::row(db(), "SELECT * FROM families WHERE id = ?", id);
    ASSERT_TRUE(row);
    EXPECT_EQ(rowText(*row, "name"), QStringLiteral("Vinos"));
    EXPECT_EQ(rowInteger(*row, "color"), 0xFF112233);
    EXPECT_EQ(rowInteger(*row, "active"), 1);
    // Capitals do not make a new name, so this clashes with the stored Vinos.
    EXPECT_EQ(test::refusalOf([&] {
                  catalogue.saveCatalogueFamily(QStringLiteral("VINOS"), QStringLiteral("barra"), 0);
              }),
              QStringLiteral("Esta familia ya existe. Edita la existente."));
    EXPECT_EQ(test::refusalOf([&] {
                  catalogue.saveCatalogueFamily(QStringLiteral("Antigua"), QStringLiteral("barra"), 0);
              }),
              kPassed)
        << "archived families do not count";
    // No destination called horno is configured in this test, so the name is fine and the
    // destination causes the refusal.
    EXPECT_EQ(test::refusalOf([&] {
                  catalogue.saveCatalogueFamily(QStringLiteral("Postres"), QStringLiteral("horno"), 0);
              }),
              QStringLiteral("Indica nombre y destino."));
    EXPECT_EQ(test::refusalOf(
                  [&] { catalogue.saveCatalogueFamily(QStringLiteral(" "), QStringLiteral("cocina"), 0); }),
              QStringLiteral("Indica nombre y destino."));
    // With an id the call edits the family in place: same id back, new name and new destination.
    EXPECT_EQ(
        catalogue.saveCatalogueFamily(QStringLiteral("Vinos tintos"), QStringLiteral("cocina"), 1, id, 3),
        id);
    EXPECT_EQ(column("SELECT destination FROM families WHERE id = ?", id), QStringLiteral("cocina"));
    EXPECT_EQ(test::refusalOf([&] {
                  catalogue.saveCatalogueFamily(QStringLiteral("Vieja"), QStringLiteral("barra"), 0,
                                                QStringLiteral("old"));
              }),
              QStringLiteral("Familia no disponible."));
    // The clash of actors has its own sentence for families, not kChanged.
    EXPECT_EQ(withActorSwitchedAtAudit([&] {
                  catalogue.saveCatalogueFamily(QStringLiteral("Cafés"), QStringLiteral("barra"), 0);
              }),
              QStringLiteral("La sesión cambió. Revisa la familia."));
}

// --- Archiving ---------------------------------------------------------------------------------------

TEST_F(CatalogueTest, ArchivingRefusesWhatIsStillInUse) {
    // Uses the tariff vip through tariffId. The zone also holds the three tables below, which is
    // what blocks its own archiving; r2 stays empty and can go.
    sql::exec(db(), "INSERT INTO rooms(id, name, tariff, tariffId) VALUES ('r1', 'Sala', 'salon', 'vip')");
    sql::exec(db(), "INSERT INTO rooms(id, name, tariff) VALUES ('r2', 'Vacía', 'salon')");
    // The three tables differ in what ties them: t1 has a tariff of its own but no account, t2 is
    // the table of an order, and t3 is merely joined to one.
    sql::exec(db(), "INSERT INTO diningTables(id, roomId, name, x, y, seats, tariffId) "
                    "VALUES ('t1', 'r1', 'Mesa 1', 0, 0, 4, 'tabletariff')");
    sql::exec(
        db(),
        "INSERT INTO diningTables(id, roomId, name, x, y, seats) VALUES ('t2', 'r1', 'Mesa 2', 0, 0, 4)");
    sql::exec(
        db(),
        "INSERT INTO diningTables(id, roomId, name, x, y, seats) VALUES ('t3', 'r1', 'Mesa 3', 0, 0, 4)");
    config("vip", "tariff", "VIP", "{}");
    config("tabletariff", "tariff", "Mesa", "{}");
    config("ordertariff", "tariff", "Cuenta", "{}");
    config("free", "tariff", "Libre", R"({"rule": {"base": "barra", "cents": 10}})");
    // Stored as a real row, so the refusal below cannot come from a missing record. Salon has no
    // row here and is refused for being an original configuration.
    config("barra", "tariff", "Barra", "{}");
    config("grp", "modifier", "Punto", "{}");
    config("horno", "destination", "Horno", "{}");
    config("plancha", "destination", "Plancha", "{}");
    // Refers to grp and horno in its details, which blocks archiving both.
    addProduct(db(), "p1", R"({"groups": ["grp"], "destinations": ["horno"]})");
    // Leaves the column pointing at plancha while the details say horno. The details count, so
    // plancha is free to be archived.
    sql::exec(db(), "UPDATE products SET destination = 'plancha' WHERE id = 'p1'");
    addProduct(db(), "p2");
    sql::exec(db(), "UPDATE products SET family = 'bar' WHERE id = 'p2'");
    addOpenOrder(db(), "o1", "o1");
    // Ties the open order to t2 and to ordertariff in one step, which blocks both records.
    sql::exec(db(), "UPDATE orders SET tableId = 't2', tariffId = 'ordertariff' WHERE id = 'o1'");
    addOpenOrder(db(), "o2", "o1");
    // Joins t3 to the second order through the link table, without touching the tableId of that
    // order.
    sql::exec(db(), "INSERT INTO orderTables(orderId, tableId) VALUES ('o2', 't3')");
    // Puts p1 on an open account to show that this does not stop the product from being archived.
    addLine(db(), "l1", "o1", "p1");

    const QString inUse = QStringLiteral("Retira esta configuración de sus artículos antes de archivarla.");
    struct Case {
        const char* table;
        const char* id;
        QString expected;
    };
    // The order matters because passing cases really archive their record. The refusals run first,
    // while p1 still uses horno and t1 still uses tabletariff; plancha comes before p1, otherwise
    // its success would prove nothing about the destinations of p1. The table name has to match an
    // allowed one as a whole, so a longer text that begins with products is refused.
    const Case cases[] = {
        {"employees", "o1", QStringLiteral("Tipo no permitido.")},
        {"products; DROP TABLE audit", "p1", QStringLiteral("Tipo no permitido.")},
        {"families", "f", QStringLiteral("Cambia de familia sus artículos antes de archivarla.")},
        {"families", "nowhere", QStringLiteral("No existe el registro.")},
        {"catalogueConfigs", "salon", QStringLiteral("No se archivan las configuraciones originales.")},
        {"catalogueConfigs", "barra", QStringLiteral("La tarifa base de barra se conserva como respaldo.")},
        {"catalogueConfigs", "grp", inUse},
        {"catalogueConfigs", "horno", inUse},
        {"catalogueConfigs", "vip", QStringLiteral("Cambia la tarifa de las zonas antes de archivarla.")},
        {"catalogueConfigs", "tabletariff",
         QStringLiteral("Cambia la tarifa de las mesas antes de archivarla.")},
        {"catalogueConfigs", "ordertariff",
         QStringLiteral(
             "Hay cuentas abiertas con esta tarifa. Resuélvelas o cambia su tarifa futura antes de "
             "archivarla.")},
        {"rooms", "r1", QStringLiteral("Archiva o traslada primero sus mesas.")},
        {"diningTables", "t2", QStringLiteral("Resuelve las cuentas de la mesa antes de archivarla.")},
        {"diningTables", "t3", QStringLiteral("Resuelve las cuentas de la mesa antes de archivarla.")},
        // What is free to go.
        {"catalogueConfigs", "plancha", kPassed}, // p1's own destinations win over its column
        {"products", "p1", kPassed},              // lines already on accounts keep it
        {"diningTables", "t1", kPassed},
        {"rooms", "r2", kPassed},
        {"families", "kit", kPassed},
    };
    for (const Case& c : cases)
        EXPECT_EQ(test::refusalOf([&] {
                      catalogue.archiveCatalogue(QString::fromUtf8(c.table), QString::fromLatin1(c.id));
                  }),
                  c.expected)
            << c.table << " " << c.id;
    // That one is p1; the five audit rows checked next match the five passing cases.
    EXPECT_EQ(countOf(db(), "SELECT COUNT(*) FROM products WHERE active = 0"), 1);
    EXPECT_EQ(audits("catalogueArchived"), 5);
    EXPECT_EQ(column("SELECT detail FROM audit WHERE entity = ? AND action = 'catalogueArchived'", "t1"),
              QStringLiteral("diningTables"));

    // Archiving a derived tariff takes its rule out of the cache.
    TariffRules(*store).loadTariffRules();
    // Confirms that the rule is loaded before archiving, so its absence afterwards really comes
    // from the archive call.
    EXPECT_TRUE(store->caches().tariffRules.contains(QStringLiteral("free")));
    catalogue.archiveCatalogue(QStringLiteral("catalogueConfigs"), QStringLiteral("free"));
    EXPECT_FALSE(store->caches().tariffRules.contains(QStringLiteral("free")));
}

TEST_F(CatalogueTest, ArchivingNeedsTheFloorPermissionForRoomsAndTables) {
    sql::exec(db(), "INSERT INTO rooms(id, name, tariff) VALUES ('r1', 'Sala', 'salon')");
    // A manager whose stored permissions switch off editFloor, so the role alone does not decide.
    addEmployee(db(), QStringLiteral("m2"), StaffRole::manager, QStringLiteral(R"({"editFloor": false})"));
    signIn(*store, QStringLiteral("m2"));
    try {
        catalogue.archiveCatalogue(QStringLiteral("rooms"), QStringLiteral("r1"));
        FAIL() << "archived without editFloor";
    } catch (const PermissionDenied& denied) {
        EXPECT_EQ(denied.permission(), QStringLiteral("editFloor"));
    }
    // The same manager may still archive a family, so the refusal above concerns the floor and not
    // archiving in general.
    EXPECT_EQ(test::refusalOf(
                  [&] { catalogue.archiveCatalogue(QStringLiteral("families"), QStringLiteral("kit")); }),
              kPassed);
    signIn(*store, QStringLiteral("o1"));
    EXPECT_EQ(withActorSwitchedAtAudit(
                  [&] { catalogue.archiveCatalogue(QStringLiteral("rooms"), QStringLiteral("r1")); }),
              QStringLiteral("El empleado ha cambiado. Vuelve a retirar el registro."));
    // countOf reads a single integer, here the active flag itself. It must still be 1 because the
    // change was rolled back.
    EXPECT_EQ(countOf(db(), "SELECT active FROM rooms WHERE id = 'r1'"), 1);
}

TEST_F(CatalogueTest, ATableHasAnOpenAccountDirectlyOrJoined) {
    sql::exec(db(), "INSERT INTO rooms(id, name, tariff) VALUES ('r1', 'Sala', 'salon')");
    // The table name is bound twice, once as id and once as name.
    for (const char* table : {"t1", "t2", "t3"})
        sql::exec(db(),
                  "INSERT INTO diningTables(id, roomId, name, x, y, seats) VALUES (?, 'r1', ?, 0, 0, 4)",
                  table, table);
    addOpenOrder(db(), "o1", "o1");
    sql::exec(db(), "UPDATE orders SET tableId = 't1' WHERE id = 'o1'");
    // Links t2 to the open order through orderTables alone; the order itself names t1.
    sql::exec(db(), "INSERT INTO orderTables(orderId, tableId) VALUES ('o1', 't2')");
    addOpenOrder(db(), "o2", "o1");
    // Names t3 directly but is closed, so the table must count as free.
    sql::exec(db(), "UPDATE orders SET tableId = 't3', status = 'closed' WHERE id = 'o2'");
    EXPECT_TRUE(PosStoreInternal::tableHasOpenAccount(db(), QStringLiteral("t1")));
    EXPECT_TRUE(PosStoreInternal::tableHasOpenAccount(db(), QStringLiteral("t2")));
    EXPECT_FALSE(PosStoreInternal::tableHasOpenAccount(db(), QStringLiteral("t3")));
}

// --- Photos and sold-out marks -------------------------------------------------------------------------

TEST_F(CatalogueTest, PhotosArePngOrJpegUpToTheLimit) {
    addProduct(db(), "p1");
    // Filled to exactly the limit. Only the first two bytes are those of a JPEG, so the file
    // passes on its opening bytes without being a complete image.
    QByteArray jpeg(kMaxProductPhotoBytes, 'x');
    jpeg[0] = static_cast<char>(0xFF);
    jpeg[1] = static_cast<char>(0xD8);
    // The eight signature bytes plus one more, the shortest PNG the save accepts.
    const QByteArray png = QByteArray::fromHex("89504E470D0A1A0A00");
    const QByteArray gif = QByteArrayLiteral("GIF89a......");
    const QString wrongType = QStringLiteral("La foto debe ser PNG o JPEG.");
    // An empty optional removes the photo. An empty byte array is different: it counts as a photo
    // of the wrong type.
    const auto savePhoto = [&](const std::optional<QByteArray>& bytes) {
        return test::refusalOf([&] { catalogue.saveProductPhoto(QStringLiteral("p1"), bytes); });
    };
    EXPECT_EQ(savePhoto(jpeg), kPassed) << "exactly 614,400 bytes";
    EXPECT_EQ(savePhoto(jpeg + 'x'), QStringLiteral("La foto es demasiado grande."));
    EXPECT_EQ(savePhoto(gif), wrongType);
    EXPECT_EQ(savePhoto(png.left(8)), wrongType) << "a PNG needs more than its 8-byte signature";
    // Begins like a JPEG but has just three bytes, and is refused all the same.
    EXPECT_EQ(savePhoto(QByteArray::fromHex("FFD8FF")), wrongType);
    EXPECT_EQ(savePhoto(QByteArray()), wrongType);
    EXPECT_EQ(test::refusalOf([&] { catalogue.saveProductPhoto(QStringLiteral("nowhere"), png); }),
              QStringLiteral("Artículo no disponible."));

    // The cache must still hold the first photo, since the refused attempts after it changed
    // nothing.
    EXPECT_EQ(catalogue.productPhotos().value(QStringLiteral("p1")), jpeg) << "the save refreshes the cache";
    // Photos live in catalogueConfigs under the id photo- followed by the product id, with a kind
    // of their own.
    const auto stored = parseJson(column("SELECT data FROM catalogueConfigs WHERE id = ?", "photo-p1"));
    EXPECT_EQ(stored["productId"], "p1");
    EXPECT_EQ(column("SELECT kind FROM catalogueConfigs WHERE id = ?", "photo-p1"),
              QStringLiteral("productPhoto"));

    EXPECT_EQ(savePhoto(png), kPassed);
    // Comparing the whole map shows that the second photo replaced the first.
    EXPECT_EQ(catalogue.productPhotos(), (QHash<QString, QByteArray>{{QStringLiteral("p1"), png}}));
    EXPECT_EQ(savePhoto(std::nullopt), kPassed);
    EXPECT_TRUE(catalogue.productPhotos().isEmpty());
    addProduct(db(), "p2");
    sql::exec(db(), "UPDATE products SET active = 0 WHERE id = 'p2'");
    // Removing works on an archived product without a photo and is still audited, which explains
    // the second removal counted below.
    EXPECT_EQ(test::refusalOf([&] { catalogue.saveProductPhoto(QStringLiteral("p2"), std::nullopt); }),
              kPassed)
        << "no photo to remove, archived product";
    EXPECT_EQ(audits("productPhotoSaved"), 2);
    EXPECT_EQ(audits("productPhotoRemoved"), 2);
    EXPECT_EQ(withActorSwitchedAtAudit([&] { catalogue.saveProductPhoto(QStringLiteral("p1"), png); }),
              kChanged);
}

TEST_F(CatalogueTest, ThePhotoCacheSeesEveryChangeMadeThroughAnotherStore) {
    addProduct(db(), "p1");
    addProduct(db(), "p2");
    const QByteArray first = QByteArray::fromHex("89504E470D0A1A0A01");
    const QByteArray second = QByteArray::fromHex("89504E470D0A1A0A02"); // same length: same signature length
    catalogue.saveProductPhoto(QStringLiteral("p1"), first);

    // A second store on the same database file, with caches of its own that the first store cannot
    // refresh directly.
    auto other = PosStore::open(temp.path());
    CatalogueOperations otherCatalogue(*other);
    // Kept as a value so that the later check can tell whether a reload alters a map already given
    // out.
    const QHash<QString, QByteArray> held = otherCatalogue.loadProductPhotos();
    EXPECT_EQ(held.value(QStringLiteral("p1")), first);

    catalogue.saveProductPhoto(QStringLiteral("p1"), second); // the last row replaced by one of equal length
    // The reload has to notice that the row was replaced although the number of photos and their
    // length are unchanged.
    EXPECT_EQ(otherCatalogue.loadProductPhotos().value(QStringLiteral("p1")), second);
    EXPECT_EQ(held.value(QStringLiteral("p1")), first) << "a map already handed out never changes";

    // A broken row is left out silently; the others still load.
    config("photo-p2", "productPhoto", "Producto p2", R"({"productId": "p2", "image": "not base64!"})");
    config("photo-p3", "productPhoto", "Producto p3",
           R"({"productId": "p3", "image": "R0lGODlhAQABAAAAACw="})");
    EXPECT_EQ(otherCatalogue.loadProductPhotos().keys(), QList<QString>{QStringLiteral("p1")});
}

TEST_F(CatalogueTest, SoldOutMarksNeedAnActiveProduct) {
    addProduct(db(), "p1");
    // The waiter was refused editCatalogue for a product save, but may mark products as sold out.
    signIn(*store, QStringLiteral("w1"));
    catalogue.setSoldOut(QStringLiteral("p1"), true);
    EXPECT_EQ(countOf(db(), "SELECT soldOut FROM products WHERE id = 'p1'"), 1);
    // Read before the mark is taken back, while the product has a single change of this kind in
    // the audit.
    EXPECT_EQ(column("SELECT detail FROM audit WHERE action = 'soldOutChanged' AND entity = ?", "p1"),
              QStringLiteral("86 · agotado"));
    catalogue.setSoldOut(QStringLiteral("p1"), false);
    EXPECT_EQ(countOf(db(), "SELECT soldOut FROM products WHERE id = 'p1'"), 0);
    sql::exec(db(), "UPDATE products SET active = 0 WHERE id = 'p1'");
    EXPECT_EQ(test::refusalOf([&] { catalogue.setSoldOut(QStringLiteral("p1"), true); }),
              QStringLiteral("Artículo no disponible."));
    // The product must be active again, so that the next refusal can only concern the change of
    // actor.
    sql::exec(db(), "UPDATE products SET active = 1 WHERE id = 'p1'");
    EXPECT_EQ(withActorSwitchedAtAudit([&] { catalogue.setSoldOut(QStringLiteral("p1"), true); }), kChanged);
    EXPECT_EQ(countOf(db(), "SELECT soldOut FROM products WHERE id = 'p1'"), 0);
    // Without an actor the answer is a request to sign in, not a missing permission.
    store->setActor(std::nullopt);
    EXPECT_EQ(test::refusalOf([&] { catalogue.setSoldOut(QStringLiteral("p1"), true); }),
              QStringLiteral("Identifícate antes de continuar."));
}

// --- Temporary zone and table -------------------------------------------------------------------------

TEST_F(CatalogueTest, TheTemporaryZoneAndTable) {
    // A built-in tariff is written to both columns, tariff and tariffId.
    const QString room = catalogue.saveRoomDetails(QStringLiteral("Barra temporal"), QStringLiteral("barra"));
    auto row = sql::row(db(), "SELECT * FROM rooms WHERE id = ?", room);
    ASSERT_TRUE(row);
    EXPECT_EQ(rowText(*row, "tariff"), QStringLiteral("barra"));
    EXPECT_EQ(rowText(*row, "tariffId"), QStringLiteral("barra"));
    // No tariff called vip is configured in this test, so the name is valid and the tariff is
    // refused.
    EXPECT_EQ(
        test::refusalOf([&] { catalogue.saveRoomDetails(QStringLiteral("Otra"), QStringLiteral("vip")); }),
        QStringLiteral("Indica nombre y tarifa de la zona."));
    EXPECT_EQ(
        test::refusalOf([&] { catalogue.saveRoomDetails(QStringLiteral(" "), QStringLiteral("salon")); }),
        QStringLiteral("Indica nombre y tarifa de la zona."));
    // The base here is terraza, yet the tariff column of the room must end up as barra: a tariff
    // that is not built in gets this fixed value and not its own base.
    config("happy", "tariff", "Happy", R"({"rule": {"base": "terraza", "cents": -50}})");
    const QString derived = catalogue.saveRoomDetails(QStringLiteral("Happy"), QStringLiteral("happy"));
    EXPECT_EQ(column("SELECT tariff FROM rooms WHERE id = ?", derived), QStringLiteral("barra"))
        << "a derived tariff is not built in";

    const QString table = catalogue.saveTableDetails(room, QStringLiteral("Mesa temporal"), 4,
                                                     QStringLiteral("square"), 50, 50);
    row = sql::row(db(), "SELECT * FROM diningTables WHERE id = ?", table);
    ASSERT_TRUE(row);
    EXPECT_EQ(rowText(*row, "roomId"), room);
    // Positions are stored as fractions of the floor plan: x 50 becomes 50 / 1000 = 0.05, and y is
    // divided by 650.
    EXPECT_DOUBLE_EQ(rowReal(*row, "x"), 0.05);
    EXPECT_DOUBLE_EQ(rowReal(*row, "y"), 50.0 / 650.0);
    EXPECT_EQ(column("SELECT detail FROM audit WHERE action = 'tableSaved' AND entity = ?", table),
              QStringLiteral("Mesa temporal · 4 plazas · square"));

    const QString check = QStringLiteral("Revisa mesa, plazas y posición.");
    // Table names are compared without regard to capitals, within the same room.
    EXPECT_EQ(test::refusalOf([&] {
                  catalogue.saveTableDetails(room, QStringLiteral("MESA TEMPORAL"), 4, "square", 0, 0);
              }),
              QStringLiteral("Ya existe una mesa con este nombre en la zona."));
    // This and the next three calls each change one thing in an otherwise valid table: an unknown
    // shape, no seats, an x beyond the limit and a blank name.
    EXPECT_EQ(
        test::refusalOf([&] { catalogue.saveTableDetails(room, QStringLiteral("M2"), 4, "hexagon", 0, 0); }),
        check);
    EXPECT_EQ(
        test::refusalOf([&] { catalogue.saveTableDetails(room, QStringLiteral("M2"), 0, "round", 0, 0); }),
        check);
    EXPECT_EQ(
        test::refusalOf([&] { catalogue.saveTableDetails(room, QStringLiteral("M2"), 4, "round", 5001, 0); }),
        check);
    EXPECT_EQ(
        test::refusalOf([&] { catalogue.saveTableDetails(room, QStringLiteral(" "), 4, "round", 0, 0); }),
        check);
    // Shape, seats and position are valid here, which leaves the unknown room as the reason.
    EXPECT_EQ(test::refusalOf([&] {
                  catalogue.saveTableDetails(QStringLiteral("nowhere"), QStringLiteral("M2"), 4, "bar", 0, 0);
              }),
              QStringLiteral("Zona no disponible."));
    EXPECT_EQ(withActorSwitchedAtAudit(
                  [&] { catalogue.saveRoomDetails(QStringLiteral("Otra"), QStringLiteral("salon")); }),
              kChanged);
    EXPECT_EQ(withActorSwitchedAtAudit([&] {
                  catalogue.saveTableDetails(room, QStringLiteral("M9"), 4, QStringLiteral("round"), 0, 0);
              }),
              kChanged);

    // Comes last because the actor helper above signs the owner back in when it ends.
    signIn(*store, QStringLiteral("w1"));
    EXPECT_THROW(catalogue.saveRoomDetails(QStringLiteral("Otra"), QStringLiteral("salon")),
                 PermissionDenied);
}
