/*
 * Exercises applyPlatformCommand, which takes a JSON change sent from the web and ends it as
 * applied, rejected or conflict, or refuses it by throwing. The fixture stores the link settings
 * and two products, builds a command around the configuration hash of that moment and applies it
 * to the shared store. The tests then read the result, the configuration, the platformCommands and
 * audit tables and the session. A command has to be built after the last configuration change,
 * because an outdated hash ends in a conflict.
 */
#include "data/platform/platform_operations.h"
#include "remote_change_fixture.h"
#include "support/seeds.h"

#include <SQLiteCpp/Exception.h>
#include <cstdint>
#include <limits>

namespace norvan::test {
namespace {

const QString kEstablishment = QStringLiteral("est-A");
const QString kTerminal = QStringLiteral("t1");
// Follows the command's reason in the audit detail, for rejected and conflicting commands as well
// as applied ones.
const QString kUnchecked = QStringLiteral(" · Sin recalcular cuentas abiertas ni documentos cerrados");
const QString kNotForUs = QStringLiteral("Publicación no autorizada para este terminal.");

class PlatformCommandTest : public RemoteChangeTest {
protected:
    // The base class sets up first because the seeding below goes through db(). The link is
    // written straight into the settings, so no owner has to sign in to connect. Product p9 holds
    // a JSON array in details, for the case where the stored value has another type than the
    // applier expects.
    void SetUp() override {
        RemoteChangeTest::SetUp();
        addEmployee(db(), QStringLiteral("w"), StaffRole::waiter);
        seed(db(), ProductSeed{.id = QStringLiteral("p1"), .name = QStringLiteral("Caña")});
        seed(db(), ProductSeed{.id = QStringLiteral("p9"), .details = QStringLiteral("[]")});
        putSetting(QStringLiteral("platform.enabled"), QStringLiteral("1"));
        putSetting(QStringLiteral("platform.establishmentId"), kEstablishment);
        putSetting(QStringLiteral("platform.terminalId"), kTerminal);
    }

