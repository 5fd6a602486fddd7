/*
 * Drives the platform page as real widgets in a terminal window, from the pairing sheet's consent
 * to the start of the installer. A test scripts the service's replies, lets a controller fetch
 * them, pushes the page onto the window's navigator and clicks buttons by id, waiting until they
 * can be used. PlatformPageTest records the file to install in place of installing it;
 * PlatformPageLinkTest wires the page through the application state and records the order of
 * closing steps in events. The page works on a controller it is given by reference, so the order
 * in which pages and controllers go away matters.
 */
#include "presentation/platform/platform_entries.h"
#include "presentation/platform/platform_page.h"

#include "presentation/main/platform_service.h"
#include "presentation/main/pos_app_state.h"
#include "presentation/main/terminal_services.h"
#include "presentation/platform/platform_page_link.h"
#include "presentation/prompts/scripted_prompts.h"

#include "presentation/shell/terminal_access.h"
#include "presentation/shell/theme.h"
#include "presentation/window/terminal_window.h"
#include "services/platform/platform_link_fixture.h"
#include "services/platform/update_signer.h"
#include "support/manual_timers.h"
#include "support/silent_host.h"
#include "support/window_probe.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>

namespace norvan {
namespace {

using test::FakeAccountService;
using test::FakeReply;
using test::UpdateSigner;

// The third value of the review decides whether history goes along. If so, the sheet has an
// unticked consent box that holds back the confirm button; if not, consent() is null and
// confirming is possible at once.
TEST(PlatformPairSheetTest, LinksWithTheHistoryOnlyAfterConsent) {
    PlatformPairSheet withHistory(
        PlatformPairReview{QStringLiteral("est-A"), QStringLiteral("Bar Sol"), true});
    ASSERT_TRUE(withHistory.consent());
    EXPECT_FALSE(withHistory.consent()->isChecked());
    EXPECT_FALSE(withHistory.confirmButton()->isEnabled());
    withHistory.consent()->setChecked(true);
    EXPECT_TRUE(withHistory.confirmButton()->isEnabled());
    PlatformPairSheet newOnly(PlatformPairReview{QStringLiteral("est-A"), QStringLiteral("Bar Sol"), false});
    EXPECT_FALSE(newOnly.consent());
    EXPECT_TRUE(newOnly.confirmButton()->isEnabled());
}

// The page on the terminal window over a controller whose service offers signed releases.
class PlatformPageTest : public test::PlatformLinkTest {
protected:
    void SetUp() override {
        PlatformLinkTest::SetUp();
        secrets->stored = secret;
        adjustParts = [this](PlatformControllerParts& parts) {
            parts.trustedUpdateKeys = signer.keys();
            parts.updateAuthorities = FakeAccountService::authorities();
            parts.packageKind = windowsInstallerKind();
        };
        package = QByteArray("MZ") + QByteArray(98, 'x');
        TerminalAccess::instance().set(store->accessKey());
        window.navigator()->setHome(new QWidget);
        window.resize(1280, 800);
        window.show();
    }
    // Replaces the navigator's home, then delivers pending deferred deletions at once, since no
    // event loop runs here to do it. Both happen while the fixture's members still exist.
    void TearDown() override {
        window.navigator()->setHome(new QWidget);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The page is handed to the navigator and not deleted here. The controller stays the caller's,
    // which must keep it alive for as long as the page uses it.
    PlatformPage& open(PlatformController& controller, bool updatesFirst) {
        auto* page = new PlatformPage(
            *store, controller, updatesFirst,
            [this](VerifiedPlatformUpdate, QString file) -> QCoro::Task<void> {
                installed << file;
                co_return;
            },
            [] {}, {}, timers);
        window.navigator()->push(page);
        return *page;
    }

    QString manifest(const char* path = "/Norvan.exe") const {
        return signer.manifest(UpdateSigner::payload(
            package, 120, packages.endpoint().resolved(QUrl(QString::fromLatin1(path))).toString()));
    }

    // Buttons in the scrolling section ignore a synthetic press: their own click once they can take it.
    void tap(const QString& id) {
        // The lookup sits inside the awaited condition, so a button that appears later, such as
        // install after a download, is still found.
        QAbstractButton* button = nullptr;
        ASSERT_EVENTUALLY((button = ui.find<QAbstractButton>(id)) && button->isVisible() &&
                          button->isEnabled())
            << id.toStdString();
        button->click();
    }

    // The page's question answered "no", and what the answer resumes run to its end: the
    // controller of a block dies with the block.
    void answerNo() {
        tap(QStringLiteral("promptNo"));
        ASSERT_EVENTUALLY(!ui.shown(QStringLiteral("promptNo")));
        // The prompt being gone doesn't mean the resumed work is done: handling one event can
        // queue another, so the queue is run several times.
        for (int turn = 0; turn < 20; ++turn)
            QCoreApplication::processEvents();
    }

    // Into NORVAN_LOOK_DIR for people to look at, or a folder of the test's own.
    void shoot(const QString& name) {
        // Pending layout and paint events are handled before the grab. The window size goes into
        // the name, as in live-offer-1280x800.png, so the two sizes don't overwrite each other.
        QCoreApplication::processEvents();
        const QString folder = qEnvironmentVariableIsEmpty("NORVAN_LOOK_DIR")
                                   ? shots.path()
                                   : qEnvironmentVariable("NORVAN_LOOK_DIR");
        QDir().mkpath(folder);
        EXPECT_TRUE(window.grab().save(folder + u'/' + name + QStringLiteral("-") +
                                       QString::number(window.width()) + u'x' +
                                       QString::number(window.height()) + QStringLiteral(".png")))
            << name.toStdString();
    }

    UpdateSigner signer;
    // 100 bytes in SetUp, 2 for MZ and 98 for the filling, so 40 bytes received are a progress of
    // 0.4.
    QByteArray package;
    FakeAccountService packages;
    test::SilentHost host;
    // Members are built in the order they are declared: the window needs host, and the probe below
    // needs the window.
    TerminalWindow window{host};
    test::WindowProbe ui{window};
    // Declared after the window and so destroyed before it. Pages are given these timers, which is
    // one reason TearDown replaces the home before the members go.
    test::ManualTimers timers;
    QStringList installed;
    QTemporaryDir shots;
};

TEST_F(PlatformPageTest, OffersTheDownloadThenTheInstallAfterConfirmation) {
    auto controller = make();
    router.answerResult(QStringLiteral("updates"), Json{{"release", manifest()}});
    test::awaitTask(controller->checkUpdates());
    open(*controller, true);
    // The reply has to be scripted before the tap that starts the download. The install button is
    // then awaited by its own tap.
    packages.script(FakeReply::bytes(200, package));
    tap(QStringLiteral("platform-download-update"));
    tap(QStringLiteral("platform-install-update"));
    tap(QStringLiteral("promptYes"));
    ASSERT_EVENTUALLY(!installed.isEmpty());
    EXPECT_EQ(installed.first(), *controller->downloadedFile());
}

// The section chips lie outside a sheet's scroll, whose style gives chips their chosen look.
TEST_F(PlatformPageTest, TheChosenSectionsChipIsFilled) {
    applyTheme(ThemeMode::light); // the chosen look is the theme's
    auto controller = make();
    open(*controller, true);
    QPushButton* updates = nullptr;
    ASSERT_EVENTUALLY((updates = ui.find<QPushButton>(QStringLiteral("platform-section-updates"))) &&
                      updates->isVisible());
    auto* linking = ui.find<QPushButton>(QStringLiteral("platform-section-linking"));
    const auto filled = [](QPushButton* chip) {
        // Its left edge: the text may fill the middle.
        return chip->grab().toImage().pixelColor(2, chip->height() / 2) ==
               chip->palette().color(QPalette::Highlight);
    };
    EXPECT_TRUE(filled(updates));
    EXPECT_FALSE(filled(linking));
    tap(QStringLiteral("platform-section-linking"));
    // The same two chip pointers are used before and after the switch, so changing section must
    // restyle the chips and not rebuild them.
    ASSERT_EVENTUALLY(filled(linking));
    EXPECT_FALSE(filled(updates));
}

// The main screen with the account page's link over the same window: the installer's start and
// the store's close recorded in the order they happen.
class PlatformPageLinkTest : public PlatformPageTest {
protected:
    // The base SetUp comes first because it sets adjustParts, which make() needs when the factory
    // calls it later. The starter reports success without running a program, so the steps after a
    // successful start follow.
    void SetUp() override {
        PlatformPageTest::SetUp();
        const ProcessStarter start = [this](const QString& program, const QStringList&) {
            events << QStringLiteral("start ") + program;
            return true;
        };
        state.services().platform().setLink(
            std::make_shared<PlatformPageLink>(PlatformUpdateInstaller(start, windowsInstallerKind())));
        state.services().platform().setFactory(
            [this](PosStore&, std::function<bool()>, std::function<void()>) { return make(); });
        state.wiring().storeCloser = [this] { events << QStringLiteral("store closed"); };
        const QPointer<Navigator> navigator(window.navigator());
        state.wiring().pageOpener = [navigator](QWidget* page) -> QCoro::Task<void> {
            navigator->push(page);
            co_return;
        };
        UpdateClose close;
        close.offered = [] { return true; };
        // Records the closing before it awaits step, so whatever step does, here the installer's
        // start, comes later in events.
        close.close = [this](std::function<QCoro::Task<void>()> step) -> QCoro::Task<void> {
            events << QStringLiteral("window closing");
            co_await step();
        };
        state.services().platform().setUpdateClose(std::move(close));
    }

