#pragma once

#include "data/catalogue/catalogue_operations.h"
#include "data/store/sqlite_fwd.h"

namespace norvan {

// What CatalogueOperations runs inside the caller's transaction: for the data layer alone.
class CatalogueOperationsInternal {
public:
    explicit CatalogueOperationsInternal(PosStore& store) : m_store(store) {}

    // The same checks and reads as the public ones, through the caller's transaction.
    void validateProductDetails(const Json& details, SQLite::Database& executor);
    QList<Json> configurations(const QString& kind, SQLite::Database& executor);
    // The body of the add, inside the caller's transaction and without journal: also what opening
    // an account with its first product runs.
    void addConfigured(SQLite::Database& transaction, const QString& orderId, const QString& productId,
                       const ProductChoices& choices = {});

private:
    PosStore& m_store;
};

} // namespace norvan
