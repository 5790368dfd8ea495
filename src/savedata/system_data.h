// The system data: the 8,972-byte block that outlives a play (read marks, choice and gallery
// marks, the 96 global variables, every option, the save ring positions), stored byte for byte
// as save000.sav in the save folder.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace velmora {

constexpr uint32_t kSystemDataSize = 8972;

// Stored record: little-endian, offsets are also the offsets in save000.sav. Fields are read
// and written in place by their users; values that come from the file are untrusted, so users
// read the range-sensitive ones through the checked readers below (which never rewrite the
// stored bytes, so a valid file round-trips byte for byte).
struct SystemDataBlock {
  uint8_t ChoiceBits[128];    // bit n: a choice option with id n was taken (ids 0-1023)
  uint8_t ReadBits[8192];     // bit n: the message block with id n was read to its end
  uint8_t CgSeenBits[64];     // bit k: gallery picture k was shown in the story
  int32_t Globals[96];        // the global script variables (GlobalVarCell)
  // Settings, 0x2240 to 0x230B.
  uint8_t Reserved2240[3];    // 00 01 01
  uint8_t ShowBgmTitle;
  uint8_t ShowSceneTitle;
  uint8_t RunInBackground;
  uint8_t SoundInBackground;
  uint8_t Reserved2247[4];    // 01 01 01 01
  uint8_t Confirm[8];         // ask before: save, load, quick save, quick load, previous choice, next choice, title, quit
  uint8_t Reserved2253[2];    // 01 01 (the scene replay borrows them)
  uint8_t EffectsOn;
  uint16_t TextSpeed;         // 0 instant .. 5000 slowest
  uint8_t AutoWait;           // 0 .. 180 (frames, + 90)
  uint8_t SkipReadOnly;
  uint8_t PunctuationPause;
  uint8_t ShowReadTextAtOnce;
  uint8_t SkipAfterMessage;
  uint8_t StopAutoAtChoice;
  char16_t FontFace[32];      // at most 31 units, zero-terminated
  uint8_t TextStyle;          // 0 plain, 1 shadow, 2 outline
  uint8_t TextGradient;
  uint8_t BoldText;
  uint8_t Reserved22A1;
  uint16_t WindowOpacity;     // only the low byte is used
  uint8_t Reserved22A4[28];
  uint16_t BgmVolume;         // 0 .. 100, also the movie volume
  uint16_t SeVolume;          // 0 .. 100
  uint16_t VoiceVolume;       // 0 .. 100
  uint16_t Reserved22C6[2];   // 50, 50
  uint8_t DuckBgm;
  uint8_t DuckSe;
  uint8_t KeepVoiceAfterMessage;
  uint8_t BgmOn;
  uint8_t SeOn;
  uint8_t VoiceOn;
  uint8_t CharacterVoiceOn[8];
  uint16_t CharacterVoiceVolume[8];  // 0 .. 100
  uint8_t Reserved22E8[28];
  uint8_t RightClickAction;   // 0 system menu, 1 hide the window, 2 skip mode
  uint8_t Reserved2305;       // 0
  uint8_t Reserved2306;       // 1
  uint8_t SystemVoiceCharacter;  // 0 .. 6, 7 none
  uint8_t BackgroundMovies;
  int8_t LastSaveSlot;        // 0 .. 99, -1 none
  uint8_t AutoSaveIndex;      // next position 0 .. 9 of the automatic ring
  uint8_t QuickSaveIndex;     // next position 0 .. 9 of the quick ring
};

