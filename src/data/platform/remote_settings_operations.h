#pragma once

namespace norvan {

struct TpvOption;

// The business texts and the part of the terminal options that the owner may edit from the
// online account. What runs inside a transaction is in remote_settings_operations_internal.h.
class RemoteSettingsOperations {
public:
    // Not security, counters, devices, the fixed buttons of the screen, nor an option that has no
    // effect yet.
    static bool remotelyEditable(const TpvOption& option);
};

} // namespace norvan
