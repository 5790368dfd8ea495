// Message voices and system voices.
#include "sound/voices.h"

#include "sound/sound_manager.h"

namespace velmora {

// Turns voice numbers into PlayVoice calls, using the character index as slot. Both functions read
// the settings afresh and stop running voices only after their early returns, so a refused request
// leaves them sounding.
void PlayVoiceList(CSoundManager& manager, uint8_t count, const uint16_t* list) {
  if (!list || count == 0) return;
  SoundSettings s;
  manager.Environment().ReadSoundSettings(s);
  if (s.VoiceOn == 0) return;
  manager.StopVoices();
  for (uint8_t i = 0; i < count; ++i) {
    int32_t c = manager.Voices.FindVoiceCharacter(list[i]);
    if (c >= 0 && s.CharacterVoiceOn[c] != 0) manager.PlayVoice(c, list[i]);
  }
}

void PlaySystemVoice(CSoundManager& manager, int32_t kind, int32_t slot) {
  SoundSettings s;
  manager.Environment().ReadSoundSettings(s);
  const int32_t c = s.SystemVoiceCharacter;
  if (c >= 7 || (c == 6 && kind >= 2)) return;
  // Character 6 draws set 6, 7 or 8; kind 1 with set 7 gives 30702.
  const int32_t set = c == 6 ? 6 + static_cast<int32_t>(manager.Environment().NextRandom() % 3) : c;
  manager.StopVoices();
  // System voices play even with voices switched off.
  manager.PlayVoice(slot, SystemVoice(kind, set), true);
}

}  // namespace velmora
