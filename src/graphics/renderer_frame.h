// One frame of the scene: the per-frame updates, then the parts table drawn in its bands, back to
// front, through the sprite batch; and the repaint that draws the same picture again.
#pragma once
#include <cstdint>

namespace velmora {

// The device could not be restored after a failed present; the next frame tries again first.
extern uint8_t DeviceLostFlag;

void RenderFrame();
void RedrawFrame();

// The renderer's flags, the batch and the effect flags back to their start values.
void ResetRendererState();

}  // namespace velmora
