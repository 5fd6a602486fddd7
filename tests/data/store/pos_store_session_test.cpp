/*
 * Checks who may act on a store and what happens to work in progress when the session changes
 * under it. The fixture gives each test a fresh database with five employees and a stopped clock;
 * the test then signs somebody in, alters the session or the cached permission rules, and compares
 * the refusal it gets with the full sentence. test::refusalOf turns a thrown refusal into its text
 * and gives test::kPassed when nothing was thrown, so passing and failing cases share one table.
 * Permission refusals are caught by hand instead, because the permission they name is part of the
 * check.
 */
#include "data/store/pos_store.h"
#include "data/store/pos_store_internal.h"
#include "data/store/sql.h"
#include "data/store/store_caches.h"
#include "domain/pos_exception.h"
#include "support/qt_printers.h"
#include "support/refusal.h"
#include "support/schema_files.h"
#include "support/store_fixture.h"
#include "support/temp_database.h"

#include <QRegularExpression>
#include <gmock/gmock.h>

using namespace norvan;
using namespace norvan::test;

namespace {

// The sentences are compared whole, punctuation included, so rewording one in the store means
// changing it here as well.
const QString kSignInFirst = QStringLiteral("Identifícate antes de continuar.");
const QString kOwnerOnly = QStringLiteral("Esta acción necesita un encargado o el propietario.");
const QString kServiceMode =
    QStringLiteral("Estás en modo servicio. Entra en Administración con tu PIN completo para esta acción.");
const QString kSessionChangedWhileSaving =
    QStringLiteral("La sesión cambió mientras se guardaba el cobro. No se ha guardado nada: revisa la cuenta "
                   "y vuelve a cobrar.");
// Comes from revalidateOwner when another owner at full rights has taken over; revalidateActor
// uses the sentence above for a change of employee.
const QString kOwnerChanged =
    QStringLiteral("El empleado ha cambiado. Revisa el cambio y vuelve a guardarlo.");
const QString kSessionReadChanged = QStringLiteral("La sesión ha cambiado. Vuelve a consultar con tu PIN.");

class PosSessionTest : public testing::Test {
protected:
    void SetUp() override {
        store = PosStore::open(temp.path());
        // The 250 ms are there to be seen: the audit test expects "2025-03-01T09:30:00.250Z",
        // which fails if milliseconds are dropped or the time is written in local time.
        store->setTimeSource(fixedClock(QDateTime(QDate(2025, 3, 1), QTime(9, 30, 0, 250), Qt::UTC)));
        // Two owners and two waiters let a test swap the person while the role stays the same, so
        // a refusal can only come from the comparison of employees.
        addEmployee(db(), QStringLiteral("o1"), StaffRole::owner);
        addEmployee(db(), QStringLiteral("o2"), StaffRole::owner);
        addEmployee(db(), QStringLiteral("m1"), StaffRole::manager);
        addEmployee(db(), QStringLiteral("w1"), StaffRole::waiter);
        addEmployee(db(), QStringLiteral("w2"), StaffRole::waiter);
    }

    // The store's own connection, reached past its permission checks, so that rows can be arranged
    // and read whoever is signed in.
    SQLite::Database& db() { return internal(*store).database(); }

