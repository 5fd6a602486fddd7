#include "presentation/cash/cash_amount_entry.h"

#include "presentation/shell/terminal_access.h"
#include "support/window_probe.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gmock/gmock.h>

using namespace norvan;

// The terminal locks while a Z count is being typed; another employee signs in before anyone
// returns to it. The count must not reach the store under the new session.
TEST(CashAmountEntryTest, ALockDuringTheCountHidesItAndAnotherSessionCannotSubmitIt) {
    TerminalAccess::instance().set(QStringLiteral("session-a"));
    CashAmountRequest request;
    request.title = QStringLiteral("Efectivo contado · cierre Z");
    request.acceptLabel = QStringLiteral("Cerrar Z");
    CashAmountEntry entry(request, {});
    entry.show();
    const test::WindowProbe ui(entry);
    entry.press(QStringLiteral("5"));
    entry.press(QStringLiteral("0"));

    TerminalAccess::instance().set(QString());
    auto* close = ui.find<QPushButton>(QStringLiteral("sessionChangedClose"));
    ASSERT_NE(close, nullptr);
    EXPECT_TRUE(close->isVisible());
    EXPECT_FALSE(ui.find<QLabel>(QStringLiteral("cash-amount-value"))->isVisible());

    TerminalAccess::instance().set(QStringLiteral("session-b"));
    entry.submit();
    QTest::keyClick(&entry, Qt::Key_Return);
    EXPECT_FALSE(entry.answered());
    QTest::mouseClick(close, Qt::LeftButton);
    ASSERT_TRUE(entry.answered());
    EXPECT_FALSE(entry.result().result().isValid());
    TerminalAccess::instance().set(QString());
}
