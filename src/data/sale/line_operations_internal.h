#pragma once

#include "data/sale/line_operations.h"
#include "data/store/sqlite_fwd.h"

namespace norvan {

class LineOperationsInternal {
public:
    explicit LineOperationsInternal(PosStore& store) : m_store(store) {}

    // Inside the caller's transaction: refuses when any of the lines is negative (such a line can
    // only be removed). Ids without a row are passed over.
    static void rejectNegativeLines(SQLite::Database& transaction, const QStringList& lineIds);

    // Just before inserting the row `newLineId` that takes units of the line `lineId`: the row
    // carries the line's recipe reservation, so a sold-out or archived ingredient does not stop
    // units already sold from being sent apart, moved, split or noted.
    static void carryRecipeReservation(SQLite::Database& transaction, const QString& lineId,
                                       const QString& newLineId);

    // Inside the transaction: one notice per destination of the line, first seen first, for units
    // a kitchen or bar already has.
    void queueNotices(SQLite::Database& transaction, const TabOrder& account, const OrderLine& line,
                      bool voided, const QStringList& rows);

private:
    PosStore& m_store;
};

} // namespace norvan
