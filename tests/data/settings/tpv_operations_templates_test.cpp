/*
 * Checks the parts of the terminal settings that are stored as JSON: print templates, the sale
 * action buttons and the quick modifiers. The first tests call the validators directly, without a
 * store. The others write settings rows or save through the operations object, then compare the
 * loaded map, the stored row and the audit table. A row written by hand shows up in the readers
 * after a load, so most tests write, load and then read, in that order.
 */
#include "data/settings/tpv_operations.h"
#include "data/settings/tpv_templates.h"
#include "data/store/pos_store_internal.h"
#include "data/store/sql.h"
#include "domain/pos_exception.h"
#include "support/qt_printers.h"
#include "support/refusal.h"
#include "support/store_fixture.h"
#include "support/store_test.h"
#include "support/temp_database.h"

#include <gmock/gmock.h>
#include <stdexcept>

using namespace norvan;
using namespace norvan::test;

namespace {

// Reduces modifiers to their texts so that a test can compare order and content at once. Each one
// must have a string "text", since the access throws otherwise.
QStringList texts(const Json& modifiers) {
    QStringList result;
    for (const Json& modifier : modifiers)
        result.append(toQString(modifier.at("text").get<std::string>()));
    return result;
}

class TpvTemplatesTest : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        addEmployee(db(), QStringLiteral("o1"), StaffRole::owner);
        addEmployee(db(), QStringLiteral("w1"), StaffRole::waiter);
        signIn(*store, QStringLiteral("o1"));
    }

    // Writes the row straight to the database, past validation and audit, which is how the tests
    // plant invalid values. The key is the full one, with its "tpv." prefix.
    void put(const char* key, const char* value) { setOption(db(), key, value); }
    // Reads the row and not the loaded map, so it shows what a save really persisted.
    Json storedJson(const char* key) {
        return parseJson(
            sql::text(db(), "SELECT value FROM settings WHERE key = ?", key).value_or(QString()));
    }
    // Counts all audit rows. Zero after a series of refusals shows that none of them left a trace.
    qint64 audits() { return countOf(db(), "SELECT COUNT(*) FROM audit"); }

    TpvOperations tpv{*store};
};

TEST(TpvTemplates, APreparationTicketTemplateTakesOnlyItsSixFieldsOfTheirKind) {
    struct Case {
        const char* fields;
        const char* expected;
    };
    // An unknown field and a known field of the wrong kind get the same message, which names the
    // field. A font size of the right kind but outside the known words has a message of its own.
    const Case cases[] = {
        {R"({"width": 80})", "Campo de plantilla no válido: width."},
        {R"({"headerExtra": ""})", "Campo de plantilla no válido: headerExtra."},
        {R"({"uppercase": "true"})", "Campo de plantilla no válido: uppercase."},
        {R"({"fontSize": 2})", "Campo de plantilla no válido: fontSize."},
        {R"({"fontSize": "enorme"})", "Tamaño de letra no válido."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(test::refusalOf([&] { TpvOperations::validTemplate(Json::parse(c.fields)); }),
                  QString::fromUtf8(c.expected))
            << c.fields;

    // Fields that are not given come from the defaults, so the result is a whole template and not
    // just the two fields passed in.
    Json expected = comandaTemplateDefaults();
    expected["fontSize"] = "pequena";
    expected["uppercase"] = true;
    EXPECT_EQ(TpvOperations::validTemplate(Json::parse(R"({"uppercase": true, "fontSize": "pequena"})")),
              expected);
}

TEST(TpvTemplates, SaleActionListsHoldAtMostEightKnownDistinctKeys) {
    EXPECT_TRUE(TpvOperations::validSaleActions(Json::array()));
    // Eight keys, exactly the limit.
    EXPECT_TRUE(TpvOperations::validSaleActions(
        Json::parse(R"(["send", "prebill", "remove", "tables", "drawer", "exit", "repeat", "moveUnits"])")));
    // One reason for each list: nine keys, an unknown key, a repeated key, an element that is not
    // text, and two values that are not lists.
    for (const char* invalid :
         {R"(["send", "prebill", "remove", "tables", "drawer", "exit", "repeat", "moveUnits",
                                  "join"])",
          R"(["send", "print"])", R"(["send", "send"])", R"(["send", 1])", R"({"bar": []})", "null"})
        EXPECT_FALSE(TpvOperations::validSaleActions(Json::parse(invalid))) << invalid;
}

TEST_F(TpvTemplatesTest, TemplatesReadTheLoadedMapOrTheBuiltInDefaults) {
    EXPECT_EQ(tpv.tpvTemplate(QStringLiteral("ticket")), ticketTemplateDefaults());
    // A name that is not a known template reads as the preparation ticket defaults instead of
    // failing.
    EXPECT_EQ(tpv.tpvTemplate(QStringLiteral("cualquiera")), comandaTemplateDefaults());
    put("tpv.comandaTemplate", R"({"uppercase": true})");
    tpv.loadTpvConfig();
    // One stored field is laid over the defaults, so the template still has its six fields after
    // the load.
    EXPECT_EQ(tpv.tpvTemplate(QStringLiteral("comanda")).at("uppercase"), true);
    EXPECT_EQ(tpv.tpvTemplate(QStringLiteral("comanda")).size(), 6u);
}

