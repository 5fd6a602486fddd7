/*
 * Checks the diagnostics model on its own and then through its page. The check is a coroutine
 * supplied by the test: in one case it throws or returns an empty list, in the other it waits at a
 * gate so that the running state can be seen.
 */
#include "shared/service_ui/service_diagnostics_page.h"
#include "support/await_task.h"
#include "support/eventually.h"
#include "support/window_probe.h"

#include <QCoro/QCoroFuture>
#include <QFutureInterface>
#include <QLabel>
#include <QPushButton>
#include <gmock/gmock.h>

using namespace norvan;

namespace {

TEST(ServiceDiagnostics, AFailingCheckShowsOneUnknownRowAndAnEmptyOneNone) {
    // Captured by reference, so changing it between refreshes changes the next run of the same
    // model.
    bool fail = true;
    ServiceDiagnosticsModel model([&fail]() -> QCoro::Task<QList<ServiceDiagnostic>> {
        if (fail)
            throw std::runtime_error("broken");
        co_return QList<ServiceDiagnostic>();
    });
    test::awaitTask(model.refresh());
    ASSERT_EQ(model.rows().size(), 1);
    EXPECT_EQ(model.rows().first().title, QStringLiteral("Comprobación"));
    EXPECT_EQ(model.rows().first().detail,
              QStringLiteral("No se pudo completar. No se ha cambiado ningún dato ni configuración."));
    EXPECT_EQ(diagnosticStateLabel(model.rows().first().state), QStringLiteral("No comprobado"));
    EXPECT_FALSE(model.running());
    fail = false;
    test::awaitTask(model.refresh());
    // An empty result also clears the row left by the failure: the rows are those of the latest
    // run.
    EXPECT_TRUE(model.rows().isEmpty());
}

TEST(ServiceDiagnostics, ThePageRunsOnceWhenShownAndIgnoresARefreshDuringARun) {
    int runs = 0;
    QFutureInterface<void> gate;
    gate.reportStarted();
    auto* page = new ServiceDiagnosticsPage(
        [&]() -> QCoro::Task<QList<ServiceDiagnostic>> {
            ++runs;
            const QFuture<void> wait = gate.future();
            co_await wait;
            co_return QList<ServiceDiagnostic>{{QStringLiteral("Servidor de comanderos"),
                                                QStringLiteral("Encendido."), DiagnosticState::ok}};
        },
        nullptr);
    std::unique_ptr<QWidget> owner(page);
    page->show();
    // The test has not called refresh(), so this run comes from showing the page.
    ASSERT_EVENTUALLY(page->model().running());
    const test::WindowProbe ui{*page};
    auto* refresh = ui.find<QPushButton>(QStringLiteral("diagnostics-refresh"));
    EXPECT_FALSE(refresh->isEnabled());
    // This returns while the gate is still closed, so it did not join the run in progress, and the
    // count stays at one.
    test::awaitTask(page->model().refresh());
    EXPECT_EQ(runs, 1);
    gate.reportFinished();
    ASSERT_EVENTUALLY(!page->model().running());
    EXPECT_TRUE(refresh->isEnabled());
    // Hidden labels are skipped, so this lists the rows on show. A title joins the name and the
    // state's label, here Correcto for ok.
    const auto titles = [&ui] {
        QStringList shown;
        for (const QLabel* label : ui.all<QLabel>(QStringLiteral("diagnostic-title")))
            if (label->isVisible())
                shown.append(label->text());
        return shown;
    };
    ASSERT_EVENTUALLY_EQ(titles(), QStringList({QStringLiteral("Servidor de comanderos · Correcto")}));
}

} // namespace
