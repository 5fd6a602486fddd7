#pragma once

#include "data/handheld/pda_operations.h"
#include "data/store/pin_credentials.h"
#include "data/store/pos_store.h"
#include "data/store/pos_store_internal.h"
#include "data/store/sql.h"
#include "support/await_task.h"
#include "support/refusal.h"
#include "support/store_fixture.h"
#include "support/temp_database.h"

#include <QTimeZone>
#include <gtest/gtest.h>

namespace norvan::test {

inline const QString kPin = QStringLiteral("246810");

// Derivation is deliberately slow: every handheld test shares these credentials.
inline const PinCredentials& handheldPin() {
    static const PinCredentials credentials = derivePin(kPin);
    return credentials;
}

template <typename T> QString taskRefusal(QCoro::Task<T>&& task) {
    return refusalOrDenial([&] { awaitTask(std::move(task)); });
}

// A terminal store on a file with an owner "o1", a manager "m1" and waiters "w1" and "w2", all
// with the full PIN 246810; the owner is signed in at the terminal.
class HandheldTest : public testing::Test {
protected:
    void SetUp() override {
        terminal = PosStore::open(temp.path());
        terminal->setTimeSource(
            [] { return QDateTime(QDate(2026, 5, 15), QTime(10, 30), QTimeZone::utc()); });
        for (const auto& [id, role] : {std::pair{"o1", StaffRole::owner},
                                       {"m1", StaffRole::manager},
                                       {"w1", StaffRole::waiter},
                                       {"w2", StaffRole::waiter}}) {
            addEmployee(db(), QString::fromLatin1(id), role);
            sql::exec(db(), "UPDATE employees SET salt = ?, pinHash = ? WHERE id = ?", handheldPin().salt,
                      handheldPin().pinHash, QString::fromLatin1(id));
        }
        signIn(*terminal, QStringLiteral("o1"));
    }

    SQLite::Database& db() { return internal(*terminal).database(); }
    PdaOperations pda() { return PdaOperations(*terminal); }
    void setSetting(const QString& key, const QString& value) { setOption(db(), key, value); }
    QString setting(const QString& key) { return terminal->setting(key); }
    Json record(const QString& device) { return parseJson(setting(QStringLiteral("pda.device.") + device)); }
    qint64 count(const char* query) { return countOf(db(), query); }

    // A handheld's store with the employee signed in (with the PIN unless told otherwise).
    std::unique_ptr<PosStore> signedInSession(const QString& employee, const QString& pin = kPin) {
        auto session = PdaOperations::pdaSession(*terminal);
        awaitTask(PdaOperations(*session).loginPda(employee, pin));
        return session;
    }

    TempDatabase temp;
    std::unique_ptr<PosStore> terminal;
};

} // namespace norvan::test
