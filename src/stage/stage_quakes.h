// Shakes and quakes: the blocking shakes (59-63), which move the pictures themselves and return
// when done; the screen quake (27) and the four layer quakes (115-118), which run frame after
// frame from QuakeScreenState and QuakeLayerState through their two per-frame updaters. The
// families exclude one another; their step counters live only in memory.
#pragma once
#include <cstdint>

#include "script/operands.h"
#include "script/vm_state.h"

namespace velmora {

// Step counters of the running quakes (not saved; zeroed by every start and by a rebuild).
struct QuakeScreenRun {
  uint32_t FramesPerSwing = 0;
  uint32_t FrameCounter = 0;  // within the swing
  uint16_t ShakesDone = 0;
  uint8_t Phase = 0;
};
struct QuakeLayerRun {
  uint32_t FramesPerSwing = 0;
  uint16_t FrameCounter = 0;
  uint32_t ShakesDone = 0;
  int8_t Phase = 0;  // 220 and 222 use phases 0 and 2, 223 phases 0-3
};

QuakeScreenRun& ScreenQuakeRun();
// Layer 0-3; any other number gives layer 0's record.
QuakeLayerRun& LayerQuakeRun(int32_t layer);
// Every counter and displacement back to zero (a reset, tests).
void ResetQuakeRuns();
// A quake told to stop (state 0xFF) ends now, as it would in the next frame. Every command that
// asks whether a quake runs calls it first: a quake told to stop is over for it, however many
// frames passed since the stop, so its answer does not hang on frame timing.
void EndStoppingQuakes();
// The rest positions of every quake not idle (QuakeScreenState and QuakeLayerState BaseX and
// BaseY) := the character parts' own places, which a shake never changes. The updaters do it at
// the start of every frame; a stage snapshot does it too, since a glide drawn in the frame's last
// draw has moved its part after the updaters ran.
void RecordQuakeRestPositions();

// A blocking shake's operands as the command takes them (shake_all's four target values, then
// [clause kind [count [amplitude]]] with the family's defaults filled in), for live play and the
// look-ahead alike. False on a fault.
constexpr int32_t kShakeBgOpcode = 59, kShakeAllOpcode = 63;
struct BlockingShakeCommand {
  bool Moved[4] = {false, false, false, false};  // background, slots 1-3
  bool All = false;                              // shake_all: every target goes back to rest
  uint16_t Kind = 0;
  int32_t Count = 0;
  int32_t Amplitude = 0;
};
bool ReadBlockingShake(ScriptCursor& c, int32_t opcode, BlockingShakeCommand& out);

void OpShakeBg();      // 59
void OpShakeCenter();  // 60
void OpShakeLeft();    // 61
void OpShakeRight();   // 62
void OpShakeAll();     // 63
// The kind, count and amplitude that quake_screen and the layer quakes take from their operands
// ([clause kind [count [amplitude or time]]], each default filled in), for live play and the
// look-ahead alike. False on a fault.
struct QuakeCommand {
  uint16_t Kind = 0;
  uint16_t Count = 0;      // 0xFFFF endless
  uint16_t Amplitude = 0;  // pixels; for the flash its time in ms
};
bool ReadScreenQuake(ScriptCursor& c, QuakeCommand& out);
bool ReadLayerQuake(ScriptCursor& c, QuakeCommand& out);

// The records' marks: a quake told to stop, and an endless count.
constexpr uint8_t kQuakeStopping = 0xFF;
constexpr uint16_t kQuakeEndless = 0xFFFF;

// The frames of one swing of a running quake of `kind`: a flash's time (`amplitude` ms, at least
// one frame), three for every shake.
uint32_t QuakeSwingFrames(uint16_t kind, uint16_t amplitude);
// The swings of one shake: four over both axes, two otherwise.
uint32_t QuakeSwingsPerShake(uint16_t kind);
// The frames a finite quake of `count` shakes runs as its updater steps it: told to stop after
// its last swing, it ends in the frame after.
uint32_t FiniteQuakeFrames(uint16_t kind, uint16_t count, uint16_t amplitude);

// A quake's record emptied: idle, with nothing left of its kind, count and amplitude.
void EndScreenQuakeRecord(QuakeScreenState& q);
void EndLayerQuakeRecord(QuakeLayerState& q, int32_t layer);

// What quake_screen and a layer quake decide over the records once their operands are read and
// the quakes told to stop have ended (live play and the look-ahead alike). Started writes the
// quake's record; the caller then sets up its swings and rest positions.
enum class QuakeDecision : uint8_t {
  None,     // nothing changes: the other family runs, a kind it does not take, a quake told to stop
  Stopped,  // the running quake is told to stop (a stop, or the effects option off)
  Wait,     // a stop with a count over a finite quake: it is waited for
  Started,
};
QuakeDecision DecideScreenQuake(VmStateBlock& state, const QuakeCommand& q, bool effectsOn);
QuakeDecision DecideLayerQuake(VmStateBlock& state, int32_t layer, const QuakeCommand& q, bool effectsOn);

// The quakes' displacement of every character part and the background (drawn, never written
// into the parts' places).
void ShiftStageParts(int32_t dx, int32_t dy);

void OpQuakeScreen();  // 27
void OpQuakeBg();      // 115
void OpQuakeCenter();  // 116
void OpQuakeLeft();    // 117
void OpQuakeRight();   // 118

// The per-frame updaters, in the renderer's order after the particles.
void UpdateQuakeScreen();
void UpdateQuakeLayers();

}  // namespace velmora
