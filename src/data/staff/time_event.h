#pragma once

#include <QString>
#include <optional>

namespace norvan {

// One row of the time clock: a clock event, or a correction of one (with `originalId` set).
struct TimeEvent {
    QString id;
    QString employeeId;
    QString kind; // "in", "out", "pause" or "resume"
    std::optional<QString> originalId;
    QString effectiveAt;
    QString reason;
    QString actor;
    QString at;

    bool operator==(const TimeEvent&) const = default;
};

} // namespace norvan
