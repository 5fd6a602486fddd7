/*
 * Checks when a page with unsaved edits may be left. A close request on the scripted navigator
 * reaches the guard, which lets the page go, refuses silently during a save, or asks a question
 * that the test answers by hand. The answer takes effect through queued events, so a test must run
 * the event loop before it looks at the result.
 */
#include "shared/service_ui/draft_exit_guard.h"
#include "shared/service_ui/scripted_service_host.h"
#include "support/eventually.h"

#include <QPointer>
#include <gmock/gmock.h>

using namespace norvan;

namespace {

// A page pushed as a route of its own with the guard inside it, as an access scope holds it.
class DraftExitGuardTest : public testing::Test {
protected:
    void SetUp() override {
        route = new QWidget;
        // The two lambdas read the fixture's flags at the moment the guard asks, so a test can
        // change dirty or saving at any point after this.
        guard = new DraftExitGuard(
            navigator, [this] { return dirty; }, [this] { return saving; },
            DraftExitGuard::unsavedEditsMessage, new QWidget, route);
        guard->guardRoute(route);
        navigator.push(route);
    }
    // Runs what the answer queued (the resumed question, the close after the frame).
    void settle() {
        // One pass may queue work for the next, such as a close that follows the resumed question,
        // so a single pass is not enough.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }
    bool closed() {
        // Qt holds back deleteLater until control returns to the event loop, so the deletion is
        // forced here. The QPointer then turns null if the page was really destroyed.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return route.isNull();
    }

    test::ScriptedServiceHost navigator;
    QPointer<QWidget> route;
    QPointer<DraftExitGuard> guard;
    bool dirty = false;
    bool saving = false;
};

} // namespace

TEST_F(DraftExitGuardTest, ACleanPageLeavesAtOnceAndASavingOneStaysSilently) {
    saving = true;
    EXPECT_FALSE(navigator.requestClose());
    EXPECT_TRUE(navigator.questions.isEmpty());
    saving = false;
    EXPECT_TRUE(navigator.requestClose());
    EXPECT_TRUE(closed());
    EXPECT_TRUE(navigator.questions.isEmpty());
}

TEST_F(DraftExitGuardTest, TwoQuickBacksAskOnceAndDiscardingLeaves) {
    dirty = true;
    EXPECT_FALSE(navigator.requestClose());
    // A second request while the question is open is refused too, but adds no second question.
    EXPECT_FALSE(navigator.requestClose());
    ASSERT_EQ(navigator.questions.size(), 1);
    // A reference into the list, so it is read in full before the answer below lets anything
    // change there.
    const ServiceQuestion& asked = navigator.questions.first();
    EXPECT_EQ(asked.title, QStringLiteral("Cambios sin guardar"));
    EXPECT_EQ(asked.text, DraftExitGuard::unsavedEditsMessage);
    EXPECT_EQ(asked.yesLabel, QStringLiteral("Descartar y salir"));
    EXPECT_EQ(asked.noLabel, QStringLiteral("Seguir editando"));
    EXPECT_TRUE(asked.safeNo) << "discarding is not the main answer";
    EXPECT_TRUE(guard->asking());
    navigator.answer(true);
    ASSERT_EVENTUALLY(closed());
    EXPECT_EQ(navigator.questions.size(), 1);
}

// The answer is weighed against the state at that moment, not the state when the question was
// asked. Agreeing to discard must not close a page that has begun to save or lies under another
// one.
TEST_F(DraftExitGuardTest, TheAnswerLeavesOnlyWhenNothingChangedMeanwhile) {
    struct Case {
        const char* name;
        bool discard;
        bool saveStarts;
        bool pageOver;
    };
    const Case cases[] = {
        {"keep editing", false, false, false},
        {"a save started", true, true, false},
        {"another page went over", true, false, true},
    };
    // All cases use the same page, so each must leave it open and the guard ready to ask again.
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        dirty = true;
        saving = false;
        ASSERT_FALSE(navigator.requestClose());
        ASSERT_TRUE(navigator.asking());
        QPointer<QWidget> over;
        if (item.pageOver) {
            over = new QWidget;
            navigator.push(over);
        }
        saving = item.saveStarts;
        navigator.answer(item.discard);
        settle();
        EXPECT_FALSE(closed());
        EXPECT_FALSE(guard->asking());
        EXPECT_FALSE(guard->leaving());
        if (over) {
            // Takes the upper page away, so that the guarded one is on top for the close requests
            // that follow.
            navigator.popPage();
        }
    }
    // The page, clean after its save, goes without a question.
    const qsizetype asked = navigator.questions.size();
    saving = false;
    dirty = false;
    EXPECT_TRUE(navigator.requestClose());
    EXPECT_TRUE(closed());
    EXPECT_EQ(navigator.questions.size(), asked);
}
