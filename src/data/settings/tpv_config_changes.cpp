/*
 * Holds the single object whose signal announces reloaded terminal options.
 */
#include "data/settings/tpv_config_changes.h"

namespace norvan {

TpvConfigChanges& TpvConfigChanges::instance() {
    static TpvConfigChanges changes;
    return changes;
}

} // namespace norvan
