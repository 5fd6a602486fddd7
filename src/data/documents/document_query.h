#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>

namespace norvan {

// What the history screen filters documents by; every field is optional.
struct DocumentQuery {
    std::optional<QString> dayId{};
    std::optional<QDateTime> from{}; // inclusive
    std::optional<QDateTime> to{};   // exclusive
    QString text{};                  // searched in number, label and customer
    QStringList types{};             // "sale", "writeOff", "refund", "factura", "albaran"; empty: all
    std::optional<QString> employeeId{};
    std::optional<QString> paymentMethod{}; // "cash", "card" or "bizum"
};

} // namespace norvan
