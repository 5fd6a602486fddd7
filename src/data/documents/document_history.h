#pragma once

#include "data/documents/document_cursor.h"
#include "data/documents/document_page.h"
#include "data/documents/document_query.h"
#include "data/documents/document_totals.h"
#include "domain/row.h"

#include <QDateTime>
#include <QString>
#include <QVariantList>
#include <SQLiteCpp/Database.h>
#include <optional>

namespace norvan {

class PosStore;

// What staff look up among the documents already issued.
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

private:
    PosStore& m_store;
};

} // namespace norvan
