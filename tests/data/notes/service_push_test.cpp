/*
 * Drives push registration from both ends of one database: a waiter's handheld session registers
 * or disables a token, and the terminal session lists the queued entries and acknowledges them.
 * Journal rows in serviceOperations and one setting for the phone carry the state between the two,
 * so the checks read those directly as well. An entry stays in the queue until it is acknowledged.
 * Listing the queue also withdraws a registration whose employee or device has changed, which is
 * why the withdrawal tests register, make a change and then list before they look at the result.
 */
#include "data/handheld/kitchen_operations.h"
#include "data/notes/service_messages.h"
#include "data/store/pos_store_internal.h"
#include "data/store/service_messages_internal.h"

#include "data/handheld/handheld_fixture.h"

using namespace norvan;
using namespace norvan::test;

namespace {

const QString kPushPhone = QStringLiteral("phone-0001");
const QString kBinding = QStringLiteral("binding-0001");
// Twenty-six characters; the table of refusals cuts it to 19 to get a token that is too short.
const QString kToken = QStringLiteral("token:abcdefghijklmnopqrst");

// w1 signed in on a paired waiter's handheld.
class ServicePushTest : public HandheldTest {
protected:
    void SetUp() override {
        HandheldTest::SetUp();
        pda().pairPda(kPushPhone, QStringLiteral("Sala"));
        phone = signedInSession(QStringLiteral("w1"));
    }
    // Returns kPassed or the text of the refusal, so a table can hold both outcomes. The op reads
    // device:employee:suffix, and its first two parts must agree with the device argument and the
    // signed-in employee.
    QString registerPush(bool enabled, const QString& op, const QString& token = kToken,
                         const QString& binding = kBinding, const QString& device = kPushPhone) {
        return refusalOrDenial([&] {
            ServiceMessages(*phone).registerServicePush(device, binding, enabled, QStringLiteral("pda:") + op,
                                                        token);
        });
    }
    // Not a plain read: a registration whose grounds have gone is disabled during this call and
    // its unregister entry queued.
    QList<Json> pending() { return ServiceMessages(*terminal).pendingServicePush(); }
    void acknowledge(const Json& entry, const QString& state) {
        ServiceMessages(*terminal).acknowledgeServicePush(toQString(entry["id"].get<std::string>()), state);
    }
    // The setting is keyed by phone alone, so a later registration or disabling overwrites the
    // earlier one.
    Json registration() { return parseJson(setting(QStringLiteral("service.push.") + kPushPhone)); }
    // Comparing with substr instead of LIKE makes the prefix match exactly, with case and without
    // wildcards; ?1 is bound once and used twice.
    qint64 journalled(const char* prefix) {
        return countOf(db(), "SELECT COUNT(*) FROM serviceOperations WHERE substr(id, 1, length(?1)) = ?1",
                       QString::fromLatin1(prefix));
    }
    // The 12 is the length of 'push-outbox:' and has to change with that prefix.
    qint64 unregisterEntries() {
        return countOf(db(),
                       "SELECT COUNT(*) FROM serviceOperations WHERE substr(id, 1, 12) = 'push-outbox:' "
                       "AND json_extract(payload, '$.kind') = 'unregister'");
    }

