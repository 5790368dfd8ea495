// The blocking shakes, the screen quake, the layer quakes and their updaters.
#include "stage/stage_quakes.h"

#include <algorithm>
#include <array>

#include "graphics/fades_screen.h"
#include "graphics/parts_setters.h"
#include "graphics/parts_table.h"
#include "savedata/system_data.h"
#include "script/cells.h"
#include "script/operands.h"
#include "script/script_host.h"
#include "script/vm_state.h"
#include "stage/stage_layers.h"
#include "stage/stage_masks.h"

namespace velmora {
namespace {

QuakeScreenRun g_screenRun;
std::array<QuakeLayerRun, 4> g_layerRuns;

constexpr uint16_t kEndless = kQuakeEndless;
constexpr uint8_t kStopping = kQuakeStopping;

struct Offset {
  int32_t dx, dy;
};

// The offset tables by family, as multiples of A: {dx, dy} per swing.
enum class SwingTable { Screen, Layer, CharaShake };

Offset SwingOffset(SwingTable table, uint16_t kind, int32_t swing, int32_t a) {
  if (kind == EffectKindShakeBoth) {
    static constexpr Offset kScreen[4] = {{-1, -1}, {-1, 1}, {1, -1}, {1, 1}};
    static constexpr Offset kLow[4] = {{-1, 0}, {-1, 2}, {1, 0}, {1, 2}};
    const Offset o = (table == SwingTable::Screen ? kScreen : kLow)[swing & 3];
    return {o.dx * a, o.dy * a};
  }
  const int32_t s = swing & 1;
  if (kind == EffectKindShakeHorizontal) {
    // The layer quakes swing left first; the screen quake and the shakes right first.
    const int32_t sign = table == SwingTable::Layer ? (s ? 1 : -1) : (s ? -1 : 1);
    return {sign * a, 0};
  }
  if (kind == EffectKindShakeVertical) {
    // Below and above the rest for the screen; between the rest and 2A below for the others.
    if (table == SwingTable::Screen) return {0, s ? -a : a};
    if (table == SwingTable::Layer) return {0, s ? 2 * a : 0};
    return {0, s ? 0 : 2 * a};
  }
  return {0, 0};
}

// Positions are 16-bit and wrap.
int16_t Wrap(int32_t v) { return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(v))); }

// A shake moves a part by drawing it displaced; its own x and y stay its rest position, so a
// command that places it meanwhile places its rest and a record never holds a swing.
void ShiftPart(int32_t index, int32_t dx, int32_t dy) {
  if (PartShift* s = PartShakeShift(index)) {
    s->dx = Wrap(dx);
    s->dy = Wrap(dy);
  }
}

void ShiftSlot(int32_t slot, int32_t dx, int32_t dy) {
  for (int32_t k = 0; k < 4; ++k) ShiftPart(kCharaPartsFirst + 4 * (slot - 1) + k, dx, dy);
}

// The rest positions in the records are the parts' own places: taken when a quake starts and
// kept up to date in every frame it shakes, so that a part a command, a path or a move animation
// places meanwhile is shaken about, saved at and rebuilt at its new place. The families exclude
// one another, so only the quake that runs is written.
void RecordScreenRests() {
  for (int32_t slot = 1; slot <= 3; ++slot) RefreshQuakeRestPositions(slot);
}
void RecordLayerRests(int32_t layer) { RefreshQuakeRestPositions(layer); }

bool IsShakeKind(uint16_t kind) { return kind >= EffectKindShakeHorizontal && kind <= EffectKindShakeBoth; }
bool IsMovingKind(uint16_t kind) { return IsShakeKind(kind) && kind != EffectKindShakeFlash; }

// The operands every shake and quake command ends with: [clause [count [amplitude or time]]].
struct QuakeOperands {
  bool HasClause = false, HasCount = false, HasThird = false;
  uint16_t Kind = 0;
  int16_t Count = 0;
  int16_t Third = 0;
};

QuakeOperands ReadQuakeOperands(ScriptCursor& c) {
  QuakeOperands q;
  if (!HasClauseOperand(c)) return q;
  q.HasClause = true;
  q.Kind = CellU16(ReadOperand(c));
  if (!HasValueOperand(c)) return q;
  q.HasCount = true;
  q.Count = CellI16(ReadOperand(c));
  if (!HasValueOperand(c)) return q;
  q.HasThird = true;
  q.Third = CellI16(ReadOperand(c));
  return q;
}