    // Declared before the store because members are destroyed in reverse order: the store lets go
    // of the file before the temporary database is taken away.
    TempDatabase temp;
    std::unique_ptr<PosStore> store;
};

struct RequireActorCase {
    const char* name;
    const char* actor; // empty: nobody signed in
    bool service;
    bool owner;
    QString expected; // "<passed>" when the actor is returned
};

TEST_F(PosSessionTest, RequireActorRefusesInTheWrittenOrder) {
    const QString passed = test::kPassed;
    // The rows fix the order of the checks: signed in, then role, then service mode. A manager in
    // service breaks two rules of an owner-only action and hears about the role; only an owner
    // gets as far as the service sentence.
    const RequireActorCase cases[] = {
        {"nobody", "", false, false, kSignInFirst},
        {"nobody, owner-only", "", false, true, kSignInFirst},
        {"waiter", "w1", false, false, passed},
        {"manager, owner-only", "m1", false, true, kOwnerOnly},
        // The role is checked before the service flag.
        {"manager in service, owner-only", "m1", true, true, kOwnerOnly},
        {"owner in service", "o1", true, false, passed},
        {"owner in service, owner-only", "o1", true, true, kServiceMode},
        {"owner at full rights, owner-only", "o1", false, true, passed},
    };
    for (const RequireActorCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The store keeps its actor from one row to the next, so an empty name has to sign out
        // explicitly.
        if (QString::fromLatin1(c.actor).isEmpty())
            store->setActor(std::nullopt);
        else
            signIn(*store, QString::fromLatin1(c.actor));
        // Set in every row, false included, so that no row inherits service mode from the one
        // before it.
        store->setServiceSession(c.service);
        // When requireActor throws, the inner comparison is never reached and the refusal text
        // decides; when it returns, the inner one proves that it gave back the right employee.
        EXPECT_EQ(test::refusalOf(
                      [&] { EXPECT_EQ(store->requireActor(c.owner).id, QString::fromLatin1(c.actor)); }),
                  c.expected);
    }
}

TEST_F(PosSessionTest, RevalidateActorPassesOnlyForTheCapturedEmployee) {
    // A copy of the employee as first signed in, which later sign-ins leave as it is. A save holds
    // on to such a copy and has it compared at the end.
    const Employee captured = signIn(*store, QStringLiteral("w1"));
    EXPECT_EQ(test::refusalOf([&] { store->revalidateActor(captured); }), test::kPassed);

    signIn(*store, QStringLiteral("w2"));
    EXPECT_EQ(test::refusalOf([&] { store->revalidateActor(captured); }), kSessionChangedWhileSaving);

    // Signing out counts as a changed session here and does not give the sign-in sentence, unlike
    // in revalidateOwner below.
    store->setActor(std::nullopt);
    EXPECT_EQ(test::refusalOf([&] { store->revalidateActor(captured); }), kSessionChangedWhileSaving);
}

TEST_F(PosSessionTest, RevalidateOwnerNeedsTheSameOwnerAtFullRights) {
    const Employee captured = signIn(*store, QStringLiteral("o1"));
    EXPECT_EQ(test::refusalOf([&] { store->revalidateOwner(captured); }), test::kPassed);

    // o2 passes the role and service checks, so only the comparison with the captured o1 can
    // refuse.
    signIn(*store, QStringLiteral("o2"));
    EXPECT_EQ(test::refusalOf([&] { store->revalidateOwner(captured); }), kOwnerChanged);

    // m1 is also somebody other than the captured owner, but the role is refused first.
    signIn(*store, QStringLiteral("m1"));
    EXPECT_EQ(test::refusalOf([&] { store->revalidateOwner(captured); }), kOwnerOnly);

    // With o1 back the captured employee matches again, which leaves service mode as the only
    // reason to refuse.
    signIn(*store, QStringLiteral("o1"));
    store->setServiceSession(true);
    EXPECT_EQ(test::refusalOf([&] { store->revalidateOwner(captured); }), kServiceMode);

    store->setActor(std::nullopt);
    EXPECT_EQ(test::refusalOf([&] { store->revalidateOwner(captured); }), kSignInFirst);
}

TEST_F(PosSessionTest, SettingTheActorEndsOwnerAsManagerWork) {
    signIn(*store, QStringLiteral("o1"));
    store->setOwnerAsManager(true);
    EXPECT_TRUE(store->session().ownerWorkingAsManager());

    store->setActor(std::nullopt);
    EXPECT_FALSE(store->session().ownerWorkingAsManager());

    // The flag alone does not count while nobody is signed in.
    store->setOwnerAsManager(true);
    EXPECT_FALSE(store->session().ownerWorkingAsManager());
    // Signing in has to drop the flag raised just above while nobody was signed in. If it stayed,
    // the next owner would start out working as a manager without having asked for it.
    signIn(*store, QStringLiteral("o1"));
    EXPECT_FALSE(store->session().ownerWorkingAsManager());
}

TEST_F(PosSessionTest, SettingReadsStoredTextAndEmptyForAMissingKey) {
    // Qt treats a null and an empty QString as equal, so this accepts either for a missing key;
    // callers cannot tell a missing key from one stored empty.
    EXPECT_EQ(store->setting(QStringLiteral("neverWritten")), QString());
    setOption(db(), "businessName", "Bar Sol");
    EXPECT_EQ(store->setting(QStringLiteral("businessName")), QStringLiteral("Bar Sol"));
}

TEST_F(PosSessionTest, AuditRowWithoutActorIsWrittenBySetup) {
    internal(*store).audit(db(), QStringLiteral("setup"), QStringLiteral("terminal"));

    const auto row = sql::row(db(), "SELECT * FROM audit");
    ASSERT_TRUE(row);
    // Nobody is signed in, so the actor column falls back to "setup". The action "setup" in the
    // next check is simply the argument passed above.
    EXPECT_EQ(row->value("actor").toString(), QStringLiteral("setup"));
    EXPECT_EQ(row->value("action").toString(), QStringLiteral("setup"));
    EXPECT_EQ(row->value("entity").toString(), QStringLiteral("terminal"));
    EXPECT_EQ(row->value("detail").toString(), QString());
    EXPECT_EQ(row->value("at").toString(), QStringLiteral("2025-03-01T09:30:00.250Z"));
    // A random UUID in lower case without braces: the 4 opening the third group is the version,
    // and 8, 9, a or b opening the fourth is the variant. QUuid::toString() adds braces unless
    // told otherwise, and the pattern refuses them.
    EXPECT_TRUE(QRegularExpression(
                    QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"))
                    .match(row->value("id").toString())
                    .hasMatch())
        << row->value("id").toString().toStdString();
}

TEST_F(PosSessionTest, AuditDetailNamesTheSupervisorOfAnAuthorisation) {
    // Signing the manager in is how the test gets an Employee record for them. The waiter signs in
    // next and is the actor of the rows.
    const Employee manager = signIn(*store, QStringLiteral("m1"));
    signIn(*store, QStringLiteral("w1"));
    const OneOffAuthorization authorization =
        authorizationBy(*store, manager, QStringLiteral("w1"), QStringLiteral("discount"));

    // With an empty detail the prefix is still written together with its separator, so the stored
    // text ends in "· ".
    internal(*store).audit(db(), QStringLiteral("discount"), QStringLiteral("o-1"), {}, &authorization);
    internal(*store).audit(db(), QStringLiteral("discount"), QStringLiteral("o-2"), QStringLiteral("10 %"),
                           &authorization);
    internal(*store).audit(db(), QStringLiteral("discount"), QStringLiteral("o-3"), QStringLiteral("5 %"));

    // The clock stands still, so the three rows share one time; the entity is what puts them in a
    // known order.
    const QList<Row> rows = sql::rows(db(), "SELECT actor, entity, detail FROM audit ORDER BY entity");
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0].value("actor").toString(), QStringLiteral("w1"));
    EXPECT_EQ(rows[0].value("detail").toString(), QStringLiteral("Autorizado por m1 · "));
    EXPECT_EQ(rows[1].value("detail").toString(), QStringLiteral("Autorizado por m1 · 10 %"));
    EXPECT_EQ(rows[2].value("detail").toString(), QStringLiteral("5 %"));
}