    std::unique_ptr<PosStore> phone;
};

// The digest is a literal and not computed here a second time, so a change in what is hashed, or
// in its order or form, fails even when registering and checking still agree with each other.
TEST_F(ServicePushTest, TheFingerprintIsTheDigestOfTheCredentialList) {
    addEmployee(db(), QStringLiteral("e1"), StaffRole::waiter);
    db().exec("UPDATE employees SET pinHash = 'h' WHERE id = 'e1'");
    setSetting(QStringLiteral("pda.pinless.e1"), QStringLiteral("true"));
    const Row employee = *sql::row(db(), "SELECT * FROM employees WHERE id = 'e1'");
    const Json record = {{"id", "p"}, {"kind", "waiter"}, {"revoked", false}, {"automaticEmployee", false}};
    EXPECT_EQ(ServiceMessagesInternal::pushFingerprint(db(), employee, record),
              QStringLiteral("d45549526abbac78b8e312e7b7763fd1618f54402fa02e12041d0e7f5f0f1185"));
}

TEST_F(ServicePushTest, ARegistrationIsCheckedAndReplayed) {
    // Pairing this phone makes r-05 fail because its op names another device than the argument,
    // not because the phone is unknown.
    pda().pairPda(QStringLiteral("phone-0002"), QStringLiteral("Terraza"));
    const QString invalid = QStringLiteral("Registro de avisos no válido.");
    // Rows run from top to bottom on one database. The last three share the op r-09: the first
    // stores it, the second repeats it with equal data and passes as a replay, the third has one
    // character more in its token and is refused. r-03 shows that the token's length is checked
    // when disabling too, while r-08 may leave it empty. r-07 names w2 although w1 is signed in.
    const struct {
        bool enabled;
        QString op;
        QString token;
        QString binding;
        QString device;
        QString expected;
    } cases[] = {
        {true, QStringLiteral("phone-0001:w1:r-01"), kToken.left(19), kBinding, kPushPhone, invalid},
        {true, QStringLiteral("phone-0001:w1:r-02"), QStringLiteral("token with spaces here"), kBinding,
         kPushPhone, invalid},
        {false, QStringLiteral("phone-0001:w1:r-03"), QString(4097, QLatin1Char('t')), kBinding, kPushPhone,
         invalid},
        {true, QStringLiteral("phone-0001:w1:r-04"), kToken, QStringLiteral("short"), kPushPhone, invalid},
        {true, QStringLiteral("phone-0002:w1:r-05"), kToken, kBinding, kPushPhone,
         QStringLiteral("Dispositivo no válido.")},
        {true, QStringLiteral("phone-0001:w1:r-06"), kToken, kBinding, QStringLiteral("phone-0009"),
         QStringLiteral("Dispositivo no válido.")},
        {true, QStringLiteral("phone-0001:w2:r-07"), kToken, kBinding, kPushPhone,
         QStringLiteral("Cobro remoto no válido.")},
        {false, QStringLiteral("phone-0001:w1:r-08"), QString(), kBinding, kPushPhone, kPassed},
        {true, QStringLiteral("phone-0001:w1:r-09"), kToken, kBinding, kPushPhone, kPassed},
        {true, QStringLiteral("phone-0001:w1:r-09"), kToken, kBinding, kPushPhone, kPassed},
        {true, QStringLiteral("phone-0001:w1:r-09"), kToken + QLatin1Char('x'), kBinding, kPushPhone,
         QStringLiteral("La operación ya tiene otros datos.")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(registerPush(c.enabled, c.op, c.token, c.binding, c.device), c.expected)
            << c.op.toStdString();
    // Three rows pass but only r-08 and the first r-09 write; the replay adds no journal row, no
    // queue entry and no audit line.
    EXPECT_EQ(journalled("push-outbox:"), 2);
    EXPECT_EQ(journalled("push-register:"), 2);
    EXPECT_EQ(
        countOf(db(), "SELECT COUNT(*) FROM audit WHERE action = 'servicePushPreference' AND actor = 'w1'"),
        2);
    const Json stored = registration();
    EXPECT_EQ(stored["kind"], "register");
    EXPECT_EQ(stored["token"], kToken.toStdString());
    EXPECT_EQ(stored["enabled"], true);
    EXPECT_EQ(ServiceMessages(*phone).servicePushStatus(kPushPhone),
              (Json{{"enabled", true}, {"state", "pending"}}));
    // Device, binding and token are the ones accepted above; what differs is that the call comes
    // from the terminal's session.
    EXPECT_EQ(refusalOrDenial([&] {
                  ServiceMessages(*terminal).registerServicePush(
                      kPushPhone, kBinding, true, QStringLiteral("pda:phone-0001:o1:r-10"), kToken);
              }),
              invalid);

    // Another employee on the same handheld has no registration of its own.
    phone = signedInSession(QStringLiteral("w2"));
    EXPECT_EQ(ServiceMessages(*phone).servicePushStatus(kPushPhone), (Json{{"state", "notRegistered"}}));
}

TEST_F(ServicePushTest, RegistrationsGoFirstAndEntriesAreListedTenAtATime) {
    // Thirteen notifications are queued before the two registrations, 15 entries in all. The first
    // page holds both registrations and 8 notifications, and acknowledging those ten leaves 5.
    for (int i = 0; i < 13; ++i)
        ServiceMessages(*terminal).sendServiceMessage(QStringLiteral("employee:w1"), QStringLiteral("nota"),
                                                      QStringLiteral("n%1").arg(i));
    ASSERT_EQ(registerPush(true, QStringLiteral("phone-0001:w1:r-01")), kPassed);
    ASSERT_EQ(registerPush(false, QStringLiteral("phone-0001:w1:r-02"), QString()), kPassed);

    const QList<Json> first = pending();
    ASSERT_EQ(first.size(), 10);
    EXPECT_EQ(first[0]["kind"], "register");
    EXPECT_EQ(first[0]["token"], kToken.toStdString());
    EXPECT_EQ(first[1]["kind"], "unregister");
    // The exact size shows that a withdrawal carries no token.
    EXPECT_EQ(first[1].size(), 5U); // id, operationId, kind, device, binding
    EXPECT_EQ(first[2]["kind"], "notify");
    EXPECT_EQ(first[0]["id"], "push-outbox:" + first[0]["operationId"].get<std::string>());
    for (const Json& entry : first)
        acknowledge(entry, QStringLiteral("saved"));
    EXPECT_EQ(pending().size(), 5);
    // A second answer to the same entry is accepted without error but changes nothing: the stored
    // result below is still the first one.
    acknowledge(first[1], QStringLiteral("rejected:late"));
    EXPECT_EQ(*sql::text(db(), "SELECT payload FROM serviceOperations WHERE id = ?",
                         QStringLiteral("push-result:") + toQString(first[1]["id"].get<std::string>())),
              QStringLiteral(R"({"state":"saved","at":"2026-05-15T10:30:00.000Z"})"));
    // The disabling replaced the registration: its answer is the one recorded.
    EXPECT_EQ(ServiceMessages(*phone).servicePushStatus(kPushPhone),
              (Json{{"enabled", false}, {"state", "saved"}}));

    // Only ids from the outbox can be acknowledged; a result's own id is refused.
    EXPECT_EQ(refusalOf([&] {
                  ServiceMessages(*terminal).acknowledgeServicePush(QStringLiteral("push-result:x"), "saved");
              }),
              QStringLiteral("Cola de avisos no válida."));
    // Comes last because the terminal then refuses even to list the queue.
    terminal->setPublicDemo(true);
    EXPECT_EQ(refusalOf([&] { pending(); }),
              QStringLiteral(
                  "La demo solo usa datos ficticios: no conecta dispositivos, no imprime en papel ni abre "
                  "el cajón. Puedes consultar las vistas previas."));
}

// Unlike a disabling sent by the phone, a withdrawal made by the system is not a new registration,
// so its answer "removed" must not replace the "saved" that belongs to the registration.
TEST_F(ServicePushTest, AWithdrawalLeavesTheRelayStateOfTheRegistration) {
    ASSERT_EQ(registerPush(true, QStringLiteral("phone-0001:w1:r-01")), kPassed);
    acknowledge(pending().front(), QStringLiteral("saved"));
    EXPECT_EQ(registration()["relayState"], "saved");
    pda().revokePda(kPushPhone);
    const QList<Json> withdrawal = pending();
    // The register entry was acknowledged before, so the withdrawal stands alone in the queue.
    ASSERT_EQ(withdrawal.size(), 1);
    EXPECT_EQ(withdrawal[0]["kind"], "unregister");
    acknowledge(withdrawal[0], QStringLiteral("removed"));
    EXPECT_EQ(registration()["relayState"], "saved");
    EXPECT_EQ(registration()["enabled"], false);
}

// Each change of what the registration was granted under withdraws it once.
class PushWithdrawalTest : public ServicePushTest, public testing::WithParamInterface<int> {};

TEST_P(PushWithdrawalTest, AChangedCredentialWithdrawsTheRegistrationOnce) {
    // Each run builds the whole table but carries out one change. The row "nothing" is the
    // control: listing alone must not withdraw. The owner setting counts even though w1 is a
    // waiter.
    const struct {
        const char* name;
        std::function<void()> change;
        qint64 withdrawn;
    } cases[] = {
        {"nothing", [] {}, 0},
        {"PIN", [this] { db().exec("UPDATE employees SET pinHash = 'x' WHERE id = 'w1'"); }, 1},
        {"role", [this] { db().exec("UPDATE employees SET role = 'manager' WHERE id = 'w1'"); }, 1},
        {"active", [this] { db().exec("UPDATE employees SET active = 0 WHERE id = 'w1'"); }, 1},
        {"no PIN", [this] { setSetting(QStringLiteral("pda.pinless.w1"), QStringLiteral("true")); }, 1},
        {"owner as manager",
         [this] { setSetting(QStringLiteral("tpv.ownerAsManager.w1"), QStringLiteral("true")); }, 1},
        {"revoked", [this] { pda().revokePda(kPushPhone); }, 1},
        {"reassigned",
         [this] { KitchenOperations(*terminal).configurePda(kPushPhone, false, QStringLiteral("w1")); }, 1},
        {"unpaired", [this] { db().exec("DELETE FROM settings WHERE key = 'pda.device.phone-0001'"); }, 1},
    };
    const auto& c = cases[GetParam()];
    ASSERT_EQ(registerPush(true, QStringLiteral("phone-0001:w1:r-01")), kPassed);
    c.change();
    // The first listing makes the withdrawal; the second would queue another one if a disabled
    // registration were still compared.
    pending();
    pending();
    EXPECT_EQ(unregisterEntries(), c.withdrawn) << c.name;
    EXPECT_EQ(
        countOf(db(), "SELECT COUNT(*) FROM audit WHERE action = 'servicePushRevoked' AND actor = 'system'"),
        c.withdrawn)
        << c.name;
    EXPECT_EQ(registration()["enabled"], c.withdrawn == 0) << c.name;
}

// Range excludes its end, so this gives the indices 0 to 8 for nine rows. A row added to the table
// is not run until the 9 grows, and with fewer rows the index would pass the end of the array.
INSTANTIATE_TEST_SUITE_P(Changes, PushWithdrawalTest, testing::Range(0, 9));

} // namespace
