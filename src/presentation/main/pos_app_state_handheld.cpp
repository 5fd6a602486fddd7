// The main screen's side of the handheld server: redraws after handheld changes and the paper of
// orders taken on handhelds.
#include "data/printing/printer_operations.h"
#include "data/store/pos_store.h"
#include "domain/platform_sentences.h"
#include "presentation/main/main_flow.h"
#include "presentation/main/pos_app_notifiers.h"
#include "presentation/main/pos_app_state.h"
#include "services/handheld/pda_server.h"
#include "services/printing/print_service.h"

#include <QPointer>

namespace norvan {

namespace {
// Changes at 0, 100 and 150 ms give one reload at about 350 ms, because each new timer takes the
// place of the pending one.
constexpr std::chrono::milliseconds kPdaDebounce{200};
}

// The callbacks hold a QPointer instead of this, as the server may call them when the screen has
// already gone.
PdaServerOptions PosAppState::pdaServerOptions() {
    const QPointer<PosAppState> self(this);
    PdaServerOptions options;
    options.onChanged = [self] {
        if (self)
            self->pdaChanged();
    };
    options.onPreparation = [self](PosStore& store, QString orderId) -> QCoro::Task<void> {
        // A round printed in the background may outlive the screen that would print it.
        if (!self)
            throw PosException(QStringLiteral("Revisa los destinos pendientes en Impresión."));
        // The result lists what did not print; throwing here turns a partly printed round into a
        // refusal for the caller.
        const QStringList unprinted = co_await self->printService().submitPreparation(store, orderId);
        if (!unprinted.isEmpty())
            throw PosException(QStringLiteral("Revisa los destinos pendientes en Impresión."));
    };
    options.onReceipt = [self](PosStore& store, Receipt receipt) -> QCoro::Task<QString> {
        if (!self)
            throw PosException(platformSentence(PlatformSentence::handheldReceiptUnconfirmed));
        const QString sentence = co_await self->pdaReceipt(store, std::move(receipt));
        co_return sentence;
    };
    return options;
}

// Answers with a sentence for the handheld: a missing printer or an unconfirmed print is returned
// as text, not thrown.
QCoro::Task<QString> PosAppState::pdaReceipt(PosStore& store, Receipt receipt) {
    PosStore& session = store;
    const std::optional<TargetPrinters> printers =
        PrinterOperations(session).printerFor(QStringLiteral("ticket"));
    // The "no printer" answer needs all three: no resolved printer and both settings empty. If a
    // setting is filled in but nothing was resolved, the print is still tried and its own outcome
    // reported.
    if (!printers && session.setting(QStringLiteral("printer_ticket")).isEmpty() &&
        session.setting(QStringLiteral("printer_backup_ticket")).isEmpty())
        co_return platformSentence(PlatformSentence::handheldNoTicketPrinter);
    const DesignedPrint print = co_await printService().printStoredReceipt(session, std::move(receipt), 1);
    if (!print.printed)
        co_return platformSentence(PlatformSentence::handheldReceiptUnconfirmed);
    co_return print.delivery + QStringLiteral(". Comprueba el papel; el móvil no confirma salida física.");
}

void PosAppState::pdaChanged() {
    if (m_exiting)
        return;
    // The notice and the running state are updated at once, even when the delayed reload is later
    // skipped.
    setHandheldNotice(m_pdaServer->startupStatus());
    PosAppNotifiers::instance().setServerRunning(m_pdaServer->running());
    // A burst of handheld requests costs one reload, after the last of them.
    const QPointer<PosAppState> self(this);
    m_pdaDebounce = m_timers->start(kPdaDebounce, [self] {
        // Tested when the timer fires, not when it is set: the employee may have signed out or
        // started an operation in between.
        if (!self || self->m_busy || self->m_exiting || !self->signedIn())
            return;
        startMainFlow(self->reload(true), self->m_store.databasePath());
    });
}

} // namespace norvan
