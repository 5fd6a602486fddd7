#pragma once

#include "services/self_test/native_smoke.h"

#include <QCoro/QCoroTask>

namespace norvan {

// On the probe store after the day: first-start and administrative restores of "backup.sqlite"
// (the probe store is reopened), the waiter's service session, discounts, supplements, frozen
// notes, the catalogue import, atomic designer and floor saves and default tariffs.
QCoro::Task<void> restoreAndStaffSmoke(SelfTestRun& run);

} // namespace norvan
