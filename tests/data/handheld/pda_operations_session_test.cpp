/*
 * Follows a handheld session from its creation out of the terminal's store through sign-in,
 * refresh, copying and journaled writes. Session and terminal share one database but keep separate
 * signed-in actors, so the tests change employees, devices or settings from outside and watch what
 * the session accepts next. Operation ids take the form pda:device:employee:operation, and
 * journaled writes are judged by those parts. A session whose basis has changed is signed out and
 * has to sign in again.
 */
#include "handheld_fixture.h"

#include "data/handheld/kitchen_operations.h"
#include "data/sale/send_operations.h"
#include "data/store/write_scope.h"

using namespace norvan;
using namespace norvan::test;

namespace {

// Given to a session that was signed in but no longer matches the employee's data or settings.
// Once it is signed out, a further refresh gets a different text.
const QString kChanged = QStringLiteral(
    "El acceso al comandero ha cambiado. Identifícate de nuevo; conserva cualquier operación pendiente.");

// Pairs a phone but signs nobody in, so that each test can put its settings in place before it
// opens a session.
class PdaSessionTest : public HandheldTest {
protected:
    void SetUp() override {
        HandheldTest::SetUp();
        pda().pairPda(QStringLiteral("phone-0001"), QStringLiteral("Sala"));
    }

