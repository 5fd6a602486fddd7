/*
 * Tests that what is on the screen follows the session. A change takes two steps in a fixed order:
 * the store gets its new actor, then the store's access key is handed to the process-wide
 * TerminalAccess, which the scopes follow. AccessScope decides again whether its content may show,
 * and either keeps the hidden widget or drops it and builds a new one. TerminalDraftScope closes
 * off a form when the key it was opened with no longer holds. The last test stacks several scopes
 * in a Navigator and closes the refused ones together.
 */
#include "data/store/pos_store_internal.h"
#include "presentation/shell/access_scope.h"
#include "presentation/shell/navigator.h"
#include "presentation/shell/terminal_draft_scope.h"

#include "data/store/pos_store.h"
#include "support/store_fixture.h"
#include "support/temp_database.h"
#include "support/window_probe.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <gmock/gmock.h>

using namespace norvan;

TEST(AccessScopes, ContentFollowsTheSessionAndFormsCloseAfterAChange) {
    norvan::test::TempDatabase db;
    auto store = PosStore::open(db.path());
    // The employee is written straight into the database, so no setup of the bar is needed to sign
    // in.
    norvan::test::addEmployee(internal(*store).database(), QStringLiteral("owner"), StaffRole::owner);
    norvan::test::signIn(*store, QStringLiteral("owner"));
    TerminalAccess::instance().set(store->accessKey());

    QLineEdit* typed = nullptr;
    // No permission is named. The first true asks for the owner's full PIN, the second keeps the
    // content while it is refused. The raw pointer, typed, stays valid later because of that
    // second one.
    AccessScope scope(*store, {}, true, true, [&](QWidget* parent) {
        typed = new QLineEdit(parent);
        return typed;
    });
    scope.show();
    ASSERT_TRUE(scope.allowed());
    typed->setText(QStringLiteral("borrador"));

    bool closed = false;
    auto* form = new QLineEdit;
    // The draft is tied to the key of this moment, so it must be created after the sign-in has
    // been published.
    TerminalDraftScope draft(store->accessKey(), form, [&] { closed = true; });
    draft.show();
    EXPECT_TRUE(form->isVisible());

    // Changing the actor in the store is half the work; the scopes react when the new key is
    // published on the next line.
    store->setActor(std::nullopt);
    TerminalAccess::instance().set(store->accessKey());
    EXPECT_FALSE(scope.allowed());
    EXPECT_FALSE(typed->isVisible());
    EXPECT_EQ(norvan::test::WindowProbe(scope).text(QStringLiteral("accessRestrictedText")),
              QStringLiteral(
                  "Esta pantalla necesita el PIN completo de la propiedad. El contenido permanece oculto."));
    EXPECT_FALSE(form->isVisible());
    // Hidden is not enough: a disabled form also takes no keyboard input.
    EXPECT_FALSE(form->isEnabled());
    norvan::test::WindowProbe(draft).tap(QStringLiteral("sessionChangedClose"));
    EXPECT_TRUE(closed);

    norvan::test::signIn(*store, QStringLiteral("owner"));
    TerminalAccess::instance().set(store->accessKey());
    EXPECT_TRUE(typed->isVisible());
    EXPECT_EQ(typed->text(), QStringLiteral("borrador")) << "kept while hidden";
    TerminalAccess::instance().set(QString());
}

TEST(AccessScopes, PermissionRefusalNamesThePermission) {
    norvan::test::TempDatabase db;
    auto store = PosStore::open(db.path());
    // Nobody is signed in, so both permissions are refused. The first has a label to show; the
    // second has none, and its own key appears in the text instead.
    EXPECT_EQ(accessDecision(*store, QStringLiteral("editCatalogue"), false).refusal,
              QStringLiteral("Tu sesión no permite «Editar carta». El contenido permanece oculto."));
    EXPECT_EQ(accessDecision(*store, QStringLiteral("sinEtiqueta"), false).refusal,
              QStringLiteral("Tu sesión no permite «sinEtiqueta». El contenido permanece oculto."));
    EXPECT_FALSE(accessDecision(*store, QStringLiteral("editCatalogue"), false).allowed);
}

namespace {

struct ScopeSession {
    // The default initializers below have already opened the store when this body runs, so the
    // employees can be added at once.
    ScopeSession() {
        auto& db = internal(*store).database();
        norvan::test::addEmployee(db, QStringLiteral("owner"), StaffRole::owner);
        norvan::test::addEmployee(db, QStringLiteral("m1"), StaffRole::manager);
    }
    // The key is cleared here and not at the end of each test, so that it happens even when a
    // failed ASSERT leaves the test early.
    ~ScopeSession() { TerminalAccess::instance().set(QString()); }
    // A null id means that nobody is signed in. The service flag is written on each call so that
    // an earlier true does not linger, and the key is published last, once both are in place.
    void as(const char* id, bool service = false) {
        if (id)
            norvan::test::signIn(*store, QString::fromLatin1(id));
        else
            store->setActor(std::nullopt);
        store->setServiceSession(service);
        TerminalAccess::instance().set(store->accessKey());
    }
    // An empty result means that the scope is not showing a refusal.
    QString refusal(const AccessScope& scope) const {
        const norvan::test::WindowProbe ui{scope};
        return ui.shown(QStringLiteral("accessRestricted")) ? ui.text(QStringLiteral("accessRestrictedText"))
                                                            : QString();
    }

