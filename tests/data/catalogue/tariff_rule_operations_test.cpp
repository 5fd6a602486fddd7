/*
 * Checks price rules, which derive one tariff's prices from another by a fixed amount or a
 * percentage. The usual set-up puts a rule on terraza over barra, reads the derived price through
 * the store's cache, and removes the rule to see which prices become stored ones. The base and
 * bounds checks run without a store, while saving, previewing and keeping prices work on seeded
 * products that each stand for a different case. Saves carry an operation id, so each new step in
 * a test needs a new one.
 */
#include "data/catalogue/tariff_rule_operations.h"

#include "data/catalogue/catalogue_operations.h"
#include "data/store/pos_store.h"
#include "data/store/pos_store_internal.h"
#include "data/store/sql.h"
#include "data/store/store_caches.h"
#include "support/refusal.h"
#include "support/store_fixture.h"
#include "support/store_test.h"
#include "support/temp_database.h"

#include <gmock/gmock.h>

using namespace norvan;
using namespace norvan::test;

namespace {

// The cents are added to the base price, and formats says whether the rule reaches a product's
// formats too. With barra and 20, a base of 150 gives 170.
TariffRule plus(const char* base, qint64 cents, bool formats = true) {
    return TariffRule{QString::fromLatin1(base), cents, std::nullopt, formats};
}

// Basis points are hundredths of a percent, so -9999 means -99.99 %.
TariffRule percent(const char* base, qint64 basisPoints) {
    return TariffRule{QString::fromLatin1(base), 0, basisPoints, true};
}

class TariffRuleSave : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        addEmployee(db(), QStringLiteral("o1"), StaffRole::owner);
        addEmployee(db(), QStringLiteral("w1"), StaffRole::waiter);
        db().exec("INSERT INTO families(id, name, destination) VALUES ('f', 'Bebidas', 'barra')");
        // p1 has both prices, p2 lacks the base price, p3 marks its terraza price as its own, and
        // p4 is flagged askPrice. The audit and preview counts below depend on these four, so one
        // more product here would change them.
        product("p1", "Caña", 1, R"({"barra": 150, "terraza": 160})");
        product("p2", "Sin barra", 2, R"({"terraza": 300})");
        product("p3", "Propia", 3, R"({"barra": 100, "terraza": 500})", R"({"ownPrices": ["terraza"]})");
        product("p4", "Al peso", 4, R"({"barra": 200})", R"({"askPrice": true})");
        signIn(*store, QStringLiteral("o1"));
    }

    void product(const char* id, const char* name, qint64 position, const char* prices,
                 const char* details = "{}") {
        sql::exec(
            db(),
            "INSERT INTO products(id, name, family, destination, vat, prices, active, details, position) "
            "VALUES (?, ?, 'f', 'barra', 10, ?, 1, ?, ?)",
            id, QString::fromUtf8(name), prices, details, position);
    }
    QString column(const char* query, const char* id) {
        return sql::text(db(), query, QString::fromLatin1(id)).value_or(QStringLiteral("<none>"));
    }
    QString prices(const char* id) { return column("SELECT prices FROM products WHERE id = ?", id); }
    QString details(const char* id) { return column("SELECT details FROM products WHERE id = ?", id); }
    QString lastAudit() {
        return sql::text(db(),
                         "SELECT detail FROM audit WHERE action = 'tariffRuleSaved' ORDER BY rowid DESC")
            .value_or(QStringLiteral("<none>"));
    }
    // Reads the prices afresh from the row but takes the rule from the store's cache, so the
    // result can differ from the stored terraza price.
    std::optional<qint64> cachedPrice(const char* id, bool format = false) {
        const Json stored = parseJson(prices(id));
        return TariffRules(*store).ruledPrice(stored, QStringLiteral("terraza"), {}, format);
    }
    // With keep, prices that differ from the rule's are held as own prices instead of giving way
    // to it.
    void save(const std::optional<TariffRule>& rule, const char* operationId, bool keep = false) {
        rules.saveTariffRule(QStringLiteral("terraza"), rule, QString::fromLatin1(operationId), keep);
    }

    TariffRuleOperations rules{*store};
};

} // namespace

