// The main loop's own stage and sound work at start-up and at a return to the title: the
// pictures kept for the whole run, the channels stopped, the visual slots emptied.
#pragma once
#include <cstdint>

namespace velmora {

// Picture 30001 in slot 9 (the system sheet), 30100 in slot 16 (the particle texture), slot 16
// committed at once.
void LoadRunPictures();
// The 30-frame fade from black after a rebuild at an open choice, then the fader part cleared.
void FadeInFromBlack();
// The parts table zeroed, voices and channels 2, 3 and 0 stopped.
void TitleReturnStage();
// Visual slots 1-8, 13, 17 and their pending twins emptied, the button bar's parts cleared.
void TitleReturnSlots();
// Parts first..last cleared; whether a part is in use.
void ClearPartRange(int32_t first, int32_t last);
bool PartInUse(int32_t index);

}  // namespace velmora
