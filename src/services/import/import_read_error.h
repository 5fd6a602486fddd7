#pragma once

#include <stdexcept>

namespace norvan {

// A fault of an imported file that has no sentence of its own (corrupt compressed data, a
// character reference naming no character); the import screen reports it with its fixed sentence.
class ImportReadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    const char* typeName() const noexcept { return "ImportReadError"; }
};

} // namespace norvan
