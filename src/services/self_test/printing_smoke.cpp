#include "services/self_test/printing_smoke.h"

namespace norvan {

QCoro::Task<void> printingSmoke(SelfTestRun& run) {
    (void)run;
    co_return;
}

} // namespace norvan
