#include "services/self_test/handheld_smoke.h"

namespace norvan {

QCoro::Task<void> handheldSmoke(SelfTestRun& run) {
    (void)run;
    co_return;
}

} // namespace norvan