TEST(TariffRuleCheck, RefusalsInOrder) {
    const QList<Json> active = {Json{{"id", "barra"}, {"name", "Barra"}},
                                Json{{"id", "salon"}, {"name", "Salón"}},
                                Json{{"id", "happy"}, {"name", "Happy"}}};
    // Happy already derives from barra. That bars happy as a base, since rules do not chain, and
    // bars barra from getting a rule, since happy stands on it.
    const TariffRuleMap others = {{QStringLiteral("happy"), plus("barra", -50)}};
    const QString inactive = QStringLiteral("La tarifa no está activa.");
    const QString base = QStringLiteral("Elige otra tarifa activa como base.");
    const QString chained =
        QStringLiteral("La tarifa base ya se calcula con otra regla. Elige una tarifa con precios propios.");
    const QString derived = QStringLiteral("Otra tarifa se calcula a partir de esta. Quita antes esa regla.");
    const QString bounds =
        QStringLiteral("La regla no es razonable: hasta 1.000 € arriba o abajo, o de -99,99 % a +1.000 %.");
    // An inactive tariff is refused even when the call just removes a rule. A fixed amount of
    // 100000 cents, which is 1.000 €, still passes, and -100001 is one cent too far. A percentage
    // of -10000 would take off the whole price and is refused, while -9999 passes.
    const struct {
        const char* tariff;
        std::optional<TariffRule> rule;
        QString expected;
    } cases[] = {
        {"terraza", plus("barra", 20), inactive},
        {"terraza", std::nullopt, inactive},
        {"salon", std::nullopt, kPassed},
        {"salon", plus("salon", 20), base},
        {"salon", plus("terraza", 20), base},
        {"salon", plus("happy", 20), chained},
        {"barra", plus("salon", 20), derived},
        {"salon", percent("barra", -10000), bounds},
        {"salon", percent("barra", -9999), kPassed},
        {"salon", percent("barra", 100001), bounds},
        {"salon", plus("barra", 100000), kPassed},
        {"salon", plus("barra", -100001), bounds},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(refusalOf([&] {
                      TariffRuleOperations::checkRule(QString::fromLatin1(c.tariff), c.rule, active, others);
                  }),
                  c.expected)
            << c.tariff;
    }
    EXPECT_EQ(refusalOf([&] {
                  TariffRuleOperations::checkRule(QStringLiteral("happy"), plus("salon", 5), active, {});
              }),
              kPassed)
        << "a tariff's own previous rule is not among the others";
}