TEST_F(PosSessionTest, HistoryGivesTheLatestHundredRowsNewestFirst) {
    // Inserted out of time order, so that insertion order cannot pass for time order.
    for (int i = 0; i < 105; ++i) {
        // 37 and 105 have no common factor, so the product modulo 105 takes each value from 0 to
        // 104 once, in the order 0, 37, 74, 6 and so on.
        const int minute = (i * 37) % 105;
        // Minute 104 becomes 2025-03-01T09:44:00.000Z. The padding to two digits keeps the text
        // order of the times equal to their real order.
        sql::exec(
            db(),
            "INSERT INTO audit(id, actor, action, entity, detail, at) VALUES (?, 'o1', 'login', ?, '', ?)",
            QStringLiteral("a%1").arg(minute), QString::number(minute),
            QStringLiteral("2025-03-01T%1:%2:00.000Z")
                .arg(8 + minute / 60, 2, 10, QLatin1Char('0'))
                .arg(minute % 60, 2, 10, QLatin1Char('0')));
    }
    signIn(*store, QStringLiteral("m1"));

    const QList<AuditEntry> rows = store->history();

    ASSERT_EQ(rows.size(), 100);
    EXPECT_EQ(rows.first().entity, QStringLiteral("104"));
    // Of the minutes 0 to 104 the newest hundred are 5 to 104, so the five oldest rows fall off
    // the end.
    EXPECT_EQ(rows.last().entity, QStringLiteral("5"));
    for (int i = 1; i < rows.size(); ++i)
        EXPECT_GT(rows[i - 1].at, rows[i].at);
}

