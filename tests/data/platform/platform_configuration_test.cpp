/*
 * Checks the configuration snapshot exported to the platform and the digest taken from it. The
 * tests write rows and settings into the store's database, then read them back through snapshot()
 * or compare configurationHash() before and after a change. Together they fix three things: which
 * values the export carries and in what order, which ones it must leave out, and that the digest
 * depends on content and not on how the rows came to be stored. The public call also demands that
 * the store be linked to the establishment it names.
 */
#include "data/platform/platform_operations.h"
#include "remote_change_fixture.h"
#include "support/seeds.h"

#include <gmock/gmock.h>

namespace norvan::test {
namespace {

class PlatformConfigurationTest : public RemoteChangeTest {
protected:
    // Keeps the order of the list, so the comparisons below check sorting as well as membership.
    QStringList idsOf(const Json& list) {
        QStringList ids;
        for (const Json& entry : list)
            ids.append(toQString(entry["id"].get<std::string>()));
        return ids;
    }
};

// The same id is refused before the link and accepted after it, and another id is still refused
// then; being linked at all is not enough.
TEST_F(PlatformConfigurationTest, IsReadOnlyForTheLinkedEstablishment) {
    PlatformOperations platform(*store);
    EXPECT_EQ(refusalOf([&] { platform.platformConfiguration(QStringLiteral("est-A")); }),
              QStringLiteral("Sincronización no autorizada para esta base."));
    signIn(*store, QStringLiteral("owner"));
    platform.connectPlatform(QStringLiteral("est-A"), QStringLiteral("t1"), false);
    // Ties the public export to the hash used by the other tests: both must come from the same
    // content.
    EXPECT_EQ(platformDigest(platform.platformConfiguration(QStringLiteral("est-A"))), configurationHash());
    EXPECT_EQ(refusalOf([&] { platform.platformConfiguration(QStringLiteral("est-B")); }),
              QStringLiteral("Sincronización no autorizada para esta base."));
}

TEST_F(PlatformConfigurationTest, ExportsEveryRowWithItsStoredValues) {
    // p1 goes in before p0, and d-old before d-new, so the expected lists cannot come from
    // insertion order.
    seed(db(), ProductSeed{.id = QStringLiteral("p1"), .details = QStringLiteral(R"({"course":2})")});
    seed(db(), ProductSeed{.id = QStringLiteral("p0")});
    sql::exec(db(), "UPDATE products SET active = 0 WHERE id = 'p1'");
    addRoom(QStringLiteral("r1"), QStringLiteral("Sala"));
    addTable(QStringLiteral("t1"), QStringLiteral("r1"), QStringLiteral("Mesa 1"));
    addConfiguration(QStringLiteral("d-old"), QStringLiteral("destination"), QStringLiteral("Horno"),
                     QStringLiteral(R"({"printer":"x"})"), 0);
    addConfiguration(QStringLiteral("d-new"), QStringLiteral("destination"), QStringLiteral("Plancha"));
    addConfiguration(QStringLiteral("m1"), QStringLiteral("modifier"), QStringLiteral("Punto"),
                     QStringLiteral(R"({"min":0})"));

    const Json config = snapshot();
    // Collected in the order of the export, because ElementsAre checks the sequence of the
    // sections and not just their presence.
    std::vector<std::string> keys;
    for (const auto& [key, value] : config.items())
        keys.push_back(key);
    EXPECT_THAT(keys,
                testing::ElementsAre("capabilities", "remoteManagement", "remoteSettings", "products",
                                     "families", "tariffs", "rooms", "tables", "destinations", "modifiers"));
    // Size and last entry are fixed, so adding or dropping a capability has to be done here too.
    EXPECT_EQ(config["capabilities"].size(), 11u);
    EXPECT_EQ(config["capabilities"].back(), "ticketDesignsV1");

    // Archived rows stay; JSON columns are decoded; reals stay reals.
    EXPECT_EQ(idsOf(config["products"]), (QStringList{QStringLiteral("p0"), QStringLiteral("p1")}));
    const Json& archived = config["products"][1];
    EXPECT_EQ(archived["active"], 0);
    EXPECT_EQ(archived["details"], Json({{"course", 2}}));
    EXPECT_EQ(archived["prices"]["salon"], 150);
    // The type is tested because comparing values would not show the difference: the JSON library
    // treats 1 and 1.0 as equal, yet writes them differently.
    EXPECT_TRUE(config["tables"][0]["x"].is_number_float());
    EXPECT_TRUE(config["tables"][0]["seats"].is_number_integer());
    // The built-in destinations come first, then the stored ones, with the archived d-old last.
    EXPECT_EQ(idsOf(config["destinations"]), (QStringList{QStringLiteral("cocina"), QStringLiteral("barra"),
                                                          QStringLiteral("d-new"), QStringLiteral("d-old")}));
    EXPECT_EQ(config["destinations"][3]["data"], Json({{"printer", "x"}}));
    EXPECT_EQ(config["modifiers"][0]["data"], Json({{"min", 0}}));
}

TEST_F(PlatformConfigurationTest, BuiltInTariffsGiveWayToAStoredRowOfTheirId) {
    const Json builtIn = snapshot()["tariffs"];
    EXPECT_EQ(idsOf(builtIn),
              (QStringList{QStringLiteral("barra"), QStringLiteral("salon"), QStringLiteral("terraza")}));
    // A built-in tariff has the same shape as a stored row, with an empty object as its data, so a
    // reader need not tell them apart.
    EXPECT_EQ(builtIn[1], Json({{"id", "salon"},
                                {"kind", "tariff"},
                                {"name", "Salón"},
                                {"active", 1},
                                {"data", Json::object()}}));

    // An archived row still replaces the built-in tariff of its id, and stored rows are listed
    // before the remaining built-in ones.
    addConfiguration(QStringLiteral("salon"), QStringLiteral("tariff"), QStringLiteral("Comedor"),
                     QStringLiteral(R"({"color":1})"), 0);
    // The match is by id and not by kind: this destination called terraza removes the built-in
    // tariff terraza, which leaves salon and barra.
    addConfiguration(QStringLiteral("terraza"), QStringLiteral("destination"), QStringLiteral("Terraza"));
    const Json stored = snapshot()["tariffs"];
    EXPECT_EQ(idsOf(stored), (QStringList{QStringLiteral("salon"), QStringLiteral("barra")}));
    EXPECT_EQ(stored[0]["data"], Json({{"color", 1}}));
    EXPECT_EQ(stored[0]["active"], 0);
}

TEST_F(PlatformConfigurationTest, AnyExportedChangeMovesTheHashAndReadingDoesNot) {
    // The updates below need rows to touch; on an empty table they would change nothing and the
    // hash would rightly stay the same.
    seed(db(), ProductSeed{.id = QStringLiteral("p1")});
    addRoom(QStringLiteral("r1"), QStringLiteral("Sala"));
    addTable(QStringLiteral("t1"), QStringLiteral("r1"), QStringLiteral("Mesa 1"));
    addEmployee(db(), QStringLiteral("w1"), StaffRole::waiter);
    struct Case {
        const char* name;
        std::function<void()> change;
    };
    const QList<Case> cases = {
        {"a product sold out", [&] { sql::exec(db(), "UPDATE products SET soldOut = 1"); }},
        {"a table moved", [&] { sql::exec(db(), "UPDATE diningTables SET x = 0.3"); }},
        {"a family renamed", [&] { sql::exec(db(), "UPDATE families SET name = 'Cafés'"); }},
        {"a business text",
         [&] { putSetting(QStringLiteral("businessFooter"), QStringLiteral("Hasta pronto")); }},
        {"an option", [&] { putSetting(QStringLiteral("tpv.copiasTicket"), QStringLiteral("2")); }},
        {"an employee alias",
         [&] { sql::exec(db(), "UPDATE employees SET alias = 'Pepe' WHERE id = 'w1'"); }},
        {"the receipt design",
         [&] { putSetting(QStringLiteral("tpv.design.ticket"), QStringLiteral(R"({"title":"HOLA"})")); }},
        {"a new logo",
         [&] { putSetting(QStringLiteral("ticketLogo"), QStringLiteral("iVBORw0KGgoAAAAAAA==")); }},
    };
    // Changes pile up from case to case, so each one takes its own hash first. The second reading
    // before the change shows that exporting does not itself write something exported.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString before = configurationHash();
        EXPECT_EQ(configurationHash(), before);
        c.change();
        EXPECT_NE(configurationHash(), before);
    }
    // What the snapshot does not carry leaves the hash alone.
    const QString before = configurationHash();
    sql::exec(
        db(),
        "UPDATE employees SET failed = 3, lockedUntil = 9, salt = 's', servicePinHash = 'x' WHERE id = 'w1'");
    // A setting under "tpv." is not exported for its prefix alone: tpv.copiasTicket above moves
    // the hash, this one does not.
    putSetting(QStringLiteral("tpv.accesoCamarero"), QStringLiteral("pin"));
    EXPECT_EQ(configurationHash(), before);
}

TEST_F(PlatformConfigurationTest, PhysicalRowOrderDoesNotMatter) {
    // Writes the same three products, rooms and modifiers in rising or falling order, so the two
    // databases differ only in the sequence of their inserts.
    const auto fill = [](SQLite::Database& target, bool reversed) {
        QList<int> order = {1, 2, 3};
        if (reversed)
            std::reverse(order.begin(), order.end());
        for (int i : order) {
            const QString id = QStringLiteral("p%1").arg(i);
            seed(target, ProductSeed{.id = id, .name = id});
            sql::exec(target, "INSERT INTO rooms(id, name, tariff) VALUES (?, ?, 'barra')", id, id);
            sql::exec(target,
                      "INSERT INTO catalogueConfigs(id, kind, name, data) VALUES (?, 'modifier', ?, '{}')",
                      QStringLiteral("m%1").arg(i), id);
        }
    };
    fill(db(), false);
    // Declared before the store, so it is destroyed after it and the file outlives the open
    // database.
    TempDatabase otherFile;
    std::unique_ptr<PosStore> other = PosStore::open(otherFile.path());
    // Employees are part of the export, so the second store needs the same owner as the fixture's
    // or the digests would differ for that reason.
    addEmployee(internal(*other).database(), QStringLiteral("owner"), StaffRole::owner);
    fill(internal(*other).database(), true);
    // The internal call takes no establishment id; this store was never linked, and the public one
    // would refuse it.
    const Json otherSnapshot = internal(*other).transaction([&](SQLite::Database& transaction) {
        return PlatformOperationsInternal(*other).platformConfiguration(transaction);
    });
    EXPECT_EQ(platformDigest(otherSnapshot), configurationHash());
}

TEST_F(PlatformConfigurationTest, ExportsNoSecret) {
    addEmployee(db(), QStringLiteral("w1"), StaffRole::waiter, QStringLiteral(R"({"invite":true})"));
    sql::exec(db(), "UPDATE employees SET pinHash = 'h', salt = 's', servicePinHash = 'x' WHERE id = 'w1'");
    putSetting(QStringLiteral("tpv.design.ticket"),
               QStringLiteral(R"({"qr":{"type":"wifi","value":"Bar","password":"secreta"}})"));
    const Json management = snapshot()["remoteManagement"];
    const Json& waiter = management["employees"][1];
    // Comparing the whole object means that a hash, a salt or any other extra key would fail the
    // test, not only the ones set above.
    EXPECT_EQ(waiter, Json({{"id", "w1"},
                            {"name", "Empleado w1"},
                            {"alias", ""},
                            {"color", 4281559205},
                            {"role", "waiter"},
                            {"active", 1},
                            {"permissions", {{"invite", true}}},
                            {"needsLocalPin", false}}));
    // The owner has been given no PIN hash in this test, while w1 has one.
    EXPECT_EQ(management["employees"][0]["needsLocalPin"], true);
    // The design is rebuilt from known keys and not copied: the stored password is gone, and a
    // caption that was never stored appears as an empty text.
    EXPECT_EQ(management["designs"]["ticket"]["qr"],
              Json({{"type", "wifi"}, {"value", "Bar"}, {"caption", ""}}));
    EXPECT_EQ(management["hasLogo"], false);
    EXPECT_EQ(management["logoHash"], "");
    EXPECT_EQ(management["permissions"].size(), 28u);
    EXPECT_EQ(management["roleRules"], Json::object());
}

// One broken column stops the export; the row is neither skipped nor sent with empty details,
// which would give a digest for a configuration that is not the stored one.
TEST_F(PlatformConfigurationTest, UnreadableStoredJsonFailsTheWholeSnapshot) {
    seed(db(), ProductSeed{.id = QStringLiteral("p1"), .details = QStringLiteral("{")});
    EXPECT_THROW(snapshot(), FormatError);
}

} // namespace
} // namespace norvan::test
