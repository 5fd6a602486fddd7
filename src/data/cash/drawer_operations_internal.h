#pragma once

#include "data/store/sqlite_fwd.h"
#include "domain/json.h"

#include <QStringList>

namespace norvan {

// Cash-drawer incidents of the given shifts, read inside the caller's transaction: an object with
// drawerNoSale, drawerPulses, drawerFailed and drawerUncertain. A drawer request that was reserved
// in the journal ("drawer:" + operation id, its stored reservation naming the shiftId) but never got
// its drawerEvents row is unknown: the drawer may have opened, so it counts as a no-sale opening and
// as an unconfirmed pulse.
Json drawerSummary(SQLite::Database& transaction, const QStringList& shiftIds);

} // namespace norvan
