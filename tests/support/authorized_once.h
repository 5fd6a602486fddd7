#pragma once

#include "data/store/pos_store.h"
#include "data/store/staff_permission_keys.h"

#include <QString>
#include <functional>

// Kept apart from store_fixture: the benchmarks build that one without GoogleTest.
namespace norvan::test {

// An operation handed a supervisor's authorisation: run with none while the signed-in actor lacks
// `key`, it is denied that key and `written` does not move; run once with the authorisation of
// `supervisorId`, it passes and its newest `auditAction` row is the actor's and names the
// supervisor.
void expectAuthorizedOnce(PosStore& store, const QString& supervisorId, const QString& key,
                          const std::function<void(const OneOffAuthorization*)>& attempt,
                          const std::function<qint64()>& written, const QString& auditAction);

} // namespace norvan::test
