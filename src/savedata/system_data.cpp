// The system data block: defaults, load and save of save000.sav, checked readers.
#include "savedata/system_data.h"

#include <cstring>

#include "base/log.h"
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

void InitSystemData(std::u16string_view path) {
  SetSystemDataDefaults(SystemData);
  LoadSystemData(SystemData, path);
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
