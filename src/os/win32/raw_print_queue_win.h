#pragma once

#include <cstddef>
#include <string>

namespace norvan::win32 {

// One RAW job through the print spooler: 0 accepted, 1 the queue or the document was refused
// before any byte was handed over, 2 a started document did not take every byte. Blocking.
int writeRawJob(const std::wstring& queueName, const char* data, std::size_t length);

} // namespace norvan::win32
