// The background routine and the overlay commands.
#include "stage/stage_pictures.h"

#include <algorithm>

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

constexpr int32_t kBackgroundSlot = 4;
constexpr int32_t kOverlaySlot = 6;
constexpr int32_t kDefaultOverlayAlpha = 128;

bool IsScrollKind(uint16_t kind) { return kind >= EffectKindScrollLeft && kind <= EffectKindScrollBottom; }

void TintAtOnce(int32_t index, int32_t layer) {
  PartColour c;
  c.A = VmState.LayerTints[layer][0];
  c.R = VmState.LayerTints[layer][1];
  c.G = VmState.LayerTints[layer][2];
  c.B = VmState.LayerTints[layer][3];
  GivePartColour(index, c);
}

void Record(int32_t slot, uint32_t number, uint8_t filter) {
  VmState.VisualImageNumbers[slot] = number;
  VmState.VisualColorFilters[slot] = filter;
}

// An overlay alpha operand: unsigned, at most 255.
int32_t ReadAlpha(ScriptCursor& c) { return std::min<int32_t>(CellU16(ReadOperand(c)), 255); }

int32_t ScrollDistance(const TransitionSpec& s) { return s.ScrollAxis == 0 ? s.StartX : s.StartY; }

// Loads `number` into the layer's pending slot and sets up its full-screen part, keeping the
// colour of the picture it replaces.
void LoadLayerPicture(int32_t part, int32_t slot, uint16_t number, uint8_t filter, int16_t x, int16_t y) {
  const bool shown = VmState.VisualImageNumbers[slot] != 0;
  const PartColour colour = shown ? TakePartColour(part) : PartColour{};
  vis_read_palchg(slot, number, filter);
  SetPart(part, 800, kStageFrameHeight, x, y, slot, 0, 0);
  if (shown) GivePartColour(part, colour);
}

void StartOverlayShowTransition(const TransitionClause& clause, int32_t alpha, int32_t oldAlpha) {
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
    default:
      TintAtOnce(OverlayPicturePart, StageOverlay);
      PartsTable[OverlayPicturePart].A = static_cast<uint8_t>(alpha);
      break;
  }
}

// overlay_show and overlay_show_at after their operands.
void ShowOverlay(uint16_t number, int32_t alpha, int16_t x, int16_t y, const TransitionClause& clause) {
  WaitStageLayer(StageOverlay);
  OverlayChangeFlag = 1;
  const int32_t oldAlpha = PartsTable[OverlayPicturePart].A;
  if (!IsSamePicture(kOverlaySlot, number) || IsScrollKind(clause.Kind)) {
    LoadLayerPicture(OverlayPicturePart, kOverlaySlot, number, VmState.CurrentColorFilter, x, y);
    StartOverlayShowTransition(clause, alpha, oldAlpha);
    Record(kOverlaySlot, number, VmState.CurrentColorFilter);
  }
  WaitStageLayer(StageOverlay);
  OverlayChangeFlag = 0;
}

}  // namespace

void ReleaseVisualPair(int32_t n) {
  if (const auto& pictures = GetPartsServices().pictures) {
    pictures->Release(n);
    pictures->Release(n + kVisualPendingOffset);
  }
}

void RemoveOverlayAtOnce() {
  Record(kOverlaySlot, 0, 0);
  ClearPart(OverlayPicturePart);
  ReleaseVisualPair(kOverlaySlot);
}

uint16_t ChangeBackground(uint8_t filter) {
  ScriptCursor c = LiveCursor();
  const uint16_t number = CellU16(ReadOperand(c));
  const TransitionClause clause = ReadTransitionClause(c);
  CommitLiveCursor(c);
  if (c.Fault) return number;

  WaitStageLayer(StageBackground);
  const bool same = VmState.VisualImageNumbers[kBackgroundSlot] == number &&
                    VmState.VisualColorFilters[kBackgroundSlot] == filter;
  // A scroll always brings the picture in, even the one already shown.
  if (!same || IsScrollKind(clause.Kind)) {
    LoadLayerPicture(BackgroundPart, kBackgroundSlot, number, filter, 0, 0);
    const TransitionSpec s = DescribeTransition(clause.Kind, StageTarget::Background);
    const int32_t d = clause.Ms;
    switch (s.Family) {
      case TransitionFamily::Fade: StartPartFadeIn(BackgroundPart, d); break;
      case TransitionFamily::RiseAndSwitch: StartPartFadeOutTinted(BackgroundPart, d); break;
      case TransitionFamily::Curtain: StartCurtainTransition(d, s.Direction); break;
      case TransitionFamily::Blinds:
        StartBlindsTransition(BackgroundPart, d, s.BandWidth, s.Orientation, 255);
        break;
      case TransitionFamily::SideBlinds: StartDirectionalBlindsTransition(BackgroundPart, d, s.Direction, 255); break;
      case TransitionFamily::Scroll:
        StartPartScroll(BackgroundPart, ScrollDistance(s), d, s.ScrollAxis, PartsTable[BackgroundPart].A,
                        VmState.LayerTints[StageBackground][0]);
        break;
      default: TintAtOnce(BackgroundPart, StageBackground); break;
    }
    Record(kBackgroundSlot, number, filter);
  }
  PulsePartIndex = -1;
  if (number == 602 || number == 603) {
    PulseCounter = 0;
    PulsePhase = 0;
    PulsePartIndex = BackgroundPart;
  }
  WaitStageLayer(StageBackground);
  if (KeepCharaFlag.load() == 0) {
    ClearCharaSlots();
    RemoveOverlayAtOnce();
  }
  return number;
}

