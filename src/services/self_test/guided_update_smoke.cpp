/*
 * Takes an update through signing, verification and launch without starting any program: a
 * manifest is signed with a new key, accepted by the verifier, and handed with a file on disk to
 * the installer. A probe takes the place of the process starter and records whether program and
 * arguments are the expected ones. Afterwards the file is overwritten and the same verified
 * manifest has to be refused against it. Receipts are digested before and after the launch to show
 * that the update leaves them alone.
 */
#include "services/self_test/guided_update_smoke.h"

#include "data/self_test/self_test_queries.h"
#include "data/store/pos_store.h"
#include "data/store/schema_sql.h"
#include "domain/canonical_json.h"
#include "domain/format_error.h"
#include "services/platform/platform_identity.h"
#include "services/platform/platform_update_installer.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <memory>

namespace norvan {

namespace {

// Compact JWS parts carry no padding, so the trailing equals signs are dropped here.
QByteArray base64Url(const QByteArray& bytes) {
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

// QSaveFile replaces the target only on commit, so a short or failed write leaves the previous
// content in place and ends the run.
void writeFile(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw SelfTestFailure("the fake installer could not be written");
}

QString receiptsDigest(PosStore& store) {
    return platformDigest(SelfTestQueries(store).tableRows(SelfTestTable::Receipts));
}

} // namespace

QCoro::Task<void> guidedUpdateSmoke(PosStore& store, SelfTestReport& report) {
    const PlatformIdentity pair = PlatformIdentity::fromSecret(PlatformIdentity::newSecret());
    const QByteArray installer = QStringLiteral("MZ ficticio del autodiagnóstico, nunca ejecutar").toUtf8();
    const nlohmann::ordered_json header = {
        {"alg", "EdDSA"}, {"typ", "NORVAN-TPV-UPDATE+JWS"}, {"kid", "smoke-only"}};
    nlohmann::ordered_json payload = nlohmann::ordered_json::object();
    payload["v"] = 1;
    payload["product"] = "vantela-windows";
    payload["version"] = "99.0.0";
    // One above the running build, so build 41 is offered 42 and the manifest is newer wherever
    // the test runs.
    payload["build"] = runningBuild() + 1;
    payload["url"] = "https://example.com/smoke.exe";
    payload["sha256"] = QCryptographicHash::hash(installer, QCryptographicHash::Sha256).toHex().toStdString();
    payload["bytes"] = installer.size();
    payload["notes"] = "FICTICIO";
    payload["schemaMin"] = 1;
    payload["schemaMax"] = schema::currentVersion;
    payload["channel"] = "pilot";
    // The signature covers this encoded text and not the JSON, so the token must repeat exactly
    // these bytes.
    const QByteArray signingInput = base64Url(QByteArray::fromStdString(header.dump())) + '.' +
                                    base64Url(QByteArray::fromStdString(payload.dump()));
    const QByteArray token = signingInput + '.' + base64Url(pair.sign(signingInput));
    const PlatformUpdateVerifier verifier({{QStringLiteral("smoke-only"), pair.publicKey()}});
    const VerifiedPlatformUpdate update = verifier.verify(QString::fromLatin1(token), runningBuild());

    const QString file =
        QFileInfo(store.databasePath()).absoluteDir().filePath(QStringLiteral("smoke-installer.exe"));
    writeFile(file, installer);
    const QString receipts = receiptsDigest(store);

    const QString database = store.databasePath();
    // Shared because the starter is moved into the installer and still has to report back here.
    auto probe = std::make_shared<bool>(false);
    ProcessStarter start = [probe, file, database](const QString& program, const QStringList& arguments) {
        *probe = program == file && arguments.contains(QStringLiteral("/NORVANDATA=") + database) &&
                 arguments.contains(QStringLiteral("/NORVANPID=") +
                                    QString::number(QCoreApplication::applicationPid())) &&
                 arguments.contains(QStringLiteral("/NORESTART"));
        return true;
    };
    const PlatformUpdateInstaller updateInstaller(std::move(start), windowsInstallerKind());
    const QString copy = co_await updateInstaller.launch(file, update, store);
    report["guidedUpdateWithVerifiedBackup"] = *probe && QFile::exists(copy);
    report["guidedUpdatePreservesDocuments"] = receiptsDigest(store) == receipts;

    // The manifest keeps the digest and size of the first content, and neither fits this text.
    writeFile(file, QByteArrayLiteral("fichero cambiado"));
    std::exception_ptr refusal;
    try {
        co_await updateInstaller.verify(update, file);
    } catch (...) {
        // Kept and sorted below: a FormatError counts as the refusal, and anything else leaves
        // through the rethrow.
        refusal = std::current_exception();
    }
    bool rejected = false;
    if (refusal) {
        try {
            std::rethrow_exception(refusal);
        } catch (const FormatError&) {
            rejected = true;
        }
    }
    report["guidedUpdateRejectsChangedFile"] = rejected;
}

} // namespace norvan
