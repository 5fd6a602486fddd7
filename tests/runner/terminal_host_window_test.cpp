/*
 * Drives the full-screen window that hosts the terminal, mostly through the string-named channel
 * calls that its content would make. The fixture puts a plain label in the window, so that full
 * screen, close requests and redraws are checked without a store. The last two tests start the
 * real application behind the host and follow one path: wait for closeReady, ask to close, answer
 * the prompt, see the content destroyed. Notices and teardown pass through the event loop, so the
 * tests pump events or poll before they judge the outcome.
 */
#include "app/app_entry.h"
#include "data/store/pos_store.h"
#include "presentation/main/pos_app.h"
#include "runner/keyboard_guard.h"
#include "runner/terminal_host_window.h"
#include "support/eventually.h"
#include "support/window_probe.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace norvan;

namespace {

const QString window = QString::fromLatin1(terminalWindowChannel);
const QString keyboard = QString::fromLatin1(terminalKeyboardChannel);

class TerminalHostWindowTest : public testing::Test {
protected:
    // The label is built under the parent that the host hands over, and the pointer kept here only
    // watches it. The result is false when the host could not open.
    bool openWithLabel() {
        return host.open([this](HostChannels&, QWidget* parent) {
            content = new QLabel(QStringLiteral("contenido"), parent);
            return content.data();
        });
    }
    ChannelReply call(const char* method) { return host.host().call(window, QString::fromLatin1(method)); }
    // A reply without a map becomes an empty map here, whose missing keys read as false and 0. The
    // expectations of true are therefore the ones that prove an answer came.
    QVariantMap state() { return call("getState").value.toMap(); }

    // Must stay above the spy, whose initializer already connects to this host; in the reverse
    // order of destruction the spy then goes first.
    TerminalHostWindow host{true};
    // Turns null by itself when the widget is deleted, which lets a test tell destroyed content
    // from content that is merely hidden.
    QPointer<QWidget> content;
    QSignalSpy notices{&host.host(), &TerminalHost::hostCall};
};

TEST_F(TerminalHostWindowTest, OpensFullScreenOverTheMonitorWithTheContent) {
    ASSERT_TRUE(openWithLabel());
    EXPECT_TRUE(host.isVisible());
    EXPECT_TRUE(content->isVisible());
    const QVariantMap map = state();
    EXPECT_TRUE(map["fullscreen"].toBool());
    EXPECT_TRUE(map["coversMonitor"].toBool());
    EXPECT_TRUE(map["borderless"].toBool());
    EXPECT_TRUE(map["alive"].toBool());
    EXPECT_FALSE(map["closeReady"].toBool());
    EXPECT_EQ(map["blockedCloses"].toInt(), 0);
}

// The test program's main pins the input context as the host's does; the switch leaves the
// user's own choice alone.
TEST(TerminalHostWindowKeyboardGuard, PinsTheInputContextUnlessSwitchedOff) {
    struct Case {
        const char* name;
        bool guardWanted;
        QByteArray moduleBefore;
        QByteArray moduleAfter;
        bool active;
    } const cases[] = {
        {"guard over ibus", true, "ibus", "compose", true},
        {"guard with nothing chosen", true, "", "compose", true},
        {"switch with ibus", false, "ibus", "ibus", false},
        {"switch with compose chosen by the user", false, "compose", "compose", false},
    };
    // The window gets the same flag as the pin. In the "switch with ibus" case the flag is false,
    // so the variable stays "ibus" and the guard reports itself inactive.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qputenv("QT_IM_MODULE", c.moduleBefore);
        pinInputContext(c.guardWanted);
        EXPECT_EQ(qgetenv("QT_IM_MODULE"), c.moduleAfter);
        TerminalHostWindow host(c.guardWanted);
        ASSERT_TRUE(host.open([](HostChannels&, QWidget* parent) { return new QLabel(parent); }));
        const QVariantMap guard = host.host().call(keyboard, QStringLiteral("keyboardGuard")).value.toMap();
        EXPECT_EQ(guard.value(QStringLiteral("active")), QVariant(c.active));
        EXPECT_EQ(guard.value(QStringLiteral("systemCaret")), QVariant(false));
    }
    // The variable belongs to the whole process and the last cases ran with the guard off, so the
    // pin is put back for whatever test runs next.
    pinInputContext(true);
}

