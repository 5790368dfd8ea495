// Changes of a whole stage layer over time: alpha and tint fades (saved in LayerAlphaFadeState and
// LayerTintFadeState, stepped by their two per-frame updaters, repeatable), zoom, rotation and
// movement of the layer's picture part (its animation fields, stepped by the part animations),
// their waits, and the default alpha and tint a newly shown picture takes (LayerTints).
#pragma once
#include <cstdint>

#include "script/vm_state.h"

namespace velmora {

void OpLayerAlphaFade();     // 121
void OpLayerAlphaWait();     // 122
void OpLayerTintFade();      // 129
void OpLayerTintWait();      // 130
void OpLayerAlphaDefault();  // 131
void OpLayerTintDefault();   // 132
void OpLayerZoom();          // 133
void OpLayerZoomWait();      // 134
void OpLayerRotate();        // 135
void OpLayerRotateWait();    // 136
void OpLayerMove();          // 137
void OpLayerMoveWait();      // 138

// The per-frame updaters, last in the renderer's order.
void UpdateLayerAlphaFades();
void UpdateLayerTintFades();

// The step of one frame toward `target` over `frames` (at least 1), computed in 32 bits: the
// quotient truncated toward zero, at least 1 toward the target, saturated to the i16 range.
int16_t FadeStep(uint16_t current, uint16_t target, int32_t frames, bool doubled);
// The repeat count of a back-and-forth fade, whose legs are counted twice: an endless count
// (0x8000 and above) stays endless and a finite one stays finite.
uint16_t DoubledRepeat(uint16_t repeat);

// Layer `layer`'s alpha or tint fade record emptied: no fade runs there.
void ClearAlphaFadeRecord(VmStateBlock& state, int32_t layer);
void ClearTintFadeRecord(VmStateBlock& state, int32_t layer);
// Ends layer `layer`'s alpha and tint fades: a command that takes a layer's picture away takes
// its fades with it at once, whether or not the picture leaves through a transition.
void EndLayerFades(VmStateBlock& state, int32_t layer);
// Ends the alpha and tint fades of every layer whose slot holds no picture, as a frame's fade
// updaters do.
void EndFadesOfEmptyLayers(VmStateBlock& state);

}  // namespace velmora
