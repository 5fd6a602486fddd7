#pragma once

#include <QByteArrayView>
#include <QString>
#include <array>
#include <optional>

namespace norvan {

// The single-byte character tables that files from other programs and receipt printers use. The
// catalogue importer decodes with them and the ESC/POS writer encodes with them, so both always
// agree on what a byte means.
enum class CodePage { cp437, cp850, cp858, cp1252 };

// Marks a byte that the page leaves without a character.
inline constexpr char16_t kNoCharacter = 0xFFFF;

using CodePageUpperHalf = std::array<char16_t, 128>;

// The characters of bytes 0x80 to 0xFF, in byte order. Bytes below 0x80 are ASCII on every page.
const CodePageUpperHalf& codePageUpperHalf(CodePage page);

// Bytes to text; a byte the page leaves undefined reads as U+FFFD.
QString decodeCodePage(QByteArrayView bytes, CodePage page);

// The byte of one character on the page, or none when the page does not have it.
std::optional<unsigned char> encodeCodePageChar(char32_t character, CodePage page);

} // namespace norvan
