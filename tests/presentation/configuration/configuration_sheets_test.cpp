/*
 * Saves the employee sheet with no name, checks that a refusal appears, then types a name and
 * checks that the refusal hides. The sheet runs as a task over a shown navigator, so the test
 * drives it by clicks and collects the task's result last.
 */
#include "presentation/configuration/configuration_sheets.h"

#include "presentation/input/terminal_flag.h"
#include "presentation/shell/navigator.h"
#include "presentation/shell/terminal_access.h"
#include "support/await_task.h"
#include "support/window_probe.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gmock/gmock.h>

using namespace norvan;

// A refused name speaks of the text it saw: typing the name takes the sentence away.
TEST(SetupEmployeeSheet, TheNameRefusalGoesOnceTheNameIsTyped) {
    TerminalAccess::instance().set(QStringLiteral("session-a"));
    terminalUsesPhysicalKeyboard().set(false);
    Navigator navigator;
    navigator.setHome(new QWidget);
    navigator.resize(1024, 768);
    navigator.show();
    auto answer = showSetupEmployee(&navigator);
    test::WindowProbe ui(navigator);
    ui.click(QStringLiteral("wizard-employee-save"));
    auto* refusal = ui.find<QLabel>(QStringLiteral("wizard-employee-name-error"));
    ASSERT_TRUE(refusal);
    EXPECT_TRUE(refusal->isVisible());
    EXPECT_EQ(refusal->text(), QStringLiteral("Escribe el nombre."));
    QTest::keyClicks(ui.find<QLineEdit>(QStringLiteral("wizard-employee-name")), QStringLiteral("Lola"));
    EXPECT_FALSE(refusal->isVisible());
    // Cancelling is what lets the task finish, so the click has to come before the await; the
    // result is then an empty optional.
    ui.click(QStringLiteral("wizard-employee-cancel"));
    EXPECT_FALSE(test::awaitTask(std::move(answer)).has_value());
}
