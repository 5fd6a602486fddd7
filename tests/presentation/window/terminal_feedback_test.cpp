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

// «Cambios guardados.» after a second save showed nothing once the first one's had gone.
TEST(TerminalFeedback, TheSameWordsGivenAgainShowAgainOnceGone) {
    FeedbackState state;
    using Shown = FeedbackState::Shown;
    state.setNotice(QStringLiteral("Cambios guardados."), 100, 1);
    ASSERT_EVENTUALLY_EQ_WITHIN(state.shown(), Shown::nothing, 1000);
    state.setNotice(QStringLiteral("Cambios guardados."), 100, 1); // a redraw: not given again
    EXPECT_EQ(state.shown(), Shown::nothing);
    state.setNotice(QStringLiteral("Cambios guardados."), 1000, 2);
    EXPECT_EQ(state.shown(), Shown::notice);
    // A third save while the second shows: its own whole duration.
    QTest::qWait(700);
    state.setNotice(QStringLiteral("Cambios guardados."), 1000, 3);
    QTest::qWait(500);
    EXPECT_EQ(state.shown(), Shown::notice);
}
