#pragma once

#include "domain/document_print.h"
#include "domain/employee.h"
#include "domain/json.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

namespace norvan {

class PosStore;
struct OneOffAuthorization;

// What a print of a document is: "original", "retry", "reprint" or "export", and whether the paper
// must say it is a copy.
struct PrintPurpose {
    bool copy = false;
    QString purpose;

    bool operator==(const PrintPurpose&) const = default;
};

struct DocumentPrintOptions {
    QString channel = QStringLiteral("printer");
    bool drawer = false;    // the caller would pulse the cash drawer with this print
    bool exporting = false; // a PDF export rather than paper
};

// The answer to the start of a print: what to print and whether to pulse the drawer.
struct DocumentPrintTicket {
    QString id;
    QString purpose;
    bool copy = false;
    bool pulseDrawer = false;
    QDateTime startedAt;
    QStringList annotations; // under a copy: what happened to the document since it was issued
};

// The log of every print or export of an issued document. It tells a first print from a retry or a
// reprint, so copies are marked, the drawer opens once and reprints need their right.
class DocumentPrinting {
public:
    explicit DocumentPrinting(PosStore& store) : m_store(store) {}

    // Logs a pending attempt for the signed-in employee. Reprints and exports need `reprint`.
    DocumentPrintTicket beginDocumentPrint(const QString& documentId,
                                           const DocumentPrintOptions& options = {},
                                           const OneOffAuthorization* authorization = nullptr);
    // Closes a pending attempt with its outcome; a finished or unknown attempt is left as it is.
    // Needs nobody signed in: the printer may answer after a sign-out.
    void finishDocumentPrint(const QString& printId, const QString& status, const QString& detail);
    // What the next print would be now, without logging anything.
    PrintPurpose nextDocumentPrint(const QString& documentId);
    // The attempts of a document, oldest first, each with the employee's name (else the id).
    QList<DocumentPrint> documentPrints(const QString& documentId,
                                        const OneOffAuthorization* authorization = nullptr);
    // Among the latest attempts only, so the read stays as cheap as the history grows; a document
    // printed or retried since does not count.
    UnprintedDocuments unprintedDocuments();

private:
    PosStore& m_store;
};

// The ids of the payment corrections a receipt snapshot froze; none for a snapshot from before
// corrections were frozen.
std::optional<QSet<QString>> frozenCorrectionIds(const Json& snapshot);

} // namespace norvan
