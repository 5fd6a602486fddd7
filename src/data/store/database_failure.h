#pragma once

#include <QString>
#include <exception>
#include <optional>

namespace norvan {

// A failure of the database library, as logs and start-up classify it, without the library's
// types: its extended result code and its text.
struct DatabaseFailure {
    int extendedCode = 0;
    QString text;
};

// None when the error is not the database library's.
std::optional<DatabaseFailure> databaseFailureOf(const std::exception_ptr& error);

} // namespace norvan