// A null widget from the factory is how an application reports that it cannot start. The window
// channel then has no handler for getState, so the call is answered as NotImplemented instead of
// with a state.
TEST_F(TerminalHostWindowTest, ApplicationThatCannotStartLeavesTheWindowHidden) {
    EXPECT_FALSE(host.open([](HostChannels&, QWidget*) { return nullptr; }));
    EXPECT_FALSE(host.isVisible());
    EXPECT_EQ(call("getState").status, ChannelReply::Status::NotImplemented);
}

// Each size drawn for itself: a white V on the theme's blue.
TEST_F(TerminalHostWindowTest, CarriesTheProgramsMarkInEverySize) {
    const QIcon icon = host.windowIcon();
    for (const int size : {16, 24, 32, 48, 64, 256}) {
        const QImage image = icon.pixmap(QSize(size, size), 1.0).toImage();
        ASSERT_EQ(image.size(), QSize(size, size)) << size;
        // The two samples lie on the vertical middle line: for size 16 they are (8, 10) on the
        // mark and (8, 2) on the ground, for size 256 they are (128, 168) and (128, 38).
        const QColor mark = image.pixelColor(size / 2, size * 66 / 100);
        const QColor ground = image.pixelColor(size / 2, size * 15 / 100);
        EXPECT_GT(mark.lightness(), 200) << size;
        EXPECT_GT(ground.blue(), 2 * ground.red()) << size;
        EXPECT_EQ(ground.alpha(), 255) << size;
    }
    // An icon can scale a larger pixmap down to a size it lacks, which the loop would not notice;
    // the count shows that the sizes are really there.
    EXPECT_EQ(icon.availableSizes().size(), 6);
}

TEST_F(TerminalHostWindowTest, LeavingFullScreenGivesAFramedWindowAndBack) {
    ASSERT_TRUE(openWithLabel());
    QVariantMap map = call("toggleFullscreen").value.toMap();
    EXPECT_FALSE(map["fullscreen"].toBool());
    EXPECT_FALSE(map["borderless"].toBool());
    // Out of full screen the window is maximized, not shrunk to some remembered size.
    EXPECT_TRUE(host.windowState().testFlag(Qt::WindowMaximized));
    map = call("toggleFullscreen").value.toMap();
    EXPECT_TRUE(map["fullscreen"].toBool());
    EXPECT_TRUE(map["coversMonitor"].toBool());
    EXPECT_TRUE(map["borderless"].toBool());
}

TEST_F(TerminalHostWindowTest, CloseRequestsNeverCloseTheWindowByThemselves) {
    ASSERT_TRUE(openWithLabel());
    EXPECT_FALSE(host.close());
    call("ready");
    EXPECT_FALSE(host.close());
    EXPECT_FALSE(host.close());
    QCoreApplication::processEvents();
    // Three closes were refused and counted, yet they come to a single notice.
    ASSERT_EQ(notices.count(), 1);
    // In the recorded signal, argument 1 is the method name and argument 2 its map of arguments.
    EXPECT_EQ(notices.at(0).at(1).toString(), QStringLiteral("requestClose"));
    EXPECT_EQ(state()["blockedCloses"].toInt(), 3);
    EXPECT_TRUE(host.isVisible());
}

TEST_F(TerminalHostWindowTest, ConfirmedCloseDestroysTheContentAfterAnswering) {
    ASSERT_TRUE(openWithLabel());
    call("ready");
    call("requestClose");
    EXPECT_TRUE(call("close").isSuccess());
    EXPECT_FALSE(content.isNull()); // the answer comes before the window goes
    QCoreApplication::processEvents();
    EXPECT_TRUE(content.isNull());
    EXPECT_TRUE(host.isClosed());
    EXPECT_FALSE(host.isVisible());
    // A late close request finds nobody to ask.
    host.close();
    QCoreApplication::processEvents();
    // This one notice comes from the requestClose call above; the late close added none.
    EXPECT_EQ(notices.count(), 1);
}

