#pragma once

#include "services/self_test/native_smoke.h"

#include <QCoro/QCoroTask>
#include <QString>

namespace norvan {

// On the probe store: sets it up with the example catalogue and signs the owner in, then the
// handheld start, platform, sale, refund, split, handover, stock, course, invitation, clock,
// X and Z, immutability, integrity, verified copy ("backup.sqlite") and period report checks.
// Pairing links are pinned to `webHost` (empty: no link is accepted).
QCoro::Task<void> probeDaySmoke(SelfTestRun& run, QString webHost);

} // namespace norvan
