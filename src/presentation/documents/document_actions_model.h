#pragma once

#include "data/documents/document_detail.h"

#include <QList>
#include <QString>

namespace norvan {

// One button of the document page's bar.
struct DocumentAction {
    QString key; // "detail-reprint", "detail-pdf", "detail-recover-writeoff", "detail-refund",
                 // "detail-correct", "detail-albaran", "detail-factura"
    QString label;
    bool operator==(const DocumentAction&) const = default;
};

// The buttons a loaded document offers, in their order: every document is reprinted and
// exported; only a receipt is recovered, refunded, corrected (when something was collected), and
// given a delivery note or invoice.
QList<DocumentAction> documentActions(const DocumentDetail& detail);
// The reprint button's label from the print log's next print.
QString reprintLabel(const QString& nextPrint, bool nextPrintCopy);

// The notice after an invoice or delivery note went to the printer: this print's own outcome, as
// the print service reported it (its kind, such as "copia", and its delivery text).
QString invoicePrintNotice(const QString& number, bool printed, const QString& kind, const QString& delivery);

// The proof of a recovered unpaid amount, line by line, from the recovery's result.
QString writeOffProofText(const Json& result);
// The notice after a recovery: what came in, the change to hand back when cash was over, and what is
// still unpaid when something is or nothing else is said.
QString writeOffRecoveredNotice(const Json& result);

} // namespace norvan