TEST_F(TpvTemplatesTest, SavedSaleActionsReplaceTheBuiltInListsOfBothProfiles) {
    EXPECT_EQ(tpv.saleActionsFor(true), builtInSaleActions(true));
    EXPECT_EQ(tpv.saleActionsFor(false).first(), QStringLiteral("send"));

    // The first list is for the bar and the second for the tables. An empty list is a choice of
    // its own and does not bring the built-in one back.
    tpv.saveSaleActions({}, {QStringLiteral("send"), QStringLiteral("split")});
    EXPECT_EQ(tpv.saleActionsFor(true), QStringList()) << "an empty bar list hides every action";
    EXPECT_EQ(tpv.saleActionsFor(false), (QStringList{QStringLiteral("send"), QStringLiteral("split")}));
    EXPECT_EQ(storedJson("tpv.saleActions"), Json::parse(R"({"bar": [], "tables": ["send", "split"]})"));
    // The audit detail joins the keys of each list with commas. The empty bar list leaves nothing
    // between its colon and the separator, hence the two spaces in a row.
    EXPECT_EQ(
        countOf(db(),
                "SELECT COUNT(*) FROM audit WHERE action = 'tpvOptionChanged' AND entity = 'saleActions' "
                "AND detail = ?",
                QStringLiteral("Botonera · barra:  · mesas: send, split")),
        1);
}

TEST_F(TpvTemplatesTest, SavingSaleActionsNeedsTheOwnerAndKnownDistinctKeys) {
    const QStringList nine = {"send", "prebill", "remove",    "tables", "drawer",
                              "exit", "repeat",  "moveUnits", "join"};
    struct Case {
        const char* signedIn;
        QStringList bar;
        QStringList tables;
        const char* expected;
    };
    // The manager sends two empty lists, which the owner could save, so that refusal is about the
    // role. The owner's cases then fail on the length, on an unknown key and on a repeated one,
    // all with the same message.
    const Case cases[] = {
        {"m1", {}, {}, "Esta acción necesita un encargado o el propietario."},
        {"o1", nine, {}, "Hay botones desconocidos o repetidos."},
        {"o1", {}, {"send", "cobrar"}, "Hay botones desconocidos o repetidos."},
        {"o1", {"exit", "exit"}, {}, "Hay botones desconocidos o repetidos."},
    };
    for (const Case& c : cases) {
        signIn(*store, QString::fromLatin1(c.signedIn));
        EXPECT_EQ(test::refusalOf([&] { tpv.saveSaleActions(c.bar, c.tables); }),
                  QString::fromUtf8(c.expected));
    }
    EXPECT_EQ(audits(), 0);
}

TEST_F(TpvTemplatesTest, AStoredObjectWithOneInvalidListIsIgnoredAsAWhole) {
    // The bar list is valid and "nada" is not a known key. Both profiles fall back to the built-in
    // lists, so a half-valid object cannot change one profile alone.
    put("tpv.saleActions", R"({"bar": ["send"], "tables": ["send", "nada"]})");
    tpv.loadTpvConfig();
    EXPECT_EQ(tpv.saleActionsFor(true), builtInSaleActions(true));
    EXPECT_EQ(tpv.saleActionsFor(false), builtInSaleActions(false));
}

TEST_F(TpvTemplatesTest, QuickModifiersComeFromProductAndFamilyElseDestinationElseBuiltIn) {
    put("tpv.quickModifiers", R"({"product:p1": [{"text": "Doble", "cents": 150}],
                                  "family:f1": [{"text": "Sin gas", "cents": 0}],
                                  "destination:cocina": [{"text": "Al punto", "cents": 0}]})");
    tpv.loadTpvConfig();
    // Takes the scopes from the widest to the narrowest: destination, family, product.
    const auto offered = [&](const char* destination, const char* family, const char* product) {
        return texts(tpv.quickModifiersFor(QString::fromLatin1(destination), QString::fromLatin1(family),
                                           QString::fromLatin1(product)));
    };
    // Product and family entries are added together, product first, and the destination's "Al
    // punto" is left out because something narrower was found.
    EXPECT_EQ(offered("cocina", "f1", "p1"), (QStringList{"Doble", "Sin gas"}));
    // Neither f2 nor p2 has an entry, so the stored list of the destination is used. For "barra"
    // nothing is stored at all, and the built-in list answers.
    EXPECT_EQ(offered("cocina", "f2", "p2"), QStringList{"Al punto"});
    EXPECT_EQ(offered("barra", "f2", "p2"), texts(builtInQuickModifiers(QStringLiteral("barra"))));
    EXPECT_EQ(offered("barra", "f2", "p2").first(), QStringLiteral("Sin hielo"));
    // An empty destination gets the kitchen's built-in list.
    EXPECT_EQ(offered("", "f2", "p2"), texts(builtInQuickModifiers(QStringLiteral("cocina"))));
    EXPECT_EQ(builtInQuickModifiers(QString()).back(), Json::parse(R"({"text": "Queso", "cents": 100})"));
    EXPECT_EQ(tpv.quickModifiersFor("cocina", "f1", "p1").at(0),
              Json::parse(R"({"text": "Doble", "cents": 150})"));

    // The load lets this object through although the value of the scope is text and not a list.
    // The error appears when that scope is read.
    put("tpv.quickModifiers", R"({"family:f1": "Sin gas"})");
    tpv.loadTpvConfig();
    EXPECT_THROW(tpv.quickModifiersFor("cocina", "f1", "p1"), std::runtime_error);
}

