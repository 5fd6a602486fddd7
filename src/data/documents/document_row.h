#pragma once

#include "domain/json.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace norvan {

// One issued document as the history screen lists it.
struct DocumentRow {
    QString type; // "sale", "writeOff", "refund", "factura" or "albaran"
    QString id;
    QString number;
    QString label;
    QString createdAt;
    QString employeeName;
    QString mode; // "pruebas", "real" or "formacion"
    QString customer;
    qint64 total = 0;
    qint64 invited = 0;            // what the house gave away on a receipt (line or whole account)
    Json methods = Json::object(); // cents per payment method, after corrections
    qint64 refunded = 0;           // the receipt's refunds, 0 or negative
    QStringList related;           // numbers of the documents issued from the receipt
    bool corrected = false;        // a payment of the receipt's account had its method corrected
    // Under a payment method: what of that method moved on a receipt or refund in the period, as
    // the X counts it; its row's amount. None for other rows and without a method.
    std::optional<qint64> methodShare{};
};

} // namespace norvan