// The count of a continuous quake: negative endless, 0 one; for a wait 0 and 1 as given.
uint16_t ContinuousCount(const QuakeOperands& q) {
  const uint16_t kind = q.Kind;
  if (!q.HasCount) {
    if (kind == EffectKindShakeFlash) return 1;
    if (kind == EffectKindShakeBoth) return 3;
    if (kind == EffectKindShakeHorizontal || kind == EffectKindShakeVertical) return 2;
    return 0;
  }
  if (IsShakeKind(kind)) return q.Count < 0 ? kEndless : q.Count == 0 ? 1 : static_cast<uint16_t>(q.Count);
  if (kind == EffectKindQuakeWait) return (q.Count == 0 || q.Count == 1) ? static_cast<uint16_t>(q.Count) : 0;
  return static_cast<uint16_t>(q.Count);
}

uint16_t DefaultAmplitude(uint16_t kind) {
  if (kind == EffectKindShakeFlash) return 50;
  if (kind == EffectKindShakeBoth) return 10;
  return 8;
}

// The wait of clause kind 2 over a finite running quake (input cuts it short; skip mode does not
// end it).
void WaitForQuake(uint8_t& state) {
  IScriptHost& host = ScriptHost();
  if (!host.FrameStep()) return;
  for (;;) {
    // A quake ended in the very frame it was told to stop (the effects option) has nothing left
    // to wait for; without this the wait would never see its stop.
    if (state == 0) return;
    if (state == kStopping || StageWaitInterrupted(false)) {
      state = kStopping;
      host.FrameStep();  // in which the updater ends the quake
      return;
    }
    if (!host.FrameStep()) return;
  }
}

// --- blocking shakes ---

void RunBlockingShake(const BlockingShakeCommand& q) {
  const bool* moved = q.Moved;
  const bool all = q.All;
  const uint16_t kind = q.Kind;
  int32_t count = q.Count;
  const int32_t a = q.Amplitude;

  EndStoppingQuakes();
  if (VmState.QuakeScreen.State != 0) return;
  for (int32_t layer = 0; layer < 4; ++layer) {
    const bool concerned = all || moved[layer];
    if (concerned && VmState.QuakeLayers.State[layer] != 0) return;
  }
  if (SystemData.EffectsOn == 0) return;

  // The rest positions are the parts' own places, which a swing leaves alone.
  uint32_t frames = 3;
  if (StageSkipping()) {
    frames = 1;
    if (IsMovingKind(kind)) count = 1;
  }

  auto place = [&](int32_t swing) {
    for (int32_t layer = 0; layer < 4; ++layer) {
      if (!moved[layer]) continue;
      if (layer == 0) {
        const Offset o = SwingOffset(all ? SwingTable::CharaShake : SwingTable::Screen, kind, swing, a);
        ShiftPart(BackgroundPart, o.dx, o.dy);
        continue;
      }
      const Offset o = SwingOffset(SwingTable::CharaShake, kind, swing, a);
      ShiftSlot(layer, o.dx, o.dy);
    }
  };
  auto rest = [&](bool everyTarget) {
    for (int32_t layer = 0; layer < 4; ++layer) {
      if (!moved[layer] && !everyTarget) continue;
      if (layer == 0) ShiftPart(BackgroundPart, 0, 0);
      else ShiftSlot(layer, 0, 0);
    }
  };

  bool ended = false;  // the frame step reported the end: the remaining swings do not wait
  auto wait = [&] {
    if (!ended && !WaitFrames(frames)) ended = true;
  };
  if (kind == EffectKindShakeHorizontal || kind == EffectKindShakeVertical) {
    for (int32_t swing = 0; swing < 2 * count; ++swing) {
      place(swing);
      wait();
      if (swing >= 20 && StageWaitInterrupted(false, true)) break;
    }
  } else if (kind == EffectKindShakeBoth) {
    for (int32_t shake = 0; shake < count; ++shake) {
      for (int32_t swing = 0; swing < 4; ++swing) {
        place(swing);
        wait();
      }
      rest(false);
      if (shake >= 10 && StageWaitInterrupted(false, true)) break;
    }
  }
  rest(all);
}

void BlockingShake(int32_t opcode) {
  ScriptCursor c = LiveCursor();
  BlockingShakeCommand q;
  const bool ok = ReadBlockingShake(c, opcode, q);
  CommitLiveCursor(c);
  if (ok) RunBlockingShake(q);
}

// --- continuous quakes ---

bool FlashMayDraw() { return !RuleCoverRecorded(VmState); }

void EndScreenQuake() {
  QuakeScreenState& q = VmState.QuakeScreen;
  if (q.Kind == EffectKindShakeFlash) {
    ClearFlashFromRulePart(VmState, PartsTable[RulePicturePart]);
  } else if (IsMovingKind(q.Kind)) {
    ShiftStageParts(0, 0);
  }
  EndScreenQuakeRecord(q);
  g_screenRun = {};
}

