// The system data block: defaults, load and save of save000.sav, checked readers.
#include "savedata/system_data.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/log.h"
#include "savedata/save_file.h"

namespace velmora {

// Keeps the live system data and moves it to and from disk as the raw bytes of the block. At start
// InitSystemData sets the defaults, reads the file into a scratch block, has SystemDataDamage
// judge it, copies it over the defaults and lets ResetOutOfRangeFields repair single values.
// LoadSystemData makes none of these checks, so the Checked readers bound a value at the moment it
// is used. The overloads that take only a path work on this shared block.
SystemDataBlock SystemData{};

// Also the reference for checking files: SystemDataDamage compares reserved bytes with the ones
// set here, and ResetOutOfRangeFields copies its replacements from here. Changing the default of a
// reserved field that SystemDataDamage compares would make it reject existing files as holding no
// system data.
void SetSystemDataDefaults(SystemDataBlock& b) {
  // Whatever is not assigned below, the seen marks among it, starts as zero.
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

// Copies only the bytes that were read: a short file replaces the front of the block and leaves
// the rest as the caller had it. Values are taken as they are, in range or not.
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

// `bytes` must hold the first min(size, kSystemDataSize) bytes of the file. Only the first finding
// is reported, and the reserved bytes are compared before the length, so a short file with a wrong
// reserved byte counts as unusable, not merely as cut short. A wrong length alone leaves `*usable`
// true.
std::string SystemDataDamage(const uint8_t* bytes, uint64_t size, bool* usable) {
  char text[160];
  if (usable) *usable = true;
  if (size == 0) return "is empty: the defaults stand";
  // The reserved bytes that every writer of the block leaves at their defaults (those the scene
  // replay borrows are left out), as far as the file reaches. A file whose fixed bytes differ was
  // never written as the block: no mark or option in it can be trusted.
  const uint64_t covered = size < kSystemDataSize ? size : kSystemDataSize;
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
    // The second bound stops at the end of a short file, so a range that the file does not reach
    // is not held against it.
    for (size_t at = r.offset; at < r.offset + r.count && at < covered; ++at) {
      if (bytes[at] == want[at]) continue;
      if (usable) *usable = false;
      std::snprintf(text, sizeof text, "holds no system data (byte 0x%04zX is %02X, not %02X): the defaults stand",
                    at, bytes[at], want[at]);
      return text;
    }
  }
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
  return {};
}

namespace {

// A field of the block that holds a number from a range; what a file holds outside it is replaced
// by the field's default.
struct RangedField {
  const char* name;
  size_t offset;
  uint8_t width;  // 1 (u8, or i8 when `low` is negative) or 2 (u16)
  // Both ends belong to the range.
  int32_t low, high;
};

// Name, offset and width all come from the field itself, so the table follows a change in the
// block's layout.
#define VELMORA_FIELD(field, low, high) \
  RangedField { #field, offsetof(SystemDataBlock, field), sizeof(SystemDataBlock::field), low, high }
// The index is pasted into the name as text, so it has to be a literal: Confirm with 3 is reported
// as "Confirm[3]".
#define VELMORA_ENTRY(field, n, low, high)                                                           \
  RangedField {                                                                                      \
    #field "[" #n "]", offsetof(SystemDataBlock, field) + (n) * sizeof(SystemDataBlock::field[0]), \
        sizeof(SystemDataBlock::field[0]), low, high                                                 \
  }
#define VELMORA_FLAG(field) VELMORA_FIELD(field, 0, 1)
#define VELMORA_EIGHT(field, low, high)                                                           \
  VELMORA_ENTRY(field, 0, low, high), VELMORA_ENTRY(field, 1, low, high), VELMORA_ENTRY(field, 2, low, high), \
      VELMORA_ENTRY(field, 3, low, high), VELMORA_ENTRY(field, 4, low, high),                   \
      VELMORA_ENTRY(field, 5, low, high), VELMORA_ENTRY(field, 6, low, high), VELMORA_ENTRY(field, 7, low, high)

// A field without an entry here is taken from the file unchecked, apart from FontFace, which has
// its own test. Each default must lie inside its range, or a freshly reset block would be reported
// as damaged at the next start.
const RangedField kRangedFields[] = {
    VELMORA_FLAG(ShowBgmTitle),
    VELMORA_FLAG(ShowSceneTitle),
    VELMORA_FLAG(RunInBackground),
    VELMORA_FLAG(SoundInBackground),
    VELMORA_EIGHT(Confirm, 0, 1),
    VELMORA_FLAG(EffectsOn),
    VELMORA_FIELD(TextSpeed, 0, 5000),
    VELMORA_FIELD(AutoWait, 0, 180),
    VELMORA_FLAG(SkipReadOnly),
    VELMORA_FLAG(PunctuationPause),
    VELMORA_FLAG(ShowReadTextAtOnce),
    VELMORA_FLAG(SkipAfterMessage),
    VELMORA_FLAG(StopAutoAtChoice),
    VELMORA_FIELD(TextStyle, 0, 2),
    VELMORA_FLAG(TextGradient),
    VELMORA_FLAG(BoldText),
    VELMORA_FIELD(WindowOpacity, 0, 255),
    VELMORA_FIELD(BgmVolume, 0, 100),
    VELMORA_FIELD(SeVolume, 0, 100),
    VELMORA_FIELD(VoiceVolume, 0, 100),
    VELMORA_FLAG(DuckBgm),
    VELMORA_FLAG(DuckSe),
    VELMORA_FLAG(KeepVoiceAfterMessage),
    VELMORA_FLAG(BgmOn),
    VELMORA_FLAG(SeOn),
    VELMORA_FLAG(VoiceOn),
    VELMORA_EIGHT(CharacterVoiceOn, 0, 1),
    VELMORA_EIGHT(CharacterVoiceVolume, 0, 100),
    VELMORA_FIELD(RightClickAction, 0, 2),
    VELMORA_FIELD(SystemVoiceCharacter, 0, 7),
    VELMORA_FLAG(BackgroundMovies),
    VELMORA_FIELD(LastSaveSlot, -1, 99),
    VELMORA_FIELD(AutoSaveIndex, 0, 9),
    VELMORA_FIELD(QuickSaveIndex, 0, 9),
};

#undef VELMORA_EIGHT
#undef VELMORA_FLAG
#undef VELMORA_ENTRY
#undef VELMORA_FIELD

int32_t FieldValue(const uint8_t* block, const RangedField& f) {
  // Low byte first: 0x70 followed by 0x17 is 0x1770, or 6000. Any width other than 2 is read as a
  // single byte.
  if (f.width == 2) return block[f.offset] | block[f.offset + 1] << 8;
  // A negative `low` makes the byte signed. For LastSaveSlot 0xFF is then -1, which is in range;
  // read unsigned it would be 255 and be reset.
  return f.low < 0 ? static_cast<int8_t>(block[f.offset]) : block[f.offset];
}

}  // namespace

// Repairs the block in place and returns what was changed, or an empty string. A TextSpeed of 6000
// becomes 1000 and is reported as "SystemDataBlock.TextSpeed is 6000, not 0 to 5000: its default
// 1000".
std::string ResetOutOfRangeFields(SystemDataBlock& block) {
  SystemDataBlock defaults;
  SetSystemDataDefaults(defaults);
  auto* bytes = reinterpret_cast<uint8_t*>(&block);
  const auto* want = reinterpret_cast<const uint8_t*>(&defaults);
  std::string said;
  char text[128];
  for (const RangedField& f : kRangedFields) {
    const int32_t value = FieldValue(bytes, f);
    if (value >= f.low && value <= f.high) continue;
    // Copying the raw bytes of the default serves signed, one-byte and two-byte fields alike.
    std::memcpy(bytes + f.offset, want + f.offset, f.width);
    std::snprintf(text, sizeof text, "%sSystemDataBlock.%s is %d, not %d to %d: its default %d", said.empty() ? "" : "; ",
                  f.name, value, f.low, f.high, FieldValue(want, f));
    said += text;
  }
  // The face name: at least one unit and its terminator within the field.
  if (block.FontFace[0] == 0 || std::find(block.FontFace, block.FontFace + 32, u'\0') == block.FontFace + 32) {
    // The whole field is replaced, so nothing of the old name remains behind the new terminator.
    std::memcpy(block.FontFace, defaults.FontFace, sizeof block.FontFace);
    said += said.empty() ? "" : "; ";
    said += "SystemDataBlock.FontFace is no face name of 1 to 31 units: its default";
  }
  return said;
}

// The defaults go in first, so every early return leaves a complete block. An empty path and a
// file that cannot be read both count as kMissing. kDamaged does not mean that the contents were
// dropped: a short file, or one with a single value out of range, still supplies the rest.
SystemDataFile InitSystemData(std::u16string_view path) {
  SetSystemDataDefaults(SystemData);
  if (path.empty()) return SystemDataFile::kMissing;
  // Keeps its contents between calls, so what lies beyond `read` may stem from an earlier file;
  // the steps below stay within the bytes just read.
  static thread_local SystemDataBlock scratch;
  uint32_t read = 0;
  uint32_t size = 0;
  if (ReadSaveFile(path, &scratch, kSystemDataSize, &read, &size) != 0) return SystemDataFile::kMissing;
  bool usable = true;
  // When the read filled the block, the full file size is passed instead of the count, since only
  // that shows a file that is too long.
  std::string damage =
      SystemDataDamage(reinterpret_cast<const uint8_t*>(&scratch), read < kSystemDataSize ? read : size, &usable);
  // What cannot be trusted keeps its default: all of a file that holds no system data, and each
  // field that no writer of the block stores out of its range. So the block written back at the
  // next return to the title or the quit is a sound file, and the next start reads it silently.
  if (usable) {
    // Lies over the defaults set above, so the part that a short file lacks keeps them.
    std::memcpy(&SystemData, &scratch, read);
    // Has to follow the copy, because it checks and repairs the live block itself.
    const std::string reset = ResetOutOfRangeFields(SystemData);
    if (!reset.empty()) damage += (damage.empty() ? "holds values out of their ranges: " : "; ") + reset;
  }
  if (damage.empty()) return SystemDataFile::kRead;
  std::u16string kept;
  // The usable data is already in memory, so moving the file away takes nothing from this run.
  if (KeepDamagedFile(path, &kept)) Log(u"InitSystemData >> %s %s; kept as %s", path, damage, kept);
  else Log(u"InitSystemData >> %s %s; it cannot be kept aside as %s", path, damage, kept);
  return SystemDataFile::kDamaged;
}

int32_t SaveSystemData(const SystemDataBlock& block, std::u16string_view path) {
  if (path.empty()) return 1;
  int32_t rc = WriteSaveFile(path, &block, kSystemDataSize);
  // Every write failure is returned as 2; the log line keeps the code that tells them apart.
  if (rc != 0) {
    Log(u"SaveSystemData >> セーブに失敗しました (%d)", rc);
    return 2;
  }
  return 0;
}

int32_t SaveSystemData(std::u16string_view path) { return SaveSystemData(SystemData, path); }

// The view points into `b`, so it must not outlive the block. It holds at most 31 units even if
// the field has no terminator, and is empty when the first unit is 0.
std::u16string_view CheckedFontFace(const SystemDataBlock& b) {
  size_t n = 0;
  while (n < 31 && b.FontFace[n] != 0) ++n;
  return std::u16string_view(b.FontFace, n);
}

int32_t CheckedLastSaveSlot(const SystemDataBlock& b) {
  int32_t v = b.LastSaveSlot;
  // Falls back to -1 instead of the nearest slot: 120 gives -1, not 99.
  return (v < -1 || v > 99) ? -1 : v;
}

// Wraps instead of clamping: 13 gives 3.
uint32_t CheckedAutoSaveIndex(const SystemDataBlock& b) { return b.AutoSaveIndex % 10u; }
uint32_t CheckedQuickSaveIndex(const SystemDataBlock& b) { return b.QuickSaveIndex % 10u; }

uint8_t CheckedTextStyle(const SystemDataBlock& b) { return b.TextStyle <= 2 ? b.TextStyle : 2; }
uint32_t CheckedAutoWait(const SystemDataBlock& b) { return b.AutoWait > 180 ? 180u : b.AutoWait; }
uint32_t CheckedTextSpeed(const SystemDataBlock& b) { return b.TextSpeed > 5000 ? 5000u : b.TextSpeed; }
uint8_t CheckedSystemVoiceCharacter(const SystemDataBlock& b) {
  // Gives the upper limit 7 for a larger value, whereas ResetOutOfRangeFields puts back the
  // default 0.
  return b.SystemVoiceCharacter <= 7 ? b.SystemVoiceCharacter : 7;
}
uint8_t CheckedRightClickAction(const SystemDataBlock& b) { return b.RightClickAction <= 2 ? b.RightClickAction : 0; }

}  // namespace velmora
