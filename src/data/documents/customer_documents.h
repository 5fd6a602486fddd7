#pragma once

#include "domain/json.h"
#include "domain/row.h"

#include "data/store/sqlite_fwd.h"
#include <QString>
#include <optional>

namespace norvan {

class PosStore;
struct OneOffAuthorization;

// Invoices and delivery notes of receipts as screens read them: the issued rows and the older test
// invoices, alike.
class CustomerDocuments {
public:
    explicit CustomerDocuments(PosStore& store) : m_store(store) {}

    // Every column, customer and snapshot decoded, then the snapshot's mode, legend, design and the
    // numbers it refers to. A snapshot without a document type is from before modes were stored: it
    // reads as a test or training document without design.
    Json invoiceMap(const Row& row) const;
    // Reads bound to one session with the right to look at history.
    std::optional<Json> customerDocument(const QString& documentId,
                                         const OneOffAuthorization* authorization = nullptr);
    // Oldest first, from both tables.
    Json customerDocumentsFor(const QString& receiptId, const OneOffAuthorization* authorization = nullptr);

    // The same, for a caller that holds the session gate already.
    std::optional<Json> findCustomerDocument(SQLite::Database& executor, const QString& documentId) const;
    Json documentsOfReceipt(SQLite::Database& executor, const QString& receiptId) const;

private:
    PosStore& m_store;
};

} // namespace norvan
