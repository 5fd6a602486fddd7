#pragma once

#include "data/sale/floor_operations.h"
#include "data/store/sqlite_fwd.h"

namespace norvan {

class FloorOperationsInternal {
public:
    explicit FloorOperationsInternal(PosStore& store) : m_store(store) {}

    // Inside the caller's transaction: closes the account's open bar round under one round
    // number, keeping its drinks for a repeat. Nothing open changes nothing; false then.
    bool stampLocalRound(SQLite::Database& transaction, const TabOrder& account, const Employee& closer);

private:
    PosStore& m_store;
};

} // namespace norvan
