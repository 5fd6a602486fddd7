/*
 * Sends kitchen orders, tickets, test pages and drawer pulses to printers, as coroutines on one
 * event loop. A kitchen job is claimed in the store, rendered for the printer it goes to, sent,
 * and then has its outcome recorded or its claim released. The rule throughout is the difference
 * between a failure that surely printed nothing, which may move on to a backup or free the job,
 * and one that leaves doubt, which stops there so that the paper is checked before anything prints
 * twice. State outside the store is small: the ids being sent, the printers whose status is
 * unknown, and the last delivery text.
 */
#include "services/printing/print_service.h"

#include "data/cash/drawer_operations.h"
#include "data/printing/print_job_operations.h"
#include "data/printing/ticket_designs.h"
#include "data/settings/tpv_operations.h"
#include "data/store/pos_store.h"
#include "domain/platform_sentences.h"
#include "domain/pos_exception.h"
#include "services/printing/escpos_paper.h"
#include "services/printing/escpos_renderer.h"
#include "services/printing/escpos_writer.h"
#include "services/printing/pdf_renderer.h"
#include "services/printing/system_print_timeout.h"

#include <QImage>
#include <QSet>
#include <cmath>

namespace norvan {

namespace {

using namespace std::chrono_literals;

// How long a printer that could not tell its status is printed to without asking again.
constexpr auto kUnknownStatusPause = 10min;

const QString kUncertainJob = QStringLiteral(
    "Comanda guardada; impresión incierta. Comprueba el papel en Impresión antes de reintentar.");

// The claimed job's text; a later attempt warns the kitchen that the first may have come out.
QString jobContent(const PrintJob& claimed) {
    // The count already includes this claim: the first attempt has 1 and prints plain, the second
    // has 2 and carries the warning.
    const QString content = claimed.content;
    if (claimed.attempts >= 2)
        return QStringLiteral("REIMPRESIÓN · comprobar si ya salió\n\n") + content;
    return content;
}

QString jobTitle(PosStore& store, const QString& destination) {
    return QStringLiteral("COMANDA · ") + destinationName(store, destination).toUpper();
}

// Every print service of the process (the terminal's, a handheld's) runs on the one event loop.
QSet<QString>& sendingJobs() {
    // The set has no lock and relies on that single loop; use from a second thread would be a data
    // race.
    static QSet<QString> jobs;
    return jobs;
}

} // namespace

// Knows only the sends of this process. After a restart the set is empty, even for a job the store
// still holds as "sending".
bool PosPrintService::sending(const QString& jobId) {
    return sendingJobs().contains(jobId);
}

// Holds a claimed job's id until the claim is recorded, however the send ends.
class PosPrintService::SendingGuard {
public:
    // The set keeps an id once and does not count holders, so two guards for the same job must not
    // overlap: the first to end would remove it for both.
    explicit SendingGuard(QString id) : m_id(std::move(id)) { sendingJobs().insert(m_id); }
    ~SendingGuard() { sendingJobs().remove(m_id); }
    // A copy would remove the id when destroyed, while the original is still sending.
    SendingGuard(const SendingGuard&) = delete;
    SendingGuard& operator=(const SendingGuard&) = delete;

private:
    QString m_id;
};

// The driver and the connection read m_options, not the moved-from parameter, so m_options has to
// be declared before them in the class.
PosPrintService::PosPrintService(PrintServiceOptions options)
    : m_options(std::move(options)), m_driver(m_options.queue, m_options.systemLimit),
      m_connection(m_options.limits, m_options.queue) {}

void PosPrintService::refuseDemo() const {
    if (m_options.demoOnly)
        throw PosException(
            QStringLiteral("La demo no imprime en papel ni conecta hardware. Consulta la vista previa."));
}

// Tries the primary, then the backup, and returns the first delivery. Only EscPosNotSent leads to
// the next printer. With a primary out of paper and a working backup, the text reads "RESPALDO
// (reason of the primary): delivery of the backup". The arguments are taken by value because the
// coroutine can be suspended after the caller's temporaries are gone.
QCoro::Task<PrintDelivery> PosPrintService::route(std::optional<TargetPrinters> printers,
                                                  PrintRenderers renderers) {
    QList<PrinterDevice> candidates;
    if (printers && printers->primary)
        candidates.append(*printers->primary);
    // A backup without a primary is still tried.
    if (printers && printers->backup)
        candidates.append(*printers->backup);

    QStringList missed;
    for (const PrinterDevice& device : candidates) {
        QString delivered;
        try {
            delivered = co_await deliver(device, renderers);
        } catch (const EscPosNotSent& notSent) {
            // Nothing reached this printer, so the next one cannot cause a second copy. The reason
            // is kept for the final text or the final error.
            missed.append(notSent.message());
            continue;
        } catch (const EscPosUncertain& uncertain) {
            // Paper may have come out, so the backup is not tried: it could print the same order
            // twice.
            throw PrintUncertain(uncertain.message() +
                                 QStringLiteral(" Comprueba el papel: reintenta o imprime en PDF."));
        }
        if (!missed.isEmpty())
            delivered = QStringLiteral("RESPALDO (") + missed.join(QLatin1Char(' ')) + QStringLiteral("): ") +
                        delivered;
        // Set only on success; a failed route leaves the text of the delivery before it.
        m_lastDelivery = delivered;
        co_return PrintDelivery{delivered, device};
    }
    // Reached when there was no candidate or when none of them was sent anything, so the closing
    // "No se ha impreso nada" holds in both cases.
    const QString reasons =
        missed.isEmpty() ? QStringLiteral("No hay impresora asignada.") : missed.join(' ');
    throw PosException(reasons + QStringLiteral(" No se ha impreso nada."));
}

// Any mode other than "escpos" goes through the system's printer queue as a PDF.
QCoro::Task<QString> PosPrintService::deliver(PrinterDevice device, PrintRenderers renderers) {
    refuseDemo();
    if (device.mode() == QLatin1String("escpos")) {
        const QString delivered = co_await deliverEscPos(std::move(device), std::move(renderers));
        co_return delivered;
    }
    const QString delivered = co_await deliverPdf(std::move(device), std::move(renderers));
    co_return delivered;
}

QCoro::Task<QString> PosPrintService::deliverEscPos(PrinterDevice device, PrintRenderers renderers) {
    if (device.network()) {
        // The iterator is used only before the co_await below: while this coroutine waits, another
        // may change the map.
        const auto since = m_unknownStatusSince.constFind(device.id());
        const bool paused =
            since != m_unknownStatusSince.cend() &&
            m_options.monotonic() - *since <
                std::chrono::duration_cast<std::chrono::steady_clock::duration>(kUnknownStatusPause);
        // A printer that gave no status at minute 0 is printed to directly at minute 9 and asked
        // again from minute 10 on. Without the pause, each job would wait for an answer that does
        // not come.
        if (!paused) {
            const PrinterStatus status = co_await m_connection.status(device);
            // Silence is not a failure: the time is noted and the job is printed all the same.
            // Only a known bad state stops it, as EscPosNotSent, since no part of the job has left
            // yet and the backup may take it.
            if (!status.known)
                m_unknownStatusSince.insert(device.id(), m_options.monotonic());
            else if (status.offline || status.coverOpen || status.paperEnd || status.error)
                throw EscPosNotSent(device.name() + QStringLiteral(": ") + status.label());
        }
    }
    // Rendered after the status check and for this very device, because paper and settings can
    // differ between primary and backup.
    const QByteArray bytes = renderers.escpos(device);
    const QString sent = co_await m_connection.send(device, bytes);
    co_return sent + QStringLiteral(" · ") + device.name();
}

QCoro::Task<QString> PosPrintService::deliverPdf(PrinterDevice device, PrintRenderers renderers) {
    const QList<SystemPrinter> listed = co_await m_driver.printers();
    // Looked up by display name, unlike the older settings, which ticketPrinter and submitToSystem
    // match by identifier.
    const auto found = std::find_if(listed.cbegin(), listed.cend(), [&](const SystemPrinter& printer) {
        return printer.displayName == device.windowsName() && printer.available;
    });
    if (found == listed.cend())
        throw EscPosNotSent(
            platformSentence(PlatformSentence::printerNotAvailable).arg(device.windowsName()));
    // Outside the try on purpose: an error while rendering happens before anything is sent and
    // must not be reported as uncertain.
    const QByteArray pdf = renderers.pdf(device);
    bool accepted = false;
    try {
        accepted = co_await m_driver.send(found->identifier, pdf, paper(device.width()));
    } catch (...) {
        // Once the document is handed over, no exception can prove that nothing printed.
        // EscPosUncertain makes route stop instead of using the backup.
        throw EscPosUncertain(platformSentence(PlatformSentence::printNoAnswer).arg(device.name()));
    }
    if (!accepted)
        throw EscPosUncertain(platformSentence(PlatformSentence::printNotConfirmedOn).arg(device.name()));
    co_return platformSentence(PlatformSentence::deliveredToSystem) + QStringLiteral(" · ") + device.name();
}

// In points: 58 mm is about 164.4 and 80 mm about 226.8, the same widths PdfRenderer::pageWidth
// gives, so the format and the PDF agree.
PrintPageFormat PosPrintService::paper(int width) {
    if (width == 58)
        return PrintPageFormat{58 * PdfRenderer::pointsPerMm, 0};
    return PrintPageFormat{80 * PdfRenderer::pointsPerMm, 5 * PdfRenderer::pointsPerMm};
}

// A stored ticket width wins over the design's. The setting is only tested for presence here; its
// value comes through oldTargetPrinters.
int PosPrintService::ticketWidth(PosStore& store, int designWidth) {
    if (!store.setting(QStringLiteral("printer_width_ticket")).isEmpty())
        return PrinterOperations(store).oldTargetPrinters(QStringLiteral("ticket")).width;
    return designWidth == 58 ? 58 : 80;
}

// Tells two cases apart: nothing is returned when no ticket printer is configured, and an
// exception is thrown when one is but neither it nor its backup is available.
QCoro::Task<std::optional<SystemPrinter>> PosPrintService::ticketPrinter(PosStore& store) {
    const OldTargetPrinters old = PrinterOperations(store).oldTargetPrinters(QStringLiteral("ticket"));
    if (old.printer.isEmpty() && old.backup.isEmpty())
        co_return std::nullopt;
    const QList<SystemPrinter> listed = co_await m_driver.printers();
    // The configured names form the outer loop, so the main printer wins even when the system
    // lists the backup first.
    for (const QString& wanted : {old.printer, old.backup}) {
        for (const SystemPrinter& printer : listed) {
            // An empty name is skipped, or an unset printer could match one without an identifier.
            if (!wanted.isEmpty() && printer.available && printer.identifier == wanted)
                co_return printer;
        }
    }
    throw PosException(QStringLiteral(
        "Impresora de tickets no disponible. Documento guardado; comprueba la configuración."));
}

// Returns true or throws, never false. It does not look for a backup, as the caller has already
// chosen the printer.
QCoro::Task<bool> PosPrintService::sendTicket(SystemPrinter printer, QByteArray pdf, int width) {
    refuseDemo();
    bool accepted = false;
    try {
        accepted = co_await m_driver.send(printer.identifier, pdf, paper(width));
    } catch (...) {
        // A failed send does not tell whether the system took the document, so the error asks for
        // a look at the paper first.
        throw PrintUncertain(QStringLiteral(
            "Impresión incierta. El documento está guardado; comprueba el papel antes de repetir."));
    }
    if (!accepted)
        throw PrintUncertain(platformSentence(PlatformSentence::documentNotConfirmed));
    m_lastDelivery =
        platformSentence(PlatformSentence::deliveredToSystem) + QStringLiteral(" · ") + printer.displayName;
    co_return true;
}

QCoro::Task<PrinterStatus> PosPrintService::printerStatus(PrinterDevice device) {
    refuseDemo();
    const PrinterStatus status = co_await m_connection.status(device);
    // A printer that answers again ends its pause at once, so the next print checks its status
    // without waiting out the ten minutes.
    if (status.known)
        m_unknownStatusSince.remove(device.id());
    co_return status;
}

// Turns send errors into a result to be journaled: "sent", "failed: ..." when nothing left,
// "uncertain: ..." when the drawer may have opened. The two refusals at the start still throw,
// before any bytes are built.
QCoro::Task<QString> PosPrintService::pulseDrawer(PosStore& store, PrinterDevice device) {
    refuseDemo();
    store.requireExternalEffects();
    EscPosWriter writer(EscPosPaper::of(device));
    writer.init();
    writer.drawerPulse(device.drawerOffMs(), device.drawerOnMs(), device.drawerPin());
    // Handlers are tried in order, so the one sure case, EscPosNotSent, stands first; the failures
    // after it count as uncertain.
    try {
        co_await m_connection.send(device, writer.bytes());
    } catch (const EscPosNotSent& notSent) {
        co_return QStringLiteral("failed: ") + notSent.message();
    } catch (const EscPosFailure& failure) {
        co_return QStringLiteral("uncertain: ") + failure.message();
    } catch (const std::exception& failure) {
        co_return QStringLiteral("uncertain: ") + QString::fromUtf8(failure.what());
    }
    co_return QStringLiteral("sent");
}

QCoro::Task<QString> PosPrintService::openDrawerNoSale(PosStore& store, QString reason,
                                                       const OneOffAuthorization* authorization) {
    DrawerOperations drawers(store);
    const std::optional<PrinterDevice> printer = drawers.drawerPrinter();
    // A lambda coroutine reads its captures from the closure object, not from its own frame. The
    // closure is therefore a named local that lives until openDrawer has finished. Without a
    // printer the pulse answers "noDrawer" instead of throwing, so openDrawer still runs.
    DrawerPulse pulse = [this, &store, printer]() -> QCoro::Task<QString> {
        if (!printer)
            co_return QStringLiteral("noDrawer");
        const QString result = co_await pulseDrawer(store, *printer);
        co_return result;
    };
    const QString printerId = printer ? printer->id() : QString();
    const std::optional<QString> operationId;
    const QString result = co_await drawers.openDrawer(reason, pulse, operationId, printerId, authorization);
    co_return result;
}

QCoro::Task<std::optional<QString>> PosPrintService::cashSaleDrawer(PosStore& store, QString orderId) {
    return cashDrawer(store, std::move(orderId), QStringLiteral("cashSale"));
}

QCoro::Task<std::optional<QString>> PosPrintService::cashRefundDrawer(PosStore& store, QString orderId) {
    return cashDrawer(store, std::move(orderId), QStringLiteral("cashRefund"));
}

// Gives nothing, and records nothing, when the setting is off or no drawer printer exists.
// Otherwise the result is recorded whatever it says, a failed pulse included.
QCoro::Task<std::optional<QString>> PosPrintService::cashDrawer(PosStore& store, QString orderId,
                                                                QString kind) {
    if (!TpvOperations(store).tpvBool(QStringLiteral("abrirCajonEfectivo")))
        co_return std::nullopt;
    const std::optional<PrinterDevice> printer = DrawerOperations(store).drawerPrinter();
    if (!printer)
        co_return std::nullopt;
    // Journaled for whoever took the payment, even when the terminal locks during the pulse.
    const Employee employee = store.requireActor();
    const QString result = co_await pulseDrawer(store, *printer);
    DrawerOperations(store).recordSaleDrawer(kind, result, printer->id(), employee, orderId);
    co_return result;
}

// Goes through the same route as real jobs, so the page also tests the status check and the
// delivery.
QCoro::Task<QString> PosPrintService::printTestPage(PosStore& store, PrinterDevice device) {
    store.requireExternalEffects();
    const std::optional<QByteArray> logo = TicketDesigns(store).ticketLogo();
    PrintRenderers renderers;
    // The logo is captured by reference; it lives in this coroutine's frame, which outlasts the
    // route that calls the renderer.
    renderers.escpos = [&logo](const PrinterDevice& target) {
        const EscPosPaper paper = EscPosPaper::of(target);
        return EscPosRenderer(paper).testPage(target.connectionLabel(), target.drawer(),
                                              logoBitmap(logo, paper.dots, 50), target.name());
    };
    renderers.pdf = [](const PrinterDevice& target) {
        // These lines pass through the plain-document layout, so an accent or sign the PDF fonts
        // lack shows up on the page as "[?]".
        const QStringList lines = {
            QStringLiteral("Letras especiales"),
            QStringLiteral("áéíóú ÁÉÍÓÚ ñÑ üÜ çÇ"),
            QStringLiteral("€ 12,50  ¿? ¡!  ºª  ½  ·"),
            target.connectionLabel(),
            QStringLiteral("Papel de ") + QString::number(target.width()) + QStringLiteral(" mm"),
            QStringLiteral("ANULACIÓN · banda de ejemplo"),
            QStringLiteral("NOTA: texto resaltado"),
        };
        PlainPdfOptions options;
        options.width = target.width();
        return PdfRenderer::document(QStringLiteral("PÁGINA DE PRUEBA · ") + target.name(),
                                     lines.join(QLatin1Char('\n')), options);
    };
    // No backup is given: a page from another printer would hide that this one does not work.
    TargetPrinters alone;
    alone.primary = device;
    const PrintDelivery delivery = co_await route(alone, renderers);
    co_return delivery.text;
}

// Sends an order's jobs one after another and returns the ids of those whose attempt threw. One
// destination's failure does not keep the others from being tried.
QCoro::Task<QStringList> PosPrintService::submitPreparation(PosStore& store, QString orderId) {
    PosStore& owner = store;
    PrintJobOperations jobs(owner);
    QStringList failed;
    for (const PrintJob& job : jobs.preparationJobsToPrint(orderId)) {
        const QString id = job.id;
        QString note;
        try {
            co_await submitJob(owner, job);
            // The lines after the handlers run only for a failed attempt.
            continue;
        } catch (const PrintUncertain&) {
            note = QStringLiteral("Destino no disponible; los demás destinos se han intentado.");
        } catch (const PosException& refusal) {
            note = refusal.message() + QStringLiteral(" Los demás destinos se han intentado.");
        } catch (...) {
            note = QStringLiteral("Destino no disponible; los demás destinos se han intentado.");
        }
        // Read again from the store, because the attempt may have changed the job. It is still
        // "pending" when, for instance, submitToSystem found no printer and threw before claiming
        // it; only then is the note written.
        failed.append(id);
        // A job left uncertain or sending keeps what the attempt wrote.
        if (const auto now = jobs.printJob(id); now && now->status == QLatin1String("pending"))
            jobs.recordClaimedOutcome(id, QStringLiteral("pending"), note);
    }
    co_return failed;
}

// Uses the routed path when the destination has a primary printer. With choosePrinter the
// assignment is not even read, and the job goes to the system path, as does a destination that has
// only a backup.
QCoro::Task<void> PosPrintService::submitJob(PosStore& store, PrintJob job, bool retryConfirmed,
                                             bool choosePrinter, const OneOffAuthorization* authorization) {
    PosStore& owner = store;
    owner.requireExternalEffects();
    std::optional<TargetPrinters> printers;
    if (!choosePrinter)
        printers = PrinterOperations(owner).printerFor(job.destination);
    if (printers && printers->primary)
        co_await submitRouted(owner, std::move(job), *printers, retryConfirmed, authorization);
    else
        co_await submitToSystem(owner, std::move(job), retryConfirmed, choosePrinter, authorization);
}

// Claims the job, sends it through route and settles the claim: "submitted" after a delivery,
// released after a refusal, "uncertain" after anything else.
QCoro::Task<void> PosPrintService::submitRouted(PosStore& store, PrintJob job, TargetPrinters printers,
                                                bool retryConfirmed,
                                                const OneOffAuthorization* authorization) {
    PosStore& owner = store;
    PrintJobOperations jobs(owner);
    const QString id = job.id;
    // Read before the claim: after it the terminal may lock, and the outcome is recorded all the same.
    const bool fromHandheld = jobs.printFromComandero(id);
    // Claimed before the first wait, so the claim is in the store while other coroutines run.
    const PrintJob claimed = jobs.claimPrintJob(id, retryConfirmed, authorization);
    // Held until the coroutine ends, so sending() stays true until the outcome has been written.
    const SendingGuard held(id);
    const QString content = jobContent(claimed);
    const QString title = jobTitle(owner, job.destination);
    PrintRenderers renderers;
    // The renderers capture by reference; the text, title and origin stay alive because route is
    // awaited in this same frame.
    renderers.escpos = [&](const PrinterDevice& device) {
        return EscPosRenderer(EscPosPaper::of(device.forOrigin(fromHandheld)))
            .comanda(title, content, device.copies());
    };
    renderers.pdf = [&](const PrinterDevice& device) {
        PlainPdfOptions options;
        options.copies = device.copies();
        options.width = device.width();
        return PdfRenderer::document(title, content, options);
    };
    QString delivered;
    try {
        const PrintDelivery delivery = co_await route(printers, renderers);
        delivered = delivery.text;
    } catch (const PrintUncertain& uncertain) {
        jobs.recordClaimedOutcome(id, QStringLiteral("uncertain"),
                                  uncertain.message() + QStringLiteral(" No se reenvía sola."));
        // The outcome is already stored as "uncertain", so submitPreparation will not write its
        // pending note over it.
        throw PosException(kUncertainJob);
    } catch (const PosException& refusal) {
        // A refusal from route means nothing was printed, so the claim is given back and the job
        // can be sent again. The rethrow keeps the reason for the caller.
        jobs.releaseClaimedJob(id, refusal.message());
        throw;
    } catch (...) {
        // Bytes may have left: the job must not stay "sending", which refuses every retry.
        jobs.recordClaimedOutcome(id, QStringLiteral("uncertain"),
                                  QStringLiteral("Error al imprimir: no se sabe si salió papel."));
        throw;
    }
    // Delivery to the printer is known, the paper is not; the text therefore still asks for a
    // check.
    jobs.recordClaimedOutcome(id, QStringLiteral("submitted"),
                              delivered + QStringLiteral(". Comprueba el papel."));
}

// Prints through the older per-destination printers or, with choosePrinter, through a print
// dialog. A failed send is not repeated on the backup, which is used only when the main printer is
// unavailable beforehand.
QCoro::Task<void> PosPrintService::submitToSystem(PosStore& store, PrintJob job, bool retryConfirmed,
                                                  bool choosePrinter,
                                                  const OneOffAuthorization* authorization) {
    PosStore& owner = store;
    PrintJobOperations jobs(owner);
    const QString id = job.id;
    const QString destination = job.destination;
    const OldTargetPrinters old = PrinterOperations(owner).oldTargetPrinters(destination);
    std::optional<SystemPrinter> printer;
    bool onBackup = false;
    if (!choosePrinter) {
        // The printer is looked up before the claim, so a job without an available one stays
        // pending and unclaimed.
        const QList<SystemPrinter> listed = co_await m_driver.printers();
        for (const QString& wanted : {old.printer, old.backup}) {
            for (const SystemPrinter& candidate : listed) {
                // The loops run on after a match; testing for an empty printer keeps the first
                // one, and the main name comes first.
                if (!printer && !wanted.isEmpty() && candidate.available && candidate.identifier == wanted) {
                    printer = candidate;
                    // Compared by name, so a backup set to the same printer as the main one is not
                    // announced as "RESPALDO".
                    onBackup = wanted != old.printer;
                }
            }
        }
        if (!printer)
            throw PosException(QStringLiteral(
                "No hay impresora disponible. La comanda sigue pendiente; configura una o elige impresora."));
    }
    const PrintJob claimed = jobs.claimPrintJob(id, retryConfirmed, authorization);
    const SendingGuard held(id);
    const QString content = jobContent(claimed);
    const QString title = jobTitle(owner, destination);
    try {
        PlainPdfOptions options;
        options.width = old.width;
        const QByteArray pdf = PdfRenderer::document(title, content, options);
        // Built from the same width as the PDF, so page and document match.
        const PrintPageFormat format = paper(old.width);
        bool printed = false;
        if (choosePrinter) {
            // A chooser given in the options takes the place of the driver's own dialog.
            auto chooser = m_options.chooser ? m_options.chooser(pdf, format) : m_driver.choose(pdf, format);
            printed = co_await std::move(chooser);
        } else {
            // The printer is set here: without choosePrinter, the lookup above throws when it
            // finds none.
            printed = co_await m_driver.send(printer->identifier, pdf, format);
        }
        // True means submitted. False means a cancelled dialog when the printer was being chosen,
        // and doubt when the job went straight to a printer.
        if (printed)
            jobs.recordClaimedOutcome(
                id, QStringLiteral("submitted"),
                (onBackup ? QStringLiteral("RESPALDO: principal no disponible. ") : QString()) +
                    platformSentence(PlatformSentence::printJobDelivered));
        else if (choosePrinter)
            // Nothing came out: the next print must not read as a reprint.
            jobs.releaseClaimedJob(id, QStringLiteral("Impresión cancelada."));
        else
            jobs.recordClaimedOutcome(id, QStringLiteral("uncertain"),
                                      platformSentence(PlatformSentence::jobNotConfirmed));
    } catch (...) {
        jobs.recordClaimedOutcome(
            id, QStringLiteral("uncertain"),
            QStringLiteral(
                "Resultado incierto. No se reenvía al respaldo: comprueba el papel antes de reimprimir."));
        throw PosException(kUncertainJob);
    }
}

// Gives nothing when there is no logo or logoImage refuses it, so a page prints without its logo
// instead of failing.
std::optional<MonoBitmap> PosPrintService::logoBitmap(const std::optional<QByteArray>& logo, int dots,
                                                      int percent) {
    if (!logo)
        return std::nullopt;
    const std::optional<QImage> image = PdfRenderer::logoImage(*logo);
    if (!image)
        return std::nullopt;
    // Fixes four bytes per pixel in red, green, blue, alpha order, whatever the source format; the
    // copy below depends on it.
    const QImage rgba = image->convertToFormat(QImage::Format_RGBA8888);
    const int clamped = std::clamp(percent, 10, 100);
    // 576 dots at 50 percent give 288. A request for 5 percent is raised to 10, and 57.6 rounds to
    // 58.
    const int target = static_cast<int>(std::lround(dots * clamped / 100.0));
    // Rows of a QImage may be padded; the bitmap reads tightly packed pixels.
    QByteArray pixels;
    // At most 4096 * 4096 * 4 = 67,108,864 bytes, given the limits in logoImage.
    pixels.reserve(qsizetype(rgba.width()) * rgba.height() * 4);
    for (int y = 0; y < rgba.height(); ++y)
        pixels.append(reinterpret_cast<const char*>(rgba.constScanLine(y)), qsizetype(rgba.width()) * 4);
    return MonoBitmap::fromRgba(pixels, rgba.width(), rgba.height(), target);
}

} // namespace norvan
