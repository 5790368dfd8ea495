// UTF-16 game text and the one place where it meets UTF-8 (paths, SDL, FreeType, log output).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace velmora {

// UTF-8 to UTF-16; invalid sequences become U+FFFD.
std::u16string Utf8ToUtf16(std::string_view text);
// UTF-16 to UTF-8; a lone surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text);

// Length of a zero-terminated UTF-16 field of at most `capacity` units.
size_t BoundedLength(const char16_t* text, size_t capacity);

// Copies `text` into a fixed field of `capacity` units (terminator included), cutting it so that
// it always ends in a zero and never splits a surrogate pair. Returns the units copied.
size_t CopyTruncated(char16_t* field, size_t capacity, std::u16string_view text);

}  // namespace velmora
