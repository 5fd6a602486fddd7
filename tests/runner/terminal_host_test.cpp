/*
 * Drives TerminalHost through its two channels and its native event entry points, with a fake
 * window that counts what the host asks of it. A close goes from closeRequested to a queued
 * requestClose notice and is carried out only by a later close call. A recovery is posted to the
 * window first and takes effect when carryOutRecovery runs, which the cases call themselves.
 * Notices are queued, so events must be processed before they can be seen.
 */
#include "runner/host_window_control.h"
#include "runner/terminal_host.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace norvan;

namespace {

const QString window = QString::fromLatin1(terminalWindowChannel);
const QString keyboard = QString::fromLatin1(terminalKeyboardChannel);

class FakeWindow final : public HostWindowControl {
public:
    // The host is built with a reference to this window, so the pointer back can only be set
    // afterwards, in the fixture's constructor.
    TerminalHost* host = nullptr;
    bool fullscreenWorks = true;
    bool postWorks = true;
    int minimised = 0;
    int recoveriesPosted = 0;
    int closesConfirmed = 0;
    int redraws = 0;
    // The lambda runs once for each object, so every fake starts alive with the other facts at
    // their defaults.
    WindowFacts state = [] {
        WindowFacts facts;
        facts.alive = true;
        return facts;
    }();

    bool applyFullscreen(bool on) override {
        // Failure leaves the facts untouched, as a window that refused the change would.
        if (!fullscreenWorks)
            return false;
        state.borderless = state.coversMonitor = on;
        return true;
    }
    void minimize() override { ++minimised; }
    // Leads straight back into the host, so a close asked for by the application meets the same
    // guard as one from the window.
    void deliverCloseRequest() override { host->closeRequested(); }
    bool postRecovery() override {
        // Counted before the result is known, so the number is of attempts, including those that
        // fail.
        ++recoveriesPosted;
        return postWorks;
    }
    void postCloseConfirmed() override { ++closesConfirmed; }
    void redraw() override { ++redraws; }
    WindowFacts facts() const override { return state; }
};

class TerminalHostTest : public testing::Test {
protected:
    // Attaching is part of the setup because a detached host answers its channel calls with
    // NotImplemented.
    TerminalHostTest() {
        fake.host = &host;
        host.attach();
    }

    ChannelReply callWindow(const char* method) { return host.call(window, QString::fromLatin1(method)); }
    QVariantMap state() { return host.call(window, QStringLiteral("getState")).value.toMap(); }

    // The host's notices, once the event loop has delivered them.
    QStringList delivered() {
        // The notices arrive through the event loop; without this the list would still be empty.
        QCoreApplication::processEvents();
        QStringList methods;
        for (const QList<QVariant>& notice : std::as_const(notices)) {
            EXPECT_EQ(notice.at(0).toString(), window);
            methods << notice.at(1).toString();
        }
        // Emptied so that the next call returns only the notices that came after this one.
        notices.clear();
        return methods;
    }

