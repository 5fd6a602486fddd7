#pragma once

#include "services/self_test/native_smoke.h"

#include <QCoro/QCoroTask>

namespace norvan {

// On its own "pda.sqlite": handheld sessions beside the terminal's, idempotent handheld
// operations and payments, the optional notice, the drawer, write-off recovery and PIN-less access.
QCoro::Task<void> handheldSmoke(SelfTestRun& run);

} // namespace norvan
