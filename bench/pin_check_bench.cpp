#include "data/store/pin_credentials.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

namespace {

// One PIN check costs one key derivation, on purpose: it is what makes guessing slow.
void BM_PinCheck(benchmark::State& state) {
    const norvan::PinCredentials stored = norvan::derivePin(QStringLiteral("246810"));
    for (auto _ : state) {
        const auto derived = norvan::derivePin(QStringLiteral("246810"), stored.salt);
        benchmark::DoNotOptimize(norvan::sameHash(stored.pinHash, derived.pinHash));
    }
}
BENCHMARK(BM_PinCheck)->Unit(benchmark::kMillisecond);

} // namespace
