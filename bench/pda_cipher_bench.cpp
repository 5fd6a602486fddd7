#include "shared/pda_protocol/pda_cipher.h"

#include <QByteArray>
#include <benchmark/benchmark.h>

namespace {

// One request of the given size sealed by a handheld and opened by the terminal: the cost every
// handheld request pays before its method runs.
void BM_SealAndOpen(benchmark::State& state) {
    const norvan::PdaCipher cipher(QString::fromLatin1(QByteArray(32, 'k').toBase64()));
    const QString context = QStringLiteral("request/AAAAAAAAAAAAAAAA");
    const norvan::PdaJson message{{"id", "req0000001"},
                                  {"method", "sendOrder"},
                                  {"args", {{"note", std::string(std::size_t(state.range(0)), 'x')}}}};
    for (auto _ : state) {
        auto opened = cipher.open(cipher.seal(message, context), context);
        benchmark::DoNotOptimize(opened);
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SealAndOpen)->Arg(1024)->Arg(64 * 1024)->Unit(benchmark::kMicrosecond);

} // namespace
