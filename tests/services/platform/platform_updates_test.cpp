/*
 * Pins the two halves of an update: which signed manifests are accepted, and how the package they
 * describe reaches the disk. Manifests are built and signed on the spot, so a refusal can be tied
 * to one altered value or to the form of the text. Downloads run as coroutines against a local
 * fake server and leave their result in a shared DownloadOutcome, which the tests wait on. A
 * package already on disk is checked and reused without a request, and a lock file beside the
 * target keeps a second download out.
 */
#include "services/platform/platform_updates.h"

#include "domain/format_error.h"
#include "services/terminal_lock.h"
#include "support/await_task.h"
#include "support/eventually.h"
#include "support/fake_account_service.h"
#include "update_signer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace norvan {
namespace {

using namespace std::chrono_literals;
using test::FakeAccountService;
using test::FakeReply;
using test::UpdateSigner;

const QString kUntrusted =
    QStringLiteral("No se puede confiar en esta actualización o no es compatible. No se ha instalado nada.");

// True when the manifest is refused with the one general sentence, which does not tell the reason.
// An exception of another type is not caught and fails the test.
bool refused(const PlatformUpdateVerifier& verifier, const QString& manifest, qint64 minimumBuild = -1) {
    try {
        verifier.verify(manifest, minimumBuild);
        return false;
    } catch (const FormatError& error) {
        EXPECT_EQ(error.message(), kUntrusted);
        return true;
    }
}

class UpdateManifestTest : public ::testing::Test {
protected:
    UpdateSigner signer;
    // Built from the signer's keys, so it must stay declared after signer.
    PlatformUpdateVerifier verifier{signer.keys()};
    QByteArray package = QByteArrayLiteral("MZ paquete");

