// The main loop's stage and sound work at start-up and at a return to the title.
#include "script/title_return.h"

#include "graphics/fades_screen.h"
#include "graphics/parts_table.h"
#include "graphics/visual_slots.h"
#include "script/sound_commands.h"
#include "sound/sound_manager.h"
#include "sound/voices.h"

namespace velmora {

// Loads the pictures held in slots 9 and 16 and, for a return to the title, empties the parts
// table, the story sound channels and the scene's slots, passing over a sound manager or slot
// table that is not there.
void LoadRunPictures() {
  vis_read(9, 30001);
  vis_read(16, 30100);
  if (CVisualSlots* slots = CVisualSlots::Current()) slots->Commit(16);
}

void FadeInFromBlack() { FadeScreenIn(30); }

void ClearPartRange(int32_t first, int32_t last) {
  for (int32_t i = first; i <= last; ++i) ClearPart(i);
}

bool PartInUse(int32_t index) {
  const PartRecord* p = GetPart(index);
  return p && p->used;
}

void TitleReturnStage() {
  ClearPartsTable();
  if (CSoundManager* manager = ScriptSoundManager()) manager->StopStoryChannels();
}

void TitleReturnSlots() {
  if (CVisualSlots* slots = CVisualSlots::Current()) {
    // Slots 9 and 16 are not in this list, so the pictures from LoadRunPictures are left alone.
    for (int32_t n : {1, 2, 3, 4, 5, 6, 7, 8, 13, 17}) {
      slots->Release(n);
      slots->Release(n + kVisualPendingOffset);
    }
  }
  ClearPartRange(kSystemBarFirst, kSystemBarLast);
}

}  // namespace velmora
