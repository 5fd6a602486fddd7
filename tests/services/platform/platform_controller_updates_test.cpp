/*
 * Checks how a PlatformController finds, downloads and keeps application updates. The router
 * answers the "updates" action with manifests signed by a key made for the run, and a second local
 * service hands out the package those manifests point to. A test offers a catalogue, lets a
 * controller check it, then downloads and looks at the status, the message and the requests each
 * service received. Verified packages are kept in a folder beside the database, so a later
 * controller on the same store can find them.
 */
#include "domain/format_error.h"
#include "platform_link_fixture.h"
#include "services/platform/platform_controller.h"
#include "update_signer.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace norvan {
namespace {

using namespace std::chrono_literals;
using test::FakeAccountService;
using test::FakeReply;
using test::UpdateSigner;

const QString kReady = QStringLiteral(
    "Actualización descargada y verificada. Ya puedes instalarla desde aquí, sin buscar carpetas.");
// Also marks the rows where a check succeeds but no update becomes available.
const QString kNothing = QStringLiteral("No hay una versión más reciente publicada para este canal");

// A terminal whose account service offers releases signed by a key of this run, and a second
// service that serves their package.
class PlatformUpdatesTest : public test::PlatformLinkTest {
protected:
    void SetUp() override {
        PlatformLinkTest::SetUp();
        secrets->stored = secret;
        // Runs for each controller made and reads `keys` at that time, so a test can change the
        // keys between two controllers.
        adjustParts = [this](PlatformControllerParts& parts) {
            parts.trustedUpdateKeys = keys;
            parts.updateAuthorities = FakeAccountService::authorities();
            parts.packageKind = windowsInstallerKind();
        };
        package = QByteArray(1'000, 'p');
        package.replace(0, 2, "MZ");
    }

    // The leading slash replaces the path of the package service's endpoint and keeps its host and
    // port, so downloads reach `packages` and not the router.
    QString url(const char* name = "/Norvan.exe") const {
        return packages.endpoint().resolved(QUrl(QString::fromLatin1(name))).toString();
    }
    // Describes the package as it is now, so its bytes must be final before this is called. Build
    // 120 counts as newer, while the catalogue test uses 101 as the running build.
    QString manifest(int build = 120, const char* path = "/Norvan.exe",
                     const QString& version = "1.4.0") const {
        return signer.manifest(UpdateSigner::payload(package, build, url(path), version));
    }
    void offer(const Json& result) { router.answerResult(QStringLiteral("updates"), result); }

    // The answer has to be in place before the check is sent. Each call builds a new controller,
    // so nothing held in memory carries over, but files already downloaded do. A refused check
    // still returns the controller for inspection.
    std::unique_ptr<PlatformController> checked(const Json& result) {
        offer(result);
        auto controller = make();
        test::awaitTask(controller->checkUpdates());
        return controller;
    }

    // Derived from the database path, so controllers sharing the store also share their downloads.
    QString folder() const {
        return QFileInfo(store->databasePath()).absolutePath() + "/actualizaciones-verificadas";
    }

    // Must stay above `keys`, which is initialised from it.
    UpdateSigner signer;
    PlatformKeys keys = signer.keys();
    // 1,000 bytes beginning with "MZ", the mark of a Windows executable, to suit the installer
    // kind set above. The round size makes 999 received bytes exactly 99 %.
    QByteArray package;
    // Separate from the router, so its request list counts package downloads and nothing else.
    FakeAccountService packages;
};

TEST_F(PlatformUpdatesTest, ChecksTheCatalogueAsItIsOffered) {
    const QString installer = manifest();
    const QString zip = manifest(120, "/Norvan.zip");
    // Each row expects either a status or a message, never both. An `installerRelease` needs a
    // `release` beside it with the same build and version: 120 against 121, or 1.4.0 against
    // 1.4.1, is refused even though both manifests are properly signed.
    const std::vector<std::tuple<const char*, Json, std::optional<QString>, std::optional<QString>>> cases = {
        {"installer as release", Json{{"release", installer}},
         QStringLiteral("Nueva versión verificada: 1.4.0"), std::nullopt},
        {"both", Json{{"installerRelease", installer}, {"release", zip}},
         QStringLiteral("Nueva versión verificada: 1.4.0"), std::nullopt},
        {"running build", Json{{"release", manifest(101)}}, kNothing, std::nullopt},
        {"nothing", Json{{"release", nullptr}}, kNothing, std::nullopt},
        {"not text", Json{{"release", 1}}, std::nullopt,
         QStringLiteral("No se puede verificar el catálogo de actualizaciones.")},
        {"zip as installer", Json{{"installerRelease", zip}, {"release", zip}}, std::nullopt,
         QStringLiteral("El catálogo no ofrece un instalador compatible.")},
        {"installer alone", Json{{"installerRelease", installer}}, std::nullopt,
         QStringLiteral("El catálogo no ofrece un instalador compatible.")},
        {"other build", Json{{"installerRelease", installer}, {"release", manifest(121, "/Norvan.zip")}},
         std::nullopt, QStringLiteral("El instalador pertenece a otra publicación.")},
        {"other version",
         Json{{"installerRelease", installer},
              {"release", manifest(120, "/Norvan.zip", QStringLiteral("1.4.1"))}},
         std::nullopt, QStringLiteral("El instalador pertenece a otra publicación.")},
    };
    for (const auto& [name, result, status, message] : cases) {
        const auto controller = checked(result);
        EXPECT_EQ(controller->updateStatus(), status) << name;
        EXPECT_EQ(controller->message(), message) << name;
        // A status alone is not enough, since "nothing newer" is a status as well.
        EXPECT_EQ(controller->availableUpdate().has_value(), status && *status != kNothing) << name;
        EXPECT_FALSE(controller->updateReadyToInstall()) << name;
    }

    // A ZIP is offered but never downloaded.
    const auto old = checked(Json{{"release", zip}});
    ASSERT_TRUE(old->availableUpdate());
    // The ZIP passed the check, so the refusal comes at the download step, before a request goes
    // out.
    test::awaitTask(old->downloadUpdate());
    EXPECT_EQ(old->message(),
              QStringLiteral("Esta publicación antigua solo ofrece un ZIP. Usa el instalador de "
                             "Norvan Web una vez; no tienes que descomprimir paquetes."));
    EXPECT_TRUE(packages.requests().isEmpty());
}

TEST_F(PlatformUpdatesTest, RefusesWithoutChannelIdentityOrOutsideService) {
    // Cleared before `checked()` builds its controller, which copies the keys through
    // `adjustParts`.
    keys.clear();
    auto closed = checked(Json{{"release", manifest()}});
    EXPECT_EQ(closed->message(),
              QStringLiteral("El canal de actualizaciones todavía no está habilitado en esta versión: "
                             "falta la clave pública de Norvan. No se descarga ni instala nada."));
    keys = signer.keys();
    secrets->unreadable = true;
    EXPECT_EQ(checked(Json::object())->message(), identityUnreadable());
    // The secret is made readable again so that training is the one reason left for the next
    // refusal.
    secrets->unreadable = false;
    store->setTrainingMode(true);
    EXPECT_EQ(checked(Json::object())->message(),
              QStringLiteral("Sal de la demo para consultar actualizaciones."));
    // Covers the three refusals together: none of them got as far as asking the account service.
    EXPECT_FALSE(router.actions().contains(QStringLiteral("updates")));
}

TEST_F(PlatformUpdatesTest, DownloadsWithProgressAndFindsThePackageAgain) {
    FakeReply served = FakeReply::bytes(200, {});
    // The last byte arrives 300 ms after the rest, which leaves time for a notification at 999 of
    // 1,000 bytes.
    served.parts = {{0ms, package.left(999)}, {300ms, package.mid(999)}};
    packages.script(served);
    auto controller = checked(Json{{"release", manifest()}});
    QStringList statuses;
    // Records the status at each notification, because the 99 % text is gone by the time the
    // download ends.
    QObject::connect(controller.get(), &PlatformController::changed,
                     [&] { statuses << controller->updateStatus().value_or(QString()); });
    test::awaitTask(controller->downloadUpdate());
    EXPECT_TRUE(statuses.contains(QStringLiteral("Descargando actualización · 99 %")));
    EXPECT_EQ(controller->updateStatus(), kReady);
    EXPECT_FALSE(controller->downloadProgress());
    ASSERT_TRUE(controller->updateReadyToInstall());
    EXPECT_TRUE(controller->downloadedFile()->startsWith(folder()));

    // A new controller finds it on disk without downloading it again.
    auto next = checked(Json{{"release", manifest()}});
    EXPECT_TRUE(next->updateReadyToInstall());
    // Still the one request made by the first controller, so the second verified the file on disk.
    EXPECT_EQ(packages.requests().size(), 1);
}

TEST_F(PlatformUpdatesTest, AnotherOwnerAtTheEndKeepsThePackageButNotTheState) {
    test::addEmployee(db(), QStringLiteral("o2"), StaffRole::owner);
    FakeReply served = FakeReply::bytes(200, {});
    // The pause after ten bytes keeps the download open while the other owner signs in.
    served.parts = {{0ms, package.left(10)}, {200ms, package.mid(10)}};
    packages.script(served);
    auto controller = checked(Json{{"release", manifest()}});
    bool signedOver = false;
    QObject::connect(controller.get(), &PlatformController::changed, [&] {
        // Progress is set just while a download runs, so the switch happens in the middle of one.
        // The flag limits it to a single sign-in, as later notifications may carry progress too.
        if (controller->downloadProgress() && !signedOver) {
            signedOver = true;
            test::signIn(*store, QStringLiteral("o2"));
        }
    });
    test::awaitTask(controller->downloadUpdate());
    EXPECT_EQ(controller->message(),
              QStringLiteral("La sesión cambió. Vuelve a Administración para instalar."));
    // The file is complete on disk, but the owner who asked for it is no longer signed in, so the
    // controller does not hold it as ready.
    EXPECT_FALSE(controller->downloadedFile());
    EXPECT_FALSE(controller->downloadProgress());
    // Looks the package up again for the owner now signed in, and the finished download becomes
    // installable.
    test::awaitTask(controller->restoreDownloadedUpdate());
    EXPECT_TRUE(controller->updateReadyToInstall());
}

TEST_F(PlatformUpdatesTest, AWrongStoredPackageStaysOfferedAndIsReplacedByADownload) {
    ASSERT_TRUE(QDir().mkpath(folder()));
    {
        // The name is built from version and build, here 1.4.0 and 120, and must match the one the
        // controller looks for. Otherwise the wrong content would never be noticed.
        QFile wrong(folder() + "/Norvan-1.4.0-120.exe");
        ASSERT_TRUE(wrong.open(QIODevice::WriteOnly));
        wrong.write("otro");
    }
    auto controller = checked(Json{{"release", manifest()}});
    EXPECT_EQ(controller->message(),
              QStringLiteral("La descarga guardada está incompleta o no coincide. Vuelve a descargarla."));
    // The bad file does not withdraw the offer, which is what allows the download below to replace
    // it.
    ASSERT_TRUE(controller->availableUpdate());
    packages.script(FakeReply::bytes(200, package));
    test::awaitTask(controller->downloadUpdate());
    EXPECT_FALSE(controller->message());
    EXPECT_TRUE(controller->updateReadyToInstall());
}

TEST_F(PlatformUpdatesTest, WithoutAnInstallerKindNothingIsFetched) {
    // Replaces the fixture's adjustment completely, so whatever this test needs has to be set
    // again here.
    adjustParts = [this](PlatformControllerParts& parts) {
        parts.trustedUpdateKeys = keys;
        parts.packageKind = std::nullopt;
    };
    auto controller = checked(Json{{"release", manifest()}});
    // The check itself works without an installer kind; the download is what gets refused.
    test::awaitTask(controller->downloadUpdate());
    EXPECT_EQ(controller->message(), noInstallerHere());
    EXPECT_TRUE(packages.requests().isEmpty());
}

TEST_F(PlatformUpdatesTest, StartupCheckRunsOnceAndSharesTheOwnersRequest) {
    offer(Json{{"release", manifest()}});
    auto controller = make();
    // QCoro tasks run as soon as they are called, so the three checks overlap before the first is
    // awaited. The single request counted below shows that they share it.
    QCoro::Task<void> startup = controller->checkStartupUpdates();
    QCoro::Task<void> owner = controller->checkUpdates();
    QCoro::Task<void> again = controller->checkStartupUpdates();
    test::awaitTask(std::move(startup));
    test::awaitTask(std::move(owner));
    test::awaitTask(std::move(again));
    EXPECT_EQ(router.bodies(QStringLiteral("updates")).size(), 1);
    ASSERT_TRUE(controller->availableUpdate());
    EXPECT_FALSE(controller->startupUpdateNote());
    // A start-up check is spent once per controller, so this one completes without sending.
    test::awaitTask(controller->checkStartupUpdates());
    EXPECT_EQ(router.bodies(QStringLiteral("updates")).size(), 1);

    // A failed start-up check leaves a note and no message.
    router.answer(QStringLiteral("updates"),
                  FakeReply::refusal(500, QStringLiteral("internal"), QStringLiteral("x")));
    // Needs a new controller, because the first has already used its start-up check.
    auto failing = make();
    test::awaitTask(failing->checkStartupUpdates());
    EXPECT_EQ(failing->startupUpdateNote(),
              QStringLiteral("No se pudo buscar la actualización · puedes reintentar en Actualizaciones"));
    EXPECT_FALSE(failing->message());

    // Turned off: nothing is sent.
    store->setSetting(QStringLiteral("updates.checkOnStartup"), QStringLiteral("0"));
    // Drops the requests recorded so far, which would otherwise make the final check for no
    // requests fail.
    router.forget();
    auto off = make();
    test::awaitTask(off->checkStartupUpdates());
    EXPECT_TRUE(router.bodies(QStringLiteral("updates")).isEmpty());
}

TEST_F(PlatformUpdatesTest, ABuildWithoutUpdateKeysLooksForNothingAtStartAndLeavesNoNote) {
    adjustParts = [](PlatformControllerParts& parts) { parts.trustedUpdateKeys = {}; };
    auto controller = make();
    // The same lack of keys gives a message when an owner asks through `checkUpdates()`. At
    // start-up it must stay silent.
    test::awaitTask(controller->checkStartupUpdates());
    EXPECT_TRUE(router.bodies(QStringLiteral("updates")).isEmpty());
    EXPECT_FALSE(controller->startupUpdateNote());
    EXPECT_FALSE(controller->message());
}

} // namespace
} // namespace norvan
