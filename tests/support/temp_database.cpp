/*
 * Stops a test at once when its temporary folder cannot be made.
 */
#include "support/temp_database.h"

#include <stdexcept>

namespace norvan::test {

TempDatabase::TempDatabase() {
    if (!m_dir.isValid())
        throw std::runtime_error("cannot create a temporary folder");
}

} // namespace norvan::test
