/*
 * Tests the configuration section as a widget on top of a signed-in state: which hub or notice it
 * shows as the session changes, and which page an entry leads to. Pages leave through the
 * pageOpener in the state's wiring, which two tests replace with a coroutine that inspects the
 * page and deletes it. That way no window has to be shown.
 */
#include "presentation/configuration/configuration_actions.h"
#include "presentation/configuration/configuration_section.h"
#include "presentation/configuration/permissions_page.h"
#include "presentation/main/signed_in_state.h"
#include "support/window_probe.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>

using namespace norvan;

namespace {

using ConfigurationSectionTest = test::SignedInState;

} // namespace

TEST_F(ConfigurationSectionTest, ANewSessionGetsAFreshHubAndAWaiterTheNotice) {
    ConfigurationSection section(*state);
    // The pointer is followed only while the owner is signed in. After the change of session just
    // its address is compared, since the old hub may be gone.
    ConfigurationHub* first = section.hub();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->model().selectedGroup(), QStringLiteral("Negocio"));
    // The open page serves as a mark: it has to survive a reload, and the manager's new hub must
    // start without it.
    test::awaitTask(first->model().open(QStringLiteral("cutoff")));
    ASSERT_TRUE(first->model().openEntry());
    // A redraw under the same session keeps the open page.
    reload();
    EXPECT_EQ(section.hub(), first);
    EXPECT_TRUE(section.hub()->model().openEntry());

    signInAs(managerId);
    ASSERT_TRUE(section.hub());
    EXPECT_NE(section.hub(), first);
    EXPECT_FALSE(section.hub()->model().openEntry());
    EXPECT_NE(section.hub()->model().selectedGroup(), QStringLiteral("Negocio"));
    // The manager still sees the entry, but locked, which is why the hub did not start on
    // "Negocio".
    for (const ConfigurationEntry& entry : section.hub()->model().entries()) {
        if (entry.id == QStringLiteral("business")) {
            EXPECT_TRUE(entry.locked);
        }
    }

    signInAs(waiterId);
    // A waiter gets no hub at all, so callers of hub() must expect null; the notice label takes
    // its place.
    EXPECT_FALSE(section.hub());
    const QLabel* notice =
        test::WindowProbe(section).find<QLabel>(QStringLiteral("configuration-not-manager"));
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->text(), QStringLiteral("Entra en Administración para configurar el TPV."));
}

TEST_F(ConfigurationSectionTest, TheTariffsEntryOpensItsPage) {
    QStringList opened;
    // The replacement owns the page it receives and deletes it. If the expected inner widget is
    // not found, the outer name is recorded, so a failure shows what was opened instead.
    state->wiring().pageOpener = [&opened](QWidget* page) -> QCoro::Task<void> {
        const QWidget* inner = test::WindowProbe(*page).find(QStringLiteral("tariffs-page"));
        opened << (inner ? inner->objectName() : page->objectName());
        delete page;
        co_return;
    };
    ConfigurationSection section(*state);
    ASSERT_TRUE(section.hub());
    test::awaitTask(section.hub()->model().open(QStringLiteral("tariffs")));
    EXPECT_EQ(opened, QStringList{QStringLiteral("tariffs-page")});
    EXPECT_TRUE(snacks.isEmpty()) << snacks.join(QLatin1Char('\n')).toStdString();
}

TEST_F(ConfigurationSectionTest, ThePermissionsEntryOpensItsPageAndItsEditsGuardTheClose) {
    QStringList opened;
    bool refusedClose = false;
    state->wiring().pageOpener = [&](QWidget* page) -> QCoro::Task<void> {
        auto* permissions = test::WindowProbe(*page).find<PermissionsPage>();
        opened << (permissions ? permissions->objectName() : page->objectName());
        if (permissions) {
            // Changing a permission without saving gives the page something to lose, which is what
            // makes it refuse to close.
            permissions->model().setRolePermission(StaffRole::waiter, QStringLiteral("refund"), true);
            QCloseEvent close;
            // sendEvent delivers at once, so the event can live on the stack and its accepted flag
            // is final on return. The close is refused first, and the question is answered only
            // afterwards.
            QCoreApplication::sendEvent(page, &close);
            refusedClose = !close.isAccepted();
            // Answered before the page is deleted, so that no question is left waiting on a page
            // that is gone.
            prompts.answer(false); // "Seguir revisando"
        }
        delete page;
        co_return;
    };
    test::awaitTask(openPermissions(*state));
    EXPECT_EQ(opened, QStringList{QStringLiteral("permissions-page")});
    EXPECT_TRUE(refusedClose);
    ASSERT_FALSE(prompts.asked().isEmpty());
    EXPECT_EQ(prompts.asked().last().title, QStringLiteral("Hay permisos sin guardar"));
}