TEST_F(TerminalHostWindowTest, RedrawTwiceGivesOneDiagnosticResume) {
    ASSERT_TRUE(openWithLabel());
    call("redraw");
    call("redraw");
    QCoreApplication::processEvents();
    // The second pass gives a duplicate resume, queued during the first, the chance to show up in
    // the count.
    QCoreApplication::processEvents();
    ASSERT_EQ(notices.count(), 1);
    EXPECT_EQ(notices.at(0).at(1).toString(), QStringLiteral("resume"));
    EXPECT_EQ(notices.at(0).at(2).toMap()["reason"].toString(), QStringLiteral("diagnostic"));
    EXPECT_EQ(state()["recoveryRequests"].toInt(), 1);
}

// The whole handshake with the application behind the host.
TEST(TerminalHostWindowWithApplication, OpensTheStoreAndClosesThroughTheHandshake) {
    // Declared before the host, so the folder is removed only after the host and its content are
    // gone.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("pos.sqlite"));
    const QStringList arguments{QStringLiteral("--teclado-windows-automatico"),
                                QStringLiteral("--data=") + path};
    TerminalHostWindow host(false);
    QPointer<QWidget> content;
    ASSERT_TRUE(host.open([&](HostChannels& channels, QWidget* parent) {
        content = startApplication(arguments, channels, parent);
        return content.data();
    }));
    // The boot page opens the store in the background and then shows the opened terminal.
    ASSERT_EVENTUALLY(test::WindowProbe(*content).find(QStringLiteral("pos-app")));
    EXPECT_TRUE(QFileInfo::exists(path));

    ASSERT_EVENTUALLY(host.host().stateMap()[QStringLiteral("closeReady")].toBool());
    host.close();
    // A close is confirmed by the user before the window goes.
    QPushButton* confirm = nullptr;
    // The assignment sits inside the polled condition, so each try searches again and the pointer
    // is set once the prompt exists.
    ASSERT_EVENTUALLY((confirm = test::WindowProbe(*content).find<QPushButton>(QStringLiteral("promptYes"))));
    EXPECT_FALSE(host.isClosed());
    QTest::mouseClick(confirm, Qt::LeftButton);
    ASSERT_EVENTUALLY(host.isClosed());
    EXPECT_TRUE(content.isNull());
}

// The demo switches build a fictitious demo and open it; only --demo signs its owner in.
TEST(TerminalHostWindowWithApplication, TheDemoSwitchesOpenANewFictitiousDemo) {
    for (const bool signedIn : {false, true}) {
        const QStringList arguments{signedIn ? QStringLiteral("--demo") : QStringLiteral("--seed-demo")};
        TerminalHostWindow host(false);
        QPointer<QWidget> content;
        ASSERT_TRUE(host.open([&](HostChannels& channels, QWidget* parent) {
            content = startApplication(arguments, channels, parent);
            return content.data();
        }));
        PosApp* app = nullptr;
        ASSERT_EVENTUALLY((app = test::WindowProbe(*content).find<PosApp>()));
        PosStore& store = app->state().store();
        EXPECT_TRUE(store.session().publicDemo);
        EXPECT_EQ(store.session().actor.has_value(), signedIn);
        // Taken as a string while the application lives, because the store reference is of no use
        // after the close.
        const QString folder = QFileInfo(store.databasePath()).path();
        EXPECT_TRUE(QFileInfo(folder).fileName().startsWith(QStringLiteral("Norvan-servicio-ficticio-")));
        ASSERT_EVENTUALLY(host.host().stateMap()[QStringLiteral("closeReady")].toBool());
        host.close();
        QPushButton* confirm = nullptr;
        ASSERT_EVENTUALLY(
            (confirm = test::WindowProbe(*content).find<QPushButton>(QStringLiteral("promptYes"))));
        QTest::mouseClick(confirm, Qt::LeftButton);
        ASSERT_EVENTUALLY(host.isClosed());
        // The demo chose this folder itself and no temporary-directory object owns it, so the test
        // removes it, after the window has closed.
        QDir(folder).removeRecursively();
    }
}

} // namespace