    // The hash is read when the command is built, not when it is applied. If the configuration
    // changes in between, the command answers conflict, so tests build it just before use or
    // overwrite expectedHash on purpose.
    Json command(const QString& id, const char* kind, const Json& patch) {
        return Json{{"id", id},
                    {"kind", kind},
                    {"establishmentId", kEstablishment},
                    {"terminalId", kTerminal},
                    {"expectedHash", configurationHash()},
                    {"patch", patch},
                    {"requestedBy", "ana"},
                    {"reason", "Carta de otoño"}};
    }
    // A new PlatformOperations is made for each call, so a repeated command can only be answered
    // from what the store recorded. It also follows the store pointer when a test replaces it.
    Json apply(const Json& command) {
        return PlatformOperations(*store).applyPlatformCommand(command, kEstablishment, kTerminal);
    }
    // For commands that throw. A rejected or conflicting command doesn't throw: it returns a
    // result with a state and a message, and is recorded.
    QString refusalOfCommand(const Json& command) {
        return refusalOf([&] { apply(command); });
    }
    qint64 recorded(const QString& id) {
        return countOf(db(), "SELECT COUNT(*) FROM platformCommands WHERE id = ?", id);
    }
    // The audit row of a command carries the command id as its entity.
    qint64 audited(const QString& id) {
        return countOf(db(), "SELECT COUNT(*) FROM audit WHERE entity = ?", id);
    }
    // Counts by the actor prefix, so audit rows written by local employees don't disturb the
    // number.
    qint64 remoteAudits() { return countOf(db(), "SELECT COUNT(*) FROM audit WHERE actor LIKE 'web:%'"); }
};

// The cases share one store and run in order, with the case name as command id. Each command is
// built inside the loop, so it carries the hash left by the cases before it, and only the case
// marked stale can conflict.
TEST_F(PlatformCommandTest, RecordsEveryOutcomeOnceWithItsAuditAndTheSnapshotAfterIt) {
    const struct {
        const char* name;
        const char* kind;
        Json patch;
        bool stale;
        const char* state;
        const char* action;
        QString message;
    } cases[] = {
        {"prices",
         "productPrices",
         {{"productId", "p1"}, {"prices", {{"salon", 275}}}},
         false,
         "applied",
         "platformPricesapplied",
         QString()},
        {"family",
         "familyDefinition",
         {{"id", "fam2"}, {"name", "Cafés"}, {"destination", "cocina"}},
         false,
         "applied",
         "platformCatalogueapplied",
         QString()},
        {"refused by its applier",
         "productArchive",
         {{"id", "nada"}},
         false,
         "rejected",
         "platformCataloguerejected",
         QStringLiteral("El artículo ya no existe.")},
        {"settings, one option refused",
         "settingsDefinition",
         {{"business", {{"businessName", "Bar Nuevo"}}}, {"options", {{"inexistente", true}}}},
         false,
         "rejected",
         "platformCataloguerejected",
         QStringLiteral("Opción remota no permitida.")},
        {"stored value of another type",
         "productPrices",
         {{"productId", "p9"}, {"prices", {{"barra", 1}}}},
         false,
         "rejected",
         "platformPricesrejected",
         QStringLiteral("Datos remotos no válidos; no se ha guardado el cambio.")},
        {"stale hash",
         "productPrices",
         {{"productId", "p1"}, {"prices", {{"barra", 1}}}},
         true,
         "conflict",
         "platformPricesconflict",
         QStringLiteral("La configuración local cambió. Revisa los cambios y vuelve a publicar.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString id = QString::fromLatin1(c.name);
        Json sent = command(id, c.kind, c.patch);
        if (c.stale)
            sent["expectedHash"] = QStringLiteral("antes-del-cambio");
        // Both values are read before applying, to compare with afterwards if the command isn't
        // applied.
        const QString before = configurationHash();
        const QString businessName = settingOf("businessName");

        const Json result = apply(sent);

        EXPECT_EQ(result["commandId"], id.toStdString());
        EXPECT_EQ(result["state"], c.state);
        EXPECT_EQ(result["message"], c.message.toStdString());
        // The result carries the configuration as it is now, and its hash.
        EXPECT_EQ(result["configurationHash"], platformDigest(result["configuration"]).toStdString());
        EXPECT_EQ(result["configurationHash"], configurationHash().toStdString());
        // The settings case sends a valid businessName beside an option that is refused. The name
        // must stay as it was, which shows that a rejected patch is dropped whole and not saved up
        // to the first error.
        if (QLatin1String(c.state) != QLatin1String("applied")) {
            EXPECT_EQ(configurationHash(), before);
            EXPECT_EQ(settingOf("businessName"), businessName);
        }
        EXPECT_EQ(sql::text(db(), "SELECT state FROM platformCommands WHERE id = ?", id),
                  QString::fromLatin1(c.state));
        EXPECT_EQ(recorded(id), 1);
        // Asserted and not just expected, since the row read next is dereferenced.
        ASSERT_EQ(audited(id), 1);
        const auto audit = sql::row(db(), "SELECT actor, action, detail FROM audit WHERE entity = ?", id);
        EXPECT_EQ(rowText(*audit, "actor"), QStringLiteral("web:ana"));
        EXPECT_EQ(rowText(*audit, "action"), QString::fromLatin1(c.action));
        EXPECT_EQ(rowText(*audit, "detail"), QStringLiteral("Carta de otoño") + kUnchecked);
    }
    // The price from the first case is still there after the rejected and conflicting commands
    // that followed it.
    EXPECT_EQ(sql::text(db(), "SELECT json_extract(prices, '$.salon') FROM products WHERE id = 'p1'"),
              QStringLiteral("275"));
}

// The expectedHash of c1 describes the configuration before its own change. A repeat therefore has
// to be recognised by its id before the hash is compared, or a command that was applied could come
// back as a conflict.
TEST_F(PlatformCommandTest, ACommandSeenBeforeAnswersItsFirstResultEvenAfterReopening) {
    const Json applied =
        command(QStringLiteral("c1"), "productPrices", {{"productId", "p1"}, {"prices", {{"barra", 99}}}});
    Json conflict =
        command(QStringLiteral("c2"), "productPrices", {{"productId", "p1"}, {"prices", {{"barra", 5}}}});
    conflict["expectedHash"] = "viejo";
    for (const Json& sent : {applied, conflict}) {
        const Json first = apply(sent);
        EXPECT_EQ(apply(sent), first);
        // Closed by hand because the assignment opens the new store before it destroys the old
        // one. After this, only the file can supply the first result.
        store->close();
        store = PosStore::open(temp.path());
        EXPECT_EQ(apply(sent), first);
        const QString id = toQString(sent["id"].get<std::string>());
        EXPECT_EQ(recorded(id), 1);
        EXPECT_EQ(audited(id), 1);
    }
    // Whatever the change, a recorded id is never taken for another command.
    Json changed = applied;
    // Only the reason differs, not the patch. The refusal is thrown and leaves the audit of the
    // first command alone.
    changed["reason"] = "Otra razón";
    EXPECT_EQ(refusalOfCommand(changed), QStringLiteral("Una publicación confirmada no se puede modificar."));
    EXPECT_EQ(audited(QStringLiteral("c1")), 1);
    // Seven calls were made, three for each command and one with the changed reason, yet only the
    // first of c1 and the first of c2 left an audit row.
    EXPECT_EQ(remoteAudits(), 2);
}

// Each case replaces one member of a valid command. These refusals are thrown before anything is
// recorded, unlike a rejection, which keeps the id and its result.
TEST_F(PlatformCommandTest, ACommandForAnotherTerminalOrOfAnUnknownKindLeavesNoTrace) {
    const Json valid =
        command(QStringLiteral("c1"), "productPrices", {{"productId", "p1"}, {"prices", {{"barra", 1}}}});
    const struct {
        const char* name;
        const char* member;
        Json value;
        QString refusal;
    } cases[] = {
        {"another terminal of the establishment", "terminalId", "t2", kNotForUs},
        {"another establishment", "establishmentId", "est-B", kNotForUs},
        {"unknown kind", "kind", "stockRecipesV1", kNotForUs},
        {"id that is no text", "id", 7, kNotForUs},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Json sent = valid;
        sent[c.member] = c.value;
        EXPECT_EQ(refusalOfCommand(sent), c.refusal);
    }
    // A paused link takes nothing either.
    putSetting(QStringLiteral("platform.enabled"), QStringLiteral("0"));
    EXPECT_EQ(refusalOfCommand(valid), QStringLiteral("Sincronización no autorizada para esta base."));
    // Counts the whole table and not one id, so it also covers the case whose id is the number 7.
    EXPECT_EQ(countOf(db(), "SELECT COUNT(*) FROM platformCommands"), 0);
    EXPECT_EQ(remoteAudits(), 0);
}

// The temporary trigger makes the insert of the family fail inside SQLite. Such a failure has to
// reach the caller as an exception: recorded as a rejection, it would be repeated as the final
// answer to that id, and the change could never be applied.
TEST_F(PlatformCommandTest, AFailureOfTheDatabaseUnderAnApplierRecordsNothing) {
    db().exec("CREATE TEMP TRIGGER families_refused BEFORE INSERT ON families "
              "BEGIN SELECT RAISE(ABORT, 'disco lleno'); END");
    const Json sent = command(QStringLiteral("c1"), "familyDefinition",
                              {{"id", "fam2"}, {"name", "Cafés"}, {"destination", "cocina"}});
    EXPECT_THROW(apply(sent), SQLite::Exception);
    // The trigger has to go before the retry below. The command can keep its old expectedHash
    // because the failed attempt changed no configuration.
    db().exec("DROP TRIGGER families_refused");
    EXPECT_EQ(recorded(QStringLiteral("c1")), 0);
    EXPECT_EQ(audited(QStringLiteral("c1")), 0);
    EXPECT_EQ(countOf(db(), "SELECT COUNT(*) FROM families WHERE id = 'fam2'"), 0);
    // Nothing recorded: the same command goes through when the service sends it again.
    EXPECT_EQ(apply(sent)["state"], "applied");
}

TEST_F(PlatformCommandTest, ANumberBeyondTheCanonicalFormIsRecordedAsRejectedAndTheNextCommandApplies) {
    // 18446744073709551615, about twice the largest value a signed 64-bit integer holds.
    const Json huge = Json(std::numeric_limits<std::uint64_t>::max());
    // A complete table record with ordinary values except gridY, so that the oversized number is
    // what the case is about.
    const Json table = {{"id", "m1"},    {"name", "Mesa 1"},  {"active", 1},   {"roomId", "barra"},
                        {"seats", 4},    {"shape", "square"}, {"gridX", 100},  {"gridY", huge},
                        {"width", 64},   {"height", 600},     {"rotation", 0}, {"color", 0},
                        {"tariffId", ""}};
    const struct {
        const char* name;
        const char* kind;
        Json patch;
    } cases[] = {
        {"stock quantity", "stockWithdrawal", {{"id", "p1"}, {"quantityMilli", huge}}},
        {"price", "productPrices", {{"productId", "p1"}, {"prices", {{"barra", huge}}}}},
        {"setting",
         "settingsDefinition",
         {{"business", Json::object()}, {"options", {{"copiasTicket", huge}}}}},
        {"table position", "catalogueDefinitionV2", {{"entity", "table"}, {"record", table}}},
    };
    int next = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString id = QString::fromLatin1(c.name);
        const Json sent = command(id, c.kind, c.patch);
        const QString before = configurationHash();

        const Json result = apply(sent);
        EXPECT_EQ(result["state"], "rejected");
        EXPECT_EQ(result["message"], "Datos remotos no válidos; no se ha guardado el cambio.");
        EXPECT_EQ(configurationHash(), before);
        EXPECT_EQ(recorded(id), 1);
        EXPECT_EQ(audited(id), 1);
        // Sent again it answers the same; changed under the same id it is refused.
        EXPECT_EQ(apply(sent), result);
        // The two payloads must still be told apart although neither has a canonical form, so the
        // recorded digest can't be the same fixed value for such commands.
        Json changed = sent;
        changed["reason"] = "Otra razón";
        EXPECT_EQ(refusalOfCommand(changed),
                  QStringLiteral("Una publicación confirmada no se puede modificar."));

        // The counter gives both the id and the price: siguiente-1 sets barra to 1, siguiente-4
        // sets it to 4. Each following command is thus new and really changes the price.
        const QString nextId = QStringLiteral("siguiente-%1").arg(++next);
        const Json following =
            command(nextId, "productPrices", {{"productId", "p1"}, {"prices", {{"barra", next}}}});
        EXPECT_EQ(apply(following)["state"], "applied");
        // A command the canonical form holds keeps its canonical digest, as recorded before.
        EXPECT_EQ(sql::text(db(), "SELECT payloadHash FROM platformCommands WHERE id = ?", nextId),
                  platformDigest(following));
    }
}

// The bucket has 2000 available and the command takes exactly 2000, the edge where a withdrawal
// still succeeds and leaves 0.
TEST_F(PlatformCommandTest, AWithdrawalOfTheUnreservedUnitsQueuesOneStockEvent) {
    addBucket(db(), QStringLiteral("p1"), 2000, 10000);
    const Json result =
        apply(command(QStringLiteral("c1"), "stockWithdrawal", {{"id", "p1"}, {"quantityMilli", 2000}}));
    EXPECT_EQ(result["state"], "applied");
    EXPECT_EQ(countOf(db(), "SELECT availableMilli FROM stockBuckets WHERE productId = 'p1'"), 0);
    // The journal line takes the command id as its lineId, with the quantity turned negative.
    EXPECT_EQ(sql::text(db(), "SELECT lineId || ' ' || deltaMilli FROM stockJournal"),
              QStringLiteral("c1 -2000"));
    ASSERT_EQ(countOf(db(), "SELECT COUNT(*) FROM platformQueue WHERE kind = 'stock'"), 1);
    // The queued payload keys its deltas by product, as in {"deltas":{"p1":-2000}}, with the same
    // sign as the journal.
    EXPECT_EQ(sql::text(db(), "SELECT establishmentId || ' ' || json_extract(payload, '$.deltas.p1') FROM "
                              "platformQueue WHERE kind = 'stock'"),
              QStringLiteral("est-A -2000"));
}

TEST_F(PlatformCommandTest, TheSessionFollowsWhatAnAppliedCommandChanged) {
    // The signed-in waiter deactivated from the web: nobody acts any more.
    signIn(*store, QStringLiteral("w"));
    // The waiter's whole definition is sent, with active set to 0.
    const Json off = {{"id", "w"},
                      {"name", "Waiter"},
                      {"alias", ""},
                      {"color", 0},
                      {"role", "waiter"},
                      {"active", 0},
                      {"permissions", Json::object()}};
    EXPECT_EQ(apply(command(QStringLiteral("c1"), "staffDefinitionV1", off))["state"], "applied");
    EXPECT_FALSE(store->session().actor.has_value());

    // The owner working as manager stays a manager copy of the fresh record.
    const Employee owner = signIn(*store, QStringLiteral("owner"));
    // The session now holds a copy of the owner with the manager role, and the flag set next marks
    // that the owner is behind it.
    store->setActor(owner.asManager());
    store->setOwnerAsManager(true);
    // Changed behind the session's back, so its copy keeps the old name until a command refreshes
    // it. This comes before command() reads the hash, so the hash already reflects it. The command
    // itself only touches prices, which shows that the refresh doesn't depend on a staff change.
    sql::exec(db(), "UPDATE employees SET name = 'Dueña' WHERE id = 'owner'");
    EXPECT_EQ(apply(command(QStringLiteral("c2"), "productPrices",
                            {{"productId", "p1"}, {"prices", {{"barra", 1}}}}))["state"],
              "applied");
    ASSERT_TRUE(store->session().actor.has_value());
    EXPECT_EQ(store->session().actor->name, QStringLiteral("Dueña"));
    // The record read again has the owner role, so the refresh must turn it into a manager once
    // more instead of restoring the owner's rights.
    EXPECT_EQ(store->session().actor->role, StaffRole::manager);
    EXPECT_TRUE(store->session().ownerWorkingAsManager());
}

} // namespace
} // namespace norvan::test
