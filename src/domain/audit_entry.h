#pragma once

#include <QString>

namespace norvan {

// One row of the audit trail.
struct AuditEntry {
    QString id;
    QString actor;
    QString action;
    QString entity;
    QString detail;
    QString at;

    bool operator==(const AuditEntry&) const = default;
};

} // namespace norvan
