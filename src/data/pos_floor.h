#pragma once

#include <QString>
#include <SQLiteCpp/Database.h>

namespace norvan {

class PosStore;

// Rooms, tables and their layout: the floor plan's extension of the store.
class FloorLayoutOperations {
public:
    explicit FloorLayoutOperations(PosStore& store) : m_store(store) {}

    // Inside the caller's transaction: whether an open account sits on the table, as its own
    // table or as a joined one.
    static bool tableHasOpenAccount(SQLite::Database& transaction, const QString& tableId);

private:
    [[maybe_unused]] PosStore& m_store;
};

} // namespace norvan