    ScriptedPrompts prompts;
    PosAppState state{*store, prompts};
    QStringList events;
};

TEST_F(PlatformPageLinkTest, TheStoreClosesOnlyAfterTheInstallerStarted) {
    router.answerResult(QStringLiteral("updates"), Json{{"release", manifest()}});
    packages.script(FakeReply::bytes(200, package));
    // The controller exists once ensure() has run the factory; the line below dereferences it.
    test::awaitTask(state.services().platform().ensure());
    PlatformController& controller = *state.services().platform().controller();
    test::awaitTask(controller.checkUpdates());
    test::awaitTask(controller.downloadUpdate());
    ASSERT_TRUE(controller.updateReadyToInstall());
    const QString file = *controller.downloadedFile();

    // Only the update the page had confirmed reaches the installer.
    const Json other{
        {"sha256", controller.availableUpdate()->sha256()}, {"build", 121}, {"version", "1.4.0"}};
    // The hash and version match the offer and the build alone differs, 121 against 120. That is
    // enough for a refusal, and it must come before any step is recorded.
    EXPECT_THROW(test::awaitTask(state.services().platform().installUpdate(other, file)), PosException);
    EXPECT_TRUE(events.isEmpty());

    test::awaitTask(openPlatform(state, state.services().platform(), true));
    tap(QStringLiteral("platform-install-update"));
    tap(QStringLiteral("promptYes"));
    ASSERT_EVENTUALLY(events.contains(QStringLiteral("store closed")));
    EXPECT_EQ(events, QStringList({QStringLiteral("window closing"), QStringLiteral("start ") + file,
                                   QStringLiteral("store closed")}));
    EXPECT_TRUE(controller.stopped());
}

// The page's states at both window sizes, each shot for people to look at (NORVAN_LOOK_DIR).
TEST_F(PlatformPageTest, LookAtThePage) {
    for (const QSize size : {QSize(1280, 800), QSize(1024, 768)}) {
        window.resize(size);
        // A live pairing offer.
        {
            // Set again in this block because the secrets object is shared, and linkedController()
            // has run in between by the second size.
            secrets->stored = secret;
            auto controller = make();
            const QString code(43, QLatin1Char('A'));
            // The same 43-character code is in the field and in the link. The expiry lies 200'000
            // ms ahead on the fixture's clock, which is 200 seconds, or 3:20 in the countdown's
            // format.
            router.answerResult(
                QStringLiteral("pair"),
                Json{{"code", code},
                     {"url", QString(QStringLiteral("https://web.norvan.test/app/vantela#pair=") + code)},
                     {"expiresAt", clock.toMSecsSinceEpoch() + 200'000}});
            test::awaitTask(controller->initialise());
            test::awaitTask(controller->createPair(QStringLiteral("Barra principal")));
            open(*controller, false);
            shoot(QStringLiteral("live-offer"));
            // Takes the page out of the window before the block ends and its controller is
            // destroyed. The other two blocks do the same.
            window.navigator()->setHome(new QWidget);
        }
        // Linked, with the pause dialog.
        {
            auto controller = linkedController();
            open(*controller, false);
            tap(QStringLiteral("platform-pause"));
            ASSERT_EVENTUALLY(ui.shown(QStringLiteral("promptYes")));
            shoot(QStringLiteral("linked-pause"));
            answerNo();
            window.navigator()->setHome(new QWidget);
        }
        // A download at 40 %, then the install confirmation.
        {
            secrets->stored = secret;
            auto controller = make();
            router.answerResult(QStringLiteral("updates"), Json{{"release", manifest()}});
            test::awaitTask(controller->checkUpdates());
            // The body comes in two parts: 40 bytes at once and the other 60 after 1500 ms. That
            // pause holds the progress at 0.4 long enough for the shot, and the next tap waits for
            // the rest.
            FakeReply slow = FakeReply::bytes(200, {});
            slow.parts = {{std::chrono::milliseconds(0), package.left(40)},
                          {std::chrono::milliseconds(1500), package.mid(40)}};
            packages.script(slow);
            open(*controller, true);
            tap(QStringLiteral("platform-download-update"));
            ASSERT_EVENTUALLY(controller->downloadProgress() == 0.4);
            shoot(QStringLiteral("download-40"));
            tap(QStringLiteral("platform-install-update"));
            ASSERT_EVENTUALLY(ui.shown(QStringLiteral("promptYes")));
            shoot(QStringLiteral("install-confirmation"));
            answerNo();
            window.navigator()->setHome(new QWidget);
            // The folder lies beside the database, which both sizes share. Removing it lets the
            // second size start without the file downloaded in the first.
            QDir(QFileInfo(store->databasePath()).absolutePath() + "/actualizaciones-verificadas")
                .removeRecursively();
        }
    }
}

} // namespace
} // namespace norvan
