#include "presentation/window/terminal_feedback.h"

#include "support/eventually.h"
#include <QTest>
#include <gmock/gmock.h>

using namespace norvan;

TEST(TerminalFeedback, NoticeWaitsBehindTheSpinnerAndTheSameTextDoesNotRestart) {
    FeedbackState state;
    using Shown = FeedbackState::Shown;
    EXPECT_EQ(state.shown(), Shown::nothing);
    state.setBusy(true);
    state.setNotice(QStringLiteral("Guardado"), 300);
    EXPECT_EQ(state.shown(), Shown::busy);
    state.setBusy(false);
    EXPECT_EQ(state.shown(), Shown::notice);
    QTest::qWait(200);
    state.setNotice(QStringLiteral("Guardado"), 300); // same text: the first duration goes on
    ASSERT_EVENTUALLY_EQ_WITHIN(state.shown(), Shown::nothing, 250);
    state.setNotice(QStringLiteral("Otro aviso"), 300);
    EXPECT_EQ(state.shown(), Shown::notice);
}
