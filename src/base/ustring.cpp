// UTF-8 <-> UTF-16 conversion.
#include "base/ustring.h"

namespace velmora {

// Converts text between UTF-8 and UTF-16 and fits UTF-16 into fixed, zero-terminated fields.
// Neither conversion fails: malformed input becomes U+FFFD and decoding goes on where it can.
std::u16string Utf8ToUtf16(std::string_view s) {
  std::u16string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    uint8_t c = static_cast<uint8_t>(s[i]);
    uint32_t cp = 0xFFFD;
    size_t n = 1;
    if (c < 0x80) {
      cp = c;
    } else if ((c >> 5) == 0x6) {
      n = 2;
      cp = c & 0x1F;
    } else if ((c >> 4) == 0xE) {
      n = 3;
      cp = c & 0x0F;
    } else if ((c >> 3) == 0x1E) {
      n = 4;
      cp = c & 0x07;
    } else {
      out.push_back(u'\uFFFD');
      ++i;
      continue;
    }
    // A sequence cut off by the end of the text yields one replacement, and the rest is dropped.
    if (i + n > s.size()) {
      out.push_back(u'\uFFFD');
      break;
    }
    bool ok = true;
    for (size_t k = 1; k < n; ++k) {
      uint8_t cc = static_cast<uint8_t>(s[i + k]);
      if ((cc >> 6) != 0x2) {
        ok = false;
        break;
      }
      cp = (cp << 6) | (cc & 0x3F);
    }
    if (!ok) {
      out.push_back(u'\uFFFD');
      // Only the lead byte is skipped, so the bytes after it are decoded afresh: E2 41 42 gives
      // U+FFFD, then A and B.
      ++i;
      continue;
    }
    i += n;
    if (cp >= 0x10000 && cp <= 0x10FFFF) {
      // U+1F600 leaves F600, whose upper bits give D83D and lower ten bits DE00.
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else if (cp < 0x10000 && !(cp >= 0xD800 && cp <= 0xDFFF)) {
      out.push_back(static_cast<char16_t>(cp));
    } else {
      out.push_back(u'\uFFFD');
    }
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    uint32_t cp = s[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      // A surrogate without its partner has no UTF-8 form.
      cp = 0xFFFD;
    }
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      // U+00E9 becomes C3 A9.
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

// For fields that may be full and have no terminator: the scan never reads past capacity.
size_t BoundedLength(const char16_t* text, size_t capacity) {
  size_t n = 0;
  while (n < capacity && text[n] != 0) ++n;
  return n;
}

size_t CopyTruncated(char16_t* field, size_t capacity, std::u16string_view text) {
  if (capacity == 0) return 0;
  // One unit is kept for the terminator: "hello" into capacity 4 stores "hel" and returns 3.
  size_t n = text.size() < capacity - 1 ? text.size() : capacity - 1;
  // Never leave the first half of a surrogate pair without its second half.
  if (n > 0 && n < text.size() && text[n - 1] >= 0xD800 && text[n - 1] <= 0xDBFF) --n;
  for (size_t i = 0; i < n; ++i) field[i] = text[i];
  // Clears the whole tail, so no old text remains behind the terminator.
  for (size_t i = n; i < capacity; ++i) field[i] = 0;
  return n;
}

}  // namespace velmora
