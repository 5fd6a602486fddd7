#include "data/handheld/pda_operations.h"
#include "presentation/main/handheld_service.h"
#include "presentation/main/notes_inbox.h"
#include "presentation/main/platform_service.h"
#include "presentation/main/signed_in_state.h"
#include "presentation/main/terminal_services.h"
#include "presentation/shell/pos_app_notifiers.h"
#include "services/handheld/pda_server.h"
#include "services/platform/platform_controller.h"
#include "support/eventually.h"
#include "support/manual_timers.h"

namespace norvan::test {
namespace {

// The terminal's services on a linked store: controllers counted, the handheld server on loopback.
class TerminalServicesTest : public SignedInState {
protected:
    void SetUp() override {
        SignedInState::SetUp();
        state->wiring().timers = &timers;
        store->setSetting(QStringLiteral("platform.establishmentId"), QStringLiteral("e1"));
        services().platform().setFactory(
            [this](PosStore& on, std::function<bool()> apply, std::function<void()> changed) {
                ++controllers;
                return PlatformController::forStore(on, std::move(apply), std::move(changed),
                                                    temp.filePath(QStringLiteral("identidad")));
            });
    }
    TerminalServices& services() { return state->services(); }
    PdaServer& server() { return services().handheld().server(); }
    PlatformController* controller() { return services().platform().controller(); }

    ManualTimers timers;
    int controllers = 0;
};

TEST_F(TerminalServicesTest, TheServerTheControllerAndTheInboxStopAndStartTogether) {
    // The exit's stop, then the restore's that keeps the watch: each undone by one `startAll`.
    for (const bool restore : {false, true}) {
        SCOPED_TRACE(restore ? "restore" : "exit");
        if (!restore) {
            services().start();
            ASSERT_EVENTUALLY(controller() != nullptr);
            awaitTask(server().start(QStringLiteral("127.0.0.1"), 0, true));
        }
        const int port = server().port();
        PlatformController* first = controller();
        ASSERT_TRUE(services().notes().refreshing());

        if (restore)
            awaitTask(state->terminalExit().stopForRestore(false));
        else
            awaitTask(services().stopAll());
        EXPECT_FALSE(server().running());
        EXPECT_TRUE(first->stopped());
        EXPECT_FALSE(services().notes().refreshing());

        services().startAll();
        ASSERT_EVENTUALLY(server().running());
        EXPECT_EQ(server().port(), port);
        EXPECT_TRUE(PosAppNotifiers::instance().serverRunning());
        ASSERT_EVENTUALLY(controller() != first && controller() != nullptr);
        EXPECT_FALSE(controller()->stopped());
        EXPECT_TRUE(first->stopped()) << "a stopped controller never starts again";
        EXPECT_TRUE(services().notes().refreshing());
    }
    EXPECT_EQ(controllers, 3);

    // A restore refused before anything stopped resumes too: a server stopped by hand stays off,
    // its saved automatic start not armed again. The store keeps only a private address; one not on
    // this computer would only fail to bind, and the server never connects anywhere.
    PdaOperations(*store).savePdaStartup(QStringLiteral("192.168.254.253"), true, 8787);
    awaitTask(server().stopAndDrain());
    PlatformController* running = controller();
    services().startAll();
    QTest::qWait(50);
    EXPECT_FALSE(server().running());
    EXPECT_FALSE(server().automaticStartupArmed());
    EXPECT_EQ(controller(), running);
    PosAppNotifiers::instance().setServerRunning(false);
}

} // namespace
} // namespace norvan::test