static_assert(sizeof(SystemDataBlock) == kSystemDataSize);
static_assert(offsetof(SystemDataBlock, ChoiceBits) == 0x0000);
static_assert(offsetof(SystemDataBlock, ReadBits) == 0x0080);
static_assert(offsetof(SystemDataBlock, CgSeenBits) == 0x2080);
static_assert(offsetof(SystemDataBlock, Globals) == 0x20C0);
static_assert(offsetof(SystemDataBlock, Reserved2240) == 0x2240);
static_assert(offsetof(SystemDataBlock, ShowBgmTitle) == 0x2243);
static_assert(offsetof(SystemDataBlock, ShowSceneTitle) == 0x2244);
static_assert(offsetof(SystemDataBlock, RunInBackground) == 0x2245);
static_assert(offsetof(SystemDataBlock, SoundInBackground) == 0x2246);
static_assert(offsetof(SystemDataBlock, Reserved2247) == 0x2247);
static_assert(offsetof(SystemDataBlock, Confirm) == 0x224B);
static_assert(offsetof(SystemDataBlock, Reserved2253) == 0x2253);
static_assert(offsetof(SystemDataBlock, EffectsOn) == 0x2255);
static_assert(offsetof(SystemDataBlock, TextSpeed) == 0x2256);
static_assert(offsetof(SystemDataBlock, AutoWait) == 0x2258);
static_assert(offsetof(SystemDataBlock, SkipReadOnly) == 0x2259);
static_assert(offsetof(SystemDataBlock, PunctuationPause) == 0x225A);
static_assert(offsetof(SystemDataBlock, ShowReadTextAtOnce) == 0x225B);
static_assert(offsetof(SystemDataBlock, SkipAfterMessage) == 0x225C);
static_assert(offsetof(SystemDataBlock, StopAutoAtChoice) == 0x225D);
static_assert(offsetof(SystemDataBlock, FontFace) == 0x225E);
static_assert(offsetof(SystemDataBlock, TextStyle) == 0x229E);
static_assert(offsetof(SystemDataBlock, TextGradient) == 0x229F);
static_assert(offsetof(SystemDataBlock, BoldText) == 0x22A0);
static_assert(offsetof(SystemDataBlock, Reserved22A1) == 0x22A1);
static_assert(offsetof(SystemDataBlock, WindowOpacity) == 0x22A2);
static_assert(offsetof(SystemDataBlock, Reserved22A4) == 0x22A4);
static_assert(offsetof(SystemDataBlock, BgmVolume) == 0x22C0);
static_assert(offsetof(SystemDataBlock, SeVolume) == 0x22C2);
static_assert(offsetof(SystemDataBlock, VoiceVolume) == 0x22C4);
static_assert(offsetof(SystemDataBlock, Reserved22C6) == 0x22C6);
static_assert(offsetof(SystemDataBlock, DuckBgm) == 0x22CA);
static_assert(offsetof(SystemDataBlock, DuckSe) == 0x22CB);
static_assert(offsetof(SystemDataBlock, KeepVoiceAfterMessage) == 0x22CC);
static_assert(offsetof(SystemDataBlock, BgmOn) == 0x22CD);
static_assert(offsetof(SystemDataBlock, SeOn) == 0x22CE);
static_assert(offsetof(SystemDataBlock, VoiceOn) == 0x22CF);
static_assert(offsetof(SystemDataBlock, CharacterVoiceOn) == 0x22D0);
static_assert(offsetof(SystemDataBlock, CharacterVoiceVolume) == 0x22D8);
static_assert(offsetof(SystemDataBlock, Reserved22E8) == 0x22E8);
static_assert(offsetof(SystemDataBlock, RightClickAction) == 0x2304);
static_assert(offsetof(SystemDataBlock, Reserved2305) == 0x2305);
static_assert(offsetof(SystemDataBlock, Reserved2306) == 0x2306);
static_assert(offsetof(SystemDataBlock, SystemVoiceCharacter) == 0x2307);
static_assert(offsetof(SystemDataBlock, BackgroundMovies) == 0x2308);
static_assert(offsetof(SystemDataBlock, LastSaveSlot) == 0x2309);
static_assert(offsetof(SystemDataBlock, AutoSaveIndex) == 0x230A);
static_assert(offsetof(SystemDataBlock, QuickSaveIndex) == 0x230B);

// The one live block, a static object of the program.
extern SystemDataBlock SystemData;

// The default face name of the message font.
inline constexpr std::u16string_view kDefaultFontFace = u"SimHei";

