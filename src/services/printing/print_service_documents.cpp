/*
 * Turns receipts, invoices, pre-bills, design samples and plain texts into printed paper or a
 * saved PDF. Each designed document supplies a block builder, and printDesigned picks the design,
 * logo and copies before trying the assigned ticket printers, then the system printer of the old
 * settings, then the print dialog. Stored receipts and invoices first open a print-log row with
 * beginDocumentPrint and then run inside `logged`, which closes that row with the outcome or the
 * failure. Exports take the same logged path but end in saveExport instead of a printer. Builders
 * and renderers hold references to locals of the coroutine that made them, so that coroutine must
 * await the print before it returns.
 */
#include "data/cash/drawer_operations.h"
#include "data/printing/print_job_operations.h"
#include "data/printing/ticket_designs.h"
#include "data/settings/tpv_operations.h"
#include "data/store/pos_store.h"
#include "domain/date_text.h"
#include "domain/json_fields.h"
#include "domain/platform_sentences.h"
#include "domain/pos_exception.h"
#include "domain/receipt.h"
#include "domain/ticket_design.h"
#include "services/printing/escpos_paper.h"
#include "services/printing/escpos_renderer.h"
#include "services/printing/pdf_renderer.h"
#include "services/printing/print_service.h"
#include "services/printing/ticket_layout.h"

#include <QSaveFile>

