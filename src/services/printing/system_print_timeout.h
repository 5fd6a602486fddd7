#pragma once

#include <exception>

namespace norvan {

// The system printing service did not answer within the driver's limit.
class SystemPrintTimeout : public std::exception {
public:
    const char* what() const noexcept override { return "system printing did not answer in time"; }
    const char* typeName() const noexcept { return "SystemPrintTimeout"; }
};

} // namespace norvan
