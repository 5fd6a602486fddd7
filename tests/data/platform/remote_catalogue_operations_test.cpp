/*
 * Checks how catalogue patches are applied to the local database, by the text of the outcome and
 * by what the tables hold afterwards. A test seeds rows or defines prerequisite records, derives
 * variants from the valid base records with withChanges, and sends them through define, or through
 * applyPatch when the envelope itself is under test. Both run the operation on the transaction
 * that applied hands them and return kPassed or a user-facing message. Records defined in one test
 * stay in the database for its later steps, so several case lists depend on their order. Direct
 * SQL sets up states such as archived products or room rows without going through the operation.
 */
#include "data/platform/remote_catalogue_operations_internal.h"
#include "remote_change_fixture.h"
#include "support/seeds.h"

namespace norvan::test {
namespace {

// Outcomes are compared as whole strings, so any rewording of a message in the operation has to be
// repeated here. This one is the general refusal for a wrong shape, a missing or unknown key, or a
// value out of range.
const QString kFields = QStringLiteral("Revisa los campos de la carta o sala.");
// Stands for three different price errors in the cases below: a required tariff left out, an
// amount over the ceiling, and a price for an unknown tariff.
const QString kPrices = QStringLiteral("Completa los precios en céntimos de cada tarifa.");
const QString kSameName = QStringLiteral("Ya existe un registro activo con ese nombre.");
const QString kInUse = QStringLiteral("Retira primero esta opción de sus artículos.");
const QString kBadRule = QStringLiteral("Regla de tarifa no válida.");

// Takes the record by value, so the shared base records stay as they are. The merge is shallow: a
// nested object such as "prices" is replaced whole, which is why callers that change one price
// nest a second withChanges. A null changes value, as produced by {}, has no items and returns the
// record unchanged.
Json withChanges(Json record, const Json& changes) {
    for (const auto& [key, value] : changes.items()) {
        // The discarded type marks a removal, which leaves null free to be written as a real
        // value. With {"active", kOmit} the key disappears, while {"rule", nullptr} stores a null
        // under "rule".
        if (value.is_discarded())
            record.erase(key);
        else
            record[key] = value;
    }
    return record;
}

// A marker for withChanges alone. It is erased there and so does not reach a patch.
const Json kOmit = Json(Json::value_t::discarded);

// The id must stay unstored during the first test: its case of archiving a missing record uses
// this same id with active 0.
const Json kFamily = {{"id", "fam2"},           {"name", "Cafés"}, {"active", 1},
                      {"destination", "barra"}, {"color", 0},      {"position", 1}};
const Json kTariff = {{"id", "happy"}, {"name", "Happy"}, {"active", 1}};
const Json kDestination = {{"id", "plancha"}, {"name", "Plancha"}, {"active", 1}};
// One option with an empty price object is enough to be accepted, so option prices may be left
// out, unlike those of a product. With a single option, a max of 1 is also the highest this record
// can carry.
const Json kModifier = {
    {"id", "punto"}, {"name", "Punto"},
    {"active", 1},   {"min", 0},
    {"max", 1},      {"options", {{{"id", "o1"}, {"name", "Poco"}, {"prices", Json::object()}}}}};
// The "salon" reference is what later keeps that tariff from being archived while this room is
// active.
const Json kRoom = {{"id", "sala"}, {"name", "Sala"}, {"active", 1}, {"tariffId", "salon"}};
// Width 64 and height 600 sit exactly on accepted limits: 63 and 601 are refused below. An empty
// tariffId means the table has no tariff of its own.
const Json kTable = {{"id", "m1"},    {"name", "Mesa 1"},  {"active", 1},   {"roomId", "sala"},
                     {"seats", 4},    {"shape", "square"}, {"gridX", 100},  {"gridY", 130},
                     {"width", 64},   {"height", 600},     {"rotation", 0}, {"color", 0},
                     {"tariffId", ""}};
// Priced for barra, salon and terraza only. That is complete until a test defines a further
// tariff, after which the same record is refused for its missing price, even if that tariff has
// been archived since.
const Json kProduct = {{"id", "p2"},
                       {"name", "Café"},
                       {"active", 1},
                       {"code", ""},
                       {"family", "f"},
                       {"vat", 10},
                       {"prices", {{"barra", 120}, {"salon", 130}, {"terraza", 140}}}};

// Adds one seeded product and the two ways of sending a patch to the change fixture. Each test
// gets its own instance, so nothing carries over from one test to the next.
class RemoteCatalogueTest : public RemoteChangeTest {
protected:
    // The base set-up runs first because the seeding goes through db(). Tests count on "p1" being
    // there: its name is reused to show that product names may repeat, and its seeded prices of
    // 150 show how a new tariff is filled in.
    void SetUp() override {
        RemoteChangeTest::SetUp();
        seed(db(), ProductSeed{.id = QStringLiteral("p1"), .name = QStringLiteral("Caña")});
    }
    // Wraps the record in the two-key envelope of "entity" and "record", so cases built on it can
    // fail only on the record or the stored state.
    QString define(const char* entity, const Json& record) {
        const Json patch = {{"entity", entity}, {"record", record}};
        return applied([&](SQLite::Database& transaction) {
            RemoteCatalogueOperationsInternal(*store).applyRemoteCatalogue(transaction, patch);
        });
    }
    // Sends the patch as given, which lets a case use a third key, an unknown entity or a record
    // that is a list.
    QString applyPatch(const Json& patch) {
        return applied([&](SQLite::Database& transaction) {
            RemoteCatalogueOperationsInternal(*store).applyRemoteCatalogue(transaction, patch);
        });
    }
    // The placeholder keeps a lookup without a value apart from an empty text in a failed
    // comparison. The query must have exactly one parameter, bound to the id.
    QString column(const char* query, const QString& id) {
        return sql::text(db(), query, id).value_or(QStringLiteral("<none>"));
    }
    // Creates the order first and then points it at the table, since the helper that adds it takes
    // neither table nor tariff. The tariff matters on its own: an open account blocks the
    // archiving of its tariff as well as that of its table.
    void openAccountOn(const QString& tableId, const QString& tariff = QStringLiteral("barra")) {
        addOpenOrder(db(), kOrder, QStringLiteral("owner"));
        sql::exec(db(), "UPDATE orders SET tableId = ?, tariff = ? WHERE id = ?", tableId, tariff, kOrder);
    }
};

// Pairs of cases pin the limits from both sides: an id of 128 and a name of 100 characters pass
// together, while 129 and 101 are refused. The name cases show that comparison ignores case and
// outer spaces, as " bebidas " and "salón" both clash with active names.
TEST_F(RemoteCatalogueTest, ChecksTheShapeIdNameAndActiveFlagOfEveryEntity) {
    struct Case {
        const char* name;
        Json patch;
        QString outcome;
    };
    // Builds a patch from the valid family with the given changes, so a refusal can be traced to
    // the one field that differs.
    const auto family = [](const Json& changes) {
        return Json{{"entity", "family"}, {"record", withChanges(kFamily, changes)}};
    };
    // Not const, because the reserved-id cases are appended below. The case with two products of
    // one name expects success: uniqueness of names holds for families, tariffs and destinations
    // here, but not for products.
    QList<Case> cases = {
        {"a third key", {{"entity", "family"}, {"record", kFamily}, {"why", 1}}, kFields},
        {"an unknown entity", {{"entity", "printer"}, {"record", kFamily}}, kFields},
        {"a record that is a list", {{"entity", "family"}, {"record", Json::array()}}, kFields},
        {"a key of another entity", family({{"seats", 4}}), kFields},
        {"no active", family({{"active", kOmit}}), kFields},
        {"active 2", family({{"active", 2}}), kFields},
        {"an id of 129", family({{"id", std::string(129, 'a')}}), kFields},
        {"an id with a line feed", family({{"id", "fam2\n"}}), kFields},
        {"a name of 101", family({{"name", std::string(101, 'n')}}), kFields},
        {"a name of spaces", family({{"name", "   "}}), kFields},
        {"a colour with a fraction", family({{"color", 1.5}}), kFields},
        {"no position", family({{"position", kOmit}}), kFields},
        {"an archived destination", family({{"destination", "nowhere"}}),
         QStringLiteral("Una referencia ya no está activa. Actualiza y revisa.")},
        {"a name like an active one", family({{"name", " bebidas "}}), kSameName},
        {"archiving what does not exist", family({{"active", 0}}),
         QStringLiteral("No existe el registro que quieres retirar.")},
        {"a destination named like the kitchen",
         {{"entity", "destination"}, {"record", withChanges(kDestination, {{"name", "Cocina"}})}},
         kSameName},
        {"a tariff named like the room tariff",
         {{"entity", "tariff"}, {"record", withChanges(kTariff, {{"name", "salón"}})}},
         kSameName},
        {"a printer's id",
         {{"entity", "destination"}, {"record", withChanges(kDestination, {{"id", "prn"}})}},
         QStringLiteral("Este identificador pertenece a otro tipo de configuración.")},
        {"an id of 128", family({{"id", std::string(128, 'a')}, {"name", std::string(100, 'n')}}), kPassed},
        {"two products of one name",
         {{"entity", "product"}, {"record", withChanges(kProduct, {{"name", "Caña"}})}},
         kPassed},
    };
    // One valid record for each entity, so that in the loop below the reserved id is the only
    // thing left to refuse.
    const std::pair<const char*, Json> entities[] = {
        {"product", kProduct},   {"family", kFamily}, {"tariff", kTariff}, {"destination", kDestination},
        {"modifier", kModifier}, {"room", kRoom},     {"table", kTable}};
    for (const auto& [entity, record] : entities) {
        // Three reserved ids across seven entities add 21 cases. The trace shows just the id, so a
        // failure has to be matched to its entity by the printed patch outcome or a debugger.
        for (const char* reserved : {"varios", "norvan-varios", "__x"})
            cases.append({reserved,
                          {{"entity", entity}, {"record", withChanges(record, {{"id", reserved}})}},
                          kFields});
    }
    // Has to be stored before the cases run: the destination with the id "prn" is refused only
    // because that id already belongs to a record of another kind.
    addConfiguration(QStringLiteral("prn"), QStringLiteral("printer"), QStringLiteral("Impresora"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Taken anew for each case, since an accepted case may change the configuration and a hash
        // from before the loop would then no longer match.
        const QString before = configurationHash();
        EXPECT_EQ(applyPatch(c.patch), c.outcome);
        // A refusal must leave the configuration untouched, not merely report an error. Accepted
        // cases are left out because they are expected to write.
        if (c.outcome != kPassed) {
            EXPECT_EQ(configurationHash(), before);
        }
    }
}

// Each record is set up so that a particular guard stops it. The set-up order follows the
// references: the room before its table, the tariff "happy" before the rule based on it, and the
// destination and modifier before the products that use them.
TEST_F(RemoteCatalogueTest, ArchivingRunsTheGuardsOfItsEntity) {
    ASSERT_EQ(define("room", kRoom), kPassed);
    ASSERT_EQ(define("table", kTable), kPassed);
    ASSERT_EQ(define("destination", kDestination), kPassed);
    ASSERT_EQ(define("modifier", kModifier), kPassed);
    ASSERT_EQ(define("tariff", kTariff), kPassed);
    ASSERT_EQ(
        define("tariff",
               withChanges(kTariff, {{"id", "derived"},
                                     {"name", "Derivada"},
                                     {"rule", {{"base", "happy"}, {"cents", 10}, {"formats", false}}}})),
        kPassed);
    // Gives "happy" two obstacles, this zone and the rule of "derived". The zone is reported
    // first, so the rule guard shows only after the zone is switched off further down.
    addRoom(QStringLiteral("zona-h"), QStringLiteral("Zona H"), QStringLiteral("happy"));
    seed(db(), ProductSeed{.id = QStringLiteral("pd"), .destination = QStringLiteral("plancha")});
    seed(db(), ProductSeed{.id = QStringLiteral("pg"), .details = QStringLiteral(R"({"groups":["punto"]})")});
    // The account uses "terraza", which no room or table here refers to, so that tariff is refused
    // because of the open account and not because of a zone.
    openAccountOn(QStringLiteral("m1"), QStringLiteral("terraza"));

    // An archive request needs just id, name and active 0. A table sent this way still reaches its
    // guards, although an active table without "seats" is refused for its fields.
    const auto archive = [](const char* entity, const char* id) {
        return std::tuple<const char*, Json>{entity, {{"id", id}, {"name", "x"}, {"active", 0}}};
    };
    struct Case {
        std::tuple<const char*, Json> patch;
        QString outcome;
    };
    // The product "p1" is archived twice on purpose: repeating the request on an already archived
    // record is accepted, not reported as missing.
    const QList<Case> cases = {
        {archive("tariff", "barra"), QStringLiteral("Se conserva la configuración base de respaldo.")},
        {archive("destination", "cocina"), QStringLiteral("Se conserva la configuración base de respaldo.")},
        {archive("family", "f"), QStringLiteral("Cambia primero la familia de sus artículos.")},
        {archive("room", "sala"), QStringLiteral("Retira o traslada primero sus mesas.")},
        {archive("table", "m1"),
         QStringLiteral("Resuelve las cuentas abiertas de la mesa antes de retirarla.")},
        {archive("destination", "plancha"), kInUse},
        {archive("modifier", "punto"), kInUse},
        {archive("tariff", "salon"), QStringLiteral("Cambia primero la tarifa de zonas y mesas.")},
        {archive("tariff", "happy"), QStringLiteral("Cambia primero la tarifa de zonas y mesas.")},
        {archive("tariff", "terraza"),
         QStringLiteral("Hay cuentas abiertas con esta tarifa. Lo servido no se recalcula.")},
        {archive("product", "p1"), kPassed},
        {archive("product", "p1"), kPassed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::get<1>(c.patch)["id"].get<std::string>());
        EXPECT_EQ(define(std::get<0>(c.patch), std::get<1>(c.patch)), c.outcome);
    }
    EXPECT_EQ(column("SELECT active FROM products WHERE id = ?", QStringLiteral("p1")), QStringLiteral("0"));

    // A tariff another rule is based on, once no zone uses it.
    sql::exec(db(), "UPDATE rooms SET active = 0 WHERE id = 'zona-h'");
    EXPECT_EQ(define("tariff", std::get<1>(archive("tariff", "happy"))),
              QStringLiteral("Esta tarifa es base de otra regla."));
    // A table's own tariff.
    sql::exec(db(), "UPDATE diningTables SET tariffId = 'derived'");
    EXPECT_EQ(define("tariff", std::get<1>(archive("tariff", "derived"))),
              QStringLiteral("Cambia primero la tarifa de zonas y mesas."));
}

// The stored row keeps the built-in name "Salón" although the request says "Otro", so archiving
// takes over the active flag and not the name. The second request passes as well, which shows that
// repeating it does no harm.
TEST_F(RemoteCatalogueTest, ArchivingABuiltInStoresItArchived) {
    EXPECT_EQ(define("tariff", {{"id", "salon"}, {"name", "Otro"}, {"active", 0}}), kPassed);
    EXPECT_EQ(sql::text(db(),
                        "SELECT kind || '|' || name || '|' || data || '|' || active FROM catalogueConfigs "
                        "WHERE id = 'salon'"),
              QStringLiteral("tariff|Salón|{}|0"));
    EXPECT_EQ(define("tariff", {{"id", "salon"}, {"name", "Otro"}, {"active", 0}}), kPassed);
}

// The record sent has no "printer" key, yet the stored data must come through unchanged. If the
// update rebuilt the data from the record alone, a rename would drop the printer assignment.
TEST_F(RemoteCatalogueTest, ARenamedDestinationKeepsItsStoredData) {
    addConfiguration(QStringLiteral("plancha"), QStringLiteral("destination"), QStringLiteral("Plancha"),
                     QStringLiteral(R"({"printer":"p1"})"));
    ASSERT_EQ(define("destination", withChanges(kDestination, {{"name", "Plancha 2"}})), kPassed);
    EXPECT_EQ(
        column("SELECT name || '|' || data FROM catalogueConfigs WHERE id = ?", QStringLiteral("plancha")),
        QStringLiteral(R"(Plancha 2|{"printer":"p1"})"));
}

// The new tariff copies the bar price at each level by itself. Product "p1" goes from barra 150 to
// happy 150, and the format "g" from barra 300 to happy 300. Where there is no bar price the new
// one is 0, even though "p3" has a salon price of 200.
TEST_F(RemoteCatalogueTest, ANewTariffPricesEveryProductFromItsBarPrice) {
    seed(
        db(),
        ProductSeed{
            .id = QStringLiteral("p3"),
            .prices = QStringLiteral(R"({"salon":200})"),
            .details = QStringLiteral(
                R"({"formats":[{"id":"g","name":"Grande","prices":{"barra":300}},{"id":"s","name":"S","prices":{}}]})")});
    // An archived product must be filled in too, so it has a price for the tariff if it comes
    // back.
    sql::exec(db(), "UPDATE products SET active = 0 WHERE id = 'p3'");
    ASSERT_EQ(define("tariff", kTariff), kPassed);
    // Compared as stored text, so the order of keys counts: the new tariff is expected after the
    // existing ones.
    EXPECT_EQ(column("SELECT prices FROM products WHERE id = ?", QStringLiteral("p1")),
              QStringLiteral(R"({"barra":150,"salon":150,"terraza":150,"happy":150})"));
    EXPECT_EQ(column("SELECT prices FROM products WHERE id = ?", QStringLiteral("p3")),
              QStringLiteral(R"({"salon":200,"happy":0})"));
    EXPECT_EQ(
        column("SELECT json_extract(details, '$.formats') FROM products WHERE id = ?", QStringLiteral("p3")),
        QStringLiteral(R"([{"id":"g","name":"Grande","prices":{"barra":300,"happy":300}},)"
                       R"({"id":"s","name":"S","prices":{"happy":0}}])"));

    // A refused new tariff leaves no price behind.
    EXPECT_EQ(define("tariff", withChanges(kTariff, {{"id", "late"}, {"name", "Noche"}, {"color", -1}})),
              kFields);
    // The rule names the tariff being created as its own base. That tariff is not active yet, so
    // it is refused as a reference and not as a bad rule.
    EXPECT_EQ(define("tariff",
                     withChanges(kTariff, {{"id", "late"},
                                           {"name", "Noche"},
                                           {"rule", {{"base", "late"}, {"cents", 1}, {"formats", true}}}})),
              QStringLiteral("Una referencia ya no está activa. Actualiza y revisa."));
    // Searches prices and details alike, because a new tariff is written both to the product and
    // to the formats inside its details.
    EXPECT_EQ(
        countOf(db(), "SELECT count(*) FROM products WHERE prices LIKE '%late%' OR details LIKE '%late%'"),
        0);
}

// Rules are one level deep, and that is guarded from both ends: a tariff that has a rule cannot be
// a base, and a tariff that is a base, like "happy", cannot be given a rule.
TEST_F(RemoteCatalogueTest, TariffRulesAreChecked) {
    ASSERT_EQ(define("tariff", kTariff), kPassed);
    ASSERT_EQ(define("tariff",
                     withChanges(kTariff,
                                 {{"id", "derived"},
                                  {"name", "Derivada"},
                                  {"rule", {{"base", "happy"}, {"basisPoints", 500}, {"formats", true}}}})),
              kPassed);
    // All cases built here share the id "t2". Once the basis points of -10000 are accepted it
    // exists, and the later cases are refused as changes to a stored tariff.
    const auto rule = [](Json value) {
        return withChanges(kTariff, {{"id", "t2"}, {"name", "T2"}, {"rule", value}});
    };
    struct Case {
        const char* name;
        Json record;
        QString outcome;
    };
    // A rule needs exactly one of "cents" and "basisPoints", and a boolean "formats". The last
    // case must stay last: it removes the rule of "derived", which the cases for an implicit rule
    // and for a rule on a base both need in place.
    const QList<Case> cases = {
        {"a base that has a rule", rule({{"base", "derived"}, {"cents", 1}, {"formats", true}}), kBadRule},
        {"both amounts", rule({{"base", "barra"}, {"cents", 1}, {"basisPoints", 1}, {"formats", true}}),
         kBadRule},
        {"no amount", rule({{"base", "barra"}, {"formats", true}}), kBadRule},
        {"formats as text", rule({{"base", "barra"}, {"cents", 1}, {"formats", "yes"}}), kBadRule},
        {"an unknown rule key", rule({{"base", "barra"}, {"cents", 1}, {"formats", true}, {"x", 1}}),
         kFields},
        {"basis points at the floor", rule({{"base", "barra"}, {"basisPoints", -10000}, {"formats", true}}),
         kPassed},
        {"basis points under it", rule({{"base", "barra"}, {"basisPoints", -10001}, {"formats", true}}),
         kBadRule},
        {"cents over the ceiling", rule({{"base", "barra"}, {"cents", 100001}, {"formats", true}}), kBadRule},
        {"a rule left implicit", withChanges(kTariff, {{"id", "derived"}, {"name", "Derivada"}}),
         QStringLiteral("Conserva o retira explícitamente la regla de precio.")},
        {"a rule made on a base of another",
         withChanges(kTariff, {{"rule", {{"base", "barra"}, {"cents", 1}, {"formats", true}}}}), kBadRule},
        {"a rule removed", withChanges(kTariff, {{"id", "derived"}, {"name", "Derivada"}, {"rule", nullptr}}),
         kPassed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(define("tariff", c.record), c.outcome);
    }
    // Removing a rule leaves an explicit null in the data, where a tariff that merely omits the
    // key is refused while a rule is stored.
    EXPECT_EQ(column("SELECT data FROM catalogueConfigs WHERE id = ?", QStringLiteral("derived")),
              QStringLiteral(R"({"rule":null})"));
}

TEST_F(RemoteCatalogueTest, ZonesAndTablesKeepTheirFloorRules) {
    ASSERT_EQ(define("tariff", kTariff), kPassed);
    // The room row has two tariff columns. With "terraza" both hold it, but with the custom
    // "happy" the tariff column falls back to "barra" and only tariffId keeps the real choice.
    ASSERT_EQ(define("room", withChanges(kRoom, {{"tariffId", "terraza"}})), kPassed);
    EXPECT_EQ(column("SELECT tariff || '|' || tariffId FROM rooms WHERE id = ?", QStringLiteral("sala")),
              QStringLiteral("terraza|terraza"));
    ASSERT_EQ(define("room", withChanges(kRoom, {{"tariffId", "happy"}})), kPassed);
    EXPECT_EQ(column("SELECT tariff || '|' || tariffId FROM rooms WHERE id = ?", QStringLiteral("sala")),
              QStringLiteral("barra|happy"));
    // A second zone, needed to show that table names are unique within a zone and not across
    // zones.
    ASSERT_EQ(define("room", withChanges(kRoom, {{"id", "patio"}, {"name", "Patio"}})), kPassed);

    struct Case {
        const char* name;
        Json changes;
        QString outcome;
    };
    // Order matters here. The unchanged record stores "m1", the next accepted case turns it to 135
    // degrees, and only then can "m2" clash with its name. The clash ignores case, as "mesa 1"
    // meets "Mesa 1".
    const QList<Case> cases = {
        {"width 0", {{"width", 0}}, kFields},
        {"width 63", {{"width", 63}}, kFields},
        {"height 601", {{"height", 601}}, kFields},
        {"rotation 180", {{"rotation", 180}}, kFields},
        {"a shape of its own", {{"shape", "oval"}}, kFields},
        {"no seats", {{"seats", kOmit}}, kFields},
        {"an archived tariff",
         {{"tariffId", "nada"}},
         QStringLiteral("Una referencia ya no está activa. Actualiza y revisa.")},
        {"width 64 and height 600", {}, kPassed},
        {"rotation 135 and its own tariff", {{"rotation", 135}, {"tariffId", "happy"}}, kPassed},
        {"a second table named alike",
         {{"id", "m2"}, {"name", "mesa 1"}},
         QStringLiteral("Ya existe esa mesa en la zona.")},
        {"the same name in another zone", {{"id", "m2"}, {"name", "mesa 1"}, {"roomId", "patio"}}, kPassed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(define("table", withChanges(kTable, c.changes)), c.outcome);
    }
    // Reads 135 because the last accepted change to "m1" set it; the cases after it concern "m2".
    // The grid values 100 and 130 of the record are stored as the fractions 0.1 and 0.2.
    EXPECT_EQ(column("SELECT x || '|' || y || '|' || rotation FROM diningTables WHERE id = ?",
                     QStringLiteral("m1")),
              QStringLiteral("0.1|0.2|135"));

    openAccountOn(QStringLiteral("m1"));
    // The move also changes the name, since "patio" already has a "mesa 1" and the name clash
    // could otherwise hide the refusal for the open account. The same new name without a move is
    // accepted next.
    EXPECT_EQ(define("table", withChanges(kTable, {{"roomId", "patio"}, {"name", "Mesa 9"}})),
              QStringLiteral(
                  "La mesa tiene una cuenta abierta. Trasládala desde el TPV antes de cambiar su zona."));
    EXPECT_EQ(define("table", withChanges(kTable, {{"name", "Mesa 9"}})), kPassed);
}

// A max above the number of options is refused (3 with two options), as is a min above the max,
// and two options with the same id do not count as two.
TEST_F(RemoteCatalogueTest, ModifierGroupsNeedEnoughDistinctOptions) {
    // Priced for "barra" only, which is accepted in the valid group below: an option need not list
    // each tariff.
    const Json option = {
        {"id", "o2"}, {"name", "Hecho"}, {"prices", {{"barra", 50}}}, {"allergens", {"Huevos"}}};
    const Json two = Json::array({kModifier["options"][0], option});
    EXPECT_EQ(define("modifier", withChanges(kModifier, {{"max", 3}, {"options", two}})), kFields);
    EXPECT_EQ(define("modifier", withChanges(kModifier, {{"min", 2}, {"max", 1}})), kFields);
    EXPECT_EQ(define("modifier", withChanges(kModifier, {{"options", Json::array({option, option})}})),
              kFields);
    EXPECT_EQ(
        define("modifier",
               withChanges(kModifier,
                           {{"options", Json::array({withChanges(option, {{"prices", {{"nada", 1}}}})})}})),
        kPrices);
    EXPECT_EQ(
        define("modifier",
               withChanges(kModifier,
                           {{"options", Json::array({withChanges(option, {{"allergens", {"Polen"}}})})}})),
        QStringLiteral("Selecciona los alérgenos de la lista."));
    // The same two options that failed with a max of 3 pass with 2, which ties the refusal to the
    // count and not to the options themselves.
    ASSERT_EQ(define("modifier", withChanges(kModifier, {{"max", 2}, {"options", two}})), kPassed);
    EXPECT_EQ(
        parseJson(column("SELECT data FROM catalogueConfigs WHERE id = ?", QStringLiteral("punto")))["max"],
        2);
}

// Covers records for a product that is not stored yet, so each check applies to what was sent,
// without stored details to fall back on.
TEST_F(RemoteCatalogueTest, ProductRecordsAreCheckedBeforeTheyAreMerged) {
    // Defined and then archived, so that it is known but inactive. Products still have to price
    // it, which is why the plain base product is refused in the first case.
    ASSERT_EQ(define("tariff", withChanges(kTariff, {{"id", "old"}, {"name", "Vieja"}})), kPassed);
    ASSERT_EQ(define("tariff", {{"id", "old"}, {"name", "Vieja"}, {"active", 0}}), kPassed);
    ASSERT_EQ(define("modifier", kModifier), kPassed);
    // An active product holds "C-1" and an archived one "C-9". Codes are trimmed before
    // comparison, so " C-1 " is taken, while " C-9 " may be reused because its holder is archived.
    sql::exec(db(), "UPDATE products SET code = 'C-1' WHERE id = 'p1'");
    seed(db(), ProductSeed{.id = QStringLiteral("p9")});
    sql::exec(db(), "UPDATE products SET code = 'C-9', active = 0 WHERE id = 'p9'");

    // Holds both ends of the accepted range, 0 and 10000000. One more, 10000001, is refused.
    const Json prices = {{"barra", 0}, {"salon", 10000000}, {"terraza", 140}, {"old", 1}};
    // Applies the full price list first and the changes second, so a case can still replace the
    // prices as a whole.
    const auto product = [&](const Json& changes) {
        return withChanges(withChanges(kProduct, {{"prices", prices}}), changes);
    };
    const auto details = [&](const Json& value) { return product({{"details", value}}); };
    const Json format = {{"id", "g"}, {"name", "Grande"}, {"prices", prices}};
    struct Case {
        const char* name;
        Json record;
        QString outcome;
    };
    // Empty lists differ by field: no groups is accepted, no destinations is not. A format needs a
    // price for each tariff, but a happy hour may list a few or none. Happy hours must end after
    // they start and by 1440, so 1380 to 1440 passes, 60 to 60 and an end of 1441 do not. Days 6
    // and 7 are accepted and 0 is refused. An asked price rules out formats unless the list is
    // empty.
    const QList<Case> cases = {
        {"no price for an archived tariff", withChanges(kProduct, {}), kPrices},
        {"a price over the ceiling", product({{"prices", withChanges(prices, {{"barra", 10000001}})}}),
         kPrices},
        {"a price for an unknown tariff", product({{"prices", withChanges(prices, {{"nada", 1}})}}), kPrices},
        {"a code of 41", product({{"code", std::string(41, 'c')}}), kFields},
        {"a code taken once trimmed", product({{"code", " C-1 "}}),
         QStringLiteral("Este código ya pertenece a otro artículo.")},
        {"an archived product's code", product({{"code", " C-9 "}}), kPassed},
        {"vat 5", product({{"vat", 5}}), kFields},
        {"an archived family", product({{"family", "nada"}}),
         QStringLiteral("Una referencia ya no está activa. Actualiza y revisa.")},
        {"soldOut 2", product({{"soldOut", 2}}), kFields},
        {"details as a list", details(Json::array()), kFields},
        {"an unknown detail", details({{"calories", 1}}), kFields},
        {"no destination", details({{"destinations", Json::array()}}), kFields},
        {"a repeated destination", details({{"destinations", {"barra", "barra"}}}), kFields},
        {"no group", details({{"groups", Json::array()}}), kPassed},
        {"a group", details({{"groups", {"punto"}}}), kPassed},
        {"a repeated allergen", details({{"allergens", {"Huevos", "Huevos"}}}),
         QStringLiteral("Selecciona los alérgenos de la lista.")},
        {"a course of 21", details({{"course", 21}}), kFields},
        {"favourite as 1", details({{"favorite", 1}}), kFields},
        {"own prices outside the prices", details({{"ownPrices", {"nada"}}}), kFields},
        {"an asked price with a format", details({{"askPrice", true}, {"formats", {format}}}), kFields},
        {"an asked price without formats", details({{"askPrice", true}, {"formats", Json::array()}}),
         kPassed},
        {"a format missing a tariff",
         details({{"formats", {withChanges(format, {{"prices", {{"barra", 1}}}})}}}), kPrices},
        {"two formats of one id", details({{"formats", {format, format}}}), kFields},
        {"a late happy hour",
         details({{"happyHours",
                   {{{"start", 1380}, {"end", 1440}, {"days", {6, 7}}, {"prices", {{"barra", 1}}}}}}}),
         kPassed},
        {"an hour that ends as it starts",
         details({{"happyHours", {{{"start", 60}, {"end", 60}, {"days", {1}}, {"prices", Json::object()}}}}}),
         kFields},
        {"an hour past midnight",
         details(
             {{"happyHours", {{{"start", 60}, {"end", 1441}, {"days", {1}}, {"prices", Json::object()}}}}}),
         kFields},
        {"no day",
         details({{"happyHours",
                   {{{"start", 60}, {"end", 61}, {"days", Json::array()}, {"prices", Json::object()}}}}}),
         kFields},
        {"day 0",
         details({{"happyHours", {{{"start", 60}, {"end", 61}, {"days", {0}}, {"prices", Json::object()}}}}}),
         kFields},
        {"an hour for an unknown format",
         details({{"formats", {format}},
                  {"happyHours",
                   {{{"start", 60},
                     {"end", 61},
                     {"days", {1}},
                     {"prices", Json::object()},
                     {"formatId", "x"}}}}}),
         kFields},
        {"an hour for its format",
         details({{"formats", {format}},
                  {"happyHours",
                   {{{"start", 60},
                     {"end", 61},
                     {"days", {1}},
                     {"prices", Json::object()},
                     {"formatId", "g"}}}}}),
         kPassed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, a product accepted in one case would turn the next into a merge with
        // stored details and make the row count below meaningless.
        sql::exec(db(), "DELETE FROM products WHERE id = 'p2'");
        EXPECT_EQ(define("product", c.record), c.outcome);
        // A refused record must leave no row behind, an accepted one exactly one.
        EXPECT_EQ(countOf(db(), "SELECT count(*) FROM products WHERE id = 'p2'"),
                  c.outcome == kPassed ? 1 : 0);
    }
}

// Details missing from the record are kept from the stored row, and rules that span several
// details are checked on the merged result. The steps build on each other, with a refusal leaving
// the row as it was for the next one.
TEST_F(RemoteCatalogueTest, AProductMergesItsDetailsWithTheStoredOnes) {
    seed(
        db(),
        ProductSeed{
            .id = QStringLiteral("p2"),
            .details = QStringLiteral(
                R"({"course":3,"stockRecipe":null,"ownPrices":["barra"],)"
                R"("formats":[{"id":"g","name":"G","prices":{"barra":1,"salon":1,"terraza":1},"stockRecipe":null}]})")});
    // Neither column is named in the records sent, so 7 and 1 must survive the update.
    sql::exec(db(), "UPDATE products SET position = 7, soldOut = 1 WHERE id = 'p2'");
    const Json format = {
        {"id", "g"}, {"name", "G"}, {"prices", {{"barra", 1}, {"salon", 1}, {"terraza", 1}}}};

    // The stored variant has a "stockRecipe" key and the one sent does not. The key must be sent
    // back even when its value is null, which is what the accepted version below does.
    EXPECT_EQ(define("product", withChanges(kProduct, {{"details", {{"formats", {format}}}}})),
              QStringLiteral("Conserva el escandallo de la variante."));
    // An asked price merged onto stored formats, or formats onto a stored asked price.
    EXPECT_EQ(define("product", withChanges(kProduct, {{"details", {{"askPrice", true}}}})), kFields);

    ASSERT_EQ(
        define("product",
               withChanges(kProduct, {{"code", " X1 "},
                                      {"details",
                                       {{"favorite", true},
                                        {"ownPrices", {"salon"}},
                                        {"formats", {withChanges(format, {{"stockRecipe", nullptr}})}}}}})),
        kPassed);
    const auto stored = sql::row(db(), "SELECT * FROM products WHERE id = 'p2'");
    // Stops the test before the row is dereferenced if the product is absent.
    ASSERT_TRUE(stored);
    const Json details = parseJson(rowText(*stored, "details"));
    EXPECT_EQ(details["course"], 3);
    // Tests for the key and not its value, because the stored value is null and the point is that
    // the merge keeps it.
    EXPECT_TRUE(details.contains("stockRecipe"));
    EXPECT_EQ(details["favorite"], true);
    // More than the sent list replacing the old one: "barra" was stored and "salon" sent, while
    // "terraza" is in neither, though its price changes here from the seeded 150 to 140.
    EXPECT_EQ(details["ownPrices"], Json({"barra", "salon", "terraza"}));
    EXPECT_EQ(rowText(*stored, "code"), QStringLiteral("X1"));
    EXPECT_EQ(rowText(*stored, "name"), QStringLiteral("Café"));
    EXPECT_EQ(rowInteger(*stored, "position"), 7);
    EXPECT_EQ(rowInteger(*stored, "soldOut"), 1);
    EXPECT_EQ(rowText(*stored, "destination"), QStringLiteral("barra"));

    // Formats cleared as written, then an asked price fits.
    ASSERT_EQ(define("product",
                     withChanges(kProduct, {{"details", {{"formats", nullptr}, {"stockRecipe", nullptr}}}})),
              kPassed);
    // Accepted now that no formats are stored, and needed as stored state for the next step, which
    // sends formats without mentioning the asked price and is refused.
    EXPECT_EQ(define("product", withChanges(kProduct, {{"details", {{"askPrice", true}}}})), kPassed);
    EXPECT_EQ(define("product", withChanges(kProduct, {{"details", {{"formats", {format}}}}})), kFields);

    // Whole doubles are stored as the integers they are.
    ASSERT_EQ(define("product",
                     withChanges(kProduct, {{"id", "p3"},
                                            {"prices", {{"barra", 120.0}, {"salon", 1}, {"terraza", 2}}}})),
              kPassed);
    // The 120.0 must read back as 120. As a product not stored before, it also shows the starting
    // values of 0 for position and soldOut when the record gives neither.
    EXPECT_EQ(column("SELECT position || '|' || soldOut || '|' || prices FROM products WHERE id = ?",
                     QStringLiteral("p3")),
              QStringLiteral(R"(0|0|{"barra":120,"salon":1,"terraza":2})"));
}

} // namespace
} // namespace norvan::test
