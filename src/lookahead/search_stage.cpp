// The look-ahead's stage shadows: each writes at once, into the run's state, what the stage
// command leaves when it has finished (picture numbers and filters, the layer records of the stage
// snapshot, the mask part, default tints, quake, motion-path and fade states).
#include <algorithm>
#include <cstddef>
#include <cstring>

#include "graphics/effects_update.h"
#include "graphics/particles.h"
#include "graphics/parts_setters.h"
#include "graphics/parts_table.h"
#include "lookahead/search_script.h"
#include "savedata/cg_table.h"
#include "savedata/system_data.h"
#include "script/flow.h"
#include "script/opcode_table.h"
#include "stage/stage_characters.h"
#include "stage/stage_filters.h"
#include "stage/stage_layer_effects.h"
#include "stage/stage_layers.h"
#include "stage/stage_masks.h"
#include "stage/stage_motion_paths.h"
#include "stage/stage_movie.h"
#include "stage/stage_pictures.h"
#include "stage/stage_quakes.h"
#include "stage/stage_screen.h"
#include "stage/stage_snapshot_layout.h"

namespace velmora {
namespace {

// The layer records of the stage snapshot sit at odd offsets inside VmStateBlock.Snapshot, so
// they are copied in and out. The stage's own record writes reach them over the part each holds.

// Stage layer -> visual slot.
constexpr int kSlotOf[5] = {4, 1, 2, 3, 6};

LayerRecord GetLayer(const VmStateBlock& s, int layer) { return GetLayerRecord(s, layer); }
void PutLayer(VmStateBlock& s, int layer, const LayerRecord& r) { PutLayerRecord(s, layer, r); }
template <typename F>
void EditLayer(VmStateBlock& s, int layer, F&& f) {
  LayerRecord r = GetLayer(s, layer);
  f(r);
  PutLayer(s, layer, r);
}
template <typename F>
void EditPart(VmStateBlock& s, int layer, F&& f) {
  PartRecord p = GetLayerPart(s, layer);
  f(p);
  PutLayerPart(s, layer, p);
}

// The frames of a wipe of `direction` (0-3: from the left, right, top, bottom edge) over the frame
// at (x, y), `width` by `height`, as the character commands start it.
int32_t WipeFrames(int direction, int32_t x, int32_t y, int32_t width, int32_t height, int32_t ms) {
  switch (direction) {
    case 0: return PartSlideFrames(x, x + width, ms);
    case 1: return PartSlideFrames(x + width, x, ms);
    case 2: return PartSlideFrames(y, y + height, ms);
    default: return PartSlideFrames(y + height, y, ms);
  }
}

// An open path has ended by the time a later command changes its slot: the picture stands at the
// path's end. (Live, the path updater drops a path whose slot has emptied.)
void EndPath(VmStateBlock& s, int slot) {
  if (slot < 1 || slot > 3 || s.MotionPaths.PointsLeft[slot - 1] == 0) return;
  EditPart(s, slot, [&s, slot](PartRecord& p) { EndPathRecord(s, slot, p); });
}

// The slot's picture taken away with its part, as live play clears the part whole.
// The slot's path is left as it stands: live play's path updater drops it in the next frame that
// finds the slot empty, and a picture shown there before that frame follows the path on.
void ClearSlot(VmStateBlock& s, int slot) {
  ClearSlotRecords(s, slot);
  if (slot >= 1 && slot <= 3) PutLayerPart(s, slot, PartRecord{});
}

// The flash's white frames stand in part 1719, and the frame that ends the flash clears the part
// (a mask's or a wipe's cover recorded there stays). The run's own flashes never set it up, but a
// flash that came with the state (a snapshot taken at a scene title while it flashed) holds it.
void ClearFlashPart(VmStateBlock& s) {
  PartRecord p;
  std::memcpy(&p, s.Snapshot + kStageRulePartAt, sizeof p);
  ClearFlashFromRulePart(s, p);
  std::memcpy(s.Snapshot + kStageRulePartAt, &p, sizeof p);
}

// A flash told to stop ends as live play's updater ends it: its record and its part.
void EndStoppingFlashRecords(VmStateBlock& s) {
  ClearFlashPart(s);
  EndScreenQuakeRecord(s.QuakeScreen);
}

// A quake told to stop is over for every command that asks whether a quake runs, as live play
// ends it first.
void EndStoppingQuakes(VmStateBlock& s) {
  if (FlashStopping(s)) EndStoppingFlashRecords(s);
  else if (s.QuakeScreen.State == kQuakeStopping) EndScreenQuakeRecord(s.QuakeScreen);
  for (int layer = 0; layer < 4; ++layer)
    if (s.QuakeLayers.State[layer] == kQuakeStopping) EndLayerQuakeRecord(s.QuakeLayers, layer);
}

// The rest positions of the slot's quakes, as live play takes them from the slot's four parts:
// the run's stage holds the picture part alone, and the three below it are never set up, so they
// stand at 0.
void RestPosition(VmStateBlock& s, int slot) {
  if (slot < 1 || slot > 3) return;
  PartRecord parts[4] = {};
  parts[3] = GetLayerPart(s, slot);
  RecordQuakeRests(s, slot, parts);
}

// The stage order from left to right: slot 2, slot 1, slot 3.
constexpr int kStageOrder[3] = {2, 1, 3};

// Every swing of a blocking shake lasts three frames.
constexpr uint32_t kBlockingSwingFrames = 3;

// The group of the occupied slots (and the extra ones) glided to its layout; returns the x of
// each slot. A slot in `pathPlaces` has a path that goes on past the glide: its end places the
// picture, which the glide leaves to it.
void Arrange(VmStateBlock& s, int extraA, int extraB, int16_t* xs, const bool (&pathPlaces)[4]) {
  const CharaGroup group = MakeCharaGroup(s, extraA, extraB);
  for (int k = 0; k < group.Count; ++k) {
    const int slot = group.Slots[k];
    const int16_t x = group.X[k];
    xs[slot] = x;
    if (pathPlaces[slot]) continue;
    EndPath(s, slot);
    if (s.VisualImageNumbers[slot] == 0) continue;
    EditPart(s, slot, [x](PartRecord& p) {
      StartGroupGlide(p, x);
      FinishPartMove(p);
    });
  }
}

// The picture number is read as the live command reads it, 16 bits.
bool SlotChanges(const VmStateBlock& s, int slot, uint32_t number) {
  return !IsSamePicture(s, slot, static_cast<uint16_t>(number));
}

// `pathRuns`: the slot's path has frames left; it goes on along its points with the new picture.
void ShowSlot(VmStateBlock& s, int slot, uint32_t number, int16_t x, int16_t y, int16_t width = 800,
              bool tinted = true, bool pathRuns = false) {
  if (!pathRuns) EndPath(s, slot);
  PartRecord p{};
  SetLayerPicturePart(p, slot, x, y, width);
  if (tinted) GiveColour(p, LayerDefaultColour(s, slot));
  PutLayerPart(s, slot, p);
  RecordSlotPicture(s, slot, number);
}

// A kept show sets no part up: the picture is recorded, and a part in use takes the layer's
// default tint when its transition ends there. `atOnce`: the command writes that tint over the
// slot's parts itself, and so over a part not in use too (a kept show on an empty slot), where a
// transition's setters leave such a part as it stands.
void KeepSlot(VmStateBlock& s, int slot, uint32_t number, bool tinted, bool atOnce = false) {
  RecordSlotPicture(s, slot, number);
  if (tinted && (atOnce || GetLayer(s, slot).used))
    EditPart(s, slot, [&s, slot](PartRecord& p) { GiveColour(p, LayerDefaultColour(s, slot)); });
}

// A single show's transition over its parts: the fade, the rise and the wipe start effects; every
// other kind tints the parts at once.
bool ShowTintsAtOnce(const TransitionSpec& spec) {
  return spec.Family != TransitionFamily::Fade && spec.Family != TransitionFamily::RiseAndSwitch &&
         spec.Family != TransitionFamily::Wipe;
}

}  // namespace

namespace {

// The look-ahead's stage is the snapshot's records: the rule part, as a layer's part (EditPart),
// is read out, written by the commands' own state effects and put back.
bool RulePartUsed(const VmStateBlock& s) { return s.Snapshot[kStageRulePartAt] != 0; }

template <typename F>
void EditRulePart(VmStateBlock& s, F&& f) {
  PartRecord p;
  std::memcpy(&p, s.Snapshot + kStageRulePartAt, sizeof p);
  f(p);
  std::memcpy(s.Snapshot + kStageRulePartAt, &p, sizeof p);
}

// A new picture on the background or the overlay as it stands once its transition is over.
void ShowLayerAtEnd(VmStateBlock& s, int layer, uint16_t number, uint8_t filter, int16_t x, int16_t y,
                    const PartColour& colour) {
  PartRecord p{};
  ShowLayerPicture(s, p, layer, number, filter, x, y);
  PaintPart(p, colour);
  PutLayerPart(s, layer, p);
}

// The effect word a transition leaves on the layer's part. Live play's part keeps the kind of the
// transition that brought its picture in once it has run out (only its busy word goes back to 0),
// and a scene title's snapshot packs it so; a picture shown at once keeps the word it had.
void LeaveEffect(VmStateBlock& s, int layer, PartEffect effect) {
  if (effect == EffectPlain) return;
  EditLayer(s, layer, [effect](LayerRecord& r) {
    if (r.used) r.effect = static_cast<uint8_t>(effect);
  });
}

void TakeOverlayRecords(VmStateBlock& s) {
  EditPart(s, StageOverlay, [&s](PartRecord& p) { TakeOverlay(s, p); });
}

}  // namespace

// --- backgrounds ---

int32_t CSearchScript::SetBackground(uint8_t filter) {
  BackgroundOperands o;
  if (!ReadBackgroundOperands(cursor_, o) || cursor_.Fault) return -1;
  // The live command first waits for the background's part, a frame at least when it is in use.
  if (GetLayer(State, 0).used) FramesPass(false, 1);
  // The picture already there, in the same filter, is not loaded again: its record stands.
  uint32_t transition = 0;
  if (BackgroundChanges(State, o.Number, filter, o.Clause.Kind)) {
    const TransitionSpec spec = DescribeTransition(o.Clause.Kind, StageTarget::Background);
    transition = static_cast<uint32_t>(BackgroundTransitionFrames(spec, o.Clause.Ms));
    ShowLayerAtEnd(State, StageBackground, o.Number, filter, 0, 0, BackgroundEndColour(State, spec));
    LeaveEffect(State, StageBackground, spec.Effect);
    CarryAnimations(0, false);
    ScrollOverMove(0, spec, o.Clause.Ms);
  }
  // The live command waits for the background's transition before it takes the characters away:
  // a frame at least, as its part is in use (a path on a character runs meanwhile).
  if (GetLayer(State, 0).used) FramesPass(false, std::max(kPartWaitLeastFrames, transition));
  EndFadesOfEmptyLayers(State);
  if (!KeepCharaFlag) {
    for (int slot = 1; slot <= 3; ++slot) ClearChara(slot);
    TakeOverlayRecords(State);
    EndAnimations(4);
  }
  return o.Number;
}

void CSearchScript::OpBgShowKeepChara() {
  KeepCharaFlag = 1;
  SetBackground(State.CurrentColorFilter);
  KeepCharaFlag = 0;
}
void CSearchScript::OpBgShow() {
  KeepCharaFlag = 0;
  SetBackground(State.CurrentColorFilter);
}
// A gallery picture passed over is marked seen in the run's own system data, as live play marks
// it; a skip that really passes it hands the mark on.
void CSearchScript::OpEventCgShow() {
  const int32_t n = SetBackground(State.CurrentColorFilter);
  if (n >= 0) MarkCgSeen(System, n);
}

// --- characters ---

void CSearchScript::OpCharaShow() {
  const CharaShowForm* form = FindCharaShowForm(opcode_);
  if (!form) return SkipToNextStatement();
  CharaShowOperands o;
  const bool ok = ReadCharaShowOperands(cursor_, *form, o);
  SkipToNextStatement();
  if (cursor_.Fault || !ok) return;
  const uint16_t number = o.Number;
  const int16_t x = o.X, y = o.Y;
  const int slot = form->Slot;
  // The live command first waits for a slot that shows a picture, a frame at least.
  if (GetLayer(State, slot).used) FramesPass(false, SlotWaitFrames(slot));
  EndWipe(slot);
  // The picture already there, in the current filter, stays as it stands; the placed forms still
  // put it at their place.
  if (!SlotChanges(State, slot, number)) {
    if (!form->SamePlaces) return;
    // A path still running goes on from the new place.
    if (!PathRuns(slot)) EndPath(State, slot);
    EditPart(State, slot, [x, y](PartRecord& p) { PlaceCharaPicture(p, x, y); });
    CarryAnimations(slot, false);
  } else if (o.Keep) {
    // The keep form sets no part up: the record stays as it stands (on an empty slot, unused),
    // and a shown one takes the layer's default tint as every single show ends in.
    const TransitionSpec spec = DescribeTransition(o.Clause.Kind, StageTarget::CharaShow);
    KeepSlot(State, slot, number, true, ShowTintsAtOnce(spec));
    LeaveEffect(State, slot, spec.Effect);
    StartWipeIn(slot, o.Clause, x, y, form->Width, true);
  } else {
    ShowSlot(State, slot, number, x, y, form->Width, true, PathRuns(slot));
    LeaveEffect(State, slot, DescribeTransition(o.Clause.Kind, StageTarget::CharaShow).Effect);
    CarryAnimations(slot, false);
    StartWipeIn(slot, o.Clause, x, y, form->Width, false);
  }
  RestPosition(State, slot);
}

void CSearchScript::OpCharaShowThree() {
  const bool narrow = opcode_ == 94;
  const CharaFrame& frame = narrow ? kCharaFrameNarrow : kCharaFrameStandard;
  CharaShowThreeOperands o;
  const bool ok = ReadCharaShowThreeOperands(cursor_, narrow, o);
  SkipToNextStatement();
  if (cursor_.Fault || !ok) return;
  const int16_t* v = o.Values;
  // The narrow form's keep operand: keep 1 leaves each changed part where it stands.
  const bool keep = o.Keep;
  // Shown at once, a new picture keeps the part's opaque white; a fade or wipe ends in the
  // layer's default tint.
  const bool tinted = CharaShowThreeAnimated(o.Clause.Kind);
  // The live command waits for each slot's part in turn, a frame at least for each in use.
  uint32_t waits = 0;
  for (int slot : kStageOrder) waits += GetLayer(State, slot).used;
  if (waits != 0) FramesPass(false, waits * kPartWaitLeastFrames);
  for (int slot : kStageOrder) EndWipe(slot);
  bool changed[4] = {};
  for (int slot : kStageOrder) {
    if (v[slot] > 0) {
      const auto number = static_cast<uint16_t>(v[slot]);
      // The picture already there, in the current filter, stays as it stands.
      if (!SlotChanges(State, slot, number)) continue;
      changed[slot] = true;
      if (keep) {
        // A fade or a wipe ends the kept part in the layer's default tint; at once it keeps its colour.
        KeepSlot(State, slot, number, tinted);
        StartWipeIn(slot, o.Clause, frame.X[slot - 1], 0, frame.Width, true);
      } else {
        ShowSlot(State, slot, number, frame.X[slot - 1], 0, frame.Width, tinted, PathRuns(slot));
        CarryAnimations(slot, false);
        StartWipeIn(slot, o.Clause, frame.X[slot - 1], 0, frame.Width, false);
      }
      if (tinted) LeaveEffect(State, slot, DescribeTransition(o.Clause.Kind, StageTarget::CharaShow).Effect);
    } else if (v[slot] < 0) {
      if (tinted) HideChara(slot, o.Clause, frame.Width, kStageFrameHeight);
      else ClearChara(slot);
    }
  }
  // Every slot given a new picture is re-based, as the live command does, so a running quake
  // shakes the new pictures about their new places.
  for (int slot : kStageOrder)
    if (changed[slot]) RestPosition(State, slot);
}

void CSearchScript::HideChara(int slot, const TransitionClause& clause, int32_t width, int32_t height) {
  const PartRecord picture = GetLayerPart(State, slot);
  // A fade-out frees the slot only in its last frame, and so does a wipe that covers the picture:
  // until then the picture is there in live play, and a path on it runs.
  const TransitionSpec spec = DescribeTransition(clause.Kind, StageTarget::CharaHide);
  const bool leaves = State.VisualImageNumbers[slot] != 0 && picture.used;
  ClearChara(slot);
  if (!leaves) return;
  uint32_t frames = 0;
  if (spec.Family == TransitionFamily::Fade) {
    frames = static_cast<uint32_t>(PartFadeOutFrames(picture.A, clause.Ms));
  } else if (spec.Family == TransitionFamily::Wipe) {
    // With the effects option off every wipe ends in its first frame.
    frames = SystemData.EffectsOn ? static_cast<uint32_t>(WipeFrames(spec.Direction, picture.x, picture.y,
                                                                     width < 0 ? picture.width : width,
                                                                     height < 0 ? picture.height : height,
                                                                     clause.Ms))
                                  : 1u;
  }
  if (frames != 0) hideFrames_[slot - 1] = frames;
}

void CSearchScript::OpCharaHide() {
  const int slot = CharaHideSlot(opcode_);
  ScriptCursor c = cursor_;
  const TransitionClause clause = ReadTransitionClause(c);
  SkipToNextStatement();
  if (slot < 1 || slot > 3) return;
  // The live command first waits for a slot that shows a picture, a frame at least.
  if (!c.Fault && GetLayer(State, slot).used) FramesPass(false, SlotWaitFrames(slot));
  if (c.Fault) ClearChara(slot);
  else HideChara(slot, clause);
}

void CSearchScript::OpCharaHideAll() {
  ScriptCursor c = cursor_;
  const TransitionClause clause = ReadTransitionClause(c);
  SkipToNextStatement();
  // The live command first waits for each slot that shows a picture, a frame at least for each.
  uint32_t waits = 0;
  for (int slot = 1; slot <= 3; ++slot) waits += GetLayer(State, slot).used;
  if (!c.Fault && waits != 0) FramesPass(false, waits * kPartWaitLeastFrames);
  for (int slot = 1; slot <= 3; ++slot) {
    if (c.Fault) ClearChara(slot);
    else HideChara(slot, clause);
  }
}

void CSearchScript::OpScreenClear() {
  ScreenClearOperands o;
  const bool ok = ReadScreenClearOperands(cursor_, o);
  SkipToNextStatement();
  if (cursor_.Fault || !ok) return;
  for (int slot = 1; slot <= 3; ++slot) ClearChara(slot);
  EditPart(State, StageBackground, [&](PartRecord& p) { ClearScreenBackground(State, p, o.Kind); });
  // A background taken away goes with its part's animations.
  if (o.Kind != EffectKindWhiteCover) EndAnimations(0);
  FramesPass(false);  // the cover's fade and a frame under it
}

// --- overlay ---

void CSearchScript::OpBgOverlayShow() {
  BgOverlayOperands o;
  const bool ok = ReadBgOverlayOperands(cursor_, o);
  SkipToNextStatement();
  if (cursor_.Fault || !ok) return;
  // The live command first waits for the background's part and the overlay's, in use.
  const uint32_t waits = static_cast<uint32_t>(GetLayer(State, 0).used + GetLayer(State, 4).used);
  if (waits != 0) FramesPass(false, waits);
  const uint8_t filter = State.CurrentColorFilter;
  const bool takesCharacters = BgOverlayTakesCharacters(State, o);
  if (BgOverlayChanges(State, StageBackground, o.Background)) {
    const TransitionSpec spec = DescribeTransition(o.Clause.Kind, StageTarget::BackgroundWithOverlay);
    ShowLayerAtEnd(State, StageBackground, o.Background, filter, 0, 0, BackgroundEndColour(State, spec));
    // Only a fade or a rise runs on the background here; any other kind shows it at once.
    if (spec.Family == TransitionFamily::Fade || spec.Family == TransitionFamily::RiseAndSwitch)
      LeaveEffect(State, StageBackground, spec.Effect);
    CarryAnimations(0, false);
  }
  const PartEffect overlayRise = DescribeTransition(o.Clause.Kind, StageTarget::OverlayShow).Effect;
  if (BgOverlayChanges(State, StageOverlay, o.Overlay)) {
    ShowLayerAtEnd(State, StageOverlay, o.Overlay, filter, 0, 0, OverlayEndColour(State, o.Alpha));
    if (BgOverlayRises(o.Clause)) LeaveEffect(State, StageOverlay, overlayRise);
    CarryAnimations(4, false);
  } else if (o.Overlay != 0 && BgOverlayRises(o.Clause)) {
    // The picture shown rises to the new alpha and ends in the layer's default tint.
    EditPart(State, StageOverlay, [&](PartRecord& p) {
      if (p.used) PaintPart(p, OverlayEndColour(State, o.Alpha));
    });
    LeaveEffect(State, StageOverlay, overlayRise);
  } else {
    EditPart(State, StageOverlay, [&](PartRecord& p) { SetOverlayAlpha(p, o.Alpha); });
  }
  // Then it waits for both parts again, a frame at least for each in use, before it takes the
  // characters away.
  const uint32_t closing = static_cast<uint32_t>(GetLayer(State, 0).used + GetLayer(State, 4).used);
  if (closing != 0) FramesPass(false, closing * kPartWaitLeastFrames);
  if (takesCharacters)
    for (int slot = 1; slot <= 3; ++slot) ClearChara(slot);
}

void CSearchScript::OpOverlayShow() {
  OverlayOperands o;
  const bool ok = ReadOverlayShowOperands(cursor_, opcode_ == 158, o);
  SkipToNextStatement();
  if (cursor_.Fault || !ok) return;
  // The live command first waits for the overlay's part, a frame at least when it is in use.
  if (GetLayer(State, 4).used) FramesPass(false, kPartWaitLeastFrames);
  // A new picture; the one already there, in the current filter, stands as it is, its alpha too.
  if (OverlayChanges(State, o.Number, o.Clause.Kind)) {
    int16_t x = o.X, y = o.Y;
    EndScrollPlace(DescribeTransition(o.Clause.Kind, StageTarget::OverlayShow), x, y);
    ShowLayerAtEnd(State, StageOverlay, o.Number, State.CurrentColorFilter, x, y, OverlayEndColour(State, o.Alpha));
    const TransitionSpec spec = DescribeTransition(o.Clause.Kind, StageTarget::OverlayShow);
    LeaveEffect(State, StageOverlay, spec.Effect);
    CarryAnimations(4, false);
    ScrollOverMove(4, spec, o.Clause.Ms);
  }
  // And once more after it, changed or not: the animations of the other layers run on meanwhile.
  if (GetLayer(State, 4).used) FramesPass(false, kPartWaitLeastFrames);
}
void CSearchScript::OpOverlayShowAt() { OpOverlayShow(); }

void CSearchScript::OpOverlayHide() {
  ScriptCursor c = cursor_;
  const TransitionClause clause = ReadTransitionClause(c);
  SkipToNextStatement();
  // The live command waits for the overlay's part before the hide, a frame at least when it is in
  // use, and after it while a transition takes the picture away.
  const bool used = GetLayer(State, 4).used != 0;
  if (used) FramesPass(false, kPartWaitLeastFrames);
  TakeOverlayRecords(State);
  EndAnimations(4);
  if (!used || c.Fault) return;
  switch (DescribeTransition(clause.Kind, StageTarget::OverlayHide).Family) {
    case TransitionFamily::Fade:
    case TransitionFamily::Blinds:
    case TransitionFamily::SideBlinds:
    case TransitionFamily::Scroll: FramesPass(false, kPartWaitLeastFrames); break;
    default: break;
  }
}

void CSearchScript::OpBgMovie() {
  BgMovieOperands o;
  const bool ok = ReadBgMovieOperands(cursor_, o);
  SkipToNextStatement();
  if (cursor_.Fault || !ok) return;
  const bool anew = BgMovieShowsAnew(State, o, System.BackgroundMovies == 1);
  if (anew) {
    EditPart(State, StageBackground, [&](PartRecord& p) {
      SetUpMoviePart(p);
      // A movie or its still fades into the layer's default tint; movie 0 stands as set up.
      if (BgMovieFadesIn(o)) PaintPart(p, LayerTintColour(State, StageBackground));
    });
    if (BgMovieFadesIn(o)) LeaveEffect(State, StageBackground, EffectCrossFade);
    CarryAnimations(0, false);
    // The command waits for that fade before it takes the characters away: its frames pass.
    if (BgMovieFadesIn(o))
      FramesPass(false, static_cast<uint32_t>(PartFadeTintedFrames(LayerTintColour(State, StageBackground).A, kBgMovieFadeMs)));
  }
  RecordBgMovie(State, o, anew);
  if (!KeepCharaFlag) {
    for (int slot = 1; slot <= 3; ++slot) ClearChara(slot);
    TakeOverlayRecords(State);
    EndAnimations(4);
  }
  // A movie's still is its gallery picture.
  if (o.Movie > 0) MarkCgSeen(System, o.Still);
}

void CSearchScript::OpFilter() {
  RunFilterCommand(State, opcode_);
  SkipToNextStatement();
}

// --- masks and the wipe ---

namespace {

// The ramp words a cover leaves on the rule part, which keeps them under the plain record set up
// at its end: the step per frame, the softness, and where the ramp stood when it passed below
// nothing (at once with the effects option off, the ramp never stepped).
void CoverRampEnd(PartRecord& rule, const MaskOperands& o, bool effectsOn) {
  const int32_t softness = std::clamp(RuleSoftness(o.Strength), 1, 128);
  const int32_t step = std::max(1, (softness + 255) / MsToFrames(o.Ms));
  const int32_t steps = effectsOn ? (255 + softness) / step + 1 : 0;
  rule.P[0] = static_cast<int16_t>(255 - steps * step);
  rule.P[1] = static_cast<int16_t>(step);
  rule.P[3] = static_cast<int16_t>(softness);
  rule.P[4] = 0;
}

// The same for the cover a wipe slides in: its step, the distance it went, the alpha it came over.
void WipeRampEnd(PartRecord& rule, const WipeOperands& o, bool effectsOn) {
  constexpr int32_t kDistance = 800;  // the screen's width
  const int32_t step = std::max(1, kDistance / MsToFrames(o.Ms));
  const int32_t steps = effectsOn ? (kDistance + step - 1) / step : 0;
  rule.P[2] = static_cast<int16_t>(step);
  rule.P[3] = 0;
  rule.P[4] = static_cast<int16_t>(steps * step);
  rule.P[5] = 255;
}

}  // namespace

void CSearchScript::SetMaskLayer(int32_t set) {
  MaskOperands o;
  const bool ok = ReadMaskOperands(cursor_, o);
  SkipToNextStatement();
  if (cursor_.Fault || !ok) return;
  // The live command refuses a mask outside 1-99 and leaves the stage as it was.
  const uint32_t picture = RulePictureNumber(set, o.Mask);
  if (picture == 0) return;
  EndStoppingFlash();
  // The command waits for its transition: its frames pass.
  FramesPass(false, MaskTransitionFrames(o, RulePartUsed(State)));
  EditRulePart(State, [&](PartRecord& p) {
    if (!o.Uncover) CoverRampEnd(p, o, SystemData.EffectsOn != 0);
    FinishMaskTransition(State, p, picture, o.Uncover);
  });
}
void CSearchScript::OpMaskTrans0() { SetMaskLayer(0); }
void CSearchScript::OpMaskTrans1() { SetMaskLayer(1); }

void CSearchScript::OpScreenWipe() {
  WipeOperands o;
  const bool ok = ReadWipeOperands(cursor_, o);
  SkipToNextStatement();
  if (cursor_.Fault || !ok) return;
  EndStoppingFlash();
  FramesPass(false, ScreenWipeFrames(o, RulePartUsed(State)));
  EditRulePart(State, [&](PartRecord& p) {
    if (o.In) WipeRampEnd(p, o, SystemData.EffectsOn != 0);
    FinishScreenWipe(State, p, o.In);
  });
}

// --- character groups ---

// The group's glide, as long as live play's, replaces the move of each member whose picture has a
// part; with none to glide there are no frames. `extra` frames pass besides (the fade-out of a
// leaving character, the frame before a new picture is set up).
void CSearchScript::GroupGlide(uint32_t extra) {
  bool glides = false;
  const auto glide = static_cast<uint32_t>(MsToFrames(kCharaGroupMs));
  for (bool& places : pathPastGlide_) places = false;
  for (int slot = 1; slot <= 3; ++slot)
    if (State.VisualImageNumbers[slot] != 0 && GetLayer(State, slot).used) {
      animations_[slot].Frames[AnimMove] = 0;
      glides = true;
      pathPastGlide_[slot] = PathOutlastsMove(slot, glide);
    }
  const uint32_t frames = (glides ? glide : 0u) + extra;
  if (frames != 0) FramesPass(false, frames);
}

bool CSearchScript::PathOutlastsMove(int slot, uint32_t moveFrames) {
  if (!PathRuns(slot)) return false;
  const uint32_t left = pathFrames_[slot - 1];
  if (left == kUnknownPathFrames || left > moveFrames) return true;
  // The move places the picture after the path updater in each of its frames, up to its last: the
  // points the path reaches meanwhile are not seen, and the move sets out from the point reached
  // last (or the picture's own place). Live play's path still runs on for the slot's locals.
  const RunningPath& path = paths_[slot - 1];
  if (path.Runs && path.Count > 0 && path.Next > 0)
    EditPart(State, slot, [&path](PartRecord& p) {
      p.x = static_cast<int16_t>(path.X[path.Next - 1]);
      p.y = static_cast<int16_t>(path.Y[path.Next - 1]);
    });
  State.MotionPaths.PointsLeft[slot - 1] = 0;
  pathFrames_[slot - 1] = 0;
  return false;
}

// The group commands first wait until every character's picture is idle: a picture still fading
// out has freed its slot by then, its frames passed (a path on it ends there).
void CSearchScript::PicturesSettle() {
  uint32_t frames = 0;
  for (uint32_t hide : hideFrames_) frames = std::max(frames, hide);
  if (frames != 0) FramesPass(false, frames);
  for (int slot = 1; slot <= 3; ++slot) EndWipe(slot);
}

void CSearchScript::OpCharaChange() {
  uint16_t operands[2];
  const bool ok = ReadCharaGroupOperands(cursor_, 2, operands);
  SkipToNextStatement();
  if (cursor_.Fault || !ok) return;
  PicturesSettle();
  // A slot outside 1-3 counts as none: the first free slot.
  const int32_t s = CharaChangeSlot(State, operands[0]);
  const uint16_t v = operands[1];
  // The group's move and a frame pass before the new picture is recorded.
  EndFadesOfEmptyLayers(State);
  const bool changes = SlotChanges(State, s, v);
  GroupGlide(kPartWaitLeastFrames);
  int16_t xs[4] = {};
  Arrange(State, s, 0, xs, pathPastGlide_);
  if (changes) {
    ShowSlot(State, s, v, xs[s], 0, 800, true, PathRuns(s));
    LeaveEffect(State, s, EffectFadeIn);  // the new picture rises over the group's move
    CarryAnimations(s, false);
  }
  RestPosition(State, s);
}

void CSearchScript::OpCharaSlide() {
  uint16_t operands[4];
  const bool ok = ReadCharaGroupOperands(cursor_, 4, operands);
  SkipToNextStatement();
  const int32_t a = operands[0], b = operands[2];
  const uint16_t va = operands[1], vb = operands[3];
  if (cursor_.Fault || !ok) return;
  PicturesSettle();
  if (!IsCharaSlot(a) || !IsCharaSlot(b) || a == b) return;
  EndFadesOfEmptyLayers(State);
  const bool ca = SlotChanges(State, a, va);
  const bool cb = SlotChanges(State, b, vb);
  GroupGlide(kPartWaitLeastFrames);
  int16_t xs[4] = {};
  Arrange(State, a, b, xs, pathPastGlide_);
  if (ca) {
    ShowSlot(State, a, va, xs[a], 0, 800, true, PathRuns(a));
    LeaveEffect(State, a, EffectFadeIn);
    CarryAnimations(a, false);
  }
  if (cb) {
    ShowSlot(State, b, vb, xs[b], 0, 800, true, PathRuns(b));
    LeaveEffect(State, b, EffectFadeIn);
    CarryAnimations(b, false);
  }
  RestPosition(State, a);
  RestPosition(State, b);
}

void CSearchScript::OpCharaExit() {
  uint16_t operands[1];
  const bool ok = ReadCharaGroupOperands(cursor_, 1, operands);
  SkipToNextStatement();
  const int32_t s = operands[0];
  if (cursor_.Fault || !ok) return;
  PicturesSettle();
  if (!IsCharaSlot(s)) return;
  FramesPass(false, static_cast<uint32_t>(MsToFrames(kCharaGroupMs)));  // the leaving character's fade-out
  ClearChara(s, true);
  GroupGlide(0);
  int16_t xs[4] = {};
  Arrange(State, 0, 0, xs, pathPastGlide_);
}

void CSearchScript::OpCharaSwap() {
  uint16_t operands[2];
  const bool ok = ReadCharaGroupOperands(cursor_, 2, operands);
  SkipToNextStatement();
  const int32_t a = operands[0], b = operands[1];
  if (cursor_.Fault || !ok) return;
  PicturesSettle();
  // Either slot outside 1-3 and the live command leaves the stage as it is.
  if (!IsCharaSlot(a) || !IsCharaSlot(b)) return;
  ClearChara(a, true);
  ClearChara(b, true);
  for (int slot = 1; slot <= 3; ++slot)
    if (State.VisualImageNumbers[slot] != 0) {
      EditPart(State, slot, [](PartRecord& p) {
        StartGroupGlide(p, 0);
        FinishPartMove(p);
      });
      // The one left glides to the centre: its frames pass with the swapped slots already empty.
      EndFadesOfEmptyLayers(State);
      break;
    }
}

// --- quakes ---

// The flash takes part 1719 for its white frames and clears it when it ends, but leaves a mask's
// cover or a wipe's recorded there alone.
void CSearchScript::EmptyRulePart() { ClearFlashPart(State); }

// The blocking shakes and screen_shake hold the script for their swings, and a flash for its
// white frames and its pauses, as live play counts them when no input cuts them short: a path, a
// move or a fade goes on meanwhile. A shake is drawn displaced and moves no part for good; a flash
// that draws leaves part 1719 empty.
void CSearchScript::OpShake() {
  uint32_t frames = 0;
  bool flashes = false;
  bool ok = false;
  ScreenShakeCommand screen;
  BlockingShakeCommand blocking;
  if (opcode_ == 18) ok = ReadScreenShake(cursor_, screen);
  else ok = ReadBlockingShake(cursor_, opcode_, blocking);
  SkipToNextStatement();
  if (cursor_.Fault || !ok) return;
  EndStoppingQuakes(State);
  if (!SystemData.EffectsOn) return;
  bool quakes = State.QuakeScreen.State != 0;
  if (opcode_ == 18) {
    const uint16_t kind = screen.Kind;
    const auto count = static_cast<uint32_t>(screen.Count), step = static_cast<uint32_t>(screen.StepFrames);
    for (uint8_t layer : State.QuakeLayers.State) quakes |= layer != 0;
    if (kind == EffectKindShakeFlash) {
      if (State.QuakeScreen.State != 0) return;
      frames = 2 * count * step;
      flashes = true;
    } else if (kind == EffectKindShakeHorizontal || kind == EffectKindShakeVertical || kind == EffectKindShakeBoth) {
      if (quakes) return;
      frames = count * QuakeSwingsPerShake(kind) * step;
    }
  } else {
    for (int layer = 0; layer < 4; ++layer) quakes |= (blocking.All || blocking.Moved[layer]) && State.QuakeLayers.State[layer] != 0;
    if (quakes) return;
    const uint16_t kind = blocking.Kind;
    if (kind == EffectKindShakeHorizontal || kind == EffectKindShakeVertical || kind == EffectKindShakeBoth)
      frames = static_cast<uint32_t>(blocking.Count) * QuakeSwingsPerShake(kind) * kBlockingSwingFrames;
  }
  if (frames != 0) FramesPass(false, frames);
  if (flashes) EmptyRulePart();
}

void CSearchScript::KeepQuakeRests(bool always) {
  if (!always && flashUnseen_ && State.QuakeScreen.State != 0) return;
  for (int slot = 1; slot <= 3; ++slot) RestPosition(State, slot);
}

// The mask and the wipe let a flash told to stop end before they take part 1719.
void CSearchScript::EndStoppingFlash() {
  if (FlashStopping(State)) EndStoppingFlashRecords(State);
}

void CSearchScript::OpQuakeScreen() {
  // Operands as the live command reads them, defaults and limits included.
  QuakeCommand command;
  const bool ok = ReadScreenQuake(cursor_, command);
  SkipToNextStatement();
  if (cursor_.Fault || !ok) return;
  QuakeScreenState& q = State.QuakeScreen;
  EndStoppingQuakes(State);
  switch (DecideScreenQuake(State, command, SystemData.EffectsOn != 0)) {
    case QuakeDecision::Wait:
      // The run counts the frames of a finite quake it started; one that came with the state
      // has an unknown time left, and is told to stop.
      if (screenQuakeFrames_ != 0) return FramesPass(false, screenQuakeFrames_);
      q.State = kQuakeStopping;
      [[fallthrough]];
    case QuakeDecision::Stopped:
      screenQuakeFrames_ = 0;
      screenQuakeAtMost_ = 0;
      // The flash's part goes in the frame that ends it.
      if (q.Kind == EffectKindShakeFlash) EmptyRulePart();
      return;
    case QuakeDecision::Started: break;
    case QuakeDecision::None: return;
  }
  // A finite quake runs as an endless one does until its frames have passed.
  screenQuakeAtMost_ = 0;
  screenQuakeFrames_ = command.Count == kQuakeEndless ? 0 : FiniteQuakeFrames(command.Kind, command.Count, command.Amplitude);
  flashUnseen_ = command.Kind == EffectKindShakeFlash;
  if (flashUnseen_) return;
  EndPathsForAQuake();
  for (int slot = 1; slot <= 3; ++slot) RestPosition(State, slot);
}

void CSearchScript::OpQuakeLayer() {
  const int layer = opcode_ - 115;
  QuakeCommand command;
  const bool ok = ReadLayerQuake(cursor_, command);
  SkipToNextStatement();
  if (cursor_.Fault || !ok) return;
  EndStoppingQuakes(State);
  switch (DecideLayerQuake(State, layer, command, SystemData.EffectsOn != 0)) {
    case QuakeDecision::Wait:
      // As for the screen quake: a quake the run did not see start is told to stop.
      if (layerQuakeFrames_[layer] != 0) return FramesPass(false, layerQuakeFrames_[layer]);
      State.QuakeLayers.State[layer] = kQuakeStopping;
      [[fallthrough]];
    case QuakeDecision::Stopped:
      layerQuakeFrames_[layer] = 0;
      layerQuakeAtMost_[layer] = 0;
      return;
    case QuakeDecision::Started: break;
    case QuakeDecision::None: return;
  }
  layerQuakeAtMost_[layer] = 0;
  layerQuakeFrames_[layer] =
      command.Count == kQuakeEndless ? 0 : FiniteQuakeFrames(command.Kind, command.Count, command.Amplitude);
  if (layer == 0) return;
  EndPathsForAQuake();
  RestPosition(State, layer);
}

// --- motion paths ---

void CSearchScript::OpMotionPath() {
  // The operands as the live command reads them: the list ends where a value cannot start.
  MotionPathOperands o;
  ReadMotionPath(Cur(), o);
  if (o.Read != MotionPathOperands::Points) return SkipToNextStatement();
  const int32_t slot = o.Slot;
  // A path given anew replaces the old one, which has ended by now.
  EndPath(State, slot);
  SkipToNextStatement();
  if (cursor_.Fault || slot < 1 || slot > 3) return;
  EndStoppingQuakes(State);
  const uint16_t lastX = o.Count > 0 ? o.X[o.Count - 1] : 0, lastY = o.Count > 0 ? o.Y[o.Count - 1] : 0;
  RunningPath& path = paths_[slot - 1];
  // A new picture shown during a fade-out waited in live play for the fade's end, which dropped the
  // old path: settled before the new one starts.
  if (hideFrames_[slot - 1] != 0 && State.VisualImageNumbers[slot] != 0) PathPointsPass(false, 0);
  // On a picture that fades out in live play the path runs there, unless the characters quake; the
  // record here has it dropped, as the slot is empty.
  const bool quakes = (State.QuakeScreen.State != 0 && State.QuakeScreen.Kind != EffectKindShakeFlash) ||
                      State.QuakeLayers.State[slot] != 0;
  const bool fadingRuns = SlotFadesOut(slot) && !quakes;
  if (!RecordMotionPath(State, slot, o.Count, lastX, lastY, GetLayer(State, slot).used != 0) && !fadingRuns) {
    path = RunningPath{};  // dropped: the locals stay where the old path left them
    return;
  }
  pathFrames_[slot - 1] = static_cast<uint32_t>(o.Count) * o.StepFrames;
  // A path of no points keeps the old one's points left, at the new pace (without one, nothing
  // runs).
  if (o.Count == 0 && !path.Runs) return;
  if (o.Count > 0) {
    path = RunningPath{};
    path.Runs = true;
    path.Count = o.Count;
    std::copy(o.X, o.X + o.Count, path.X);
    std::copy(o.Y, o.Y + o.Count, path.Y);
    path.EndX = lastX;
    path.EndY = lastY;
  }
  path.StepFrames = o.StepFrames;
  path.Countdown = o.StepFrames;
  if (o.Count > 0) WipeOutlastsPath(slot);
}

bool CSearchScript::PathsEndUnreached() const {
  const QuakeScreenState& q = State.QuakeScreen;
  bool quaking = q.State != 0 && q.Kind != EffectKindShakeFlash;
  for (int layer = 1; layer <= 3; ++layer) quaking |= State.QuakeLayers.State[layer] != 0;
  return quaking || !SystemData.EffectsOn;
}

bool CSearchScript::SlotFadesOut(int slot) const {
  return slot >= 1 && slot <= 3 && hideFrames_[slot - 1] != 0 && State.VisualImageNumbers[slot] == 0;
}

void CSearchScript::PathPointsPass(bool player, uint32_t frames) {
  // The quakes the updater sees in the first frame: one told to stop has ended in its updater.
  bool quaking = State.QuakeScreen.State == 1 && State.QuakeScreen.Kind != EffectKindShakeFlash;
  for (int layer = 1; layer <= 3; ++layer) quaking |= State.QuakeLayers.State[layer] == 1;
  quaking |= !SystemData.EffectsOn;
  for (int slot = 1; slot <= 3; ++slot) {
    RunningPath& path = paths_[slot - 1];
    uint32_t& hide = hideFrames_[slot - 1];
    // A fade-out's frames: the path runs until the one that frees the slot (a new picture there
    // waited for it in live play), and is dropped there.
    const bool fading = hide != 0;
    uint32_t budget = player ? ~0u : frames;
    bool freed = false;
    if (fading && (State.VisualImageNumbers[slot] != 0 || budget >= hide)) {
      budget = hide;
      freed = true;
    }
    if (fading) hide = freed ? 0 : hide - budget;
    if (!path.Runs) continue;
    if (quaking || (State.VisualImageNumbers[slot] == 0 && !fading)) {
      path = RunningPath{};
      continue;
    }
    if (player && !freed) {
      PathPointsToEnd(slot);
      continue;
    }
    if (path.Count == 0) {  // came with the state: where it is is not known
      if (freed) path = RunningPath{};
      continue;
    }
    // Live play's updater writes each point it reaches into the slot's two locals.
    for (uint32_t left = budget; left != 0 && path.Next < path.Count;) {
      if (path.Countdown > left) {
        path.Countdown -= left;
        break;
      }
      left -= std::max<uint32_t>(path.Countdown, 1);
      State.Locals[MotionPathFirstLocal(slot)] = static_cast<int16_t>(path.X[path.Next]);
      State.Locals[MotionPathFirstLocal(slot) + 1] = static_cast<int16_t>(path.Y[path.Next]);
      ++path.Next;
      path.Countdown = path.StepFrames;
    }
    if (freed || path.Next >= path.Count) path = RunningPath{};
  }
}

void CSearchScript::PathPointsToEnd(int slot) {
  RunningPath& path = paths_[slot - 1];
  if (!path.Runs) return;
  State.Locals[MotionPathFirstLocal(slot)] = static_cast<int16_t>(path.EndX);
  State.Locals[MotionPathFirstLocal(slot) + 1] = static_cast<int16_t>(path.EndY);
  path = RunningPath{};
}

void CSearchScript::OpMotionWait() {
  const int32_t slot = Value();
  SkipToNextStatement();
  if (cursor_.Fault || slot < 1 || slot > 3) return;
  // The wait returns with the picture at the path's end; with the path's points dropped, the
  // record must hold that end, or a rebuild would put the character back where the path began.
  if (State.MotionPaths.PointsLeft[slot - 1] == 0) {
    // A record the run ended early (a quake told to stop before a frame passed, a new place for the
    // slot) leaves live play's path running, and the wait lasts until it has run out.
    RunningPath& path = paths_[slot - 1];
    if (path.Runs && SlotFadesOut(slot) && path.Count != 0) {
      // Live play's wait lasts until the path has run out or the fade-out has freed the slot.
      const uint32_t pathLeft = std::max<uint32_t>(path.Countdown, 1) +
                                static_cast<uint32_t>(path.Count - path.Next - 1) * path.StepFrames;
      FramesPass(false, std::min(pathLeft, hideFrames_[slot - 1]));
      return;
    }
    if (path.Runs) {
      PathPointsPass(false, 0);
      PathPointsToEnd(slot);
    }
    return;
  }
  FramesPass(false);
  // Nothing cuts the wait short here: the path runs to its last point.
  if (State.MotionPaths.PointsLeft[slot - 1] != 0) PathPointsToEnd(slot);
  EndPath(State, slot);
}

// --- what passing frames settle ---

void CSearchScript::OpWaitFrames() {
  // A plain wait lasts its frames, as live play counts them; the player's and the skippable
  // wait last as long as input says.
  uint32_t frames = 0;
  if (opcode_ == 25) frames = WaitFramesOf(HasValue() ? UValue() : static_cast<uint16_t>(500));
  else SkipOpcodeOperands(cursor_, opcode_);
  SkipToNextStatement();
  if (cursor_.Fault) return;
  FramesPass(opcode_ == 29, frames);
}

namespace {
// `frames` pass for a count of frames left: true when it has run out (the count is then 0).
bool CountDown(uint32_t& left, uint32_t frames) {
  if (left == 0) return false;
  if (frames >= left) {
    left = 0;
    return true;
  }
  left -= frames;
  return false;
}
}  // namespace

void CSearchScript::StateQuakesAtMost() {
  const QuakeScreenState& q = State.QuakeScreen;
  screenQuakeAtMost_ = q.State == 1 && q.Count != kQuakeEndless ? FiniteQuakeFrames(q.Kind, q.Count, q.Amplitude) : 0;
  const QuakeLayerState& l = State.QuakeLayers;
  for (int layer = 0; layer < 4; ++layer)
    layerQuakeAtMost_[layer] = l.State[layer] == 1 && l.Count[layer] != kQuakeEndless
                                   ? FiniteQuakeFrames(l.Kind[layer], l.Count[layer], l.Amplitude[layer])
                                   : 0;
}

void CSearchScript::QuakeFramesPass(uint32_t frames) {
  QuakeScreenState& q = State.QuakeScreen;
  // A flash told to stop has cleared its part in the first frame, also at a stop, where its record
  // is left for the updater after the rebuild.
  if (frames != 0 && FlashStopping(State)) ClearFlashPart(State);
  const bool screenEnds = CountDown(screenQuakeFrames_, frames);
  if ((CountDown(screenQuakeAtMost_, frames) || screenEnds) && q.State == 1) {
    if (q.Kind == EffectKindShakeFlash) EmptyRulePart();
    EndScreenQuakeRecord(q);
  }
  for (int layer = 0; layer < 4; ++layer) {
    const bool ends = CountDown(layerQuakeFrames_[layer], frames);
    if ((CountDown(layerQuakeAtMost_[layer], frames) || ends) && State.QuakeLayers.State[layer] == 1)
      EndLayerQuakeRecord(State.QuakeLayers, layer);
  }
  // A wait for the player outlasts a finite quake whose start the run did not see (it came with
  // the state) as well: it has run out there, and a flash has taken its white frame with it.
  if (frames == ~0u) {
    if (q.State == 1 && q.Count != kQuakeEndless) {
      if (q.Kind == EffectKindShakeFlash) EmptyRulePart();
      EndScreenQuakeRecord(q);
    }
    for (int layer = 0; layer < 4; ++layer)
      if (State.QuakeLayers.State[layer] == 1 && State.QuakeLayers.Count[layer] != kQuakeEndless)
        EndLayerQuakeRecord(State.QuakeLayers, layer);
  }
}

void CSearchScript::FramesPass(bool player, uint32_t frames) {
  if (player || frames != 0) flashUnseen_ = false;
  PathPointsPass(player, frames);
  QuakeFramesPass(player ? ~0u : frames);
  // A quake told to stop ends in the next frame, at its rest positions (the records hold them).
  EndStoppingQuakes(State);
  // The path updater ends every path while the characters quake, and drops one whose slot is empty.
  const bool quaking = PathsEndUnreached();
  for (int slot = 1; slot <= 3; ++slot) {
    if (quaking) EndPathShort(slot);
    else if (State.VisualImageNumbers[slot] == 0) State.MotionPaths.PointsLeft[slot - 1] = 0;
  }
  // A path that has had all its frames stands at its end point; a wait for the player is long
  // enough for every path.
  for (int slot = 1; slot <= 3; ++slot) {
    uint32_t& left = pathFrames_[slot - 1];
    if (State.MotionPaths.PointsLeft[slot - 1] == 0) continue;
    if (player) {
      EndPath(State, slot);
      continue;
    }
    if (left == kUnknownPathFrames) continue;
    left -= std::min(left, frames);
    if (left == 0) EndPath(State, slot);
  }
  EndFadesOfEmptyLayers(State);
  // The fades have the frames a plain wait counts, as live play's updaters step them; a wait for
  // the player is long enough for every fade that ends by itself.
  SnapshotLayerColour colour(State);
  for (uint32_t i = 0; i < frames; ++i) {
    StepAlphaFades(State, colour);
    StepTintFades(State, colour);
  }
  if (player) FinishFiniteFades(State, colour);
  AnimationFramesPass(player ? ~0u : frames);
  // A drain ends at the latest when the player reads on, as in live play.
  if (player) EndDrainAtRead(State.Particles);
  // A wait whose length is not known here may have outlasted every wipe.
  for (RunningWipe& w : wipes_) w.Frames = player || frames == 0 ? 0 : w.Frames - std::min(w.Frames, frames);
  for (uint32_t& w : wipeInFrames_) w = player || frames == 0 ? 0 : w - std::min(w, frames);
}

// --- layer effects at once ---

// The fades are started, stepped and ended by the stage's own functions, over the snapshot's
// layer records: the same record writes as live play's over its parts.
void CSearchScript::OpLayerAlphaFade() {
  LayerFadeOperands o;
  const bool ok = ReadAlphaFadeOperands(cursor_, o);
  SkipToNextStatement();
  if (cursor_.Fault || !ok) return;
  SnapshotLayerColour colour(State);
  StartAlphaFade(State, colour, o, SystemData.EffectsOn != 0, State.VisualImageNumbers[kSlotOf[o.Layer]] != 0 && GetLayer(State, o.Layer).used);
}

void CSearchScript::OpLayerAlphaWait() {
  const int32_t layer = Value();
  SkipToNextStatement();
  if (cursor_.Fault || layer < 0 || layer > 4) return;
  EndEndlessAlphaLeg(State, layer);
  SnapshotLayerColour colour(State);
  if (State.AlphaFades.Step[layer] != 0) FinishAlphaFade(State, colour, layer);
}

void CSearchScript::OpLayerTintFade() {
  LayerFadeOperands o;
  const bool ok = ReadTintFadeOperands(cursor_, o);
  SkipToNextStatement();
  if (cursor_.Fault || !ok) return;
  SnapshotLayerColour colour(State);
  StartTintFade(State, colour, o, SystemData.EffectsOn != 0, State.VisualImageNumbers[kSlotOf[o.Layer]] != 0 && GetLayer(State, o.Layer).used);
}

void CSearchScript::OpLayerTintWait() {
  const int32_t layer = Value();
  SkipToNextStatement();
  if (cursor_.Fault || layer < 0 || layer > 4) return;
  EndEndlessTintLeg(State, layer);
  SnapshotLayerColour colour(State);
  const int16_t* step = State.TintFades.Step[layer];
  if ((step[0] | step[1] | step[2]) != 0) FinishTintFade(State, colour, layer);
}

void CSearchScript::OpLayerAlphaDefault() {
  const int32_t layer = Value();
  const int16_t a = Value();
  SkipToNextStatement();
  if (cursor_.Fault || layer < 0 || layer > 3) return;
  if (a >= 0 && a <= 255) State.LayerTints[layer][0] = static_cast<uint8_t>(a);
}

void CSearchScript::OpLayerTintDefault() {
  const int32_t layer = Value();
  int16_t c[3];
  for (auto& v : c) v = Value();
  SkipToNextStatement();
  if (cursor_.Fault || layer < 0 || layer > 4) return;
  for (int i = 0; i < 3; ++i)
    if (c[i] >= 0 && c[i] <= 255) State.LayerTints[layer][1 + i] = static_cast<uint8_t>(c[i]);
}

// The zoom, rotation and move start on the layer's part as live play starts them and end at once,
// as each ends by itself; the run keeps their frames (StartAnimation). A layer with no picture
// has no part to animate: its record stays empty, as live play's free part packs at a scene title.
void CSearchScript::OpLayerZoom() {
  LayerAnimationOperands o;
  const bool ok = ReadLayerZoomOperands(cursor_, o);
  SkipToNextStatement();
  if (cursor_.Fault || !ok || !GetLayer(State, o.Layer).used) return;
  EditPart(State, o.Layer, [&o](PartRecord& p) {
    SetAnimationCentre(p, o);
    StartLayerZoom(p, o, SystemData.EffectsOn != 0);
    FinishPartZoom(p);
  });
  StartAnimation(o.Layer, AnimZoom, static_cast<uint32_t>(o.Ms));
}

void CSearchScript::OpLayerRotate() {
  LayerAnimationOperands o;
  const bool ok = ReadLayerZoomOperands(cursor_, o);
  SkipToNextStatement();
  if (cursor_.Fault || !ok || !GetLayer(State, o.Layer).used) return;
  EditPart(State, o.Layer, [&o](PartRecord& p) {
    SetAnimationCentre(p, o);
    StartLayerRotate(p, o, SystemData.EffectsOn != 0);
    FinishPartRotate(p);
    // The run keeps the angle within one turn: the part's end may stand turns above, drawn alike.
    p.angle %= 360;
  });
  StartAnimation(o.Layer, AnimRotate, static_cast<uint32_t>(o.Ms));
}

void CSearchScript::OpLayerMove() {
  LayerAnimationOperands o;
  const bool ok = ReadLayerMoveOperands(cursor_, o);
  SkipToNextStatement();
  if (cursor_.Fault || !ok || !GetLayer(State, o.Layer).used) return;
  // A path that ends under the move is not seen; one that outlasts it places the picture at its
  // end.
  const auto frames = static_cast<uint32_t>(MsToFrames(LayerAnimationMs(static_cast<int32_t>(o.Ms), SystemData.EffectsOn != 0)));
  if (o.Layer >= 1 && o.Layer <= 3) PathOutlastsMove(o.Layer, frames);
  EditPart(State, o.Layer, [&o](PartRecord& p) {
    StartLayerMove(p, o, SystemData.EffectsOn != 0);
    FinishPartMove(p);
  });
  StartAnimation(o.Layer, AnimMove, static_cast<uint32_t>(o.Ms));
}

// The waits of the zoom, rotation and move last until the layer's animation has ended: its frames
// pass.
void CSearchScript::OpLayerAnimationWait() {
  const int32_t layer = Value();
  SkipToNextStatement();
  if (cursor_.Fault || layer < 0 || layer > 4) return;
  const AnimationKind kind = opcode_ == 134 ? AnimZoom : opcode_ == 136 ? AnimRotate : AnimMove;
  const uint32_t frames = animations_[layer].Frames[kind];
  if (frames != 0) FramesPass(false, frames);
}

// --- animations still running on a layer's part ---

void CSearchScript::StartAnimation(int layer, AnimationKind kind, uint32_t ms) {
  // As the part animations count them: at least one frame, one with the effects option off.
  const auto frames = static_cast<uint32_t>(MsToFrames(LayerAnimationMs(static_cast<int32_t>(ms), SystemData.EffectsOn != 0)));
  RunningAnimation& a = animations_[layer];
  a.Frames[kind] = frames;
  const LayerRecord r = GetLayer(State, layer);
  a.ScaleX = r.scaleX, a.ScaleY = r.scaleY, a.Angle = r.angle, a.X = r.x, a.Y = r.y;
}

void CSearchScript::AnimationFramesPass(uint32_t frames) {
  for (RunningAnimation& a : animations_)
    for (uint32_t& left : a.Frames) left -= std::min(left, frames);
}

void CSearchScript::CarryAnimations(int layer, bool waited) {
  RunningAnimation& a = animations_[layer];
  // The command's wait for the layer's part passes a frame of the animations first.
  if (waited)
    for (uint32_t& left : a.Frames) left -= std::min(left, 1u);
  if ((a.Frames[AnimZoom] | a.Frames[AnimRotate] | a.Frames[AnimMove]) == 0) return;
  EditLayer(State, layer, [&a](LayerRecord& r) {
    if (a.Frames[AnimZoom] != 0) r.scaleX = a.ScaleX, r.scaleY = a.ScaleY;
    if (a.Frames[AnimRotate] != 0) r.angle = a.Angle;
    if (a.Frames[AnimMove] != 0) r.x = a.X, r.y = a.Y;
  });
}

void CSearchScript::ScrollOverMove(int layer, const TransitionSpec& spec, int32_t ms) {
  const uint32_t move = animations_[layer].Frames[AnimMove];
  if (move == 0 || spec.Family != TransitionFamily::Scroll) return;
  // Each frame the move places the part first and the scroll after it, on the scroll's axis: the
  // one that ends last leaves its end there (the scroll's is 0).
  if (move > static_cast<uint32_t>(ScrollTransitionFrames(spec, ms))) return;
  EditLayer(State, layer, [&spec](LayerRecord& r) { (spec.ScrollAxis == 0 ? r.x : r.y) = 0; });
}

void CSearchScript::EndAnimations(int layer) { animations_[layer] = RunningAnimation{}; }

bool CSearchScript::PathRuns(int slot) const {
  if (slot < 1 || slot > 3 || State.MotionPaths.PointsLeft[slot - 1] == 0) return false;
  // A path that came with the state runs on, as far as the run knows, until a wait for the
  // player (as the frames passing here never end it).
  return pathFrames_[slot - 1] != 0;
}

// A character taken away goes with its part, and the part's animations with it.
void CSearchScript::ClearChara(int slot, bool whole) {
  // Live play's hides and the commands that take every character away clear the parts of a slot
  // that shows a picture (or still fades one out) only: an empty slot's free part keeps what a
  // command wrote on it (a fade's alpha), and a scene title packs it so. An exit and a swap zero
  // the slot's parts in any case.
  const bool empty = !whole && slot >= 1 && slot <= 3 && State.VisualImageNumbers[slot] == 0 &&
                     !GetLayer(State, slot).used && hideFrames_[slot - 1] == 0;
  if (empty) ClearSlotRecords(State, slot);
  else ClearSlot(State, slot);
  if (slot >= 1 && slot <= 3) hideFrames_[slot - 1] = 0;
  if (slot >= 1 && slot <= 3) EndAnimations(slot);
  EndWipe(slot);
}

void CSearchScript::EndWipe(int slot) {
  if (slot < 1 || slot > 3) return;
  wipes_[slot - 1] = RunningWipe{};
  wipeInFrames_[slot - 1] = 0;
}

uint32_t CSearchScript::SlotWaitFrames(int slot) const {
  return std::max(kPartWaitLeastFrames, slot >= 1 && slot <= 3 ? wipeInFrames_[slot - 1] : 0u);
}

void CSearchScript::StartWipeIn(int slot, const TransitionClause& clause, int16_t frameX, int16_t frameY,
                                int16_t width, bool kept) {
  if (slot < 1 || slot > 3) return;
  RunningWipe& w = wipes_[slot - 1];
  w = RunningWipe{};
  wipeInFrames_[slot - 1] = 0;
  // The wipes from the left and from the top only widen the window; a part not in use takes none.
  const TransitionSpec spec = DescribeTransition(clause.Kind, StageTarget::CharaShow);
  const LayerRecord r = GetLayer(State, slot);
  if (spec.Family != TransitionFamily::Wipe || !r.used) return;
  wipeInFrames_[slot - 1] =
      SystemData.EffectsOn ? static_cast<uint32_t>(WipeFrames(spec.Direction, frameX, frameY, width,
                                                              kStageFrameHeight, clause.Ms))
                           : 1u;
  if (spec.Direction != 1 && spec.Direction != 3) return;
  // A kept part stands where live play's path or move has it by then, which is not known here.
  RunningAnimation& a = animations_[slot];
  if (kept && (State.MotionPaths.PointsLeft[slot - 1] != 0 || a.Frames[AnimMove] != 0)) return;
  w.Vertical = spec.Direction == 3;
  const int32_t to = w.Vertical ? frameY : frameX;
  const int32_t from = to + (w.Vertical ? kStageFrameHeight : width);
  // With the effects option off every wipe ends in its first frame.
  w.Frames = SystemData.EffectsOn ? static_cast<uint32_t>(PartSlideFrames(from, to, clause.Ms)) : 1u;
  // The place the part was set up at, or a kept part's own.
  w.Home = kept ? (w.Vertical ? r.y : r.x) : static_cast<int16_t>(to);
  // A move carried on to the new picture places it before the wipe in each frame: a move that
  // ends no later than the wipe's last frame leaves the wipe's place on the axis.
  if (a.Frames[AnimMove] != 0 && a.Frames[AnimMove] <= w.Frames)
    EditPart(State, slot, [&w](PartRecord& p) { (w.Vertical ? p.y : p.x) = w.Home; });
  WipeOutlastsPath(slot);
}

void CSearchScript::WipeOutlastsPath(int slot) {
  const RunningWipe& w = wipes_[slot - 1];
  if (w.Frames == 0 || State.MotionPaths.PointsLeft[slot - 1] == 0) return;
  const uint32_t left = pathFrames_[slot - 1];
  if (left == kUnknownPathFrames || left == 0) return;
  // In each frame the path updater places the picture before the wipe steps; with the effects
  // option off the updater ends the path in the first frame.
  if ((SystemData.EffectsOn ? left : 1u) <= w.Frames) EndPathShort(slot);
}

void CSearchScript::EndPathShort(int slot) {
  if (slot < 1 || slot > 3 || State.MotionPaths.PointsLeft[slot - 1] == 0) return;
  EndPath(State, slot);
  const RunningWipe& w = wipes_[slot - 1];
  if (w.Frames != 0) EditPart(State, slot, [&w](PartRecord& p) { (w.Vertical ? p.y : p.x) = w.Home; });
}

void CSearchScript::EndPathsForAQuake() {
  for (int slot = 1; slot <= 3; ++slot) EndPathShort(slot);
}

}  // namespace velmora
