#include "presentation/main/section_navigation.h"
#include "presentation/staff/staff_panel.h"

#include "presentation/main/signed_in_state.h"
#include "support/eventually.h"
#include "support/window_probe.h"

#include <QAbstractButton>
#include <QHash>
#include <QLabel>
#include <QPushButton>

using namespace norvan;

namespace {

using StaffPanelTest = test::SignedInState;

QAbstractButton* staffControl(QWidget& panel, const char* id) {
    return test::WindowProbe(panel).find<QAbstractButton>(QString::fromLatin1(id));
}

} // namespace

TEST_F(StaffPanelTest, TheOwnerEditsRulesOthersOnlyClockAndANewSessionGetsTheNotice) {
    StaffOperations(*store).setEmployeeActive(managerId, false);
    StaffPanel panel(*store, prompts, TerminalAccess::instance().value());
    panel.resize(panel.sizeHint());
    panel.show();
    const test::WindowProbe ui(panel);
    staffControl(panel, "staff-tab-permissions")->click();
    // Every employee has a button, an inactive one too.
    for (const QString& id : {owner.id, managerId, waiterId}) {
        QAbstractButton* person = ui.find<QAbstractButton>(QStringLiteral("staff-person-") + id);
        ASSERT_TRUE(person);
        ASSERT_EVENTUALLY(person->isVisible());
    }
    QAbstractButton* permissions = staffControl(panel, "staff-tab-permissions");
    ASSERT_TRUE(permissions);
    EXPECT_TRUE(permissions->isVisible());
    permissions->click();
    EXPECT_EQ(panel.model().tab(), StaffTab::permissions);
    staffControl(panel, "staff-role-manager")->click();
    staffControl(panel, "staff-perm-refund")->click();
    EXPECT_EQ(panel.model().permissionsHeading(), QStringLiteral("Configuración del rol Encargado"));
    EXPECT_EQ(panel.model().permissionState(QStringLiteral("refund")),
              QStringLiteral("Requiere autorización"));
    EXPECT_EQ(staffControl(panel, "staff-perm-refund")->accessibleDescription(),
              QStringLiteral("Requiere autorización"));
    staffControl(panel, (QStringLiteral("staff-person-") + waiterId).toLatin1().constData())->click();
    EXPECT_TRUE(ui.find(QStringLiteral("staff-alias"))->isVisible());

    signInAs(waiterId);
    const QWidget* notice = ui.find(QStringLiteral("sessionChanged"));
    ASSERT_TRUE(notice);
    EXPECT_TRUE(notice->isVisible());

    StaffPanel own(*store, prompts, TerminalAccess::instance().value());
    own.show();
    EXPECT_FALSE(staffControl(own, "staff-tab-permissions")->isVisible());
    EXPECT_FALSE(own.model().ownerSignedIn());
}

TEST_F(StaffPanelTest, FicharOpensThePanelAndTheScreenReloadsAfter) {
    QStringList opened;
    state->wiring().sheetOpener = [&opened](Sheet* sheet) -> QCoro::Task<QVariant> {
        opened << sheet->objectName();
        delete sheet;
        co_return QVariant();
    };
    test::awaitTask(state->navigation().openTerminalSection(QStringLiteral("Fichar")));
    EXPECT_EQ(opened, QStringList{QStringLiteral("staff-panel")});
    EXPECT_TRUE(snacks.isEmpty()) << snacks.join(QLatin1Char('\n')).toStdString();
}
