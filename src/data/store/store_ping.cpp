/*
 * Checks isOpen() before it asks internal(store) for the database, and turns whatever the query
 * throws into a plain false.
 */
#include "data/store/store_ping.h"

#include "data/store/pos_store.h"
#include "data/store/pos_store_internal.h"

#include <SQLiteCpp/Database.h>

namespace norvan {

bool pingStore(PosStore& store) noexcept {
    try {
        return store.isOpen() && internal(store).database().execAndGet("SELECT 1").getInt() == 1;
    } catch (...) {
        return false;
    }
}

} // namespace norvan