void EndLayerQuake(int32_t layer) {
  if (layer == 0) ShiftPart(BackgroundPart, 0, 0);
  else ShiftSlot(layer, 0, 0);
  EndLayerQuakeRecord(VmState.QuakeLayers, layer);
  g_layerRuns[static_cast<size_t>(layer)] = {};
}

void LayerQuake(int32_t layer) {
  ScriptCursor c = LiveCursor();
  QuakeCommand q;
  const bool ok = ReadLayerQuake(c, q);
  CommitLiveCursor(c);
  if (!ok) return;
  EndStoppingQuakes();
  const QuakeDecision d = DecideLayerQuake(VmState, layer, q, SystemData.EffectsOn != 0);
  if (d == QuakeDecision::Wait) WaitForQuake(VmState.QuakeLayers.State[layer]);
  if (d != QuakeDecision::Started) return;
  QuakeLayerRun& run = g_layerRuns[static_cast<size_t>(layer)];
  run = {};
  run.FramesPerSwing = QuakeSwingFrames(q.Kind, q.Amplitude);
  // The parts stand at rest even while a shake that this one replaces runs.
  if (layer >= 1) RecordLayerRests(layer);
}

}  // namespace

bool ReadScreenQuake(ScriptCursor& c, QuakeCommand& out) {
  QuakeOperands q = ReadQuakeOperands(c);
  if (c.Fault) return false;
  // Without a clause: a flash of one swing.
  if (!q.HasClause) q.Kind = EffectKindShakeFlash;
  out.Kind = q.Kind;
  out.Count = ContinuousCount(q);
  out.Amplitude = DefaultAmplitude(q.Kind);
  if (q.HasThird) {
    if (q.Kind == EffectKindShakeFlash) {
      // A time, compared unsigned: a negative value is a long time, not a short one.
      const uint16_t ms = static_cast<uint16_t>(q.Third);
      out.Amplitude = ms < kStageShortestMs ? static_cast<uint16_t>(kStageShortestMs) : ms;
    } else if (IsMovingKind(q.Kind)) {
      out.Amplitude = q.Third <= 0 ? 1 : static_cast<uint16_t>(q.Third);
    } else {
      out.Amplitude = static_cast<uint16_t>(q.Third);
    }
  }
  return true;
}

bool ReadLayerQuake(ScriptCursor& c, QuakeCommand& out) {
  QuakeOperands q = ReadQuakeOperands(c);
  if (c.Fault) return false;
  if (!q.HasClause) q.Kind = EffectKindShakeVertical;
  out.Kind = q.Kind;
  out.Count = ContinuousCount(q);
  // A negative amplitude is kept as its 16-bit pattern.
  out.Amplitude = !q.HasThird ? DefaultAmplitude(q.Kind) : (q.Third == 0 ? 1 : static_cast<uint16_t>(q.Third));
  return true;
}

QuakeScreenRun& ScreenQuakeRun() { return g_screenRun; }
QuakeLayerRun& LayerQuakeRun(int32_t layer) {
  return g_layerRuns[static_cast<size_t>(layer >= 0 && layer < 4 ? layer : 0)];
}
void EndStoppingQuakes() {
  if (VmState.QuakeScreen.State == kStopping) EndScreenQuake();
  for (int32_t layer = 0; layer < 4; ++layer)
    if (VmState.QuakeLayers.State[layer] == kStopping) EndLayerQuake(layer);
}

void RecordQuakeRestPositions() {
  for (int32_t slot = 1; slot <= 3; ++slot) RefreshQuakeRestPositions(slot);
}

uint32_t QuakeSwingFrames(uint16_t kind, uint16_t amplitude) {
  if (kind == EffectKindShakeFlash) return std::max<uint32_t>(1, uint32_t{amplitude} * 60 / 1000);
  return 3;
}

uint32_t QuakeSwingsPerShake(uint16_t kind) { return kind == EffectKindShakeBoth ? 4 : 2; }

uint32_t FiniteQuakeFrames(uint16_t kind, uint16_t count, uint16_t amplitude) {
  return uint32_t{count} * QuakeSwingsPerShake(kind) * QuakeSwingFrames(kind, amplitude) + 1;
}

void EndScreenQuakeRecord(QuakeScreenState& q) { q.State = 0, q.Kind = q.Count = q.Amplitude = 0; }
void EndLayerQuakeRecord(QuakeLayerState& q, int32_t layer) {
  q.State[layer] = 0, q.Kind[layer] = q.Count[layer] = q.Amplitude[layer] = 0;
}

