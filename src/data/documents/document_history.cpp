/*
 * Assembles everything known about one stored receipt, refund or invoice. documentDetail runs in a
 * single sessionRead with the history permission, finds the document, fills the entries common to
 * all kinds and then passes the same DocumentDetail to the add function for its kind. Each add
 * function puts its own entries in the map and rebuilds the receipts shown beside it. The receipt
 * branch gathers the most: payments with corrections, refunds, write-off recoveries and customer
 * documents.
 */
#include "data/documents/document_history.h"
#include "data/documents/document_history_internal.h"
#include "data/documents/document_printing_internal.h"
#include "data/store/pos_store_internal.h"

#include "data/documents/customer_documents.h"
#include "data/documents/document_operations_internal.h"
#include "data/documents/document_printing.h"
#include "data/documents/payment_methods.h"
#include "data/store/business_date.h"
#include "data/store/pos_store.h"
#include "data/store/sql.h"
#include "domain/instant.h"
#include "domain/json_fields.h"

#include <QHash>
#include <algorithm>

namespace norvan {

namespace {

using Names = QHash<QString, QString>;

// Loads the names in one query, so rows that mention an employee are resolved from the map without
// a query each.
Names employeeNames(SQLite::Database& db) {
    Names names;
    for (const Row& row : sql::rows(db, "SELECT id, name FROM employees"))
        names.insert(rowText(row, "id"), rowText(row, "name"));
    return names;
}

// The current name, else the stored id.
Json withEmployee(const Row& row, const Names& names) {
    Json json = rowJson(row);
    const QString id = rowTextOr(row, "employeeId");
    // The id serves as both key and default: an employee no longer in the table shows as the
    // stored id.
    json["employee"] = names.value(id, id);
    // Who authorised it, when another's authorisation let it through.
    if (const QString supervisor = rowTextOr(row, "authorisedBy"); !supervisor.isEmpty())
        json["authorisedByName"] = names.value(supervisor, supervisor);
    return json;
}

qint64 snapshotInteger(const Json& snapshot, const char* key, qint64 fallback) {
    const Json* value = jsonField(snapshot, key);
    return value && value->is_number_integer() ? value->get<qint64>() : fallback;
}

// A refund's selection is stored as JSON text: line index (as text) to units.
QHash<qint64, qint64> returnedUnits(const QList<Receipt>& refunds) {
    QHash<qint64, qint64> returned;
    for (const Receipt& refund : refunds) {
        // The selection may be JSON text, which is parsed, or already an object, which is used
        // directly. A refund without one counts as an empty selection, and one that is not an
        // object is skipped.
        const Json* stored = jsonField(refund.snapshot, "selection");
        const Json selection = stored && stored->is_string() ? parseJson(jsonTextForm(*stored))
                               : stored                      ? *stored
                                                             : Json::object();
        if (!selection.is_object())
            continue;
        for (const auto& [index, units] : selection.items()) {
            if (units.is_number_integer())
                returned[QString::fromStdString(index).toLongLong()] += units.get<qint64>();
        }
    }
    return returned;
}

// Works out per sold line what can still be given back. A snapshot without a lines array gives an
// empty list.
Json refundable(const Json& snapshot, const QHash<qint64, qint64>& returned) {
    Json entries = Json::array();
    const Json* lines = jsonField(snapshot, "lines");
    if (!lines || !lines->is_array())
        return entries;
    qint64 index = 0;
    for (const Json& line : *lines) {
        // A line sold 3 times with 1 returned has 2 remaining; 2 sold with 3 returned stops at 0
        // instead of going negative. A line without an integer quantity counts as 0 sold.
        const qint64 sold = snapshotInteger(line, "quantity", 0);
        const qint64 back = returned.value(index, 0);
        const Json* name = jsonField(line, "name");
        entries.push_back({{"index", index},
                           {"name", name ? jsonTextForm(*name) : QString()},
                           {"sold", sold},
                           {"returned", back},
                           {"remaining", std::max<qint64>(0, sold - back)}});
        // The index is the line's position in the snapshot, the same key a refund's selection
        // uses, so it has to advance for each line, whatever the line holds.
        ++index;
    }
    return entries;
}

// The frozen issuer when the document kept one, else today's name of its employee.
QString issuerName(const StoredDocument& stored, const Json& snapshot, const Names& names) {
    // Invoices keep their issuer under issuedBy, the other kinds under employee.
    const bool invoice = stored.kind == QLatin1String("invoice");
    if (const Json* frozen = jsonField(snapshot, invoice ? "issuedBy" : "employee"))
        return jsonTextForm(*frozen);
    // A document without an employee id and one whose employee is no longer in the table read the
    // same.
    if (!stored.employeeId || !names.contains(*stored.employeeId))
        return QStringLiteral("Sin empleado");
    return names.value(*stored.employeeId) +
           (invoice ? QStringLiteral(" (nombre actual; el documento no lo guardaba)") : QString());
}

std::optional<Receipt> receiptOf(SQLite::Database& db, const DocumentOperationsInternal& documents,
                                 const QString& receiptId) {
    const auto row = sql::row(db, "SELECT * FROM receipts WHERE id = ?", receiptId);
    return row ? std::optional(documents.documentFromRow(*row)) : std::nullopt;
}

// Each payment with its corrections, each correction marked as frozen in the document or not.
Json paymentsWithCorrections(const QList<Row>& payments, const QList<Row>& corrections, const Json& snapshot,
                             const Names& names, const std::optional<QString>& openShift) {
    // None when the snapshot does not tell which corrections it included. Those corrections get
    // legacyDocument true and inDocument false, which keeps "unknown" apart from "made after the
    // document".
    const auto frozen = frozenCorrectionIds(snapshot);
    Json list = Json::array();
    for (const Row& payment : payments) {
        Json entry = withEmployee(payment, names);
        // Only a payment of the open shift can have its method corrected: the others are counted.
        entry["correctable"] = openShift && rowTextOr(payment, "shiftId") == *openShift;
        Json own = Json::array();
        // Corrections come for the whole order, so each payment picks out its own by paymentId and
        // keeps them in the order given.
        for (const Row& correction : corrections) {
            if (rowText(correction, "paymentId") != rowText(payment, "id"))
                continue;
            Json item = withEmployee(correction, names);
            item["inDocument"] = frozen && frozen->contains(rowText(correction, "id"));
            item["legacyDocument"] = !frozen;
            own.push_back(item);
        }
        entry["corrections"] = own;
        list.push_back(entry);
    }
    return list;
}

// The receipt row's own column wins; the snapshot is asked only when that column is null. With
// neither, the receipt has no shift and its business day is derived from its creation time.
std::optional<QString> receiptShiftId(const Row& row, const Json& snapshot) {
    if (!rowIsNull(row, "shiftId"))
        return rowText(row, "shiftId");
    if (const Json* shiftId = jsonField(snapshot, "shiftId"))
        return jsonTextForm(*shiftId);
    return std::nullopt;
}

Json businessDayEntry(PosStore& store, const std::optional<Json>& shift, const QString& createdAt) {
    // The day recorded for the shift takes precedence over a computed one. This lookup on a const
    // value needs the key to exist, which shiftInfo ensures: it sets businessDay to null for a
    // shift without a day.
    if (shift && (*shift)["businessDay"].is_string())
        return (*shift)["businessDay"];
    // Without a recorded day, the day is worked out from the creation time and the store's cutoff.
    // A time that cannot be parsed gives null.
    const auto created = parseInstant(createdAt);
    return created ? Json(DocumentHistory(store).businessDayOf(*created)) : Json(nullptr);
}

void addInvoiceEntries(PosStore& store, DocumentDetail& detail, SQLite::Database& db,
                       const StoredDocument& stored) {
    const CustomerDocuments customerDocuments(store);
    // Requires stored.id to be in one of the two tables findCustomerDocument searches, as the
    // result is used directly.
    const Json invoice = *customerDocuments.findCustomerDocument(db, stored.id);
    const QString receiptId = rowText(stored.row, "receiptId");
    detail.receipt = receiptOf(db, DocumentOperationsInternal(store), receiptId);
    Json related = Json::array();
    for (const Json& other : customerDocuments.documentsOfReceipt(db, receiptId)) {
        // The document itself is left out, so a receipt with a single invoice gives an empty
        // related list.
        if (other["id"] != stored.id.toStdString())
            related.push_back(other);
    }
    // The type is the row's own kind, which tells an invoice from a delivery note, while the map's
    // kind entry stays "invoice" for both.
    detail.map["type"] = invoice["kind"];
    detail.map["mode"] = invoice["documentMode"];
    detail.map["invoice"] = invoice;
    detail.map["related"] = related;
}

void addRefundEntries(PosStore& store, DocumentDetail& detail, SQLite::Database& db,
                      const StoredDocument& stored, const Json& snapshot) {
    const DocumentOperationsInternal documents(store);
    detail.document = documents.documentFromRow(stored.row);
    // A refund row without a receiptId leaves original as none.
    if (!rowIsNull(stored.row, "receiptId"))
        detail.original = receiptOf(db, documents, rowText(stored.row, "receiptId"));
    // The refund's shift is taken from the first money adjustment that names the refund as its
    // source. With no such adjustment the shift is null and the business day follows from
    // createdAt.
    const auto shift = DocumentHistoryInternal::shiftInfo(
        db, sql::text(db, "SELECT shiftId FROM moneyAdjustments WHERE sourceId = ? ORDER BY rowid LIMIT 1",
                      stored.id));
    Json& map = detail.map;
    map["type"] = "refund";
    map["mode"] = DocumentOperations::documentModeOf(snapshot, store.session().inTraining());
    map["shift"] = shift ? *shift : Json(nullptr);
    map["businessDay"] = businessDayEntry(store, shift, stored.createdAt);
    map["method"] = snapshot.value("method", Json(nullptr));
    map["reason"] = snapshot.value("reason", Json(nullptr));
}

void addReceiptEntries(PosStore& store, DocumentDetail& detail, SQLite::Database& db,
                       const StoredDocument& stored, const Json& snapshot, const Names& names) {
    const DocumentOperationsInternal documents(store);
    detail.document = documents.documentFromRow(stored.row);
    const QString orderId = rowText(stored.row, "orderId");
    // Payments belong to the order, not to the receipt, so they are found through orderId. Rows
    // with the same time fall back to insertion order.
    const QList<Row> payments =
        sql::rows(db, "SELECT * FROM payments WHERE orderId = ? ORDER BY at, rowid", orderId);
    const QList<Row> corrections =
        sql::rows(db,
                  "SELECT c.* FROM paymentCorrections c JOIN payments p ON p.id = c.paymentId "
                  "WHERE p.orderId = ? ORDER BY c.rowid",
                  orderId);
    for (const Row& row :
         sql::rows(db, "SELECT * FROM refunds WHERE receiptId = ? ORDER BY createdAt, rowid", stored.id))
        detail.refunds.append(documents.documentFromRow(row));
    // Refund totals are added with their sign and are expected to be negative. With a total of
    // 1000, 600 paid and one refund of -200, refunded is -200, balanceAfterRefunds is 800 and
    // refundableMoney is 400.
    qint64 refunded = 0;
    for (const Receipt& refund : detail.refunds)
        refunded += refund.total;
    const qint64 total = detail.document->total;
    // A snapshot without an integer paid value counts as paid in full. With a write-off, paid can
    // be less than the total, so the money that can be returned is based on paid.
    const qint64 paid = snapshotInteger(snapshot, "paid", total);
    const Json* operations = jsonField(snapshot, "paymentOperations");
    const std::optional<QString> shiftId = receiptShiftId(stored.row, snapshot);
    const auto shift = DocumentHistoryInternal::shiftInfo(db, shiftId);
    // The write-off's own event, in the shift that closed the account, names who authorised it.
    if (const auto supervisor =
            shiftId ? sql::text(db,
                                "SELECT authorisedBy FROM serviceEvents WHERE shiftId = ? AND orderId = ? "
                                "AND kind = 'writeOff' AND authorisedBy IS NOT NULL LIMIT 1",
                                *shiftId, orderId)
                    : std::nullopt)
        detail.map["writeOffAuthorisedBy"] = names.value(*supervisor, *supervisor);

    // Merging replaces only the keys named here, so the common entries from documentDetail and
    // writeOffAuthorisedBy set just above stay in the map.
    detail.map.update(Json{
        {"type", snapshotInteger(snapshot, "writeOff", 0) >= 1 ? "writeOff" : "sale"},
        {"mode", DocumentOperations::documentModeOf(snapshot, store.session().inTraining())},
        {"payments",
         paymentsWithCorrections(payments, corrections, snapshot, names,
                                 sql::text(db, "SELECT id FROM shifts WHERE closedAt IS NULL LIMIT 1"))},
        {"operations", operations && operations->is_array() ? *operations : Json::array()},
        {"effectiveMethods", effectivePaymentMethods(payments, corrections)},
        {"refundable", refundable(snapshot, returnedUnits(detail.refunds))},
        {"writeOffRecovery", DocumentHistoryInternal::writeOffRecovery(db, stored.id)},
        {"paid", paid},
        {"refunded", refunded},
        {"balanceAfterRefunds", total + refunded},
        {"refundableMoney", std::max<qint64>(0, paid + refunded)},
        {"customerDocuments", CustomerDocuments(store).documentsOfReceipt(db, stored.id)},
        {"shift", shift ? *shift : Json(nullptr)},
        {"businessDay", businessDayEntry(store, shift, stored.createdAt)},
    });
}

} // namespace

// The cutoff is taken from the store at each call, not from a document.
QString DocumentHistory::businessDayOf(const QDateTime& instant) {
    return businessDate(instant, businessCutoffMinutes(m_store));
}

// Compares the amount written off on the receipt with what was collected for it later. It throws
// when the receipt does not exist; a receipt without a write-off has an original of 0.
Json DocumentHistoryInternal::writeOffRecovery(SQLite::Database& executor, const QString& receiptId) {
    const auto receipt = sql::row(executor, "SELECT snapshot FROM receipts WHERE id = ?", receiptId);
    if (!receipt)
        throw PosException(QStringLiteral("El ticket no existe."));
    const qint64 original = snapshotInteger(rowJsonObjectOr(*receipt, "snapshot"), "writeOff", 0);
    const Names names = employeeNames(executor);
    qint64 recovered = 0;
    Json movements = Json::array();
    for (const Row& row :
         sql::rows(executor,
                   "SELECT * FROM moneyAdjustments WHERE kind = 'writeOffRecovery' AND sourceId = ? "
                   "ORDER BY at, rowid",
                   receiptId)) {
        // Two movements of 200 and 150 against an original of 500 give 350 recovered and 150
        // remaining. Recovering more than the original leaves remaining at 0, while recovered
        // keeps the full sum.
        recovered += rowInteger(row, "amount");
        movements.push_back(withEmployee(row, names));
    }
    return {{"original", original},
            {"recovered", recovered},
            {"remaining", std::max<qint64>(0, original - recovered)},
            {"movements", movements}};
}

std::optional<Json> DocumentHistoryInternal::shiftInfo(SQLite::Database& executor,
                                                       const std::optional<QString>& shiftId) {
    if (!shiftId)
        return std::nullopt;
    // The left joins keep a shift whose employee or day row is missing: the employee is then empty
    // text and businessDay is null.
    const auto shift = sql::row(executor,
                                "SELECT s.id, s.openedAt, s.closedAt, COALESCE(e.name, '') AS employee, "
                                "d.dateKey AS businessDay FROM shifts s "
                                "LEFT JOIN employees e ON e.id = s.employeeId "
                                "LEFT JOIN businessDays d ON d.id = s.dayId WHERE s.id = ?",
                                *shiftId);
    if (!shift)
        return std::nullopt;
    const Json row = rowJson(*shift);
    return Json{{"id", row["id"]},
                {"openedAt", row["openedAt"]},
                {"closedAt", row["closedAt"]},
                {"employee", row["employee"]},
                {"businessDay", row["businessDay"]}};
}

DocumentDetail DocumentHistory::documentDetail(const QString& documentId,
                                               const OneOffAuthorization* authorization) {
    // The lookups share one session read. The helpers called inside use the database handle
    // directly, in place of the public reads that would open a session read of their own.
    return m_store.sessionRead(
        [&] {
            SQLite::Database& db = internal(m_store).database();
            // An unknown id ends in an exception, so the code below can rely on a stored document.
            const auto stored = DocumentPrintingInternal::findDocument(db, documentId);
            if (!stored)
                throw PosException(QStringLiteral("No existe el documento."));
            const Names names = employeeNames(db);
            const PrintPurpose next = DocumentPrintingInternal::printPurpose(
                db, *stored, m_store.requireActor(), m_store.timeSource()());
            Json prints = Json::array();
            // The same authorization is passed on, so a one-off permission given for this detail
            // also reaches the request for its prints.
            for (const DocumentPrint& print :
                 DocumentPrinting(m_store).documentPrints(documentId, authorization))
                prints.push_back(print.toJson());
            const Json snapshot = rowJsonObjectOr(stored->row, "snapshot");

            DocumentDetail detail;
            // This assignment replaces the whole map, so it has to come before the add functions,
            // which put their entries into it.
            detail.map = {{"kind", stored->kind},
                          {"id", documentId},
                          {"number", stored->number},
                          {"createdAt", stored->createdAt},
                          {"employee", issuerName(*stored, snapshot, names)},
                          {"prints", prints},
                          {"nextPrint", next.purpose},
                          {"nextPrintCopy", next.copy}};
            // A kind that is neither "invoice" nor "refund" is treated as a receipt, so a new kind
            // needs its own branch before the last one.
            if (stored->kind == QLatin1String("invoice"))
                addInvoiceEntries(m_store, detail, db, *stored);
            else if (stored->kind == QLatin1String("refund"))
                addRefundEntries(m_store, detail, db, *stored, snapshot);
            else
                addReceiptEntries(m_store, detail, db, *stored, snapshot, names);
            return detail;
        },
        QString::fromLatin1(permission::history), authorization);
}

} // namespace norvan
