/*
 * Decides whether the terminal may close and carries out the stop that comes before leaving. The
 * checks only read the screen's state. The stop raises the exiting flag, ends the timers and
 * awaits the terminal's services before the store closes. If a step fails, that sequence is undone
 * and the error still reaches the caller.
 */
#include "presentation/main/terminal_exit.h"

#include "domain/print_job.h"
#include "presentation/main/terminal_services.h"
#include "presentation/shell/main_context.h"
#include "presentation/shell/main_screen_data.h"

#include <QPointer>
#include <algorithm>
#include <functional>
#include <stdexcept>

namespace norvan {

namespace {

const QString kRunning = QStringLiteral("Hay una operación en curso. Espera a que termine antes de salir.");

} // namespace

TerminalExit::TerminalExit(MainContext& context, bool& exiting, Screen screen)
    : m_context(context), m_exiting(exiting), m_screen(std::move(screen)) {}

bool TerminalExit::running() const {
    return m_context.busy() || m_screen.drawerBusy();
}

std::optional<QString> TerminalExit::blocker() const {
    // The order picks the sentence: a locked terminal with an operation running is told about the
    // operation first.
    if (running())
        return kRunning;
    // Nobody signed in may close the terminal; the grid says how to.
    if (m_context.locked())
        return QStringLiteral("Elige tu nombre y entra con tu PIN para salir.");
    if (m_screen.opened())
        return std::nullopt;
    return QStringLiteral("Espera a que termine de abrirse el TPV antes de salir.");
}

QString TerminalExit::pendingNote() const {
    const QList<PrintJob>& jobs = m_context.data().printJobs;
    // What «Reimprimir pendientes» would send: a ticket no printer takes never prints.
    const auto pending = std::count_if(jobs.begin(), jobs.end(), std::mem_fn(&PrintJob::waitsToPrint));
    if (pending == 0)
        return {};
    return pending == 1 ? QStringLiteral("Queda 1 ticket por imprimir: sigue en la cola de Impresión.")
                        : QStringLiteral("Quedan %1 tickets por imprimir: siguen en la cola de Impresión.")
                              .arg(pending);
}

QCoro::Task<void> TerminalExit::prepare() {
    if (running() || !m_screen.opened())
        throw std::logic_error("Operación en curso");
    const QPointer<QObject> self(m_context.lifetime());
    // Taken before the first suspension, so the stop and the recovery work on the same services.
    TerminalServices& services = m_screen.services();
    m_exiting = true;
    m_screen.endTimers();
    std::exception_ptr failure;
    try {
        co_await services.stopAll();
        // Only after every service has stopped, since the probes and the automatic copies work on
        // the open store.
        m_screen.closeStore();
    } catch (...) {
        failure = std::current_exception();
    }
    // With the context gone after the wait, the error is passed on without touching any member. On
    // success the exiting flag stays set.
    if (!failure || !self) {
        if (failure)
            std::rethrow_exception(failure);
        co_return;
    }
    m_exiting = false;
    m_screen.resume();
    services.startAll();
    std::rethrow_exception(failure);
}

QCoro::Task<void> TerminalExit::stopForRestore(bool leaving) {
    if (leaving) {
        m_screen.holdBusy();
        m_exiting = true;
        m_screen.endTimers();
    }
    // The flag is inverted: with `leaving` false, `keepWatch` is true, so the stall watch and the
    // handheld reload go on.
    co_await m_screen.services().stopAll(!leaving);
}

} // namespace norvan
