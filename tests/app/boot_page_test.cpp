/*
 * Builds boot pages over openers that either open a temporary database or wait on a gate, and
 * checks what the page's widgets show. An opener is a coroutine returning an outcome, so most
 * checks poll with the eventually macros while the event loop delivers the result. A failed
 * outcome leads to the retry button and an explanation, a successful one to the main screen built
 * by the factory. Gates stop an attempt at a chosen point, which makes the states in between
 * observable. One test awaits the opener directly, without a page.
 */
#include "app/boot_page.h"
#include "data/store/pos_store_internal.h"
#include "data/store/sql.h"
#include "data/store/statement_cache.h"

#include "presentation/main/pos_app.h"
#include "presentation/prompts/scripted_prompts.h"
#include "support/await_task.h"
#include "support/eventually.h"
#include "support/gate.h"
#include "support/temp_database.h"
#include "support/window_probe.h"

#include <QCoro/QCoroSignal>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <gmock/gmock.h>
#include <thread>

using namespace norvan;
using norvan::test::TempDatabase;

namespace {

// The lambda can use a static local without capturing it, so the same prompts serve each main
// screen and still exist when the page calls the factory after this function has returned.
BootPage::MainFactory mainScreen() {
    static ScriptedPrompts prompts;
    return [](PosStore& store, QWidget* parent) -> QWidget* { return new PosApp(store, prompts, parent); };
}

// A label that is not found gives a text such as "<missing bootTitle>" instead of a null
// dereference, so a failed comparison names the widget.
QString textOf(const QWidget* page, const char* id) {
    const auto* label = norvan::test::WindowProbe(*page).find<QLabel>(QString::fromLatin1(id));
    return label ? label->text() : QStringLiteral("<missing %1>").arg(QString::fromLatin1(id));
}

bool visible(const QWidget* page, const char* id) {
    return norvan::test::WindowProbe(*page).shown(QString::fromLatin1(id));
}

} // namespace

TEST(BootPage, SecondInstanceShowsAlreadyOpenAndRetryOpensOnceTheFirstEnds) {
    TempDatabase db;
    // Holding the lock through a pointer lets the test choose the moment it is released; until
    // then each attempt of the page fails.
    auto first = std::make_unique<LockedStore>(openLockedLocalStore(db.path()));

    BootPage page(BootAttempts::lockedStoreOpener(db.path(), {}), mainScreen());
    page.resize(900, 700);
    page.show();
    ASSERT_EVENTUALLY(visible(&page, "bootRetry"));
    EXPECT_EQ(textOf(&page, "bootTitle"), QStringLiteral("Este TPV ya está abierto"));
    EXPECT_THAT(textOf(&page, "bootAdvice").toStdString(),
                testing::StartsWith("Cierra la otra ventana de Norvan"));
    EXPECT_EQ(textOf(&page, "bootNothingDeleted"), QStringLiteral("No se ha borrado ningún dato."));
    EXPECT_TRUE(visible(&page, "bootDiagnostic"));
    EXPECT_THAT(textOf(&page, "bootDiagnostic").toStdString(),
                testing::StartsWith("Diagnóstico para soporte: "));

    // The lock has to go before the tap, or the retry would meet the same refusal.
    first.reset();
    norvan::test::WindowProbe(page).tap(QStringLiteral("bootRetry"));
    ASSERT_EVENTUALLY(page.mainScreen() != nullptr);
    // A new database asks for the business first.
    ASSERT_EVENTUALLY(visible(&page, "setup-page"));
    EXPECT_EQ(textOf(&page, "setup-title"), QStringLiteral("Tu bar empieza aquí"));
    // One attempt came from building the page and one from the tap.
    EXPECT_EQ(page.attempts().started(), 2);
}

