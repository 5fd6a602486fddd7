#pragma once

#include "services/self_test/native_smoke.h"

#include <QCoro/QCoroTask>

namespace norvan {

// On a new store at the path: links it to a fictitious account, applies remote catalogue, staff,
// time and design commands and compares the provisional day report with the X report, then runs
// the kitchen checks on the same store and closes it, also when a step fails.
QCoro::Task<void> remoteCatalogueSmoke(QString databasePath, SelfTestReport& report);

} // namespace norvan
