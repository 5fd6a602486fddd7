#pragma once

// Plain C++ on purpose: the Windows side of the host converts its arguments with it.

#include <cstddef>
#include <string>
#include <string_view>

namespace norvan {

// Longest argument handed on; anything beyond is cut.
inline constexpr std::size_t maxArgumentUnits = 32767;

// UTF-16 to UTF-8, refusing invalid text: an unpaired surrogate gives the empty text, so that
// a broken argument keeps its position without reaching the application half-decoded.
std::string utf16ToUtf8(std::u16string_view text);

} // namespace norvan