TEST(BootPage, FailuresWithoutLogAndTheNewerVersionSentence) {
    // On Linux, sysfs takes no new directories, not even from root, so the open fails on access
    // whatever user runs the test.
    BootPage denied(BootAttempts::lockedStoreOpener(QStringLiteral("/sys/norvan-test/pos.sqlite"), {}),
                    mainScreen());
    denied.show();
    ASSERT_EVENTUALLY(visible(&denied, "bootRetry"));
    EXPECT_EQ(textOf(&denied, "bootTitle"), QStringLiteral("No se puede acceder a la carpeta de datos"));
    EXPECT_FALSE(visible(&denied, "bootDiagnostic"));

    TempDatabase db;
    {
        // The block closes this connection before the page opens the file. The user_version of
        // 9999 is what makes the file count as written by a newer program.
        SQLite::Database raw(db.path().toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        raw.exec("CREATE TABLE t(x); PRAGMA user_version = 9999;");
    }
    BootPage newer(BootAttempts::lockedStoreOpener(db.path(), {}), mainScreen());
    newer.show();
    ASSERT_EVENTUALLY(visible(&newer, "bootRetry"));
    EXPECT_EQ(textOf(&newer, "bootAdvice"),
              QStringLiteral(
                  "Esta base es de una versión más reciente del programa. No se ha abierto ni modificado."));
}

TEST(BootPage, RetryWhileAnAttemptRunsStartsNoSecondOpen) {
    TempDatabase db;
    test::Gate gate;
    // The counter and the gate are declared before the page and therefore outlive it, as the
    // suspended coroutine refers to both.
    int opens = 0;
    auto opener = [&](CopyProgress) -> QCoro::Task<BootOutcome> {
        ++opens;
        co_await qCoro(&gate, &test::Gate::opened);
        BootOutcome outcome;
        outcome.failure = TerminalStorageFailure(StorageFailureKind::full, std::nullopt);
        co_return outcome;
    };
    BootPage page(opener, mainScreen());
    page.show();
    // The first attempt is still suspended at the gate, so both requests are dropped and the
    // opener has been called once.
    page.attempts().request();
    page.attempts().request();
    EXPECT_EQ(opens, 1);
    EXPECT_TRUE(visible(&page, "bootOpeningText"));
    gate.open();
    ASSERT_EVENTUALLY(visible(&page, "bootRetry"));
    EXPECT_EQ(textOf(&page, "bootTitle"), QStringLiteral("No queda espacio para abrir el TPV"));
    // With no attempt running the request is accepted. A QCoro task runs up to its first
    // suspension when called, so the counter reads 2 without turning the event loop.
    page.attempts().request();
    EXPECT_EQ(opens, 2);
}

TEST(BootPage, PageClosedDuringTheOpenReleasesStoreAndLock) {
    TempDatabase db;
    {
        BootPage page(BootAttempts::lockedStoreOpener(db.path(), {}), mainScreen());
        // The attempt starts in the constructor, without the page being shown, so the closing
        // brace destroys the page in the middle of an open.
        ASSERT_TRUE(page.attempts().inFlight());
    } // gone before the worker answers
    // While the abandoned attempt still holds the lock, opening throws and counts as "not yet".
    // Success shows that both store and lock were let go; the store opened here is a temporary and
    // releases them again at once.
    ASSERT_EVENTUALLY_WITHIN(
        [&] {
            try {
                openLockedLocalStore(db.path());
                return true;
            } catch (const TerminalStorageFailure&) {
                return false;
            }
        }(),
        10000);
}

TEST(BootPage, DelayedStartWaitsBeforeOpening) {
    TempDatabase db;
    // The last argument is the delay in milliseconds. The count is still 0 right after
    // construction and must reach 1 within 5000 ms.
    BootPage page(BootAttempts::lockedStoreOpener(db.path(), {}), mainScreen(), 1500);
    EXPECT_EQ(page.attempts().started(), 0);
    ASSERT_EVENTUALLY_EQ_WITHIN(page.attempts().started(), 1, 5000);
    ASSERT_EVENTUALLY(page.store() != nullptr);
}

// The store opened on a worker is handed to the event loop with its statement cache, so the
// program does not prepare every statement again on each use.
TEST(BootPage, TheOpenedStoreKeepsItsStatementsForTheEventLoop) {
    TempDatabase db;
    // The second call passes an empty progress callback and starts the open itself.
    BootOutcome outcome = test::awaitTask(BootAttempts::lockedStoreOpener(db.path(), {})({}));
    ASSERT_TRUE(outcome.opened && outcome.opened->store);
    EXPECT_NE(sql::StatementCache::of(internal(*outcome.opened->store).database()), nullptr);
}

// The first open by a new version copies the whole file before anything else: the page says so,
// with the copy's progress, and goes back to the plain opening text when the copy is done.
TEST(BootPage, AnUpgradeCopyShowsItsProgressAndTheRestOfTheBootThePlainText) {
    // Two gates split the attempt into the time before the copy, the time after its last report,
    // and the end.
    test::Gate copying;
    test::Gate opened;
    auto opener = [&](CopyProgress progress) -> QCoro::Task<BootOutcome> {
        co_await qCoro(&copying, &test::Gate::opened);
        // From a worker thread, as the copy reports.
        std::thread([progress] {
            // The join blocks the event loop's thread until both reports are made, so a callback
            // that waited for that thread would hang here.
            progress(0);
            progress(37);
        }).join();
        // Keeps the attempt running after the 37 % report, so the progress can be checked before
        // the failure replaces it.
        co_await qCoro(&opened, &test::Gate::opened);
        BootOutcome outcome;
        outcome.failure = TerminalStorageFailure(StorageFailureKind::full, std::nullopt);
        co_return outcome;
    };
    BootPage page(opener, mainScreen());
    page.show();
    EXPECT_EQ(textOf(&page, "bootOpeningText"), QStringLiteral("Abriendo tu TPV local…"));
    EXPECT_FALSE(visible(&page, "bootKeepOn"));

    copying.open();
    ASSERT_EVENTUALLY_EQ(textOf(&page, "bootOpeningText"),
                         QStringLiteral("Guardando una copia comprobada antes de usar esta versión… 37 %"));
    EXPECT_TRUE(visible(&page, "bootKeepOn"));
    EXPECT_EQ(textOf(&page, "bootKeepOn"), QStringLiteral("No apagues el ordenador."));
    const auto* bar = norvan::test::WindowProbe(page).find<QProgressBar>(QStringLiteral("bootProgress"));
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->maximum(), 100);
    EXPECT_EQ(bar->value(), 37);

    // A failure after the copy, then a retry that copies nothing: the plain text again.
    opened.open();
    ASSERT_EVENTUALLY(visible(&page, "bootRetry"));
    // The checks follow the request without turning the event loop, so the new attempt itself must
    // clear the old progress.
    page.attempts().request();
    EXPECT_EQ(textOf(&page, "bootOpeningText"), QStringLiteral("Abriendo tu TPV local…"));
    EXPECT_FALSE(visible(&page, "bootKeepOn"));
    // A QProgressBar whose minimum and maximum are both 0 shows a busy indicator instead of a
    // percentage.
    EXPECT_EQ(bar->maximum(), 0);
}
