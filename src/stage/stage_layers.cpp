// The stage model: layers, frames, transition kinds and the routines every stage command shares.
#include "stage/stage_layers.h"

#include "app/input_manager.h"
#include "graphics/parts_links.h"
#include "graphics/parts_table.h"
#include "savedata/system_data.h"
#include "script/cells.h"
#include "script/script_host.h"
#include "script/vm_state.h"
#include "stage/stage_layer_effects.h"

namespace velmora {
namespace {

// Indexed by the stage layer number, so the rows must stay in StageLayer order. A character's
// picture sits in the last of its four parts. The visual slot equals the layer number only for
// layers 1-3: layer 4, the overlay, uses slot 6, while slot 4 belongs to the background, layer 0.
constexpr StageLayerInfo kLayers[kStageLayerCount] = {
    {BackgroundPart, 1, BackgroundPart, kBackgroundSlot},
    {kCharaSlot1First, 4, kCharaSlot1First + 3, 1},
    {kCharaSlot2First, 4, kCharaSlot2First + 3, 2},
    {kCharaSlot3First, 4, kCharaSlot3First + 3, 3},
    {OverlayPicturePart, 1, OverlayPicturePart, kOverlaySlot},
};

// Indexed by the kind's distance from the first of its group, so the order right, left, down, up
// must follow EffectKind.
constexpr const char16_t* kCurtainMasks[4] = {u"EXFADE/curtain_right.op2", u"EXFADE/curtain_left.op2",
                                              u"EXFADE/curtain_down.op2", u"EXFADE/curtain_up.op2"};
constexpr const char16_t* kBlindMasks[4] = {u"EXFADE/blind_right.op2", u"EXFADE/blind_left.op2",
                                            u"EXFADE/blind_down.op2", u"EXFADE/blind_up.op2"};
// In the order of kinds 230-233: bit 0 of the index picks vertical or horizontal, bit 1 the 16 or
// 32 band.
constexpr const char16_t* kBandMasks[4] = {u"EXFADE/blind16_v.op2", u"EXFADE/blind16_h.op2",
                                           u"EXFADE/blind32_v.op2", u"EXFADE/blind32_h.op2"};

bool InRange(uint16_t kind, uint16_t first, uint16_t last) { return kind >= first && kind <= last; }

TransitionSpec Spec(TransitionFamily family, PartEffect effect, int direction = 0) {
  TransitionSpec s;
  s.Family = family;
  s.Effect = effect;
  s.Direction = static_cast<int8_t>(direction);
  return s;
}

}  // namespace

const StageLayerInfo* GetStageLayer(int32_t layer) {
  // Signed: a negative layer is as much outside the stage as layer 5.
  if (layer < 0 || layer >= kStageLayerCount) return nullptr;
  return &kLayers[layer];
}

// Character slots and their layers share the numbers 1-3, so the slot indexes kLayers directly.
// The range check keeps 0 and 4 from answering with the background's or the overlay's part.
int32_t CharaPicturePart(int32_t slot) { return slot >= 1 && slot <= kCharaSlotCount ? kLayers[slot].PicturePart : -1; }
int32_t CharaFirstPart(int32_t slot) { return slot >= 1 && slot <= kCharaSlotCount ? kLayers[slot].FirstPart : -1; }

// Places run from left to right by index and are symmetric about 0. A single character, and any
// count or index without a table entry, gets 0.
int16_t GroupLayoutX(int32_t count, int32_t index) {
  static constexpr int16_t kTwo[2] = {-150, 150};
  static constexpr int16_t kThree[3] = {-225, 0, 225};
  if (count == 2 && index >= 0 && index < 2) return kTwo[index];
  if (count == 3 && index >= 0 && index < 3) return kThree[index];
  return 0;
}

// Tests run from the special targets to the general kinds, and the first match returns. A kind
// that its target does not offer falls through to the empty spec, which is AtOnce: a wipe (203) on
// Background, for example.
TransitionSpec DescribeTransition(uint16_t kind, StageTarget target) {
  using F = TransitionFamily;
  const bool show = target == StageTarget::Background || target == StageTarget::BackgroundWithOverlay ||
                    target == StageTarget::CharaShow || target == StageTarget::OverlayShow;
  const bool backOrOverlay = target == StageTarget::Background || target == StageTarget::OverlayShow ||
                             target == StageTarget::OverlayHide || target == StageTarget::ScreenClear;

  // Returns in either case, so no picture transition can come out of a quake command. The
  // quake-wait kind 2 gives AtOnce here.
  if (target == StageTarget::Quake) {
    if (InRange(kind, EffectKindShakeHorizontal, EffectKindShakeBoth)) return Spec(F::Shake, EffectPlain);
    return {};
  }
  // Must come before the kind tests: kind 0, a fade (200) or a curtain (207) on a screen clear all
  // become the cover fade here, and only 201 and 230-237 go on.
  if (target == StageTarget::ScreenClear && kind != EffectKindWhiteCover && !InRange(kind, 230, 237)) {
    // The clear always covers the screen; without a kind of its own it fades to black.
    return Spec(F::CoverFade, EffectCoverFade);
  }

  if (kind == EffectKindFade) {
    // Tested before `show`, which is also true for OverlayShow and would give it the plain fade
    // in.
    if (target == StageTarget::OverlayShow) return Spec(F::Fade, EffectOverlayDissolve);
    if (show) return Spec(F::Fade, EffectFadeIn);
    if (target == StageTarget::CharaHide || target == StageTarget::OverlayHide) return Spec(F::Fade, EffectFadeOut);
  }
  if (kind == EffectKindWhiteCover && target == StageTarget::ScreenClear) return Spec(F::CoverFade, EffectCoverFade);
  if (InRange(kind, EffectKindWipeLeft, EffectKindWipeBottom)) {
    const int d = kind - EffectKindWipeLeft;
    if (target == StageTarget::CharaShow) return Spec(F::Wipe, EffectSlideIn, d);
    if (target == StageTarget::CharaHide) return Spec(F::Wipe, EffectSlideOut, d);
  }
  // Background alone: BackgroundWithOverlay and the overlay have no curtain and end AtOnce.
  if (InRange(kind, EffectKindCurtainRight, EffectKindCurtainUp) && target == StageTarget::Background) {
    const int d = kind - EffectKindCurtainRight;
    TransitionSpec s = Spec(F::Curtain, EffectCurtain, d);
    s.Mask = kCurtainMasks[d];
    return s;
  }
  if (kind == EffectKindRiseAndSwitch && show) {
    return Spec(F::RiseAndSwitch, target == StageTarget::OverlayShow ? EffectOverlayFade : EffectCrossFade);
  }
  if (InRange(kind, EffectKindBlinds16V, EffectKindBlinds32H) && backOrOverlay) {
    const int d = kind - EffectKindBlinds16V;
    TransitionSpec s = Spec(F::Blinds, target == StageTarget::OverlayHide ? EffectOverlayBlindsOut : EffectBlinds, d);
    // Kind 231 gives d = 1: horizontal bands of 16. Kind 232 gives d = 2: vertical bands of 32.
    s.Orientation = static_cast<int8_t>(d & 1);
    s.BandWidth = d < 2 ? 16 : 32;
    s.Mask = kBandMasks[d];
    return s;
  }
  if (InRange(kind, EffectKindBlindsRight, EffectKindBlindsUp) && backOrOverlay) {
    // Only the mask is mirrored on a hide, while Direction keeps the kind's own number: kind 234
    // on OverlayHide has Direction 0 but the mask of index 1, blind_left.
    const int d = kind - EffectKindBlindsRight;
    TransitionSpec s =
        Spec(F::SideBlinds, target == StageTarget::OverlayHide ? EffectOverlaySideBlindsOut : EffectSideBlinds, d);
    // Leaving is the mirror of coming in: right and left, down and up swap.
    s.Mask = kBlindMasks[target == StageTarget::OverlayHide ? (d ^ 1) : d];
    return s;
  }
  if (InRange(kind, EffectKindScrollLeft, EffectKindScrollBottom) &&
      (target == StageTarget::Background || target == StageTarget::OverlayShow ||
       target == StageTarget::OverlayHide)) {
    const int d = kind - EffectKindScrollLeft;
    // One full stage width or height away, so the incoming picture starts just outside the stage.
    // Kind 240 gives d = 2: start (0, -600) and, from d >> 1, the vertical axis.
    static constexpr int16_t kStart[4][2] = {{-800, 0}, {800, 0}, {0, -600}, {0, 600}};
    TransitionSpec s = Spec(F::Scroll, EffectScroll, d);
    s.StartX = kStart[d][0];
    s.StartY = kStart[d][1];
    s.ScrollAxis = static_cast<int8_t>(d >> 1);
    return s;
  }
  return {};
}

TransitionClause ReadTransitionClause(ScriptCursor& c, int32_t defaultMs) {
  TransitionClause clause;
  clause.Ms = defaultMs;
  // Nothing has been consumed at this point, so the cursor still stands at whatever operand
  // follows for the caller.
  if (!HasClauseOperand(c)) return clause;
  clause.Present = true;
  clause.Kind = CellU16(ReadOperand(c));
  // A clause without a duration keeps `defaultMs` as passed; the 17 ms floor applies only to a
  // duration that was read, so 5 becomes 17.
  if (HasValueOperand(c)) {
    // Unsigned: -1 is 65535 ms.
    const int32_t ms = CellU16(ReadOperand(c));
    clause.Ms = ms < kStageShortestMs ? kStageShortestMs : ms;
  }
  return clause;
}

void WaitStageLayer(int32_t layer) {
  const StageLayerInfo* info = GetStageLayer(layer);
  if (!info) return;
  // Each part gets one turn: a part that becomes busy again while a later one is waited for is not
  // waited for a second time.
  for (int32_t i = info->FirstPart; i < info->FirstPart + info->PartCount; ++i) WaitPartIdle(i);
}

// The filter is part of the identity: the same number recorded under another filter counts as a
// different picture. A slot outside 0-19 never matches.
bool IsSamePicture(const VmStateBlock& state, int32_t visualSlot, uint16_t number) {
  if (visualSlot < 0 || visualSlot >= 20) return false;
  return state.VisualImageNumbers[visualSlot] == number &&
         state.VisualColorFilters[visualSlot] == state.CurrentColorFilter;
}

bool IsSamePicture(int32_t visualSlot, uint16_t number) { return IsSamePicture(VmState, visualSlot, number); }

// Returns a copy, so it stays valid when the part is set up anew afterwards. A missing part gives
// the defaults, 255 in all four components.
PartColour TakePartColour(int32_t index) {
  const PartRecord* p = GetPart(index);
  if (!p) return {};
  return PartColour{p->A, p->R, p->G, p->B};
}

void GivePartColour(int32_t index, const PartColour& colour) {
  if (PartRecord* p = GetPart(index)) GiveColour(*p, colour);
}

void GiveColour(PartRecord& p, const PartColour& colour) {
  p.A = colour.A;
  p.R = colour.R;
  p.G = colour.G;
  p.B = colour.B;
}

PartColour LayerDefaultColour(const VmStateBlock& state, int32_t layer) {
  const LayerTint t = LayerTintIn(&state.LayerTints[0][0], layer);
  return PartColour{t.A, t.R, t.G, t.B};
}

// Works on the record passed in and never looks up the live table, which lets the look-ahead use
// it on its own copy. A layer outside 0-4 leaves the record untouched.
void SetLayerPicturePart(PartRecord& part, int32_t layer, int16_t x, int16_t y, int16_t width) {
  const StageLayerInfo* info = GetStageLayer(layer);
  if (!info) return;
  SetPartRecord(part, width, kStageFrameHeight, x, y, info->VisualSlot, 0, 0);
}

// `parts` must point at four consecutive records. State is indexed by the slot itself, but the
// rest arrays hold four entries per slot counted from 0: slot 2's second part is entry 4 * 1 + 1 =
// 5. The records of an idle quake are left as they are.
void RecordQuakeRests(VmStateBlock& state, int32_t slot, const PartRecord* parts) {
  if (slot < 1 || slot > kCharaSlotCount) return;
  const bool screen = state.QuakeScreen.State != 0;
  const bool layer = state.QuakeLayers.State[slot] != 0;
  for (int32_t k = 0; k < 4; ++k) {
    const int32_t e = 4 * (slot - 1) + k;
    if (screen) {
      state.QuakeScreen.BaseX[e] = parts[k].x;
      state.QuakeScreen.BaseY[e] = parts[k].y;
    }
    if (layer) {
      state.QuakeLayers.BaseX[e] = parts[k].x;
      state.QuakeLayers.BaseY[e] = parts[k].y;
    }
  }
}

void RefreshQuakeRestPositions(int32_t slot) {
  const int32_t first = CharaFirstPart(slot);
  // Without this test the -1 of a bad slot would be cast to a huge table index.
  if (first < 0) return;
  RecordQuakeRests(VmState, slot, &PartsTable[static_cast<size_t>(first)]);
}

void ClearCharaSlots() {
  for (int32_t n = 1; n <= kCharaSlotCount; ++n) {
    // The recorded number must be read before ClearSlotRecords, which sets it to 0.
    if (VmState.VisualImageNumbers[n] == 0) continue;
    ClearSlotRecords(VmState, n);
    for (int32_t i = CharaFirstPart(n); i < CharaFirstPart(n) + 4; ++i) ClearPart(i);
    // Without a picture service the records and parts are still cleared. The second release is for
    // the slot's pending picture, kept 32 slots higher.
    if (const auto& pictures = GetPartsServices().pictures) {
      pictures->Release(n);
      pictures->Release(n + 32);
    }
  }
}

// Stores the filter in force at the time of the call, which IsSamePicture later compares with the
// filter then current.
void RecordSlotPicture(VmStateBlock& state, int32_t visualSlot, uint32_t number) {
  if (visualSlot < 0 || visualSlot >= 20) return;
  state.VisualImageNumbers[visualSlot] = number;
  state.VisualColorFilters[visualSlot] = state.CurrentColorFilter;
}

// Hands over pointers into the live state rather than copies, so later changes show through
// without linking again.
void LinkPartsToPlayState() {
  PartsStateLinks& links = PartsLinks();
  links.VisualImageNumbers = VmState.VisualImageNumbers;
  links.VisualColorFilters = VmState.VisualColorFilters;
  links.LayerTints = &VmState.LayerTints[0][0];
  links.TileCount = &VmState.TileCount;
  links.VmFrameCounter = &VmFrameCounter;
  links.SkipMode = &SkipMode;
  links.KeepCharaFlag = &KeepCharaFlag;
  links.EffectsOn = &SystemData.EffectsOn;
}

// Touches the state alone, so it also serves the look-ahead; the live parts and picture slots are
// the caller's to clear. The slot number passes as the layer number because the two agree for 1-3.
void ClearSlotRecords(VmStateBlock& state, int32_t slot) {
  if (slot < 1 || slot > kCharaSlotCount) return;
  EndLayerFades(state, slot);
  state.VisualImageNumbers[slot] = 0;
  state.VisualColorFilters[slot] = 0;
}

// `decideHeld` replaces the press test with a held one, so a decide key already down ends the wait
// at once. The skip-while-held action counts even when `withSkipMode` is false.
bool StageWaitInterrupted(bool withSkipMode, bool decideHeld) {
  IScriptHost& host = ScriptHost();
  return (decideHeld ? host.IsDown(ActionDecide) : host.IsPressed(ActionDecide)) || host.IsDown(ActionSkipHold) ||
         host.IsLeftClicked() || host.Wheel() == 2 || (withSkipMode && SkipMode.load() != 0);
}

// Narrower than StageWaitInterrupted: decide, a click or the wheel do not count as skipping.
bool StageSkipping() { return SkipMode.load() != 0 || ScriptHost().IsDown(ActionSkipHold); }

}  // namespace velmora
