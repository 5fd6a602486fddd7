/*
 * Prepares the terminal's settings so that a phone session can log in without a PIN, then opens
 * that session and returns it to the caller, who owns it. The phone id in the settings row and the
 * one in `handheldId` must stay the same.
 */
#include "support/handheld_session.h"
#include "data/store/pos_store_internal.h"

#include "data/handheld/pda_operations.h"
#include "data/store/sql.h"
#include "support/await_task.h"
#include "support/store_fixture.h"

namespace norvan::test {

std::unique_ptr<PosStore> pinlessHandheld(PosStore& terminal, const QString& employeeId) {
    auto& db = internal(terminal).database();
    // An existing pairing row is kept, so a second employee can be signed in on the same terminal.
    sql::exec(db, "INSERT OR IGNORE INTO settings(key, value) VALUES ('pda.device.phone-0001', ?)",
              QStringLiteral(
                  R"({"id":"phone-0001","label":"Sala","key":"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=",)"
                  R"("revoked":false,"createdAt":"2026-01-01T10:00:00.000Z","kind":"waiter",)"
                  R"("employeeId":null,"automaticEmployee":false})"));
    // Set before the login below, which passes an empty PIN.
    setOption(db, QStringLiteral("pda.pinless.") + employeeId, QStringLiteral("true"));
    auto handheld = PdaOperations::pdaSession(terminal);
    awaitTask(PdaOperations(*handheld).loginPda(employeeId, QString()));
    return handheld;
}

QString handheldId(const QString& employeeId, const QString& operation) {
    // Employee "e7" and operation "op1" give "pda:phone-0001:e7:op1".
    return QStringLiteral("pda:phone-0001:") + employeeId + QLatin1Char(':') + operation;
}

} // namespace norvan::test
