#pragma once

#include <QCoro/QCoroTask>

namespace norvan {

class MainContext;
class PosStore;

// "Reposición": the replenishment page; each change it makes sets the fixed button's count.
QCoro::Task<void> openReplenishment(MainContext& context);
// The number of pending shopping-list entries, as the fixed button's badge shows it.
int pendingPurchases(PosStore& store);

} // namespace norvan
