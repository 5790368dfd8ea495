// Character show, hide, change, slide, exit and swap.
#include "stage/stage_characters.h"

#include <array>

#include "graphics/effects_update.h"
#include "graphics/parts_links.h"
#include "graphics/parts_setters.h"
#include "graphics/parts_table.h"
#include "graphics/visual_slots.h"
#include "savedata/system_data.h"
#include "script/cells.h"
#include "script/opcode_table.h"
#include "script/operands.h"
#include "script/script_host.h"
#include "script/vm_state.h"
#include "stage/stage_layer_effects.h"
#include "stage/stage_layers.h"
#include "stage/stage_pictures.h"

namespace velmora {
namespace {

constexpr int32_t kGroupMs = kCharaGroupMs;

constexpr CharaShowForm kShowForms[] = {
    {9, 1, 800, 0, false, false, false},     {31, 2, 800, -225, false, false, false},
    {41, 3, 800, 225, false, false, false},  {80, 1, 800, 0, true, false, true},
    {81, 2, 800, 0, true, false, true},      {82, 3, 800, 0, true, false, true},
    {88, 1, 512, 64, false, true, false},    {89, 2, 512, -116, false, true, false},
    {90, 3, 512, 244, false, true, false},   {91, 1, 800, 0, false, true, false},
    {92, 2, 800, -180, false, true, false},  {93, 3, 800, 180, false, true, false},
    {99, 1, 512, 0, true, true, false},      {100, 2, 512, 0, true, true, false},
    {101, 3, 512, 0, true, true, false},     {102, 1, 800, 0, true, true, false},
    {103, 2, 800, 0, true, true, false},     {104, 3, 800, 0, true, true, false},
};

PartRecord& Part(int32_t index) { return PartsTable[static_cast<size_t>(index)]; }

template <typename F>
void ForSlotParts(int32_t slot, F&& f) {
  const int32_t first = CharaFirstPart(slot);
  for (int32_t i = first; i < first + 4; ++i) f(i);
}

// The frame a transition runs over: the command's numbers, not necessarily the part's.
struct Frame {
  int32_t X, Y, Width, Height;
};

// Kinds 203-206: from, to and axis of the wipe over a frame.
void StartWipe(int32_t part, const Frame& f, int32_t direction, int32_t out, int32_t ms) {
  switch (direction) {
    case 0: StartPartSlide(part, f.X, f.X + f.Width, 0, out, ms); break;
    case 1: StartPartSlide(part, f.X + f.Width, f.X, 1, out, ms); break;
    case 2: StartPartSlide(part, f.Y, f.Y + f.Height, 2, out, ms); break;
    default: StartPartSlide(part, f.Y + f.Height, f.Y, 3, out, ms); break;
  }
}

void TintSlotAtOnce(int32_t slot) {
  ForSlotParts(slot, [&](int32_t i) { GiveColour(Part(i), LayerDefaultColour(VmState, slot)); });
}

// The transition of a show once the new picture is set up.
void StartShowTransition(int32_t slot, const TransitionClause& clause, const Frame& frame) {
  const TransitionSpec s = DescribeTransition(clause.Kind, StageTarget::CharaShow);
  switch (s.Family) {
    case TransitionFamily::Fade: ForSlotParts(slot, [&](int32_t i) { StartPartFadeIn(i, clause.Ms); }); break;
    case TransitionFamily::RiseAndSwitch:
      ForSlotParts(slot, [&](int32_t i) { StartPartFadeOutTinted(i, clause.Ms); });
      break;
    case TransitionFamily::Wipe: StartWipe(CharaPicturePart(slot), frame, s.Direction, 0, clause.Ms); break;
    default: TintSlotAtOnce(slot); break;
  }
}

void RunCharaShow(const CharaShowForm& form) {
  ScriptCursor c = LiveCursor();
  CharaShowOperands o;
  const bool ok = ReadCharaShowOperands(c, form, o);
  CommitLiveCursor(c);
  if (!ok) return;
  const uint16_t number = o.Number;
  const int16_t x = o.X, y = o.Y;
  const bool keep = o.Keep;
  const TransitionClause& clause = o.Clause;

  const int32_t slot = form.Slot;
  const int32_t part = CharaPicturePart(slot);
  WaitStageLayer(slot);
  if (IsSamePicture(slot, number)) {
    // The same picture left where it stands keeps its rest positions: under a running quake the
    // part stands wherever the shake has it, and taking that as its rest would move it for good.
    if (!form.SamePlaces) return;
    PlaceCharaPicture(Part(part), x, y);
  } else {
    const bool shown = VmState.VisualImageNumbers[slot] != 0;
    const PartColour colour = shown ? TakePartColour(part) : PartColour{};
    CharaPrevParts[static_cast<size_t>(slot - 1)] = Part(part);
    vis_read_palchg(slot, number, VmState.CurrentColorFilter);
    if (!keep) SetLayerPicturePart(Part(part), slot, x, y, form.Width);
    if (shown) GivePartColour(part, colour);
    StartShowTransition(slot, clause, Frame{x, y, form.Width, kStageFrameHeight});
    RecordSlotPicture(VmState, slot, number);
  }
  RefreshQuakeRestPositions(slot);
}

template <uint8_t N>
void OpCharaShowOf() {
  if (const CharaShowForm* form = FindCharaShowForm(N)) RunCharaShow(*form);
}

// The removal of a slot that shows a picture, by kind; `frame` is the wipe's frame.
void StartHide(int32_t slot, const TransitionSpec& s, const Frame& frame, int32_t ms) {
  EndLayerFades(VmState, slot);
  // A slot whose picture has no part (a kept show on an empty slot) has nothing to fade or wipe:
  // the effect would never run, and its end, which clears the slot, would never come.
  if (!Part(CharaPicturePart(slot)).used) {
    if (VmState.VisualImageNumbers[slot] != 0) ClearCharaSlot(slot);
    return;
  }
  if (s.Family == TransitionFamily::Fade) {
    ForSlotParts(slot, [&](int32_t i) { StartPartFadeOut(i, ms); });
  } else if (s.Family == TransitionFamily::Wipe) {
    StartWipe(CharaPicturePart(slot), frame, s.Direction, 1, ms);
  } else if (VmState.VisualImageNumbers[slot] != 0) {
    ClearCharaSlot(slot);
  }
}

// The hide wipe runs over the picture part as it stands; the three parts before it go at once.
void HideSlot(int32_t slot, const TransitionClause& clause) {
  const TransitionSpec s = DescribeTransition(clause.Kind, StageTarget::CharaHide);
  const PartRecord& p = Part(CharaPicturePart(slot));
  const Frame frame{p.x, p.y, p.width, p.height};
  if (s.Family == TransitionFamily::Wipe) {
    for (int32_t i = CharaFirstPart(slot); i < CharaPicturePart(slot); ++i) ClearPart(i);
  }
  StartHide(slot, s, frame, clause.Ms);
}

template <uint8_t N>
void OpCharaHideOf() {
  const int32_t slot = CharaHideSlot(N);
  ScriptCursor c = LiveCursor();
  const TransitionClause clause = ReadTransitionClause(c);
  CommitLiveCursor(c);
  if (c.Fault || slot == 0) return;
  WaitStageLayer(slot);
  HideSlot(slot, clause);
}

template <bool Narrow>
void OpCharaShowThreeOf() {
  const CharaFrame& frames = Narrow ? kCharaFrameNarrow : kCharaFrameStandard;
  ScriptCursor c = LiveCursor();
  CharaShowThreeOperands o;
  const bool ok = ReadCharaShowThreeOperands(c, Narrow, o);
  CommitLiveCursor(c);
  if (!ok) return;
  const int16_t* value = o.Values;  // by slot
  const bool keep = o.Keep;
  const TransitionClause& clause = o.Clause;

  static constexpr int32_t kOrder[3] = {2, 1, 3};
  for (int32_t slot : kOrder) WaitStageLayer(slot);
  std::array<bool, 4> changed{};
  std::array<bool, 4> shown{};
  std::array<PartColour, 4> colour{};
  for (int32_t slot : kOrder) {
    const int16_t v = value[slot];
    if (v <= 0 || IsSamePicture(slot, static_cast<uint16_t>(v))) continue;
    changed[static_cast<size_t>(slot)] = true;
    shown[static_cast<size_t>(slot)] = VmState.VisualImageNumbers[slot] != 0;
    if (shown[static_cast<size_t>(slot)]) colour[static_cast<size_t>(slot)] = TakePartColour(CharaPicturePart(slot));
    vis_read_palchg(slot, v, VmState.CurrentColorFilter);
  }

  const bool animated = CharaShowThreeAnimated(clause.Kind);
  for (int32_t slot : kOrder) {
    const auto n = static_cast<size_t>(slot);
    const int32_t part = CharaPicturePart(slot);
    const Frame frame{frames.X[slot - 1], 0, frames.Width, kStageFrameHeight};
    if (changed[n]) {
      if (animated) CharaPrevParts[n - 1] = Part(part);
      if (!keep) SetLayerPicturePart(Part(part), slot, frames.X[slot - 1], 0, frames.Width);
      // At once the part keeps SetPart's opaque white: no copy, no layer tint.
      if (animated) {
        if (shown[n]) GivePartColour(part, colour[n]);
        StartShowTransition(slot, clause, frame);
      }
      RecordSlotPicture(VmState, slot, static_cast<uint16_t>(value[n]));
    } else if (value[n] < 0 && VmState.VisualImageNumbers[slot] != 0) {
      if (animated) StartHide(slot, DescribeTransition(clause.Kind, StageTarget::CharaHide), frame, clause.Ms);
      else ClearCharaSlot(slot);
    }
  }
  // Only the slots given a new picture: an unchanged one keeps its rest positions, as above.
  for (int32_t slot : kOrder)
    if (changed[static_cast<size_t>(slot)]) RefreshQuakeRestPositions(slot);
}

// --- The group commands ---

void WaitPictureParts() {
  for (int32_t slot = 1; slot <= kCharaSlotCount; ++slot) WaitPartIdle(CharaPicturePart(slot));
}

bool Shows(int32_t slot) { return VmState.VisualImageNumbers[slot] != 0; }

bool GroupMoveEnds() { return StageWaitInterrupted(true) || SystemData.EffectsOn == 0; }

// Glides the picture parts of `slots` (count entries) to their x in `group`, keeping their y, over
// 300 ms; an interrupt puts every mover at its target at once.
void GroupMove(const int32_t* slots, int32_t count, const CharaGroup& group) {
  // A slot whose picture has no part (a kept show on an empty slot) has nothing to glide: its
  // move would never be stepped, and the group would wait for it until the player clicked. Its
  // free part takes the glide's end at once, as that click would put it, so that every member
  // stands at its layout place.
  for (int32_t k = 0; k < count; ++k) {
    PartRecord& p = Part(CharaPicturePart(slots[k]));
    StartGroupGlide(p, group.XOf(slots[k]));
    if (!p.used) FinishPartMove(p);
  }
  IScriptHost& host = ScriptHost();
  for (;;) {
    bool moving = false;
    for (int32_t k = 0; k < count; ++k) {
      const PartRecord& p = Part(CharaPicturePart(slots[k]));
      moving = moving || (p.used && p.moveActive != 0);
    }
    if (!moving) return;
    if (GroupMoveEnds()) {
      for (int32_t k = 0; k < count; ++k) {
        PartRecord& p = Part(CharaPicturePart(slots[k]));
        if (!p.moveActive) continue;
        p.x = p.moveToX;
        p.y = p.moveToY;
        p.moveActive = 0;
      }
      return;
    }
    if (!host.FrameStep()) return;
  }
}

// The members that showed a picture before the command: they glide.
int32_t MoversOf(const CharaGroup& group, const std::array<bool, 4>& showedBefore, int32_t* movers) {
  int32_t count = 0;
  for (int32_t k = 0; k < group.Count; ++k)
    if (showedBefore[static_cast<size_t>(group.Slots[k])]) movers[count++] = group.Slots[k];
  return count;
}

struct BringIn {
  int32_t Slot = 0;
  uint16_t Number = 0;
  bool Changes = false;
  bool Shown = false;
  PartColour Colour;
};

// Before the moves: the colour and the outgoing copy taken, the old picture held, the new one loaded.
BringIn PrepareBringIn(int32_t slot, uint16_t number) {
  BringIn b;
  b.Slot = slot;
  b.Number = number;
  b.Changes = !IsSamePicture(slot, number);
  if (!b.Changes) return b;
  const int32_t part = CharaPicturePart(slot);
  b.Shown = Shows(slot);
  // Taken whether or not the slot shows a picture: an empty slot's zeroed colour only makes the
  // cross-fade end once the new picture has risen.
  b.Colour = TakePartColour(part);
  CharaPrevParts[static_cast<size_t>(slot - 1)] = Part(part);
  PartRecord& p = Part(part);
  if (p.effect == EffectPlain) {
    // Keeps drawing the present picture without taking up the pending one while the group moves.
    p.effect = EffectFixed;
    p.busy = 0;
  }
  vis_read_palchg(slot, number, VmState.CurrentColorFilter);
  return b;
}

void FinishBringIn(const BringIn& b, const CharaGroup& group, bool moved) {
  if (!b.Changes) return;
  const int32_t part = CharaPicturePart(b.Slot);
  const int16_t x = group.XOf(b.Slot);
  SetLayerPicturePart(Part(part), b.Slot, x, 0);
  GivePartColour(part, b.Colour);
  // The outgoing picture fades where the character now stands.
  if (b.Shown && moved) CharaPrevParts[static_cast<size_t>(b.Slot - 1)].x = x;
  ForSlotParts(b.Slot, [](int32_t i) { StartPartFadeIn(i, kGroupMs); });
  RecordSlotPicture(VmState, b.Slot, b.Number);
}

// chara_change and chara_slide after their operands: one or two slots brought in.
void ChangeSlots(const int32_t* slots, const uint16_t* numbers, int32_t count) {
  std::array<bool, 4> showedBefore{};
  for (int32_t slot = 1; slot <= kCharaSlotCount; ++slot) showedBefore[static_cast<size_t>(slot)] = Shows(slot);
  BringIn in[2];
  for (int32_t k = 0; k < count; ++k) in[k] = PrepareBringIn(slots[k], numbers[k]);
  const CharaGroup group = MakeCharaGroup(slots[0], count > 1 ? slots[1] : 0);
  int32_t movers[3];
  const int32_t moverCount = MoversOf(group, showedBefore, movers);
  GroupMove(movers, moverCount, group);
  ScriptHost().FrameStep();
  for (int32_t k = 0; k < count; ++k) FinishBringIn(in[k], group, showedBefore[static_cast<size_t>(slots[k])]);
  for (int32_t k = 0; k < count; ++k) RefreshQuakeRestPositions(slots[k]);
}

}  // namespace

int16_t CharaGroup::XOf(int32_t slot) const {
  for (int32_t k = 0; k < Count; ++k)
    if (Slots[k] == slot) return X[k];
  return 0;
}

CharaGroup MakeCharaGroup(int32_t extraA, int32_t extraB) { return MakeCharaGroup(VmState, extraA, extraB); }

CharaGroup MakeCharaGroup(const VmStateBlock& state, int32_t extraA, int32_t extraB) {
  static constexpr int32_t kScreenOrder[3] = {2, 1, 3};
  CharaGroup g;
  for (int32_t slot : kScreenOrder)
    if (state.VisualImageNumbers[slot] != 0 || slot == extraA || slot == extraB) g.Slots[g.Count++] = slot;
  for (int32_t k = 0; k < g.Count; ++k) g.X[k] = GroupLayoutX(g.Count, k);
  return g;
}

bool ReadCharaShowOperands(ScriptCursor& c, const CharaShowForm& form, CharaShowOperands& o) {
  o.Number = CellU16(ReadOperand(c));
  o.X = form.X;
  o.Y = 0;
  if (form.Placed) {
    o.X = CellI16(ReadOperand(c));
    o.Y = CellI16(ReadOperand(c));
  }
  // keep 1 leaves the part's place as it was.
  o.Keep = form.Keep && CellU16(ReadOperand(c)) == 1;
  o.Clause = ReadTransitionClause(c);
  return !c.Fault;
}

void PlaceCharaPicture(PartRecord& p, int16_t x, int16_t y) {
  p.x = x;
  p.y = y;
}

bool ReadCharaShowThreeOperands(ScriptCursor& c, bool narrow, CharaShowThreeOperands& o) {
  // Left, centre, right on the screen.
  o.Values[2] = CellI16(ReadOperand(c));
  o.Values[1] = CellI16(ReadOperand(c));
  o.Values[3] = CellI16(ReadOperand(c));
  o.Keep = narrow && CellU16(ReadOperand(c)) == 1;
  o.Clause = ReadTransitionClause(c);
  return !c.Fault;
}

bool CharaShowThreeAnimated(uint16_t kind) {
  const TransitionFamily family = DescribeTransition(kind, StageTarget::CharaShow).Family;
  return family == TransitionFamily::Fade || family == TransitionFamily::Wipe;
}

bool ReadCharaGroupOperands(ScriptCursor& c, int32_t count, uint16_t* out) {
  for (int32_t k = 0; k < count; ++k) out[k] = CellU16(ReadOperand(c));
  return !c.Fault;
}

int32_t CharaChangeSlot(const VmStateBlock& state, uint16_t operand) {
  if (IsCharaSlot(operand)) return operand;
  for (int32_t slot = 1; slot <= kCharaSlotCount; ++slot)
    if (state.VisualImageNumbers[slot] == 0) return slot;
  return 3;
}

void StartGroupGlide(PartRecord& p, int16_t x) {
  if (p.moveActive) {
    p.x = p.moveToX;
    p.y = p.moveToY;
    p.moveActive = 0;
  }
  StartPartMove(p, p.x, p.y, x, p.y, kGroupMs);
}

const CharaShowForm* FindCharaShowForm(uint32_t opcode) {
  for (const CharaShowForm& f : kShowForms)
    if (f.Opcode == opcode) return &f;
  return nullptr;
}

int32_t CharaHideSlot(uint32_t opcode) {
  switch (opcode) {
    case 79:
    case 85: return 1;
    case 77:
    case 86: return 2;
    case 78:
    case 87: return 3;
    default: return 0;
  }
}

void ClearCharaSlot(int32_t slot) {
  if (CharaFirstPart(slot) < 0) return;
  ClearSlotRecords(VmState, slot);
  ForSlotParts(slot, [](int32_t i) { ClearPart(i); });
  ReleaseVisualPair(slot);
}

void OpCharaHideAll() {
  ScriptCursor c = LiveCursor();
  const TransitionClause clause = ReadTransitionClause(c);
  CommitLiveCursor(c);
  if (c.Fault) return;
  for (int32_t slot = 1; slot <= kCharaSlotCount; ++slot) WaitStageLayer(slot);
  for (int32_t slot = 1; slot <= kCharaSlotCount; ++slot) EndLayerFades(VmState, slot);
  // A slot whose picture has no part is cleared at once: no fade would ever end there.
  for (int32_t slot = 1; slot <= kCharaSlotCount; ++slot)
    if (!Part(CharaPicturePart(slot)).used && VmState.VisualImageNumbers[slot] != 0) ClearCharaSlot(slot);
  const TransitionSpec s = DescribeTransition(clause.Kind, StageTarget::CharaHide);
  if (s.Family == TransitionFamily::Fade) {
    for (int32_t i = kCharaPartsFirst; i <= kCharaPartsLast; ++i) StartPartFadeOut(i, clause.Ms);
  } else if (s.Family == TransitionFamily::Wipe) {
    for (int32_t slot = 1; slot <= kCharaSlotCount; ++slot) HideSlot(slot, clause);
  } else {
    ClearCharaSlots();
  }
}

void OpCharaChange() {
  ScriptCursor c = LiveCursor();
  uint16_t v[2];
  const bool ok = ReadCharaGroupOperands(c, 2, v);
  CommitLiveCursor(c);
  if (!ok) return;
  WaitPictureParts();
  int32_t slot = CharaChangeSlot(VmState, v[0]);
  ChangeSlots(&slot, &v[1], 1);
}

void OpCharaSlide() {
  ScriptCursor c = LiveCursor();
  uint16_t v[4];
  const bool ok = ReadCharaGroupOperands(c, 4, v);
  CommitLiveCursor(c);
  if (!ok) return;
  WaitPictureParts();
  const int32_t a = v[0], b = v[2];
  if (!IsCharaSlot(a) || !IsCharaSlot(b) || a == b) return;
  const int32_t slots[2] = {a, b};
  const uint16_t numbers[2] = {v[1], v[3]};
  ChangeSlots(slots, numbers, 2);
}

void OpCharaExit() {
  ScriptCursor c = LiveCursor();
  uint16_t v[1];
  const bool ok = ReadCharaGroupOperands(c, 1, v);
  CommitLiveCursor(c);
  if (!ok) return;
  WaitPictureParts();
  const int32_t slot = v[0];
  if (!IsCharaSlot(slot)) return;
  ForSlotParts(slot, [](int32_t i) { StartPartFadeOut(i, kGroupMs); });
  ForSlotParts(slot, [](int32_t i) { WaitPartIdle(i); });
  ClearCharaSlot(slot);
  const CharaGroup group = MakeCharaGroup();
  GroupMove(group.Slots, group.Count, group);
}

void OpCharaSwap() {
  ScriptCursor c = LiveCursor();
  uint16_t v[2];
  const bool ok = ReadCharaGroupOperands(c, 2, v);
  CommitLiveCursor(c);
  if (!ok) return;
  WaitPictureParts();
  const int32_t a = v[0], b = v[1];
  if (!IsCharaSlot(a) || !IsCharaSlot(b)) return;
  for (int32_t slot = 1; slot <= kCharaSlotCount; ++slot)
    if (slot == a || slot == b) ForSlotParts(slot, [](int32_t i) { StartPartFadeOut(i, kGroupMs); });
  for (int32_t i = kCharaPartsFirst; i <= kCharaPartsLast; ++i) WaitPartIdle(i);
  for (int32_t slot = 1; slot <= kCharaSlotCount; ++slot)
    if (slot == a || slot == b) ClearCharaSlot(slot);
  for (int32_t slot = 1; slot <= kCharaSlotCount; ++slot) {
    if (!Shows(slot)) continue;
    CharaGroup alone;
    alone.Count = 1;
    alone.Slots[0] = slot;
    GroupMove(&slot, 1, alone);
    break;
  }
}

void InstallCharaCommands() {
  SetOpcodeHandler(9, OpCharaShowOf<9>);
  SetOpcodeHandler(31, OpCharaShowOf<31>);
  SetOpcodeHandler(41, OpCharaShowOf<41>);
  SetOpcodeHandler(80, OpCharaShowOf<80>);
  SetOpcodeHandler(81, OpCharaShowOf<81>);
  SetOpcodeHandler(82, OpCharaShowOf<82>);
  SetOpcodeHandler(88, OpCharaShowOf<88>);
  SetOpcodeHandler(89, OpCharaShowOf<89>);
  SetOpcodeHandler(90, OpCharaShowOf<90>);
  SetOpcodeHandler(91, OpCharaShowOf<91>);
  SetOpcodeHandler(92, OpCharaShowOf<92>);
  SetOpcodeHandler(93, OpCharaShowOf<93>);
  SetOpcodeHandler(99, OpCharaShowOf<99>);
  SetOpcodeHandler(100, OpCharaShowOf<100>);
  SetOpcodeHandler(101, OpCharaShowOf<101>);
  SetOpcodeHandler(102, OpCharaShowOf<102>);
  SetOpcodeHandler(103, OpCharaShowOf<103>);
  SetOpcodeHandler(104, OpCharaShowOf<104>);
  SetOpcodeHandler(83, OpCharaShowThreeOf<false>);
  SetOpcodeHandler(94, OpCharaShowThreeOf<true>);
  SetOpcodeHandler(8, OpCharaHideAll);
  SetOpcodeHandler(77, OpCharaHideOf<77>);
  SetOpcodeHandler(78, OpCharaHideOf<78>);
  SetOpcodeHandler(79, OpCharaHideOf<79>);
  SetOpcodeHandler(85, OpCharaHideOf<85>);
  SetOpcodeHandler(86, OpCharaHideOf<86>);
  SetOpcodeHandler(87, OpCharaHideOf<87>);
  SetOpcodeHandler(139, OpCharaChange);
  SetOpcodeHandler(140, OpCharaSlide);
  SetOpcodeHandler(141, OpCharaExit);
  SetOpcodeHandler(142, OpCharaSwap);
}

}  // namespace velmora