    qint64 now = 5'000;
    FakeWindow fake;
    // The host refers to the fake and the spy to the host, so these members must keep their order.
    TerminalHost host{fake, [this] { return now; }};
    QSignalSpy notices{&host, &TerminalHost::hostCall};
};

// Pins the complete set of keys, so adding or renaming one fails here. The order is the map's
// alphabetical one.
TEST_F(TerminalHostTest, StateMapHasExactlyItsTwelveKeysAtStart) {
    const QVariantMap map = state();
    EXPECT_EQ(map.keys(), (QStringList{"alive", "blockedCloses", "borderless", "closeGuard", "closePending",
                                       "closeReady", "coversMonitor", "displayNotification", "fullscreen",
                                       "powerThrottlingOff", "recoveryRequests", "sessionNotification"}));
    EXPECT_TRUE(map["closeGuard"].toBool());
    EXPECT_FALSE(map["closeReady"].toBool());
    EXPECT_FALSE(map["closePending"].toBool());
    EXPECT_EQ(map["blockedCloses"].typeId(), QMetaType::Int);
    EXPECT_EQ(map["blockedCloses"].toInt(), 0);
}

// Case and trailing spaces matter, and each method belongs to one channel: keyboardGuard is
// unknown on the window channel, and getState on the keyboard channel.
TEST_F(TerminalHostTest, MethodNamesMatchExactlyOrAreNotImplemented) {
    for (const char* method : {"GetState", "getstate", "getState ", "keyboardGuard", "resume", ""})
        EXPECT_EQ(callWindow(method).status, ChannelReply::Status::NotImplemented) << method;
    EXPECT_EQ(host.call(keyboard, QStringLiteral("getState")).status, ChannelReply::Status::NotImplemented);
    EXPECT_EQ(host.call(QStringLiteral("norvan/other"), QStringLiteral("getState")).status,
              ChannelReply::Status::NotImplemented);
}

// The host is fresh, so no close is pending and ready was not called. Both refusals must leave the
// window and the pending state untouched.
TEST_F(TerminalHostTest, RefusalsCarryTheirCodesAndSentences) {
    struct Case {
        const char* method;
        const char* code;
        const char* message;
    };
    const Case cases[] = {
        {"close", "confirmation", "Falta la confirmación de salida."},
        {"beginUpdateClose", "not-ready", "Norvan todavía no está preparada para salir."},
    };
    for (const Case& c : cases) {
        const ChannelReply reply = callWindow(c.method);
        EXPECT_EQ(reply.status, ChannelReply::Status::Error) << c.method;
        EXPECT_EQ(reply.errorCode, QString::fromUtf8(c.code));
        EXPECT_EQ(reply.errorMessage, QString::fromUtf8(c.message));
    }
    EXPECT_EQ(fake.closesConfirmed, 0);
    EXPECT_FALSE(state()["closePending"].toBool());
}

// Before ready the application is not asked at all, so these closes must not become pending
// either; a pending one would hold back the first real request.
TEST_F(TerminalHostTest, ClosesBeforeReadyAreOnlyCounted) {
    for (int i = 0; i < 3; ++i)
        host.closeRequested();
    EXPECT_TRUE(delivered().isEmpty());
    EXPECT_EQ(state()["blockedCloses"].toInt(), 3);
    EXPECT_FALSE(state()["closePending"].toBool());
}

// Each close raises the counter, but only the one that finds nothing pending sends a notice: three
// closes give blockedCloses 3 and a single requestClose.
TEST_F(TerminalHostTest, ThreeClosesAfterReadyAskTheApplicationOnceAndNeverInsideTheCall) {
    EXPECT_TRUE(callWindow("ready").value.toMap()["closeReady"].toBool());
    for (int i = 0; i < 3; ++i)
        host.closeRequested();
    EXPECT_EQ(notices.count(), 0); // queued: nothing reached the application yet
    EXPECT_EQ(delivered(), QStringList{"requestClose"});
    EXPECT_EQ(state()["blockedCloses"].toInt(), 3);
    EXPECT_TRUE(state()["closePending"].toBool());

    // After a refusal the next close asks again.
    EXPECT_TRUE(callWindow("cancelClose").isSuccess());
    host.closeRequested();
    EXPECT_EQ(delivered(), QStringList{"requestClose"});
}

TEST_F(TerminalHostTest, RequestCloseFromTheApplicationRunsTheSameGuard) {
    callWindow("ready");
    EXPECT_TRUE(callWindow("requestClose").isSuccess());
    EXPECT_TRUE(callWindow("requestClose").isSuccess());
    EXPECT_EQ(delivered(), QStringList{"requestClose"});
    // Both requests were counted although only the first produced a notice.
    EXPECT_EQ(state()["blockedCloses"].toInt(), 2);

    // Accepted because the request above is still pending; on a fresh host the same call is
    // refused.
    EXPECT_TRUE(callWindow("close").isSuccess());
    EXPECT_EQ(fake.closesConfirmed, 1);
}

// beginUpdateClose makes the close pending by itself, without asking the application, and that is
// what later allows close.
TEST_F(TerminalHostTest, UpdateCloseNeedsReadyAndAPendingClose) {
    callWindow("ready");
    EXPECT_TRUE(callWindow("beginUpdateClose").isSuccess());
    host.closeRequested(); // only counted while the update close is pending
    EXPECT_TRUE(delivered().isEmpty());

    EXPECT_TRUE(callWindow("cancelClose").isSuccess());
    // Cancelling withdraws the permission, so close is refused until another close has begun.
    EXPECT_EQ(callWindow("close").errorCode, QStringLiteral("confirmation"));
    EXPECT_EQ(fake.closesConfirmed, 0);

    callWindow("beginUpdateClose");
    EXPECT_TRUE(callWindow("close").isSuccess());
    EXPECT_EQ(fake.closesConfirmed, 1);
}

TEST_F(TerminalHostTest, ToggleFullscreenAnswersTheNewStateOrTheWindowError) {
    // Sets a known starting point, so the two toggles below go to windowed and back.
    ASSERT_TRUE(host.setFullscreen(true));
    QVariantMap map = callWindow("toggleFullscreen").value.toMap();
    EXPECT_FALSE(map["fullscreen"].toBool());
    EXPECT_FALSE(map["borderless"].toBool());
    map = callWindow("toggleFullscreen").value.toMap();
    EXPECT_TRUE(map["fullscreen"].toBool());
    EXPECT_TRUE(map["coversMonitor"].toBool());
    EXPECT_TRUE(map["borderless"].toBool());

    fake.fullscreenWorks = false;
    const ChannelReply refused = callWindow("toggleFullscreen");
    EXPECT_EQ(refused.errorCode, QStringLiteral("window"));
    EXPECT_EQ(refused.errorMessage, QStringLiteral("No se pudo cambiar la ventana."));
    // A refused toggle must not change the reported state: it was fullscreen before and still is.
    EXPECT_TRUE(state()["fullscreen"].toBool());
}

// The second redraw finds a recovery already posted and joins it, so there is one post, one
// repaint and one resume notice.
TEST_F(TerminalHostTest, RedrawTwiceGivesOneDiagnosticResume) {
    EXPECT_TRUE(callWindow("redraw").isSuccess());
    now += 7;
    EXPECT_TRUE(callWindow("redraw").isSuccess());
    EXPECT_EQ(fake.recoveriesPosted, 1);

    host.carryOutRecovery();
    EXPECT_EQ(fake.redraws, 1);
    EXPECT_EQ(delivered(), QStringList{"resume"});
    EXPECT_EQ(state()["recoveryRequests"].toInt(), 1);
}

TEST_F(TerminalHostTest, ResumeReportsTheFirstReasonAndTheLockOnce) {
    // A spy of its own, separate from the fixture's, whose last entry is taken after each recovery
    // to read the notice's map.
    QSignalSpy spy(&host, &TerminalHost::hostCall);
    const auto lastResume = [&] {
        QCoreApplication::processEvents();
        return spy.takeLast().at(2).toMap();
    };

    host.systemResumed();
    host.displayStatusReported(0); // first report: recorded only
    host.displayStatusReported(1); // screen back, absorbed by the pending "system"
    EXPECT_EQ(fake.recoveriesPosted, 1);
    host.carryOutRecovery();
    EXPECT_EQ(lastResume()["reason"].toString(), QStringLiteral("system"));

    host.sessionLocked();
    now += 30'000;
    // Reconnecting both ends the lock and requests the recovery. The lock lasted 30,000 ms, and
    // the 3 ms added next are the time from the request to its execution.
    host.sessionReconnected();
    now += 3;
    host.carryOutRecovery();
    QVariantMap resume = lastResume();
    EXPECT_EQ(resume["reason"].toString(), QStringLiteral("unlock"));
    EXPECT_EQ(resume["lockedMs"].toLongLong(), 30'000);
    EXPECT_EQ(resume["nativeMs"].toLongLong(), 3);

    callWindow("redraw");
    host.carryOutRecovery();
    resume = lastResume();
    EXPECT_EQ(resume["reason"].toString(), QStringLiteral("diagnostic"));
    // The lock was already reported by the unlock notice, so it must not appear again here.
    EXPECT_EQ(resume["lockedMs"].toLongLong(), 0);
    EXPECT_EQ(state()["recoveryRequests"].toInt(), 3);
}

// Two attempts are counted, but the failed one leaves nothing pending. The later trigger therefore
// posts its own recovery, and the notice says "unlock" instead of the dropped "system".
TEST_F(TerminalHostTest, RecoveryThatCannotBePostedIsDroppedUntilTheNextTrigger) {
    fake.postWorks = false;
    host.systemResumed();
    fake.postWorks = true;
    host.sessionReconnected();
    EXPECT_EQ(fake.recoveriesPosted, 2);
    host.carryOutRecovery();
    QCoreApplication::processEvents();
    EXPECT_EQ(notices.takeLast().at(2).toMap()["reason"].toString(), QStringLiteral("unlock"));
}

// Detaching outweighs the earlier ready: channel calls go unanswered, a close sends no notice and
// a resume posts nothing to the window.
TEST_F(TerminalHostTest, DetachedHostAnswersNothingAndRecoversNothing) {
    callWindow("ready");
    host.detach();
    EXPECT_EQ(callWindow("getState").status, ChannelReply::Status::NotImplemented);
    host.closeRequested();
    host.systemResumed();
    EXPECT_EQ(fake.recoveriesPosted, 0);
    EXPECT_TRUE(delivered().isEmpty());
}

TEST_F(TerminalHostTest, KeyboardGuardAnswersActiveAndCaret) {
    // Only this fact is set, so the answer must take "active" from the window's facts while
    // systemCaret keeps its default of false.
    fake.state.keyboardGuardActive = true;
    QVariantMap answer = host.call(keyboard, QStringLiteral("keyboardGuard")).value.toMap();
    EXPECT_EQ(answer.keys(), (QStringList{"active", "systemCaret"}));
    EXPECT_TRUE(answer["active"].toBool());
    EXPECT_FALSE(answer["systemCaret"].toBool());
}

} // namespace
