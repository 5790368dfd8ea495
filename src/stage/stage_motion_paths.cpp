// motion_path, motion_wait and UpdateMotionPaths.
#include "stage/stage_motion_paths.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "graphics/parts_table.h"
#include "savedata/system_data.h"
#include "script/cells.h"
#include "script/operands.h"
#include "script/script_host.h"
#include "script/vm_state.h"
#include "stage/stage_layers.h"
#include "stage/stage_quakes.h"

namespace velmora {
namespace {

std::array<MotionPathPoints, 3> g_points{};

void ZeroPath(int32_t slot) {
  g_points[static_cast<size_t>(slot - 1)] = {};
  VmState.MotionPaths.PointsLeft[slot - 1] = 0;
}

void PlacePicture(int32_t slot, uint16_t x, uint16_t y) {
  PartRecord& p = PartsTable[static_cast<size_t>(CharaPicturePart(slot))];
  p.x = static_cast<int16_t>(x);
  p.y = static_cast<int16_t>(y);
}

// Puts the picture at the path's end point and drops the path; the locals keep the last point
// actually reached.
void FinishPath(int32_t slot) {
  EndPathRecord(VmState, slot, PartsTable[static_cast<size_t>(CharaPicturePart(slot))]);
  g_points[static_cast<size_t>(slot - 1)] = {};
}

// The screen quake moves the characters unless it is a flash.
bool ScreenQuakeMovesCharacters(const VmStateBlock& s) {
  return s.QuakeScreen.State != 0 && s.QuakeScreen.Kind != EffectKindShakeFlash;
}
bool ScreenQuakeMovesCharacters() { return ScreenQuakeMovesCharacters(VmState); }

}  // namespace

MotionPathPoints& MotionPathPointsOf(int32_t slot) {
  return g_points[static_cast<size_t>(slot >= 1 && slot <= 3 ? slot - 1 : 0)];
}
void ResetMotionPathPoints() { g_points = {}; }

void EndPathRecord(VmStateBlock& state, int32_t slot, PartRecord& picture) {
  if (slot < 1 || slot > 3) return;
  const size_t g = static_cast<size_t>(slot - 1);
  picture.x = static_cast<int16_t>(state.MotionPaths.LastX[g]);
  picture.y = static_cast<int16_t>(state.MotionPaths.LastY[g]);
  state.MotionPaths.PointsLeft[g] = 0;
}

bool RecordMotionPath(VmStateBlock& s, int32_t slot, int32_t count, uint16_t lastX, uint16_t lastY, bool hasPart) {
  if (slot < 1 || slot > 3) return false;
  MotionPathState& m = s.MotionPaths;
  const size_t g = static_cast<size_t>(slot - 1);
  if (count > 0) {
    m.LastX[g] = lastX;
    m.LastY[g] = lastY;
    m.PointsLeft[g] = static_cast<uint8_t>(count);
  }
  // A slot whose picture has no part (a kept show on an empty slot) has nothing to follow it.
  if (ScreenQuakeMovesCharacters(s) || s.QuakeLayers.State[slot] != 0 || s.VisualImageNumbers[slot] == 0 || !hasPart) {
    m.PointsLeft[g] = 0;  // dropped; the end point stays recorded
    return false;
  }
  return true;
}

uint16_t MotionPathStepFrames(uint32_t ms) {
  const auto frames = static_cast<uint16_t>(ms * 60 / 1000);
  return frames == 0 ? uint16_t{1} : frames;
}

void ReadMotionPath(ScriptCursor& c, MotionPathOperands& o) {
  o.Read = MotionPathOperands::NoSlot;
  o.Count = 0;
  if (!HasValueOperand(c)) return;
  o.Slot = CellI16(ReadOperand(c));
  o.Read = MotionPathOperands::NoStep;
  if (!HasValueOperand(c)) return;
  o.StepFrames = MotionPathStepFrames(CellU16(ReadOperand(c)));
  o.Read = MotionPathOperands::Points;

  // The list ends at the first cell that cannot start a value, or at the end of the script (the
  // four statement and label kinds among them), so it can never run on into other cells.
  while (o.Count < kMotionPathMaxPoints && HasValueOperand(c)) {
    const uint16_t x = CellU16(ReadOperand(c));
    if (!HasValueOperand(c)) break;  // a lone x is dropped
    o.X[o.Count] = x;
    o.Y[o.Count] = CellU16(ReadOperand(c));
    ++o.Count;
  }
  if (o.Count == kMotionPathMaxPoints) {
    while (HasValueOperand(c)) ReadOperand(c);  // read and dropped
  }
}

void OpMotionPath() {
  ScriptCursor c = LiveCursor();
  MotionPathOperands o;
  ReadMotionPath(c, o);
  if (o.Read == MotionPathOperands::NoSlot) return;
  CommitLiveCursor(c);
  if (o.Read == MotionPathOperands::NoStep) return;
  const int32_t slot = o.Slot, count = o.Count;
  const uint16_t stepFrames = o.StepFrames;
  const uint16_t* xs = o.X;
  const uint16_t* ys = o.Y;
  if (c.Fault || slot < 1 || slot > 3) return;

  EndStoppingQuakes();
  MotionPathPoints& p = g_points[static_cast<size_t>(slot - 1)];
  if (count > 0) {
    std::copy(xs, xs + count, p.X);
    std::copy(ys, ys + count, p.Y);
  }
  const bool hasPart = PartsTable[static_cast<size_t>(CharaPicturePart(slot))].used != 0;
  if (!RecordMotionPath(VmState, slot, count, count > 0 ? xs[count - 1] : 0, count > 0 ? ys[count - 1] : 0, hasPart)) {
    p = {};
    return;
  }
  p.StepFrames = stepFrames;
  p.Countdown = stepFrames;
  std::reverse(p.X, p.X + count);
  std::reverse(p.Y, p.Y + count);
}

void OpMotionWait() {
  ScriptCursor c = LiveCursor();
  const int32_t slot = CellI16(ReadOperand(c));
  const int32_t noCancel = HasValueOperand(c) ? CellI16(ReadOperand(c)) : 0;
  CommitLiveCursor(c);
  if (c.Fault || slot < 1 || slot > 3) return;
  if (VmState.MotionPaths.PointsLeft[slot - 1] == 0) return;
  IScriptHost& host = ScriptHost();
  for (;;) {
    if (noCancel == 0 && (StageWaitInterrupted(true) || SystemData.EffectsOn == 0)) {
      FinishPath(slot);
      return;
    }
    if (!host.FrameStep()) return;
    if (VmState.MotionPaths.PointsLeft[slot - 1] == 0) return;
  }
}

void UpdateMotionPaths() {
  MotionPathState& m = VmState.MotionPaths;
  if ((m.PointsLeft[0] | m.PointsLeft[1] | m.PointsLeft[2]) == 0 || SceneRebuildRequest.load() != 0) return;
  bool layerQuake = false;
  for (int32_t layer = 1; layer <= 3; ++layer) layerQuake |= VmState.QuakeLayers.State[layer] != 0;
  if (ScreenQuakeMovesCharacters() || layerQuake || SystemData.EffectsOn == 0) {
    for (int32_t slot = 1; slot <= 3; ++slot) {
      if (m.PointsLeft[slot - 1] != 0) FinishPath(slot);
      else ZeroPath(slot);
    }
    return;
  }
  for (int32_t slot = 1; slot <= 3; ++slot) {
    uint8_t& left = m.PointsLeft[slot - 1];
    if (left == 0) continue;
    MotionPathPoints& p = g_points[static_cast<size_t>(slot - 1)];
    if (VmState.VisualImageNumbers[slot] == 0) {
      left = 0;
    } else if (left > kMotionPathMaxPoints) {
      // A loaded state can claim more points than a path holds: end it where it was going.
      FinishPath(slot);
    } else if (p.Countdown <= 1) {
      const size_t next = static_cast<size_t>(left - 1);
      PlacePicture(slot, p.X[next], p.Y[next]);
      VmState.Locals[MotionPathFirstLocal(slot)] = static_cast<int16_t>(p.X[next]);
      VmState.Locals[MotionPathFirstLocal(slot) + 1] = static_cast<int16_t>(p.Y[next]);
      p.Countdown = p.StepFrames;
      --left;
    } else {
      --p.Countdown;
    }
    if (left == 0) p = {};
  }
}

}  // namespace velmora
