#pragma once

#include "services/self_test/native_smoke.h"

#include <QCoro/QCoroTask>

namespace norvan {

// On four databases of their own, each closed before it leaves: accounts served at the bar,
// linked quantities, a simple cash count, timed bar rounds and the sealed public demo.
QCoro::Task<void> localServiceSmoke(SelfTestRun& run);

} // namespace norvan
