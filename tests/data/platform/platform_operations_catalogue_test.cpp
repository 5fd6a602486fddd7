/*
 * Applies catalogue and stock commands that arrive from the platform, and checks both the outcome
 * text and what ends up in the tables. apply() picks the method for a command's kind and runs it
 * in a transaction of the fixture, whose result is kPassed or the refusal. Refused commands are
 * also held against configurationHash(), which must not move. The accepted ones are read back with
 * column(), since trimming, defaults and own-price marks show only in the stored rows.
 */
#include "remote_change_fixture.h"
#include "support/seeds.h"

namespace norvan::test {
namespace {

const QString kInternal = QStringLiteral("Cambio remoto incompleto o registro interno.");
const QString kFieldsNotAllowed = QStringLiteral("Campos remotos no permitidos.");
const QString kBadPrices = QStringLiteral("Revisa el artículo, sus tarifas y los precios publicados.");
const QString kTariffs = QStringLiteral("Completa las tarifas del artículo.");
const QString kNoUnits = QStringLiteral("No hay unidades sin reservar para esta retirada.");
const QString kBadWithdrawal = QStringLiteral("Retirada remota no válida.");

// Three different amounts, so a price stored under the wrong tariff would show.
const Json kAllPrices = {{"barra", 120}, {"salon", 130}, {"terraza", 140}};

// Builds a complete definition of p2. Each change replaces a whole key, so "prices" is not merged:
// passing barra and salon gives a definition without terraza. A key not in the patch is added,
// which is how the row with soldOut gets its extra field.
Json product(const Json& changes = Json::object()) {
    Json patch = {{"id", "p2"},    {"name", "Café"}, {"code", ""},
                  {"family", "f"}, {"vat", 10},      {"prices", kAllPrices}};
    for (const auto& [key, value] : changes.items())
        patch[key] = value;
    return patch;
}

class PlatformCatalogueTest : public RemoteChangeTest {
protected:
    // p1 starts in the kitchen although its family f sends to the bar, and with a valid list of
    // own prices. p9 has a text where that list belongs and a bucket that is not confirmed, so it
    // serves only the refusals. Both buckets have 5000 thousandths available, that is 5 units.
    void SetUp() override {
        RemoteChangeTest::SetUp();
        seed(db(), ProductSeed{.id = QStringLiteral("p1"),
                               .name = QStringLiteral("Caña"),
                               .destination = QStringLiteral("cocina"),
                               .details = QStringLiteral(R"({"ownPrices":["barra"]})")});
        seed(db(),
             ProductSeed{.id = QStringLiteral("p9"), .details = QStringLiteral(R"({"ownPrices":"barra"})")});
        sql::exec(db(), "UPDATE products SET code = 'C-1' WHERE id = 'p1'");
        addBucket(db(), QStringLiteral("p1"), 5000, 10000);
        addBucket(db(), QStringLiteral("p9"), 5000, 10000, false);
    }

