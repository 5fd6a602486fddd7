#include "services/self_test/local_service_smoke.h"

namespace norvan {

QCoro::Task<void> localServiceSmoke(SelfTestRun& run) {
    (void)run;
    co_return;
}

} // namespace norvan
