// Motion paths: the picture part of a character slot steps through up to 200 points, one every
// few frames, while the script goes on; each point reached is written into the slot's two local
// variables (15/16, 17/18, 19/20). Only the points left and the end point are in the state; the
// points themselves live in memory, so a rebuild ends a path at its end point.
#pragma once
#include <cstdint>

#include "graphics/parts_table.h"
#include "script/operands.h"
#include "script/vm_state.h"

namespace velmora {

constexpr int32_t kMotionPathMaxPoints = 200;

// The running path of one slot (not saved). The points are stored in reverse order: the next one
// is entry MotionPathState.PointsLeft - 1.
struct MotionPathPoints {
  uint16_t X[kMotionPathMaxPoints];
  uint16_t Y[kMotionPathMaxPoints];
  uint16_t StepFrames;  // frames per point
  uint16_t Countdown;   // frames until the next point
};

// Slot 1-3; any other number gives slot 1's record.
MotionPathPoints& MotionPathPointsOf(int32_t slot);
// Every slot's points back to zero (a reset, tests).
void ResetMotionPathPoints();

// A path ended at once: the slot's picture part at the path's end point, the points left 0 (the
// points in memory are the caller's). Over the live part or the look-ahead's.
void EndPathRecord(VmStateBlock& state, int32_t slot, PartRecord& picture);

// What motion_path records once its points are read (`count` of them, the last at lastX,
// lastY): the end point and the points left when it has any; then, where the path cannot run (the
// characters quake, the slot shows no picture or its picture has no part: `hasPart`), the path
// dropped with its end point kept. A slot outside 1-3 records nothing. Whether the path runs.
bool RecordMotionPath(VmStateBlock& state, int32_t slot, int32_t count, uint16_t lastX, uint16_t lastY, bool hasPart);

// The frames a path spends on each point, from the command's ms per point: at least one.
uint16_t MotionPathStepFrames(uint32_t ms);

// motion_path's operands, read as the command reads them: the slot, the ms per point, then points
// up to the first cell that cannot start a value (a lone x dropped; past 200 points the values are
// read and dropped). The points are in the script's order.
struct MotionPathOperands {
  enum Form : uint8_t { NoSlot, NoStep, Points } Read = NoSlot;  // how far the operands go
  int32_t Slot = 0;
  uint16_t StepFrames = 1;
  int32_t Count = 0;
  uint16_t X[kMotionPathMaxPoints];
  uint16_t Y[kMotionPathMaxPoints];
};
void ReadMotionPath(ScriptCursor& c, MotionPathOperands& o);
// The local variables slot 1-3 writes each point it reaches into: the first of its two.
constexpr int32_t MotionPathFirstLocal(int32_t slot) { return 15 + 2 * (slot - 1); }

void OpMotionPath();  // 49
void OpMotionWait();  // 50

// The per-frame updater, after the two quake updaters.
void UpdateMotionPaths();

}  // namespace velmora
