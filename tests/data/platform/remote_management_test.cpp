/*
 * Checks what remote management commands may change in a store: staff records, role permissions,
 * clock corrections, and ticket designs with their logo. A test builds a patch, apply() wraps it
 * in a command of a given kind, and the inherited applied() runs it and returns the outcome
 * sentence. The test then reads the tables, the settings or the exported management() section to
 * see what was written or left alone. Most refusals sit in tables of cases that run against one
 * store, so the loops depend on a refused case leaving nothing behind.
 */
#include "data/platform/platform_operations.h"
#include "data/platform/remote_management_internal.h"
#include "remote_change_fixture.h"

#include <QByteArray>

namespace norvan::test {
namespace {

// Expected when a patch lacks a required key or carries one that its kind does not accept, as
// opposed to a key whose value is wrong.
const QString kShape = QStringLiteral("Publicación incompleta o con campos no permitidos.");

class RemoteManagementTest : public RemoteChangeTest {
protected:
    // Takes the whole command, for tests that need to vary the fields around the patch, such as
    // the reason.
    QString applyCommand(const Json& command) {
        return applied([&](SQLite::Database& transaction) {
            RemoteManagementInternal(*store).applyRemoteManagement(transaction, command);
        });
    }
    // The fixed envelope matters to the time corrections: the id c1 becomes the id of the new
    // event, and the requester and reason are joined into its stored reason.
    QString apply(const char* kind, const Json& patch) {
        return applyCommand(Json{
            {"id", "c1"}, {"kind", kind}, {"patch", patch}, {"requestedBy", "Ana"}, {"reason", "Olvido"}});
    }
    Json management() { return snapshot()["remoteManagement"]; }
    // Joins the columns into one text, so a single comparison covers the definition and the PIN
    // and lockout fields together. A missing employee gives the marker instead.
    QString employeeRow(const QString& id) {
        return sql::
            text(db(),
                 "SELECT name || '|' || alias || '|' || color || '|' || role || '|' || active || '|' || "
                 "permissions || '|' || salt || '|' || pinHash || '|' || failed || '|' || lockedUntil || '|' "
                 "|| serviceSalt || '|' || servicePinHash FROM employees WHERE id = ?",
                 id)
                .value_or(QStringLiteral("<none>"));
    }
};

// Starts from a patch that is accepted as it stands, a new inactive waiter w9, and overlays the
// changes. A case therefore names just the field it is about, and its outcome can be put down to
// that field.
Json staffPatch(Json changes) {
    Json patch = {{"id", "w9"},
                  {"name", "Ana"},
                  {"alias", ""},
                  {"color", 0},
                  {"role", "waiter"},
                  {"active", 0},
                  {"permissions", Json::object()}};
    for (const auto& [key, value] : changes.items()) {
        // A discarded value means the key is to be removed, which lets a case test a missing key
        // with the same table as a wrong value.
        if (value.is_discarded())
            patch.erase(key);
        else
            patch[key] = value;
    }
    return patch;
}

// Marks a key to leave out. Null would not do for this, because null is a value a patch can really
// carry, as when a logo is removed.
const Json kDrop = Json(Json::value_t::discarded);

// A remote definition may create or edit staff, but it can neither touch the owner nor activate
// someone who has no PIN on this store. The exported record of such a person says that a local PIN
// is still needed.
TEST_F(RemoteManagementTest, StaffDefinitionsKeepTheOwnerAndPinsLocal) {
    const QString invalid = QStringLiteral("Ficha de personal no válida.");
    struct Case {
        const char* name;
        Json changes;
        QString outcome;
    };
    // Length limits are tested on both sides: 80 characters pass for a name and 81 fail, 24 pass
    // for an alias and 25 fail. The colour 4294967296 is 2 to the power of 32, the first value
    // that no longer fits in 32 unsigned bits. Flags must be the numbers 0 or 1, so true is
    // refused for active.
    const QList<Case> cases = {
        {"no alias", {{"alias", kDrop}}, kShape},
        {"an extra key", {{"pin", "1234"}}, kShape},
        {"a name of 80", {{"name", std::string(80, 'n')}}, kPassed},
        {"a name of 81", {{"name", std::string(81, 'n')}}, invalid},
        {"a name of spaces", {{"name", "  "}}, invalid},
        {"an alias of 24", {{"alias", std::string(24, 'a')}}, kPassed},
        {"an alias of 25", {{"alias", std::string(25, 'a')}}, invalid},
        {"a bad id", {{"id", "w 9"}}, invalid},
        {"a colour above 32 bits", {{"color", 4294967296}}, invalid},
        {"the owner's role", {{"role", "owner"}}, invalid},
        {"active as true", {{"active", true}}, invalid},
        {"permissions as a list", {{"permissions", Json::array()}}, invalid},
        {"an unknown permission", {{"permissions", {{"fly", true}}}}, QStringLiteral("Permiso no válido.")},
        {"a discount over 100",
         {{"permissions", {{"discountMax", 101}}}},
         QStringLiteral("El límite de descuento debe estar entre 0 y 100.")},
        {"the owner", {{"id", "owner"}}, QStringLiteral("La propiedad solo se administra localmente.")},
        {"a new active person",
         {{"active", 1}},
         QStringLiteral("Crea el PIN en el TPV antes de activar a esta persona.")},
        {"a person without PIN activated",
         {{"id", "nopin"}, {"active", 1}},
         QStringLiteral("Crea el PIN en el TPV antes de activar a esta persona.")},
        {"a person without PIN kept inactive", {{"id", "nopin"}, {"active", 0}}, kPassed},
    };
    // An existing employee without a PIN, so that activation is tested on an update as well as on
    // the creation of w9.
    addEmployee(db(), QStringLiteral("nopin"), StaffRole::waiter);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(apply("staffDefinitionV1", staffPatch(c.changes)), c.outcome);
        if (c.outcome != kPassed) {
            // Even when a case aims at another id, such as owner or nopin, no w9 row may appear.
            EXPECT_EQ(employeeRow(QStringLiteral("w9")), QStringLiteral("<none>"));
        }
        // Accepted cases create w9. Without this delete, later cases would update an existing
        // person, and "a new active person" would no longer test a new one.
        sql::exec(db(), "DELETE FROM employees WHERE id = 'w9'");
    }

