/*
 * Adds up payments into a JSON object of cents keyed by method. methodsAsTaken starts from
 * effectivePaymentMethods with no corrections and adds the adjustments to the same object.
 */
#include "data/documents/payment_methods.h"

#include "domain/money.h"

#include <QHash>

namespace norvan {

Json effectivePaymentMethods(const QList<Row>& payments, const QList<Row>& corrections) {
    QHash<QString, QString> corrected;
    for (const Row& correction : corrections)
        corrected.insert(rowText(correction, "paymentId"), rowText(correction, "newMethod"));

    Json methods = Json::object();
    for (const Row& payment : payments) {
        const QString id = rowTextOr(payment, "id");
        const QString method = corrected.value(id, rowTextOr(payment, "method"));
        // A method not seen before comes back as null and starts from 0. Payments of 500 and 300
        // in cash, the second corrected to card, give cash 500 and card 300.
        Json& total = methods[method.toStdString()];
        total =
            addCents(total.is_null() ? qint64(0) : total.get<qint64>(), rowIntegerOr(payment, "amount", 0));
    }
    return methods;
}

Json methodsAsTaken(const QList<Row>& payments, const QList<Row>& adjustments) {
    Json methods = effectivePaymentMethods(payments, {});
    for (const Row& adjustment : adjustments) {
        Json& total = methods[rowText(adjustment, "method").toStdString()];
        total = addCents(total.is_null() ? qint64(0) : total.get<qint64>(),
                         rowIntegerOr(adjustment, "amount", 0));
    }
    return methods;
}

} // namespace norvan