    // Alters or adds one member and signs the result again. The signature therefore holds, and a
    // refusal comes from the value itself.
    QString with(const char* name, Json value) const {
        Json payload = UpdateSigner::payload(package);
        payload[name] = std::move(value);
        return signer.manifest(payload);
    }
};

TEST_F(UpdateManifestTest, AcceptsASignedManifestAsWritten) {
    const VerifiedPlatformUpdate update =
        verifier.verify(signer.manifest(UpdateSigner::payload(package)), -1);
    EXPECT_EQ(update.version(), QStringLiteral("1.4.0"));
    EXPECT_EQ(update.build(), 120);
    EXPECT_EQ(update.bytes(), package.size());
    EXPECT_TRUE(update.isInstaller());
    EXPECT_EQ(PlatformUpdateVerifier::targetFile(update, QStringLiteral("/d")),
              QStringLiteral("/d/Norvan-1.4.0-120.exe"));

    // Members in another order pass: the compact form keeps the order of the text.
    Json reordered = Json::object();
    Json original = UpdateSigner::payload(package);
    for (auto it = original.rbegin(); it != original.rend(); ++it)
        reordered[it.key()] = it.value();
    EXPECT_NO_THROW(verifier.verify(signer.manifest(reordered), -1));
    // The header's members may come in another order too.
    EXPECT_NO_THROW(
        verifier.verify(signer.sign(R"({"kid":"vantela-1","typ":"NORVAN-TPV-UPDATE+JWS","alg":"EdDSA"})",
                                    QByteArray::fromStdString(original.dump())),
                        -1));
    // "v" written 1.0.
    QByteArray text = QByteArray::fromStdString(original.dump()).replace("\"v\":1,", "\"v\":1.0,");
    EXPECT_NO_THROW(verifier.verify(signer.sign(UpdateSigner::header(), text), -1));
}

TEST_F(UpdateManifestTest, RefusesEveryMalformedOrUntrustedManifest) {
    const QString good = signer.manifest(UpdateSigner::payload(package));
    const QByteArray payload = QByteArray::fromStdString(UpdateSigner::payload(package).dump());
    QString flipped = good;
    // Third character from the end. The final character of a 64-byte signature in base64url
    // carries unused bits, whereas this one lies wholly within the signature, so changing it does
    // change the signed bytes.
    const qsizetype last = flipped.size() - 3;
    flipped[last] = flipped[last] == u'A' ? u'B' : u'A';
    Json twelve = UpdateSigner::payload(package);
    twelve["extra"] = 1;
    Json noNotes = UpdateSigner::payload(package);
    noNotes.erase("notes");
    // A key one byte short, tried below with the good manifest: it must lead to a refusal like the
    // others and not to another kind of error.
    PlatformKeys shortKey = signer.keys();
    shortKey[QStringLiteral("vantela-1")].chop(1);

    // The first rows damage the text after signing. The rows made by sign() have a valid signature
    // over text that is not compact, such as a space after a colon or an escaped slash: the JSON
    // values are unchanged, and still they are refused. The with() rows are well formed and signed
    // but hold a value outside its rule. The long row is padded to 16,385 characters in total.
    const std::vector<std::pair<const char*, QString>> cases = {
        {"fourth segment", good + QStringLiteral(".AA")},
        {"empty segment", QStringLiteral("..") + good.section(u'.', 2)},
        {"padded segment", good.section(u'.', 0, 0) + QStringLiteral("=.") + good.section(u'.', 1)},
        {"standard alphabet", good.section(u'.', 0, 0) + QStringLiteral("+.") + good.section(u'.', 1)},
        {"too long", good + QString(16'385 - good.size(), u'A')},
        {"flipped signature", flipped},
        {"space after colon",
         signer.sign(UpdateSigner::header(), QByteArray(payload).replace("\"v\":1", "\"v\": 1"))},
        {"line break", signer.sign(UpdateSigner::header(), payload + '\n')},
        {"needless escape",
         signer.sign(UpdateSigner::header(), QByteArray(payload).replace("https://", "https:\\/\\/"))},
        {"spaced header",
         signer.sign(QByteArray(UpdateSigner::header()).replace(":\"EdDSA", ": \"EdDSA"), payload)},
        {"twelfth member", signer.manifest(twelve)},
        {"notes missing", signer.manifest(noNotes)},
        {"unknown kid", signer.sign(UpdateSigner::header("otra"), payload)},
        {"v 2", with("v", 2)},
        {"other product", with("product", "vantela-linux")},
        {"version", with("version", "1.4")},
        {"build 0", with("build", 0)},
        {"bytes 0", with("bytes", 0)},
        {"bytes over", with("bytes", 256'000'001)},
        {"sha upper", with("sha256", std::string(64, 'A'))},
        {"notes 5001", with("notes", std::string(5'001, 'n'))},
        {"schemaMin above", with("schemaMin", schema::currentVersion + 1)},
        {"schemaMax below", with("schemaMax", schema::currentVersion - 1)},
        {"channel", with("channel", "stable")},
        {"http", with("url", "http://127.0.0.1/Norvan.exe")},
        {"fragment", with("url", "https://127.0.0.1/Norvan.exe#a")},
        {"user", with("url", "https://ana@127.0.0.1/Norvan.exe")},
        {"no host", with("url", "https:///Norvan.exe")},
    };
    for (const auto& [name, manifest] : cases)
        EXPECT_TRUE(refused(verifier, manifest)) << name;
    EXPECT_TRUE(refused(PlatformUpdateVerifier(shortKey), good));
    // The minimum is exclusive: build 120 does not pass a minimum of 120.
    EXPECT_TRUE(refused(verifier, good, 120)) << "build not above the minimum";
}

// The limits themselves are allowed: 5,000 characters of notes and 256,000,000 bytes pass here,
// while one more of either is refused above. A schema range that begins or ends at the current
// version includes it.
TEST_F(UpdateManifestTest, BoundsPassAtTheirLimits) {
    EXPECT_NO_THROW(verifier.verify(with("notes", std::string(5'000, 'n')), -1));
    EXPECT_NO_THROW(verifier.verify(with("bytes", 256'000'000), -1));
    EXPECT_NO_THROW(verifier.verify(with("schemaMin", schema::currentVersion), -1));
    Json exact = UpdateSigner::payload(package);
    exact["schemaMax"] = schema::currentVersion;
    EXPECT_NO_THROW(verifier.verify(signer.manifest(exact), -1));
    // The kind is taken from the path of the address, ignoring case, port and query:
    // /a/NORVAN.EXE?x=1 is an installer.
    EXPECT_TRUE(verifier.verify(with("url", "https://h:8443/a/NORVAN.EXE?x=1"), -1).isInstaller());
    const VerifiedPlatformUpdate zip = verifier.verify(with("url", "https://h/a/norvan.zip"), -1);
    EXPECT_FALSE(zip.isInstaller());
    EXPECT_TRUE(PlatformUpdateVerifier::targetFile(zip, QStringLiteral("d")).endsWith(QLatin1String(".zip")));
}

TEST(PlatformKeysTest, ReadsOnlyAnObjectOfUnpaddedBase64Url) {
    const auto keys = parsePlatformKeys(R"({"vantela-1":"AAEC"})");
    ASSERT_TRUE(keys);
    // The length is given because the first byte is zero and would end a plain C string. The four
    // characters AAEC decode to the three bytes 0, 1, 2.
    EXPECT_EQ(keys->value(QStringLiteral("vantela-1")), QByteArray("\x00\x01\x02", 3));
    // An object without keys is valid and gives an empty set; the texts below give no set at all.
    EXPECT_TRUE(parsePlatformKeys("{}")->isEmpty());
    for (const char* bad : {"[]", R"({"a":"AAE="})", R"({"a":"AA+C"})", R"({"a":1})", "x"})
        EXPECT_FALSE(parsePlatformKeys(bad)) << bad;
}

// Held by shared pointer by both the coroutine and the test, so either may finish first.
struct DownloadOutcome {
    bool done = false;
    std::optional<QString> file;
    std::optional<QString> failure; // a FormatError's sentence
    // Set for any exception that is not a FormatError, such as a stall or a lock held elsewhere;
    // its text goes to reason.
    bool otherFailure = false;
    std::string reason;
    QList<qint64> progress;
};

// Takes the update and the folder by value, because start() passes a temporary and returns while
// the download is still running. The downloader is taken by reference and must live until done is
// set.
QCoro::Task<void> run(PlatformUpdateVerifier& downloader, VerifiedPlatformUpdate update, QString folder,
                      std::shared_ptr<DownloadOutcome> into) {
    try {
        // Keeps the running total of bytes received and ignores the second figure.
        std::function<void(qint64, qint64)> progress = [into](qint64 got, qint64) { into->progress << got; };
        QCoro::Task<QString> download = downloader.download(update, folder, std::move(progress));
        into->file = co_await std::move(download);
    } catch (const FormatError& error) {
        into->failure = error.message();
    } catch (const std::exception& error) {
        into->otherFailure = true;
        into->reason = error.what();
    }
    // Set last, so whoever waits for it finds the other fields filled in.
    into->done = true;
}

// A package served by a second fake service, downloaded into a folder of its own.
class UpdateDownloadTest : public UpdateManifestTest {
protected:
    FakeAccountService server;
    QTemporaryDir scratch;
    QString folder = scratch.filePath(QStringLiteral("actualizaciones-verificadas"));
    // Read when download() builds its verifier, so a test changes it beforehand.
    PlatformDownloadLimits limits;

    // Signed anew on each call with the same content, so separate calls lead to the same target
    // file.
    VerifiedPlatformUpdate update() const {
        const QString url = server.endpoint().resolved(QUrl(QStringLiteral("/Norvan.exe"))).toString();
        return verifier.verify(signer.manifest(UpdateSigner::payload(package, 120, url)), -1);
    }

    // Drops the returned task: the coroutine runs on with the event loop, and its result is seen
    // through the outcome.
    std::shared_ptr<DownloadOutcome> start(PlatformUpdateVerifier& downloader) {
        auto outcome = std::make_shared<DownloadOutcome>();
        run(downloader, update(), folder, outcome);
        return outcome;
    }

    // Each call uses a verifier of its own, so nothing remembered in memory by an earlier one can
    // explain a result; what carries over is on disk.
    std::shared_ptr<DownloadOutcome> download() {
        PlatformUpdateVerifier downloader(signer.keys(), FakeAccountService::authorities(), limits);
        auto outcome = start(downloader);
        EXPECT_TRUE(QTest::qWaitFor([&] { return outcome->done; }, 10'000));
        return outcome;
    }

    // Hidden and system entries are listed as well, so a partial file or a broken link left behind
    // would show.
    QStringList leftovers() const {
        return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System | QDir::Hidden);
    }
};

TEST_F(UpdateDownloadTest, DownloadsChecksAndNamesThePackage) {
    FakeReply reply = FakeReply::bytes(200, {});
    // Ten bytes sent as four and then six, so the package has to be put together from more than
    // one read.
    reply.parts = {{0ms, package.left(4)}, {20ms, package.mid(4)}};
    server.script(reply);
    const auto outcome = download();
    ASSERT_TRUE(outcome->file) << outcome->reason;
    EXPECT_EQ(outcome->progress.last(), package.size());
    QFile file(*outcome->file);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), package);
    // The lock file stays after a successful download; just the partial data has to be gone.
    EXPECT_EQ(leftovers(), QStringList({QStringLiteral("Norvan-1.4.0-120.exe"),
                                        QStringLiteral("Norvan-1.4.0-120.exe.lock")}));

    // The package on disk is found again without a request.
    EXPECT_EQ(test::awaitTask(PlatformUpdateVerifier::cached(update(), folder)), outcome->file);
    // One answer was scripted and one request is counted, so this second download can only have
    // come from the file on disk.
    EXPECT_EQ(download()->file, outcome->file);
    EXPECT_EQ(server.requests().size(), 1);
}

TEST_F(UpdateDownloadTest, RefusesWhatTheServerGetsWrong) {
    const QString notDownloaded = QStringLiteral("No se ha podido descargar el paquete firmado.");
    const QString tampered = QStringLiteral("El paquete está incompleto o manipulado. No se instala.");
    const QString overLimit = QStringLiteral("El paquete supera el tamaño o tiempo permitido.");
    // The redirect is not followed: 302 ends like 404, as a package that could not be downloaded.
    FakeReply moved = FakeReply::bytes(302, {});
    moved.headers = {"Location: https://127.0.0.1/otro.exe"};
    FakeReply longer = FakeReply::bytes(200, package);
    // Announces 11 bytes for a package of 10, which is refused as a failed download, not as a
    // damaged package.
    longer.announced = package.size() + 1;
    FakeReply extra = FakeReply::bytes(200, {});
    // No length is announced, so the excess shows only as the bytes arrive: the 10 expected ones,
    // then an eleventh that passes the limit. The last part would come two seconds later.
    extra.parts = {{0ms, package}, {30ms, "x"}, {2000ms, "y"}};
    extra.undeclared = true;
    extra.ending = FakeReply::Ending::Cut;
    // Three bytes of ten and then the end. As no length was announced, it is the comparison with
    // the manifest that finds the package incomplete.
    FakeReply shorter = FakeReply::bytes(200, package.left(3));
    shorter.undeclared = true;
    shorter.ending = FakeReply::Ending::Cut;
    // The right length with another first letter, so the digest alone can tell it apart.
    QByteArray wrong = package;
    wrong[0] = 'N';
    const std::vector<std::tuple<const char*, FakeReply, QString>> cases = {
        {"302", moved, notDownloaded},
        {"404", FakeReply::bytes(404, package), notDownloaded},
        {"declared length", longer, notDownloaded},
        {"short", shorter, tampered},
        {"wrong digest", FakeReply::bytes(200, wrong), tampered},
        {"one byte more", extra, overLimit},
    };
    for (const auto& [name, reply, sentence] : cases) {
        server.script(reply);
        const auto outcome = download();
        EXPECT_EQ(outcome->failure, sentence) << name;
        // Neither a package nor partial data remains, and the lock file left here does not hinder
        // the next case.
        EXPECT_EQ(leftovers(), QStringList({QStringLiteral("Norvan-1.4.0-120.exe.lock")})) << name;
    }
}

TEST_F(UpdateDownloadTest, AStallEndsTheDownload) {
    FakeReply stalled = FakeReply::bytes(200, {});
    stalled.parts = {{0ms, package.left(2)}};
    // The full ten bytes are announced but two arrive, after which the connection stays open in
    // silence. Only the stall limit ends this download.
    stalled.announced = package.size();
    stalled.ending = FakeReply::Ending::Stall;
    server.script(stalled);
    limits.stall = 200ms;
    const auto outcome = download();
    // A stall is reported by an exception other than FormatError, so there is no sentence for the
    // user here.
    EXPECT_FALSE(outcome->failure);
    EXPECT_TRUE(outcome->otherFailure);
    EXPECT_EQ(outcome->progress, QList<qint64>({2}));
    EXPECT_EQ(leftovers(), QStringList({QStringLiteral("Norvan-1.4.0-120.exe.lock")}));
}

TEST_F(UpdateDownloadTest, RefusesASecondDownloadOfTheSameTarget) {
    FakeReply slow = FakeReply::bytes(200, {});
    slow.parts = {{0ms, package.left(2)}, {300ms, package.mid(2)}};
    server.script(slow);
    // The three calls share one verifier, because this refusal comes from the downloads it has
    // running.
    PlatformUpdateVerifier downloader(signer.keys(), FakeAccountService::authorities(), limits);
    const auto first = start(downloader);
    // Bytes have arrived, so the first download is registered and under way before the second is
    // tried; the 300 ms pause keeps it open meanwhile.
    ASSERT_EVENTUALLY(!first->progress.isEmpty());
    const auto second = start(downloader);
    ASSERT_EVENTUALLY(second->done);
    EXPECT_EQ(second->failure, QStringLiteral("Esta actualización ya se está descargando."));
    // The refused second call left the first registered.
    const auto third = start(downloader);
    ASSERT_EVENTUALLY(third->done);
    EXPECT_EQ(third->failure, QStringLiteral("Esta actualización ya se está descargando."));
    ASSERT_EVENTUALLY(first->done);
    EXPECT_TRUE(first->file);
    EXPECT_EQ(server.requests().size(), 1);
}

TEST_F(UpdateDownloadTest, MovesAWrongPackageAsideAndKeepsOutWhatIsNoFile) {
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString target = PlatformUpdateVerifier::targetFile(update(), folder);
    {
        QFile wrong(target);
        ASSERT_TRUE(wrong.open(QIODevice::WriteOnly));
        wrong.write("otro");
    }
    // A file that does not match is an error here, not the same as finding no file.
    EXPECT_THROW(test::awaitTask(PlatformUpdateVerifier::cached(update(), folder)), FormatError);
    server.script(FakeReply::bytes(200, package));
    ASSERT_TRUE(download()->file);
    // The download succeeds because the wrong file is renamed first. Its content is kept under the
    // new name, not deleted.
    const QStringList aside = QDir(folder).entryList({QStringLiteral("Norvan-1.4.0-120.exe.rechazado-*")});
    ASSERT_EQ(aside.size(), 1);
    QFile kept(QDir(folder).filePath(aside.first()));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("otro"));

    const QString different =
        QStringLiteral("Ya existe un paquete distinto con ese nombre. No se sobrescribe.");
    // A folder and then a link stand where the package should go. Neither is moved aside or
    // replaced, even though the link leads to an ordinary file.
    for (const bool link : {false, true}) {
        // In the first round the target is the package just downloaded, which remove() deletes; in
        // the second it is the folder made by the first, for which remove() fails and the
        // recursive removal takes over.
        ASSERT_TRUE(QFile::remove(target) || QDir(target).removeRecursively());
        if (link)
            ASSERT_TRUE(QFile::link(QDir(folder).filePath(aside.first()), target));
        else
            ASSERT_TRUE(QDir().mkpath(target));
        EXPECT_EQ(download()->failure, different) << link;
    }
    // The one request is that of the successful download; both refusals came before the server was
    // asked.
    EXPECT_EQ(server.requests().size(), 1);
}

TEST_F(UpdateDownloadTest, ALockHeldElsewhereKeepsTheDownloadOut) {
    ASSERT_TRUE(QDir().mkpath(folder));
    // Held by this variable until the test ends, and so throughout the download below.
    const TerminalLock other = TerminalLock::acquireFile(
        PlatformUpdateVerifier::targetFile(update(), folder) + QStringLiteral(".lock"));
    // flock locks of two descriptors exclude each other even inside one process.
    const auto outcome = download();
    EXPECT_TRUE(outcome->otherFailure);
    // The lock is taken before the server is asked, so a download that is kept out costs no
    // request.
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(UpdateDownloadTest, ALinkAtTheLockIsNeverFollowed) {
    ASSERT_TRUE(QDir().mkpath(folder));
    // Lies beside the download folder and does not exist, so the link made below points at
    // nothing.
    const QString outside = QDir(folder).filePath(QStringLiteral("../fuera.lock"));
    const QString lock = PlatformUpdateVerifier::targetFile(update(), folder) + QStringLiteral(".lock");
    ASSERT_TRUE(QFile::link(outside, lock));
    EXPECT_EQ(download()->failure,
              QStringLiteral("El bloqueo de la descarga es un enlace a otro sitio; no se descarga."));
    // Opening the lock through the link with permission to create would have made this file; its
    // absence shows that the link was not followed.
    EXPECT_FALSE(QFileInfo::exists(outside));
    EXPECT_TRUE(server.requests().isEmpty());
}

} // namespace
} // namespace norvan
