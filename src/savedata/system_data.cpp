// The system data block: defaults, load and save of save000.sav, checked readers.
#include "savedata/system_data.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "base/log.h"
#include "files/cfile.h"
#include "files/paths.h"
#include "savedata/save_file.h"

namespace velmora {

SystemDataBlock SystemData{};

void SetSystemDataDefaults(SystemDataBlock& b) {
  std::memset(&b, 0, sizeof b);
  const uint8_t reserved2240[3] = {0x00, 0x01, 0x01};
  std::memcpy(b.Reserved2240, reserved2240, sizeof reserved2240);
  b.ShowBgmTitle = 0;
  b.ShowSceneTitle = 0;
  b.RunInBackground = 0;
  b.SoundInBackground = 0;
  std::memset(b.Reserved2247, 1, sizeof b.Reserved2247);
  std::memset(b.Confirm, 1, sizeof b.Confirm);
  std::memset(b.Reserved2253, 1, sizeof b.Reserved2253);
  b.EffectsOn = 1;
  b.TextSpeed = 1000;
  b.AutoWait = 60;
  b.SkipReadOnly = 1;
  b.PunctuationPause = 0;
  b.ShowReadTextAtOnce = 1;
  b.SkipAfterMessage = 0;
  b.StopAutoAtChoice = 1;
  b.TextStyle = 2;
  b.TextGradient = 0;
  b.BoldText = 0;
  b.Reserved22A1 = 0;
  b.WindowOpacity = 180;
  const uint8_t reserved22a4[28] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x66, 0x00, 0x33, 0xCC,
                                    0xCC, 0x66, 0x66, 0xFF, 0xCC, 0x00, 0xFF, 0x99, 0xCC, 0x66,
                                    0x00, 0x66, 0x00, 0x00, 0x66, 0x55, 0x55, 0x55};
  std::memcpy(b.Reserved22A4, reserved22a4, sizeof reserved22a4);
  b.BgmVolume = 50;
  b.SeVolume = 50;
  b.VoiceVolume = 50;
  b.Reserved22C6[0] = 50;
  b.Reserved22C6[1] = 50;
  b.DuckBgm = 1;
  b.DuckSe = 1;
  b.KeepVoiceAfterMessage = 0;
  b.BgmOn = 1;
  b.SeOn = 1;
  b.VoiceOn = 1;
  b.RightClickAction = 0;
  b.Reserved2305 = 0;
  b.Reserved2306 = 1;
  b.SystemVoiceCharacter = 0;
  b.BackgroundMovies = 1;
  // "SimHei" and its terminator; the other 25 units stay zero.
  for (size_t i = 0; i < kDefaultFontFace.size(); ++i) b.FontFace[i] = kDefaultFontFace[i];
  for (int i = 0; i < 8; ++i) {
    b.CharacterVoiceOn[i] = 1;
    b.CharacterVoiceVolume[i] = 100;
  }
  b.LastSaveSlot = -1;
  b.AutoSaveIndex = 0;
  b.QuickSaveIndex = 0;
}

int32_t LoadSystemData(SystemDataBlock& block, std::u16string_view path) {
  if (path.empty()) return 1;
  // Read into a scratch copy first so that a failed read leaves the block as it was.
  static thread_local SystemDataBlock scratch;
  uint32_t read = 0;
  if (ReadSaveFile(path, &scratch, kSystemDataSize, &read) != 0) return 2;
  std::memcpy(&block, &scratch, read);
  return 0;
}

int32_t LoadSystemData(std::u16string_view path) { return LoadSystemData(SystemData, path); }

std::string SystemDataDamage(const uint8_t* bytes, uint64_t size) {
  char text[160];
  if (size == 0) return "is empty: the defaults stand";
  if (size < kSystemDataSize) {
    std::snprintf(text, sizeof text, "is cut short (%llu of %u bytes): the defaults stand for the rest",
                  static_cast<unsigned long long>(size), kSystemDataSize);
    return text;
  }
  if (size > kSystemDataSize) {
    std::snprintf(text, sizeof text, "is too long (%llu bytes, not %u): its first %u bytes are read",
                  static_cast<unsigned long long>(size), kSystemDataSize, kSystemDataSize);
    return text;
  }
  // The reserved bytes that every writer of the block leaves at their defaults (those the scene
  // replay borrows are left out).
  SystemDataBlock defaults;
  SetSystemDataDefaults(defaults);
  const uint8_t* want = reinterpret_cast<const uint8_t*>(&defaults);
  struct Range {
    size_t offset, count;
  };
  const Range fixed[] = {
      {offsetof(SystemDataBlock, Reserved2240), sizeof defaults.Reserved2240},
      {offsetof(SystemDataBlock, Reserved2247), sizeof defaults.Reserved2247},
      {offsetof(SystemDataBlock, Reserved22A1), sizeof defaults.Reserved22A1},
      {offsetof(SystemDataBlock, Reserved22A4), sizeof defaults.Reserved22A4},
      {offsetof(SystemDataBlock, Reserved22C6), sizeof defaults.Reserved22C6},
      {offsetof(SystemDataBlock, Reserved22E8), sizeof defaults.Reserved22E8},
      {offsetof(SystemDataBlock, Reserved2305), sizeof defaults.Reserved2305},
      {offsetof(SystemDataBlock, Reserved2306), sizeof defaults.Reserved2306},
  };
  for (const Range& r : fixed) {
    for (size_t at = r.offset; at < r.offset + r.count; ++at) {
      if (bytes[at] == want[at]) continue;
      std::snprintf(text, sizeof text, "holds no system data (byte 0x%04zX is %02X, not %02X): read as it is", at,
                    bytes[at], want[at]);
      return text;
    }
  }
  const auto* block = reinterpret_cast<const SystemDataBlock*>(bytes);
  const struct {
    const char* what;
    uint8_t value;
  } rings[] = {{"automatic", block->AutoSaveIndex}, {"quick", block->QuickSaveIndex}};
  for (const auto& ring : rings) {
    if (ring.value < 10) continue;
    std::snprintf(text, sizeof text, "holds no system data (the %s ring's position is %u, not 0 to 9): read as it is",
                  ring.what, ring.value);
    return text;
  }
  if (CheckedLastSaveSlot(*block) != block->LastSaveSlot) {
    std::snprintf(text, sizeof text, "holds no system data (the last slot saved is %d, not -1 to 99): read as it is",
                  block->LastSaveSlot);
    return text;
  }
  return {};
}