TEST_F(TpvTemplatesTest, SavingQuickModifiersChecksScopeCountTextAndSupplement) {
    // One more than the 24 allowed, each valid in itself, so the count is what gets refused.
    const Json tooMany = Json(std::vector<Json>(25, Json::parse(R"({"text": "a", "cents": 0})")));
    struct Case {
        const char* scope;
        Json modifiers;
        const char* expected;
    };
    // A scope needs a known prefix and an id after it. The text must not be blank, and 41
    // characters are too many. The supplement is required and must be a whole number of cents: -1,
    // 100001, the text "100" and 1.5 are all refused.
    const Case cases[] = {
        {"product:", Json::array(), "Ámbito de modificadores no válido."},
        {"mesa:1", Json::array(), "Ámbito de modificadores no válido."},
        {"family:f1", tooMany, "Máximo 24 modificadores rápidos."},
        {"family:f1", Json::parse(R"([{"text": "   ", "cents": 0}])"), "Revisa el texto y el suplemento."},
        {"family:f1", Json::parse(R"([{"cents": 0}])"), "Revisa el texto y el suplemento."},
        {"family:f1", Json::array({Json{{"text", std::string(41, 'x')}, {"cents", 0}}}),
         "Revisa el texto y el suplemento."},
        {"family:f1", Json::parse(R"([{"text": "Queso", "cents": -1}])"), "Revisa el texto y el suplemento."},
        {"family:f1", Json::parse(R"([{"text": "Queso", "cents": 100001}])"),
         "Revisa el texto y el suplemento."},
        {"family:f1", Json::parse(R"([{"text": "Queso", "cents": "100"}])"),
         "Revisa el texto y el suplemento."},
        {"family:f1", Json::parse(R"([{"text": "Queso", "cents": 1.5}])"),
         "Revisa el texto y el suplemento."},
        {"family:f1", Json::parse(R"([{"text": "Queso"}])"), "Revisa el texto y el suplemento."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(test::refusalOf([&] { tpv.saveQuickModifiers(QString::fromLatin1(c.scope), c.modifiers); }),
                  QString::fromUtf8(c.expected))
            << c.scope << " " << c.modifiers.dump();
    EXPECT_EQ(audits(), 0);

    signIn(*store, QStringLiteral("w1"));
    // Caught by hand because the test needs the permission carried by the exception, not only its
    // message. The empty list is valid for those who may save, so the refusal is about the waiter.
    try {
        tpv.saveQuickModifiers(QStringLiteral("family:f1"), Json::array());
        ADD_FAILURE() << "a waiter saved quick modifiers";
    } catch (const PermissionDenied& denied) {
        EXPECT_EQ(denied.permission(), QStringLiteral("editCatalogue"));
    }
}

TEST_F(TpvTemplatesTest, SavingQuickModifiersRewritesOneScopeAndKeepsTheOthers) {
    put("tpv.quickModifiers", R"({"family:f1": [{"text": "Sin gas", "cents": 0}]})");
    signIn(*store, QStringLiteral("m1")); // holds editCatalogue
    // No load yet: the save must not start from an empty map and drop the stored scope.
    tpv.saveQuickModifiers(
        QStringLiteral("product:p1"),
        Json::parse(R"([{"text": "  Doble  ", "cents": 150, "extra": 1}, {"text": 40, "cents": 0}])"));
    // The text is trimmed, the unknown field "extra" is dropped and the number 40 is stored as the
    // text "40". The family's entry, which was in the database only, is still there.
    EXPECT_EQ(storedJson("tpv.quickModifiers"),
              Json::parse(R"({"family:f1": [{"text": "Sin gas", "cents": 0}],
        "product:p1": [{"text": "Doble", "cents": 150}, {"text": "40", "cents": 0}]})"));
    EXPECT_EQ(texts(tpv.quickModifiersFor("cocina", "f1", "p1")), (QStringList{"Doble", "40", "Sin gas"}));

    // Saving an empty list removes the scope from the stored object instead of leaving an empty
    // list, so reading falls through to the next source. The change is still audited, with a count
    // of 0.
    tpv.saveQuickModifiers(QStringLiteral("family:f1"), Json::array());
    EXPECT_FALSE(storedJson("tpv.quickModifiers").contains("family:f1"));
    EXPECT_EQ(
        countOf(db(),
                "SELECT COUNT(*) FROM audit WHERE actor = 'm1' AND entity = 'quickModifiers' AND detail = ?",
                QStringLiteral("family:f1 · 0 modificadores")),
        1);
}

} // namespace
