#include "presentation/window/navigator_service_host.h"

#include "presentation/prompts/sheet_driver.h"
#include "shared/service_ui/draft_exit_guard.h"
#include "support/eventually.h"

#include <QPushButton>

using namespace norvan;

// «Cambios sin guardar» once showed «Descartar y salir» as the main button while the focus lay
// on «Seguir editando»: Enter and the eye pointed at different answers.
TEST(NavigatorServiceHost, AnUnsavedPagesQuestionMakesKeepingTheMainAnswer) {
    test::SheetDriver screen;
    NavigatorServiceHost host(screen.prompts);
    auto* page = new QWidget;
    auto* guard = new DraftExitGuard(
        host, [] { return true; }, [] { return false; }, DraftExitGuard::unsavedEditsMessage, new QWidget,
        page);
    guard->guardRoute(page);
    screen.navigator.push(page, QStringLiteral("editor"));

    EXPECT_FALSE(screen.navigator.requestClose());
    ASSERT_EVENTUALLY(screen.find(QStringLiteral("promptNo")) != nullptr);
    auto* keep = screen.find<QPushButton>(QStringLiteral("promptNo"));
    auto* discard = screen.find<QPushButton>(QStringLiteral("promptYes"));
    ASSERT_TRUE(keep && discard);
    EXPECT_EQ(keep->text(), QStringLiteral("Seguir editando"));
    EXPECT_EQ(discard->text(), QStringLiteral("Descartar y salir"));
    EXPECT_TRUE(keep->property("filled").toBool());
    EXPECT_TRUE(keep->isDefault());
    ASSERT_EVENTUALLY(keep->hasFocus());
    EXPECT_FALSE(discard->property("filled").toBool());
    EXPECT_FALSE(discard->isDefault());

    // Enter keeps the page.
    QTest::keyClick(keep, Qt::Key_Return);
    ASSERT_EVENTUALLY(screen.navigator.sheetCount() == 0);
    EXPECT_EQ(screen.navigator.top()->widget, page);
}
