// Changes of a whole stage layer over time: alpha and tint fades (saved in LayerAlphaFadeState and
// LayerTintFadeState, stepped by their two per-frame updaters, repeatable), zoom, rotation and
// movement of the layer's picture part (its animation fields, stepped by the part animations),
// their waits, and the default alpha and tint a newly shown picture takes (LayerTints).
#pragma once
#include <cstdint>

#include "graphics/parts_table.h"
#include "script/operands.h"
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

// Where a stage layer's colour lives: the layer's parts in live play, the stage snapshot's layer
// record in the look-ahead. The fade records (VmStateBlock.AlphaFades and TintFades) are started,
// stepped and ended by the functions below alone, over either, so that live play and the
// look-ahead cannot write them two ways.
class ILayerColour {
 public:
  virtual ~ILayerColour() = default;
  virtual uint8_t Alpha(int32_t layer) const = 0;
  virtual void Tint(int32_t layer, uint8_t rgb[3]) const = 0;
  // A transition runs on the layer's picture: its fades wait.
  virtual bool Busy(int32_t layer) const = 0;
  virtual void SetAlpha(int32_t layer, uint8_t a) = 0;
  virtual void SetTint(int32_t layer, const uint8_t rgb[3]) = 0;
};
// The layers' parts of the live parts table.
ILayerColour& LivePartsColour();
// The layer records of a state's stage snapshot (the look-ahead's stage); nothing there is busy.
class SnapshotLayerColour final : public ILayerColour {
 public:
  explicit SnapshotLayerColour(VmStateBlock& state) : state_(state) {}
  uint8_t Alpha(int32_t layer) const override;
  void Tint(int32_t layer, uint8_t rgb[3]) const override;
  bool Busy(int32_t) const override { return false; }
  void SetAlpha(int32_t layer, uint8_t a) override;
  void SetTint(int32_t layer, const uint8_t rgb[3]) override;

 private:
  VmStateBlock& state_;
};

// The operands of layer_alpha_fade and layer_tint_fade: the layer, the alpha or the three
// components (negative keeps a component), then [ms [repeat, mode]].
struct FadeTiming {
  int32_t Frames = 0;  // 0: at once
  uint16_t Repeat = 0;
  uint8_t Mode = 1;    // 1 restart, 2 back and forth
};
struct LayerFadeOperands {
  int32_t Layer = -1;
  int16_t Values[3] = {};  // alpha in Values[0]
  FadeTiming Timing;
};
// Reads the operands at the cursor; false on a fault or a layer outside 0-4.
bool ReadAlphaFadeOperands(ScriptCursor& c, LayerFadeOperands& out);
bool ReadTintFadeOperands(ScriptCursor& c, LayerFadeOperands& out);

// What the commands leave once their layer's transition is over: a fade running on the layer
// ends first at its final alpha; at once (no time, or the effects option off) the colour is set;
// a layer without a picture (`shown` false) starts no fade.
void StartAlphaFade(VmStateBlock& s, ILayerColour& colour, const LayerFadeOperands& o, bool effectsOn, bool shown);
void StartTintFade(VmStateBlock& s, ILayerColour& colour, const LayerFadeOperands& o, bool effectsOn, bool shown);
// One frame of every layer's alpha and tint fades: a layer without a picture loses its fades, a
// busy one waits.
void StepAlphaFades(VmStateBlock& s, ILayerColour& colour);
void StepTintFades(VmStateBlock& s, ILayerColour& colour);
// A fade ended as it ends by itself: its layer at the final alpha or tint, its record empty.
void FinishAlphaFade(VmStateBlock& s, ILayerColour& colour, int32_t layer);
void FinishTintFade(VmStateBlock& s, ILayerColour& colour, int32_t layer);
// The layer waits' start: an endless fade ends after its current leg.
void EndEndlessAlphaLeg(VmStateBlock& s, int32_t layer);
void EndEndlessTintLeg(VmStateBlock& s, int32_t layer);
// Every fade that ends by itself has ended (a wait for the player is long enough for each);
// endless ones go on.
void FinishFiniteFades(VmStateBlock& s, ILayerColour& colour);

// The step of one frame toward `target` over `frames` (at least 1), computed in 32 bits: the
// quotient truncated toward zero, at least 1 toward the target, saturated to the i16 range.
int16_t FadeStep(uint16_t current, uint16_t target, int32_t frames, bool doubled);
// The repeat count of a back-and-forth fade, whose legs are counted twice: an endless count
// (0x8000 and above) stays endless and a finite one stays finite.
uint16_t DoubledRepeat(uint16_t repeat);

// The operands of layer_zoom and layer_rotate (the layer; the width and height in percent, or the
// start and end angles; then [ms [centre x [centre y]]]) and of layer_move (the layer, x and y,
// then [ms]).
struct LayerAnimationOperands {
  int32_t Layer = -1;
  int16_t First = 0, Second = 0;
  bool HasMs = false;
  int32_t Ms = 0;
  bool HasCentreX = false, HasCentreY = false;
  int16_t CentreX = 0, CentreY = 0;
};
// Reads the operands at the cursor; false on a fault or a layer outside 0-4.
bool ReadLayerZoomOperands(ScriptCursor& c, LayerAnimationOperands& out);  // the rotation's too
bool ReadLayerMoveOperands(ScriptCursor& c, LayerAnimationOperands& out);
// The time an animation of `ms` runs: at least one frame, one frame with the effects option off.
int32_t LayerAnimationMs(int32_t ms, bool effectsOn);
// The centre operands become the part's pivot, each kept when absent.
void SetAnimationCentre(PartRecord& part, const LayerAnimationOperands& o);
// The animation started on the layer's picture part as the commands start it: without a time the
// zoom and the move start at their end, a negative start angle is where the picture stands.
void StartLayerZoom(PartRecord& part, const LayerAnimationOperands& o, bool effectsOn);
void StartLayerRotate(PartRecord& part, const LayerAnimationOperands& o, bool effectsOn);
void StartLayerMove(PartRecord& part, const LayerAnimationOperands& o, bool effectsOn);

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
