/*
 * Ties the handheld server to the main screen: its callbacks refresh the screen, print rounds and
 * receipts, and raise notices. They hold only a guarded pointer, so once this object is gone the
 * printing ones throw a sentence and the others do nothing.
 */
#include "presentation/main/handheld_service.h"

#include "data/printing/print_job_operations.h"
#include "data/printing/printer_operations.h"
#include "data/store/pos_store.h"
#include "domain/platform_sentences.h"
#include "presentation/main/pos_app_state.h"
#include "presentation/shell/main_flow.h"
#include "presentation/shell/pos_app_notifiers.h"
#include "services/handheld/pda_server.h"
#include "services/printing/print_service.h"

#include <QPointer>

namespace norvan {

namespace {
constexpr std::chrono::milliseconds kPdaDebounce{200};
}

// options() runs before m_server exists, so it may only prepare callbacks and must not touch the
// server.
HandheldService::HandheldService(PosAppState& state)
    : m_state(state), m_server(std::make_unique<PdaServer>(state.store(), options())) {}

// Defined here because unique_ptr needs the complete PdaServer to delete it, and the header only
// declares the name.
HandheldService::~HandheldService() = default;

PdaServerOptions HandheldService::options() {
    const QPointer<HandheldService> self(this);
    PdaServerOptions options;
    options.onChanged = [self] {
        if (self)
            self->changed();
    };
    options.onPreparation = [self](PosStore& store, QString orderId) -> QCoro::Task<void> {
        // A round printed in the background may outlive the screen that would print it.
        if (!self)
            throw PosException(QStringLiteral("Revisa los destinos pendientes en Impresión."));
        // The object may go away during this wait, so the lines after it use only `store`.
        const QStringList unprinted = co_await self->m_state.printService().submitPreparation(store, orderId);
        if (!unprinted.isEmpty())
            throw PosException(PrintJobOperations(store).unprintedSentence(unprinted));
    };
    options.onRoundUnprinted = [self](QString sentence) {
        if (self && !self->m_state.exiting())
            self->m_state.notify(Notice{sentence, true, 8000, true});
    };
    options.onReceipt = [self](PosStore& store, Receipt receipt) -> QCoro::Task<QString> {
        if (!self)
            throw PosException(platformSentence(PlatformSentence::handheldReceiptUnconfirmed));
        const QString sentence = co_await self->receipt(store, std::move(receipt));
        co_return sentence;
    };
    return options;
}

QCoro::Task<QString> HandheldService::receipt(PosStore& store, Receipt receipt) {
    PosStore& session = store;
    const std::optional<TargetPrinters> printers =
        PrinterOperations(session).printerFor(QStringLiteral("ticket"));
    // Gives up early only if there is neither a target printer nor a ticket or backup setting; any
    // one of them lets the print be tried.
    if (!printers && session.setting(QStringLiteral("printer_ticket")).isEmpty() &&
        session.setting(QStringLiteral("printer_backup_ticket")).isEmpty())
        co_return platformSentence(PlatformSentence::handheldNoTicketPrinter);
    // The receipt is moved in, so it cannot be read after this call.
    const DesignedPrint print =
        co_await m_state.printService().printStoredReceipt(session, std::move(receipt), 1);
    if (!print.printed)
        co_return platformSentence(PlatformSentence::handheldReceiptUnconfirmed);
    co_return print.delivery + QStringLiteral(". ") + handheldPaperUnconfirmed();
}

void HandheldService::changed() {
    if (m_state.exiting())
        return;
    // Set before the signal, because the main frame reads the notice when it redraws.
    m_notice = m_server->startupStatus();
    Q_EMIT m_state.changed();
    PosAppNotifiers::instance().setServerRunning(m_server->running());
    // A burst of handheld requests costs one reload, after the last of them.
    const QPointer<HandheldService> self(this);
    m_debounce = m_state.timers().start(kPdaDebounce, [self] {
        if (!self)
            return;
        PosAppState& state = self->m_state;
        // Checked when the timer fires, not when it starts. A reload that falls due while the
        // state is busy is dropped and not put off.
        if (state.busy() || state.exiting() || !state.signedIn())
            return;
        startMainFlow(state.reload(true), state.store().databasePath());
    });
}

} // namespace norvan
