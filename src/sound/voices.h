// Voices of messages and of the menus: the speaking character's channel and volume for each voice
// number, and the system voices of the chosen menu character.
#pragma once
#include <cstdint>

namespace velmora {

class CSoundManager;

// The number of the system voice `kind` of menu character `character`: 30001 + kind + 100 x c.
constexpr int32_t SystemVoice(int32_t kind, int32_t character) { return 30001 + kind + 100 * character; }

// Plays the voices of one message: each number on its character's channel at that character's
// volume, skipping characters switched off and numbers of no character.
void PlayVoiceList(CSoundManager& manager, uint8_t count, const uint16_t* list);
// Plays one system voice of the menu character (none for 7, only kinds 0 and 1 for 6, which picks
// one of three voice sets at random), even while voices are switched off.
void PlaySystemVoice(CSoundManager& manager, int32_t kind, int32_t slot);

}  // namespace velmora
