/*
 * Checks the life of a handheld link, from pairing through key lookup to revocation, together with
 * the settings for starting the device server automatically and for PIN-less access. Each device
 * is one JSON record in the settings table, and the tests read that record and the audit rows
 * directly beside the values returned. Revoking keeps the record but drops its key, which is why
 * later lookups, limits and repeat pairings depend on what was done before.
 */
#include "handheld_fixture.h"

using namespace norvan;
using namespace norvan::test;

namespace {

// Adds no setup of its own; the tests start without paired devices, which the exact counts below
// rely on.
class PdaPairingTest : public HandheldTest {};

// Pads the number to four digits, so device(7) is "device-0007". Up to 9999 the text order of the
// ids therefore equals their numeric order.
QString device(int n) {
    return QStringLiteral("device-%1").arg(n, 4, 10, QLatin1Char('0'));
}

TEST_F(PdaPairingTest, PairsWithAFreshKeyAndARecordInItsOrder) {
    const QString key = pda().pairPda(device(1), QStringLiteral("  Terraza  "));
    // 32 random-length-free bytes encode to 44 base64 characters: eleven groups of four, the last
    // one padded.
    EXPECT_EQ(key.size(), 44);
    EXPECT_EQ(QByteArray::fromBase64(key.toLatin1()).size(), 32);
    EXPECT_NE(pda().pairPda(device(2), QStringLiteral("Cocina"), QStringLiteral("kitchen")), key);
    // Comparing the serialized text pins the member order as well as the values. It also shows the
    // label trimmed, the default kind, and an empty assignment written at pairing.
    EXPECT_EQ(
        compactJson(record(device(1))),
        QStringLiteral(R"({"id":"device-0001","label":"Terraza","key":")") + key +
            QStringLiteral(R"(","revoked":false,"createdAt":"2026-05-15T10:30:00.000Z","kind":"waiter",)"
                           R"("employeeId":null,"automaticEmployee":false})"));
    EXPECT_EQ(
        *sql::text(db(), "SELECT detail FROM audit WHERE action = 'pdaPaired' AND entity = 'device-0001'"),
        QStringLiteral("Terraza"));
    EXPECT_EQ(pda().pdaPairingKey(device(1)), key);
}