std::u16string KeptSystemDataPath(std::u16string_view path) {
  std::u16string kept(path);
  kept += u".bad";
  for (int n = 2; n < 1000 && FileExists(kept); ++n) {
    kept = std::u16string(path) + u".bad";
    for (char c : std::to_string(n)) kept += static_cast<char16_t>(c);
  }
  return kept;
}

SystemDataFile InitSystemData(std::u16string_view path) {
  SetSystemDataDefaults(SystemData);
  if (path.empty()) return SystemDataFile::kMissing;
  static thread_local SystemDataBlock scratch;
  uint32_t read = 0;
  uint32_t size = 0;
  if (ReadSaveFile(path, &scratch, kSystemDataSize, &read, &size) != 0) return SystemDataFile::kMissing;
  std::memcpy(&SystemData, &scratch, read);
  const std::string damage =
      SystemDataDamage(reinterpret_cast<const uint8_t*>(&scratch), read < kSystemDataSize ? read : size);
  if (damage.empty()) return SystemDataFile::kRead;
  // Moved aside, not copied: a rename needs no room on the disk, and the next write of the
  // system data can no longer replace what the player may want back.
  const std::u16string kept = KeptSystemDataPath(path);
  const std::string from = ResolveOnDisk(GetAbsolutePath(path));
  const std::string to = ResolveOnDisk(GetAbsolutePath(kept));
  if (RenameIntoPlace(from, to) == 0) Log(u"InitSystemData >> %s %s; kept as %s", path, damage, kept);
  else Log(u"InitSystemData >> %s %s; it cannot be kept aside as %s", path, damage, kept);
  return SystemDataFile::kDamaged;
}

int32_t SaveSystemData(const SystemDataBlock& block, std::u16string_view path) {
  if (path.empty()) return 1;
  int32_t rc = WriteSaveFile(path, &block, kSystemDataSize);
  if (rc != 0) {
    Log(u"SaveSystemData >> セーブに失敗しました (%d)", rc);
    return 2;
  }
  return 0;
}

int32_t SaveSystemData(std::u16string_view path) { return SaveSystemData(SystemData, path); }

std::u16string_view CheckedFontFace(const SystemDataBlock& b) {
  size_t n = 0;
  while (n < 31 && b.FontFace[n] != 0) ++n;
  return std::u16string_view(b.FontFace, n);
}

int32_t CheckedLastSaveSlot(const SystemDataBlock& b) {
  int32_t v = b.LastSaveSlot;
  return (v < -1 || v > 99) ? -1 : v;
}

uint32_t CheckedAutoSaveIndex(const SystemDataBlock& b) { return b.AutoSaveIndex % 10u; }
uint32_t CheckedQuickSaveIndex(const SystemDataBlock& b) { return b.QuickSaveIndex % 10u; }

uint8_t CheckedTextStyle(const SystemDataBlock& b) { return b.TextStyle <= 2 ? b.TextStyle : 2; }
uint32_t CheckedAutoWait(const SystemDataBlock& b) { return b.AutoWait > 180 ? 180u : b.AutoWait; }
uint32_t CheckedTextSpeed(const SystemDataBlock& b) { return b.TextSpeed > 5000 ? 5000u : b.TextSpeed; }
uint8_t CheckedSystemVoiceCharacter(const SystemDataBlock& b) {
  return b.SystemVoiceCharacter <= 7 ? b.SystemVoiceCharacter : 7;
}
uint8_t CheckedRightClickAction(const SystemDataBlock& b) { return b.RightClickAction <= 2 ? b.RightClickAction : 0; }

}  // namespace velmora
