// The speaking characters' voice lists: which character 0 to 6 says voice file n. Game content,
// read from a small text file (format in src/sound/README.md).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

constexpr int32_t kVoiceCharacters = 7;
// Where the game's lists are: a loose file first, else the entry in the voice archive.
constexpr char16_t kVoiceListPath[] = u"VCE\\VOICELIST.txt";

class VoiceCharacterTable {
 public:
  // 0 loaded; 1 the file is not there; 2 it is malformed (a Log line names the line). On failure
  // the table is left empty, so every voice number belongs to no character.
  int32_t Load(std::u16string_view path = kVoiceListPath, std::u16string_view archive = {});
  // Parses the text of a list file. 0 or 2 as Load; `error` says what is wrong and where.
  int32_t Parse(std::string_view text, std::string* error = nullptr);
  void Clear();

  // The character whose list holds the number, else -1.
  int32_t FindVoiceCharacter(uint32_t number) const;
  const std::vector<uint16_t>& List(int32_t character) const;
  size_t Count() const;

 private:
  std::vector<uint16_t> lists_[kVoiceCharacters];
  // Character + 1 by voice number, 0 for none: lists never share a number, so one lookup is the
  // same as searching the lists in character order.
  std::vector<int8_t> owner_;
};

}  // namespace velmora