TEST_F(PosSessionTest, HistoryNeedsTheReportsPermission) {
    signIn(*store, QStringLiteral("w1"));
    try {
        store->history();
        FAIL() << "a waiter read the history";
    } catch (const PermissionDenied& denied) {
        // The denial carries the permission as data next to its sentence, so a caller can tell
        // which authorisation to ask for.
        EXPECT_EQ(denied.permission(), QStringLiteral("reports"));
        EXPECT_EQ(denied.message(), QStringLiteral("Esta acción necesita autorización."));
    }

    // A manager's authorisation of this waiter lets the read through.
    const Employee manager = Employee::fromRow(*sql::row(db(), "SELECT * FROM employees WHERE id = 'm1'"));
    // The manager's record is read from the table and not through signIn, because w1 has to stay
    // signed in: the authorisation is made out to that waiter and to this one permission.
    const OneOffAuthorization authorization =
        authorizationBy(*store, manager, QStringLiteral("w1"), QStringLiteral("reports"));
    EXPECT_NO_THROW(store->history(&authorization));

    store->setActor(std::nullopt);
    EXPECT_EQ(test::refusalOf([&] { store->history(); }), kSignInFirst);
}

TEST_F(PosSessionTest, SessionReadReturnsTheBodyResultWhileTheSessionHolds) {
    signIn(*store, QStringLiteral("w1"));
    EXPECT_EQ(store->sessionRead([] { return 7; }), 7);
}

TEST_F(PosSessionTest, SessionReadFailsWhenTheSessionChangesDuringTheBody) {
    // A change of person or of rights gives the changed-session sentence, while a sign-out gives
    // the ordinary sign-in one.
    struct Change {
        const char* name;
        std::function<void(PosStore&)> apply;
        QString expected;
    };
    const Change changes[] = {
        {"another employee", [](PosStore& s) { signIn(s, QStringLiteral("w2")); }, kSessionReadChanged},
        {"same employee, service rights", [](PosStore& s) { s.setServiceSession(true); },
         kSessionReadChanged},
        {"signed out", [](PosStore& s) { s.setActor(std::nullopt); }, kSignInFirst},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        // Each change leaves a different session behind, so every row starts again from m1.
        signIn(*store, QStringLiteral("m1"));
        bool bodyRan = false;
        EXPECT_EQ(test::refusalOf([&] {
                      store->sessionRead([&] {
                          bodyRan = true;
                          change.apply(*store);
                          return 1;
                      });
                  }),
                  change.expected);
        // Proves that the refusal came after the body had run and its result was thrown away, not
        // from a check at the start.
        EXPECT_TRUE(bodyRan);
    }
}

TEST_F(PosSessionTest, SessionReadWithAPermissionChecksItBeforeAndAfterTheBody) {
    signIn(*store, QStringLiteral("w1"));
    bool bodyRan = false;
    EXPECT_THROW(store->sessionRead([&] { return bodyRan = true; }, QStringLiteral("refund")),
                 PermissionDenied);
    // The waiter lacks the right from the outset, so the body must not have been entered.
    EXPECT_FALSE(bodyRan);

    // The manager loses "refund" while the read runs.
    signIn(*store, QStringLiteral("m1"));
    try {
        store->sessionRead(
            [&] {
                // Only the rules held in memory change. The employee and the service flag stay as
                // they were, so the comparison of sessions passes and the second permission check
                // alone can refuse.
                store->caches().permissionRules = Json{{"manager", {{"refund", false}}}};
                return 1;
            },
            QStringLiteral("refund"));
        FAIL() << "the read outlived the permission";
    } catch (const PermissionDenied& denied) {
        EXPECT_EQ(denied.permission(), QStringLiteral("refund"));
    }
}

TEST_F(PosSessionTest, ExternalEffectsAreRefusedInAPublicDemo) {
    // Nobody is signed in throughout this test: the refusal depends on the demo flag and not on
    // the employee.
    EXPECT_NO_THROW(store->requireExternalEffects());
    store->setPublicDemo(true);
    EXPECT_EQ(test::refusalOf([&] { store->requireExternalEffects(); }),
              QStringLiteral(
                  "La demo solo usa datos ficticios: no conecta dispositivos, no imprime en papel ni abre "
                  "el cajón. Puedes consultar las vistas previas."));
}

} // namespace
