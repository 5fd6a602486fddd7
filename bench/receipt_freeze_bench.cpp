#include "bare_commit.h"
#include "data/documents/document_header.h"
#include "data/documents/document_header_internal.h"
#include "data/settings/tpv_operations.h"
#include "data/store/pos_store.h"
#include "data/store/pos_store_internal.h"
#include "data/store/sql.h"
#include "domain/ticket_design.h"

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

constexpr int kReceipts = 300;

// What every payment adds for its design: the receipt's header with its frozen design, in one
// committed transaction, with the receipt design showing a logo of the largest size or none.
void runHeaders(benchmark::State& state, bool withLogo) {
    QTemporaryDir dir;
    auto store = norvan::PosStore::open(dir.filePath(QStringLiteral("pos.sqlite")));
    auto& db = internal(*store).database();
    norvan::Json design = norvan::ticketDesignDefaults(QStringLiteral("ticket"));
    design["showLogo"] = withLogo;
    norvan::sql::exec(db, "INSERT OR REPLACE INTO settings(key, value) VALUES ('tpv.design.ticket', ?)",
                      norvan::compactJson(norvan::normalizeTicketDesign(QStringLiteral("ticket"), design)));
    QByteArray logo(300 * 1024, '\0');
    for (char& byte : logo)
        byte = static_cast<char>(QRandomGenerator::global()->bounded(256));
    norvan::sql::exec(db, "INSERT OR REPLACE INTO settings(key, value) VALUES ('ticketLogo', ?)",
                      QString::fromLatin1(logo.toBase64()));
    norvan::TpvOperations(*store).loadTpvConfig();

    for (auto _ : state) {
        internal(*store).transaction([&](SQLite::Database& tx) {
            benchmark::DoNotOptimize(norvan::documentHeader(*store, tx, QStringLiteral("ticket")));
            // The receipt row the header goes with.
            norvan::sql::exec(tx,
                              "INSERT OR REPLACE INTO settings(key, value) VALUES ('bench.receipt', 'x')");
        });
    }
}

void BM_HeaderWithoutLogo(benchmark::State& state) {
    runHeaders(state, false);
}
BENCHMARK(BM_HeaderWithoutLogo)->Iterations(kReceipts)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_HeaderWithLargestLogo(benchmark::State& state) {
    runHeaders(state, true);
}
BENCHMARK(BM_HeaderWithLargestLogo)->Iterations(kReceipts)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The allowance: a logo may cost at most one of these more than no logo.
void BM_BareCommit(benchmark::State& state) {
    norvan::bench::runBareCommits(state);
}
BENCHMARK(BM_BareCommit)->Iterations(kReceipts)->UseRealTime()->Unit(benchmark::kMicrosecond);

} // namespace
