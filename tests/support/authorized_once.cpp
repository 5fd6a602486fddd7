/*
 * Runs the same operation three times (without an authorisation, with one, and without again) and
 * checks after each run whether it was refused. The row count from `written` and the newest audit
 * row show what the first two runs left in the store. Someone must already be signed in, because
 * the actor is read from the session before the first run.
 */
#include "support/authorized_once.h"

#include "data/store/pos_store_internal.h"
#include "data/store/sql.h"
#include "support/refusal.h"
#include "support/store_fixture.h"

#include <gtest/gtest.h>

namespace norvan::test {

void expectAuthorizedOnce(PosStore& store, const QString& supervisorId, const QString& key,
                          const std::function<void(const OneOffAuthorization*)>& attempt,
                          const std::function<qint64()>& written, const QString& auditAction) {
    SQLite::Database& db = internal(store).database();
    const QString actor = store.session().actor->id;
    // One baseline serves both checks: the refused run must leave it unchanged, so a later rise
    // can only come from the authorised run.
    const qint64 before = written();
    EXPECT_EQ(refusalOrDenial([&] { attempt(nullptr); }), QStringLiteral("PermissionDenied ") + key);
    EXPECT_EQ(written(), before) << "a refusal writes nothing";
    const auto row = sql::row(db, "SELECT * FROM employees WHERE id = ?", supervisorId);
    // ASSERT returns from this function before the empty row would be dereferenced; the caller's
    // test goes on after it.
    ASSERT_TRUE(row);
    const OneOffAuthorization authorization = authorizationBy(store, Employee::fromRow(*row), actor, key);
    EXPECT_EQ(refusalOrDenial([&] { attempt(&authorization); }), kPassed);
    EXPECT_GT(written(), before);
    // The highest rowid is the row inserted last, so older entries of the same action are not
    // picked up.
    const auto audit = sql::row(
        db, "SELECT actor, detail FROM audit WHERE action = ? ORDER BY rowid DESC LIMIT 1", auditAction);
    ASSERT_TRUE(audit) << auditAction.toStdString();
    EXPECT_EQ(rowText(*audit, "actor"), actor);
    EXPECT_TRUE(rowText(*audit, "detail")
                    .startsWith(QStringLiteral("Autorizado por ") + supervisorId + QStringLiteral(" · ")))
        << rowText(*audit, "detail").toStdString();
    // Nothing of it is left for the next call: refused for the right, or, where the first run left
    // nothing to do, for what the data now makes impossible.
    EXPECT_NE(refusalOrDenial([&] { attempt(nullptr); }), kPassed);
}

} // namespace norvan::test
