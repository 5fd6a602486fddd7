// Checking a downloaded 64 MiB package (size and SHA-256 on a worker) against a plain streamed
// SHA-256 of the same file, and what the event loop feels meanwhile (a 10 ms timer).
#include "data/store/schema_sql.h"
#include "services/platform/platform_identity.h"
#include "services/platform/platform_updates.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <benchmark/benchmark.h>

namespace {

using namespace norvan;

constexpr qint64 kPackageBytes = 64 * 1024 * 1024;

QByteArray encoded(const QByteArray& bytes) {
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

// The package on disk and the release that describes it, signed by a key made for this run.
struct Package {
    QTemporaryDir dir;
    std::optional<VerifiedPlatformUpdate> update;

    Package() {
        const QString path = dir.filePath(QStringLiteral("Norvan-1.4.0-120.exe"));
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        QCryptographicHash hash(QCryptographicHash::Sha256);
        QByteArray block(1024 * 1024, Qt::Uninitialized);
        // 64 rounds of 1 MiB. The digest takes the same block that goes to disk, so the bytes left
        // uninitialised still match. Only one byte in 64 is set: in the block at 5 MiB, byte 64
        // becomes 5 + 64 = 69.
        for (qint64 written = 0; written < kPackageBytes; written += block.size()) {
            for (qsizetype i = 0; i < block.size(); i += 64)
                block[i] = char((written / block.size() + i) & 0xff);
            hash.addData(block);
            file.write(block);
        }
        file.close();
        const PlatformIdentity key = PlatformIdentity::fromSecret(PlatformIdentity::newSecret());
        // Built after the file, since the size and digest must describe the bytes just written.
        const Json payload{{"v", 1},
                           {"product", "vantela-windows"},
                           {"version", "1.4.0"},
                           {"build", 120},
                           {"bytes", kPackageBytes},
                           {"sha256", hash.result().toHex().toStdString()},
                           {"notes", ""},
                           {"schemaMin", 1},
                           {"schemaMax", schema::currentVersion},
                           {"channel", "pilot"},
                           {"url", "https://h/Norvan.exe"}};
        // The signature covers these exact characters (header, dot and payload), so the manifest
        // reuses them unchanged and adds the signature as a third part. The kid must be the name
        // under which the verifier is given the public key.
        const QByteArray signedPart = encoded(R"({"alg":"EdDSA","typ":"NORVAN-TPV-UPDATE+JWS","kid":"k"})") +
                                      '.' + encoded(QByteArray::fromStdString(payload.dump()));
        const QString manifest = QString::fromLatin1(signedPart + '.' + encoded(key.sign(signedPart)));
        update = PlatformUpdateVerifier({{QStringLiteral("k"), key.publicKey()}}).verify(manifest, -1);
    }
    QString folder() const { return dir.path(); }
};

// Made on the first call, before either timing loop starts, and shared by both benchmarks; the
// temporary folder goes when the program ends.
Package& package() {
    static Package made;
    return made;
}

void BM_PlainStreamedSha256(benchmark::State& state) {
    Package& p = package();
    for (auto _ : state) {
        QFile file(PlatformUpdateVerifier::targetFile(*p.update, p.folder()));
        file.open(QIODevice::ReadOnly);
        QCryptographicHash hash(QCryptographicHash::Sha256);
        hash.addData(&file);
        benchmark::DoNotOptimize(hash.result());
    }
}
BENCHMARK(BM_PlainStreamedSha256)->Unit(benchmark::kMillisecond)->UseRealTime();

// The references are held across the wait, so the caller's flags must live until done is true.
// found is written first, so whoever sees done can read it.
QCoro::Task<void> check(Package& p, bool& found, bool& done) {
    QCoro::Task<std::optional<QString>> checking = PlatformUpdateVerifier::cached(*p.update, p.folder());
    found = (co_await std::move(checking)).has_value();
    done = true;
}

// `cached` on its worker while the event loop runs a 10 ms timer: the longest gap between ticks.
void BM_CachedPackage(benchmark::State& state) {
    Package& p = package();
    qint64 longestGapMs = 0;
    for (auto _ : state) {
        bool found = false;
        bool done = false;
        QEventLoop loop;
        QTimer tick;
        QElapsedTimer since;
        since.start();
        QObject::connect(&tick, &QTimer::timeout, [&] {
            // restart returns the time since the last tick and begins anew: ticks at 10, 20 and 55
            // ms give gaps of 10, 10 and 35, and 35 is kept, across all iterations.
            longestGapMs = std::max(longestGapMs, since.restart());
            // The loop ends only on a tick, so a check finished at 52 ms is timed to about 60.
            if (done)
                loop.quit();
        });
        // Started before the check, so work done ahead of its first suspension shows as a gap too.
        tick.start(10);
        check(p, found, done);
        loop.exec();
        if (!found)
            state.SkipWithError("package not found");
    }
    state.counters["longestTickGapMs"] = double(longestGapMs);
}
BENCHMARK(BM_CachedPackage)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