    // Prices and withdrawals have methods of their own; other kinds travel inside the patch's
    // envelope to applyPlatformCatalogue. The kind is wrapped in QLatin1String because == on two
    // char pointers would compare addresses.
    QString apply(const char* kind, const Json& patch) {
        return applied([&](SQLite::Database& transaction) {
            PlatformOperationsInternal platform(*store);
            if (QLatin1String(kind) == QLatin1String("productPrices"))
                platform.applyProductPrices(transaction, patch);
            else if (QLatin1String(kind) == QLatin1String("stockWithdrawal"))
                platform.applyStockWithdrawal(transaction, patch, QStringLiteral("c1"));
            else
                platform.applyPlatformCatalogue(transaction, Json{{"kind", kind}, {"patch", patch}});
        });
    }
    QString column(const char* query) { return sql::text(db(), query).value_or(QStringLiteral("<none>")); }
};

TEST_F(PlatformCatalogueTest, RefusesWhatTheCommandsMustNotChangeAndTakesTheRest) {
    // An id of this form gets the refusal for internal records, while the well-formed but missing
    // p8 is told that it no longer exists: the form is checked before the lookup.
    const QString longId(129, QLatin1Char('a'));
    // The rows share one database, so those that pass affect the ones after them; the withdrawal
    // of all 5000 has to stay last, or the bucket would be empty for the others. Limits are tested
    // on both sides: 100'000'000 passes and 100'000'001 does not, 5000 passes and 5001 does not.
    // The code " C-1 " collides with p1's only once trimmed. Family f may keep a name that fam2
    // may not take, because a family is not compared with itself.
    const struct {
        const char* name;
        const char* kind;
        Json patch;
        QString outcome;
    } cases[] = {
        {"price at the remote ceiling",
         "productPrices",
         {{"productId", "p1"}, {"prices", {{"salon", 100'000'000}}}},
         kPassed},
        {"price above it",
         "productPrices",
         {{"productId", "p1"}, {"prices", {{"salon", 100'000'001}}}},
         kBadPrices},
        {"negative price", "productPrices", {{"productId", "p1"}, {"prices", {{"salon", -1}}}}, kBadPrices},
        {"fractional price",
         "productPrices",
         {{"productId", "p1"}, {"prices", {{"salon", 1.5}}}},
         kBadPrices},
        {"unknown tariff", "productPrices", {{"productId", "p1"}, {"prices", {{"happy", 100}}}}, kBadPrices},
        {"no prices", "productPrices", {{"productId", "p1"}, {"prices", Json::object()}}, kBadPrices},
        {"unknown product", "productPrices", {{"productId", "p8"}, {"prices", {{"salon", 1}}}}, kBadPrices},
        {"prices not a map",
         "productPrices",
         {{"productId", "p1"}, {"prices", {1, 2}}},
         QStringLiteral("Precios remotos incompletos.")},
        {"stored own prices not a list",
         "productPrices",
         {{"productId", "p9"}, {"prices", {{"salon", 1}}}},
         kMalformed},
        {"definition lacking a tariff", "productDefinition",
         product({{"prices", {{"barra", 1}, {"salon", 1}}}}), kTariffs},
        {"definition naming an unknown tariff", "productDefinition",
         product({{"prices", {{"barra", 1}, {"salon", 1}, {"terraza", 1}, {"happy", 1}}}}), kTariffs},
        {"definition with a negative price", "productDefinition",
         product({{"prices", {{"barra", -1}, {"salon", 1}, {"terraza", 1}}}}),
         QStringLiteral("Los precios deben ser céntimos enteros positivos.")},
        {"vat outside the four rates", "productDefinition", product({{"vat", 7}}),
         QStringLiteral("Revisa artículo, IVA y precios.")},
        {"name of spaces", "productDefinition", product({{"name", "   "}}),
         QStringLiteral("Revisa artículo, IVA y precios.")},
        {"unknown family", "productDefinition", product({{"family", "nada"}}),
         QStringLiteral("Familia no disponible.")},
        {"code of another product", "productDefinition", product({{"code", " C-1 "}}),
         QStringLiteral("El código ya está en uso.")},
        {"one key more", "productDefinition", product({{"soldOut", 0}}), kFieldsNotAllowed},
        {"id varios", "productArchive", {{"id", "varios"}}, kInternal},
        {"id norvan-varios", "productArchive", {{"id", "norvan-varios"}}, kInternal},
        {"internal id",
         "familyDefinition",
         {{"id", "__x"}, {"name", "X"}, {"destination", "barra"}},
         kInternal},
        {"id of 129 characters", "productArchive", {{"id", longId}}, kInternal},
        {"id with a space", "productArchive", {{"id", "p 1"}}, kInternal},
        {"archive with a key more", "productArchive", {{"id", "p1"}, {"name", "x"}}, kFieldsNotAllowed},
        {"archive of a missing product",
         "productArchive",
         {{"id", "p8"}},
         QStringLiteral("El artículo ya no existe.")},
        {"family of an unknown destination",
         "familyDefinition",
         {{"id", "fam2"}, {"name", "Cafés"}, {"destination", "plancha"}},
         QStringLiteral("Revisa nombre y destino de la familia.")},
        {"family named like another but for case and accents",
         "familyDefinition",
         {{"id", "fam2"}, {"name", "BÉBIDAS"}, {"destination", "barra"}},
         QStringLiteral("Esta familia ya existe.")},
        {"family renamed under its own id",
         "familyDefinition",
         {{"id", "f"}, {"name", "Bebidas"}, {"destination", "cocina"}},
         kPassed},
        {"withdrawal of one thousandth more",
         "stockWithdrawal",
         {{"id", "p1"}, {"quantityMilli", 5001}},
         kNoUnits},
        {"withdrawal from a bucket not confirmed",
         "stockWithdrawal",
         {{"id", "p9"}, {"quantityMilli", 1}},
         kNoUnits},
        {"withdrawal of nothing", "stockWithdrawal", {{"id", "p1"}, {"quantityMilli", 0}}, kBadWithdrawal},
        {"withdrawal with a key more",
         "stockWithdrawal",
         {{"id", "p1"}, {"quantityMilli", 1}, {"why", "x"}},
         kBadWithdrawal},
        {"withdrawal of every unreserved unit",
         "stockWithdrawal",
         {{"id", "p1"}, {"quantityMilli", 5000}},
         kPassed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Taken anew for each row, because a row that passed may have moved the hash.
        const QString before = configurationHash();
        EXPECT_EQ(apply(c.kind, c.patch), c.outcome);
        if (c.outcome != kPassed) {
            EXPECT_EQ(configurationHash(), before);
        }
    }
    // The snapshot has no section for stock buckets, so the hash says nothing about them. Zero
    // shows that the refused withdrawals took nothing and the last one took exactly 5000.
    EXPECT_EQ(column("SELECT availableMilli FROM stockBuckets WHERE productId = 'p1'"), QStringLiteral("0"));
}

TEST_F(PlatformCatalogueTest, NewPricesKeepTheOthersAndMarkOnlyTheNamedTariffsAsOwn) {
    // Archived first, to show that a price change does not bring the product back on sale.
    sql::exec(db(), "UPDATE products SET active = 0 WHERE id = 'p1'");
    // Names salon before barra, and barra is already marked as own. The stored list still has each
    // once, and terraza keeps its 150 without being marked.
    EXPECT_EQ(apply("productPrices", {{"productId", "p1"}, {"prices", {{"salon", 200}, {"barra", 160}}}}),
              kPassed);
    EXPECT_EQ(column("SELECT prices FROM products WHERE id = 'p1'"),
              QStringLiteral(R"({"barra":160,"salon":200,"terraza":150})"));
    EXPECT_EQ(column("SELECT details FROM products WHERE id = 'p1'"),
              QStringLiteral(R"({"ownPrices":["barra","salon"]})"));
    EXPECT_EQ(column("SELECT active FROM products WHERE id = 'p1'"), QStringLiteral("0"));
}

TEST_F(PlatformCatalogueTest, DefinitionsStoreTrimmedNamesAndTheFamilysDestination) {
    EXPECT_EQ(apply("familyDefinition", {{"id", "fam2"}, {"name", "  Cafés  "}, {"destination", "cocina"}}),
              kPassed);
    // Joining the columns with || also covers nulls: one null column would make the whole text
    // null and fail the comparison.
    EXPECT_EQ(column("SELECT name || '|' || destination || '|' || active || '|' || color FROM families "
                     "WHERE id = 'fam2'"),
              QStringLiteral("Cafés|cocina|1|4281559205"));

    // p1 sat in the kitchen; the family f sends to the bar, and so does the product now.
    sql::exec(db(), "UPDATE products SET active = 0 WHERE id = 'p1'");
    // The code is p1's own, so the check for duplicates must leave out the product being defined.
    EXPECT_EQ(
        apply("productDefinition", product({{"id", "p1"}, {"name", " Caña grande "}, {"code", " C-1 "}})),
        kPassed);
    EXPECT_EQ(column("SELECT name || '|' || code || '|' || destination || '|' || active FROM products "
                     "WHERE id = 'p1'"),
              QStringLiteral("Caña grande|C-1|barra|1"));
    // A definition has to give a price for each tariff, so all three become own prices, where p1
    // had only barra before.
    EXPECT_EQ(column("SELECT details FROM products WHERE id = 'p1'"),
              QStringLiteral(R"({"ownPrices":["barra","salon","terraza"]})"));

    // p2 does not exist yet, so the same command that changed p1 now inserts a row, with position
    // 0 although the patch names none.
    EXPECT_EQ(apply("productDefinition", product()), kPassed);
    EXPECT_EQ(
        column(
            "SELECT family || '|' || vat || '|' || prices || '|' || position FROM products WHERE id = 'p2'"),
        QStringLiteral(R"(f|10|{"barra":120,"salon":130,"terraza":140}|0)"));
}

} // namespace
} // namespace norvan::test
