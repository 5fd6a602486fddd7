#include "app/self_test_host_channels.h"
#include "runner/terminal_host_window.h"
#include "services/self_test/native_smoke.h"
#include "support/await_task.h"
#include "support/eventually.h"
#include "support/private_bus.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextStream>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

using namespace norvan;

namespace {

// The real host window over a bus of the suite's own with the fake logind: one daemon for the
// suite, a window and a connection of its own for each case.
class HostOverPrivateBus : public testing::Test {
protected:
    static void SetUpTestSuite() {
        s_folder = std::make_unique<QTemporaryDir>();
        s_bus = std::make_unique<test::PrivateBus>(s_folder->path());
    }
    static void TearDownTestSuite() {
        s_bus.reset();
        s_folder.reset();
    }

    void SetUp() override {
        const QString missing = test::PrivateBus::unavailable();
        if (!missing.isEmpty())
            GTEST_SKIP() << missing.toStdString();
        ASSERT_TRUE(s_bus->failure().isEmpty()) << s_bus->failure().toStdString();
        // A case that failed while logind was away leaves it away.
        if (!s_bus->logindRunning()) {
            ASSERT_TRUE(s_bus->startLogind());
        }
    }
    void TearDown() override {
        m_windows.clear();
        for (const QString& name : std::as_const(m_connections))
            QDBusConnection::disconnectFromBus(name);
    }

    // A connection to the suite's bus, or, with `reachable` false, one to a socket nobody listens on.
    QDBusConnection connection(bool reachable) {
        const QString name = QStringLiteral("host-%1").arg(++s_connections);
        m_connections.append(name);
        if (reachable)
            return s_bus->connect(name);
        return QDBusConnection::connectToBus(
            QStringLiteral("unix:path=") + s_folder->filePath(QStringLiteral("nadie")), name);
    }

    TerminalHostWindow& openHost(const QDBusConnection& bus) {
        auto& window = *m_windows.emplace_back(std::make_unique<TerminalHostWindow>(true));
        window.setSystemBus(bus);
        EXPECT_TRUE(window.open([](HostChannels&, QWidget* parent) { return new QLabel(parent); }));
        return window;
    }

    static bool bothNotifications(TerminalHostWindow& window) {
        const QVariantMap state = window.host().stateMap();
        return state.value(QStringLiteral("displayNotification")).toBool() &&
               state.value(QStringLiteral("sessionNotification")).toBool();
    }

    static inline std::unique_ptr<QTemporaryDir> s_folder;
    static inline std::unique_ptr<test::PrivateBus> s_bus;
    static inline int s_connections = 0;
    std::vector<std::unique_ptr<TerminalHostWindow>> m_windows;
    QStringList m_connections;
};

// Going to sleep starts nothing (the unlock after it is the first recovery); waking starts one.
TEST_F(HostOverPrivateBus, UnlockAndWakingEachStartOneRecovery) {
    TerminalHostWindow& window = openHost(connection(true));
    ASSERT_EVENTUALLY(bothNotifications(window));
    QSignalSpy notices(&window.host(), &TerminalHost::hostCall);
    const auto reasons = [&notices] {
        QStringList reasons;
        for (const QList<QVariant>& notice : std::as_const(notices))
            reasons << notice.at(1).toString() + QLatin1Char(' ') +
                           notice.at(2).toMap().value(QStringLiteral("reason")).toString();
        return reasons;
    };
    const auto runs = [&window] {
        return window.host().stateMap().value(QStringLiteral("recoveryRequests")).toInt();
    };

    ASSERT_TRUE(s_bus->prepareForSleep(true) && s_bus->lock() && s_bus->unlock());
    ASSERT_EVENTUALLY(!notices.isEmpty());
    EXPECT_EQ(reasons(), QStringList{QStringLiteral("resume unlock")});
    EXPECT_EQ(runs(), 1);

    ASSERT_TRUE(s_bus->prepareForSleep(false));
    ASSERT_EVENTUALLY(notices.count() > 1);
    EXPECT_EQ(reasons(), (QStringList{QStringLiteral("resume unlock"), QStringLiteral("resume system")}));
    EXPECT_EQ(runs(), 2);
}

// The display notice follows logind's name: gone when it leaves the bus, back when it returns,
// also for a window that opened while it was away.
TEST_F(HostOverPrivateBus, TheWakeNoticeFollowsLogindOnTheBus) {
    const auto display = [](TerminalHostWindow& window) {
        return window.host().stateMap().value(QStringLiteral("displayNotification")).toBool();
    };
    TerminalHostWindow& before = openHost(connection(true));
    ASSERT_EVENTUALLY(display(before));
    s_bus->endLogind();
    ASSERT_EVENTUALLY(!display(before));
    TerminalHostWindow& meanwhile = openHost(connection(true));
    ASSERT_TRUE(s_bus->startLogind());
    ASSERT_EVENTUALLY(display(before) && display(meanwhile));
}

// The self-test's host checks, through the channels it uses, on the real window: all true but
// power throttling, which Linux has nothing to switch off for; without a bus both notices are
// false, at once and for good.
TEST_F(HostOverPrivateBus, TheSelfTestsHostChecksPassButPowerThrottling) {
    for (const bool reachable : {true, false}) {
        SCOPED_TRACE(reachable ? "logind on the bus" : "no bus");
        TerminalHostWindow& window = openHost(connection(reachable));
        if (reachable) {
            ASSERT_EVENTUALLY(bothNotifications(window));
        } else {
            EXPECT_FALSE(window.host().stateMap().value(QStringLiteral("displayNotification")).toBool());
        }

        SelfTestHostChannels channels(window.host());
        QString text;
        QTextStream output(&text);
        NativeSmokeOptions options{{{QStringLiteral("vantela-1"), QByteArray(32, 'k')}}, {}, &output};
        test::awaitTask(nativeSmoke(std::nullopt, channels, std::move(options)));
        const SelfTestReport line = SelfTestReport::parse(text.toStdString());
        for (const char* key : {"touchKeyboardGuard", "fullscreenWindow", "windowModeToggle",
                                "windowCloseProtected", "windowsStoragePlugin"})
            EXPECT_EQ(line.value(key, false), true) << key;
        EXPECT_EQ(line.value("windowWakeRecovery", !reachable), reachable);
        EXPECT_EQ(line.value("sessionUnlockRecovery", !reachable), reachable);
        EXPECT_EQ(line.value("powerThrottlingOff", true), false);
        EXPECT_FALSE(line.contains("errorType")) << text.toStdString();
    }
}

} // namespace
