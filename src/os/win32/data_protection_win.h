#pragma once

#include <cstddef>
#include <string>

namespace norvan::win32 {

// The data-protection service of the signed-in user, without any user interface: false when the
// service refuses. Blocking.
bool protectForUser(const char* data, std::size_t length, std::string& output);
bool unprotectForUser(const char* data, std::size_t length, std::string& output);

} // namespace norvan::win32