namespace {

// A stop over the running quake: with a count, a finite quake is waited for; without one, or
// over an endless quake, it is told to stop at once.
QuakeDecision DecideStop(uint8_t& state, uint16_t runningCount, uint16_t waitCount) {
  if (state != 1) return QuakeDecision::None;
  if (waitCount == 0 || runningCount == kEndless) {
    state = kStopping;
    return QuakeDecision::Stopped;
  }
  return QuakeDecision::Wait;
}

QuakeDecision StopWithEffectsOff(uint8_t& state) {
  if (state != 1) return QuakeDecision::None;
  state = kStopping;
  return QuakeDecision::Stopped;
}

}  // namespace

QuakeDecision DecideScreenQuake(VmStateBlock& state, const QuakeCommand& q, bool effectsOn) {
  QuakeScreenState& s = state.QuakeScreen;
  for (uint8_t layerState : state.QuakeLayers.State)
    if (layerState != 0) return QuakeDecision::None;
  if (!effectsOn) return StopWithEffectsOff(s.State);
  if (q.Kind == EffectKindQuakeWait) return DecideStop(s.State, s.Count, q.Count);
  if (!IsShakeKind(q.Kind) || s.State == kStopping) return QuakeDecision::None;
  // A flash and a shake do not replace one another.
  if (s.State == 1 && ((s.Kind == EffectKindShakeFlash) != (q.Kind == EffectKindShakeFlash))) return QuakeDecision::None;
  s.Kind = q.Kind;
  s.Count = q.Count;
  s.Amplitude = q.Amplitude;
  s.State = 1;
  return QuakeDecision::Started;
}

QuakeDecision DecideLayerQuake(VmStateBlock& state, int32_t layer, const QuakeCommand& q, bool effectsOn) {
  if (layer < 0 || layer > 3) return QuakeDecision::None;
  QuakeLayerState& s = state.QuakeLayers;
  if (state.QuakeScreen.State != 0) return QuakeDecision::None;
  if (!effectsOn) return StopWithEffectsOff(s.State[layer]);
  if (q.Kind == EffectKindQuakeWait) return DecideStop(s.State[layer], s.Count[layer], q.Count);
  if (!IsMovingKind(q.Kind) || s.State[layer] == kStopping) return QuakeDecision::None;
  s.Kind[layer] = q.Kind;
  s.Count[layer] = q.Count;
  s.Amplitude[layer] = q.Amplitude;
  s.State[layer] = 1;
  return QuakeDecision::Started;
}

void ShiftStageParts(int32_t dx, int32_t dy) {
  for (int32_t slot = 1; slot <= 3; ++slot) ShiftSlot(slot, dx, dy);
  ShiftPart(BackgroundPart, dx, dy);
}

void ResetQuakeRuns() {
  g_screenRun = {};
  g_layerRuns = {};
  ClearPartShakeShifts();
}

bool ReadBlockingShake(ScriptCursor& c, int32_t opcode, BlockingShakeCommand& out) {
  out = BlockingShakeCommand{};
  out.All = opcode == kShakeAllOpcode;
  if (out.All) {
    for (bool& m : out.Moved) m = CellI16(ReadOperand(c)) != 2;  // 2: this target stays still
  } else if (opcode >= kShakeBgOpcode && opcode < kShakeAllOpcode) {
    out.Moved[opcode - kShakeBgOpcode] = true;
  }
  const QuakeOperands q = ReadQuakeOperands(c);
  if (c.Fault) return false;
  // The defaults of the blocking family.
  out.Kind = q.HasClause ? q.Kind : uint16_t{EffectKindShakeVertical};
  out.Count = !q.HasClause || !q.HasCount ? (out.Kind == EffectKindShakeBoth ? 3 : 2) : (q.Count <= 0 ? 1 : q.Count);
  out.Amplitude = !q.HasThird ? (out.Kind == EffectKindShakeBoth ? 10 : 8) : (q.Third == 0 ? 1 : q.Third);
  return true;
}

void OpShakeBg() { BlockingShake(kShakeBgOpcode); }
void OpShakeCenter() { BlockingShake(kShakeBgOpcode + 1); }
void OpShakeLeft() { BlockingShake(kShakeBgOpcode + 2); }
void OpShakeRight() { BlockingShake(kShakeBgOpcode + 3); }
void OpShakeAll() { BlockingShake(kShakeAllOpcode); }

