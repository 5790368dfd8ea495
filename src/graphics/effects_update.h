// The per-frame step of every used part: its zoom, rotation and move animations, then one step of
// its effect kind, which both draws the part and moves the effect on.
#pragma once
#include <cstdint>

#include "graphics/parts_table.h"

namespace velmora {

// Recomputed at the start of every DrawParts call; while 1 every effect takes its end state.
extern uint8_t FinishEffectsFlag;
// While set, FinishEffectsFlag stays 0 (page turns, event movies).
extern uint8_t PageTurnFlag;
// Set by a background transition that has drawn the character and overlay parts itself.
extern uint8_t LayerTransitionFlag;
// The overlay is being changed by its own command.
extern uint8_t OverlayChangeFlag;
// The part that carries the pulsing decoration (-1: none), its frame counter and phase.
extern int32_t PulsePartIndex;
extern int32_t PulseCounter;
extern int32_t PulsePhase;

// Visits the used parts end - 1 down to start (particles first at each index).
void DrawParts(int start, int end);
void UpdateDrawPart(int index);
void StepPartZoom(int index);
void StepPartRotate(int index);
// The angle a rotation from `from` to `to` (degrees, signed) ends on: a turn toward a smaller
// angle stays positive, (to mod 360) + 360; any other ends on `to` as it is. The part's own end,
// a wait cut short and the look-ahead's record all take it from here.
uint16_t RotationEndAngle(int32_t from, int32_t to);
void StepPartMove(int index);
// The drawn frames a running zoom, rotation or move of a part still steps before it ends by
// itself, the frame that ends it included (0: none runs; a repeating move never ends and counts
// 0 too).
uint32_t ZoomFramesLeft(const PartRecord& p);
uint32_t RotateFramesLeft(const PartRecord& p);
uint32_t MoveFramesLeft(const PartRecord& p);
// An animation ended as it ends by itself: the part at the zoom's target, at the turn's end angle,
// at the move's end, the animation idle. A wait cut short and the look-ahead's record end it here.
void FinishPartZoom(PartRecord& p);
void FinishPartRotate(PartRecord& p);
void FinishPartMove(PartRecord& p);
void DrawPulsingDecoration(const PartRecord& part);

// The record of part `index` as it stands once its effect and its finite zoom, rotation and move
// have run out (what the stage shows by the time the player reads on), worked out without
// drawing or touching any other part or picture. False when that end removes the part (a fade-out
// or a wipe out): nothing of it is left to show.
bool FinishedPartRecord(int index, PartRecord& p);

// The end of a removing effect: the recorded picture of the slot is forgotten, the slot and its
// pending twin are emptied and the record is zeroed.
void FreePart(int index);

// All flags back to their start values (start-up and tests).
void ResetEffectsState();

}  // namespace velmora
