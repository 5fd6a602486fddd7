#pragma once

#include <QString>
#include <optional>

namespace norvan {

// A cash shift: who opened the drawer with how much, and its count once closed.
struct CashShift {
    QString id;
    QString dayId;
    QString employeeId;
    QString openedAt;
    qint64 opening = 0; // cents
    std::optional<QString> closedAt;
    std::optional<qint64> counted;  // cents
    std::optional<qint64> expected; // cents

    bool isOpen() const { return !closedAt.has_value(); }
    bool operator==(const CashShift&) const = default;
};

} // namespace norvan