    // Declared before the store, which opens its path and has to close before the database goes.
    norvan::test::TempDatabase db;
    std::unique_ptr<PosStore> store = PosStore::open(db.path());
};

} // namespace

TEST(AccessScopes, TheOwnersScreensNeedTheFullPinAndPermissionScreensCloseOnLock) {
    ScopeSession session;
    // The right person is signed in, but in a service session, and that does not count as the full
    // PIN.
    session.as("owner", true);
    AccessScope ownerOnly(*session.store, {}, true, false,
                          [](QWidget* parent) { return new QLabel(parent); });
    ownerOnly.show();
    EXPECT_EQ(session.refusal(ownerOnly),
              QStringLiteral(
                  "Esta pantalla necesita el PIN completo de la propiedad. El contenido permanece oculto."));
    // Without keepContent nothing is built while the scope refuses.
    EXPECT_EQ(ownerOnly.content(), nullptr);

    session.as("m1");
    AccessScope catalogue(*session.store, QStringLiteral("editCatalogue"), false, false,
                          [](QWidget* parent) { return new QLineEdit(parent); });
    catalogue.show();
    ASSERT_TRUE(catalogue.allowed());
    qobject_cast<QLineEdit*>(catalogue.content())->setText(QStringLiteral("Caña"));
    session.as(nullptr);
    EXPECT_EQ(session.refusal(catalogue),
              QStringLiteral("Tu sesión no permite «Editar carta». El contenido permanece oculto."));
    EXPECT_EQ(catalogue.content(), nullptr) << "not kept without keepContent";
    session.as("m1");
    // This is a new widget: the scope dropped the first one on lock and called its builder again,
    // so "Caña" is gone.
    EXPECT_EQ(qobject_cast<QLineEdit*>(catalogue.content())->text(), QString());
}

TEST(AccessScopes, KeptContentIsBuiltWhileRefusedAndKeepsWhatWasTyped) {
    ScopeSession session;
    session.as("m1");
    int built = 0;
    // The signed-in manager is refused by an owner's screen, yet the content is kept, so the
    // builder runs at once and its widget stays hidden and disabled.
    AccessScope scope(*session.store, {}, true, true, [&](QWidget* parent) {
        ++built;
        return new QLineEdit(parent);
    });
    scope.show();
    auto* typed = qobject_cast<QLineEdit*>(scope.content());
    ASSERT_NE(typed, nullptr) << "built at once, although refused";
    EXPECT_FALSE(typed->isVisible());
    EXPECT_FALSE(typed->isEnabled());
    EXPECT_FALSE(session.refusal(scope).isEmpty());
    typed->setText(QStringLiteral("pendiente"));

    session.as("owner");
    EXPECT_TRUE(scope.allowed());
    EXPECT_TRUE(typed->isVisible());
    EXPECT_TRUE(typed->isEnabled());
    EXPECT_EQ(session.refusal(scope), QString());
    EXPECT_EQ(typed->text(), QStringLiteral("pendiente"));
    // Text and count together show that the owner sees the very widget built during the refusal,
    // not a second one.
    EXPECT_EQ(built, 1);
}

// One change of session refused the guided start and the floor editor opened from it: one
// «Cerrar» closes the refused screens in a row, down to the first one the session may see.
TEST(AccessScopes, OneCloseTakesTheRefusedScreensUnderneath) {
    ScopeSession session;
    session.as("owner");
    Navigator navigator;
    navigator.setHome(new QWidget);
    navigator.resize(1024, 768);
    navigator.show();
    // Owner-only screens, and one a manager may see in the middle; each "Cerrar" closes its page.
    for (const char* name : {"setup", "catalogue", "printers", "floor"}) {
        auto* page = new QWidget;
        page->setObjectName(QString::fromLatin1(name));
        // The catalogue page alone asks for a permission the manager has; the other three need the
        // owner.
        const bool managers = QLatin1String(name) == QLatin1String("catalogue");
        (new QVBoxLayout(page))
            ->addWidget(new AccessScope(
                *session.store, managers ? QStringLiteral("editCatalogue") : QString(), !managers, false,
                [](QWidget* parent) { return new QLabel(parent); }, [page] { page->deleteLater(); }, page));
        // The last page pushed is on top, so the stack from below is setup, catalogue, printers,
        // floor.
        navigator.push(page, QString::fromLatin1(name));
    }
    // The page goes through deleteLater, so the pending deletions are run here before the caller
    // looks at the new top.
    const auto closeTop = [&] {
        norvan::test::WindowProbe ui(*navigator.top()->widget);
        ASSERT_TRUE(ui.shown(QStringLiteral("accessRestrictedClose")));
        ui.tap(QStringLiteral("accessRestrictedClose"));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    // The manager is refused floor, printers and setup. One close takes floor and printers and
    // stops at the catalogue, so setup stays underneath although it is refused too.
    session.as("m1");
    closeTop();
    EXPECT_EQ(navigator.top()->name, QStringLiteral("catalogue"))
        << "the closed screens end at one the manager may see";
    // With nobody signed in the catalogue is refused as well, so one close takes it and setup
    // together, down to the home screen.
    session.as(nullptr);
    closeTop();
    EXPECT_FALSE(navigator.aboveHome());
}