TEST_F(TariffRuleSave, RuleDerivesAndItsRemovalFixesThePricesItGave) {
    save(plus("barra", 20), "r1");
    EXPECT_EQ(store->caches().tariffRules.value(QStringLiteral("terraza")), plus("barra", 20));
    // Barra's 150 plus 20; the 160 still stored for terraza is ignored while the rule stands.
    EXPECT_EQ(cachedPrice("p1"), 170);
    EXPECT_EQ(cachedPrice("p2"), std::nullopt) << "no base price, no price";
    // Compared as text, not parsed, so even a rewrite with the same values would show.
    EXPECT_EQ(prices("p1"), QStringLiteral(R"({"barra": 150, "terraza": 160})"))
        << "nothing stored for a new rule";
    EXPECT_EQ(column("SELECT data FROM catalogueConfigs WHERE id = ? AND kind = 'tariff'", "terraza"),
              QStringLiteral(R"({"rule":{"base":"barra","cents":20,"formats":true}})"));
    EXPECT_EQ(lastAudit(),
              QStringLiteral("Terraza: Barra + 0,20 € · tickets y consumos servidos sin cambios"));

    // Removing the rule must not make prices jump back, so p1 gets the derived 170 written over
    // its old 160. p2 has no barra price to derive from and keeps its stored 300.
    save(std::nullopt, "r2");
    EXPECT_FALSE(store->caches().tariffRules.contains(QStringLiteral("terraza")));
    EXPECT_EQ(parseJson(prices("p1")), Json::parse(R"({"barra": 150, "terraza": 170})"));
    EXPECT_EQ(cachedPrice("p1"), 170);
    EXPECT_EQ(parseJson(prices("p2")), Json::parse(R"({"terraza": 300})"));
    EXPECT_EQ(parseJson(prices("p3")), Json::parse(R"({"barra": 100, "terraza": 500})")) << "own price";
    EXPECT_EQ(details("p4"), QStringLiteral(R"({"askPrice": true})"));
    // The one fixed price is p1's: p2 derives nothing, p3 keeps its own 500, and p4 is left out
    // because of askPrice.
    EXPECT_EQ(lastAudit(), QStringLiteral("Terraza: sin regla (antes Barra + 0,20 €) · 1 precios fijados · "
                                          "tickets y consumos servidos sin cambios"));
    EXPECT_EQ(column("SELECT data FROM catalogueConfigs WHERE id = ?", "terraza"), QStringLiteral("{}"))
        << "the row stays without its rule";
}

TEST_F(TariffRuleSave, KeepDifferentStoresTodaysPricesAsOwnPrices) {
    // p1's 160 differs from the rule's 170 and stays as an own price. p2 would lose its 300 and
    // keeps it the same way. p3's price was its own already and is not counted, which leaves 2 in
    // the audit.
    save(plus("barra", 20), "r1", true);
    EXPECT_EQ(parseJson(prices("p1")), Json::parse(R"({"barra": 150, "terraza": 160})"));
    EXPECT_EQ(parseJson(details("p1")), Json::parse(R"({"ownPrices": ["terraza"]})"));
    EXPECT_EQ(parseJson(details("p2")), Json::parse(R"({"ownPrices": ["terraza"]})"))
        << "a price the rule would drop is kept too";
    EXPECT_EQ(lastAudit(),
              QStringLiteral("Terraza: Barra + 0,20 € · 2 precios propios conservados · tickets y consumos "
                             "servidos sin cambios"));
}

TEST_F(TariffRuleSave, FormatsOffLeavesFormatPricesStored) {
    product("p5", "Con formatos", 5, R"({"barra": 100})",
            R"({"formats": [{"id": "x", "prices": {"barra": 50, "terraza": 60}}]})");
    save(plus("barra", 20, false), "r1");
    const Json format = parseJson(details("p5"))["formats"][0]["prices"];
    // The same price object goes in twice and the last argument alone decides: as a format it
    // keeps its stored 60, otherwise it gets 50 plus 20.
    EXPECT_EQ(TariffRules(*store).ruledPrice(format, QStringLiteral("terraza"), {}, true), 60);
    EXPECT_EQ(TariffRules(*store).ruledPrice(format, QStringLiteral("terraza"), {}, false), 70);
    // The product was under the rule, so 100 plus 20 is written for it; the format was outside and
    // keeps its 60.
    save(std::nullopt, "r2");
    EXPECT_EQ(parseJson(prices("p5")), Json::parse(R"({"barra": 100, "terraza": 120})"));
    EXPECT_EQ(parseJson(details("p5"))["formats"][0]["prices"],
              Json::parse(R"({"barra": 50, "terraza": 60})"));

    // This rule covers formats, so its removal writes 50 plus 20 over the format's 60.
    save(plus("barra", 20), "r3");
    save(std::nullopt, "r4");
    EXPECT_EQ(parseJson(details("p5"))["formats"][0]["prices"],
              Json::parse(R"({"barra": 50, "terraza": 70})"))
        << "a rule over formats fixes theirs on removal";
}

