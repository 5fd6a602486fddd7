/*
 * Decides which buttons a loaded document offers and words the labels, notices and collection
 * proof that go with them. The functions work from their arguments alone and keep no state, so the
 * same document gives the same list each time. Fields are read from the detail's Json through two
 * tolerant helpers, where a missing member simply switches off the button or text that depends on
 * it.
 */
#include "presentation/documents/document_actions_model.h"

#include "domain/date_text.h"
#include "domain/json_fields.h"
#include "domain/labels.h"
#include "domain/money.h"

namespace norvan {

namespace {

// A missing or non-numeric member reads as 0, so the tests for an amount above 0 fail quietly
// instead of throwing. A fractional number loses its decimals in the conversion.
qint64 actionCents(const Json& object, const char* key) {
    const Json* value = jsonField(object, key);
    return value && value->is_number() ? value->get<qint64>() : 0;
}

QString actionText(const Json& object, const char* key) {
    const Json* value = jsonField(object, key);
    return value ? jsonTextForm(*value) : QString();
}

} // namespace

// Anything other than "original" or "retry", an empty text included, is labelled as a copy.
// nextPrintCopy matters only for a retry.
QString reprintLabel(const QString& nextPrint, bool nextPrintCopy) {
    if (nextPrint == QStringLiteral("original"))
        return QStringLiteral("Imprimir (original)");
    if (nextPrint == QStringLiteral("retry"))
        return nextPrintCopy ? QStringLiteral("Reintentar (saldrá como copia)")
                             : QStringLiteral("Reintentar impresión");
    return QStringLiteral("Reimprimir (copia)");
}

QList<DocumentAction> documentActions(const DocumentDetail& detail) {
    const Json& map = detail.map;
    QList<DocumentAction> actions{
        {QStringLiteral("detail-reprint"),
         reprintLabel(actionText(map, "nextPrint"), isExactlyTrue(map, "nextPrintCopy"))},
        {QStringLiteral("detail-pdf"), QStringLiteral("Exportar PDF")}};
    // Customer documents stop here with reprint and PDF only; the members read below belong to
    // receipts.
    if (actionText(map, "kind") != QStringLiteral("receipt"))
        return actions;
    const QString type = actionText(map, "type");
    const bool sale = type == QStringLiteral("sale");
    const bool writeOff = type == QStringLiteral("writeOff");
    // An absent writeOffRecovery becomes an empty object, so its remaining amount reads as 0 and
    // the button is left out.
    if (writeOff && actionCents(map.value("writeOffRecovery", Json::object()), "remaining") > 0)
        actions.append({QStringLiteral("detail-recover-writeoff"), QStringLiteral("Recuperar impago")});
    // A refund needs both money and units. With 500 cents refundable but every entry's remaining
    // at 0, unitsLeft stays false and no refund button is added.
    bool unitsLeft = false;
    if (const Json* refundable = jsonField(map, "refundable"); refundable && refundable->is_array()) {
        for (const Json& entry : *refundable)
            unitsLeft = unitsLeft || actionCents(entry, "remaining") > 0;
    }
    if ((sale || writeOff) && actionCents(map, "refundableMoney") > 0 && unitsLeft)
        actions.append({QStringLiteral("detail-refund"), QStringLiteral("Devolver unidades")});
    // Offered only where the store would take it: a payment of the open shift. Nothing collected (a
    // write-off with no payment) leaves no method to correct; a closed shift's are already counted.
    bool correctable = false;
    if (const Json* payments = jsonField(map, "payments"); payments && payments->is_array()) {
        for (const Json& payment : *payments)
            correctable = correctable || isExactlyTrue(payment, "correctable");
    }
    if (correctable)
        actions.append({QStringLiteral("detail-correct"), QStringLiteral("Corregir forma de pago")});
    // Refunds and write-offs end here, after any correction button; delivery notes and invoices
    // are offered for sales alone.
    if (!sale)
        return actions;
    bool invoice = false;
    bool deliveryNote = false;
    if (const Json* documents = jsonField(map, "customerDocuments"); documents && documents->is_array()) {
        for (const Json& document : *documents) {
            invoice = invoice || actionText(document, "kind") == QStringLiteral("factura");
            deliveryNote = deliveryNote || actionText(document, "kind") == QStringLiteral("albaran");
        }
    }
    // With neither document both buttons appear. With only a delivery note, the invoice button
    // remains and is labelled as that note's invoice. Once there is an invoice, neither is
    // offered.
    if (!invoice && !deliveryNote)
        actions.append({QStringLiteral("detail-albaran"), QStringLiteral("Albarán")});
    if (!invoice)
        actions.append({QStringLiteral("detail-factura"),
                        deliveryNote ? QStringLiteral("Factura del albarán") : QStringLiteral("Factura")});
    return actions;
}

QString invoicePrintNotice(const QString& number, bool printed, const QString& kind,
                           const QString& delivery) {
    // A cancelled print ignores the kind and delivery text, and tells the user where the document
    // can still be found.
    if (!printed)
        return QStringLiteral("Impresión cancelada. El documento queda en Tickets.");
    return number + QStringLiteral(" (") + kind + QStringLiteral("): ") + delivery +
           QStringLiteral(". Comprueba la impresora.");
}

QString writeOffProofText(const Json& result) {
    QStringList lines{QStringLiteral("Ticket original: ") + actionText(result, "number"),
                      QStringLiteral("Referencia: ") + actionText(result, "operationId"),
                      formatLocalDateTime(actionText(result, "at")) + QStringLiteral(" · ") +
                          actionText(result, "employee"),
                      QStringLiteral("Cobrado: ") + money(actionCents(result, "amount"))};
    if (const Json* methods = jsonField(result, "methods"); methods && methods->is_object()) {
        // Methods with less than one cent are left out, so the proof lists just those that brought
        // money in.
        for (auto it = methods->begin(); it != methods->end(); ++it) {
            const qint64 amount = it.value().is_number() ? it.value().get<qint64>() : 0;
            if (amount >= 1)
                lines.append(paymentMethodLabel(QString::fromStdString(it.key())) + QStringLiteral(": ") +
                             money(amount));
        }
    }
    lines.append(QStringLiteral("Entregado: ") + money(actionCents(result, "tendered")) +
                 QStringLiteral(" · Cambio: ") + money(actionCents(result, "change")));
    lines.append(QStringLiteral("Pendiente: ") + money(actionCents(result, "remaining")));
    lines.append(QStringLiteral("Justificante de cobro. No es una nueva venta."));
    lines.append(actionText(result, "legend"));
    return lines.join(QLatin1Char('\n'));
}

QString writeOffRecoveredNotice(const Json& result) {
    const qint64 change = actionCents(result, "change");
    const qint64 remaining = actionCents(result, "remaining");
    QString notice =
        QStringLiteral("Impago recuperado: ") + money(actionCents(result, "amount")) + QLatin1Char('.');
    if (change > 0)
        notice += QStringLiteral(" Cambio: ") + money(change) + QLatin1Char('.');
    // The pending part also appears at zero when there is no change to mention. Remaining 0 and
    // change 250 gives only the change; remaining 0 and change 0 states a pending amount of zero,
    // confirming that nothing is owed.
    if (remaining > 0 || change <= 0)
        notice += QStringLiteral(" Pendiente: ") + money(remaining) + QLatin1Char('.');
    return notice;
}

} // namespace norvan
