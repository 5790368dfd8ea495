// The voice list file: parsing with every rule checked.
#include "sound/voice_table.h"

#include <cstdlib>

#include "base/log.h"
#include "files/cfile.h"

namespace velmora {
namespace {

// Parses voice list text into one ascending number list per character plus a reverse array from
// voice number to character. Loading clears the table, reads the file and hands its bytes to the
// parser, which fills local copies and moves them into the members only after the last line
// passes. Lookups therefore see a complete table or an empty one. Commas count as blanks between
// numbers.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == ','; }

// Reads an unsigned decimal number at `i`; false when there is none or it is above 65535.
bool ReadNumber(std::string_view line, size_t& i, uint32_t& value) {
  size_t start = i;
  uint32_t v = 0;
  while (i < line.size() && line[i] >= '0' && line[i] <= '9') {
    v = v * 10 + static_cast<uint32_t>(line[i] - '0');
    // Checked after each digit, so the 32-bit value cannot wrap however long the digit run is.
    if (v > 65535) return false;
    ++i;
  }
  value = v;
  return i > start;
}

}  // namespace

void VoiceCharacterTable::Clear() {
  for (auto& l : lists_) l.clear();
  owner_.clear();
}

const std::vector<uint16_t>& VoiceCharacterTable::List(int32_t character) const {
  // Static, so the reference returned for a character out of range stays valid after the call.
  static const std::vector<uint16_t> empty;
  if (character < 0 || character >= kVoiceCharacters) return empty;
  return lists_[character];
}

size_t VoiceCharacterTable::Count() const {
  size_t n = 0;
  for (const auto& l : lists_) n += l.size();
  return n;
}

int32_t VoiceCharacterTable::FindVoiceCharacter(uint32_t number) const {
  // The owner array is empty after Clear, so this test also answers -1 for an unloaded table.
  if (number >= owner_.size()) return -1;
  return owner_[number] - 1;
}

int32_t VoiceCharacterTable::Parse(std::string_view text, std::string* error) {
  Clear();
  std::vector<uint16_t> lists[kVoiceCharacters];
  std::vector<int8_t> owner(65536, 0);
  bool header = false;
  size_t line_no = 0;
  auto fail = [&](const std::string& what) {
    if (error) *error = "line " + std::to_string(line_no) + ": " + what;
    return 2;
  };
  size_t pos = 0;
  if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") pos = 3;  // a UTF-8 byte order mark
  while (pos <= text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    ++line_no;
    size_t hash = line.find('#');
    if (hash != std::string_view::npos) line = line.substr(0, hash);
    while (!line.empty() && (IsSpace(line.back()) || line.back() == '\r')) line.remove_suffix(1);
    size_t i = 0;
    while (i < line.size() && IsSpace(line[i])) ++i;
    if (i == line.size()) {
      // Text ending in a newline gives one last empty line, which ends the loop here.
      if (end == text.size()) break;
      continue;
    }
    line = line.substr(i);
    if (!header) {
      if (line != "voicelist 1") return fail("expected \"voicelist 1\"");
      header = true;
      continue;
    }
    i = 0;
    uint32_t character = 0;
    if (!ReadNumber(line, i, character) || character >= static_cast<uint32_t>(kVoiceCharacters))
      return fail("expected a character 0 to 6");
    if (i >= line.size() || line[i] != ':') return fail("expected ':' after the character");
    ++i;
    // A character may have several lines; they extend the same list, so the ascending rule carries
    // over from one to the next.
    std::vector<uint16_t>& list = lists[character];
    for (;;) {
      while (i < line.size() && IsSpace(line[i])) ++i;
      if (i >= line.size()) break;
      uint32_t first = 0, last = 0;
      if (!ReadNumber(line, i, first) || first == 0) return fail("expected a voice number 1 to 65535");
      last = first;
      // The dash must touch both numbers: 5-8 adds 5, 6, 7 and 8, while "5 - 8" fails.
      if (i < line.size() && line[i] == '-') {
        ++i;
        if (!ReadNumber(line, i, last) || last < first) return fail("bad range end");
      }
      if (i < line.size() && !IsSpace(line[i])) return fail("unexpected character in the list");
      // Also catches a repeat within one list; the owner check below catches numbers shared
      // between characters.
      if (!list.empty() && first <= list.back()) return fail("numbers must ascend within a list");
      // The counter is 32 bits wide, so a range ending at 65535 still terminates.
      for (uint32_t n = first; n <= last; ++n) {
        if (owner[n] != 0)
          return fail("voice " + std::to_string(n) + " is already in the list of character " +
                      std::to_string(owner[n] - 1));
        owner[n] = static_cast<int8_t>(character + 1);
        list.push_back(static_cast<uint16_t>(n));
      }
    }
    if (end == text.size()) break;
  }
  if (!header) {
    line_no = 1;
    return fail("expected \"voicelist 1\"");
  }
  // Reached only when all lines passed; the members were cleared at the start, so an earlier
  // failure leaves them empty.
  for (int32_t c = 0; c < kVoiceCharacters; ++c) lists_[c] = std::move(lists[c]);
  owner_ = std::move(owner);
  return 0;
}

int32_t VoiceCharacterTable::Load(std::u16string_view path, std::u16string_view archive) {
  Clear();
  CFile file;
  if (file.Load(path, archive.empty() ? std::u16string_view(VoiceArchiveName) : archive) != 0) {
    Log(u"VoiceCharacterTable::Load >> ファイルが読み込めない %s", path);
    return 1;
  }
  std::string error;
  // The view points into the file's buffer, so the file object must outlive the parse.
  int32_t r = Parse(std::string_view(reinterpret_cast<const char*>(file.Data), file.Size), &error);
  if (r != 0) Log(u"VoiceCharacterTable::Load >> %s: %s", path, error);
  return r;
}

}  // namespace velmora
