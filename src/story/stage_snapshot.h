// The two copies of the parts table that outlive a frame: the stage snapshot kept inside the
// interpreter state (so a loaded or rewound state can draw its stage again), and the parts
// snapshots the modal screens take before they draw over the scene.
#pragma once
#include <cstddef>
#include <cstdint>

#include "graphics/parts_table.h"
#include "script/vm_state.h"
#include "stage/stage_snapshot_layout.h"

namespace velmora {

// The fields of a stage snapshot, unpacked into memory.
struct StageSnapshot {
  uint8_t FrameShown = 0;
  uint8_t Reserved[2] = {0, 0};
  LayerRecord Layers[kStageLayerCount] = {};
  PartRecord RulePart = {};
  PartRecord CoverPart = {};
};

StageSnapshot ReadStageSnapshot(const VmStateBlock& state);
void WriteStageSnapshot(VmStateBlock& state, const StageSnapshot& snapshot);

// Fills the stage snapshot of `state` from `parts` (kPartCount records); the reserved bytes stay.
// Each layer is kept as its running effect and finite animations leave it at their end
// (FinishedPartRecord); a layer whose effect removes it is kept empty.
void CaptureStageSnapshot(VmStateBlock& state, const PartRecord* parts);
// The same for VmState from PartsTable, with the rest positions of the quakes not idle taken
// from the parts too (RecordQuakeRestPositions).
void CaptureStageSnapshot();
// The zoom, rotation and move still running on each stage layer's picture part in `parts`, by
// stage layer (0 the background ... 4 the overlay): the frames each still steps and where it ends,
// the angle within one turn as the look-ahead keeps it. Nothing runs on a part without a picture.
void CaptureRunningAnimations(const PartRecord* parts, LayerAnimationsLeft (&out)[kAnimatedLayerCount]);
// A copy of the state kept for a replay (a scene-list snapshot taken while a transition still
// runs): the pictures that a running effect is taking away are forgotten in `kept`, as that
// effect's end forgets them, so that a replay from the copy does not take them for pictures
// still shown. The live state keeps them until the effect ends.
void ForgetPicturesTakenAway(VmStateBlock& kept, const PartRecord* parts);

// Parts snapshots: a copy of the whole parts table with the glyph counts, the text state and the
// tile count. Every push is paired with a pop (the screen goes back to the scene) or a drop (the
// screen hands the scene to something else: a quit); a screen opened from a screen pushes its
// own copy above the outer one, so each pop restores what its own push saw. A load or a title
// return replaces the whole scene and clears every entry. Deeper than kPartsSnapshotDepth (more
// screens open at once than the game has), or when the copy cannot be allocated, a push records
// an empty entry whose pop restores nothing. A pop or drop with nothing pushed does nothing.
constexpr size_t kPartsSnapshotDepth = 4;
// 0 copied; 1 no copy was made (logged).
int32_t PushPartsSnapshot();
// 0 restored; 1 nothing to restore.
int32_t PopPartsSnapshot();
// Forgets the innermost entry without restoring it.
void DropPartsSnapshot();
// Pushed entries (with or without a copy).
size_t PartsSnapshotDepth();
// Drops every entry (a load, a title return, tests).
void ClearPartsSnapshots();

}  // namespace velmora
