#pragma once

#include "domain/employee.h"
#include "domain/staff_role.h"

#include <QString>
#include <optional>

namespace norvan {

// What a handheld sign-in saw; only the handheld link sets and compares it.
struct HandheldSignIn {
    bool withoutPin = false;
    std::optional<QString> automaticDeviceId;
    std::optional<QString> assignmentFingerprint;
    std::optional<QString> pinHashSeen;
    std::optional<StaffRole> roleSeen;
};

// Who works at one store object and how: read as one value through PosStore::session(), changed
// only through the store's setters.
struct Session {
    std::optional<Employee> actor;
    bool ownerAsManager = false; // the owner working with a manager's rights
    bool service = false;        // a service sign-in, with reduced rights
    bool handheld = false;       // the store object of a handheld's session
    HandheldSignIn handheldSignIn;
    bool training = false;
    bool publicDemo = false;
    QString operatingMode = QStringLiteral("pruebas");
    bool onlineLinked = false;
    bool restoreInProgress = false;

    // A public demo is always in training.
    bool inTraining() const { return training || publicDemo; }
    bool ownerWorkingAsManager() const { return actor.has_value() && ownerAsManager; }
    // The owner's own PIN, neither a service sign-in nor working as a manager.
    bool fullOwner() const { return actor && actor->role == StaffRole::owner && !service && !ownerAsManager; }
};

} // namespace norvan
