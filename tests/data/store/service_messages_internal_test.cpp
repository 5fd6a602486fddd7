/*
 * Checks which identity, or which refusal, a service message request gets from messageIdentity.
 * The fixture pairs a phone and two kitchen screens, one of them then revoked, and a helper runs
 * the lookup in a transaction and turns either outcome into one string. The first test compares
 * that string across kinds of request on the terminal and on a handheld session. The second
 * changes the employee's row or the store's mode beforehand and looks again.
 */
#include "data/store/pos_store_internal.h"
#include "data/store/service_messages_internal.h"

#include "data/handheld/handheld_fixture.h"

using namespace norvan;
using namespace norvan::test;

namespace {

class MessageIdentityTest : public HandheldTest {
protected:
    void SetUp() override {
        HandheldTest::SetUp();
        pda().pairPda(QStringLiteral("phone-0001"), QStringLiteral("Sala"));
        pda().pairPda(QStringLiteral("kitchen-001"), QStringLiteral("Cocina"), QStringLiteral("kitchen"));
        pda().pairPda(QStringLiteral("kitchen-002"), QStringLiteral("Postres"), QStringLiteral("kitchen"));
        // Revoked after pairing, so its row has existed: the refusal for kitchen-002 is not that
        // of an id the store never saw.
        pda().revokePda(QStringLiteral("kitchen-002"));
    }

    // The identity a request resolves to on the store, or the refusal it meets.
    static QString identity(PosStore& store, const std::optional<QString>& kitchen,
                            const std::optional<QString>& operationId, bool sameKey = true,
                            bool external = true) {
        const std::optional<Employee> employee = store.session().actor;
        // Any text other than the store's current access key stands for a session that changed
        // after the request was made.
        const QString key = sameKey ? store.accessKey() : QStringLiteral("stale");
        QString result;
        const QString refusal = refusalOrDenial([&] {
            internal(store).transaction([&](SQLite::Database& tx) {
                const MessageIdentity found = ServiceMessagesInternal(store).messageIdentity(
                    tx, employee, kitchen, operationId, key, external);
                result = found.key + QStringLiteral(" · ") + found.name;
            });
        });
        // A refusal leaves result empty, so the refusal text is returned in its place and one
        // comparison covers both outcomes.
        return refusal == kPassed ? result : refusal;
    }
};

TEST_F(MessageIdentityTest, ResolvesEachPathOnEachStore) {
    // The alias shows which name is used: w1 must come back as Lola, while o1, given no alias
    // here, keeps the employee name.
    db().exec("UPDATE employees SET alias = 'Lola' WHERE id = 'w1'");
    const auto session = signedInSession(QStringLiteral("w1"));
    const QString kitchenRefused = QStringLiteral("Pantalla de cocina no autorizada.");
    const struct {
        const char* name;
        PosStore* store;
        std::optional<QString> kitchen;
        // On the handheld the id carries phone and employee, as in pda:phone-0001:w1:op-2, and
        // both parts are checked: w2 in place of w1, or an unpaired phone, is refused.
        std::optional<QString> operationId;
        bool sameKey;
        QString expected;
    } cases[] = {
        {"terminal employee", terminal.get(), std::nullopt, QStringLiteral("op-1"), true,
         QStringLiteral("employee:o1 · Empleado o1")},
        {"terminal, session changed", terminal.get(), std::nullopt, std::nullopt, false,
         QStringLiteral("La sesión ha cambiado.")},
        {"kitchen screen", terminal.get(), QStringLiteral("kitchen-001"), std::nullopt, true,
         QStringLiteral("kitchen:kitchen-001 · Cocina")},
        {"revoked kitchen screen", terminal.get(), QStringLiteral("kitchen-002"), std::nullopt, true,
         kitchenRefused},
        {"a phone as kitchen", terminal.get(), QStringLiteral("phone-0001"), std::nullopt, true,
         kitchenRefused},
        {"handheld with its id", session.get(), std::nullopt, QStringLiteral("pda:phone-0001:w1:op-2"), true,
         QStringLiteral("employee:w1 · Lola")},
        {"handheld without id", session.get(), std::nullopt, std::nullopt, true,
         QStringLiteral("employee:w1 · Lola")},
        {"handheld, another employee's id", session.get(), std::nullopt,
         QStringLiteral("pda:phone-0001:w2:op-3"), true, QStringLiteral("Cobro remoto no válido.")},
        {"handheld, unknown phone", session.get(), std::nullopt, QStringLiteral("pda:phone-0009:w1:op-4"),
         true, QStringLiteral("PermissionDenied pdaPay")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(identity(*c.store, c.kitchen, c.operationId, c.sameKey), c.expected) << c.name;
}

TEST_F(MessageIdentityTest, AHandheldRequestWithoutIdStillMeetsTheReChecks) {
    const auto session = signedInSession(QStringLiteral("w1"));
    // Changed behind a session that is already signed in, so only a fresh read of the employee's
    // row can notice it.
    db().exec("UPDATE employees SET pinHash = 'changed' WHERE id = 'w1'");
    EXPECT_EQ(identity(*session, std::nullopt, std::nullopt),
              QStringLiteral(
                  "El acceso al comandero ha cambiado. Identifícate de nuevo; conserva cualquier operación "
                  "pendiente."));
    // The refusal also signs the session out, so the next request starts without an actor.
    EXPECT_FALSE(session->session().actor);

    terminal->setPublicDemo(true);
    EXPECT_TRUE(identity(*terminal, std::nullopt, std::nullopt).startsWith(QStringLiteral("La demo solo")));
    EXPECT_EQ(identity(*terminal, std::nullopt, std::nullopt, true, false),
              QStringLiteral("employee:o1 · Empleado o1"))
        << "a request that stays on the terminal";
}

} // namespace
