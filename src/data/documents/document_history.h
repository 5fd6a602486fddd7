#pragma once

#include "data/documents/document_cursor.h"
#include "data/documents/document_detail.h"
#include "data/documents/document_page.h"
#include "data/documents/document_query.h"
#include "data/documents/document_totals.h"
#include "domain/json.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>
#include <atomic>
#include <memory>
#include <optional>

namespace norvan {

class PosStore;
struct OneOffAuthorization;

// A business day as the day filters show it.
struct BusinessDay {
    QString id;
    QString dateKey;  // year-month-day
    QString openedAt; // UTC ISO-8601, as stored
    std::optional<QString> closedAt;
};

// What staff look up among the documents already issued, and one of them whole.
class DocumentHistory {
public:
    explicit DocumentHistory(PosStore& store) : m_store(store) {}

    // --- Document search
    // One page, newest first, after the cursor. Throws std::invalid_argument for a limit below 1.
    DocumentPage searchDocuments(const DocumentQuery& query, const std::optional<DocumentCursor>& after = {},
                                 int limit = 40);
    DocumentTotals documentTotals(const DocumentQuery& query);
    // The same totals read on a worker with a read-only connection of its own: over a year they take
    // a second. Setting `stop` abandons the reading (the task then throws). A store only in memory
    // reads them at once.
    QCoro::Task<DocumentTotals> documentTotalsOnWorker(DocumentQuery query,
                                                       std::shared_ptr<std::atomic_bool> stop);
    // The day closed last, and the open day; no permission is needed to preset the day filter.
    std::optional<BusinessDay> lastClosedBusinessDay();
    std::optional<BusinessDay> openBusinessDay();

    // --- Document detail
    // What was sold, paid, corrected, refunded and recovered, the shift and business day, and the
    // prints. A read bound to one session with the right to look at history.
    DocumentDetail documentDetail(const QString& documentId,
                                  const OneOffAuthorization* authorization = nullptr);
    // The business day key of an instant with the cut-off set now.
    QString businessDayOf(const QDateTime& instant);

private:
    PosStore& m_store;
};

} // namespace norvan
