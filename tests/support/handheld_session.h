#pragma once

#include "data/store/handheld_checks.h"
#include "data/store/pos_store.h"

#include <QString>
#include <memory>

namespace norvan::test {

// A handheld's store on the terminal's file, with the employee signed in without PIN through the
// paired waiter's phone "phone-0001" (its pairing and PIN-less permission are seeded here).
std::unique_ptr<PosStore> pinlessHandheld(PosStore& terminal, const QString& employeeId);
// The operation id that phone gives the employee's operation.
QString handheldId(const QString& employeeId, const QString& operation);

// Handheld checks that let everyone through and count how often they were asked.
class CountingHandheldChecks final : public HandheldChecks {
public:
    explicit CountingHandheldChecks(int& asked) : m_asked(asked) {}
    void requireActor(SQLite::Database&, const Employee&, const QString&, const QString&) override {
        ++m_asked;
    }
    void refreshActor(SQLite::Database&, const Row&) override { ++m_asked; }

private:
    int& m_asked;
};

} // namespace norvan::test
