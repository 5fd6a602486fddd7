// The document search: one page of issued documents by keyset, and the totals of the same filter.
#include "data/documents/document_history.h"
#include "data/documents/document_history_internal.h"
#include "data/store/pos_store_internal.h"

#include "data/documents/document_operations.h"
#include "data/documents/payment_methods.h"
#include "data/store/pos_store.h"
#include "data/store/sql.h"
#include "data/store/worker_read.h"
#include "domain/instant.h"
#include "domain/json_fields.h"
#include "domain/money.h"
#include "domain/pos_exception.h"

#include <QCoro/QCoroFuture>
#include <QHash>
#include <QSet>
#include <SQLiteCpp/Statement.h>
#include <array>
#include <stdexcept>

namespace norvan {

namespace {

// The four document tables as one set; every select gives the same columns in the same order.
constexpr const char* receiptDocumentsSql =
    "SELECT 'receipt' AS source, "
    "CASE WHEN COALESCE(json_extract(r.snapshot, '$.writeOff'), 0) > 0 THEN 'writeOff' ELSE 'sale' END "
    "AS type, r.id AS id, r.number AS number, r.total AS total, r.createdAt AS createdAt, r.label AS label, "
    "r.orderId AS orderId, r.id AS receiptId, json_extract(r.snapshot, '$.employeeId') AS employeeId, "
    "json_extract(r.snapshot, '$.employee') AS employeeName, "
    "json_extract(r.snapshot, '$.documentMode') AS mode, "
    "CAST(COALESCE(json_extract(r.snapshot, '$.paid'), r.total) AS INTEGER) AS paid, "
    "CAST(COALESCE(json_extract(r.snapshot, '$.writeOff'), 0) AS INTEGER) AS writeOff, "
    "CAST(COALESCE(json_extract(r.snapshot, '$.invitations'), 0) AS INTEGER) AS invited, "
    "NULL AS movedMethod, "
    "COALESCE((SELECT json_extract(t.customer, '$.name') FROM testInvoices t WHERE t.receiptId = r.id), '') "
    "|| ' ' || COALESCE((SELECT group_concat(json_extract(c.customer, '$.name'), ' ') "
    "FROM customerDocuments c WHERE c.receiptId = r.id), '') AS customer, "
    "(SELECT s.dayId FROM shifts s WHERE s.id = r.shiftId) AS dayId "
    "FROM receipts r";

constexpr const char* refundDocumentsSql =
    "SELECT 'refund' AS source, 'refund' AS type, f.id AS id, f.number AS number, f.total AS total, "
    "f.createdAt AS createdAt, f.label AS label, f.orderId AS orderId, f.receiptId AS receiptId, "
    "COALESCE((SELECT a.employeeId FROM moneyAdjustments a WHERE a.sourceId = f.id ORDER BY a.rowid "
    "LIMIT 1), json_extract(f.snapshot, '$.employeeId')) AS employeeId, "
    "json_extract(f.snapshot, '$.employee') AS employeeName, "
    "json_extract(f.snapshot, '$.documentMode') AS mode, f.total AS paid, 0 AS writeOff, 0 AS invited, "
    "json_extract(f.snapshot, '$.method') AS movedMethod, '' AS customer, "
    "(SELECT s.dayId FROM moneyAdjustments a JOIN shifts s ON s.id = a.shiftId WHERE a.sourceId = f.id "
    "ORDER BY a.rowid LIMIT 1) AS dayId "
    "FROM refunds f";

constexpr const char* testInvoiceDocumentsSql =
    "SELECT 'invoice' AS source, t.kind AS type, t.id AS id, t.number AS number, t.total AS total, "
    "t.createdAt AS createdAt, COALESCE(json_extract(t.snapshot, '$.label'), '') AS label, "
    "json_extract(t.snapshot, '$.orderId') AS orderId, t.receiptId AS receiptId, "
    "t.employeeId AS employeeId, NULL AS employeeName, NULL AS mode, 0 AS paid, 0 AS writeOff, 0 AS invited, "
    "NULL AS movedMethod, COALESCE(json_extract(t.customer, '$.name'), '') AS customer, NULL AS dayId "
    "FROM testInvoices t";

constexpr const char* customerDocumentsSql =
    "SELECT 'invoice' AS source, c.kind AS type, c.id AS id, c.number AS number, c.total AS total, "
    "c.createdAt AS createdAt, COALESCE(json_extract(c.snapshot, '$.label'), '') AS label, "
    "json_extract(c.snapshot, '$.orderId') AS orderId, c.receiptId AS receiptId, "
    "c.employeeId AS employeeId, json_extract(c.snapshot, '$.issuedBy') AS employeeName, "
    "json_extract(c.snapshot, '$.documentMode') AS mode, 0 AS paid, 0 AS writeOff, 0 AS invited, "
    "NULL AS movedMethod, COALESCE(json_extract(c.customer, '$.name'), '') AS customer, NULL AS dayId "
    "FROM customerDocuments c";

// Money that came in later for a written-off receipt, for the totals only: one row per method of
// a recovery, dated, attributed and paid as the day report counts it (when, by whom and how it was
// taken), found by the receipt's number, label and customer. Not a document of its own.
constexpr const char* recoveryRowsSql =
    "SELECT 'recovery' AS source, 'writeOff' AS type, a.id AS id, r.number AS number, 0 AS total, "
    "a.at AS createdAt, r.label AS label, r.orderId AS orderId, r.id AS receiptId, "
    "a.employeeId AS employeeId, NULL AS employeeName, NULL AS mode, a.amount AS paid, 0 AS writeOff, "
    "0 AS invited, "
    "a.method AS movedMethod, "
    "COALESCE((SELECT json_extract(t.customer, '$.name') FROM testInvoices t WHERE t.receiptId = r.id), '') "
    "|| ' ' || COALESCE((SELECT group_concat(json_extract(c.customer, '$.name'), ' ') "
    "FROM customerDocuments c WHERE c.receiptId = r.id), '') AS customer, "
    "(SELECT s.dayId FROM shifts s WHERE s.id = a.shiftId) AS dayId "
    "FROM moneyAdjustments a CROSS JOIN receipts r ON r.id = a.sourceId WHERE a.kind = 'writeOffRecovery'";

constexpr std::array<const char*, 4> documentSources = {receiptDocumentsSql, refundDocumentsSql,
                                                        testInvoiceDocumentsSql, customerDocumentsSql};

void bindVariant(SQLite::Statement& st, int index, const QVariant& value) {
    if (value.isNull())
        st.bind(index);
    else if (value.typeId() == QMetaType::QString)
        st.bind(index, value.toString().toStdString());
    else
        st.bind(index, static_cast<int64_t>(value.toLongLong()));
}

// The query text is assembled from the constant fragments above; values only ever travel as arguments.
QList<Row> readRows(SQLite::Database& db, const QString& text, const QVariantList& arguments) {
    SQLite::Statement st(db, text.toStdString());
    for (int i = 0; i < arguments.size(); ++i)
        bindVariant(st, i + 1, arguments.at(i));
    QList<Row> rows;
    while (st.executeStep())
        rows.append(sql::rowOf(st));
    return rows;
}

QString where(const QStringList& conditions) {
    return conditions.isEmpty() ? QString()
                                : QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
}

QString idSet(const QStringList& ids) {
    Json set = Json::array();
    for (const QString& id : ids)
        set.push_back(id);
    return compactJson(set);
}

QString likePattern(const QString& text) {
    QString escaped = text;
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
        .replace(QLatin1Char('%'), QStringLiteral("\\%"))
        .replace(QLatin1Char('_'), QStringLiteral("\\_"));
    return QLatin1Char('%') + escaped + QLatin1Char('%');
}

// The ids of the documents of a business day: those of its shifts, and those of no day dated within
// it; and the recoveries taken in its shifts. The day's rows are found through the shifts' and the
// time indexes; a condition on the computed day of every row would walk the whole history.
QString dayDocumentIds(SQLite::Database& db, const QString& dayId, const QString& openedAt,
                       const QString& closedAt) {
    QString text =
        QStringLiteral(
            "SELECT r.id AS id FROM shifts s CROSS JOIN receipts r ON r.shiftId = s.id WHERE s.dayId = ?1 "
            "UNION ALL SELECT d.id FROM (%1) AS d WHERE d.id IN (SELECT a.sourceId FROM shifts s CROSS JOIN "
            "moneyAdjustments a ON a.shiftId = s.id WHERE s.dayId = ?1) AND d.dayId = ?1 "
            "UNION ALL SELECT a.id FROM shifts s CROSS JOIN moneyAdjustments a ON a.shiftId = s.id "
            "WHERE s.dayId = ?1 AND a.kind = 'writeOffRecovery'")
            .arg(QLatin1String(refundDocumentsSql));
    for (const char* source : documentSources)
        text += QStringLiteral(" UNION ALL SELECT d.id FROM (") + QLatin1String(source) +
                QStringLiteral(") AS d WHERE d.createdAt >= ?2 AND d.createdAt < ?3 AND d.dayId IS NULL");
    QStringList ids;
    for (const Row& row : readRows(db, text, {dayId, openedAt, closedAt}))
        ids.append(rowText(row, "id"));
    return idSet(ids);
}

// The period's condition on money rows of alias `alias` (a shift and an instant): those of the day's
// shifts, and those taken within the time bounds.
std::pair<QString, QVariantList> moneyPeriod(const DocumentQuery& query, const QString& alias) {
    QStringList conditions{QStringLiteral("1")};
    QVariantList arguments;
    if (query.dayId) {
        conditions.append(alias +
                          QStringLiteral(".shiftId IN (SELECT s.id FROM shifts s WHERE s.dayId = ?)"));
        arguments << *query.dayId;
    }
    if (query.from) {
        conditions.append(alias + QStringLiteral(".at >= ?"));
        arguments << DocumentHistoryInternal::boundary(*query.from);
    }
    if (query.to) {
        conditions.append(alias + QStringLiteral(".at < ?"));
        arguments << DocumentHistoryInternal::boundary(*query.to);
    }
    return {conditions.join(QStringLiteral(" AND ")), arguments};
}

// Money of one method moved within a period, each row with what it moved on: payments as taken,
// and the money adjustments (a method correction, a recovery of a write-off, a refund), as the X
// counts them. Read through the shifts' and the time indexes, never per document.
constexpr const char* movedMoneySql =
    "SELECT 'payment' AS kind, p.id AS id, p.id AS sourceId, p.orderId AS orderId FROM payments p "
    "WHERE p.method = ? AND %1 UNION ALL SELECT a.kind, a.id, a.sourceId, a.orderId "
    "FROM moneyAdjustments a WHERE a.method = ? AND %2";

// The ids of the documents on which money of the query's method moved within its period: the
// receipts of the accounts that took it or had it corrected or recovered, with their invoices; the
// refunds made in it; and the recoveries, which the totals read as rows of their own.
QString methodDocumentIds(SQLite::Database& db, const DocumentQuery& query) {
    const auto [paymentPeriod, paymentArguments] = moneyPeriod(query, QStringLiteral("p"));
    const auto [adjustmentPeriod, adjustmentArguments] = moneyPeriod(query, QStringLiteral("a"));
    const QString text =
        QStringLiteral(
            "WITH movedMoney AS (%1), movedAccounts(orderId) AS (SELECT DISTINCT orderId FROM movedMoney "
            "WHERE kind IN ('payment', 'methodCorrection', 'writeOffRecovery')), "
            "movedReceipts(id) AS (SELECT r.id FROM movedAccounts CROSS JOIN receipts r ON r.orderId = "
            "movedAccounts.orderId) "
            "SELECT id FROM movedReceipts "
            "UNION ALL SELECT c.id FROM movedReceipts CROSS JOIN customerDocuments c ON c.receiptId = "
            "movedReceipts.id "
            "UNION ALL SELECT t.id FROM movedReceipts CROSS JOIN testInvoices t ON t.receiptId = "
            "movedReceipts.id "
            "UNION ALL SELECT sourceId FROM movedMoney WHERE kind IN ('refund', 'advanceRefund') "
            "UNION ALL SELECT id FROM movedMoney WHERE kind = 'writeOffRecovery'")
            .arg(QString::fromLatin1(movedMoneySql).arg(paymentPeriod, adjustmentPeriod));
    QStringList ids;
    for (const Row& row : readRows(db, text,
                                   QVariantList{*query.paymentMethod} + paymentArguments +
                                       QVariantList{*query.paymentMethod} + adjustmentArguments))
        ids.append(rowText(row, "id"));
    return idSet(ids);
}

// A text that is the whole number of an issued document (as typed, or in either case) stands for
// that document and the refunds and invoices issued against it, found through the unique numbers
// and the receipt keys: the trigrams of a number are shared by most of the history, so their
// search grows with it.
std::optional<QString> numberedIds(SQLite::Database& db, const QString& typed) {
    const QString text = typed.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    const QList<Row> rows = readRows(
        db,
        QStringLiteral(
            "WITH typed(number) AS (VALUES (?1), (?2), (?3)), "
            "found(id, receiptId) AS (SELECT r.id, r.id FROM typed CROSS JOIN receipts r ON r.number = "
            "typed.number UNION SELECT f.id, NULL FROM typed CROSS JOIN refunds f ON f.number = typed.number "
            "UNION SELECT t.id, NULL FROM typed CROSS JOIN testInvoices t ON t.number = typed.number "
            "UNION SELECT c.id, NULL FROM typed CROSS JOIN customerDocuments c ON c.number = typed.number) "
            "SELECT id FROM found UNION SELECT f.id FROM found CROSS JOIN refunds f ON f.receiptId = "
            "found.receiptId UNION SELECT c.id FROM found CROSS JOIN customerDocuments c ON c.receiptId = "
            "found.receiptId"),
        {text, text.toUpper(), text.toLower()});
    if (rows.isEmpty())
        return std::nullopt;
    QStringList ids;
    for (const Row& row : rows)
        ids.append(rowText(row, "id"));
    return idSet(ids);
}

// The documents whose texts hold `text`, found by trigrams, when they are few: a text found in
// thousands of documents fills its page from the newest ones quickly, and one of fewer than three
// characters has no trigram. The caller's LIKE conditions stay, so the set only narrows the walk.
std::optional<QString> searchedIds(SQLite::Database& db, const QString& text) {
    constexpr int fewDocuments = 1000;
    if (text.toUcs4().size() < 3)
        return std::nullopt;
    QString phrase = text;
    phrase.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    const QList<Row> rows =
        readRows(db, QStringLiteral("SELECT docId FROM documentSearch WHERE documentSearch MATCH ? LIMIT ?"),
                 {QString(QLatin1Char('"') + phrase + QLatin1Char('"')), qint64(fewDocuments)});
    if (rows.size() >= fewDocuments)
        return std::nullopt;
    QSet<QString> ids;
    for (const Row& row : rows)
        ids.insert(rowText(row, "docId"));
    return idSet(QStringList(ids.begin(), ids.end()));
}

} // namespace

QString DocumentHistoryInternal::boundary(const QDateTime& moment) {
    return instantText(moment).left(19);
}

DocumentHistoryInternal::Filter DocumentHistoryInternal::documentFilter(SQLite::Database& db,
                                                                        const DocumentQuery& query) {
    QStringList conditions;
    QVariantList arguments;
    // Under a method, a period is when its money moved, not when the document was issued.
    const bool moneyOfPeriod = query.paymentMethod && (query.dayId || query.from || query.to);
    if (query.dayId) {
        const auto day =
            sql::row(db, "SELECT id, openedAt, closedAt FROM businessDays WHERE id = ?", *query.dayId);
        if (!day) {
            conditions.append(QStringLiteral("0"));
        } else if (!moneyOfPeriod) {
            conditions.append(QStringLiteral("d.id IN (SELECT value FROM json_each(?))"));
            arguments << dayDocumentIds(db, rowText(*day, "id"), rowText(*day, "openedAt"),
                                        rowTextOr(*day, "closedAt", QStringLiteral("9999")));
        }
    }
    if (query.from && !moneyOfPeriod) {
        conditions.append(QStringLiteral("d.createdAt >= ?"));
        arguments << boundary(*query.from);
    }
    if (query.to && !moneyOfPeriod) {
        conditions.append(QStringLiteral("d.createdAt < ?"));
        arguments << boundary(*query.to);
    }
    if (!query.types.isEmpty()) {
        conditions.append(QStringLiteral("d.type IN (SELECT value FROM json_each(?))"));
        arguments << idSet(query.types);
    }
    if (query.employeeId) {
        conditions.append(QStringLiteral("d.employeeId = ?"));
        arguments << *query.employeeId;
    }
    if (moneyOfPeriod) {
        conditions.append(QStringLiteral("d.id IN (SELECT value FROM json_each(?))"));
        arguments << methodDocumentIds(db, query);
    } else if (query.paymentMethod) {
        // Any time: money of the method ever taken, corrected to or from it, or recovered on it.
        conditions.append(QStringLiteral(
            "(CASE WHEN d.source IN ('refund', 'recovery') THEN d.movedMethod = ? "
            "ELSE EXISTS (SELECT 1 FROM payments p WHERE p.orderId = d.orderId AND (p.method = ? OR "
            "EXISTS (SELECT 1 FROM moneyAdjustments a WHERE a.sourceId = p.id AND a.kind = "
            "'methodCorrection' AND a.method = ?))) OR EXISTS (SELECT 1 FROM moneyAdjustments a WHERE "
            "a.sourceId = d.receiptId AND a.kind = 'writeOffRecovery' AND a.method = ?) END)"));
        for (int i = 0; i < 4; ++i)
            arguments << *query.paymentMethod;
    }
    const QString text = query.text.trimmed().toLower();
    QStringList recoveryConditions = conditions;
    if (auto found = numberedIds(db, query.text); found || (found = searchedIds(db, text))) {
        conditions.append(QStringLiteral("d.id IN (SELECT value FROM json_each(?))"));
        recoveryConditions.append(QStringLiteral("d.receiptId IN (SELECT value FROM json_each(?))"));
        arguments << *found;
    }
    if (!text.isEmpty()) {
        conditions.append(
            QStringLiteral("(lower(d.number) LIKE ? ESCAPE '\\' OR lower(d.label) LIKE ? "
                           "ESCAPE '\\' OR lower(COALESCE(d.customer, '')) LIKE ? ESCAPE '\\')"));
        recoveryConditions.append(conditions.last());
        const QString pattern = likePattern(text);
        arguments << pattern << pattern << pattern;
    }
    return {conditions.join(QStringLiteral(" AND ")), recoveryConditions.join(QStringLiteral(" AND ")),
            arguments};
}

DocumentPage DocumentHistory::searchDocuments(const DocumentQuery& query,
                                              const std::optional<DocumentCursor>& after, int limit) {
    if (limit <= 0)
        throw std::invalid_argument("document page limit must be positive");
    return m_store.sessionRead(
        [&] {
            auto& db = internal(m_store).database();
            sql::Transaction transaction(db, sql::Transaction::Kind::Deferred);
            const DocumentHistoryInternal::Filter filter = DocumentHistoryInternal::documentFilter(db, query);
            QStringList conditions;
            if (!filter.condition.isEmpty())
                conditions.append(filter.condition);
            QVariantList sourceArguments = filter.arguments;
            if (after) {
                conditions.append(QStringLiteral("(d.createdAt, d.id) < (?, ?)"));
                sourceArguments << after->createdAt << after->id;
            }
            sourceArguments << qint64(limit) + 1;

            // Each source walks its own (createdAt, id) index and stops after limit + 1 rows, so a
            // deep page costs what the first one does.
            QStringList parts;
            QVariantList arguments;
            for (const char* source : documentSources) {
                parts.append(QStringLiteral("SELECT * FROM (SELECT * FROM (") + QLatin1String(source) +
                             QStringLiteral(") AS d") + where(conditions) +
                             QStringLiteral(" ORDER BY d.createdAt DESC, d.id DESC LIMIT ?)"));
                arguments += sourceArguments;
            }
            arguments << qint64(limit) + 1;
            QList<Row> found = readRows(db,
                                        parts.join(QStringLiteral(" UNION ALL ")) +
                                            QStringLiteral(" ORDER BY createdAt DESC, id DESC LIMIT ?"),
                                        arguments);
            const bool more = found.size() > limit;
            if (more)
                found = found.first(limit);

            QStringList orderIds, receiptIds;
            for (const Row& row : found) {
                const QString source = rowText(row, "source");
                if (source != QLatin1String("refund") && !rowIsNull(row, "orderId") &&
                    !orderIds.contains(rowText(row, "orderId")))
                    orderIds.append(rowText(row, "orderId"));
                if (source == QLatin1String("receipt"))
                    receiptIds.append(rowText(row, "id"));
            }
            QList<Row> payments, corrections, related, periodPayments, periodAdjustments;
            if (!orderIds.isEmpty()) {
                payments =
                    sql::rows(db,
                              "SELECT * FROM payments WHERE orderId IN (SELECT value FROM json_each(?)) "
                              "ORDER BY at, rowid",
                              idSet(orderIds));
                QStringList paymentIds;
                for (const Row& payment : payments)
                    paymentIds.append(rowText(payment, "id"));
                if (!payments.isEmpty())
                    corrections =
                        sql::rows(db,
                                  "SELECT paymentId, newMethod FROM paymentCorrections "
                                  "WHERE paymentId IN (SELECT value FROM json_each(?)) ORDER BY rowid",
                                  idSet(paymentIds));
                // Under a method a receipt shows what of it moved in the period, as the X counts it.
                if (query.paymentMethod) {
                    const auto [paymentPeriod, paymentArguments] = moneyPeriod(query, QStringLiteral("p"));
                    periodPayments = readRows(
                        db,
                        QStringLiteral("SELECT p.orderId AS orderId, p.method AS method, p.amount AS amount "
                                       "FROM payments p WHERE p.orderId IN (SELECT value FROM json_each(?)) "
                                       "AND ") +
                            paymentPeriod,
                        QVariantList{idSet(orderIds)} + paymentArguments);
                    const auto [adjustmentPeriod, adjustmentArguments] =
                        moneyPeriod(query, QStringLiteral("a"));
                    periodAdjustments = readRows(
                        db,
                        QStringLiteral("SELECT a.orderId AS orderId, a.method AS method, a.amount AS amount "
                                       "FROM moneyAdjustments a WHERE a.sourceId IN (SELECT value FROM "
                                       "json_each(?)) AND a.kind IN ('methodCorrection', 'writeOffRecovery') "
                                       "AND ") +
                            adjustmentPeriod,
                        QVariantList{idSet(paymentIds + receiptIds)} + adjustmentArguments);
                }
            }
            if (!receiptIds.isEmpty())
                related = sql::rows(db,
                                    "SELECT receiptId, number, total, 1 AS refund FROM refunds "
                                    "WHERE receiptId IN (SELECT value FROM json_each(?1)) "
                                    "UNION ALL SELECT receiptId, number, 0, 0 FROM testInvoices "
                                    "WHERE receiptId IN (SELECT value FROM json_each(?1)) "
                                    "UNION ALL SELECT receiptId, number, 0, 0 FROM customerDocuments "
                                    "WHERE receiptId IN (SELECT value FROM json_each(?1)) ORDER BY number",
                                    idSet(receiptIds));
            QHash<QString, QString> employeeNames;
            for (const Row& employee : sql::rows(db, "SELECT id, name FROM employees"))
                employeeNames.insert(rowText(employee, "id"), rowText(employee, "name"));
            transaction.commit();

            QSet<QString> correctedPayments;
            for (const Row& correction : corrections)
                correctedPayments.insert(rowText(correction, "paymentId"));
            QHash<QString, QList<Row>> paymentsByOrder, periodPaymentsByOrder, periodAdjustmentsByOrder;
            for (const Row& payment : payments)
                paymentsByOrder[rowText(payment, "orderId")].append(payment);
            for (const Row& payment : periodPayments)
                periodPaymentsByOrder[rowText(payment, "orderId")].append(payment);
            for (const Row& adjustment : periodAdjustments)
                periodAdjustmentsByOrder[rowText(adjustment, "orderId")].append(adjustment);
            const bool training = m_store.session().inTraining();

            DocumentPage page;
            for (const Row& row : found) {
                DocumentRow document;
                document.type = rowText(row, "type");
                document.id = rowText(row, "id");
                document.number = rowText(row, "number");
                document.label = rowTextOr(row, "label");
                document.createdAt = rowText(row, "createdAt");
                document.total = rowInteger(row, "total");
                document.invited = rowInteger(row, "invited");
                document.customer = rowTextOr(row, "customer").trimmed();
                document.employeeName = rowTextOr(row, "employeeName");
                if (document.employeeName.isEmpty())
                    document.employeeName =
                        employeeNames.value(rowTextOr(row, "employeeId"), QStringLiteral("Sin empleado"));
                document.mode = DocumentOperations::documentModeOf(
                    rowIsNull(row, "mode") ? Json::object() : Json{{"documentMode", rowText(row, "mode")}},
                    training);
                const QString source = rowText(row, "source");
                if (source == QLatin1String("refund")) {
                    document.methods[rowTextOr(row, "movedMethod").toStdString()] = document.total;
                    if (query.paymentMethod)
                        document.methodShare = document.total;
                } else if (source == QLatin1String("receipt")) {
                    const QString orderId = rowText(row, "orderId");
                    if (query.paymentMethod) {
                        const Json taken = methodsAsTaken(periodPaymentsByOrder.value(orderId),
                                                          periodAdjustmentsByOrder.value(orderId));
                        const Json* share = jsonField(taken, query.paymentMethod->toStdString().c_str());
                        document.methodShare = share ? share->get<qint64>() : 0;
                    }
                    const QList<Row> accountPayments = paymentsByOrder.value(orderId);
                    document.methods = effectivePaymentMethods(accountPayments, corrections);
                    for (const Row& payment : accountPayments)
                        document.corrected |= correctedPayments.contains(rowText(payment, "id"));
                    for (const Row& entry : related) {
                        if (rowText(entry, "receiptId") != document.id)
                            continue;
                        document.related.append(rowText(entry, "number"));
                        if (rowInteger(entry, "refund") == 1)
                            document.refunded = addCents(document.refunded, rowInteger(entry, "total"));
                    }
                }
                page.rows.append(document);
            }
            if (more && !page.rows.isEmpty())
                page.next = DocumentCursor{page.rows.last().createdAt, page.rows.last().id};
            return page;
        },
        permission::history);
}

namespace {

// What a totals read brings back: the rows by source and document type and, when the sales' money
// is their share of a period or of a method, what their accounts took in that period (payments and
// method corrections, summed by method), to be counted by the cash day's rule.
struct TotalsRead {
    QList<Row> lines;
    bool shares = false;
    QList<Row> taken;
    QList<Row> corrections;
    // A day's money on accounts without a ticket of the day, the same way.
    QList<Row> onAccount;
    QList<Row> onAccountCorrections;
    std::optional<QString> method;
};

// Inside the caller's transaction.
TotalsRead totalsLines(SQLite::Database& db, const DocumentQuery& query) {
    const DocumentHistoryInternal::Filter filter = DocumentHistoryInternal::documentFilter(db, query);
    const auto filtered = [&](const char* source, const QString& condition) -> QString {
        return QStringLiteral("SELECT * FROM (") + QLatin1String(source) + QStringLiteral(") AS d") +
               where(condition.isEmpty() ? QStringList() : QStringList{condition});
    };
    // The filter goes into each source: SQLite does not carry it into the members of a compound.
    QStringList sources;
    QVariantList arguments;
    for (const char* source : documentSources) {
        sources.append(filtered(source, filter.condition));
        arguments += filter.arguments;
    }
    sources.append(filtered(recoveryRowsSql, filter.recoveryCondition));
    arguments += filter.arguments;
    TotalsRead read;
    read.method = query.paymentMethod;
    read.lines = readRows(db,
                          QStringLiteral("SELECT d.source AS source, d.type AS type, COUNT(*) AS count, "
                                         "SUM(d.total) AS total, SUM(d.paid) AS paid, SUM(d.writeOff) AS "
                                         "writeOff FROM (") +
                              sources.join(QStringLiteral(" UNION ALL ")) +
                              QStringLiteral(") AS d GROUP BY d.source, d.type"),
                          arguments);
    // A sale's money within a day or dates is what its account took then, as the X of that day
    // counts it: an account carried over a close counts its earlier payments on the earlier day.
    read.shares = query.paymentMethod || query.dayId || query.from || query.to;
    if (!read.shares)
        return read;
    const QString receipts = filtered(receiptDocumentsSql, filter.condition);
    const auto [paymentPeriod, paymentArguments] = moneyPeriod(query, QStringLiteral("p"));
    read.taken =
        readRows(db,
                 QStringLiteral("SELECT p.method AS method, SUM(p.amount) AS amount FROM (") + receipts +
                     QStringLiteral(") AS d CROSS JOIN payments p ON p.orderId = d.orderId WHERE ") +
                     paymentPeriod + QStringLiteral(" GROUP BY p.method"),
                 filter.arguments + paymentArguments);
    const auto [correctionPeriod, correctionArguments] = moneyPeriod(query, QStringLiteral("a"));
    read.corrections =
        readRows(db,
                 QStringLiteral("SELECT a.method AS method, SUM(a.amount) AS amount FROM (") + receipts +
                     QStringLiteral(") AS d CROSS JOIN payments p ON p.orderId = d.orderId CROSS JOIN "
                                    "moneyAdjustments a ON a.sourceId = p.id WHERE a.kind = "
                                    "'methodCorrection' AND ") +
                     correctionPeriod + QStringLiteral(" GROUP BY a.method"),
                 filter.arguments + correctionArguments);

    // A day's money taken on accounts it closed no ticket for (still open, or closed after its Z):
    // the X counts it, so the day's Cobrado does too, said apart. It has no document, so a search
    // or a type other than sales leaves it out.
    const bool sales = query.types.isEmpty() || query.types.contains(QStringLiteral("sale")) ||
                       query.types.contains(QStringLiteral("writeOff"));
    if (!query.dayId || !query.text.trimmed().isEmpty() || !sales)
        return read;
    // Payments and corrections of the day's shifts (?1), by whom when asked (?2), of accounts with no
    // ticket of the day; under a method, with no ticket at all, as a later one lists that money.
    const QString noTicket =
        QStringLiteral("s.dayId = ?1 AND (?2 IS NULL OR p.employeeId = ?2) AND NOT EXISTS (SELECT 1 FROM "
                       "receipts r WHERE r.orderId = p.orderId") +
        (read.method ? QStringLiteral(")")
                     : QStringLiteral(" AND (r.shiftId IS NULL OR r.shiftId IN (SELECT id FROM shifts "
                                      "WHERE dayId = ?1)))"));
    const QVariantList onAccountArguments{*query.dayId,
                                          query.employeeId ? QVariant(*query.employeeId) : QVariant()};
    read.onAccount =
        readRows(db,
                 QStringLiteral("SELECT p.method AS method, SUM(p.amount) AS amount FROM shifts s "
                                "CROSS JOIN payments p ON p.shiftId = s.id WHERE ") +
                     noTicket + QStringLiteral(" GROUP BY p.method"),
                 onAccountArguments);
    read.onAccountCorrections =
        readRows(db,
                 QStringLiteral("SELECT a.method AS method, SUM(a.amount) AS amount FROM shifts s CROSS JOIN "
                                "moneyAdjustments a ON a.shiftId = s.id CROSS JOIN payments p ON p.id = "
                                "a.sourceId WHERE a.kind = 'methodCorrection' AND ") +
                     noTicket + QStringLiteral(" GROUP BY a.method"),
                 onAccountArguments);
    return read;
}

DocumentTotals totalsOf(const TotalsRead& read) {
    DocumentTotals totals;
    for (const Row& line : read.lines) {
        const QString type = rowText(line, "type");
        if (rowText(line, "source") == QLatin1String("recovery")) {
            // Paid after the write-off: collected as the day report counts it, and no new sale.
            const qint64 recovered = rowIntegerOr(line, "paid", 0);
            totals.recovered = addCents(totals.recovered, recovered);
            totals.paid = addCents(totals.paid, recovered);
            continue;
        }
        totals.count += rowInteger(line, "count");
        if (type == QLatin1String("sale") || type == QLatin1String("writeOff")) {
            // Under a method, an unpaid amount is no method's money.
            if (!read.method) {
                totals.total = addCents(totals.total, rowIntegerOr(line, "total", 0));
                totals.writeOff = addCents(totals.writeOff, rowIntegerOr(line, "writeOff", 0));
            }
            if (!read.shares)
                totals.paid = addCents(totals.paid, rowIntegerOr(line, "paid", 0));
        } else if (type == QLatin1String("refund")) {
            totals.refunds = addCents(totals.refunds, rowIntegerOr(line, "total", 0));
            totals.paid = addCents(totals.paid, rowIntegerOr(line, "paid", 0));
        }
    }
    const auto shareOf = [&read](const QList<Row>& payments, const QList<Row>& corrections) {
        const Json taken = methodsAsTaken(payments, corrections);
        qint64 share = 0;
        for (const auto& [method, cents] : taken.items()) {
            if (!read.method || QString::fromStdString(method) == *read.method)
                share = addCents(share, cents.get<qint64>());
        }
        return share;
    };
    if (read.shares) {
        const qint64 share = shareOf(read.taken, read.corrections);
        totals.paid = addCents(totals.paid, share);
        if (read.method)
            totals.total = addCents(totals.total, share);
    }
    totals.onAccount = shareOf(read.onAccount, read.onAccountCorrections);
    totals.paid = addCents(totals.paid, totals.onAccount);
    return totals;
}

QFuture<WorkerRead<TotalsRead>> readTotalsOnWorker(const QString& path, const DocumentQuery& query,
                                                   const std::shared_ptr<std::atomic_bool>& stop) {
    return readOnDatabaseWorker<TotalsRead>(path, stop,
                                            [query](SQLite::Database& db) { return totalsLines(db, query); });
}

} // namespace

DocumentTotals DocumentHistory::documentTotals(const DocumentQuery& query) {
    const QString accessKey = m_store.accessKey();
    m_store.requirePermission(permission::history);
    m_store.requirePermission(permission::historyTotals);
    auto& db = internal(m_store).database();
    sql::Transaction transaction(db, sql::Transaction::Kind::Deferred);
    const TotalsRead lines = totalsLines(db, query);
    transaction.commit();
    if (m_store.accessKey() != accessKey)
        throw PosException(QStringLiteral("El empleado ha cambiado. Vuelve a consultar los totales."));
    m_store.requirePermission(permission::historyTotals);
    return totalsOf(lines);
}

QCoro::Task<DocumentTotals> DocumentHistory::documentTotalsOnWorker(DocumentQuery query,
                                                                    std::shared_ptr<std::atomic_bool> stop) {
    PosStore& store = m_store;
    const QString path = store.databasePath();
    if (path.isEmpty())
        co_return documentTotals(query);
    const QString accessKey = store.accessKey();
    store.requirePermission(permission::history);
    store.requirePermission(permission::historyTotals);
    WorkerRead<TotalsRead> read = co_await readTotalsOnWorker(path, query, stop);
    if (stop->load())
        throw PosException(QStringLiteral("Consulta cancelada."));
    if (read.failure)
        std::rethrow_exception(read.failure);
    if (store.accessKey() != accessKey)
        throw PosException(QStringLiteral("El empleado ha cambiado. Vuelve a consultar los totales."));
    store.requirePermission(permission::historyTotals);
    co_return totalsOf(*read.value);
}

namespace {

std::optional<BusinessDay> businessDay(const std::optional<Row>& row) {
    if (!row)
        return std::nullopt;
    std::optional<QString> closedAt;
    if (!rowIsNull(*row, "closedAt"))
        closedAt = rowText(*row, "closedAt");
    return BusinessDay{rowText(*row, "id"), rowText(*row, "dateKey"), rowText(*row, "openedAt"), closedAt};
}

} // namespace

std::optional<BusinessDay> DocumentHistory::lastClosedBusinessDay() {
    return businessDay(sql::row(
        internal(m_store).database(),
        "SELECT * FROM businessDays WHERE closedAt IS NOT NULL ORDER BY closedAt DESC, rowid DESC LIMIT 1"));
}

std::optional<BusinessDay> DocumentHistory::openBusinessDay() {
    return businessDay(
        sql::row(internal(m_store).database(), "SELECT * FROM businessDays WHERE closedAt IS NULL LIMIT 1"));
}

} // namespace norvan
