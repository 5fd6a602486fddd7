#pragma once

#include <QCoro/QCoroTask>

namespace norvan {

class PlatformController;

// One synchronisation cycle of a linked controller, its `cycle` step: the open day's report
// queued, the due events sent in two batches (stock last), the configuration sent, at most one
// remote command applied and reported, and the stock assignment taken over. Runs inside the
// controller's action funnel: a failure that ends the cycle leaves it for the funnel's sentence.
QCoro::Task<void> platformSyncCycle(PlatformController& controller);

} // namespace norvan
