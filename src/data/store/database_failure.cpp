/*
 * Sorts a caught error by rethrowing it, so that the catch clauses tell SQLite's exceptions from
 * the rest.
 */
#include "data/store/database_failure.h"
#include "data/store/sql.h"

#include <SQLiteCpp/Exception.h>

namespace norvan {

std::optional<DatabaseFailure> databaseFailureOf(const std::exception_ptr& error) {
    try {
        // `error` must not be null: rethrowing a null exception_ptr is undefined.
        std::rethrow_exception(error);
    } catch (const SQLite::Exception& failure) {
        return DatabaseFailure{failure.getExtendedErrorCode(), QString::fromUtf8(failure.what())};
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace norvan
