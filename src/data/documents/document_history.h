#pragma once

#include "data/documents/document_cursor.h"
#include "data/documents/document_detail.h"
#include "data/documents/document_page.h"
#include "data/documents/document_query.h"
#include "data/documents/document_totals.h"
#include "domain/json.h"
#include "domain/row.h"

#include "data/store/sqlite_fwd.h"
#include <QDateTime>
#include <QString>
#include <QVariantList>
#include <optional>

namespace norvan {

class PosStore;
struct OneOffAuthorization;

// What staff look up among the documents already issued, and one of them whole.
class DocumentHistory {
public:
    explicit DocumentHistory(PosStore& store) : m_store(store) {}

    // --- Document search
    // A condition over the combined document set (columns of alias `d`) and its arguments in order;
    // an empty condition when the query filters nothing.
    struct Filter {
        QString condition;
        QVariantList arguments;
    };
    static Filter documentFilter(SQLite::Database& db, const DocumentQuery& query);
    // The instant in the form stored texts compare with: UTC, up to the seconds, without zone letter.
    static QString boundary(const QDateTime& moment);
    // One page, newest first, after the cursor. Throws std::invalid_argument for a limit below 1.
    DocumentPage searchDocuments(const DocumentQuery& query, const std::optional<DocumentCursor>& after = {},
                                 int limit = 40);
    DocumentTotals documentTotals(const DocumentQuery& query);
    // The day closed last, and the open day; no permission is needed to preset the day filter.
    std::optional<Row> lastClosedBusinessDay();
    std::optional<Row> openBusinessDay();

    // --- Document detail
    // What was sold, paid, corrected, refunded and recovered, the shift and business day, and the
    // prints. A read bound to one session with the right to look at history.
    DocumentDetail documentDetail(const QString& documentId,
                                  const OneOffAuthorization* authorization = nullptr);
    // The business day key of an instant with the cut-off set now.
    QString businessDayOf(const QDateTime& instant);
    // How much of a receipt's written-off amount has come in since, through the given connection so
    // that a recovery reads it inside its own transaction.
    static Json writeOffRecovery(SQLite::Database& executor, const QString& receiptId);
    // The shift with its employee's current name and its business day; none without such a shift.
    static std::optional<Json> shiftInfo(SQLite::Database& executor, const std::optional<QString>& shiftId);

private:
    PosStore& m_store;
};

} // namespace norvan
