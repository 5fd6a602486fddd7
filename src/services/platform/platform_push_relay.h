#pragma once

#include <QCoro/QCoroTask>

namespace norvan {

class PlatformController;

// One pass of the relay of handheld push notices, the controller's `pushPass` step: the
// unanswered outbox entries sent to the account service one by one and their final answers
// recorded. Never fails: its state is the controller's pushStatus and pushRetryAt.
QCoro::Task<void> platformPushPass(PlatformController& controller);

} // namespace norvan
