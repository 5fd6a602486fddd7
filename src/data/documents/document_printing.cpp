/*
 * Keeps the log of print attempts in documentPrints and decides from it what the next print of a
 * document is. A print takes two steps: beginDocumentPrint finds the document, classifies the
 * attempt and inserts a pending row, and finishDocumentPrint later gives that row its outcome,
 * found by the ticket's id. Those outcomes feed the classification of the next print, so an
 * attempt never finished goes on counting as printed. nextDocumentPrint classifies without
 * writing, and the remaining reads list a document's attempts or count the failed and uncertain
 * ones.
 */
#include "data/documents/document_printing.h"
#include "data/documents/document_printing_internal.h"
#include "data/store/pos_store_internal.h"

#include "data/store/pos_store.h"
#include "data/store/sql.h"
#include "data/store/write_scope.h"
#include "domain/date_text.h"
#include "domain/ids.h"
#include "domain/instant.h"
#include "domain/json_fields.h"
#include "domain/labels.h"
#include "domain/money.h"

namespace norvan {

namespace {

// 15 minutes; the limit itself still counts as fresh.
constexpr qint64 kFreshSeconds = 900;

// The outcomes finishDocumentPrint accepts. "pending" is left out: it marks an attempt as open,
// and writing it back would let the same attempt be finished twice.
const QStringList& finishedStatuses() {
    static const QStringList statuses = {QStringLiteral("submitted"), QStringLiteral("failed"),
                                         QStringLiteral("uncertain"), QStringLiteral("cancelled")};
    return statuses;
}

// The whole row goes along with the common columns because laterAnnotations still reads `snapshot`
// and `orderId` from it.
StoredDocument storedDocument(const char* kind, const Row& row, std::optional<QString> employeeId) {
    return {QString::fromLatin1(kind), rowText(row, "id"),    rowText(row, "number"),
            rowText(row, "createdAt"), std::move(employeeId), row};
}

// A document without a known issuer fails the first test, since an empty optional equals no id.
bool ownAndFresh(const StoredDocument& document, const Employee& employee, const QDateTime& time) {
    if (document.employeeId != employee.id)
        return false;
    const auto created = parseInstant(document.createdAt);
    // A creation time that cannot be parsed counts as not fresh. At 900 seconds the document is
    // still fresh, at 901 no longer.
    return created && created->secsTo(time.toUTC()) <= kFreshSeconds;
}

} // namespace

std::optional<QSet<QString>> frozenCorrectionIds(const Json& snapshot) {
    const auto list = snapshot.is_object() ? snapshot.find("paymentCorrections") : snapshot.end();
    // A missing list and an empty one stay distinct: nullopt when the snapshot has no such array,
    // an empty set when it has one with nothing in it. laterAnnotations lists every correction in
    // both cases.
    if (!snapshot.is_object() || list == snapshot.end() || !list->is_array())
        return std::nullopt;
    QSet<QString> ids;
    for (const Json& correction : *list) {
        const auto id = correction.is_object() ? correction.find("id") : correction.end();
        // Kept in text form because laterAnnotations compares it with an id column read as text.
        // Entries that are no object or have no id are passed over.
        if (correction.is_object() && id != correction.end())
            ids.insert(jsonTextForm(*id));
    }
    return ids;
}

// Tries receipts, refunds, customerDocuments and testInvoices in that order, and the first match
// wins. The issuer comes from a different place for each kind: the receipt's snapshot, the
// refund's money adjustment or the invoice's own column.
std::optional<StoredDocument> DocumentPrintingInternal::findDocument(SQLite::Database& executor,
                                                                     const QString& documentId) {
    if (const auto receipt = sql::row(executor, "SELECT * FROM receipts WHERE id = ?", documentId)) {
        const Json snapshot = rowJsonObjectOr(*receipt, "snapshot");
        // Without a text employeeId in the snapshot the receipt has no issuer, and printPurpose
        // then treats even its first paper print as a reprint.
        const auto issuer = snapshot.find("employeeId");
        return storedDocument("receipt", *receipt,
                              issuer != snapshot.end() && issuer->is_string()
                                  ? std::optional(QString::fromStdString(issuer->get<std::string>()))
                                  : std::nullopt);
    }
    // The issuer is the employee of the first adjustment, by rowid, that has this refund as its
    // source.
    if (const auto refund = sql::row(executor, "SELECT * FROM refunds WHERE id = ?", documentId))
        return storedDocument(
            "refund", *refund,
            sql::text(executor,
                      "SELECT employeeId FROM moneyAdjustments WHERE sourceId = ? ORDER BY rowid LIMIT 1",
                      documentId));
    auto invoice = sql::row(executor, "SELECT * FROM customerDocuments WHERE id = ?", documentId);
    if (!invoice)
        invoice = sql::row(executor, "SELECT * FROM testInvoices WHERE id = ?", documentId);
    // Both invoice tables give the same kind, so the logged documentKind does not tell them apart.
    if (invoice)
        return storedDocument("invoice", *invoice, rowText(*invoice, "employeeId"));
    return std::nullopt;
}

// Tests in a fixed order: export, reprint, original, retry. An export therefore wins even over a
// first print, and a printed document is a reprint even for its issuer within the limit. Example:
// issued at 10:00 with one failed attempt at 10:05, it is a retry without the copy mark for its
// issuer at 10:10, and a reprint with it at 10:20.
PrintPurpose DocumentPrintingInternal::printPurpose(SQLite::Database& executor,
                                                    const StoredDocument& document, const Employee& employee,
                                                    const QDateTime& time, bool exporting) {
    // Exports are in this log too and are not filtered out, so a submitted or pending one makes
    // the next paper print a reprint.
    const QList<Row> earlier = sql::rows(
        executor, "SELECT status FROM documentPrints WHERE documentId = ? ORDER BY at, rowid", document.id);
    bool printed = false;
    bool uncertain = false;
    for (const Row& attempt : earlier) {
        const QString status = rowText(attempt, "status");
        // A pending attempt has no outcome yet and may still produce paper, so it counts as
        // printed: a second print started meanwhile is a reprint.
        printed = printed || status == QLatin1String("submitted") || status == QLatin1String("pending");
        uncertain = uncertain || status == QLatin1String("uncertain");
    }
    if (exporting)
        return {true, QStringLiteral("export")};
    if (printed || !ownAndFresh(document, employee, time))
        return {true, QStringLiteral("reprint")};
    // Only the issuer within the time limit gets this far, with no attempt submitted or pending.
    if (earlier.isEmpty())
        return {false, QStringLiteral("original")};
    // Only failed, cancelled or uncertain attempts before; paper may have come out of an uncertain one.
    return {uncertain, QStringLiteral("retry")};
}

// The two groups are not merged by date: a refund made before a correction still comes after it.
QStringList DocumentPrintingInternal::laterAnnotations(SQLite::Database& executor,
                                                       const StoredDocument& document) {
    QStringList lines;
    if (document.kind != QLatin1String("receipt"))
        return lines;
    const auto frozen = frozenCorrectionIds(rowJsonObjectOr(document.row, "snapshot"));
    // A correction belongs to a payment and the payment to an order, so the receipt's orderId
    // leads to them. The amount is the payment's.
    const QList<Row> corrections = sql::rows(
        executor,
        "SELECT c.*, p.amount AS amount FROM paymentCorrections c JOIN payments p ON p.id = c.paymentId "
        "WHERE p.orderId = ? ORDER BY c.rowid",
        rowText(document.row, "orderId"));
    for (const Row& correction : corrections) {
        // Corrections frozen in the snapshot were known when the receipt was issued, so only the
        // others are added.
        if (frozen && frozen->contains(rowText(correction, "id")))
            continue;
        lines.append(formatLocalDateTime(rowText(correction, "at")) + QStringLiteral(" · cobro de ") +
                     money(rowInteger(correction, "amount")) + QStringLiteral(": ") +
                     paymentMethodLabel(rowText(correction, "oldMethod")) + QStringLiteral(" → ") +
                     paymentMethodLabel(rowText(correction, "newMethod")) + QStringLiteral(" · ") +
                     rowText(correction, "reason"));
    }
    // Unlike corrections, refunds are not compared with the snapshot.
    const QList<Row> refunds = sql::rows(
        executor, "SELECT * FROM refunds WHERE receiptId = ? ORDER BY createdAt, rowid", document.id);
    for (const Row& refund : refunds)
        lines.append(formatLocalDateTime(rowText(refund, "createdAt")) + QStringLiteral(" · devolución ") +
                     rowText(refund, "number") + QStringLiteral(": ") + money(rowInteger(refund, "total")));
    return lines;
}

// The log is read and the pending row added within one write, so the purpose rests on the log that
// the new row joins.
DocumentPrintTicket DocumentPrinting::beginDocumentPrint(const QString& documentId,
                                                         const DocumentPrintOptions& options,
                                                         const OneOffAuthorization* authorization) {
    WriteRules rules;
    rules.authorization = authorization;
    rules.sessionCheck = WriteRules::SessionCheck::person;
    rules.sessionChanged = QStringLiteral("El empleado ha cambiado. Vuelve a intentarlo.");
    rules.stock = false;
    DocumentPrintTicket ticket;
    m_store.write(rules, [&](WriteScope& scope) {
        SQLite::Database& db = scope.db();
        const auto document = DocumentPrintingInternal::findDocument(db, documentId);
        if (!document)
            throw PosException(QStringLiteral("No existe el documento."));
        // One clock reading serves the age test, the logged time and the ticket, so the three
        // agree.
        const QDateTime startedAt = m_store.timeSource()();
        const PrintPurpose purpose = DocumentPrintingInternal::printPurpose(db, *document, scope.actor(),
                                                                            startedAt, options.exporting);
        // The right depends on the purpose, so it can only be asked for once the log has been
        // read. Originals and retries go ahead without it. The employee the check returns must be
        // this write's actor, under whose id the attempt is logged.
        if (purpose.purpose == QLatin1String("reprint") || purpose.purpose == QLatin1String("export")) {
            if (m_store.requirePermission(permission::reprint, authorization).id != scope.actor().id)
                throw PosException(QStringLiteral("El empleado ha cambiado."));
        }
        // Only an original pulses the drawer, and only if the caller asked for it; a retry does
        // not, even after a failed first print.
        ticket = {newId(),      purpose.purpose,
                  purpose.copy, options.drawer && purpose.purpose == QLatin1String("original"),
                  startedAt,    {}};
        // An export is logged as "pdf" whatever channel the options name. unprintedDocuments
        // relies on that value to leave exports out.
        sql::exec(
            db,
            "INSERT INTO documentPrints(id, documentKind, documentId, documentNumber, purpose, channel, "
            "drawer, status, detail, employeeId, at) VALUES (?, ?, ?, ?, ?, ?, ?, 'pending', '', ?, ?)",
            ticket.id, document->kind, document->id, document->number, ticket.purpose,
            options.exporting ? QStringLiteral("pdf") : options.channel, ticket.pulseDrawer ? 1 : 0,
            scope.actor().id, instantText(startedAt));
        scope.audit(QStringLiteral("documentPrintStarted"), document->id,
                    document->number + QStringLiteral(" · ") + ticket.purpose +
                        (ticket.copy ? QStringLiteral(" · copia") : QString()));
        // This covers exports, reprints and retries after an uncertain attempt. Other tickets keep
        // an empty list.
        if (ticket.copy)
            ticket.annotations = DocumentPrintingInternal::laterAnnotations(db, *document);
    });
    return ticket;
}

void DocumentPrinting::finishDocumentPrint(const QString& printId, const QString& status,
                                           const QString& detail) {
    // Checked before the attempt is looked up, so an invalid status throws even when the print id
    // is unknown.
    if (!finishedStatuses().contains(status))
        throw PosException(QStringLiteral("Resultado de impresión no válido."));
    // Not the write path: that needs a signed-in actor, and the printer may answer after a sign-out.
    internal(m_store).transaction([&](SQLite::Database& db) {
        const auto attempt = sql::row(db, "SELECT * FROM documentPrints WHERE id = ?", printId);
        // The first outcome stands: a repeated answer finds the row no longer pending and changes
        // neither it nor the audit.
        if (!attempt || rowText(*attempt, "status") != QLatin1String("pending"))
            return;
        sql::exec(db, "UPDATE documentPrints SET status = ?, detail = ?, finishedAt = ? WHERE id = ?", status,
                  detail, m_store.now(), printId);
        internal(m_store).audit(db, QStringLiteral("documentPrintFinished"), rowText(*attempt, "documentId"),
                                rowText(*attempt, "documentNumber") + QStringLiteral(" · ") +
                                    rowText(*attempt, "purpose") + QStringLiteral(" · ") + status +
                                    QStringLiteral(" · ") + detail);
    });
}

// The answer can go out of date, for instance when the 15 minutes run out before the print starts;
// beginDocumentPrint classifies again. It is never "export", as `exporting` keeps its default.
PrintPurpose DocumentPrinting::nextDocumentPrint(const QString& documentId) {
    const Employee actor = m_store.requireActor();
    SQLite::Database& db = internal(m_store).database();
    const auto document = DocumentPrintingInternal::findDocument(db, documentId);
    if (!document)
        throw PosException(QStringLiteral("No existe el documento."));
    return DocumentPrintingInternal::printPurpose(db, *document, actor, m_store.timeSource()());
}

QList<DocumentPrint> DocumentPrinting::documentPrints(const QString& documentId,
                                                      const OneOffAuthorization* authorization) {
    return m_store.sessionRead(
        [&] {
            // The left join keeps attempts whose employee has no row in employees, which an inner
            // join would drop. finishedAt stays null until the attempt is closed.
            QList<DocumentPrint> prints;
            for (const Row& row :
                 sql::rows(internal(m_store).database(),
                           "SELECT d.*, COALESCE(e.name, d.employeeId) AS employee FROM documentPrints d "
                           "LEFT JOIN employees e ON e.id = d.employeeId WHERE d.documentId = ? "
                           "ORDER BY d.at, d.rowid",
                           documentId))
                prints.append({.id = rowText(row, "id"),
                               .documentKind = rowText(row, "documentKind"),
                               .documentId = rowText(row, "documentId"),
                               .documentNumber = rowText(row, "documentNumber"),
                               .purpose = rowText(row, "purpose"),
                               .channel = rowText(row, "channel"),
                               .drawer = rowFlag(row, "drawer"),
                               .status = rowText(row, "status"),
                               .detail = rowText(row, "detail"),
                               .employeeId = rowText(row, "employeeId"),
                               .employee = rowText(row, "employee"),
                               .at = rowText(row, "at"),
                               .finishedAt = rowIsNull(row, "finishedAt")
                                                 ? std::nullopt
                                                 : std::optional<QString>(rowText(row, "finishedAt"))});
            return prints;
        },
        QString::fromLatin1(permission::history), authorization);
}

// A document counts at most once, through its last paper attempt, and only if that one failed or
// is uncertain. The window spans the last 200 rowids: with 1000 as the highest, rows 801 to 1000
// are read. Exports take up places in it without being counted.
UnprintedDocuments DocumentPrinting::unprintedDocuments() {
    constexpr int latestAttempts = 200;
    UnprintedDocuments counts;
    const QList<Row> rows = sql::rows(
        internal(m_store).database(),
        "SELECT d.status, COUNT(*) AS documents FROM documentPrints d "
        "WHERE d.rowid > (SELECT COALESCE(MAX(rowid), 0) FROM documentPrints) - ? AND d.channel != 'pdf' "
        "AND d.status IN ('failed', 'uncertain') AND NOT EXISTS (SELECT 1 FROM documentPrints later "
        "WHERE later.documentId = d.documentId AND later.rowid > d.rowid AND later.channel != 'pdf') "
        "GROUP BY d.status",
        latestAttempts);
    for (const Row& row : rows) {
        const int documents = int(rowInteger(row, "documents"));
        // The query lets only two statuses through, so the other one is "uncertain". A status with
        // no documents yields no row, and its count keeps its initial value.
        if (rowText(row, "status") == QLatin1String("failed"))
            counts.failed = documents;
        else
            counts.uncertain = documents;
    }
    return counts;
}

} // namespace norvan