void OpQuakeScreen() {
  ScriptCursor c = LiveCursor();
  QuakeCommand q;
  const bool ok = ReadScreenQuake(c, q);
  CommitLiveCursor(c);
  if (!ok) return;
  EndStoppingQuakes();
  const QuakeDecision d = DecideScreenQuake(VmState, q, SystemData.EffectsOn != 0);
  if (d == QuakeDecision::Wait) WaitForQuake(VmState.QuakeScreen.State);
  if (d != QuakeDecision::Started) return;
  g_screenRun = {};
  g_screenRun.FramesPerSwing = QuakeSwingFrames(q.Kind, q.Amplitude);
  // The parts stand at rest even while a shake that this one replaces runs.
  if (q.Kind != EffectKindShakeFlash) RecordScreenRests();
}

void OpQuakeBg() { LayerQuake(0); }
void OpQuakeCenter() { LayerQuake(1); }
void OpQuakeLeft() { LayerQuake(2); }
void OpQuakeRight() { LayerQuake(3); }

void UpdateQuakeScreen() {
  QuakeScreenState& q = VmState.QuakeScreen;
  if (q.State == 0 || SceneRebuildRequest.load() != 0) return;
  if (SystemData.EffectsOn == 0) q.State = kStopping;
  bool layerQuake = false;
  for (uint8_t layerState : VmState.QuakeLayers.State) layerQuake |= layerState != 0;
  if (layerQuake || q.State == kStopping) {
    EndScreenQuake();
    return;
  }
  RecordScreenRests();
  QuakeScreenRun& run = g_screenRun;
  if (run.FrameCounter == 0) {
    if (q.Kind == EffectKindShakeFlash) {
      if (!FlashMayDraw()) {
        // The swing passes unseen under the mask or cover.
      } else if (run.Phase == 0) {
        SetPart(RulePicturePart, 800, 600, 0, 0, 0, 0, 0);
        SetPartFill(RulePicturePart);
        PartRecord& p = PartsTable[RulePicturePart];
        p.A = p.R = p.G = p.B = 255;
      } else {
        ClearPart(RulePicturePart);
      }
    } else if (IsMovingKind(q.Kind)) {
      const Offset o = SwingOffset(SwingTable::Screen, q.Kind, run.Phase, static_cast<int16_t>(q.Amplitude));
      ShiftStageParts(o.dx, o.dy);
    }
  }
  ++run.FrameCounter;
  // At or past: a loaded flash time below one frame swings every frame instead of never.
  if (run.FrameCounter >= run.FramesPerSwing) {
    run.FrameCounter = 0;
    run.Phase = static_cast<uint8_t>((run.Phase + 1) % QuakeSwingsPerShake(q.Kind));
    if (run.Phase == 0 && q.Count != kEndless) {
      ++run.ShakesDone;
      if (run.ShakesDone >= q.Count) q.State = kStopping;
    }
  }
}

void UpdateQuakeLayers() {
  QuakeLayerState& q = VmState.QuakeLayers;
  bool any = false;
  for (uint8_t layerState : q.State) any |= layerState != 0;
  if (!any || SceneRebuildRequest.load() != 0) return;
  if (SystemData.EffectsOn == 0 || VmState.QuakeScreen.State != 0) {
    for (uint8_t& layerState : q.State)
      if (layerState != 0) layerState = kStopping;
  }
  for (int32_t layer = 0; layer < 4; ++layer) {
    if (q.State[layer] == 0) continue;
    if (q.State[layer] == kStopping) {
      EndLayerQuake(layer);
      continue;
    }
    const uint16_t kind = q.Kind[layer];
    if (!IsMovingKind(kind)) continue;
    if (layer >= 1) RecordLayerRests(layer);
    QuakeLayerRun& run = g_layerRuns[static_cast<size_t>(layer)];
    if (run.FrameCounter == 0) {
      const int32_t swing = kind == EffectKindShakeBoth ? run.Phase : run.Phase / 2;
      const Offset o = SwingOffset(SwingTable::Layer, kind, swing, static_cast<int16_t>(q.Amplitude[layer]));
      if (layer == 0) ShiftPart(BackgroundPart, o.dx, o.dy);
      else ShiftSlot(layer, o.dx, o.dy);
    }
    ++run.FrameCounter;
    if (run.FrameCounter >= run.FramesPerSwing) {
      run.FrameCounter = 0;
      // Phases 0-3 over both axes; the other kinds' two swings take phases 0 and 2.
      run.Phase = static_cast<int8_t>((run.Phase + 4 / static_cast<int32_t>(QuakeSwingsPerShake(kind))) % 4);
      if (run.Phase == 0 && q.Count[layer] != kEndless) {
        ++run.ShakesDone;
        if (run.ShakesDone >= q.Count[layer]) q.State[layer] = kStopping;
      }
    }
  }
}

}  // namespace velmora
