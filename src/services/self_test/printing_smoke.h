#pragma once

#include "services/self_test/native_smoke.h"

#include <QCoro/QCoroTask>

namespace norvan {

// On the probe store after the restores: network and missing raw printers, the training
// database, designed tickets, the history and its print log, privacy, tariffs, asked prices, the
// error log, floor items and the pre-update copy.
QCoro::Task<void> printingSmoke(SelfTestRun& run);

} // namespace norvan
