#pragma once

#include "data/sale/line_attribute_operations.h"
#include "data/store/sqlite_fwd.h"
#include "domain/tab_order.h"

namespace norvan {

// What LineAttributeOperations runs inside the caller's transaction: for the data layer alone.
class LineAttributeOperationsInternal {
public:
    explicit LineAttributeOperationsInternal(PosStore& store) : m_store(store) {}

    // Each live line not yet stamped gets the account's tariff in force and its configured name,
    // so that a later change of tariff never says what an earlier item was sold at.
    void stampLineTariffs(SQLite::Database& transaction, const TabOrder& account);
    // The configured name of a listed tariff, else its id.
    QString tariffName(SQLite::Database& transaction, const QString& tariffId);

private:
    PosStore& m_store;
};

} // namespace norvan
