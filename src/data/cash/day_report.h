#pragma once

#include "domain/json.h"

#include <QString>
#include <optional>

namespace norvan {

// What a day close asks for besides the count and its operation id.
struct CloseDayOptions {
    bool carryOpen = false;             // carry open accounts to the next day
    std::optional<qint64> countedTotal; // a counted total instead of denominations
    bool deferNextOpening = false;      // after a carry-over, leave the next shift unopened
    QString reason;                     // why accounts are carried over
};

// Line totals of the given document snapshots under seven breakdowns: "Día", "Hora", "Familia",
// "Artículo", "Empleado", "Zona", "Tarifa". Refund lines carry negative totals and reduce them.
Json closedDayDimensions(const QList<Json>& snapshots, const QString& dateKey);

// The "Hora" of a document made at `createdAt`: its local hour, as "09:00".
QString hourLabel(const QString& createdAt);

} // namespace norvan