TEST_F(PdaPairingTest, RefusesBadLabelsIdsAndKinds) {
    const QString invalid = QStringLiteral("Nombre o dispositivo no válido.");
    // A label of 60 characters passes and 61 fails. The third row has 59 letters and two spaces,
    // 61 in all, and is refused, so the length is measured before trimming. The last row repeats
    // the id accepted by the first, so the order of these rows matters.
    const struct {
        QString id;
        QString label;
        QString kind;
        QString expected;
    } cases[] = {
        {device(1), QString(60, QLatin1Char('a')), QStringLiteral("waiter"), kPassed},
        {device(2), QString(61, QLatin1Char('a')), QStringLiteral("waiter"), invalid},
        {device(3), QStringLiteral(" ") + QString(59, QLatin1Char('a')) + QStringLiteral(" "),
         QStringLiteral("waiter"), invalid},
        {device(4), QStringLiteral("   "), QStringLiteral("waiter"), invalid},
        {QStringLiteral("short"), QStringLiteral("Barra"), QStringLiteral("waiter"), invalid},
        {QStringLiteral("with space 01"), QStringLiteral("Barra"), QStringLiteral("waiter"), invalid},
        {QString(81, QLatin1Char('a')), QStringLiteral("Barra"), QStringLiteral("waiter"), invalid},
        {device(5), QStringLiteral("Barra"), QStringLiteral("bar"),
         QStringLiteral("Revisa el tipo de dispositivo y su empleado.")},
        {device(1), QStringLiteral("Otra"), QStringLiteral("waiter"),
         QStringLiteral("Límite de dispositivos o enlace ya existente.")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(refusalOf([&] { pda().pairPda(c.id, c.label, c.kind); }), c.expected) << c.id.toStdString();
    // In ASCII "/" directly follows ".", so this range selects the keys that begin with
    // "pda.device.". Only the first row of the table stored a record.
    EXPECT_EQ(count("SELECT COUNT(*) FROM settings WHERE key >= 'pda.device.' AND key < 'pda.device/'"), 1);

    signIn(*terminal, QStringLiteral("m1"));
    // The id is unused and the label valid, so the refusal depends on who is signed in.
    EXPECT_EQ(refusalOf([&] { pda().pairPda(device(9), QStringLiteral("Barra")); }),
              QStringLiteral("Esta acción necesita un encargado o el propietario."));
}

TEST_F(PdaPairingTest, KeepsTwentyLiveDevicesAndNeverPairsARevokedIdAgain) {
    // Fills the limit exactly with ids 0 to 19; device(20) would be the twenty-first.
    for (int i = 0; i < 20; ++i)
        pda().pairPda(device(i), QStringLiteral("Móvil"));
    const QString full = QStringLiteral("Límite de dispositivos o enlace ya existente.");
    EXPECT_EQ(refusalOf([&] { pda().pairPda(device(20), QStringLiteral("Móvil")); }), full);

    pda().revokePda(device(3));
    // With 19 live devices there is room again, yet the revoked id is still refused because its
    // record remains. The text is the same as for a full list; the new id on the next line takes
    // the free place.
    EXPECT_EQ(refusalOf([&] { pda().pairPda(device(3), QStringLiteral("Móvil")); }), full);
    EXPECT_EQ(refusalOf([&] { pda().pairPda(device(20), QStringLiteral("Móvil")); }), kPassed);

    const QList<Json> devices = pda().pdaDevices();
    // Twenty live devices plus the revoked one: the limit counts live links, while the list shows
    // revoked ones too.
    ASSERT_EQ(devices.size(), 21);
    EXPECT_EQ(devices[3]["id"], "device-0003") << "revoked in place, storage order kept";
    EXPECT_EQ(devices[3]["revoked"], true);
    // The listing must leave out the key, for live devices as well as for the revoked one.
    for (const Json& entry : devices)
        EXPECT_FALSE(entry.contains("key"));
}

TEST_F(PdaPairingTest, ARevokedDeviceHasNoSecretNorKey) {
    pda().pairPda(device(1), QStringLiteral("Terraza"));
    pda().revokePda(device(1));
    // Revoking twice is accepted and not treated as an error.
    pda().revokePda(device(1));
    EXPECT_EQ(count("SELECT COUNT(*) FROM audit WHERE action = 'pdaRevoked'"), 2)
        << "a second revocation audits again";
    // The two lookups report a revoked link differently: the secret comes back empty, while asking
    // for the pairing key is refused with a message.
    EXPECT_EQ(pda().pdaDeviceSecret(device(1)), std::nullopt);
    EXPECT_EQ(refusalOf([&] { pda().pdaPairingKey(device(1)); }),
              QStringLiteral("El enlace ya no está autorizado."));
    // Only the key is gone and revoked has turned true; the other members keep their values and
    // places.
    EXPECT_EQ(
        compactJson(record(device(1))),
        QStringLiteral(
            R"({"id":"device-0001","label":"Terraza","revoked":true,"createdAt":)"
            R"("2026-05-15T10:30:00.000Z","kind":"waiter","employeeId":null,"automaticEmployee":false})"));
    EXPECT_EQ(refusalOf([&] { pda().revokePda(device(2)); }), QStringLiteral("Dispositivo no disponible."));
}

TEST_F(PdaPairingTest, TheSecretReadsOnlyAWellFormedLiveRecord) {
    const QString key = pda().pairPda(device(1), QStringLiteral("Terraza"));
    // Written straight into the settings to get records that pairing would not produce: an array,
    // a live record without a key, a numeric key, and text that is not JSON.
    setSetting(QStringLiteral("pda.device.device-0002"), QStringLiteral("[1]"));
    setSetting(QStringLiteral("pda.device.device-0003"),
               QStringLiteral(R"({"id":"device-0003","revoked":false})"));
    setSetting(QStringLiteral("pda.device.device-0004"), QStringLiteral(R"({"key":7})"));
    setSetting(QStringLiteral("pda.device.device-0005"), QStringLiteral("not json"));
    signIn(*terminal, QStringLiteral("w1")); // not restricted
    ASSERT_TRUE(pda().pdaDeviceSecret(device(1)));
    EXPECT_EQ((*pda().pdaDeviceSecret(device(1)))["key"], key.toStdString());
    // Adds a device without a record and two ids of the wrong form. Each lookup must come back
    // empty instead of raising an error, whatever is stored.
    for (const QString& id : {device(2), device(3), device(4), device(5), device(6), QStringLiteral("x"),
                              QStringLiteral("device-0001'--")})
        EXPECT_EQ(pda().pdaDeviceSecret(id), std::nullopt) << id.toStdString();
}

TEST_F(PdaPairingTest, AutomaticStartIsSavedByTheOwnerAndRecordedOnlyWhileUnchanged) {
    const QString badNetwork = QStringLiteral("Elige la red privada y un puerto entre 1024 y 65535.");
    // With the start disabled, an empty address and port 0 are accepted. Once enabled, the port
    // must lie between 1024 and 65535 and the address must be a private network one, so both the
    // public and the loopback address fail. The last row is the one that stays saved.
    const struct {
        const char* address;
        bool enabled;
        int port;
        QString expected;
    } cases[] = {
        {"", false, 0, kPassed},
        {"192.168.1.5", true, 1023, badNetwork},
        {"192.168.1.5", true, 65536, badNetwork},
        {"8.8.8.8", true, 8787, badNetwork},
        {"127.0.0.1", true, 8787, badNetwork},
        {"192.168.1.5", true, 8787, kPassed},
    };
    for (const auto& c : cases)
        EXPECT_EQ(refusalOf([&] { pda().savePdaStartup(QString::fromLatin1(c.address), c.enabled, c.port); }),
                  c.expected)
            << c.address << " " << c.port;
    const Json saved = pda().pdaStartupSettings();
    EXPECT_EQ(saved.dump(), R"({"enabled":true,"address":"192.168.1.5","port":8787,"authorizedBy":"o1"})");

    // The caller hands back the settings it read, and the start is recorded only if they still
    // match what is stored. The audit names system as actor and the owner only as the one who
    // authorized it.
    pda().recordAutomaticPdaStart(saved);
    EXPECT_EQ(
        *sql::text(db(), "SELECT actor || ' · ' || entity || ' · ' || detail FROM audit "
                         "WHERE action = 'pdaServerAutoStarted'"),
        QStringLiteral("system · 192.168.1.5 · Arranque del terminal autorizado por o1 · puerto 8787 · no "
                       "inicia sesión de empleado"));

    const QString lapsed = QStringLiteral("El arranque automático ya no está autorizado.");
    Json other = saved;
    // One differing field is enough: port 8788 against the saved 8787 voids the authorization.
    other["port"] = 8788;
    EXPECT_EQ(refusalOf([&] { pda().recordAutomaticPdaStart(other); }), lapsed);
    // The settings still match here, but the employee who authorized them is no longer an owner.
    // The role is restored afterwards so that the next refusal has a different cause.
    db().exec("UPDATE employees SET role = 'manager' WHERE id = 'o1'");
    EXPECT_EQ(refusalOf([&] { pda().recordAutomaticPdaStart(saved); }), lapsed);
    db().exec("UPDATE employees SET role = 'owner' WHERE id = 'o1'");
    // A stored value that is not an object reads as empty settings. Passing the same empty array
    // back is no match either, so an unreadable setting cannot authorize a start.
    setSetting(QStringLiteral("pda.startup"), QStringLiteral("[]"));
    EXPECT_EQ(pda().pdaStartupSettings(), Json::object());
    EXPECT_EQ(refusalOf([&] { pda().recordAutomaticPdaStart(Json::array()); }), lapsed);
    EXPECT_EQ(count("SELECT COUNT(*) FROM audit WHERE action = 'pdaServerAutoStarted'"), 1);

    terminal->setTrainingMode(true);
    // The same arguments passed as the first table row, so training mode alone causes the refusal,
    // even for switching the automatic start off.
    EXPECT_EQ(refusalOf([&] { pda().savePdaStartup(QString(), false, 0); }),
              QStringLiteral("La formación no puede autorizar un servidor automático."));
    EXPECT_EQ(refusalOf([&] { pda().recordAutomaticPdaStart(saved); }),
              QStringLiteral("Servidor no disponible en formación."));
}

TEST_F(PdaPairingTest, PinlessAccessOfAnOwnerNeedsTheOwnerWorkingAsManager) {
    const QString needsManager = QStringLiteral(
        "Activa primero «trabajar como encargado sin PIN» para la propiedad. El comandero nunca concede "
        "Administración sin PIN.");
    EXPECT_EQ(refusalOf([&] { pda().setPdaPinless(QStringLiteral("o1"), true); }), needsManager);
    // Turning the access off needs no precondition; only granting it to an owner requires the
    // manager setting.
    EXPECT_EQ(refusalOf([&] { pda().setPdaPinless(QStringLiteral("o1"), false); }), kPassed);
    setSetting(QStringLiteral("tpv.ownerAsManager.o1"), QStringLiteral("true"));
    EXPECT_EQ(refusalOf([&] { pda().setPdaPinless(QStringLiteral("o1"), true); }), kPassed);
    EXPECT_EQ(setting(QStringLiteral("pda.pinless.o1")), QStringLiteral("true"));
    pda().setPdaPinless(QStringLiteral("w1"), true);
    db().exec("UPDATE employees SET active = 0 WHERE id = 'w2'");
    EXPECT_EQ(refusalOf([&] { pda().setPdaPinless(QStringLiteral("w2"), true); }),
              QStringLiteral("Empleado no disponible."));
    // Three accepted changes: o1 off, o1 on and w1 on. The two refused calls leave no audit row.
    EXPECT_EQ(count("SELECT COUNT(*) FROM audit WHERE action = 'pdaPinlessChanged'"), 3);
}

} // namespace
