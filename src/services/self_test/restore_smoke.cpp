#include "services/self_test/restore_smoke.h"

namespace norvan {

QCoro::Task<void> restoreAndStaffSmoke(SelfTestRun& run) {
    (void)run;
    co_return;
}

} // namespace norvan
