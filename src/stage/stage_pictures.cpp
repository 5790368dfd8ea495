// The background routine and the overlay commands.
#include "stage/stage_pictures.h"

#include <algorithm>
#include <cstring>

#include "graphics/effects_update.h"
#include "graphics/parts_links.h"
#include "graphics/parts_setters.h"
#include "graphics/parts_table.h"
#include "graphics/visual_slots.h"
#include "script/cells.h"
#include "script/operands.h"
#include "script/vm_state.h"
#include "stage/stage_layers.h"

namespace velmora {
namespace {

// An overlay alpha operand: unsigned, at most 255.
uint8_t ReadAlpha(ScriptCursor& c) { return static_cast<uint8_t>(std::min<int32_t>(CellU16(ReadOperand(c)), 255)); }

// Axis 0 scrolls along x and any other value along y. EndScrollPlace picks the coordinate by the
// same test, so the two must stay in step.
int32_t ScrollDistance(const TransitionSpec& s) { return s.ScrollAxis == 0 ? s.StartX : s.StartY; }

// Loads `number` into the layer's pending slot and sets up its full-screen part, keeping the
// colour of the picture it replaces.
void LoadLayerPicture(int32_t layer, uint16_t number, uint8_t filter, int16_t x, int16_t y) {
  const StageLayerInfo& info = *GetStageLayer(layer);
  // Read before ShowLayerPicture records the new number and rewrites the part: afterwards the
  // entry would describe the new picture and the old colour would be gone. With an entry of 0
  // there is no colour to keep, and the part stays as ShowLayerPicture sets it up.
  const bool shown = VmState.VisualImageNumbers[info.VisualSlot] != 0;
  const PartColour colour = shown ? TakePartColour(info.PicturePart) : PartColour{};
  vis_read_palchg(info.VisualSlot, number, filter);
  ShowLayerPicture(VmState, PartsTable[static_cast<size_t>(info.PicturePart)], layer, number, filter, x, y);
  if (shown) GivePartColour(info.PicturePart, colour);
}

// Runs after the new picture is loaded, except when bg_overlay_show fades a picture already shown.
// The old alpha comes from the caller, read before the load. The blinds take only the final alpha,
// and a family without a case here, such as Curtain, shows the overlay at once in its end colour.
void StartOverlayShowTransition(const TransitionClause& clause, uint8_t alpha, int32_t oldAlpha) {
  const TransitionSpec s = DescribeTransition(clause.Kind, StageTarget::OverlayShow);
  switch (s.Family) {
    case TransitionFamily::Fade: StartOverlayDissolve(alpha, clause.Ms, oldAlpha); break;
    case TransitionFamily::RiseAndSwitch: StartOverlayFade(alpha, clause.Ms, oldAlpha); break;
    case TransitionFamily::Blinds:
      StartBlindsTransition(OverlayPicturePart, clause.Ms, s.BandWidth, s.Orientation, alpha);
      break;
    case TransitionFamily::SideBlinds:
      StartDirectionalBlindsTransition(OverlayPicturePart, clause.Ms, s.Direction, alpha);
      break;
    case TransitionFamily::Scroll:
      StartPartScroll(OverlayPicturePart, ScrollDistance(s), clause.Ms, s.ScrollAxis, oldAlpha, alpha);
      break;
    default: GiveColour(PartsTable[OverlayPicturePart], OverlayEndColour(VmState, alpha)); break;
  }
}

// overlay_show and overlay_show_at after their operands.
void ShowOverlay(const OverlayOperands& o) {
  WaitStageLayer(StageOverlay);
  OverlayChangeFlag = 1;
  // Read after the wait, so that an earlier transition has settled the alpha, and before the load,
  // which sets the part up again.
  const int32_t oldAlpha = PartsTable[OverlayPicturePart].A;
  // Repeating the shown picture without a scroll kind skips the whole block, so the alpha operand
  // has no effect then.
  if (OverlayChanges(VmState, o.Number, o.Clause.Kind)) {
    LoadLayerPicture(StageOverlay, o.Number, VmState.CurrentColorFilter, o.X, o.Y);
    StartOverlayShowTransition(o.Clause, o.Alpha, oldAlpha);
  }
  // OverlayChangeFlag stays 1 until this wait returns, so it covers the transition as well as the
  // load.
  WaitStageLayer(StageOverlay);
  OverlayChangeFlag = 0;
}

}  // namespace

// Frees both the committed visual and the pending one kVisualPendingOffset above it, so a picture
// loaded but not yet switched in does not stay behind. Without a bound picture service it does
// nothing.
void ReleaseVisualPair(int32_t n) {
  if (const auto& pictures = GetPartsServices().pictures) {
    pictures->Release(n);
    pictures->Release(n + kVisualPendingOffset);
  }
}

// The record and the part are cleared first, so neither still refers to the overlay's visuals when
// they are released.
void RemoveOverlayAtOnce() {
  TakeOverlay(VmState, PartsTable[OverlayPicturePart]);
  ReleaseVisualPair(kOverlaySlot);
}

// --- the state effects ---

bool IsScrollKind(uint16_t kind) { return kind >= EffectKindScrollLeft && kind <= EffectKindScrollBottom; }

// On a fault the fields may be partly filled, so the caller must not use them. The command
// handlers commit the cursor first and then test its Fault themselves.
bool ReadBackgroundOperands(ScriptCursor& c, BackgroundOperands& out) {
  out.Number = CellU16(ReadOperand(c));
  out.Clause = ReadTransitionClause(c);
  return !c.Fault;
}

// The optional operands nest: without an alpha no clause is read, and in the placed form a clause
// needs at least x. With x but no y, Y keeps its default and the clause is still read.
bool ReadOverlayShowOperands(ScriptCursor& c, bool placed, OverlayOperands& out) {
  out.Number = CellU16(ReadOperand(c));
  if (HasValueOperand(c)) {
    out.Alpha = ReadAlpha(c);
    // The placed form's clause follows its place only.
    if (!placed) {
      out.Clause = ReadTransitionClause(c);
    } else if (HasValueOperand(c)) {
      out.X = CellI16(ReadOperand(c));
      if (HasValueOperand(c)) out.Y = CellI16(ReadOperand(c));
      out.Clause = ReadTransitionClause(c);
    }
  }
  return !c.Fault;
}

// Alpha and clause are optional together: when the alpha is left out, both keep their defaults.
bool ReadBgOverlayOperands(ScriptCursor& c, BgOverlayOperands& out) {
  out.Background = CellU16(ReadOperand(c));
  out.Overlay = CellU16(ReadOperand(c));
  if (HasValueOperand(c)) {
    out.Alpha = ReadAlpha(c);
    out.Clause = ReadTransitionClause(c);
  }
  return !c.Fault;
}

// Compares the full 32-bit entry, so a movie form does not match its plain still: movie 3 with
// still 5, played once, is recorded as 0x00030005, which differs from picture 5, and the picture
// is loaded. A scroll kind counts as a change even for the same picture and filter, so it can
// scroll in again.
bool BackgroundChanges(const VmStateBlock& s, uint16_t number, uint8_t filter, uint16_t kind) {
  const bool same = s.VisualImageNumbers[kBackgroundSlot] == number && s.VisualColorFilters[kBackgroundSlot] == filter;
  return !same || IsScrollKind(kind);
}

bool OverlayChanges(const VmStateBlock& s, uint16_t number, uint16_t kind) {
  return !IsSamePicture(s, kOverlaySlot, number) || IsScrollKind(kind);
}

// Number 0 leaves the layer's picture alone. Unlike OverlayChanges, a scroll kind does not force a
// reload, as bg_overlay_show animates only the two fading families.
bool BgOverlayChanges(const VmStateBlock& s, int32_t layer, uint16_t number) {
  return number != 0 && !IsSamePicture(s, GetStageLayer(layer)->VisualSlot, number);
}

// Must be asked before the new background is recorded, or the first test would compare the number
// with itself. That test looks at the number alone; the second adds a fading change where the
// number matches but IsSamePicture still says no. The overlay operand plays no part.
bool BgOverlayTakesCharacters(const VmStateBlock& s, const BgOverlayOperands& o) {
  if (o.Background != 0 && s.VisualImageNumbers[kBackgroundSlot] != o.Background) return true;
  const TransitionFamily f = DescribeTransition(o.Clause.Kind, StageTarget::BackgroundWithOverlay).Family;
  const bool fades = f == TransitionFamily::Fade || f == TransitionFamily::RiseAndSwitch;
  return fades && BgOverlayChanges(s, StageBackground, o.Background);
}

// Touches only the state and part passed in, and loads nothing. LoadLayerPicture does the loading
// before it calls this.
void ShowLayerPicture(VmStateBlock& s, PartRecord& part, int32_t layer, uint32_t number, uint8_t filter, int16_t x,
                      int16_t y) {
  const int32_t slot = GetStageLayer(layer)->VisualSlot;
  SetPartRecord(part, 800, kStageFrameHeight, x, y, slot, 0, 0);
  RecordPicture(s, slot, number, filter);
}

// The number is 32 bits wide so that the movie form fits. Number and filter are written together
// because BackgroundChanges compares both.
void RecordPicture(VmStateBlock& s, int32_t visualSlot, uint32_t number, uint8_t filter) {
  s.VisualImageNumbers[visualSlot] = number;
  s.VisualColorFilters[visualSlot] = filter;
}

// Both blinds families end fully opaque at 255, whatever alpha the layer's default has; the others
// end at that default.
PartColour BackgroundEndColour(const VmStateBlock& s, const TransitionSpec& spec) {
  PartColour c = LayerDefaultColour(s, StageBackground);
  if (spec.Family == TransitionFamily::Blinds || spec.Family == TransitionFamily::SideBlinds) c.A = 255;
  return c;
}

PartColour OverlayEndColour(const VmStateBlock& s, uint8_t alpha) {
  PartColour c = LayerDefaultColour(s, StageOverlay);
  c.A = alpha;
  return c;
}

void SetOverlayAlpha(PartRecord& overlay, uint8_t alpha) { overlay.A = alpha; }

// Judged by the overlay's own target, while the background half of the same command uses
// BackgroundWithOverlay. Change the two separately.
bool BgOverlayRises(const TransitionClause& clause) {
  const TransitionFamily f = DescribeTransition(clause.Kind, StageTarget::OverlayShow).Family;
  return f == TransitionFamily::Fade || f == TransitionFamily::RiseAndSwitch;
}

int32_t ScrollTransitionFrames(const TransitionSpec& spec, int32_t ms) {
  return spec.Family == TransitionFamily::Scroll ? PartScrollFrames(ScrollDistance(spec), ms) : 0;
}

// Only the four families listed have a frame count here. Fade, RiseAndSwitch and a change at once
// give 0, whatever the duration.
int32_t BackgroundTransitionFrames(const TransitionSpec& spec, int32_t ms) {
  switch (spec.Family) {
    case TransitionFamily::Curtain: return CurtainTransitionFrames(ms);
    case TransitionFamily::Blinds: return BlindsTransitionFrames(ms);
    case TransitionFamily::SideBlinds: return DirectionalBlindsTransitionFrames(ms);
    case TransitionFamily::Scroll: return ScrollTransitionFrames(spec, ms);
    default: return 0;
  }
}

// A scroll ends at 0 on its own axis and leaves the other: an overlay placed at (40, 30) that
// scrolls on axis 0 ends at (0, 30). Other families keep the place.
void EndScrollPlace(const TransitionSpec& spec, int16_t& x, int16_t& y) {
  if (spec.Family != TransitionFamily::Scroll) return;
  (spec.ScrollAxis == 0 ? x : y) = 0;
}

// Zeroing the whole part also drops its alpha and place, so nothing of the old overlay carries
// over into the next one.
void TakeOverlay(VmStateBlock& s, PartRecord& overlay) {
  RecordPicture(s, kOverlaySlot, 0, 0);
  std::memset(&overlay, 0, sizeof overlay);
}

// The number is returned on every path, also after a fault or when the picture was already shown,
// so the result does not tell whether the background changed.
uint16_t ChangeBackground(uint8_t filter) {
  ScriptCursor c = LiveCursor();
  BackgroundOperands o;
  ReadBackgroundOperands(c, o);
  CommitLiveCursor(c);
  const uint16_t number = o.Number;
  if (c.Fault) return number;

  WaitStageLayer(StageBackground);
  if (BackgroundChanges(VmState, number, filter, o.Clause.Kind)) {
    LoadLayerPicture(StageBackground, number, filter, 0, 0);
    const TransitionSpec s = DescribeTransition(o.Clause.Kind, StageTarget::Background);
    // Worked out after the load, but only the blinds, the scroll and the change at once use it;
    // the fades and the curtain are started without an end colour.
    const PartColour end = BackgroundEndColour(VmState, s);
    const int32_t d = o.Clause.Ms;
    switch (s.Family) {
      case TransitionFamily::Fade: StartPartFadeIn(BackgroundPart, d); break;
      case TransitionFamily::RiseAndSwitch: StartPartFadeOutTinted(BackgroundPart, d); break;
      case TransitionFamily::Curtain: StartCurtainTransition(d, s.Direction); break;
      case TransitionFamily::Blinds: StartBlindsTransition(BackgroundPart, d, s.BandWidth, s.Orientation, end.A); break;
      case TransitionFamily::SideBlinds: StartDirectionalBlindsTransition(BackgroundPart, d, s.Direction, end.A); break;
      case TransitionFamily::Scroll:
        StartPartScroll(BackgroundPart, ScrollDistance(s), d, s.ScrollAxis, PartsTable[BackgroundPart].A, end.A);
        break;
      default: GiveColour(PartsTable[BackgroundPart], end); break;
    }
  }
  // Done even when the picture was already shown: any pulse is dropped, and 602 or 603 starts it
  // over from zero. The index is set last, after counter and phase are reset.
  PulsePartIndex = -1;
  if (number == 602 || number == 603) {
    PulseCounter = 0;
    PulsePhase = 0;
    PulsePartIndex = BackgroundPart;
  }
  WaitStageLayer(StageBackground);
  // Characters and overlay stay in place during the transition and go only after the wait. They go
  // even if the background did not change, unless KeepCharaFlag is set.
  if (KeepCharaFlag.load() == 0) {
    ClearCharaSlots();
    RemoveOverlayAtOnce();
  }
  return number;
}

void OpBgOverlayShow() {
  ScriptCursor c = LiveCursor();
  BgOverlayOperands o;
  ReadBgOverlayOperands(c, o);
  CommitLiveCursor(c);
  if (c.Fault) return;

  // Both layers must be at rest before either is changed, since the two transitions are started
  // together below.
  WaitStageLayer(StageBackground);
  WaitStageLayer(StageOverlay);
  OverlayChangeFlag = 1;
  const uint8_t filter = VmState.CurrentColorFilter;
  const TransitionClause& clause = o.Clause;
  // Decided now because LoadLayerPicture overwrites the recorded background; the characters
  // themselves are cleared only at the end.
  const bool takesCharacters = BgOverlayTakesCharacters(VmState, o);
  if (BgOverlayChanges(VmState, StageBackground, o.Background)) {
    LoadLayerPicture(StageBackground, o.Background, filter, 0, 0);
    const TransitionSpec s = DescribeTransition(clause.Kind, StageTarget::BackgroundWithOverlay);
    if (s.Family == TransitionFamily::Fade) StartPartFadeIn(BackgroundPart, clause.Ms);
    else if (s.Family == TransitionFamily::RiseAndSwitch) StartPartFadeOutTinted(BackgroundPart, clause.Ms);
    else GiveColour(PartsTable[BackgroundPart], BackgroundEndColour(VmState, s));
  }

  // Taken before the load for the same reason as in ShowOverlay.
  const int32_t oldAlpha = PartsTable[OverlayPicturePart].A;
  const bool rises = BgOverlayRises(clause);
  if (BgOverlayChanges(VmState, StageOverlay, o.Overlay)) {
    LoadLayerPicture(StageOverlay, o.Overlay, filter, 0, 0);
    if (rises) StartOverlayShowTransition(clause, o.Alpha, oldAlpha);
    else GiveColour(PartsTable[OverlayPicturePart], OverlayEndColour(VmState, o.Alpha));
  } else if (o.Overlay != 0 && rises) {
    // No new picture pending: only the outgoing side shows, ending at the new alpha.
    StartOverlayShowTransition(clause, o.Alpha, oldAlpha);
  } else {
    // Reached with overlay number 0, or with the shown picture and a kind that does not fade: an
    // overlay on screen keeps its picture and takes the new alpha at once.
    SetOverlayAlpha(PartsTable[OverlayPicturePart], o.Alpha);
  }

  // Waiting only here, after both starts, lets background and overlay change at the same time.
  WaitStageLayer(StageBackground);
  WaitStageLayer(StageOverlay);
  if (takesCharacters) ClearCharaSlots();
  OverlayChangeFlag = 0;
}

void OpOverlayShow() {
  ScriptCursor c = LiveCursor();
  OverlayOperands o;
  ReadOverlayShowOperands(c, false, o);
  CommitLiveCursor(c);
  if (c.Fault) return;
  ShowOverlay(o);
}

void OpOverlayShowAt() {
  ScriptCursor c = LiveCursor();
  OverlayOperands o;
  ReadOverlayShowOperands(c, true, o);
  CommitLiveCursor(c);
  if (c.Fault) return;
  ShowOverlay(o);
}

void OpOverlayHide() {
  ScriptCursor c = LiveCursor();
  const TransitionClause clause = ReadTransitionClause(c);
  CommitLiveCursor(c);
  if (c.Fault) return;

  WaitStageLayer(StageOverlay);
  const bool shown = VmState.VisualImageNumbers[kOverlaySlot] != 0;
  // With no overlay recorded, a scroll runs from alpha 0 to 0, so no leftover value in the part is
  // used.
  const int32_t alpha = shown ? PartsTable[OverlayPicturePart].A : 0;
  const TransitionSpec s = DescribeTransition(clause.Kind, StageTarget::OverlayHide);
  switch (s.Family) {
    case TransitionFamily::Fade: StartPartFadeOut(OverlayPicturePart, clause.Ms); break;
    case TransitionFamily::Blinds: StartOverlayBlinds(clause.Ms, s.Orientation, s.BandWidth); break;
    case TransitionFamily::SideBlinds: StartOverlayDirectionalBlinds(clause.Ms, s.Direction); break;
    case TransitionFamily::Scroll:
      StartPartScroll(OverlayPicturePart, ScrollDistance(s), clause.Ms, s.ScrollAxis, alpha, 0);
      break;
    default:
      if (shown) RemoveOverlayAtOnce();
      break;
  }
  WaitStageLayer(StageOverlay);
  // The scroll needs the part until it has finished, so the overlay is removed only after the
  // wait, and only if it is still recorded.
  if (s.Family == TransitionFamily::Scroll && VmState.VisualImageNumbers[kOverlaySlot] != 0) RemoveOverlayAtOnce();
}

}  // namespace velmora
