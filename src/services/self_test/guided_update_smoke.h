#pragma once

#include "services/self_test/native_smoke.h"

#include <QCoro/QCoroTask>

namespace norvan {

class PosStore;

// On an open store with the owner signed in: a manifest signed with a key pair made for this run,
// the update installer with a probe in place of the program start, and a changed package.
QCoro::Task<void> guidedUpdateSmoke(PosStore& store, SelfTestReport& report);

} // namespace norvan
