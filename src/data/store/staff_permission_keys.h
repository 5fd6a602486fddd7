#pragma once

#include <QString>
#include <QStringList>
#include <array>

namespace norvan {

struct StaffPermissionKey {
    const char* key;
    const char* label;
    bool manager;
    bool waiter;
};

// The 28 permission keys in their fixed order (the order of the access key and of an
// authorisation's list), with their labels and the manager and waiter defaults.
const std::array<StaffPermissionKey, 28>& staffPermissionKeys();

bool isStaffPermissionKey(const QString& key);
QString staffPermissionLabel(const QString& key);

// What a service sign-in keeps, whatever the role.
const QStringList& servicePermissionKeys();

// A supervisor's one-off authorisation of one rerun of one action. The rerun carries it to its
// store calls; nothing else ever sees it.
struct OneOffAuthorization {
    QString actor;           // who asked
    QString permission;      // the key that was refused
    QStringList permissions; // every key the supervisor holds, in table order
    QString supervisor;
    int discountMax = 0;
};

} // namespace norvan
