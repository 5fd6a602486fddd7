/*
 * Reads invoices and delivery notes from customerDocuments and testInvoices and turns each row
 * into a JSON map through invoiceMap, so both tables come out in one form. customerDocument and
 * customerDocumentsFor run inside sessionRead with the history permission and pass the open
 * database to findCustomerDocument and documentsOfReceipt. Those two hold the queries and check no
 * permission themselves.
 */
#include "data/documents/customer_documents.h"
#include "data/store/pos_store_internal.h"

#include "data/documents/document_operations.h"
#include "data/store/pos_store.h"
#include "data/store/sql.h"
#include "domain/json_fields.h"

#include <algorithm>

namespace norvan {

namespace {

// A field that is not found becomes an explicit null, so the map carries the key either way.
Json snapshotValue(const Json& snapshot, const char* key) {
    const Json* value = jsonField(snapshot, key);
    return value ? *value : Json(nullptr);
}

} // namespace

Json CustomerDocuments::invoiceMap(const Row& row) const {
    Json map = rowJson(row);
    map["customer"] = rowJsonObjectOr(row, "customer");
    const Json snapshot = rowJsonObjectOr(row, "snapshot");
    map["snapshot"] = snapshot;
    // The missing key alone decides this. The mode then comes from the session at reading time, so
    // the same row reads as "formacion" during training and as "pruebas" outside it.
    const bool legacy = !snapshot.contains("documentType");
    if (legacy) {
        const bool training = m_store.session().inTraining();
        map["documentMode"] = training ? "formacion" : "pruebas";
        map["legend"] = DocumentOperations::legacyLegendFor(training);
        map["designId"] = nullptr;
    } else {
        map["documentMode"] = snapshotValue(snapshot, "documentMode");
        map["legend"] = snapshotValue(snapshot, "legend");
        map["designId"] = snapshotValue(snapshot, "designId");
    }
    map["receiptNumber"] = snapshotValue(snapshot, "receiptNumber");
    map["sourceNumber"] = snapshotValue(snapshot, "sourceNumber");
    map["legacyMode"] = legacy;
    return map;
}

std::optional<Json> CustomerDocuments::findCustomerDocument(SQLite::Database& executor,
                                                            const QString& documentId) const {
    // An id present in both tables resolves to the customerDocuments row, since testInvoices is
    // asked only after a miss.
    auto row = sql::row(executor, "SELECT * FROM customerDocuments WHERE id = ?", documentId);
    if (!row)
        row = sql::row(executor, "SELECT * FROM testInvoices WHERE id = ?", documentId);
    if (!row)
        return std::nullopt;
    return invoiceMap(*row);
}

Json CustomerDocuments::documentsOfReceipt(SQLite::Database& executor, const QString& receiptId) const {
    QList<Row> rows =
        sql::rows(executor, "SELECT * FROM customerDocuments WHERE receiptId = ? ORDER BY rowid", receiptId);
    rows.append(
        sql::rows(executor, "SELECT * FROM testInvoices WHERE receiptId = ? ORDER BY rowid", receiptId));
    // Times are compared as text. The sort has to be stable: rows with equal createdAt keep the
    // order they were appended in, customerDocuments first and by rowid within each table.
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
        return rowText(a, "createdAt") < rowText(b, "createdAt");
    });
    Json maps = Json::array();
    for (const Row& row : rows)
        maps.push_back(invoiceMap(row));
    return maps;
}

std::optional<Json> CustomerDocuments::customerDocument(const QString& documentId,
                                                        const OneOffAuthorization* authorization) {
    return m_store.sessionRead([&] { return findCustomerDocument(internal(m_store).database(), documentId); },
                               QString::fromLatin1(permission::history), authorization);
}

Json CustomerDocuments::customerDocumentsFor(const QString& receiptId,
                                             const OneOffAuthorization* authorization) {
    return m_store.sessionRead([&] { return documentsOfReceipt(internal(m_store).database(), receiptId); },
                               QString::fromLatin1(permission::history), authorization);
}

} // namespace norvan
