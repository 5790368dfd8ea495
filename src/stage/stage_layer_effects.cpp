// Layer fades, tints, zoom, rotation and movement with their waits and updaters.
#include "stage/stage_layer_effects.h"

#include <algorithm>
#include <cmath>

#include "graphics/effects_update.h"
#include "graphics/parts_setters.h"
#include "graphics/parts_table.h"
#include "savedata/system_data.h"
#include "script/cells.h"
#include "script/operands.h"
#include "script/script_host.h"
#include "script/vm_state.h"
#include "stage/stage_layers.h"
#include "stage/stage_snapshot_layout.h"

namespace velmora {
namespace {

constexpr uint16_t kEndlessRepeat = 0x8000;
constexpr int32_t kStepLimit = 0x7FFF;  // symmetric, so a reversal can always negate

PartRecord& Part(int32_t index) { return PartsTable[static_cast<size_t>(index)]; }

template <typename F>
void ForLayerParts(const StageLayerInfo& info, F&& f) {
  for (int32_t i = info.FirstPart; i < info.FirstPart + info.PartCount; ++i) f(Part(i));
}

// The operands every fade command ends with: [ms [repeat, mode]].
FadeTiming ReadFadeTiming(ScriptCursor& c) {
  FadeTiming t;
  if (!HasValueOperand(c)) return t;
  const uint32_t ms = CellU16(ReadOperand(c));
  uint16_t mode = 0;
  if (HasValueOperand(c)) {
    t.Repeat = CellU16(ReadOperand(c));
    // The mode belongs with the repeat; one missing is read as 0 rather than taking the next cell.
    if (HasValueOperand(c)) mode = CellU16(ReadOperand(c));
  }
  t.Mode = (mode == 0 || mode > 2) ? 1 : static_cast<uint8_t>(mode);
  if (ms != 0) t.Frames = std::max<int32_t>(1, static_cast<int32_t>(ms * 60 / 1000));
  return t;
}

bool HasTintFade(const VmStateBlock& s, int32_t layer) {
  const LayerTintFadeState& f = s.TintFades;
  return f.Step[layer][0] != 0 || f.Step[layer][1] != 0 || f.Step[layer][2] != 0;
}
bool HasTintFade(int32_t layer) { return HasTintFade(VmState, layer); }

bool Shows(const VmStateBlock& s, int32_t layer) { return s.VisualImageNumbers[GetStageLayer(layer)->VisualSlot] != 0; }

// Where a tint fade that ends by itself leaves component k: a back-and-forth one comes back to
// its final value, any other stands at its leg's target.
uint8_t TintFadeEnd(const LayerTintFadeState& f, int32_t layer, int32_t k) {
  return static_cast<uint8_t>((f.Mode[layer] == 2 ? f.Final[layer][k] : f.Target[layer][k]) >> 8);
}

class PartsColour final : public ILayerColour {
 public:
  uint8_t Alpha(int32_t layer) const override { return Part(GetStageLayer(layer)->PicturePart).A; }
  void Tint(int32_t layer, uint8_t rgb[3]) const override {
    const PartRecord& p = Part(GetStageLayer(layer)->PicturePart);
    rgb[0] = p.R, rgb[1] = p.G, rgb[2] = p.B;
  }
  bool Busy(int32_t layer) const override { return Part(GetStageLayer(layer)->PicturePart).busy != 0; }
  void SetAlpha(int32_t layer, uint8_t a) override { ForLayerParts(*GetStageLayer(layer), [a](PartRecord& p) { p.A = a; }); }
  void SetTint(int32_t layer, const uint8_t rgb[3]) override {
    ForLayerParts(*GetStageLayer(layer), [rgb](PartRecord& p) {
      p.R = rgb[0];
      p.G = rgb[1];
      p.B = rgb[2];
    });
  }
};

// One frame's move of `current` by `step`, never past `target` (32-bit, so it cannot wrap). A
// saturated step stands for a leg shorter than two frames, so it lands on the target at once.
int32_t StepToward(uint16_t current, int16_t step, uint16_t target, bool* passed) {
  const int32_t next = int32_t{current} + step;
  *passed = step > 0 ? next > target : next < target;
  if (step == kStepLimit || step == -kStepLimit) *passed = true;
  return *passed ? target : next;
}

// A stored scale truncated to whole percent; a broken value from a loaded state gives 0.
int32_t WholePercent(float scale) {
  if (!std::isfinite(scale)) return 0;
  return static_cast<int32_t>(std::clamp(scale, -32768.0f, 32767.0f));
}

struct LayerWaitOperands {
  const StageLayerInfo* Info = nullptr;
  int32_t Layer = 0;
  bool NoCancel = false;
  bool Ok = false;
};

LayerWaitOperands ReadLayerWait() {
  ScriptCursor c = LiveCursor();
  LayerWaitOperands w;
  w.Layer = CellI16(ReadOperand(c));
  if (HasValueOperand(c)) w.NoCancel = CellI16(ReadOperand(c)) != 0;
  CommitLiveCursor(c);
  w.Info = GetStageLayer(w.Layer);
  w.Ok = !c.Fault && w.Info != nullptr;
  return w;
}

// The shared loop of the layer waits: `finish` when cut short, else frames until `running` is
// false or the program ends. `effectsOffEnds`: the effects option off also finishes it.
template <typename Running, typename Finish>
void RunLayerWait(bool noCancel, bool effectsOffEnds, Running&& running, Finish&& finish) {
  IScriptHost& host = ScriptHost();
  for (;;) {
    if (!noCancel && (StageWaitInterrupted(true) || (effectsOffEnds && SystemData.EffectsOn == 0))) {
      finish();
      return;
    }
    if (!host.FrameStep()) return;
    if (!running()) return;
  }
}

// A transition still running on the layer's picture ends in the layer's default tint as it is
// then, and sets the colour a fade starts from: the commands that change either wait for it.
void WaitLayerTransition(const StageLayerInfo& info) {
  IScriptHost& host = ScriptHost();
  while (Part(info.PicturePart).used && Part(info.PicturePart).busy != 0)
    if (!host.FrameStep()) break;
}

// Whether a fade of the layer may start: a layer with no picture has nothing to fade (a fade
// recorded there would run on the next picture shown before a frame passes).
bool ReadyToFade(const StageLayerInfo& info) {
  if (VmState.VisualImageNumbers[info.VisualSlot] == 0) return false;
  WaitLayerTransition(info);
  // A transition that took the picture away leaves nothing to fade, nor does a picture that has
  // no part (a kept show on an empty slot).
  return VmState.VisualImageNumbers[info.VisualSlot] != 0 && Part(info.PicturePart).used != 0;
}

}  // namespace

int16_t FadeStep(uint16_t current, uint16_t target, int32_t frames, bool doubled) {
  int32_t step = (int32_t{target} - int32_t{current}) / std::max(frames, 1);
  if (step == 0) step = target > current ? 1 : -1;
  if (doubled) step *= 2;
  // A leg shorter than two frames can ask for more than an i16 holds; saturated, it still heads
  // for its target instead of wrapping to the other sign. No unsaturated step is ever +-0x7FFF
  // (legs are whole multiples of 0x100 and doubled steps are even), so the updater can tell.
  return static_cast<int16_t>(std::clamp(step, -kStepLimit, kStepLimit));
}

void EndLayerFades(VmStateBlock& state, int32_t layer) {
  if (layer < 0 || layer >= kStageLayerCount) return;
  ClearAlphaFadeRecord(state, layer);
  ClearTintFadeRecord(state, layer);
}

void EndFadesOfEmptyLayers(VmStateBlock& state) {
  for (int32_t layer = 0; layer < kStageLayerCount; ++layer) {
    if (state.VisualImageNumbers[GetStageLayer(layer)->VisualSlot] != 0) continue;
    if (state.AlphaFades.Step[layer] != 0) ClearAlphaFadeRecord(state, layer);
    const int16_t* t = state.TintFades.Step[layer];
    if ((t[0] | t[1] | t[2]) != 0) ClearTintFadeRecord(state, layer);
  }
}

void ClearAlphaFadeRecord(VmStateBlock& state, int32_t layer) {
  LayerAlphaFadeState& f = state.AlphaFades;
  f.Step[layer] = 0;
  f.Target[layer] = 0;
  f.Current[layer] = 0;
  f.Turn[layer] = 0;
  f.Final[layer] = 0;
  f.Repeat[layer] = 0;
  f.Mode[layer] = 0;
}

void ClearTintFadeRecord(VmStateBlock& state, int32_t layer) {
  LayerTintFadeState& f = state.TintFades;
  for (int32_t c = 0; c < 3; ++c) {
    f.Step[layer][c] = 0;
    f.Target[layer][c] = 0;
    f.Current[layer][c] = 0;
    f.Turn[layer][c] = 0;
    f.Final[layer][c] = 0;
  }
  f.Repeat[layer] = 0;
  f.Mode[layer] = 0;
}

uint16_t DoubledRepeat(uint16_t repeat) {
  if (repeat >= kEndlessRepeat) return repeat;
  return static_cast<uint16_t>(std::min<uint32_t>(uint32_t{repeat} * 2, kEndlessRepeat - 1));
}

ILayerColour& LivePartsColour() {
  static PartsColour colour;
  return colour;
}

uint8_t SnapshotLayerColour::Alpha(int32_t layer) const { return GetLayerRecord(state_, layer).A; }
void SnapshotLayerColour::Tint(int32_t layer, uint8_t rgb[3]) const {
  const LayerRecord r = GetLayerRecord(state_, layer);
  rgb[0] = r.R, rgb[1] = r.G, rgb[2] = r.B;
}
void SnapshotLayerColour::SetAlpha(int32_t layer, uint8_t a) {
  LayerRecord r = GetLayerRecord(state_, layer);
  r.A = a;
  PutLayerRecord(state_, layer, r);
}
void SnapshotLayerColour::SetTint(int32_t layer, const uint8_t rgb[3]) {
  LayerRecord r = GetLayerRecord(state_, layer);
  r.R = rgb[0], r.G = rgb[1], r.B = rgb[2];
  PutLayerRecord(state_, layer, r);
}

bool ReadAlphaFadeOperands(ScriptCursor& c, LayerFadeOperands& out) {
  out.Layer = CellI16(ReadOperand(c));
  out.Values[0] = static_cast<int16_t>(CellU16(ReadOperand(c)));
  out.Timing = ReadFadeTiming(c);
  return !c.Fault && GetStageLayer(out.Layer) != nullptr;
}

bool ReadTintFadeOperands(ScriptCursor& c, LayerFadeOperands& out) {
  out.Layer = CellI16(ReadOperand(c));
  for (int16_t& v : out.Values) v = CellI16(ReadOperand(c));
  out.Timing = ReadFadeTiming(c);
  return !c.Fault && GetStageLayer(out.Layer) != nullptr;
}

void FinishAlphaFade(VmStateBlock& s, ILayerColour& colour, int32_t layer) {
  if (s.AlphaFades.Step[layer] != 0 && Shows(s, layer))
    colour.SetAlpha(layer, static_cast<uint8_t>(s.AlphaFades.Final[layer] >> 8));
  ClearAlphaFadeRecord(s, layer);
}

void FinishTintFade(VmStateBlock& s, ILayerColour& colour, int32_t layer) {
  if (HasTintFade(s, layer) && Shows(s, layer)) {
    const LayerTintFadeState& f = s.TintFades;
    uint8_t rgb[3];
    colour.Tint(layer, rgb);
    for (int32_t k = 0; k < 3; ++k)
      if (f.Step[layer][k] != 0) rgb[k] = TintFadeEnd(f, layer, k);
    colour.SetTint(layer, rgb);
  }
  ClearTintFadeRecord(s, layer);
}

void EndEndlessAlphaLeg(VmStateBlock& s, int32_t layer) {
  if (s.AlphaFades.Repeat[layer] >= kEndlessRepeat) s.AlphaFades.Repeat[layer] = 0;
}
void EndEndlessTintLeg(VmStateBlock& s, int32_t layer) {
  if (s.TintFades.Repeat[layer] >= kEndlessRepeat) s.TintFades.Repeat[layer] = 0;
}

void FinishFiniteFades(VmStateBlock& s, ILayerColour& colour) {
  for (int32_t layer = 0; layer < kStageLayerCount; ++layer) {
    if (s.AlphaFades.Step[layer] != 0 && s.AlphaFades.Repeat[layer] < kEndlessRepeat) FinishAlphaFade(s, colour, layer);
    if (HasTintFade(s, layer) && s.TintFades.Repeat[layer] < kEndlessRepeat) FinishTintFade(s, colour, layer);
  }
}

void StartAlphaFade(VmStateBlock& s, ILayerColour& colour, const LayerFadeOperands& o, bool effectsOn, bool shown) {
  const int32_t layer = o.Layer;
  FadeTiming t = o.Timing;
  if (!effectsOn) t.Frames = 0;
  LayerAlphaFadeState& f = s.AlphaFades;
  // A fade given while another runs on the layer ends the running one first, at its final alpha,
  // as a layer wait cut short does: where the new one starts must not hang on how many frames
  // the running one has had, nor on the alpha a transition it waited for left.
  if (f.Step[layer] != 0) FinishAlphaFade(s, colour, layer);
  // A shown picture's transition is over, so the layer holds the alpha it rose to: the fade
  // starts from there.
  const uint16_t alpha = static_cast<uint16_t>(o.Values[0]);
  const uint16_t current = static_cast<uint16_t>(colour.Alpha(layer) << 8);
  const uint16_t target = alpha > 255 ? 0xFF00 : static_cast<uint16_t>(alpha << 8);
  if (t.Frames == 0) {
    colour.SetAlpha(layer, static_cast<uint8_t>(std::min<uint16_t>(alpha, 255)));
    ClearAlphaFadeRecord(s, layer);
    return;
  }
  if (!shown || target == current) {
    ClearAlphaFadeRecord(s, layer);
    return;
  }
  const bool backAndForth = t.Repeat != 0 && t.Mode == 2;
  f.Step[layer] = FadeStep(current, target, t.Frames, backAndForth);
  f.Current[layer] = current;
  f.Target[layer] = target;
  f.Final[layer] = target;
  if (t.Repeat != 0) {
    f.Repeat[layer] = backAndForth ? DoubledRepeat(t.Repeat) : t.Repeat;
    f.Mode[layer] = t.Mode;
    f.Turn[layer] = current;
  } else {
    f.Repeat[layer] = 0;
    f.Mode[layer] = 0;
    f.Turn[layer] = 0;
  }
}

void StartTintFade(VmStateBlock& s, ILayerColour& colour, const LayerFadeOperands& o, bool effectsOn, bool shown) {
  const int32_t layer = o.Layer;
  FadeTiming t = o.Timing;
  if (!effectsOn) t.Frames = 0;
  // As for the alpha: a running tint fade ends first, where it would end by itself, so the new one
  // starts from a colour that does not hang on the frames the running one has had.
  if (HasTintFade(s, layer)) FinishTintFade(s, colour, layer);
  uint8_t now[3];
  colour.Tint(layer, now);
  uint16_t current[3], target[3];
  for (int32_t k = 0; k < 3; ++k) {
    current[k] = static_cast<uint16_t>(now[k] << 8);
    // Negative keeps the component; above 255 is 255.
    const int16_t v = o.Values[k];
    target[k] = v < 0 ? current[k] : v > 255 ? 0xFF00 : static_cast<uint16_t>(v << 8);
  }
  if (t.Frames == 0) {
    const uint8_t rgb[3] = {static_cast<uint8_t>(target[0] >> 8), static_cast<uint8_t>(target[1] >> 8),
                            static_cast<uint8_t>(target[2] >> 8)};
    colour.SetTint(layer, rgb);
    ClearTintFadeRecord(s, layer);
    return;
  }
  if (!shown) {
    ClearTintFadeRecord(s, layer);
    return;
  }
  LayerTintFadeState& f = s.TintFades;
  for (int32_t k = 0; k < 3; ++k) {
    f.Current[layer][k] = current[k];
    f.Target[layer][k] = target[k];
    if (target[k] == current[k]) {
      f.Step[layer][k] = 0;
      f.Turn[layer][k] = 0;
      f.Final[layer][k] = 0;
      continue;
    }
    // Unlike the alpha fade, mode 2 doubles the tint step even with no repeat.
    f.Step[layer][k] = FadeStep(current[k], target[k], t.Frames, t.Mode == 2);
    f.Turn[layer][k] = t.Repeat != 0 ? current[k] : 0;
    f.Final[layer][k] = t.Repeat != 0 ? target[k] : 0;
  }
  if (!HasTintFade(s, layer)) {
    for (int32_t k = 0; k < 3; ++k) f.Turn[layer][k] = f.Final[layer][k] = 0;
    f.Repeat[layer] = 0;
    f.Mode[layer] = 0;
  } else if (t.Repeat != 0) {
    f.Repeat[layer] = t.Mode == 2 ? DoubledRepeat(t.Repeat) : t.Repeat;
    f.Mode[layer] = t.Mode;
  } else {
    f.Repeat[layer] = 0;
    f.Mode[layer] = 0;
  }
}

void OpLayerAlphaFade() {
  ScriptCursor c = LiveCursor();
  LayerFadeOperands o;
  const bool ok = ReadAlphaFadeOperands(c, o);
  CommitLiveCursor(c);
  if (!ok) return;
  const bool shown = ReadyToFade(*GetStageLayer(o.Layer));
  StartAlphaFade(VmState, LivePartsColour(), o, SystemData.EffectsOn != 0, shown);
}

void OpLayerTintFade() {
  ScriptCursor c = LiveCursor();
  LayerFadeOperands o;
  const bool ok = ReadTintFadeOperands(c, o);
  CommitLiveCursor(c);
  if (!ok) return;
  const bool shown = ReadyToFade(*GetStageLayer(o.Layer));
  StartTintFade(VmState, LivePartsColour(), o, SystemData.EffectsOn != 0, shown);
}

void StepAlphaFades(VmStateBlock& s, ILayerColour& colour) {
  LayerAlphaFadeState& f = s.AlphaFades;
  for (int32_t layer = 0; layer < kStageLayerCount; ++layer) {
    if (f.Step[layer] == 0) continue;
    if (!Shows(s, layer)) {
      ClearAlphaFadeRecord(s, layer);
      continue;
    }
    if (colour.Busy(layer)) continue;  // a transition runs: this layer waits
    bool passed = false;
    f.Current[layer] = static_cast<uint16_t>(StepToward(f.Current[layer], f.Step[layer], f.Target[layer], &passed));
    colour.SetAlpha(layer, static_cast<uint8_t>(f.Current[layer] >> 8));
    if (f.Current[layer] != f.Target[layer]) continue;
    const auto reverse = [&] {
      f.Step[layer] = static_cast<int16_t>(-f.Step[layer]);
      const uint16_t turn = f.Turn[layer];
      f.Turn[layer] = f.Current[layer];
      f.Target[layer] = turn;
    };
    if (f.Repeat[layer] != 0) {
      if (f.Repeat[layer] < kEndlessRepeat) --f.Repeat[layer];
      if (f.Mode[layer] == 1) f.Current[layer] = f.Turn[layer];
      else reverse();
    } else if (f.Mode[layer] == 2 && f.Target[layer] != f.Final[layer]) {
      reverse();
    } else {
      ClearAlphaFadeRecord(s, layer);
    }
  }
}

void StepTintFades(VmStateBlock& s, ILayerColour& colour) {
  LayerTintFadeState& f = s.TintFades;
  for (int32_t layer = 0; layer < kStageLayerCount; ++layer) {
    if (!HasTintFade(s, layer)) continue;
    if (!Shows(s, layer)) {
      ClearTintFadeRecord(s, layer);
      continue;
    }
    if (colour.Busy(layer)) continue;
    bool moving[3];
    int32_t next[3];
    bool passed = false;
    for (int32_t k = 0; k < 3; ++k) {
      moving[k] = f.Step[layer][k] != 0;
      if (!moving[k]) continue;
      bool p = false;
      next[k] = StepToward(f.Current[layer][k], f.Step[layer][k], f.Target[layer][k], &p);
      passed |= p;
    }
    // One component past its target puts every moving component on its target.
    for (int32_t k = 0; k < 3; ++k)
      if (moving[k]) f.Current[layer][k] = passed ? f.Target[layer][k] : static_cast<uint16_t>(next[k]);
    bool legOver = false, leftFinal = false;
    for (int32_t k = 0; k < 3; ++k) {
      if (!moving[k]) continue;
      legOver |= f.Current[layer][k] == f.Target[layer][k];
      leftFinal |= f.Target[layer][k] != f.Final[layer][k];
    }
    // The leg ends for every moving component at once: one whose step left it short of its target
    // is put there, so that the next leg turns where this one was going. Turning where it stood
    // instead, a back-and-forth fade's legs would never come back to their final values and a
    // finite fade would run for ever.
    if (legOver)
      for (int32_t k = 0; k < 3; ++k)
        if (moving[k]) f.Current[layer][k] = f.Target[layer][k];
    const uint8_t rgb[3] = {static_cast<uint8_t>(f.Current[layer][0] >> 8), static_cast<uint8_t>(f.Current[layer][1] >> 8),
                            static_cast<uint8_t>(f.Current[layer][2] >> 8)};
    colour.SetTint(layer, rgb);
    if (!legOver) continue;
    const auto reverse = [&] {
      for (int32_t k = 0; k < 3; ++k) {
        f.Step[layer][k] = static_cast<int16_t>(-f.Step[layer][k]);
        if (!moving[k]) continue;
        const uint16_t turn = f.Turn[layer][k];
        f.Turn[layer][k] = f.Current[layer][k];
        f.Target[layer][k] = turn;
      }
    };
    if (f.Repeat[layer] != 0) {
      if (f.Repeat[layer] < kEndlessRepeat) --f.Repeat[layer];
      if (f.Mode[layer] == 1) {
        for (int32_t k = 0; k < 3; ++k)
          if (moving[k]) f.Current[layer][k] = f.Turn[layer][k];
      } else {
        reverse();
      }
    } else if (f.Mode[layer] == 2 && leftFinal) {
      reverse();
    } else {
      ClearTintFadeRecord(s, layer);
    }
  }
}

void UpdateLayerAlphaFades() {
  bool any = false;
  for (int32_t layer = 0; layer < kStageLayerCount; ++layer) any |= VmState.AlphaFades.Step[layer] != 0;
  if (!any || SceneRebuildRequest.load() != 0) return;
  StepAlphaFades(VmState, LivePartsColour());
}

void UpdateLayerTintFades() {
  bool any = false;
  for (int32_t layer = 0; layer < kStageLayerCount; ++layer) any |= HasTintFade(layer);
  if (!any || SceneRebuildRequest.load() != 0) return;
  StepTintFades(VmState, LivePartsColour());
}

void OpLayerAlphaWait() {
  const LayerWaitOperands w = ReadLayerWait();
  if (!w.Ok) return;
  EndEndlessAlphaLeg(VmState, w.Layer);
  LayerAlphaFadeState& f = VmState.AlphaFades;
  if (f.Step[w.Layer] == 0) return;
  // Cut short, the fade ends as it ends by itself: at its final alpha, its record empty.
  RunLayerWait(
      w.NoCancel, true, [&] { return f.Step[w.Layer] != 0; },
      [&] { FinishAlphaFade(VmState, LivePartsColour(), w.Layer); });
}

void OpLayerTintWait() {
  const LayerWaitOperands w = ReadLayerWait();
  if (!w.Ok) return;
  EndEndlessTintLeg(VmState, w.Layer);
  if (!HasTintFade(w.Layer)) return;
  RunLayerWait(
      w.NoCancel, true, [&] { return HasTintFade(w.Layer); },
      [&] { FinishTintFade(VmState, LivePartsColour(), w.Layer); });
}

void OpLayerAlphaDefault() {
  ScriptCursor c = LiveCursor();
  const int32_t layer = CellI16(ReadOperand(c));
  const int32_t alpha = CellI16(ReadOperand(c));
  CommitLiveCursor(c);
  // The overlay's default alpha is not set this way: its shows take the alpha as an operand.
  if (c.Fault || layer < 0 || layer >= StageOverlay || alpha < 0 || alpha > 255) return;
  WaitLayerTransition(*GetStageLayer(layer));
  VmState.LayerTints[layer][0] = static_cast<uint8_t>(alpha);
}

void OpLayerTintDefault() {
  ScriptCursor c = LiveCursor();
  const int32_t layer = CellI16(ReadOperand(c));
  int32_t values[3];
  for (int32_t& v : values) v = CellI16(ReadOperand(c));
  CommitLiveCursor(c);
  if (c.Fault || !GetStageLayer(layer)) return;
  WaitLayerTransition(*GetStageLayer(layer));
  for (int32_t k = 0; k < 3; ++k)
    if (values[k] >= 0 && values[k] <= 255) VmState.LayerTints[layer][1 + k] = static_cast<uint8_t>(values[k]);
}

bool ReadLayerZoomOperands(ScriptCursor& c, LayerAnimationOperands& o) {
  o.Layer = CellI16(ReadOperand(c));
  o.First = CellI16(ReadOperand(c));
  o.Second = CellI16(ReadOperand(c));
  // A centre can only follow the ms.
  if (HasValueOperand(c)) {
    o.HasMs = true;
    o.Ms = CellU16(ReadOperand(c));
    if (HasValueOperand(c)) {
      o.HasCentreX = true;
      o.CentreX = CellI16(ReadOperand(c));
      if (HasValueOperand(c)) {
        o.HasCentreY = true;
        o.CentreY = CellI16(ReadOperand(c));
      }
    }
  }
  return !c.Fault && GetStageLayer(o.Layer) != nullptr;
}

bool ReadLayerMoveOperands(ScriptCursor& c, LayerAnimationOperands& o) {
  o.Layer = CellI16(ReadOperand(c));
  o.First = CellI16(ReadOperand(c));
  o.Second = CellI16(ReadOperand(c));
  if (HasValueOperand(c)) {
    o.HasMs = true;
    o.Ms = CellU16(ReadOperand(c));
  }
  return !c.Fault && GetStageLayer(o.Layer) != nullptr;
}

int32_t LayerAnimationMs(int32_t ms, bool effectsOn) {
  if (!effectsOn) ms = kStageShortestMs;
  return std::max(ms, kStageShortestMs);
}

void SetAnimationCentre(PartRecord& p, const LayerAnimationOperands& o) {
  if (o.HasCentreX) p.pivotX = o.CentreX;
  if (o.HasCentreY) p.pivotY = o.CentreY;
}

void StartLayerZoom(PartRecord& p, const LayerAnimationOperands& o, bool effectsOn) {
  const int32_t fromX = o.HasMs ? WholePercent(p.scaleX) : o.First;
  const int32_t fromY = o.HasMs ? WholePercent(p.scaleY) : o.Second;
  StartPartZoom(p, fromX, fromY, o.First, o.Second, LayerAnimationMs(o.Ms, effectsOn));
}

void StartLayerRotate(PartRecord& p, const LayerAnimationOperands& o, bool effectsOn) {
  // A negative start: from where the picture stands now.
  const int32_t from = o.First < 0 ? p.angle % 360 : o.First;
  StartPartRotate(p, from, o.Second, LayerAnimationMs(o.Ms, effectsOn));
}

void StartLayerMove(PartRecord& p, const LayerAnimationOperands& o, bool effectsOn) {
  StartPartMove(p, o.HasMs ? p.x : o.First, o.HasMs ? p.y : o.Second, o.First, o.Second,
                LayerAnimationMs(o.Ms, effectsOn));
}

// A layer with no picture has nothing to zoom, turn or move: the animation would wait in the part
// for the next picture shown there.
void OpLayerZoom() {
  ScriptCursor c = LiveCursor();
  LayerAnimationOperands o;
  const bool ok = ReadLayerZoomOperands(c, o);
  CommitLiveCursor(c);
  if (!ok) return;
  PartRecord& p = Part(GetStageLayer(o.Layer)->PicturePart);
  if (!p.used) return;
  SetAnimationCentre(p, o);
  StartLayerZoom(p, o, SystemData.EffectsOn != 0);
}

void OpLayerRotate() {
  ScriptCursor c = LiveCursor();
  LayerAnimationOperands o;
  const bool ok = ReadLayerZoomOperands(c, o);
  CommitLiveCursor(c);
  if (!ok) return;
  PartRecord& p = Part(GetStageLayer(o.Layer)->PicturePart);
  if (!p.used) return;
  SetAnimationCentre(p, o);
  StartLayerRotate(p, o, SystemData.EffectsOn != 0);
}

void OpLayerMove() {
  ScriptCursor c = LiveCursor();
  LayerAnimationOperands o;
  const bool ok = ReadLayerMoveOperands(c, o);
  CommitLiveCursor(c);
  if (!ok) return;
  const StageLayerInfo& info = *GetStageLayer(o.Layer);
  if (!Part(info.PicturePart).used) return;
  // A wipe, a slide or a scroll still bringing the picture in places the part itself in every
  // frame and at its end: the move starts once it is over, from where it left the picture, so
  // where the picture ends does not hang on how far the transition had come.
  WaitLayerTransition(info);
  if (!Part(info.PicturePart).used) return;
  StartLayerMove(Part(info.PicturePart), o, SystemData.EffectsOn != 0);
}

void OpLayerZoomWait() {
  const LayerWaitOperands w = ReadLayerWait();
  if (!w.Ok) return;
  PartRecord& p = Part(w.Info->PicturePart);
  // A layer with no picture is never stepped, so its animation would be waited for for ever.
  if (!p.zoomActive || !p.used) return;
  RunLayerWait(
      w.NoCancel, false, [&] { return p.zoomActive != 0; },
      [&] { FinishPartZoom(p); });
}

void OpLayerRotateWait() {
  const LayerWaitOperands w = ReadLayerWait();
  if (!w.Ok) return;
  PartRecord& p = Part(w.Info->PicturePart);
  // A layer with no picture is never stepped, so its animation would be waited for for ever.
  if (!p.rotateActive || !p.used) return;
  RunLayerWait(
      w.NoCancel, false, [&] { return p.rotateActive != 0; },
      [&] { FinishPartRotate(p); });
}

void OpLayerMoveWait() {
  const LayerWaitOperands w = ReadLayerWait();
  if (!w.Ok) return;
  PartRecord& p = Part(w.Info->PicturePart);
  // A layer with no picture is never stepped, so its animation would be waited for for ever.
  if (!p.moveActive || !p.used) return;
  RunLayerWait(
      w.NoCancel, true, [&] { return p.moveActive != 0; },
      [&] { FinishPartMove(p); });
}

}  // namespace velmora
