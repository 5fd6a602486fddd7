/*
 * Runs an operation under the busy flag and turns its outcome into a reload and a message. act
 * first calls the operation with a null authorisation; if it throws PermissionDenied,
 * handleFailure goes to authorise, which has an employee other than a waiter chosen, checks the
 * PIN and runs the same operation again with the one-off authorisation. An operation can therefore
 * run twice and must stand being replayed. The state object may vanish while a coroutine waits, so
 * a QPointer is tested before members are used again.
 */
#include "data/store/pos_store.h"
#include "presentation/main/pos_app_state.h"
#include "presentation/main/section_navigation.h"
#include "presentation/main/session_watch.h"
#include "presentation/main/terminal_services.h"
#include "presentation/prompts.h"
#include "presentation/sale/sale_flows.h"
#include "presentation/sale/sale_model.h"
#include "presentation/shell/main_flow.h"
#include "services/app_version.h"
#include "services/error_log.h"
#include "services/printing/print_service.h"

#include <QPointer>
#include <memory>

namespace norvan {

namespace {

// What act tells apart in a failure.
struct FailureKind {
    std::optional<QString> permission; // a missing staff permission
    std::optional<QString> refusal;    // the sentence of a refusal
};

// Rethrows the stored exception to sort it by type. PermissionDenied fills both fields, so
// handleFailure still has a sentence to show when nobody can authorise; a type that is neither of
// the two leaves both empty and ends in reportUnexpected.
FailureKind kindOf(const std::exception_ptr& failure) {
    FailureKind kind;
    try {
        std::rethrow_exception(failure);
    } catch (const PermissionDenied& denied) {
        kind.permission = denied.permission();
        kind.refusal = denied.message();
    } catch (const PosException& refusal) {
        kind.refusal = refusal.message();
    } catch (...) {
    }
    return kind;
}

// The supervisor's PIN checked while its sheet stays open, so a mistyped PIN costs one more try
// rather than the whole action: the authorisation it grants is kept for the rerun, a refusal's
// sentence shows in the sheet.
QCoro::Task<QString> grantRefusal(PosStore* store, QString permission, QString supervisorId, QString pin,
                                  std::shared_ptr<std::optional<OneOffAuthorization>> granted) {
    // An empty result goes with a filled granted. Only a PosException becomes a sentence; other
    // exceptions leave through the PIN check.
    try {
        *granted = co_await store->authorize(permission, supervisorId, pin);
    } catch (const PosException& refused) {
        co_return refused.message();
    }
    co_return QString();
}

} // namespace

QCoro::Task<void> PosAppState::act(Operation operation, ActOptions options) {
    // Returns without a word and without calling the operation, so a caller that needs a result
    // must test its own holder afterwards.
    if (m_busy || m_exiting)
        co_return;
    QPointer<PosAppState> self(this);
    setBusy(true);
    // Kept for later because C++ does not allow co_await inside a catch handler, and handling the
    // failure has to await prompts and a reload.
    std::exception_ptr failure;
    try {
        co_await operation(nullptr);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // A throw from the reload or from handleFailure is held until the busy flag is down and only
    // then passed on; leaving earlier would keep every later act blocked.
    std::exception_ptr handlingFailure;
    try {
        if (!failure) {
            if (options.reloadAfter)
                co_await reload(m_navigation->sectionIndex() <= 1);
            if (self)
                succeeded(options);
        } else {
            co_await handleFailure(failure, operation, options);
        }
    } catch (...) {
        handlingFailure = std::current_exception();
    }
    if (self)
        setBusy(false);
    if (handlingFailure)
        std::rethrow_exception(handlingFailure);
}

QCoro::Task<void> PosAppState::handleFailure(std::exception_ptr failure, Operation operation,
                                             ActOptions options) {
    QPointer<PosAppState> self(this);
    // Read before authorisation or a reload can change what the callback reports on.
    const QString detail = options.failureDetail ? options.failureDetail() : QString();
    const FailureKind kind = kindOf(failure);
    if (kind.permission) {
        const Authorisation outcome = co_await authorise(*kind.permission, operation, options, detail);
        // settled means authorise has already reloaded and spoken, or the state is gone. The
        // outcome nobody falls through to the ordinary reload and refusal sentence below.
        if (outcome == Authorisation::settled || !self)
            co_return;
        // Turning down the chooser or the PIN is no failure and no result: nothing is said of
        // it. Only what the action itself left undone (taps not added) is still told.
        if (outcome == Authorisation::cancelled) {
            co_await reload();
            if (self && !detail.trimmed().isEmpty())
                notify(Notice{detail.trimmed(), false, 4000, true});
            co_return;
        }
    }
    co_await reload();
    if (!self)
        co_return;
    if (kind.refusal)
        message(*kind.refusal + detail, true);
    else
        reportUnexpected(failure, options.success, detail);
}

QCoro::Task<PosAppState::Authorisation> PosAppState::authorise(QString permission, Operation operation,
                                                               ActOptions options, QString detail) {
    QPointer<PosAppState> self(this);
    QList<Employee> supervisors;
    ChooseRequest choice;
    if (options.action.isEmpty()) {
        choice.title = QStringLiteral("Autorizar: ") + staffPermissionLabel(permission);
    } else {
        choice.title = QStringLiteral("Autorizar: ") + options.action;
        // The right may be named after another action ("Anular enviado" for a plan): it reads as
        // the right, not as what is being done.
        choice.subtitle = QStringLiteral("Permiso: ") + staffPermissionLabel(permission);
    }
    for (const Employee& employee : std::as_const(m_data.employees)) {
        if (employee.role == StaffRole::waiter)
            continue;
        // Both lists grow together, so the chosen index fits supervisors and not m_data.employees:
        // with a waiter followed by two others, choice 0 is the second employee.
        supervisors.append(employee);
        choice.options.append(employee.name);
    }
    if (supervisors.isEmpty())
        co_return Authorisation::nobody;
    const std::optional<int> chosen = co_await m_prompts.choose(std::move(choice));
    if (!self)
        co_return Authorisation::settled;
    if (!chosen || *chosen < 0 || *chosen >= supervisors.size())
        co_return Authorisation::cancelled;
    const Employee supervisor = supervisors.at(*chosen);
    PosStore* store = &m_store;
    // Shared between the check, which fills it while the sheet is open, and this coroutine, which
    // reads it once the sheet has closed.
    auto granted = std::make_shared<std::optional<OneOffAuthorization>>();
    PinRequest request;
    request.title = QStringLiteral("Identifícate con tu PIN");
    request.subtitle = supervisor.name;
    request.check = [store, permission, supervisorId = supervisor.id, granted](QString typed) {
        return grantRefusal(store, permission, supervisorId, std::move(typed), granted);
    };
    const std::optional<QString> pin = co_await m_prompts.pin(std::move(request));
    if (!self)
        co_return Authorisation::settled;
    // A returned PIN is not enough: without a stored authorisation the rerun does not start.
    if (!pin || !*granted)
        co_return Authorisation::cancelled;
    // The operation receives a pointer, so this copy stays in the coroutine frame for the whole
    // rerun.
    const OneOffAuthorization authorization = **granted;
    std::exception_ptr failure;
    try {
        // Called directly because act still holds m_busy here and a nested act would return at
        // once.
        co_await operation(&authorization);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return Authorisation::settled;
    // The first run may have written before it was refused: the screen follows the store.
    co_await reload();
    if (!self)
        co_return Authorisation::settled;
    if (!failure) {
        succeeded(options);
        co_return Authorisation::settled;
    }
    // A second PermissionDenied is not offered another supervisor; its sentence is shown like
    // other refusals.
    const FailureKind kind = kindOf(failure);
    if (kind.refusal)
        message(*kind.refusal + detail, true);
    else
        reportUnexpected(failure, options.success, detail);
    co_return Authorisation::settled;
}

void PosAppState::reportUnexpected(std::exception_ptr failure, const std::optional<QString>& operation,
                                   const QString& detail) {
    const ErrorDescription error = describeError(failure);
    // The log entry names the action by its success notice, or by an empty string when it has
    // none. The line about the log file is added only if recording returned a value.
    const std::optional<QString> log =
        recordUnexpectedError(m_store.databasePath(), error, QString(),
                              QString::fromLatin1(applicationVersion), operation.value_or(QString()));
    QString text = QStringLiteral("No se pudo completar la operación. Tus datos anteriores se conservan.\n"
                                  "Motivo técnico: ") +
                   unexpectedErrorSummary(error);
    if (log)
        text += QStringLiteral("\nGuardado en la carpeta de datos: diagnostico/errores.log");
    message(text + detail, true, 12000);
}

} // namespace norvan