TEST_F(TariffRuleSave, JournalAndRefusalsWriteNothing) {
    // The id barra is taken by a row of another kind. Saving a rule there would write over a
    // destination, so it is refused and the kind stays.
    db().exec(
        "INSERT INTO catalogueConfigs(id, kind, name, data) VALUES ('barra', 'destination', 'Barra', '{}')");
    EXPECT_EQ(refusalOf([&] {
                  rules.saveTariffRule(QStringLiteral("barra"), plus("salon", 10), QStringLiteral("r0"));
              }),
              QStringLiteral("Esta configuración está retirada o es de otro tipo."));
    EXPECT_EQ(column("SELECT kind FROM catalogueConfigs WHERE id = ?", "barra"),
              QStringLiteral("destination"));
    EXPECT_EQ(countOf(db(), "SELECT COUNT(*) FROM audit WHERE action = 'tariffRuleSaved'"), 0);

    save(plus("barra", 20), "r1");
    // Same id and same rule: the repeat is accepted and adds no second audit entry.
    save(plus("barra", 20), "r1");
    EXPECT_EQ(countOf(db(), "SELECT COUNT(*) FROM audit WHERE action = 'tariffRuleSaved'"), 1);
    const qint64 audits = countOf(db(), "SELECT COUNT(*) FROM audit");
    const QString data = column("SELECT data FROM catalogueConfigs WHERE id = ?", "terraza");

    // The id is tied to the rule it came with: 20 was saved under r1, so 30 under r1 is refused,
    // not taken as a repeat.
    EXPECT_EQ(refusalOf([&] { save(plus("barra", 30), "r1"); }),
              QStringLiteral("La operación ya tiene otros datos."));
    EXPECT_EQ(refusalOf([&] { save(plus("barra", 30), "  "); }),
              QStringLiteral("Falta el identificador de la operación."));
    EXPECT_EQ(
        refusalOf([&] { save(percent("barra", -10000), "r2"); }),
        QStringLiteral("La regla no es razonable: hasta 1.000 € arriba o abajo, o de -99,99 % a +1.000 %."));
    EXPECT_EQ(countOf(db(), "SELECT COUNT(*) FROM audit"), audits);
    EXPECT_EQ(column("SELECT data FROM catalogueConfigs WHERE id = ?", "terraza"), data);
    // The accepted r1 is the single entry; refused saves leave none.
    EXPECT_EQ(countOf(db(), "SELECT COUNT(*) FROM serviceOperations"), 1);

    signIn(*store, QStringLiteral("w1"));
    EXPECT_EQ(refusalOrDenial([&] { save(std::nullopt, "r4"); }),
              QStringLiteral("PermissionDenied editCatalogue"));
    EXPECT_EQ(refusalOrDenial([&] { rules.tariffRulePreview(QStringLiteral("terraza"), std::nullopt); }),
              QStringLiteral("PermissionDenied editCatalogue"));
}

