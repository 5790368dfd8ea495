// The scanner the message markup is read with: a cursor into a zero-terminated text.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace velmora {

struct MarkupCursor {
  const char16_t* Text = nullptr;  // zero-terminated
  size_t Pos = 0;
  size_t Length = 0;  // index of the terminating zero
};

MarkupCursor MakeMarkupCursor(const char16_t* text);

// On a case-sensitive match the cursor passes the literal and the result is true.
bool ScanMatch(MarkupCursor& cursor, std::u16string_view literal);
// An optional "-" or "+", then hexadecimal digits up to the first other character, in 32 bits
// (negated after "-"). 0 ok (a sign alone gives 0); 1 no text; 2 (cursor unmoved) the first
// character is neither a sign nor a digit.
int32_t ScanHexNumber(MarkupCursor& cursor, uint32_t* value);
// Skips the delimiters (space, tab, ",", "<", ">"), then copies up to the next one; at most
// `capacity` - 1 characters are kept (the rest of the token is passed over) and a zero ends the
// copy. 0 ok; 1 there is no text.
int32_t ScanToken(MarkupCursor& cursor, char16_t* out, size_t capacity, size_t* length);
// The next character; the cursor advances unless it stands on the terminating zero. 0, or 1
// with no text.
int32_t ScanChar(MarkupCursor& cursor, char16_t* out);
// The character at a signed offset from the cursor. 0 with it; 1 no text; 2 (out untouched) the
// offset points before the start or past the terminating zero.
int32_t ScanPeek(const MarkupCursor& cursor, int64_t offset, char16_t* out);

}  // namespace velmora
