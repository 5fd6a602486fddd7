/*
 * Checks the platform page's model without a window: first the pairing countdown, then what the
 * model shows and does about updates, the start-up preference and pausing. The fixture signs a
 * manifest, the router hands it to the controller as the offered release, and a model built by
 * page() works over that controller and the store. Its questions go to a lambda that records them
 * in asked and returns answer; confirmed installs end up in installed. Replies must be scripted
 * before the controller call that fetches them.
 */
#include "presentation/platform/platform_page_model.h"

#include "services/platform/platform_link_fixture.h"
#include "services/platform/update_signer.h"
#include "support/eventually.h"

#include <gtest/gtest.h>

namespace norvan {
namespace {

using test::FakeAccountService;
using test::FakeReply;
using test::UpdateSigner;

TEST(PlatformPairExpiryTest, CountsDownInWholeSecondsAndExpires) {
    const qint64 now = 1'000'000;
    const auto offer = [](Json expires) { return std::optional<Json>(Json{{"expiresAt", expires}}); };
    // A started second counts as a whole one: 60'001 ms left gives 61, the same as 61'000, so the
    // count doesn't reach 0 before the offer ends.
    EXPECT_EQ(pairSecondsLeft(offer(now + 61'000), now), 61);
    EXPECT_EQ(pairSecondsLeft(offer(now + 60'001), now), 61);
    EXPECT_TRUE(pairExpiryLine(61).startsWith(QStringLiteral("El QR caduca en 1:01. ")));
    EXPECT_TRUE(pairExpiryLine(9).startsWith(QStringLiteral("El QR caduca en 0:09. ")));
    EXPECT_EQ(pairSecondsLeft(offer(now), now), 0);
    EXPECT_EQ(pairSecondsLeft(offer(now - 5'000), now), 0);
    EXPECT_TRUE(pairExpiryLine(0).startsWith(QStringLiteral("El QR ha caducado.")));
    // An expiry that isn't an integer counts as expired instead of throwing: text, a double
    // holding the same instant as the first 61-second case, and a missing field all give 0.
    EXPECT_EQ(pairSecondsLeft(offer("1000"), now), 0);
    EXPECT_EQ(pairSecondsLeft(offer(double(now + 61'000)), now), 0);
    EXPECT_EQ(pairSecondsLeft(Json{{"url", "x"}}, now), 0);
}

// The page's model over a controller whose account service offers signed releases; the
// questions are answered by the test.
class PlatformPageModelTest : public test::PlatformLinkTest {
protected:
    // adjustParts has to be set before make(), which uses it while building the controller. The
    // lambda reads kind at that moment, so a test that changes kind needs a new controller to see
    // the effect.
    void SetUp() override {
        PlatformLinkTest::SetUp();
        secrets->stored = secret;
        adjustParts = [this](PlatformControllerParts& parts) {
            parts.trustedUpdateKeys = signer.keys();
            parts.updateAuthorities = FakeAccountService::authorities();
            parts.packageKind = kind;
        };
        package = QByteArray("MZ") + QByteArray(100, 'x');
        controller = make();
    }

    // Builds a model over the current controller, opened on the updates section by the true
    // argument. The controller is passed by reference, so a test that replaces it calls page()
    // again.
    std::unique_ptr<PlatformPageModel> page() {
        PlatformPageDialogs dialogs;
        dialogs.confirm = [this](ConfirmRequest request) -> QCoro::Task<bool> {
            asked << request;
            // Runs after the question is recorded and before the answer returns, as if something
            // changed while the dialog was open.
            if (duringQuestion)
                duringQuestion();
            co_return answer;
        };
        auto model = std::make_unique<PlatformPageModel>(
            *store, *controller, true,
            [this](VerifiedPlatformUpdate update, QString file) -> QCoro::Task<void> {
                installed << file + u' ' + update.version();
                co_return;
            },
            std::move(dialogs));
        model->open();
        return model;
    }

    // The path is resolved against the fake service's endpoint and decides what the model offers:
    // /Norvan.zip brings the zip sentence instead of the buttons.
    QString manifest(const char* path = "/Norvan.exe", int build = 120) const {
        return signer.manifest(UpdateSigner::payload(
            package, build, packages.endpoint().resolved(QUrl(QString::fromLatin1(path))).toString()));
    }

    // Both replies are scripted first because the two calls below fetch them. A failing
    // ASSERT_TRUE returns from this helper alone, and the calling test carries on.
    void offerAndDownload() {
        router.answerResult(QStringLiteral("updates"), Json{{"release", manifest()}});
        packages.script(FakeReply::bytes(200, package));
        test::awaitTask(controller->checkUpdates());
        test::awaitTask(controller->downloadUpdate());
        ASSERT_TRUE(controller->updateReadyToInstall()) << controller->message().value_or("").toStdString();
    }

    UpdateSigner signer;
    std::optional<PlatformPackageKind> kind = windowsInstallerKind();
    QByteArray package;
    FakeAccountService packages;
    std::unique_ptr<PlatformController> controller;
    QList<ConfirmRequest> asked;
    bool answer = true;
    std::function<void()> duringQuestion;
    QStringList installed;
};

TEST_F(PlatformPageModelTest, InstallsOnlyWhatWasConfirmedUnchanged) {
    offerAndDownload();
    auto model = page();
    ASSERT_EVENTUALLY(model->showInstall());
    EXPECT_FALSE(model->showDownload());

    answer = false;
    test::awaitTask(model->install());
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0].title, QStringLiteral("Instalar Norvan 1.4.0"));
    EXPECT_EQ(asked[0].noLabel, QStringLiteral("Ahora no"));
    EXPECT_FALSE(asked[0].dismissible);
    EXPECT_TRUE(installed.isEmpty());
    EXPECT_FALSE(model->pageMessage());
    EXPECT_FALSE(model->installing());
    EXPECT_TRUE(controller->updateReadyToInstall());

    // A start-up check finishing with another release while the question is open.
    answer = true;
    // Build 121 replaces the confirmed build 120 before the yes is returned. The model has to
    // compare again after the question, otherwise it would install a release the user wasn't asked
    // about.
    duringQuestion = [this] {
        router.answerResult(QStringLiteral("updates"), Json{{"release", manifest("/Norvan.exe", 121)}});
        test::awaitTask(controller->checkUpdates());
    };
    test::awaitTask(model->install());
    EXPECT_EQ(model->pageMessage(),
              QStringLiteral("La sesión o la actualización cambió. Revisa la descarga antes de instalar."));
    EXPECT_TRUE(installed.isEmpty());
    EXPECT_FALSE(model->installing());

    // Cleared first, or the hook would swap the release again during the last question.
    duringQuestion = {};
    offerAndDownload();
    test::awaitTask(model->install());
    EXPECT_EQ(installed, QStringList({*controller->downloadedFile() + QStringLiteral(" 1.4.0")}));
}

TEST_F(PlatformPageModelTest, ShowsWhatTheOfferAllows) {
    router.answerResult(QStringLiteral("updates"), Json{{"release", manifest("/Norvan.zip")}});
    test::awaitTask(controller->checkUpdates());
    auto model = page();
    EXPECT_EQ(model->section(), PlatformPageModel::Section::updates);
    EXPECT_TRUE(model->showZipSentence());
    EXPECT_FALSE(model->showDownload());
    EXPECT_FALSE(model->showInstall());
    EXPECT_FALSE(model->channelNotice());
    EXPECT_TRUE(model->preferenceRead());
    EXPECT_TRUE(model->startupSwitchEnabled());

    // A program without an installer kind says so instead of the buttons.
    kind = std::nullopt;
    controller = make();
    router.answerResult(QStringLiteral("updates"), Json{{"release", manifest()}});
    test::awaitTask(controller->checkUpdates());
    model = page();
    EXPECT_TRUE(model->showNoInstaller());
    EXPECT_FALSE(model->showDownload());

    // The model opened before training mode began must give the new answers, so these values can't
    // be fixed at open().
    store->setTrainingMode(true);
    EXPECT_FALSE(model->createPairEnabled());
    EXPECT_FALSE(model->startupSwitchEnabled());
    EXPECT_EQ(model->channelNotice(),
              QStringLiteral("Demo local: no consulta ni descarga actualizaciones reales."));
}

TEST_F(PlatformPageModelTest, SavesThePreferenceAndSaysPausedOnlyWhenPaused) {
    auto model = page();
    test::awaitTask(model->savePreference(false));
    EXPECT_EQ(store->setting(QStringLiteral("updates.checkOnStartup")), QStringLiteral("0"));
    EXPECT_FALSE(model->preference());
    test::addEmployee(db(), QStringLiteral("w"), StaffRole::waiter);
    test::signIn(*store, QStringLiteral("w"));
    test::awaitTask(model->savePreference(true));
    EXPECT_FALSE(model->preference());
    EXPECT_TRUE(model->pageMessage());
    test::signIn(*store, QStringLiteral("o"));

    // Refused by the store (nobody may pause a terminal that is not linked in the database):
    // no sentence of success.
    auto linked = linkedController();
    controller = std::move(linked);
    model = page();
    // From here on the controller and model stay the same and the signed-in employee changes: as w
    // the pause leaves the controller running, as o it goes through.
    test::signIn(*store, QStringLiteral("w"));
    test::awaitTask(model->pause());
    EXPECT_FALSE(controller->paused());
    EXPECT_NE(model->pageMessage(),
              QStringLiteral("Sincronización pausada. El enlace y los datos se conservan."));
    test::signIn(*store, QStringLiteral("o"));
    test::awaitTask(model->pause());
    EXPECT_TRUE(controller->paused());
    EXPECT_EQ(model->pageMessage(),
              QStringLiteral("Sincronización pausada. El enlace y los datos se conservan."));
    EXPECT_EQ(asked.last().yesLabel, QStringLiteral("Pausar"));
}

} // namespace
} // namespace norvan
