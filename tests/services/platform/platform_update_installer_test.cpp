/*
 * Checks how a verified update becomes a started installer, with a callback that records the
 * program and arguments instead of running them. verify() compares the file with the signed
 * release; launch() also requires an owner's session that does not change meanwhile, makes a
 * checked copy of the store and then starts the program. The fixture signs its own manifests, so a
 * test can break one property at a time. The last test covers the path rules on their own, without
 * a store.
 */
#include "services/platform/platform_update_installer.h"

#include "data/backups/copy_validation.h"
#include "data/store/pos_store.h"
#include "data/store/pos_store_internal.h"
#include "domain/format_error.h"
#include "domain/pos_exception.h"
#include "support/await_task.h"
#include "support/store_fixture.h"
#include "update_signer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <gtest/gtest.h>

namespace norvan {
namespace {

using test::UpdateSigner;

// Shared by the refusals in the table below, except for a file that does match its release but
// does not begin with MZ.
const QString kMismatch = QStringLiteral("El instalador no coincide con la actualización verificada. Vuelve "
                                         "a descargarla; no se ha instalado nada.");

struct Started {
    QString program;
    QStringList arguments;
};

// A store in a folder whose name holds a space, its owner signed in, and an installer of the
// Windows kind that records what it would start.
class InstallerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The folder has to exist before the store is opened in it.
        ASSERT_TRUE(QDir().mkpath(dataFolder));
        store = PosStore::open(dataFolder + "/pos.sqlite");
        test::addEmployee(internal(*store).database(), QStringLiteral("o"), StaffRole::owner);
        test::addEmployee(internal(*store).database(), QStringLiteral("w"), StaffRole::waiter);
        test::signIn(*store, QStringLiteral("o"));
        package = QByteArray("MZ") + QByteArray(200, 'x');
        file = write("Norvan-1.4.0-120.exe", package);
    }

    // The file is closed when out goes out of scope, so its bytes are on disk by the time the
    // caller uses the returned path.
    QString write(const QString& name, const QByteArray& bytes) const {
        const QString path = QDir(scratch.path()).filePath(name);
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(bytes);
        return path;
    }

    // Without bytes the manifest describes package. The minimum build of -1 lets low builds
    // through the verifier, so build 101 gets as far as the installer's own check.
    VerifiedPlatformUpdate update(int build = 120, const char* url = "https://h/Norvan.exe",
                                  const QByteArray* bytes = nullptr) const {
        return PlatformUpdateVerifier(signer.keys())
            .verify(signer.manifest(
                        UpdateSigner::payload(bytes ? *bytes : package, build, QString::fromLatin1(url))),
                    -1);
    }

    // Windows rules with a Unix path check: the scratch folder has no drive letter, and
    // windowsDataPath refuses such a path. Passing std::nullopt as the kind stands for a system
    // without an installer. The callback writes into the fixture, which must outlive the
    // installer.
    PlatformUpdateInstaller installer(std::optional<PlatformPackageKind> kind = windowsInstallerKind()) {
        return PlatformUpdateInstaller(
            [this](const QString& program, const QStringList& arguments) {
                started.append({program, arguments});
                return true;
            },
            std::move(kind), unixDataPath);
    }

    // Gives the sentence of the refusal, or nothing when the launch went through. Other exceptions
    // are not caught and fail the test.
    std::optional<QString> refusal(QCoro::Task<QString> launching) {
        try {
            test::awaitTask(std::move(launching));
        } catch (const PosException& error) {
            return error.message();
        } catch (const FormatError& error) {
            return error.message();
        }
        return std::nullopt;
    }

    // A folder that was never made lists as empty, so an empty result also covers a launch refused
    // before the copy.
    QStringList copies() const { return QDir(dataFolder + "/copias").entryList(QDir::Files); }

    // Declared before dataFolder, whose initialiser uses it, and before store, so that the store
    // is closed before the folder is removed.
    QTemporaryDir scratch;
    QString dataFolder = scratch.filePath(QStringLiteral("datos del bar"));
    std::unique_ptr<PosStore> store;
    UpdateSigner signer;
    QByteArray package;
    QString file;
    QList<Started> started;
};

TEST_F(InstallerTest, ChecksTheFileAgainstTheVerifiedUpdate) {
    // Same length as the package with one byte changed, so the size check passes and the digest
    // alone can refuse it.
    QByteArray wrongDigest = package;
    wrongDigest[5] = 'y';
    // The release is signed for these very bytes, so size and digest agree and just the first two
    // letters are wrong.
    const QByteArray notWindows = QByteArray("ZM") + QByteArray(200, 'x');
    ASSERT_TRUE(QDir().mkpath(scratch.filePath("carpeta.exe")));
    const std::vector<std::tuple<const char*, VerifiedPlatformUpdate, QString, QString>> cases = {
        {"zip", update(120, "https://h/Norvan.zip"), file, kMismatch},
        {"running build", update(101), file, kMismatch},
        {"relative", update(), QStringLiteral("Norvan-1.4.0-120.exe"), kMismatch},
        {"suffix", update(), write("Norvan.bin", package), kMismatch},
        {"missing", update(), scratch.filePath("nada.exe"), kMismatch},
        {"folder", update(), scratch.filePath("carpeta.exe"), kMismatch},
        {"size", update(), write("corto.exe", package.left(10)), kMismatch},
        {"digest", update(), write("otro.exe", wrongDigest), kMismatch},
        {"not MZ", update(120, "https://h/Norvan.exe", &notWindows), write("zm.exe", notWindows),
         QStringLiteral("La descarga no es un instalador de Windows.")},
    };
    for (const auto& [name, release, path, sentence] : cases) {
        try {
            // The temporary installer lives to the end of this statement, and so outlasts the task
            // being awaited.
            test::awaitTask(installer().verify(release, path));
            ADD_FAILURE() << name;
        } catch (const FormatError& error) {
            EXPECT_EQ(error.message(), sentence) << name;
        }
    }
    // The suffix is compared without regard to case, and the file need not carry the name built
    // from version and build.
    EXPECT_NO_THROW(test::awaitTask(installer().verify(update(), write("NORVAN.EXE", package))));
}

