#pragma once

#include "data/documents/document_printing.h"
#include "data/store/sqlite_fwd.h"
#include "domain/row.h"

namespace norvan {

// An issued document found by id: a sale receipt, a refund or an invoice (customer documents and
// test invoices alike).
struct StoredDocument {
    QString kind; // "receipt", "refund" or "invoice"
    QString id;
    QString number;
    QString createdAt;
    std::optional<QString> employeeId; // who issued it; a refund without money movement has nobody
    Row row;
};

// The print log's reads inside the caller's transaction: for the data layer alone.
class DocumentPrintingInternal {
public:
    static std::optional<StoredDocument> findDocument(SQLite::Database& executor, const QString& documentId);
    // Own and fresh (the issuer within 15 minutes) with no print yet: the original.
    static PrintPurpose printPurpose(SQLite::Database& executor, const StoredDocument& document,
                                     const Employee& employee, const QDateTime& time, bool exporting = false);
    // Payment corrections not frozen in a receipt, then its refunds, as lines under a copy.
    static QStringList laterAnnotations(SQLite::Database& executor, const StoredDocument& document);
};

} // namespace norvan
