// The markup scanner.
#include "text/markup_scanner.h"

namespace velmora {
namespace {

// Reads a text left to right through a cursor that stays between 0 and Length. The terminating
// zero at Length is a readable position, so the character under the cursor can be fetched without
// a bounds test. Failed matches leave the cursor in place, which lets a caller try one literal
// after another.
bool IsDelimiter(char16_t c) { return c == u' ' || c == u'\t' || c == u',' || c == u'<' || c == u'>'; }

int HexDigit(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

}  // namespace

MarkupCursor MakeMarkupCursor(const char16_t* text) {
  MarkupCursor c;
  c.Text = text;
  if (text)
    while (text[c.Length] != 0) ++c.Length;
  return c;
}

bool ScanMatch(MarkupCursor& cursor, std::u16string_view literal) {
  if (!cursor.Text) return false;
  // Pos does not exceed Length, so the subtraction cannot wrap.
  if (cursor.Length - cursor.Pos < literal.size()) return false;
  for (size_t i = 0; i < literal.size(); ++i)
    if (cursor.Text[cursor.Pos + i] != literal[i]) return false;
  cursor.Pos += literal.size();
  return true;
}

int32_t ScanHexNumber(MarkupCursor& cursor, uint32_t* value) {
  if (!cursor.Text) return 1;
  size_t p = cursor.Pos;
  bool negative = false;
  const char16_t first = cursor.Text[p];
  if (first == u'-' || first == u'+') {
    negative = first == u'-';
    ++p;
  } else if (HexDigit(first) < 0) {
    return 2;
  }
  uint32_t v = 0;
  // The terminating zero is no digit and ends the loop. Nine digits keep the last eight: 123456789
  // gives 0x23456789.
  for (int d; (d = HexDigit(cursor.Text[p])) >= 0; ++p) v = v << 4 | static_cast<uint32_t>(d);  // wraps in 32 bits
  // "-2" yields 0xFFFFFFFE, which a caller reads as -2 after a cast to int32_t.
  cursor.Pos = p;
  *value = negative ? 0u - v : v;
  return 0;
}

int32_t ScanToken(MarkupCursor& cursor, char16_t* out, size_t capacity, size_t* length) {
  *length = 0;
  if (capacity > 0) out[0] = 0;
  if (!cursor.Text) return 1;
  while (cursor.Pos < cursor.Length && IsDelimiter(cursor.Text[cursor.Pos])) ++cursor.Pos;
  if (cursor.Pos >= cursor.Length) return 1;
  size_t n = 0;
  while (cursor.Pos < cursor.Length && !IsDelimiter(cursor.Text[cursor.Pos])) {
    // One unit is held back for the closing zero; the cursor moves on even when the character is
    // not kept.
    if (n + 1 < capacity) out[n++] = cursor.Text[cursor.Pos];
    ++cursor.Pos;
  }
  if (capacity > 0) out[n] = 0;
  *length = n;
  return 0;
}

int32_t ScanChar(MarkupCursor& cursor, char16_t* out) {
  if (!cursor.Text) return 1;
  *out = cursor.Text[cursor.Pos];
  if (cursor.Pos < cursor.Length) ++cursor.Pos;
  return 0;
}

int32_t ScanPeek(const MarkupCursor& cursor, int64_t offset, char16_t* out) {
  if (!cursor.Text) return 1;
  const int64_t at = static_cast<int64_t>(cursor.Pos) + offset;
  // An offset that lands exactly on the terminating zero is allowed and returns 0.
  if (at < 0 || at > static_cast<int64_t>(cursor.Length)) return 2;
  *out = cursor.Text[at];
  return 0;
}

}  // namespace velmora