TEST_F(TariffRuleSave, PreviewCountsAndSamplesWithoutWriting) {
    // Six more products with a barra price and none for terraza, giving enough changes to fill the
    // sample list.
    for (int i = 0; i < 6; ++i)
        product(qPrintable(QStringLiteral("x%1").arg(i)), qPrintable(QStringLiteral("Extra %1").arg(i)),
                10 + i, R"({"barra": 100})");
    const qint64 audits = countOf(db(), "SELECT COUNT(*) FROM audit");
    const TariffRulePreview preview = rules.tariffRulePreview(QStringLiteral("terraza"), plus("barra", 20));
    // The 9 are p1, p2, p3 and the six extras; p4 is left out because of askPrice. Eight of them
    // change, as p3 owns its price.
    EXPECT_EQ(preview.products, 9);
    EXPECT_EQ(preview.changed, 8);
    EXPECT_EQ(preview.keepable, 2) << "only products priced before";
    EXPECT_EQ(preview.owned, 1);
    ASSERT_EQ(preview.samples.size(), TariffRulePreview::kMaxSamples);
    // Samples follow the position order and show the price before and after, with 0 standing for
    // no price.
    EXPECT_EQ(preview.samples[0], (TariffRuleSample{QStringLiteral("Caña"), 160, 170}));
    EXPECT_EQ(preview.samples[1], (TariffRuleSample{QStringLiteral("Sin barra"), 300, 0}));
    EXPECT_EQ(preview.samples[2], (TariffRuleSample{QStringLiteral("Extra 0"), 0, 120}));
    EXPECT_EQ(countOf(db(), "SELECT COUNT(*) FROM audit"), audits);
    EXPECT_EQ(countOf(db(), "SELECT COUNT(*) FROM catalogueConfigs WHERE kind = 'tariff'"), 0);

    EXPECT_EQ(refusalOf([&] { rules.tariffRulePreview(QStringLiteral("terraza"), plus("terraza", 5)); }),
              QStringLiteral("Elige otra tarifa activa como base."));
    save(plus("barra", 20), "r1");
    const TariffRulePreview removal = rules.tariffRulePreview(QStringLiteral("terraza"), std::nullopt);
    EXPECT_EQ(removal.changed, 8);
    EXPECT_EQ(removal.keepable, 0) << "a removal keeps nothing";
}

TEST_F(TariffRuleSave, PreviewCountsTheVariantsTheSaveWouldPriceAndKeep) {
    // One format per case: Jarra has both prices, Doble lacks terraza, Copa owns its terraza
    // price, Sin precio has none, and the bare string checks that an entry of the wrong type is
    // passed over.
    product("v1", "Cerveza", 10, R"({"barra": 200, "terraza": 230})",
            R"({"formats": [{"name": "Jarra", "prices": {"barra": 400, "terraza": 450}},
                            {"name": "Doble", "prices": {"barra": 300}},
                            {"name": "Copa", "prices": {"barra": 250, "terraza": 900},
                             "ownPrices": ["terraza"]},
                            {"name": "Sin precio", "prices": {}}, "roto"]})");
    const TariffRulePreview with = rules.tariffRulePreview(QStringLiteral("terraza"), plus("barra", 20));
    EXPECT_EQ(with.products, 4);
    EXPECT_EQ(with.changed, 3);
    EXPECT_EQ(with.variants, 3) << "a variant without any price is not considered";
    // Jarra drops from 450 to 420 and Doble gains 320 from its barra 300. Copa counts as a variant
    // but keeps its own 900.
    EXPECT_EQ(with.variantsChanged, 2);
    EXPECT_EQ(with.keepable, 4) << "Caña, Sin barra, Cerveza and its Jarra were priced before";
    EXPECT_EQ(with.samples, (QList<TariffRuleSample>{{QStringLiteral("Caña"), 160, 170},
                                                     {QStringLiteral("Sin barra"), 300, 0},
                                                     {QStringLiteral("Cerveza"), 230, 220},
                                                     {QStringLiteral("Cerveza · Jarra"), 450, 420},
                                                     {QStringLiteral("Cerveza · Doble"), 0, 320}}));

    // Without the variants, theirs stay as stored.
    const TariffRulePreview without =
        rules.tariffRulePreview(QStringLiteral("terraza"), plus("barra", 20, false));
    // Jarra and Copa still count, having a terraza price. Doble has none, and with formats outside
    // the rule it gets none, so it drops out.
    EXPECT_EQ(without.variants, 2);
    EXPECT_EQ(without.variantsChanged, 0);
    EXPECT_EQ(without.keepable, 3);

    // Keeping fixes exactly what the preview offered.
    save(plus("barra", 20), "r1", true);
    EXPECT_THAT(lastAudit().toStdString(),
                testing::HasSubstr(" · " + std::to_string(with.keepable) + " precios propios conservados"));
}
