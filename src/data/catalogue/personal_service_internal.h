#pragma once

#include "data/catalogue/personal_service.h"
#include "data/store/sqlite_fwd.h"

namespace norvan {

// What PersonalService runs inside the caller's transaction: for the data layer alone.
class PersonalServiceInternal {
public:
    explicit PersonalServiceInternal(PosStore& store) : m_store(store) {}

    // Inside the transaction that adds a product to an account: the product goes first in the
    // acting employee's recent list. Nothing happens without an acting employee.
    void rememberServiceProduct(SQLite::Database& transaction, const QString& productId);
    // The stored object of an identity; a missing row reads as an empty object. A row that is not
    // a JSON object is a broken record and throws std::invalid_argument.
    static Json personalData(SQLite::Database& executor, const QString& identity);
    static void putPersonalData(SQLite::Database& executor, const QString& identity, const Json& data);

private:
    PosStore& m_store;
};

} // namespace norvan
