/*
 * Builds the permission table from the header's macro on first use and answers key and label
 * lookups by scanning it.
 */
#include "data/store/staff_permission_keys.h"

#include <algorithm>

namespace norvan {

const std::array<StaffPermissionKey, 28>& staffPermissionKeys() {
#define NORVAN_PERMISSION_ROW(key, label, manager, waiter) {permission::key, label, manager, waiter},
    // The size is fixed: a 29th macro row does not compile until each 28 is raised.
    static const std::array<StaffPermissionKey, 28> keys = {
        {NORVAN_STAFF_PERMISSIONS(NORVAN_PERMISSION_ROW)}};
#undef NORVAN_PERMISSION_ROW
    return keys;
}

bool isStaffPermissionKey(const QString& key) {
    const auto& keys = staffPermissionKeys();
    return std::any_of(keys.begin(), keys.end(),
                       [&](const StaffPermissionKey& k) { return key == QLatin1String(k.key); });
}

QString staffPermissionLabel(const QString& key) {
    for (const StaffPermissionKey& k : staffPermissionKeys()) {
        if (key == QLatin1String(k.key))
            return QString::fromUtf8(k.label);
    }
    // An unknown key serves as its own label, so the caller still has something to show.
    return key;
}

const QStringList& servicePermissionKeys() {
    static const QStringList keys = {permission::history, permission::reprint, permission::saleTariff};
    return keys;
}

} // namespace norvan
