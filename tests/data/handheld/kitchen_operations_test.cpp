/*
 * Checks how a paired handheld is assigned to an employee and how an automatic assignment turns
 * into a session that needs no PIN. Assignments are written through the terminal store, while the
 * sign-in runs on a separate handheld session opened from that same store, so a change made on one
 * side shows up when the other side refreshes. The tests follow that path: configure, sign in,
 * alter the assignment or the employee, refresh. The last test covers the check that lets kitchen
 * screens through.
 */
#include "data/handheld/kitchen_operations_internal.h"
#include "data/store/pos_store_internal.h"

#include "handheld_fixture.h"

using namespace norvan;
using namespace norvan::test;

namespace {

// Compared as a whole string, so any change to the wording of this refusal has to be made here
// too.
const QString kChanged = QStringLiteral(
    "El acceso al comandero ha cambiado. Identifícate de nuevo; conserva cualquier operación pendiente.");
const QString kPhone = QStringLiteral("phone-0001");
const QString kKitchen = QStringLiteral("kitchen-001");

// Pairs one device of each kind, because the assignment rules differ between them: the phone takes
// the default kind, waiter, and the other is paired as a kitchen screen.
class AssignmentTest : public HandheldTest {
protected:
    void SetUp() override {
        HandheldTest::SetUp();
        pda().pairPda(kPhone, QStringLiteral("Sala"));
        pda().pairPda(kKitchen, QStringLiteral("Cocina"), QStringLiteral("kitchen"));
    }
    KitchenOperations kitchen() { return KitchenOperations(*terminal); }
    // Yields the refusal text, or kPassed when the call goes through, so accepted and refused
    // cases fit in one table.
    QString configure(const QString& device, bool automatic, const std::optional<QString>& employee) {
        return refusalOf([&] { kitchen().configurePda(device, automatic, employee); });
    }
    // The phone must already have an automatic assignment, since the sign-in is refused without
    // one. The login is a task and has to be awaited before the session is handed over; the caller
    // owns the session.
    std::unique_ptr<PosStore> automaticSession() {
        auto session = PdaOperations::pdaSession(*terminal);
        awaitTask(KitchenOperations(*session).loginAssignedPda(kPhone));
        return session;
    }
    static QString refresh(PosStore& session) {
        return refusalOf([&] { PdaOperations(session).refreshPdaEmployee(); });
    }
};

TEST_F(AssignmentTest, AssignsWaitersHandheldsOnly) {
    const QString badKind = QStringLiteral("Revisa el tipo de dispositivo y su empleado.");
    const QString unavailable = QStringLiteral("Empleado no disponible. Para la propiedad, activa primero "
                                               "trabajar como encargado. Administración nunca "
                                               "se concede automáticamente.");
    // Makes w2 an existing but inactive employee, so the table tells that case apart from the
    // unknown id "nobody", although both get the same text.
    db().exec("UPDATE employees SET active = 0 WHERE id = 'w2'");
    // A kitchen screen accepts neither an employee nor automatic access, and automatic access on a
    // phone needs an employee. Owner o1 may be assigned without automatic access but not with it,
    // because working as manager is not switched on in this test.
    const struct {
        QString device;
        bool automatic;
        std::optional<QString> employee;
        QString expected;
    } cases[] = {
        {kKitchen, false, QStringLiteral("w1"), badKind},
        {kKitchen, true, std::nullopt, badKind},
        {kKitchen, false, std::nullopt, kPassed},
        {kPhone, true, std::nullopt, badKind},
        {kPhone, false, QStringLiteral("w2"), unavailable},
        {kPhone, false, QStringLiteral("nobody"), unavailable},
        {kPhone, true, QStringLiteral("o1"), unavailable},
        {kPhone, false, QStringLiteral("o1"), kPassed},
        {kPhone, true, QStringLiteral("w1"), kPassed},
        {QStringLiteral("phone-0009"), false, std::nullopt, QStringLiteral("Dispositivo no disponible.")},
    };
    // The rows share one database and run in order. The last accepted phone row is w1 with
    // automatic access, and the checks below read that state.
    for (const auto& c : cases)
        EXPECT_EQ(configure(c.device, c.automatic, c.employee), c.expected)
            << c.device.toStdString() << " " << c.employee.value_or(QStringLiteral("-")).toStdString();

    const Json phone = record(kPhone);
    EXPECT_EQ(phone["employeeId"], "w1");
    EXPECT_EQ(phone["automaticEmployee"], true);
    // Members keep their insertion order. The employee members exist since pairing and are
    // overwritten in place, so only the new assignmentRevision lands at the end.
    EXPECT_EQ(phone.items().begin().key(), "id");
    EXPECT_EQ(std::prev(phone.end()).key(), "assignmentRevision") << "appended after the paired members";
    EXPECT_TRUE(phone.contains("key")) << "the key stays";
    // The fingerprint is a compact JSON array of employee, automatic flag and revision. A revision
    // "r1" would give ["w1",true,"r1"], and absent members become null, as the next check shows.
    EXPECT_EQ(KitchenOperations::assignmentFingerprint(phone),
              QStringLiteral("[\"w1\",true,\"") + toQString(phone["assignmentRevision"].get<std::string>()) +
                  QStringLiteral("\"]"));
    EXPECT_EQ(KitchenOperations::assignmentFingerprint(Json::object()), QStringLiteral("[null,null,null]"));
    EXPECT_EQ(*sql::text(
                  db(), "SELECT detail FROM audit WHERE action = 'pdaAssignmentChanged' ORDER BY rowid DESC"),
              QStringLiteral("Empleado: w1 · automático: true · sin guardar PIN"));

    pda().revokePda(kPhone);
    EXPECT_EQ(configure(kPhone, false, std::nullopt), QStringLiteral("Enlace retirado."));
}

TEST_F(AssignmentTest, AnAutomaticSignInAsksNoPinAndLastsWhileItsAssignmentStands) {
    // Three refusals with different causes: the terminal's own session, a handheld session whose
    // device has no automatic access, and an unknown device, which is reported as a withdrawn
    // link.
    EXPECT_EQ(taskRefusal(kitchen().loginAssignedPda(kPhone)),
              QStringLiteral("Acceso exclusivo del comandero."));
    const auto session = PdaOperations::pdaSession(*terminal);
    EXPECT_EQ(taskRefusal(KitchenOperations(*session).loginAssignedPda(kPhone)),
              QStringLiteral("El comandero no tiene acceso automático autorizado."));
    EXPECT_EQ(taskRefusal(KitchenOperations(*session).loginAssignedPda(QStringLiteral("phone-0009"))),
              QStringLiteral("Enlace retirado."));

    kitchen().configurePda(kPhone, true, QStringLiteral("w1"));
    const auto automatic = automaticSession();
    EXPECT_EQ(automatic->session().actor->id, QStringLiteral("w1"));
    // An automatic sign-in has its own audit action, with the employee as actor and the device as
    // entity, so it does not count as an ordinary login.
    EXPECT_EQ(count("SELECT COUNT(*) FROM audit WHERE action = 'login'"), 0);
    EXPECT_EQ(*sql::text(db(), "SELECT actor || ' ' || entity FROM audit WHERE action = 'pdaAssignedLogin'"),
              QStringLiteral("w1 phone-0001"));

    // The PIN-less permission plays no part; a new revision of the same assignment ends it.
    setSetting(QStringLiteral("pda.pinless.w1"), QStringLiteral("false"));
    EXPECT_EQ(refresh(*automatic), kPassed);
    // Employee and flag are the same as before, yet saving them again issues a new revision, and
    // that alone ends the running session.
    kitchen().configurePda(kPhone, true, QStringLiteral("w1"));
    EXPECT_EQ(refresh(*automatic), kChanged);
    // The failed refresh also clears the actor, so the session does not stay signed in after the
    // refusal.
    EXPECT_FALSE(automatic->session().actor);

    const auto again = automaticSession();
    // Here the assignment stays untouched; a changed PIN hash of the employee is enough to end the
    // session.
    db().exec("UPDATE employees SET pinHash = 'other' WHERE id = 'w1'");
    EXPECT_EQ(refresh(*again), kChanged);
}

TEST_F(AssignmentTest, AnAutomaticOwnerIsAManagerUntilTheOwnerMayNoLongerWorkAsOne) {
    // Has to come before configurePda, which refuses automatic access for an owner without this
    // setting.
    setSetting(QStringLiteral("tpv.ownerAsManager.o1"), QStringLiteral("true"));
    kitchen().configurePda(kPhone, true, QStringLiteral("o1"));
    const auto session = automaticSession();
    EXPECT_EQ(session->session().actor->role, StaffRole::manager);
    EXPECT_EQ(session->session().actor->permissions, Json::object());
    EXPECT_TRUE(session->session().ownerWorkingAsManager());
    // Withdrawing the setting invalidates the session at its next refresh, though the device
    // assignment itself has not changed.
    setSetting(QStringLiteral("tpv.ownerAsManager.o1"), QStringLiteral("false"));
    EXPECT_EQ(refresh(*session), kChanged);
}

TEST_F(AssignmentTest, OnlyALiveKitchenScreenPasses) {
    pda().pairPda(QStringLiteral("kitchen-002"), QStringLiteral("Postres"), QStringLiteral("kitchen"));
    pda().revokePda(QStringLiteral("kitchen-002"));
    const QString refused = QStringLiteral("Pantalla de cocina no autorizada.");
    // requireKitchen takes an open transaction, so each check opens one on the terminal store and
    // runs inside it.
    const auto check = [&](const QString& device) {
        return refusalOf([&] {
            internal(*terminal).transaction([&](SQLite::Database& tx) {
                KitchenOperationsInternal(*terminal).requireKitchen(tx, device);
            });
        });
    };
    EXPECT_EQ(check(kKitchen), kPassed);
    EXPECT_EQ(check(kPhone), refused);
    EXPECT_EQ(check(QStringLiteral("kitchen-002")), refused);
    EXPECT_EQ(check(QStringLiteral("kitchen-009")), refused);
    // The same screen passed a moment ago, so the refusal comes from demo mode. Comparing the
    // first nine characters is enough to tell it from the authorization text.
    terminal->setPublicDemo(true);
    EXPECT_EQ(check(kKitchen).left(9), QStringLiteral("La demo s"));
}

} // namespace