    // An empty change set has nothing to iterate, so the base patch is sent unchanged.
    ASSERT_EQ(apply("staffDefinitionV1", staffPatch({})), kPassed);
    const Json created = management()["employees"];
    // Reading the last element relies on w9 being exported after owner and nopin.
    EXPECT_EQ(created.back()["id"], "w9");
    EXPECT_EQ(created.back()["needsLocalPin"], true);
    EXPECT_EQ(created.back()["active"], 0);
}

TEST_F(RemoteManagementTest, AStaffUpdateLeavesEveryPinFieldAsItWas) {
    addEmployee(db(), QStringLiteral("w9"), StaffRole::waiter);
    // The six local fields get values that differ from one another, so a swapped or cleared column
    // would show in the joined row. With PIN data present, the patch below can also set active to
    // 1, which was refused for nopin.
    sql::exec(db(), "UPDATE employees SET salt = 's', pinHash = 'h', failed = 2, lockedUntil = 99, "
                    "serviceSalt = 'ss', servicePinHash = 'sh' WHERE id = 'w9'");
    ASSERT_EQ(apply("staffDefinitionV1", staffPatch({{"name", "Ana María"},
                                                     {"alias", "Ani"},
                                                     {"color", 255},
                                                     {"role", "manager"},
                                                     {"active", 1},
                                                     {"permissions", {{"invite", false}}}})),
              kPassed);
    // The first six parts come from the patch and the last six are the values seeded above.
    EXPECT_EQ(employeeRow(QStringLiteral("w9")),
              QStringLiteral("Ana María|Ani|255|manager|1|{\"invite\":false}|s|h|2|99|ss|sh"));
}

// The permissions sent for a role replace its stored set and are not merged into it, while the
// other roles keep theirs.
TEST_F(RemoteManagementTest, RolePermissionsReplaceOneRoleWhole) {
    // Gives waiter two permissions that the later patch does not mention, and manager one that
    // must survive.
    putSetting(QStringLiteral("staffRoleRules"),
               QStringLiteral(R"({"manager":{"refund":false},"waiter":{"invite":true,"reprint":false}})"));
    EXPECT_EQ(apply("rolePermissionsV1", {{"role", "owner"}, {"permissions", Json::object()}}),
              QStringLiteral("Rol no editable."));
    EXPECT_EQ(apply("rolePermissionsV1", {{"role", "waiter"}}), kShape);
    // Permission values must be booleans, so the number 1 is refused even for the known permission
    // invite.
    EXPECT_EQ(apply("rolePermissionsV1", {{"role", "waiter"}, {"permissions", {{"invite", 1}}}}),
              QStringLiteral("Permiso no válido."));
    EXPECT_EQ(apply("rolePermissionsV1", {{"role", "waiter"}, {"permissions", {{"discount", true}}}}),
              kPassed);
    // Sending just discount drops invite and reprint from waiter, and manager still has refund set
    // to false.
    EXPECT_EQ(settingOf("staffRoleRules"),
              QStringLiteral(R"({"manager":{"refund":false},"waiter":{"discount":true}})"));
    EXPECT_EQ(management()["roleRules"]["waiter"], Json({{"discount", true}}));

    // Stored rules that are a list and not an object make the change fail as malformed, although
    // the patch itself is valid.
    putSetting(QStringLiteral("staffRoleRules"), QStringLiteral("[]"));
    EXPECT_EQ(apply("rolePermissionsV1", {{"role", "waiter"}, {"permissions", Json::object()}}), kMalformed);
}

// A kind this applier does not handle is passed over without an error. The digest covers the whole
// exported configuration, so a stray write to any part of it would show.
TEST_F(RemoteManagementTest, OtherKindsChangeNothing) {
    const QString before = configurationHash();
    EXPECT_EQ(apply("productPrices", {{"productId", "p"}}), kPassed);
    EXPECT_EQ(configurationHash(), before);
}

// Seeds two working days to correct. w1 has a complete one: in 08:00, pause 10:00, resume 10:30,
// out 16:00. w2 resumes at 11:00 and has no out, which leaves room to turn its last event into
// one.
class RemoteTimeCorrectionTest : public RemoteManagementTest {
protected:
    void SetUp() override {
        // The base set-up comes first because it adds the owner and installs the time source.
        RemoteManagementTest::SetUp();
        addEmployee(db(), QStringLiteral("w1"), StaffRole::waiter);
        addEmployee(db(), QStringLiteral("w2"), StaffRole::waiter);
        clockEvent(QStringLiteral("e1"), QStringLiteral("w1"), QStringLiteral("in"), QStringLiteral("08:00"));
        clockEvent(QStringLiteral("e2"), QStringLiteral("w1"), QStringLiteral("pause"),
                   QStringLiteral("10:00"));
        clockEvent(QStringLiteral("e3"), QStringLiteral("w1"), QStringLiteral("resume"),
                   QStringLiteral("10:30"));
        clockEvent(QStringLiteral("e4"), QStringLiteral("w1"), QStringLiteral("out"),
                   QStringLiteral("16:00"));
        clockEvent(QStringLiteral("f1"), QStringLiteral("w2"), QStringLiteral("in"), QStringLiteral("08:00"));
        clockEvent(QStringLiteral("f2"), QStringLiteral("w2"), QStringLiteral("pause"),
                   QStringLiteral("10:00"));
        clockEvent(QStringLiteral("f3"), QStringLiteral("w2"), QStringLiteral("resume"),
                   QStringLiteral("11:00"));
    }
    // Takes the time as hours and minutes and records the event one second after it took effect.
    // Passing an original makes the row a correction of that event; otherwise it is an original
    // itself.
    void clockEvent(const QString& id, const QString& employee, const QString& kind, const QString& time,
                    const std::optional<QString>& original = {}) {
        sql::exec(db(),
                  "INSERT INTO timeEvents(id, employeeId, kind, originalId, effectiveAt, reason, actor, at) "
                  "VALUES (?, ?, ?, ?, ?, '', ?, ?)",
                  id, employee, kind, original,
                  QStringLiteral("2026-10-14T") + time + QStringLiteral(":00.000Z"), employee,
                  QStringLiteral("2026-10-14T") + time + QStringLiteral(":01.000Z"));
    }
    // The expected id names the event the sender believes is in force for the original: the
    // original itself, or its latest correction.
    static Json correction(const char* original, const char* expected, const char* kind, const char* at) {
        return Json{
            {"originalId", original}, {"expectedEventId", expected}, {"kind", kind}, {"effectiveAt", at}};
    }
};

// A correction is judged by the day it would produce: the events, reordered by their corrected
// times, must still form a valid sequence.
TEST_F(RemoteTimeCorrectionTest, RefusesCorrectionsThatBreakTheClock) {
    // Corrects e1 to 08:05, so e1b is now the event in force. The e1 cases below must expect e1b
    // to get past the check for an outdated view, and the one that expects e1 is refused by it.
    clockEvent(QStringLiteral("e1b"), QStringLiteral("w1"), QStringLiteral("in"), QStringLiteral("08:05"),
               QStringLiteral("e1"));
    const QString invalid = QStringLiteral("Corrección no válida.");
    const QString broken = QStringLiteral("La corrección rompe la secuencia de fichajes.");
    struct Case {
        const char* name;
        Json command;
        QString outcome;
    };
    // Builds the envelope by hand because apply() always sends a reason, and two cases need it
    // blank or absent.
    const auto command = [](Json patch, Json reason = "Olvido") {
        Json built = {
            {"id", "c1"}, {"kind", "timeCorrectionV1"}, {"patch", std::move(patch)}, {"requestedBy", "Ana"}};
        if (!reason.is_discarded())
            built["reason"] = std::move(reason);
        return built;
    };
    // The order of events decides the broken cases. Moving the in to 17:00 puts it behind the out
    // at 16:00, so the day would open with a pause; at 10:00 it ties with the pause, which is
    // refused too. Turning e2 into a resume gives in followed by resume. The accepted case turns
    // f3 into an out, giving in, pause, out, which is allowed.
    const QList<Case> cases = {
        {"an extra key",
         command({{"originalId", "e1"},
                  {"expectedEventId", "e1b"},
                  {"kind", "in"},
                  {"effectiveAt", "2026-10-14T08:30:00Z"},
                  {"x", 1}}),
         kShape},
        {"a zone offset", command(correction("e1", "e1b", "in", "2026-10-14T08:30:00+01:00")), invalid},
        {"no zone", command(correction("e1", "e1b", "in", "2026-10-14T08:30:00")), invalid},
        {"an unknown kind", command(correction("e1", "e1b", "lunch", "2026-10-14T08:30:00Z")), invalid},
        {"a reason of spaces", command(correction("e1", "e1b", "in", "2026-10-14T08:30:00Z"), "  "), invalid},
        {"no reason", command(correction("e1", "e1b", "in", "2026-10-14T08:30:00Z"), kDrop), invalid},
        {"a correction as the original", command(correction("e1b", "e1b", "in", "2026-10-14T08:30:00Z")),
         QStringLiteral("Corrige un registro original disponible.")},
        {"against an outdated view", command(correction("e1", "e1", "in", "2026-10-14T08:30:00Z")),
         QStringLiteral("El fichaje se corrigió después de cargarlo. Actualiza antes de volver a corregir.")},
        {"an in after the out", command(correction("e1", "e1b", "in", "2026-10-14T17:00:00Z")), broken},
        {"the same instant as a pause", command(correction("e1", "e1b", "in", "2026-10-14T10:00:00Z")),
         broken},
        {"a first out", command(correction("e1", "e1b", "out", "2026-10-14T08:00:00Z")), broken},
        {"a first pause", command(correction("e1", "e1b", "pause", "2026-10-14T08:00:00Z")), broken},
        {"a resume after an in", command(correction("e2", "e2", "resume", "2026-10-14T10:00:00Z")), broken},
        {"an in after a pause", command(correction("e3", "e3", "in", "2026-10-14T10:30:00Z")), broken},
        {"an out after a pause", command(correction("f3", "f3", "out", "2026-10-14T11:00:00Z")), kPassed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All the commands share the id c1, so the count below stays at 0 until the accepted case
        // adds its row.
        EXPECT_EQ(applyCommand(c.command), c.outcome);
        // Time events are never deleted: the one accepted case comes last.
        EXPECT_EQ(countOf(db(), "SELECT count(*) FROM timeEvents WHERE id = 'c1'"),
                  c.outcome == kPassed ? 1 : 0);
    }
}

// A correction adds a new event that points at the original, and the same change puts that event
// in the platform queue.
TEST_F(RemoteTimeCorrectionTest, AddsOneCorrectionRecordAndQueuesIt) {
    signIn(*store, QStringLiteral("owner"));
    PlatformOperations(*store).connectPlatform(QStringLiteral("est-A"), QStringLiteral("t1"), false);
    // Moves the time to the next day, with 5 milliseconds, so the moment of recording cannot be
    // confused with the corrected time and its milliseconds can be checked.
    clock = QDateTime(QDate(2026, 10, 15), QTime(9, 0, 0, 5), QTimeZone::utc());

    // The fraction .5 is valid input and is stored in the fixed three-digit form, as .500.
    ASSERT_EQ(apply("timeCorrectionV1", correction("e1", "e1", "in", "2026-10-14T08:30:00.5Z")), kPassed);
    const auto stored = sql::row(db(), "SELECT * FROM timeEvents WHERE id = 'c1'");
    ASSERT_TRUE(stored);
    // The employee is taken from the original event, since the command does not name one. The
    // reason is built from the requester and the reason sent: "Ana" and "Olvido" become "Web Ana:
    // Olvido".
    EXPECT_EQ(rowJson(*stored), Json({{"actor", "owner"},
                                      {"at", "2026-10-15T09:00:00.005Z"},
                                      {"effectiveAt", "2026-10-14T08:30:00.500Z"},
                                      {"employeeId", "w1"},
                                      {"id", "c1"},
                                      {"kind", "in"},
                                      {"originalId", "e1"},
                                      {"reason", "Web Ana: Olvido"}}));
    EXPECT_EQ(countOf(db(), "SELECT count(*) FROM platformQueue WHERE kind = 'time' AND id = 'time_c1'"), 1);
    // c1 is now in force for e1, so a second command that still expects e1 is out of date and is
    // refused.
    EXPECT_EQ(
        apply("timeCorrectionV1", correction("e1", "e1", "in", "2026-10-14T08:40:00Z")),
        QStringLiteral("El fichaje se corrigió después de cargarlo. Actualiza antes de volver a corregir."));
}

class RemoteDesignsTest : public RemoteManagementTest {
protected:
    // Gives the base64 text of an image of exactly this many bytes: the 8-byte PNG signature
    // padded with filler. The size is counted before encoding and must be at least 8.
    static QString png(qsizetype bytes) {
        QByteArray image("\x89PNG\r\n\x1a\n", 8);
        image.append(QByteArray(bytes - image.size(), 'x'));
        return QString::fromLatin1(image.toBase64());
    }
    // Puts the design, template and logo settings into one text, sorted by key so that two
    // readings can be compared directly.
    QString designs() {
        return sql::text(
                   db(),
                   "SELECT group_concat(key || '=' || value, ' ') FROM (SELECT key, value FROM settings "
                   "WHERE key LIKE 'tpv.design.%' OR key IN ('tpv.ticketTemplate', 'tpv.comandaTemplate', "
                   "'ticketLogo') ORDER BY key)")
            .value_or(QString());
    }
};

// A patch may carry several designs, a preparation template and a logo. If one part is refused,
// none of the others may remain.
TEST_F(RemoteDesignsTest, RefusalsLeaveEveryDesignTemplateAndLogoAsTheyWere) {
    putSetting(QStringLiteral("tpv.ticketTemplate"), QStringLiteral(R"({"showVat":false,"legacy":1})"));
    // The password is empty here, yet the patch is refused: the presence of the key is enough.
    const Json wifiWithPassword = {{"qr", {{"type", "wifi"}, {"value", "Bar"}, {"password", ""}}}};
    struct Case {
        const char* name;
        Json patch;
        QString outcome;
    };
    // Several cases put a valid factura design beside the bad part, so there is something to undo.
    // For the logo, 102,401 bytes is one over 100 × 1024 and gets the remote limit's sentence,
    // while 400 KB breaks both limits and gets the 300 KB one. An encoded 100-byte image ends in
    // two padding characters, so chopping 2 removes just the padding.
    const QList<Case> cases = {
        {"no designs", {{"logo", nullptr}}, kShape},
        {"a fourth kind", {{"designs", {{"albaran", Json::object()}}}}, kShape},
        {"an extra key", {{"designs", Json::object()}, {"fonts", 1}}, kShape},
        {"a Wi-Fi password after another design",
         {{"designs", {{"factura", {{"title", "FACTURA"}}}, {"ticket", wifiWithPassword}}}},
         QStringLiteral("La contraseña wifi solo se configura localmente.")},
        {"a design the normaliser refuses",
         {{"designs", {{"ticket", {{"width", 70}}}}}},
         QStringLiteral("El papel debe ser de 58 o 80 mm.")},
        {"a design that is a list", {{"designs", {{"ticket", Json::array()}}}}, kMalformed},
        {"a bad preparation template",
         {{"designs", {{"factura", {{"title", "FACTURA"}}}}}, {"comanda", {{"fontSize", "enorme"}}}},
         QStringLiteral("Tamaño de letra no válido.")},
        {"a logo one byte over",
         {{"designs", Json::object()}, {"logo", png(102'401)}},
         QStringLiteral("Logo remoto hasta 100 KB.")},
        {"a logo of 400 KB",
         {{"designs", Json::object()}, {"logo", png(400 * 1024)}},
         QStringLiteral("El logo pesa más de 300 KB. Redúcelo (unos 600 px de ancho bastan).")},
        {"a GIF",
         {{"designs", Json::object()}, {"logo", QByteArray("GIF89a-------").toBase64().toStdString()}},
         QStringLiteral("El logo debe ser una imagen PNG o JPG.")},
        {"a logo that is not base64", {{"designs", Json::object()}, {"logo", "iVBOR%%w0KGgo"}}, kMalformed},
        {"a logo without its padding",
         {{"designs", Json::object()}, {"logo", png(100).chopped(2).toStdString()}},
         kMalformed},
        {"only an empty designs map", {{"designs", Json::object()}}, kPassed},
    };
    // One reading serves the whole loop, since the accepted last case holds an empty map and must
    // change nothing either.
    const QString before = designs();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(apply("ticketDesignsV1", c.patch), c.outcome);
        EXPECT_EQ(designs(), before);
    }
}

TEST_F(RemoteDesignsTest, WritesNormalisedDesignsAndKeepsTheWifiPasswordLocal) {
    putSetting(QStringLiteral("tpv.ticketTemplate"), QStringLiteral(R"({"showVat":false,"legacy":1})"));
    // Writing the factura design must leave the ticket's template and design alone, as the next
    // two checks show.
    ASSERT_EQ(apply("ticketDesignsV1", {{"designs", {{"factura", {{"title", "FACTURA"}}}}}}), kPassed);
    EXPECT_EQ(settingOf("tpv.ticketTemplate"), QStringLiteral(R"({"showVat":false,"legacy":1})"));
    EXPECT_EQ(settingOf("tpv.design.ticket"), QStringLiteral("<none>"));

    // No stored Wi-Fi code yet: the password is empty.
    const Json wifi = {{"qr", {{"type", "wifi"}, {"value", "Bar"}}}, {"width", 58}};
    ASSERT_EQ(apply("ticketDesignsV1", {{"designs", {{"ticket", wifi}}}}), kPassed);
    EXPECT_EQ(parseJson(settingOf("tpv.design.ticket"))["qr"]["password"], "");
    // The ticket design is also copied into the older template. Width 58 comes from the patch,
    // showVat goes from false to true although the patch does not set it, and the unrelated key
    // legacy is kept.
    const Json mirror = parseJson(settingOf("tpv.ticketTemplate"));
    EXPECT_EQ(mirror["width"], 58);
    EXPECT_EQ(mirror["showVat"], true);
    EXPECT_EQ(mirror["legacy"], 1);
    EXPECT_EQ(mirror["headerExtra"], "");

    // Plants a password in the stored design, as if it had been entered locally, so the next patch
    // has one to preserve.
    Json stored = parseJson(settingOf("tpv.design.ticket"));
    stored["qr"]["password"] = "secreta";
    putSetting(QStringLiteral("tpv.design.ticket"), compactJson(stored));
    ASSERT_EQ(apply("ticketDesignsV1", {{"designs", {{"ticket", wifi}}}, {"comanda", {{"uppercase", true}}}}),
              kPassed);
    // The same patch without a password now keeps the stored one, where the first time it gave an
    // empty text.
    EXPECT_EQ(parseJson(settingOf("tpv.design.ticket"))["qr"]["password"], "secreta");
    EXPECT_EQ(parseJson(settingOf("tpv.comandaTemplate"))["uppercase"], true);
    // The export leaves the key out altogether, so a design that is exported and sent back does
    // not run into the refusal for carrying a password.
    EXPECT_EQ(management()["designs"]["ticket"]["qr"].contains("password"), false);
}

TEST_F(RemoteDesignsTest, ALogoUpToOneHundredKilobytesComesAndGoes) {
    // Exactly 100 × 1024 bytes, the largest logo accepted remotely.
    const QString logo = png(102'400);
    ASSERT_EQ(apply("ticketDesignsV1", {{"designs", Json::object()}, {"logo", logo}}), kPassed);
    EXPECT_EQ(settingOf("ticketLogo"), logo);
    EXPECT_EQ(management()["hasLogo"], true);
    // The digest is taken over the base64 text as a JSON string, not over the decoded image bytes.
    EXPECT_EQ(management()["logoHash"], platformDigest(Json(logo)).toStdString());

    // An explicit null removes the logo: the setting's row disappears, and the export reports no
    // logo with an empty hash.
    ASSERT_EQ(apply("ticketDesignsV1", {{"designs", Json::object()}, {"logo", nullptr}}), kPassed);
    EXPECT_EQ(settingOf("ticketLogo"), QStringLiteral("<none>"));
    EXPECT_EQ(management()["hasLogo"], false);
    EXPECT_EQ(management()["logoHash"], "");
}

} // namespace
} // namespace norvan::test
