// Refund documents.
#include "data/cash/cash_operations_internal.h"
#include "data/sale/refund_operations_internal.h"
#include "data/store/pos_store_internal.h"

#include "data/documents/customer_document_operations_internal.h"
#include "data/documents/document_header_internal.h"
#include "data/documents/document_operations_internal.h"
#include "data/store/pos_store.h"
#include "data/store/sql.h"
#include "data/store/write_scope.h"
#include "domain/ids.h"
#include "domain/instant.h"
#include "domain/json_fields.h"
#include "domain/money.h"

#include <algorithm>
#include <cstdlib>

namespace norvan {

namespace {

// Turns money given back into numbered refund documents. Both ways in, units of a stored receipt
// and an advance on an account, build a `Document` and end in `saveRefund`, which writes the
// refund, its money adjustment and the audit entry in one transaction. Earlier refunds are read
// back from their stored snapshots by `refundedBefore`, so the fields written there are also the
// input of the next refund on the same receipt. Amounts are negative in stored refunds and
// positive while limits are checked. An open shift is required on both paths.
const QString kTooManyUnits = QStringLiteral("No puedes devolver más unidades de las vendidas.");
// Shown when an operation id is already stored but the receipt, units, method or reason differ,
// and when an advance refund reuses an id.
const QString kOtherData = QStringLiteral("La devolución ya está registrada con otros datos.");
const QString kCashClosed = QStringLiteral("Abre caja para registrar la salida de dinero.");

// Money given back would leave the receipt's invoice or delivery note standing for the whole sale;
// without rectifying invoices such a refund is the accountant's to document.
std::optional<QString> invoicedRefusal(SQLite::Database& transaction, const QString& receiptId) {
    // An invoice wins over a delivery note whatever the order of the rows: the first document is
    // taken, and a later one replaces it only when it is a `factura`.
    std::optional<Row> shown;
    for (const Row& document : receiptDocuments(transaction, receiptId)) {
        if (!shown || rowText(document, "kind") == QLatin1String("factura"))
            shown = document;
    }
    if (!shown)
        return std::nullopt;
    // The kind also decides the gender of the article and the closing pronoun in the Spanish
    // sentence.
    const bool invoice = rowText(*shown, "kind") == QLatin1String("factura");
    return QStringLiteral("Este ticket tiene ") +
           (invoice ? QStringLiteral("la factura ") : QStringLiteral("el albarán ")) +
           rowText(*shown, "number") + QStringLiteral(": la devolución no coincidiría con ") +
           (invoice ? QStringLiteral("ella") : QStringLiteral("él")) +
           QStringLiteral(". Consulta con el gestor cómo documentarla.");
}

// A missing field and one that is not an integer both read as 0, so snapshots without the field
// add nothing to the sums.
qint64 integerOf(const Json& object, const char* key) {
    const Json* value = jsonField(object, key);
    return value && value->is_number_integer() ? value->get<qint64>() : 0;
}

// Falls back to an empty object, so a read such as `integerOf(objectOf(line, "details"),
// "discount")` gives 0 when the line has no details.
Json objectOf(const Json& object, const char* key) {
    const Json* value = jsonField(object, key);
    return value && value->is_object() ? *value : Json::object();
}

// Gives an empty string for a missing field or one that is not text.
QString textOf(const Json& object, const char* key) {
    const Json* value = jsonField(object, key);
    return value && value->is_string() ? toQString(value->get<std::string>()) : QString();
}

// What earlier refunds of a receipt already gave back.
struct Refunded {
    // Comes from the stored selections, not from the refund lines, and is what limits how many
    // units are left to give back.
    QMap<qint64, qint64> units;     // by sold line position
    QMap<qint64, qint64> discounts; // discount shares, by position
    // Turns false as soon as one earlier refund line carries no `originalIndex`. `discounts` is
    // then incomplete, and `refundUnits` works the earlier share out again instead of reading it.
    bool everyLineIndexed = true;
    QMap<QString, qint64> gross; // by VAT rate, positive
    qint64 total = 0;            // positive
};

// Adds up the stored refunds of one receipt. Totals and gross amounts are negative in the rows, so
// they are subtracted to give positive sums: refunds of -300 and -200 make a total of 500.
Refunded refundedBefore(const QList<Row>& earlier) {
    Refunded refunded;
    for (const Row& row : earlier) {
        const Json snapshot = parseJson(rowText(row, "snapshot"));
        refunded.total -= rowInteger(row, "total");
        // The selection is JSON text inside the snapshot, hence the second parse. Its keys are
        // line positions and its values are units.
        const Json selection = parseJson(textOf(snapshot, "selection"));
        if (selection.is_object()) {
            for (const auto& [position, units] : selection.items()) {
                if (units.is_number_integer())
                    refunded.units[QString::fromStdString(position).toLongLong()] += units.get<qint64>();
            }
        }
        if (const Json* lines = jsonField(snapshot, "lines"); lines && lines->is_array()) {
            for (const Json& line : *lines) {
                // The position in the refund's own lines says nothing about the sold line;
                // `originalIndex` is the link back to it.
                const Json* index = jsonField(line, "originalIndex");
                if (!index || !index->is_number_integer()) {
                    refunded.everyLineIndexed = false;
                    continue;
                }
                refunded.discounts[index->get<qint64>()] += integerOf(objectOf(line, "details"), "discount");
            }
        }
        if (const Json* groups = jsonField(snapshot, "taxGroups"); groups && groups->is_object()) {
            for (const auto& [rate, group] : groups->items())
                refunded.gross[QString::fromStdString(rate)] -= integerOf(group, "gross");
        }
    }
    return refunded;
}

} // namespace

// The refusals that do not depend on the chosen units, in a fixed order: unknown receipt, invoice
// or delivery note, no open shift. `refundUnits` relies on the first one when it reads the receipt
// row right afterwards.
std::optional<QString> RefundOperationsInternal::receiptRefusal(SQLite::Database& executor,
                                                                const QString& receiptId) {
    if (!sql::row(executor, "SELECT 1 FROM receipts WHERE id = ?", receiptId))
        return QStringLiteral("No existe el documento original.");
    if (auto invoiced = invoicedRefusal(executor, receiptId))
        return invoiced;
    if (!CashOperationsInternal(m_store).shift(executor))
        return kCashClosed;
    return std::nullopt;
}

std::optional<QString> RefundOperations::refundRefusal(const QString& receiptId) {
    return m_store.sessionRead([&] {
        return RefundOperationsInternal(m_store).receiptRefusal(internal(m_store).database(), receiptId);
    });
}

// Refunds with the same `createdAt` keep the order in which they were inserted, through `rowid`.
// Advance refunds do not appear here because they are stored without a receipt id.
QList<Receipt> RefundOperations::refundsOf(const QString& receiptId) {
    return m_store.sessionRead([&] {
        DocumentOperationsInternal documents(m_store);
        QList<Receipt> refunds;
        for (const Row& row :
             sql::rows(internal(m_store).database(),
                       "SELECT * FROM refunds WHERE receiptId = ? ORDER BY createdAt, rowid", receiptId))
            refunds.append(documents.documentFromRow(row));
        return refunds;
    });
}

Receipt RefundOperations::refundUnits(const QString& receiptId, const QMap<qint64, qint64>& selection,
                                      const QString& method, const QString& reason,
                                      const QString& operationId, const OneOffAuthorization* authorization) {
    const QString trimmed = reason.trimmed();
    // The map is walked in key order, so the same units give the same text however the caller
    // filled it. That text is stored with the refund and compared when the operation id comes
    // again.
    Json selectionJson = Json::object();
    for (auto it = selection.cbegin(); it != selection.cend(); ++it)
        selectionJson[std::to_string(it.key())] = it.value();
    const QString selectionText = compactJson(selectionJson);

    // The refunds table keeps its own record by operation id: a repeat returns the stored document.
    WriteRules rules;
    rules.permission = permission::refund;
    rules.authorization = authorization;
    rules.sessionCheck = WriteRules::SessionCheck::person;
    rules.sessionChanged = QStringLiteral("El empleado cambió. Vuelve a autorizar.");
    rules.stock = false;
    rules.validate = [&] {
        // One entry below 1 refuses the whole request; a negative count would otherwise lower the
        // units already refunded.
        const bool noUnits =
            std::any_of(selection.cbegin(), selection.cend(), [](qint64 units) { return units < 1; });
        if (trimmed.isEmpty() || selection.isEmpty() || noUnits || operationId.trimmed().isEmpty())
            refuse(QStringLiteral("Selecciona unidades e indica el motivo."));
    };

    return m_store.write(rules, [&](WriteScope& scope) {
        SQLite::Database& db = scope.db();
        DocumentOperationsInternal documents(m_store);
        // Looked up before the other refusals, so a repeat still gets its document after the shift
        // was closed or when no units are left. A reason differing only in surrounding spaces
        // counts as the same, since the trimmed text is what is stored.
        if (const auto stored = sql::row(db, "SELECT * FROM refunds WHERE operationId = ?", operationId)) {
            const Receipt done = documents.documentFromRow(*stored);
            if (rowTextOr(*stored, "receiptId") != receiptId ||
                textOf(done.snapshot, "selection") != selectionText ||
                textOf(done.snapshot, "method") != method || textOf(done.snapshot, "reason") != trimmed)
                refuse(kOtherData);
            return done;
        }
        if (auto refusal = RefundOperationsInternal(m_store).receiptRefusal(db, receiptId))
            refuse(*refusal);
        // Dereferenced without a test below: `receiptRefusal` has just found this row in the same
        // transaction.
        const auto row = sql::row(db, "SELECT * FROM receipts WHERE id = ?", receiptId);
        const Receipt receipt = documents.documentFromRow(*row);
        const Refunded before = refundedBefore(
            sql::rows(db, "SELECT * FROM refunds WHERE receiptId = ? ORDER BY rowid", receiptId));
        // Without a list of lines the count is 0 and every position is refused below.
        const Json* soldLines = jsonField(receipt.snapshot, "lines");
        const qint64 soldCount =
            soldLines && soldLines->is_array() ? static_cast<qint64>(soldLines->size()) : 0;

        Json lines = Json::array();
        QMap<QString, qint64> gross; // negative, by rate
        QStringList rates;
        qint64 refunded = 0;
        for (auto it = selection.cbegin(); it != selection.cend(); ++it) {
            const qint64 position = it.key();
            const qint64 units = it.value();
            if (position < 0 || position >= soldCount)
                refuse(kTooManyUnits);
            const Json& sold = (*soldLines)[static_cast<std::size_t>(position)];
            // With 3 units sold and 1 already refunded, asking for 2 passes (1 + 2 = 3) and asking
            // for 3 is refused (4 > 3).
            const qint64 already = before.units.value(position);
            if (already + units > integerOf(sold, "quantity"))
                refuse(kTooManyUnits);
            // The earlier units are passed too, so the amount is that of the units following them.
            // What the units would cost at `unitCents` above that amount is their reduction: 2
            // units at 300 refunded with 500 carry 100.
            const qint64 amount = refundUnitAmount(sold, already, units);
            const qint64 unitCents = integerOf(sold, "unitCents");
            const qint64 reduction = units * unitCents - amount;

            const Json soldDetails = objectOf(sold, "details");
            const qint64 detailDiscount = integerOf(soldDetails, "discount");
            const qint64 reductions = detailDiscount + integerOf(soldDetails, "invitation");
            // Splits a reduction between discount and invitation in the proportion of the sold
            // line, rounding down. With a discount of 200 and an invitation of 100, a reduction of
            // 150 gives 150 * 200 / 300 = 100 of discount and leaves 50 as invitation. When the
            // sold line names neither, all of it counts as discount, which also avoids dividing by
            // zero.
            const auto scaled = [&](qint64 cents) {
                return reductions != 0 ? cents * detailDiscount / reductions : cents;
            };
            // The discount share of the first `count` units together. Taking differences of this
            // running figure keeps the rounding from piling up: with discount and invitation of
            // 100 each and running reductions of 67, 133 and 200, the shares run 33, 66, 100, so
            // three single refunds get 33, 33 and 34. Scaling each one alone would lose a cent.
            const auto reducedUpTo = [&](qint64 count) {
                return count == 0 ? 0 : scaled(count * unitCents - refundUnitAmount(sold, 0, count));
            };
            // The shares really stored are preferred, so that this refund completes them; the
            // computed figure stands in when some earlier line has no index.
            const qint64 discountBefore =
                before.everyLineIndexed ? before.discounts.value(position) : reducedUpTo(already);
            // Kept between 0 and this refund's reduction, so the invitation, which is the
            // remainder, cannot turn negative.
            const qint64 discount =
                std::clamp(reducedUpTo(already + units) - discountBefore, qint64(0), reduction);

            // Starts as a copy of the sold line, so name, rate and other fields carry over.
            // Quantity and discount stay positive while price and total are negative: 2 units at
            // -300 with a discount of 100 make -500.
            Json line = sold;
            line["quantity"] = units;
            line["unitCents"] = -unitCents;
            line["total"] = -amount;
            line["discount"] = reduction;
            Json details = soldDetails;
            details["discount"] = discount;
            details["invitation"] = reduction - discount;
            line["details"] = details;
            // Read back by `refundedBefore` on the next refund of this receipt to assign the
            // discount to its sold line.
            line["originalIndex"] = position;
            lines.push_back(line);

            const QString rate = QString::number(integerOf(sold, "vat"));
            // Rates are kept in the order in which the selected positions bring them up.
            if (!rates.contains(rate))
                rates.append(rate);
            gross[rate] -= amount;
            refunded += amount;
        }
        const Json* paid = jsonField(receipt.snapshot, "paid");
        // What was paid is the ceiling, not the total, as a receipt may have been settled for
        // less. The total serves only when the snapshot has no integer `paid`.
        const qint64 collected = paid && paid->is_number_integer() ? paid->get<qint64>() : receipt.total;
        // Units worth nothing, such as fully invited ones, are refused as well. With 2000
        // collected and 1500 given back before, 500 passes and 600 is refused.
        if (refunded < 1 || refunded + before.total > collected)
            refuse(QStringLiteral("No puedes devolver más dinero del cobrado."));

        Json taxGroups = Json::object();
        for (const QString& rate : rates) {
            const qint64 earlier = before.gross.value(rate);
            const qint64 now = gross.value(rate);
            const qint64 vat = rate.toLongLong();
            // The net is the difference between the net of all refunds at this rate before and
            // after this one, so partial refunds add up to the net of their sum. `earlier` is
            // positive and `now` negative. If `netFromGross` gives 45 for 50 and 91 for 100, two
            // refunds of 50 get -45 and -46, with VAT of -5 and -4.
            const qint64 net = netFromGross(earlier, vat) - netFromGross(earlier - now, vat);
            taxGroups[rate.toStdString()] = {{"gross", now}, {"net", net}, {"vat", now - net}};
        }

        Json leading = Json::object();
        // Fields the receipt lacks are left out rather than stored as null.
        for (const char* key : {"orderId", "zone", "tariff", "tariffId", "tariffLabel"}) {
            if (const auto found = receipt.snapshot.find(key); found != receipt.snapshot.end())
                leading[key] = *found;
        }
        const Json* createdAt = jsonField(receipt.snapshot, "createdAt");
        // The receipt's own date and employee go under separate names because `saveRefund` sets
        // `createdAt` and `employee` to those of the refund.
        leading["originalCreatedAt"] = createdAt ? *createdAt : Json(nullptr);
        leading["originalEmployee"] = receipt.snapshot.value("employee", Json(nullptr));
        leading["originalDocumentMode"] = receipt.snapshot.value("documentMode", Json(nullptr));

        // The snapshot's order id comes first; the column of the receipt row fills in when it is
        // empty.
        QString orderId = textOf(receipt.snapshot, "orderId");
        if (orderId.isEmpty())
            orderId = rowText(*row, "orderId");
        const RefundOperationsInternal::Document document{.orderId = orderId,
                                                          .receiptId = receiptId,
                                                          .source = receipt.number,
                                                          .total = -refunded,
                                                          .method = method,
                                                          .reason = trimmed,
                                                          .operationId = operationId,
                                                          .selection = selectionText,
                                                          .lines = lines,
                                                          .taxGroups = taxGroups,
                                                          .leading = leading,
                                                          .authorization = authorization};
        return RefundOperationsInternal(m_store).saveRefund(db, scope.actor(), document);
    });
}

// Runs in the caller's transaction and throws nothing away on its own: a refusal here has to undo
// the removal too. The amount must be above 0 and no more than the account has paid.
void RefundOperationsInternal::refundAdvance(SQLite::Database& transaction, const TabOrder& account,
                                             const OrderLine& removed, qint64 amount, const QString& method,
                                             const QString& reason, const QString& operationId,
                                             const OneOffAuthorization* authorization) {
    if (operationId.isEmpty() || reason.trimmed().isEmpty() || amount <= 0 || account.paid < amount)
        refuse(QStringLiteral("Indica un motivo y confirma el reintegro del anticipo."));
    // The id is unique among refunds: a second use is refused here rather than by the database.
    if (sql::integer(transaction, "SELECT 1 FROM refunds WHERE operationId = ?", operationId))
        refuse(kOtherData);
    // The permission is checked here because this path does not pass through the write rules of
    // `refundUnits`. The employee returned is the one the document names.
    const Employee employee = m_store.requirePermission(permission::refund, authorization);
    const qint64 net = netFromGross(amount, removed.vat);

    const Json line = {{"name", QString(QStringLiteral("Reintegro de anticipo · ") + removed.name)},
                       {"quantity", 1},
                       {"unitCents", -amount},
                       {"total", -amount},
                       {"vat", removed.vat},
                       {"note", reason}};
    Json taxGroups = Json::object();
    // The whole amount goes to the rate of the removed line. For an amount of 1100 with a net of
    // 1000 the group holds -1100, -1000 and a VAT of 1000 - 1100 = -100.
    taxGroups[std::to_string(removed.vat)] = {{"gross", -amount}, {"net", -net}, {"vat", net - amount}};
    // No receipt exists yet, so `receiptId` stays empty, which later selects the `advanceRefund`
    // kind. The selection is an empty JSON object since no sold units are given back.
    const Document document{
        .orderId = account.id,
        .receiptId = std::nullopt,
        .source = QStringLiteral("Anticipos de ") + account.label,
        .total = -amount,
        .method = method,
        .reason = reason.trimmed(),
        .operationId = operationId,
        .selection = QStringLiteral("{}"),
        .lines = Json::array({line}),
        .taxGroups = taxGroups,
        .leading = {{"tariff", tariffName(account.tariff)}, {"orderId", account.id}, {"advanceRefund", true}},
        .authorization = authorization};
    saveRefund(transaction, employee, document);
}

Receipt RefundOperationsInternal::saveRefund(SQLite::Database& transaction, const Employee& employee,
                                             const Document& document) {
    // The last gate for both paths. A total of 0 or above is refused, so callers must pass the
    // amount already negated.
    const QStringList methods{QStringLiteral("cash"), QStringLiteral("card"), QStringLiteral("bizum")};
    if (!methods.contains(document.method) || document.total >= 0)
        refuse(QStringLiteral("Forma de devolución o importe inválido."));
    // Read again here since `refundAdvance` does not call `receiptRefusal`; the shift's id also
    // goes into the snapshot and the money adjustment.
    const auto shift = CashOperationsInternal(m_store).shift(transaction);
    if (!shift)
        refuse(kCashClosed);

    // One reading of the clock dates and numbers the document.
    const QDateTime instant = m_store.timeSource()();
    const QString createdAt = instantText(instant);
    DocumentOperationsInternal documents(m_store);
    const QString number =
        documents.nextNumber(transaction, QStringLiteral("refund"),
                             DocumentOperations::documentSeries(
                                 QStringLiteral("refund"), documents.documentMode(transaction), instant));

    qint64 items = 0;
    qint64 discounts = 0;
    qint64 reductions = 0;
    for (const Json& line : document.lines) {
        const Json details = objectOf(line, "details");
        // Lines that modify another line are not items of their own, though their reductions still
        // count below. A dish of 2 units with a modifier line of 2 counts as 2 items.
        if (!jsonField(details, "modifierOf"))
            items += std::abs(integerOf(line, "quantity"));
        discounts += integerOf(details, "discount");
        // A line's `discount` is its whole reduction while the one in `details` is only the
        // discount part. The difference of both sums becomes the invitations.
        reductions += integerOf(line, "discount");
    }

    Json snapshot = document.leading;
    // Order matters: the header replaces equal keys of `leading`, and the assignments that follow
    // replace both.
    snapshot.update(documentHeader(m_store, transaction, QStringLiteral("ticket")));
    snapshot["documentType"] = "refund";
    snapshot["createdAt"] = createdAt;
    snapshot["lines"] = document.lines;
    snapshot["taxGroups"] = document.taxGroups;
    snapshot["total"] = document.total;
    snapshot["paid"] = document.total;
    snapshot["writeOff"] = 0;
    snapshot["writeOffReason"] = "";
    snapshot["itemCount"] = items;
    snapshot["discounts"] = discounts;
    snapshot["invitations"] = reductions - discounts;
    snapshot["guests"] = 0;
    snapshot["notes"] = Json::array();
    snapshot["allergy"] = "";
    snapshot["groupLines"] = false;
    snapshot["originalDocument"] = document.source;
    snapshot["originalReceiptId"] = document.receiptId ? Json(*document.receiptId) : Json(nullptr);
    snapshot["reason"] = document.reason;
    snapshot["method"] = document.method;
    // Stays as text: the repeat check compares it character by character, and `refundedBefore`
    // parses it to count the units.
    snapshot["selection"] = document.selection;
    snapshot["employee"] = employee.name;
    snapshot["employeeId"] = employee.id;
    snapshot["shiftId"] = rowText(*shift, "id");
    snapshot["paymentOperations"] = Json::array();
    snapshot["paymentCorrections"] = Json::array();
    snapshot["advanceRefunds"] = Json::array();
    // One payment with the negative total, so money by method goes down by what was handed back.
    snapshot["payments"] = Json::array({Json{{"method", document.method}, {"amount", document.total}}});
    snapshot["effectivePayments"] = Json{{document.method.toStdString(), document.total}};

    Receipt refund;
    refund.id = newId();
    refund.number = number;
    refund.label = QStringLiteral("Devolución · ") + document.source;
    refund.total = document.total;
    refund.snapshot = snapshot;
    sql::exec(
        transaction,
        "INSERT INTO refunds(id, operationId, receiptId, orderId, number, label, total, snapshot, createdAt) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
        refund.id, document.operationId, document.receiptId, document.orderId, number, refund.label,
        refund.total, compactJson(snapshot), createdAt);
    // The movement of money belonging to the document: same operation id, linked through
    // `sourceId`, booked on the open shift with a negative amount. It shares the transaction with
    // the refund, so neither is stored without the other.
    sql::exec(
        transaction,
        "INSERT INTO moneyAdjustments(id, operationId, kind, sourceId, orderId, shiftId, method, amount, "
        "reason, employeeId, at, authorisedBy) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        newId(), document.operationId, document.receiptId ? "refund" : "advanceRefund", refund.id,
        document.orderId, rowText(*shift, "id"), document.method, refund.total, document.reason, employee.id,
        createdAt, authorisedBy(document.authorization));
    internal(m_store).audit(transaction, QStringLiteral("refundRecorded"), document.orderId,
                            number + QStringLiteral(" · ") + money(refund.total) + QStringLiteral(" · ") +
                                document.method + QStringLiteral(" · ") + document.reason,
                            document.authorization);
    return refund;
}

} // namespace norvan