TEST_F(InstallerTest, StartsTheInstallerWithEightWholeArgumentsAfterAVerifiedCopy) {
    const QString copy = test::awaitTask(installer().launch(file, update(), *store));
    ASSERT_EQ(started.size(), 1);
    EXPECT_EQ(started[0].program, file);
    const QStringList& arguments = started[0].arguments;
    ASSERT_EQ(arguments.size(), 8);
    EXPECT_EQ(arguments.mid(0, 5),
              QStringList({"/SP-", "/SILENT", "/NORESTART", "/NOCLOSEAPPLICATIONS", "/NORVANUPDATE=1"}));
    EXPECT_EQ(arguments[5], "/NORVANPID=" + QString::number(QCoreApplication::applicationPid()));
    // The data folder has a space in its name, yet the path stays one argument without added
    // quotes.
    EXPECT_EQ(arguments[6], "/NORVANDATA=" + store->databasePath());
    ASSERT_TRUE(arguments[7].startsWith("/LOG=" + dataFolder + "/diagnostico/instalacion-"));
    EXPECT_TRUE(arguments[7].endsWith(".log"));
    EXPECT_TRUE(QFileInfo(copy).absolutePath() == dataFolder + "/copias");
    EXPECT_NO_THROW(CopyValidation::verifyCopy(copy));
}

TEST_F(InstallerTest, RefusesWhenTheSessionChangesOrNoInstallerExists) {
    const QString changed = QStringLiteral("La sesión cambió. Vuelve a Administración para instalar.");
    // Another owner signs in while the file is being checked: the check waits for the sign-in, or a
    // slow run could finish it first and meet the change only during the copy.
    test::addEmployee(internal(*store).database(), QStringLiteral("o2"), StaffRole::owner);
    // Every thread of the pool is kept busy, so work queued there by the launch cannot begin until
    // the semaphore is released. With 8 threads there are 8 holders, each waiting for one permit,
    // and release(8) frees them together.
    QThreadPool* pool = QThreadPool::globalInstance();
    const int threads = pool->maxThreadCount();
    QSemaphore held;
    QList<QFuture<void>> holders;
    for (int i = 0; i < threads; ++i)
        holders.append(QtConcurrent::run(pool, [&held] { held.acquire(); }));
    // Fires once the awaited launch lets the event loop run, when the launch has already begun
    // under the first owner. The sign-in comes before the release, so the check cannot end ahead
    // of the change.
    QTimer::singleShot(0, [this, &held, threads] {
        test::signIn(*store, QStringLiteral("o2"));
        held.release(threads);
    });
    EXPECT_EQ(refusal(installer().launch(file, update(), *store)), changed);
    // The holders use the local semaphore by reference and must end before it goes away.
    for (QFuture<void>& holder : holders)
        holder.waitForFinished();
    // Training mode is refused with the same sentence, although an owner is signed in.
    store->setTrainingMode(true);
    EXPECT_EQ(refusal(installer().launch(file, update(), *store)), changed);
    store->setTrainingMode(false);
    test::signIn(*store, QStringLiteral("w"));
    EXPECT_TRUE(refusal(installer().launch(file, update(), *store)));
    test::signIn(*store, QStringLiteral("o"));
    EXPECT_EQ(refusal(installer(std::nullopt).launch(file, update(), *store)), noInstallerHere());
    // Holds for all the refusals above: none started a program or left a copy behind.
    EXPECT_TRUE(started.isEmpty());
    EXPECT_TRUE(copies().isEmpty());
}

// A Windows path needs a drive letter, with either slash; a network share, a double quote or a
// Unix path is refused. A Unix path must be absolute and free of line breaks. Spaces are accepted
// in both.
TEST(InstallerDataPathTest, HandsOnlyAPlainLocalPathToTheInstaller) {
    EXPECT_TRUE(windowsDataPath(QStringLiteral("C:\\Norvan\\datos del bar\\pos.sqlite")));
    EXPECT_TRUE(windowsDataPath(QStringLiteral("d:/pos.sqlite")));
    EXPECT_FALSE(windowsDataPath(QStringLiteral("\\\\servidor\\datos\\pos.sqlite")));
    EXPECT_FALSE(windowsDataPath(QStringLiteral("C:\\da\"tos\\pos.sqlite")));
    EXPECT_FALSE(windowsDataPath(QStringLiteral("/home/bar/pos.sqlite")));
    EXPECT_TRUE(unixDataPath(QStringLiteral("/home/bar/datos del bar/pos.sqlite")));
    EXPECT_FALSE(unixDataPath(QStringLiteral("/home/bar/da\ntos/pos.sqlite")));
    EXPECT_FALSE(unixDataPath(QStringLiteral("datos/pos.sqlite")));
}

} // namespace
} // namespace norvan