    // One journaled write of the given store under the id.
    QString journaled(PosStore& store, const QString& operationId) {
        return refusalOrDenial([&] {
            WriteRules rules;
            rules.operationId = operationId;
            // The request is the same for each call, so using an id twice is a replay and not a
            // conflict. The body writes a single audit row, which lets a caller tell whether it
            // ran.
            rules.request = Json{{"kind", "probe"}};
            rules.stock = false;
            store.write(rules, [](WriteScope& scope) {
                scope.audit(QStringLiteral("probe"), QStringLiteral("x"));
                return QStringLiteral("ok");
            });
        });
    }
};

TEST_F(PdaSessionTest, ASessionSharesTheFileQueueFlagsAndClocksButNotTheSignIn) {
    addOpenOrder(db(), QStringLiteral("o"), QStringLiteral("w1"));
    // The job is already being sent when the session is created; a session start that reset
    // unfinished jobs would change its status.
    db().exec("INSERT INTO printJobs(id, destination, content, orderId, status, attempts, error, createdAt) "
              "VALUES ('j1', 'barra', '', 'o', 'sending', 1, '', '2026-01-01T10:00:00.000Z')");
    // The flags are set before pdaSession is called, since the test looks at what the new session
    // takes over from the terminal.
    terminal->setPublicDemo(true);
    terminal->setOperatingMode(QStringLiteral("real"));
    terminal->setOnlineLinked(true);
    const auto session = PdaOperations::pdaSession(*terminal);
    const Session& flags = session->session();
    EXPECT_TRUE(flags.handheld);
    EXPECT_TRUE(flags.publicDemo);
    // Training is true here even though the operating mode is "real"; the public demo decides it.
    EXPECT_TRUE(flags.training) << "a public demo's handheld is in training too";
    EXPECT_EQ(flags.operatingMode, QStringLiteral("real"));
    EXPECT_TRUE(flags.onlineLinked);
    EXPECT_FALSE(flags.actor);
    EXPECT_EQ(session->pinQueue(), terminal->pinQueue());
    EXPECT_EQ(session->now(), terminal->now());
    EXPECT_EQ(session->databasePath(), terminal->databasePath());
    EXPECT_EQ(*sql::text(db(), "SELECT status FROM printJobs WHERE id = 'j1'"), QStringLiteral("sending"))
        << "a print being sent from the terminal is left alone";
    // Creating the session marks only the new store as a handheld, not the one it was made from.
    EXPECT_FALSE(terminal->session().handheld);
}

TEST_F(PdaSessionTest, SignsInWithThePinOrWhereAllowedWithout) {
    // Even the right PIN is refused here, because loginPda works only on a handheld session.
    EXPECT_EQ(taskRefusal(pda().loginPda(QStringLiteral("w1"), kPin)),
              QStringLiteral("Acceso exclusivo del comandero."));
    const auto session = PdaOperations::pdaSession(*terminal);
    PdaOperations handheld(*session);
    // The cases run in order on one session. "12345" is one digit short and "12345a" is long
    // enough but holds a letter, so neither reaches the comparison that "135790" fails. An empty
    // PIN has its own message, as w1 has no pinless setting. The valid sign-in comes last because
    // the checks below need w1 signed in.
    const struct {
        const char* employee;
        const char* pin;
        QString expected;
    } cases[] = {
        {"nobody", "246810", QStringLiteral("Empleado no disponible.")},
        {"w1", "12345", QStringLiteral("El PIN debe tener entre 6 y 12 cifras.")},
        {"w1", "12345a", QStringLiteral("El PIN debe tener entre 6 y 12 cifras.")},
        {"w1", "135790", QStringLiteral("PIN incorrecto.")},
        {"w1", "",
         QStringLiteral("Escribe tu PIN completo (6 a 12 cifras). Para entrar sin PIN, la propiedad debe "
                        "autorizarlo en el TPV.")},
        {"w1", "246810", kPassed},
    };
    for (const auto& c : cases)
        EXPECT_EQ(taskRefusal(handheld.loginPda(QString::fromLatin1(c.employee), QString::fromLatin1(c.pin))),
                  c.expected)
            << c.employee << " " << c.pin;
    EXPECT_EQ(session->session().actor->id, QStringLiteral("w1"));
    EXPECT_EQ(terminal->session().actor->id, QStringLiteral("o1")) << "the terminal's sign-in stays";
    // The login is recorded under the employee who signed in on the handheld, not under o1 at the
    // terminal.
    EXPECT_EQ(
        *sql::text(db(), "SELECT actor || ' ' || entity || ' ' || detail FROM audit WHERE action = 'login'"),
        QStringLiteral("w1 w1 PIN verificado; no se almacena el PIN"));

    // A failed sign-in leaves nobody signed in.
    EXPECT_EQ(taskRefusal(handheld.loginPda(QStringLiteral("w1"), QStringLiteral("135790"))),
              QStringLiteral("PIN incorrecto."));
    EXPECT_FALSE(session->session().actor);
}

TEST_F(PdaSessionTest, AnOwnerWithoutPinActsAsAManagerWithoutPersonalRights) {
    // A personal right is stored first so that its absence from the pinless session can be seen
    // below.
    db().exec("UPDATE employees SET permissions = '{\"discountMax\": 5}' WHERE id = 'o1'");
    // An owner needs both settings to enter without a PIN: the permission to do so and the one to
    // work as manager.
    setSetting(QStringLiteral("pda.pinless.o1"), QStringLiteral("true"));
    setSetting(QStringLiteral("tpv.ownerAsManager.o1"), QStringLiteral("true"));
    // Opened under the same settings, so the difference from the next session comes from the PIN
    // alone.
    const auto withPin = signedInSession(QStringLiteral("o1"));
    EXPECT_EQ(withPin->session().actor->role, StaffRole::owner);

    const auto session = signedInSession(QStringLiteral("o1"), QString());
    const Employee& actor = *session->session().actor;
    EXPECT_EQ(actor.role, StaffRole::manager);
    EXPECT_EQ(actor.permissions, Json::object());
    EXPECT_TRUE(session->session().ownerWorkingAsManager());
    // The manager role this session holds is not enough to pair a device.
    EXPECT_EQ(refusalOf([&] {
                  PdaOperations(*session).pairPda(QStringLiteral("phone-0002"), QStringLiteral("B"));
              }),
              QStringLiteral("Esta acción necesita un encargado o el propietario."));
    EXPECT_EQ(count("SELECT COUNT(*) FROM audit WHERE action = 'pdaLoginWithoutPin' AND actor = 'o1'"), 1);

    // Withdrawing the owner's work as manager ends the session at its next request.
    setSetting(QStringLiteral("tpv.ownerAsManager.o1"), QStringLiteral("false"));
    EXPECT_EQ(refusalOf([&] { PdaOperations(*session).refreshPdaEmployee(); }), kChanged);
    EXPECT_FALSE(session->session().actor);
    // The owner who used the PIN keeps the session, as it never rested on the withdrawn setting.
    EXPECT_NO_THROW(PdaOperations(*withPin).refreshPdaEmployee());
}

TEST_F(PdaSessionTest, ARefreshEndsTheSessionWhenItsGroundChanged) {
    setSetting(QStringLiteral("pda.pinless.w2"), QStringLiteral("true"));
    // Three sessions are open side by side, two of them for w2, so that each change below can be
    // shown to end only those that depended on it.
    const auto byPin = signedInSession(QStringLiteral("w1"));
    const auto pinless = signedInSession(QStringLiteral("w2"), QString());
    const auto w2ByPin = signedInSession(QStringLiteral("w2"));
    const auto refresh = [](PosStore& store) {
        return refusalOf([&] { PdaOperations(store).refreshPdaEmployee(); });
    };
    EXPECT_EQ(refresh(*byPin), kPassed);
    EXPECT_EQ(refresh(*pinless), kPassed);

    setSetting(QStringLiteral("pda.pinless.w2"), QStringLiteral("false"));
    EXPECT_EQ(refresh(*pinless), kChanged);
    EXPECT_EQ(refresh(*w2ByPin), kPassed) << "a sign-in with the PIN never needed the permission";

    db().exec("UPDATE employees SET pinHash = 'changed' WHERE id = 'w1'");
    EXPECT_EQ(refresh(*byPin), kChanged);
    // The same call gives another text the second time, because the first failure cleared the
    // actor.
    EXPECT_EQ(refresh(*byPin), QStringLiteral("Identifícate antes de continuar."))
        << "signed out by the failure";
    const auto again = signedInSession(QStringLiteral("w2"));
    // A change of role ends the session even when the new role is manager. Deactivating an
    // employee, as below, has its own text.
    db().exec("UPDATE employees SET role = 'manager' WHERE id = 'w2'");
    EXPECT_EQ(refresh(*again), kChanged);
    const auto third = signedInSession(QStringLiteral("m1"));
    db().exec("UPDATE employees SET active = 0 WHERE id = 'm1'");
    EXPECT_EQ(refresh(*third), QStringLiteral("Empleado no disponible. Identifícate de nuevo."));
}

TEST_F(PdaSessionTest, EveryJournaledWriteOfAHandheldSpeaksForALiveDeviceOfItsEmployee) {
    // Each device stands for one state: phone-0002 is revoked, kitchen-001 is of another kind,
    // phone-0003 belongs to w2 and phone-0004 to w1. The phone paired in SetUp is assigned to
    // nobody and is open to w1.
    pda().pairPda(QStringLiteral("phone-0002"), QStringLiteral("Revocado"));
    pda().revokePda(QStringLiteral("phone-0002"));
    pda().pairPda(QStringLiteral("kitchen-001"), QStringLiteral("Cocina"), QStringLiteral("kitchen"));
    pda().pairPda(QStringLiteral("phone-0003"), QStringLiteral("De w2"));
    KitchenOperations(*terminal).configurePda(QStringLiteral("phone-0003"), false, QStringLiteral("w2"));
    pda().pairPda(QStringLiteral("phone-0004"), QStringLiteral("De w1"));
    KitchenOperations(*terminal).configurePda(QStringLiteral("phone-0004"), false, QStringLiteral("w1"));
    // The terminal is signed in as the same employee as the handheld, so its refusal of a pda id
    // cannot come from a mismatch of employee.
    signIn(*terminal, QStringLiteral("w1"));
    const auto session = signedInSession(QStringLiteral("w1"));

    // An id whose shape or employee does not fit the session is invalid. A well-formed id is
    // denied when its device is not live for w1, or when the terminal uses it.
    const QString invalid = QStringLiteral("Cobro remoto no válido.");
    const QString denied = QStringLiteral("PermissionDenied pdaPay");
    // A handheld id has exactly four parts: "pda:phone-0001:w1" has three and
    // "pda:phone-0001:w1:h4:x" has five, so both are invalid.
    const struct {
        bool handheld;
        const char* id;
        QString expected;
    } cases[] = {
        {false, "terminal-op", kPassed},
        {false, "pda:phone-0001:w1:t1", denied},
        {true, "pda:phone-0001:w1:h1", kPassed},
        {true, "pda:phone-0004:w1:h2", kPassed},
        {true, "plain-op", invalid},
        {true, "pda:phone-0001:w2:h3", invalid},
        {true, "pda:phone-0001:w1", invalid},
        {true, "pda:phone-0001:w1:h4:x", invalid},
        {true, "kitchen:phone-0001:w1:h5", invalid},
        {true, "pda:phone-0002:w1:h6", denied},
        {true, "pda:kitchen-001:w1:h7", denied},
        {true, "pda:phone-0003:w1:h8", denied},
        {true, "pda:phone-9999:w1:h9", denied},
    };
    for (const auto& c : cases) {
        // Counts are taken before each case because rows pile up over the loop. A passed write
        // adds one journal row and one audit row, and a refused one must add neither.
        const qint64 before = count("SELECT COUNT(*) FROM serviceOperations");
        const qint64 audits = count("SELECT COUNT(*) FROM audit WHERE action = 'probe'");
        EXPECT_EQ(journaled(c.handheld ? *session : *terminal, QString::fromLatin1(c.id)), c.expected)
            << c.id;
        const int written = c.expected == kPassed ? 1 : 0;
        EXPECT_EQ(count("SELECT COUNT(*) FROM serviceOperations"), before + written) << c.id;
        EXPECT_EQ(count("SELECT COUNT(*) FROM audit WHERE action = 'probe'"), audits + written) << c.id;
    }
    // A repeat returns the stored result only while the device stays live.
    EXPECT_EQ(journaled(*session, QStringLiteral("pda:phone-0001:w1:h1")), kPassed);
    signIn(*terminal, QStringLiteral("o1"));
    // The session itself is still signed in as w1; only its device has gone. The denial shows that
    // the device is checked before a stored result is handed out.
    pda().revokePda(QStringLiteral("phone-0001"));
    EXPECT_EQ(journaled(*session, QStringLiteral("pda:phone-0001:w1:h1")), denied);
}

TEST_F(PdaSessionTest, APreparationCopyCarriesTheSignedInState) {
    setSetting(QStringLiteral("pda.pinless.w1"), QStringLiteral("true"));
    const auto session = signedInSession(QStringLiteral("w1"), QString());
    const auto copy = PdaOperations::pdaPreparationSession(*session);
    // The copy needs the actor and the way of signing in: without withoutPin it could not notice
    // that the pinless permission was withdrawn.
    EXPECT_EQ(copy->session().actor, session->session().actor);
    EXPECT_TRUE(copy->session().handheldSignIn.withoutPin);
    EXPECT_EQ(copy->accessKey(), session->accessKey());
    EXPECT_EQ(journaled(*copy, QStringLiteral("pda:phone-0001:w1:print-1")), kPassed);
    setSetting(QStringLiteral("pda.pinless.w1"), QStringLiteral("false"));
    // No refresh is called in between, so the journaled write itself finds that the permission is
    // gone.
    EXPECT_EQ(journaled(*copy, QStringLiteral("pda:phone-0001:w1:print-2")), kChanged)
        << "re-checked like the original";
}

TEST_F(PdaSessionTest, OlderCashListsCountAsAtSignIn) {
    // Stored for the role, not for the employee, and set before the sign-in so that the session
    // counts it.
    setSetting(QStringLiteral("cashPermissions_waiter"), QStringLiteral("open,close"));
    addProduct(db(), QStringLiteral("p"));
    addOpenOrder(db(), QStringLiteral("A"), QStringLiteral("w1"));
    addLine(db(), QStringLiteral("l1"), QStringLiteral("A"), QStringLiteral("p"), 2);
    const auto session = signedInSession(QStringLiteral("w1"));
    EXPECT_TRUE(session->can(QStringLiteral("cashOpen")));
    // The line has two unsent units, hence the 2. Sending is a journaled write, so it also shows
    // that the older list does not make the session look changed.
    EXPECT_EQ(
        SendOperations(*session).sendOrder(QStringLiteral("A"), QStringLiteral("pda:phone-0001:w1:send-1")),
        2);
    EXPECT_EQ(*sql::text(db(), "SELECT result FROM serviceOperations WHERE id = 'pda:phone-0001:w1:send-1'"),
              QStringLiteral("2"));
}

TEST_F(PdaSessionTest, WrongPinsFromTerminalAndHandheldCountTogether) {
    const auto session = PdaOperations::pdaSession(*terminal);
    // QCoro tasks start running when they are called, so all five attempts are begun before the
    // first is awaited.
    std::vector<QCoro::Task<Employee>> attempts;
    for (int i = 0; i < 5; ++i) {
        // Attempts 0, 2 and 4 come from the terminal, 1 and 3 from the handheld. Separate counters
        // would reach 3 and 2, never the 5 checked below.
        if (i % 2)
            attempts.push_back(
                PdaOperations(*session).loginPda(QStringLiteral("w1"), QStringLiteral("135790")));
        else
            attempts.push_back(terminal->login(QStringLiteral("w1"), QStringLiteral("135790")));
    }
    for (auto& attempt : attempts)
        EXPECT_EQ(taskRefusal(std::move(attempt)), QStringLiteral("PIN incorrecto."));
    EXPECT_EQ(count("SELECT failed FROM employees WHERE id = 'w1'"), 5);
    EXPECT_GT(count("SELECT lockedUntil FROM employees WHERE id = 'w1'"), 0);
    // Once the employee is locked, even the correct PIN is turned away until the wait is over.
    EXPECT_EQ(taskRefusal(PdaOperations(*session).loginPda(QStringLiteral("w1"), kPin)),
              QStringLiteral("Demasiados intentos. Espera 1 min."));
}

TEST_F(PdaSessionTest, TheSignInListShowsAliasesAndWhoMayEnterWithoutPin) {
    db().exec("UPDATE employees SET alias = 'Ana' WHERE id = 'w2'");
    setSetting(QStringLiteral("pda.pinless.o1"), QStringLiteral("true"));
    setSetting(QStringLiteral("pda.pinless.w1"), QStringLiteral("true"));
    // o1 is shown as needing a PIN despite the pinless setting, because the owner may not yet work
    // as manager. w2 stays last although "Ana" sorts before the other names, so the alias does not
    // move an entry.
    const QList<PdaLoginChoice> expected = {
        {QStringLiteral("m1"), QStringLiteral("Empleado m1"), false},
        {QStringLiteral("o1"), QStringLiteral("Empleado o1"), false},
        {QStringLiteral("w1"), QStringLiteral("Empleado w1"), true},
        {QStringLiteral("w2"), QStringLiteral("Ana"), false},
    };
    EXPECT_EQ(pda().pdaLoginChoices(), expected);
    setSetting(QStringLiteral("tpv.ownerAsManager.o1"), QStringLiteral("true"));
    EXPECT_TRUE(pda().pdaLoginChoices()[1].pinless);
}

} // namespace