namespace norvan {

namespace {

const QString kCancelled = platformSentence(PlatformSentence::printDialogCancelled);
// Written to the print log when a print ends in an exception that is neither PrintUncertain nor
// PosException.
const QString kUnknownOutcome = QStringLiteral("Error al imprimir: no se sabe si salió papel.");
const QString kSaveFailed = QStringLiteral("No se pudo guardar el PDF en esa carpeta. Elige otra.");

// A missing key and a value that is not a string both give the fallback. It also reads text fields
// of whole documents, such as "designId" and "kind", not just of designs.
QString designText(const Json& design, const char* key, const QString& fallback) {
    const auto it = design.find(key);
    return it != design.end() && it->is_string() ? toQString(it->get<std::string>()) : fallback;
}

// Only a JSON integer is accepted: with fallback 80, a width of 58 gives 58, while "58" as text or
// 58.0 gives 80.
int designNumber(const Json& design, const char* key, int fallback) {
    const auto it = design.find(key);
    return it != design.end() && it->is_number_integer() ? int(it->get<qint64>()) : fallback;
}

// Only a boolean true turns the logo on; a missing key means no logo.
bool showsLogo(const Json& design) {
    const auto it = design.find("showLogo");
    return it != design.end() && *it == true;
}

// The label comes from the purpose stored in the log ticket. Only a retry also looks at the copy
// flag, and any purpose not named here reads as "copia".
QString purposeLabel(const DocumentPrintTicket& ticket) {
    if (ticket.purpose == QLatin1String("original"))
        return QStringLiteral("original");
    if (ticket.purpose == QLatin1String("export"))
        return QStringLiteral("PDF (copia)");
    if (ticket.purpose == QLatin1String("retry"))
        return ticket.copy ? QStringLiteral("reintento como copia") : QStringLiteral("reintento");
    return QStringLiteral("copia");
}

// The PDF of a designed document; a logo that breaks the rendering is left out on a second try.
QByteArray designedPdf(const BlockBuilder& blocks, const Json& design, int width, int copies,
                       const std::optional<QByteArray>& logo) {
    DesignedPdfOptions options;
    options.copies = copies;
    options.fontSize = designText(design, "fontSize", QStringLiteral("normal"));
    if (logo) {
        options.logo = logo;
        // The blocks are built inside the try as well, so a failure in the builder also leads to
        // the second attempt.
        try {
            return PdfRenderer::designedDocument(blocks(design, true), width, options);
        } catch (const std::exception&) {
            options.logo.reset();
        }
    }
    // The blocks are built again with hasLogo false, so the layout holds no logo block without a
    // picture behind it. This call is outside the try: an error that has nothing to do with the
    // logo comes up again here and reaches the caller.
    return PdfRenderer::designedDocument(blocks(design, false), width, options);
}

// The issue time is optional: a document without a textual "createdAt" is laid out with no issue
// time instead of failing.
std::optional<QDateTime> issuedAt(const Json& document) {
    const auto it = document.find("createdAt");
    if (it == document.end() || !it->is_string())
        return std::nullopt;
    return parseLocalDateTime(toQString(it->get<std::string>()));
}

// The id is converted from whatever JSON type it has to text, because the print log is addressed
// by a QString. A document without an id gives an empty string.
QString documentIdOf(const Json& invoice) {
    const auto id = invoice.find("id");
    return id == invoice.end() ? QString() : jsonTextForm(*id);
}

// Shared by both exports, so they open their log row the same way: channel "pdf", marked as an
// export and with no drawer request.
DocumentPrintTicket beginExport(PosStore& store, const QString& documentId,
                                const OneOffAuthorization* authorization) {
    DocumentPrintOptions start;
    start.channel = QStringLiteral("pdf");
    start.exporting = true;
    return DocumentPrinting(store).beginDocumentPrint(documentId, start, authorization);
}

// Empty when the document names no design. The callers pass the result to documentDesign and use
// the built-in design when that finds none.
QString designIdOf(const Json& document) {
    return designText(document, "designId", QString());
}

} // namespace

QCoro::Task<bool> PosPrintService::chooseAndPrint(QByteArray pdf, int width) {
    refuseDemo();
    const PrintPageFormat format = paper(width);
    // An injected chooser replaces the driver's own dialog. Both return a task that gives true
    // when printed, so the await below serves either one.
    auto chooser = m_options.chooser ? m_options.chooser(pdf, format) : m_driver.choose(pdf, format);
    const bool printed = co_await std::move(chooser);
    // A cancelled dialog leaves the mirror at the previous delivery, since nothing was handed
    // over.
    if (printed)
        m_lastDelivery = platformSentence(PlatformSentence::deliveredToSystem);
    co_return printed;
}

QCoro::Task<DesignedPrint> PosPrintService::printDesigned(PosStore& store, QString kind, BlockBuilder blocks,
                                                          DesignedPrintOptions options) {
    PosStore& owner = store;
    // Checked before any design or printer is looked up, so a refusal here has no effect beyond
    // the exception.
    owner.requireExternalEffects();
    // An albaran shares the factura design, but `kind` itself stays unchanged because the number
    // of copies is looked up under the original kind.
    const QString designKind = kind == QLatin1String("albaran") ? QStringLiteral("factura") : kind;
    // A frozen design wins, so a reprint looks as the document did when issued. Legacy documents
    // take the built-in defaults, and only the rest, such as pre-bills and samples, follow the
    // design stored now.
    Json design;
    if (options.frozen)
        design = options.frozen->design;
    else if (options.legacy)
        design = ticketDesignDefaults(designKind);
    else
        design = TicketDesigns(owner).ticketDesign(designKind);
    const int copies = options.copies.value_or(PrintJobOperations(owner).copiesFor(kind));
    // The logo must come from the same source as the design: the frozen one for a frozen design,
    // none for legacy, otherwise the store's present logo. Taking the present logo for a frozen
    // design would change an already issued document.
    std::optional<QByteArray> logo;
    if (showsLogo(design)) {
        if (options.frozen)
            logo = options.frozen->logo;
        else if (!options.legacy)
            logo = TicketDesigns(owner).ticketLogo();
    }

    std::optional<TargetPrinters> printers;
    // With `windows` set, this stays empty and the ticketPrinter lookup further down is skipped
    // too, which leaves the print dialog as the only way out.
    if (!options.windows)
        printers = PrinterOperations(owner).printerFor(QStringLiteral("ticket"));
    // A primary printer is required for routing; a target with just a backup falls through to the
    // system printer or the dialog.
    if (printers && printers->primary) {
        const int logoWidth = designNumber(design, "logoWidth", 60);
        PrintRenderers renderers;
        // Called with the device about to receive the print, so a backup with other paper gets its
        // own layout. The captured references point into this coroutine's frame, which stays alive
        // while `route` is awaited.
        renderers.escpos = [&](const PrinterDevice& device) {
            const EscPosPaper paper = EscPosPaper::of(device.forOrigin(options.comandero));
            // The logo may fail to become a bitmap. The hasLogo flag below therefore follows the
            // bitmap and not the stored logo, so blocks and picture always agree.
            const std::optional<MonoBitmap> bitmap = logoBitmap(logo, paper.dots, logoWidth);
            return EscPosRenderer(paper).designed(
                blocks(design, bitmap.has_value()), copies, options.pulseDrawer && device.drawer(),
                device.drawerOffMs(), device.drawerOnMs(), device.drawerPin(), bitmap);
        };
        // The PDF carries no drawer pulse, which is why drawerPrinter is filled in below only for
        // a device in "escpos" mode.
        renderers.pdf = [&](const PrinterDevice& device) {
            return designedPdf(blocks, design, device.width(), copies, logo);
        };
        // `route` reports failure by raising, so reaching the next line means that a device took
        // the print.
        const PrintDelivery delivery = co_await route(printers, renderers);
        DesignedPrint result;
        result.printed = true;
        result.delivery = delivery.text;
        // This print's own device: a print that finished meanwhile must not take the journal entry.
        if (options.pulseDrawer && delivery.device.drawer() &&
            delivery.device.mode() == QLatin1String("escpos"))
            result.drawerPrinter = delivery.device;
        co_return result;
    }

    // Without an assigned printer there is no device to give a width, so it comes from the old
    // ticket setting or else the design, with 80 when the design has no integer width.
    const int width = ticketWidth(owner, designNumber(design, "width", 80));
    std::optional<SystemPrinter> printer;
    if (!options.windows)
        printer = co_await ticketPrinter(owner);
    const QByteArray pdf = designedPdf(blocks, design, width, copies, logo);
    // The delivery text is this print's own, whatever another print leaves in the mirror.
    DesignedPrint result;
    // A system printer gets the PDF directly and its name goes into the delivery text. Without one
    // the user picks in the dialog, and a cancel leaves `printed` false and the text empty.
    if (printer) {
        result.printed = co_await sendTicket(*printer, pdf, width);
        result.delivery = platformSentence(PlatformSentence::deliveredToSystem) + QStringLiteral(" · ") +
                          printer->displayName;
    } else {
        result.printed = co_await chooseAndPrint(pdf, width);
        if (result.printed)
            result.delivery = platformSentence(PlatformSentence::deliveredToSystem);
    }
    co_return result;
}

QCoro::Task<DesignedPrint> PosPrintService::logged(PosStore& store, DocumentPrintTicket ticket,
                                                   std::function<QCoro::Task<DesignedPrint>()> print) {
    PosStore& owner = store;
    DocumentPrinting log(owner);
    const QString label = purposeLabel(ticket);
    // Set before the print runs, so screens show this label even when the print fails or is
    // cancelled; `result.label` is filled in only on a normal return.
    m_lastPrintLabel = label;
    DesignedPrint result;
    // Each handler closes the row and then rethrows the same exception, so the caller still learns
    // what happened. The row must be closed here because no result comes back on these paths.
    try {
        result = co_await print();
    } catch (const PrintUncertain& uncertain) {
        // Bytes may have reached a printer, so the row must not say "failed", which would suggest
        // that no paper came out.
        log.finishDocumentPrint(ticket.id, QStringLiteral("uncertain"), uncertain.message());
        throw;
    } catch (const PosException& refusal) {
        log.finishDocumentPrint(ticket.id, QStringLiteral("failed"), refusal.message());
        throw;
    } catch (...) {
        // An unexpected exception says nothing about whether paper came out, so it is recorded as
        // "uncertain" and not as "failed".
        log.finishDocumentPrint(ticket.id, QStringLiteral("uncertain"), kUnknownOutcome);
        throw;
    }
    result.label = label;
    // False without an exception means the dialog was cancelled: the row is closed as "cancelled"
    // and the print returns normally.
    if (result.printed)
        log.finishDocumentPrint(ticket.id, QStringLiteral("submitted"), result.delivery);
    else
        log.finishDocumentPrint(ticket.id, QStringLiteral("cancelled"), kCancelled);
    co_return result;
}

QCoro::Task<DesignedPrint> PosPrintService::printStoredReceipt(PosStore& store, Receipt receipt,
                                                               std::optional<int> copies, bool pulseDrawer,
                                                               bool windows,
                                                               const OneOffAuthorization* authorization) {
    PosStore& owner = store;
    DocumentPrintOptions start;
    start.channel = windows ? QStringLiteral("windows") : QStringLiteral("printer");
    start.drawer = pulseDrawer;
    // The row is opened before anything is rendered or sent. If this call refuses, nothing is
    // printed.
    const DocumentPrintTicket ticket =
        DocumentPrinting(owner).beginDocumentPrint(receipt.id, start, authorization);
    // The drawer is journaled for whoever began the print, even when the terminal locks meanwhile.
    const Employee employee = owner.requireActor();

    DesignedPrintOptions options;
    options.copies = copies;
    options.frozen = documentDesign(owner, designIdOf(receipt.snapshot));
    options.legacy = !options.frozen;
    // Taken from the ticket and not from the argument: the log decides whether this print may open
    // the drawer, so a caller asking for a pulse does not get one on a reprint.
    options.pulseDrawer = ticket.pulseDrawer;
    options.comandero = owner.session().handheld;
    options.windows = windows;
    std::optional<ReprintMark> mark;
    // Only a copy carries the reprint mark, with the start time of this print and the annotations
    // from the log; an original is laid out without it.
    if (ticket.copy)
        mark = ReprintMark{ticket.startedAt, ticket.annotations};
    const std::optional<QDateTime> issued = issuedAt(receipt.snapshot);
    // `receipt` is captured by reference because it is a parameter kept in this coroutine's frame
    // until the print has been awaited, while the mark and the issue time are copied into the
    // builder.
    BlockBuilder blocks = [&receipt, mark, issued](const Json& design, bool hasLogo) {
        return TicketLayout::receipt(receipt, design, hasLogo, issued, mark);
    };
    const std::function<QCoro::Task<DesignedPrint>()> print = [&]() {
        return printDesigned(owner, QStringLiteral("ticket"), blocks, options);
    };
    const DesignedPrint result = co_await logged(owner, ticket, print);
    // Set only when a pulse was allowed and the device that took the print is an "escpos" printer
    // with a drawer. If the backup took it, the backup's id is journaled, under the employee read
    // before the print began.
    if (result.drawerPrinter)
        DrawerOperations(owner).recordSaleDrawer(QStringLiteral("ticketPrint"), QStringLiteral("sent"),
                                                 result.drawerPrinter->id(), employee, std::nullopt,
                                                 receipt.id);
    co_return result;
}

QCoro::Task<DesignedPrint> PosPrintService::printInvoice(PosStore& store, Json invoice,
                                                         std::optional<int> copies,
                                                         const OneOffAuthorization* authorization) {
    PosStore& owner = store;
    // Default start options: an invoice print asks for no drawer pulse, and `options.pulseDrawer`
    // below also stays false.
    const DocumentPrintTicket ticket =
        DocumentPrinting(owner).beginDocumentPrint(documentIdOf(invoice), {}, authorization);

    DesignedPrintOptions options;
    options.copies = copies;
    options.frozen = documentDesign(owner, designIdOf(invoice));
    options.legacy = !options.frozen;
    std::optional<ReprintMark> mark;
    // An invoice copy is marked with its start time only; its annotation list is left empty,
    // unlike that of a receipt.
    if (ticket.copy)
        mark = ReprintMark{ticket.startedAt, {}};
    const std::optional<QDateTime> issued = issuedAt(invoice);
    BlockBuilder blocks = [&invoice, mark, issued](const Json& design, bool hasLogo) {
        return TicketLayout::invoice(invoice, design, hasLogo, issued, mark);
    };
    // Any kind other than "albaran", including a missing one, prints as "factura". The distinction
    // matters for the number of copies, since printDesigned uses the factura design for both.
    const QString kind = designText(invoice, "kind", QString()) == QLatin1String("albaran")
                             ? QStringLiteral("albaran")
                             : QStringLiteral("factura");
    const std::function<QCoro::Task<DesignedPrint>()> print = [&]() {
        return printDesigned(owner, kind, blocks, options);
    };
    const DesignedPrint result = co_await logged(owner, ticket, print);
    co_return result;
}

QCoro::Task<DesignedPrint> PosPrintService::printPreBill(PosStore& store, QString orderId,
                                                         std::optional<int> copies) {
    PosStore& owner = store;
    // Taken once, before the print starts, so a backup printer gets the same content as the
    // primary even if the order changes meanwhile. A pre-bill does not go through `logged`, so its
    // result has no label.
    const Json snapshot = TicketDesigns(owner).preBillSnapshot(orderId);
    DesignedPrintOptions options;
    options.copies = copies;
    BlockBuilder blocks = [&snapshot](const Json& design, bool hasLogo) {
        return TicketLayout::preBill(snapshot, design, hasLogo);
    };
    const DesignedPrint result = co_await printDesigned(owner, QStringLiteral("preticket"), blocks, options);
    co_return result;
}

QCoro::Task<DesignedPrint> PosPrintService::printDesignSample(PosStore& store, QString kind) {
    PosStore& owner = store;
    const Json business = TicketDesigns(owner).businessFields();
    DesignedPrintOptions options;
    // One copy whatever the configured number is. Neither `frozen` nor `legacy` is set, so the
    // sample shows the design stored at this moment.
    options.copies = 1;
    BlockBuilder blocks = [&business, kind](const Json& design, bool hasLogo) {
        return TicketLayout::testPrint(kind, design, business, hasLogo);
    };
    const DesignedPrint result = co_await printDesigned(owner, kind, blocks, options);
    co_return result;
}

QCoro::Task<DesignedPrint> PosPrintService::printConfigured(PosStore& store, QString title, QString text,
                                                            std::optional<int> copies) {
    PosStore& owner = store;
    owner.requireExternalEffects();
    // The free text follows the ticket template for font size and width, with "normal" and 80 when
    // those fields are absent or of another type.
    const Json layout = TpvOperations(owner).tpvTemplate(QStringLiteral("ticket"));
    const QString fontSize = designText(layout, "fontSize", QStringLiteral("normal"));
    const int width = designNumber(layout, "width", 80);
    const int count = copies.value_or(PrintJobOperations(owner).copiesFor(QStringLiteral("ticket")));

    DesignedPrint result;
    const std::optional<TargetPrinters> printers =
        PrinterOperations(owner).printerFor(QStringLiteral("ticket"));
    if (printers && printers->primary) {
        PrintRenderers renderers;
        // The ESC/POS report is laid out from the device's paper alone; the template's font size
        // and width play no part in it. The PDF variant takes the font size from the template but
        // the width from the device.
        renderers.escpos = [&](const PrinterDevice& device) {
            return EscPosRenderer(EscPosPaper::of(device)).report(title, text, count);
        };
        renderers.pdf = [&](const PrinterDevice& device) {
            PlainPdfOptions plain;
            plain.copies = count;
            plain.fontSize = fontSize;
            plain.width = device.width();
            return PdfRenderer::document(title, text, plain);
        };
        const PrintDelivery delivery = co_await route(printers, renderers);
        result.printed = true;
        result.delivery = delivery.text;
        co_return result;
    }
    const int paperWidth = ticketWidth(owner, width);
    const std::optional<SystemPrinter> printer = co_await ticketPrinter(owner);
    // With neither an assigned nor a system printer, the text goes through the dialog with the
    // same copies, font size and paper width.
    if (!printer) {
        result = co_await printTextWidth(title, text, count, fontSize, paperWidth);
        co_return result;
    }
    PlainPdfOptions plain;
    plain.copies = count;
    plain.fontSize = fontSize;
    plain.width = paperWidth;
    result.printed = co_await sendTicket(*printer, PdfRenderer::document(title, text, plain), paperWidth);
    result.delivery =
        platformSentence(PlatformSentence::deliveredToSystem) + QStringLiteral(" · ") + printer->displayName;
    co_return result;
}

QCoro::Task<DesignedPrint> PosPrintService::printTextWidth(QString title, QString text, int copies,
                                                           QString fontSize, int width) {
    // Refused before the PDF is rendered, although chooseAndPrint checks again for its other
    // callers.
    refuseDemo();
    PlainPdfOptions plain;
    plain.copies = copies;
    plain.fontSize = fontSize;
    plain.width = width;
    DesignedPrint result;
    result.printed = co_await chooseAndPrint(PdfRenderer::document(title, text, plain), width);
    if (result.printed)
        result.delivery = platformSentence(PlatformSentence::deliveredToSystem);
    co_return result;
}

DesignedPrint PosPrintService::saveExport(const BlockBuilder& blocks, const Json& design,
                                          const std::optional<QByteArray>& logo, const PdfSave& save) {
    // Always one copy, whatever the number configured for printing, since copies concern paper and
    // not a file.
    const QByteArray pdf = designedPdf(blocks, design, designNumber(design, "width", 80), 1, logo);
    try {
        // PdfSaveFailed becomes a PosException so that `logged` closes the row as "failed" with a
        // text for the user. Left as it is, it would land in the general handler and be recorded
        // as an unknown paper outcome. Any other exception from `save` still takes that way.
        save(pdf);
    } catch (const PdfSaveFailed&) {
        throw PosException(kSaveFailed);
    }
    DesignedPrint result;
    // For an export, "printed" means saved: it makes `logged` close the row as "submitted" with
    // this delivery text instead of "cancelled".
    result.printed = true;
    result.delivery = QStringLiteral("PDF guardado");
    m_lastDelivery = result.delivery;
    return result;
}

QCoro::Task<void> PosPrintService::exportStoredReceipt(PosStore& store, Receipt receipt, PdfSave save,
                                                       const OneOffAuthorization* authorization) {
    PosStore& owner = store;
    const DocumentPrintTicket ticket = beginExport(owner, receipt.id, authorization);
    const std::optional<FrozenDesign> frozen = documentDesign(owner, designIdOf(receipt.snapshot));
    // A receipt without a frozen design gets the built-in one and, on the next line, no logo,
    // matching the legacy case of printDesigned.
    const Json design = frozen ? frozen->design : ticketDesignDefaults(QStringLiteral("ticket"));
    const std::optional<QByteArray> logo = frozen && showsLogo(design) ? frozen->logo : std::nullopt;
    // Every export carries the mark, without the copy check that printing makes, so a saved PDF is
    // never laid out like an unmarked original.
    const ReprintMark mark{ticket.startedAt, ticket.annotations};
    const std::optional<QDateTime> issued = issuedAt(receipt.snapshot);
    const BlockBuilder blocks = [&](const Json& chosen, bool hasLogo) {
        return TicketLayout::receipt(receipt, chosen, hasLogo, issued, mark);
    };
    // saveExport runs without awaiting; the lambda is a coroutine only to give `logged` the task
    // it expects. Its captures live in the closure, so `print` has to outlive the await below.
    const std::function<QCoro::Task<DesignedPrint>()> print = [&]() -> QCoro::Task<DesignedPrint> {
        co_return saveExport(blocks, design, logo, save);
    };
    // The result is dropped: the outcome is in the log row, and a failure reaches the caller as an
    // exception.
    co_await logged(owner, ticket, print);
}

QCoro::Task<void> PosPrintService::exportStoredInvoice(PosStore& store, Json invoice, PdfSave save,
                                                       const OneOffAuthorization* authorization) {
    PosStore& owner = store;
    const DocumentPrintTicket ticket = beginExport(owner, documentIdOf(invoice), authorization);
    const std::optional<FrozenDesign> frozen = documentDesign(owner, designIdOf(invoice));
    // The factura defaults also serve an albaran, as in printDesigned, so no check of the kind is
    // needed here.
    const Json design = frozen ? frozen->design : ticketDesignDefaults(QStringLiteral("factura"));
    const std::optional<QByteArray> logo = frozen && showsLogo(design) ? frozen->logo : std::nullopt;
    const ReprintMark mark{ticket.startedAt, {}};
    const std::optional<QDateTime> issued = issuedAt(invoice);
    const BlockBuilder blocks = [&](const Json& chosen, bool hasLogo) {
        return TicketLayout::invoice(invoice, chosen, hasLogo, issued, mark);
    };
    const std::function<QCoro::Task<DesignedPrint>()> print = [&]() -> QCoro::Task<DesignedPrint> {
        co_return saveExport(blocks, design, logo, save);
    };
    co_await logged(owner, ticket, print);
}

PdfSave PosPrintService::saveToFile(const QString& path) {
    // The path is copied into the returned function, which may run long after the caller's string
    // is gone.
    return [path](const QByteArray& pdf) {
        QSaveFile file(path);
        // The checks stop at the first failure, so `commit` runs only after every byte was
        // accepted. QSaveFile puts the file in place at commit; before that the data sits in a
        // temporary file, which is discarded when `file` goes out of scope, leaving an existing
        // PDF at that path untouched.
        if (!file.open(QIODevice::WriteOnly) || file.write(pdf) != pdf.size() || !file.commit())
            throw PdfSaveFailed(file.errorString().toStdString());
    };
}

} // namespace norvan