void OpBgOverlayShow() {
  ScriptCursor c = LiveCursor();
  const uint16_t background = CellU16(ReadOperand(c));
  const uint16_t overlay = CellU16(ReadOperand(c));
  int32_t alpha = kDefaultOverlayAlpha;
  TransitionClause clause;
  if (HasValueOperand(c)) {
    alpha = ReadAlpha(c);
    clause = ReadTransitionClause(c);
  }
  CommitLiveCursor(c);
  if (c.Fault) return;

  WaitStageLayer(StageBackground);
  WaitStageLayer(StageOverlay);
  OverlayChangeFlag = 1;
  const uint8_t filter = VmState.CurrentColorFilter;
  const bool backgroundChanged = background != 0 && VmState.VisualImageNumbers[kBackgroundSlot] != background;
  if (background != 0 && !IsSamePicture(kBackgroundSlot, background)) {
    LoadLayerPicture(BackgroundPart, kBackgroundSlot, background, filter, 0, 0);
    const TransitionSpec s = DescribeTransition(clause.Kind, StageTarget::BackgroundWithOverlay);
    if (s.Family == TransitionFamily::Fade) StartPartFadeIn(BackgroundPart, clause.Ms);
    else if (s.Family == TransitionFamily::RiseAndSwitch) StartPartFadeOutTinted(BackgroundPart, clause.Ms);
    else TintAtOnce(BackgroundPart, StageBackground);
    Record(kBackgroundSlot, background, filter);
  }

  const int32_t oldAlpha = PartsTable[OverlayPicturePart].A;
  const TransitionSpec s = DescribeTransition(clause.Kind, StageTarget::OverlayShow);
  const bool rises = s.Family == TransitionFamily::Fade || s.Family == TransitionFamily::RiseAndSwitch;
  if (overlay != 0 && !IsSamePicture(kOverlaySlot, overlay)) {
    LoadLayerPicture(OverlayPicturePart, kOverlaySlot, overlay, filter, 0, 0);
    if (rises) {
      StartOverlayShowTransition(clause, alpha, oldAlpha);
    } else {
      TintAtOnce(OverlayPicturePart, StageOverlay);
      PartsTable[OverlayPicturePart].A = static_cast<uint8_t>(alpha);
    }
    Record(kOverlaySlot, overlay, filter);
  } else if (overlay != 0 && rises) {
    // No new picture pending: only the outgoing side shows, ending at the new alpha.
    StartOverlayShowTransition(clause, alpha, oldAlpha);
  } else {
    PartsTable[OverlayPicturePart].A = static_cast<uint8_t>(alpha);
  }

  WaitStageLayer(StageBackground);
  WaitStageLayer(StageOverlay);
  if (backgroundChanged) ClearCharaSlots();
  OverlayChangeFlag = 0;
}

void OpOverlayShow() {
  ScriptCursor c = LiveCursor();
  const uint16_t number = CellU16(ReadOperand(c));
  int32_t alpha = kDefaultOverlayAlpha;
  TransitionClause clause;
  if (HasValueOperand(c)) {
    alpha = ReadAlpha(c);
    clause = ReadTransitionClause(c);
  }
  CommitLiveCursor(c);
  if (c.Fault) return;
  ShowOverlay(number, alpha, 0, 0, clause);
}

void OpOverlayShowAt() {
  ScriptCursor c = LiveCursor();
  const uint16_t number = CellU16(ReadOperand(c));
  int32_t alpha = kDefaultOverlayAlpha;
  int16_t x = 0, y = 0;
  TransitionClause clause;
  if (HasValueOperand(c)) {
    alpha = ReadAlpha(c);
    if (HasValueOperand(c)) {
      x = CellI16(ReadOperand(c));
      if (HasValueOperand(c)) y = CellI16(ReadOperand(c));
      clause = ReadTransitionClause(c);
    }
  }
  CommitLiveCursor(c);
  if (c.Fault) return;
  ShowOverlay(number, alpha, x, y, clause);
}

void OpOverlayHide() {
  ScriptCursor c = LiveCursor();
  const TransitionClause clause = ReadTransitionClause(c);
  CommitLiveCursor(c);
  if (c.Fault) return;

  WaitStageLayer(StageOverlay);
  const bool shown = VmState.VisualImageNumbers[kOverlaySlot] != 0;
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
  if (s.Family == TransitionFamily::Scroll && VmState.VisualImageNumbers[kOverlaySlot] != 0) RemoveOverlayAtOnce();
}

}  // namespace velmora
