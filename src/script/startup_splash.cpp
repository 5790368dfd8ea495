// The start-up splash over the interpreter's frame step and input.
#include "script/startup_splash.h"

#include <cstdint>

#include "graphics/part_indices.h"
#include "graphics/parts_setters.h"
#include "graphics/parts_table.h"
#include "graphics/visual_slots.h"
#include "script/script_host.h"
#include "script/sound_commands.h"
#include "script/vm_state.h"
#include "sound/sound_manager.h"
#include "sound/voices.h"

namespace velmora {
namespace {

constexpr int32_t kSplashSlot = 4;
constexpr uint32_t kSplashPicture = 30010;
constexpr int32_t kHoldFrames = 300;

// 61 steps of a counter from 0 to 15,300 by 255, each value / 60 (0 to 255) handed to `apply`
// before one frame step. False when the program is ending.
template <typename Apply>
bool Ramp(Apply apply) {
  for (int32_t counter = 0; counter <= 15300; counter += 255) {
    apply(static_cast<uint8_t>(counter / 60));
    if (!ScriptHost().FrameStep()) return false;
  }
  return true;
}

}  // namespace

void PlayStartupSplash() {
  IScriptHost& host = ScriptHost();
  SetPart(ScreenFaderPart, 800, 600, 0, 0, 0, 0, 0);
  PartRecord& fader = PartsTable[ScreenFaderPart];
  fader.effect = EffectFill;
  fader.A = 255;
  fader.R = fader.G = fader.B = 0;

  // Each stage runs to its end only while the program runs; the clean-up below always happens.
  // The first ramp shows the fill alone and the picture is first shown by the second: it is read
  // once the first frame is on the screen, so the program's first frame does not wait for it.
  int32_t step = 0;
  bool alive = Ramp([&](uint8_t v) {
    if (step++ == 1) vis_read(kSplashSlot, kSplashPicture);
    fader.R = fader.G = fader.B = v;
  });
  if (alive) {
    SetPart(BackgroundPart, 800, 600, 0, 0, kSplashSlot, 0, 0);
    alive = Ramp([&](uint8_t v) { fader.A = static_cast<uint8_t>(255 - v); });
  }
  if (alive) {
    if (CSoundManager* manager = ScriptSoundManager()) PlaySystemVoice(*manager, 1, -1);
    for (int32_t i = 0; i < kHoldFrames; ++i) {
      if (!host.FrameStep()) {
        alive = false;
        break;
      }
      if (host.IsPressed(ActionDecide) || host.IsLeftClicked()) break;
    }
  }
  if (alive) {
    fader.R = fader.G = fader.B = 0;
    alive = Ramp([&](uint8_t v) { fader.A = v; });
  }

  ClearPart(BackgroundPart);
  ClearPart(ScreenFaderPart);
  if (CVisualSlots* slots = CVisualSlots::Current()) {
    slots->Release(kSplashSlot);
    slots->Release(kSplashSlot + kVisualPendingOffset);
  }
  if (CSoundManager* manager = ScriptSoundManager())
    for (int32_t ch = kVoiceChannelFirst; ch < kVoiceChannelFirst + kVoiceSlots; ++ch) manager->Sound.Stop(ch);
  if (!alive) return;
  VmFrameCounter = 0;
  while (VmFrameCounter < 60)
    if (!host.FrameStep()) return;
}

}  // namespace velmora
