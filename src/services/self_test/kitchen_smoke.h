#pragma once

#include "services/self_test/native_smoke.h"

#include <QCoro/QCoroTask>

namespace norvan {

class PosStore;

// On a set-up store with the owner signed in: pairs a kitchen screen, sends an account to it and
// checks the ready mark, the waiter's alert, the receipts and the service notes.
QCoro::Task<void> kitchenSmoke(PosStore& store, SelfTestReport& report);

} // namespace norvan
