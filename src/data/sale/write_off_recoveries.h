#pragma once

#include "domain/json.h"

#include <QString>

namespace norvan {

struct OneOffAuthorization;

class PosStore;

// Money collected later for an account closed by write-off.
struct WriteOffCollection {
    QString receiptId{}; // the write-off document
    qint64 cash = 0;
    qint64 card = 0;
    qint64 tendered = 0; // cash handed over; the rest above `cash` is change
    qint64 bizum = 0;
    // The caller's id for this attempt, reused only to retry it.
    QString operationId{};
};

// Takes what a customer pays of a written-off amount into the open drawer, tied to the document:
// the account stays closed and no new sale or number is made.
class WriteOffRecoveries {
public:
    explicit WriteOffRecoveries(PosStore& store) : m_store(store) {}

    // The collection as stored in the journal (`operationId`, `receiptId`, `number`, `orderId`,
    // `amount`, `methods`, `tendered`, `change`, `remaining`, `employeeId`, `employee`, `at`,
    // `shiftId`, `legend`); a retry of the same id gives back the same object.
    Json collectWriteOff(const WriteOffCollection& collection,
                         const OneOffAuthorization* authorization = nullptr);

private:
    PosStore& m_store;
};

} // namespace norvan
