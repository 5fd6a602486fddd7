#include "services/self_test/probe_day_smoke.h"

namespace norvan {

QCoro::Task<void> probeDaySmoke(SelfTestRun& run) {
    (void)run;
    co_return;
}

} // namespace norvan