// Writes every default of the block, reserved bytes included, over `block` (zeroed first).
void SetSystemDataDefaults(SystemDataBlock& block);
// What InitSystemData found at its path.
enum class SystemDataFile : int32_t {
  kRead,     // a whole block of system data: everything came from it
  kMissing,  // no file (or none that opens): the defaults
  kDamaged,  // empty, cut short, too long, or bytes that are no system data
};
// Defaults, then the file at `path` over them (a shorter file replaces only what it covers, a
// longer one gives its first 8,972 bytes). A damaged file gives only what can be trusted: nothing
// when it holds no system data, else everything but the fields out of their ranges, which keep
// their defaults. It is logged in one line with what is wrong with it and moved aside
// (KeepDamagedFile) before anything can write over it, so that the player's marks and options in
// it can be recovered; the block written back later is a sound file. The ring positions are
// taken from the ring files on disk by the caller in every case.
SystemDataFile InitSystemData(std::u16string_view path);
// Why `size` bytes of a file cannot be taken whole as the system data (`bytes` holds the first
// min(size, 8,972)); empty when they can. A whole block is judged by the bytes that every writer
// of the block puts there (the fixed reserved bytes); when those differ `*usable` is set false:
// nothing of the file is to be used. Fields out of their ranges are ResetOutOfRangeFields' part.
std::string SystemDataDamage(const uint8_t* bytes, uint64_t size, bool* usable = nullptr);
// Every option, the last slot and the ring positions that lie outside their ranges (a flag other
// than 0 or 1, a volume above 100, a face name without its terminator...) set to their defaults;
// what was set, field by field, or empty when every field was in range.
std::string ResetOutOfRangeFields(SystemDataBlock& block);
// Reads up to 8,972 bytes of the loose file at `path` straight over SystemData (a shorter file
// replaces only what it covers). Never reads from an archive. 0 read, 1 empty path, 2 not
// readable (the block is unchanged).
int32_t LoadSystemData(std::u16string_view path);
int32_t LoadSystemData(SystemDataBlock& block, std::u16string_view path);
// Writes the 8,972 bytes to `path` through a temporary file that is renamed into place, so a
// failed write never leaves a half-written file. 0 written, 1 empty path, 2 failed (logged).
int32_t SaveSystemData(std::u16string_view path);
int32_t SaveSystemData(const SystemDataBlock& block, std::u16string_view path);

// Bit marks (bit n in byte n >> 3, value 1 << (n & 7)).
inline bool TestReadMark(const SystemDataBlock& b, uint16_t id) { return (b.ReadBits[id >> 3] >> (id & 7)) & 1; }
inline void SetReadMark(SystemDataBlock& b, uint16_t id) { b.ReadBits[id >> 3] |= static_cast<uint8_t>(1u << (id & 7)); }
// Ids of 1,024 and above set nothing.
inline void SetChoiceBit(SystemDataBlock& b, uint32_t id) {
  if (id < 1024) b.ChoiceBits[id >> 3] |= static_cast<uint8_t>(1u << (id & 7));
}
inline bool TestChoiceBit(const SystemDataBlock& b, uint32_t id) {
  return id < 1024 && ((b.ChoiceBits[id >> 3] >> (id & 7)) & 1);
}
// Gallery pictures 0 to 511.
inline void SetCgSeenBit(SystemDataBlock& b, uint32_t k) {
  if (k < 512) b.CgSeenBits[k >> 3] |= static_cast<uint8_t>(1u << (k & 7));
}
inline bool TestCgSeenBit(const SystemDataBlock& b, uint32_t k) {
  return k < 512 && ((b.CgSeenBits[k >> 3] >> (k & 7)) & 1);
}

// Checked readers of the fields a file may hold out of range. Each returns a usable value and
// leaves the stored bytes alone.
// The font face, cut at 31 units (the field may lack its terminator).
std::u16string_view CheckedFontFace(const SystemDataBlock& b);
// -1 when the stored value lies outside -1..99.
int32_t CheckedLastSaveSlot(const SystemDataBlock& b);
// The ring positions taken mod 10.
uint32_t CheckedAutoSaveIndex(const SystemDataBlock& b);
uint32_t CheckedQuickSaveIndex(const SystemDataBlock& b);
// A volume (BgmVolume, SeVolume, VoiceVolume, CharacterVoiceVolume[n]) cut to 0..100.
inline uint32_t CheckedVolume(uint16_t stored) { return stored > 100 ? 100u : stored; }
// TextStyle 0..2 (2 for anything else), AutoWait up to 180, TextSpeed up to 5000,
// WindowOpacity's low byte, SystemVoiceCharacter 0..7 (7 none for anything else),
// RightClickAction 0..2 (0 for anything else).
uint8_t CheckedTextStyle(const SystemDataBlock& b);
uint32_t CheckedAutoWait(const SystemDataBlock& b);
uint32_t CheckedTextSpeed(const SystemDataBlock& b);
inline uint8_t CheckedWindowOpacity(const SystemDataBlock& b) { return static_cast<uint8_t>(b.WindowOpacity); }
uint8_t CheckedSystemVoiceCharacter(const SystemDataBlock& b);
uint8_t CheckedRightClickAction(const SystemDataBlock& b);

}  // namespace velmora
