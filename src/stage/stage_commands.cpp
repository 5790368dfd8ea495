// InstallStageCommands and the renderer's stage hooks.
#include "stage/stage_commands.h"

#include "script/opcode_table.h"
#include "stage/stage_filters.h"
#include "stage/stage_layer_effects.h"
#include "stage/stage_layers.h"
#include "stage/stage_motion_paths.h"
#include "stage/stage_quakes.h"

namespace velmora {

// Binds script opcodes to the stage handlers and passes the renderer's frame calls on to the stage
// updaters. A fade handler leaves its record in VmState, the fade hooks step it, and its wait
// opcode holds the script until it ends.
void InstallStageCommands() {
  SetOpcodeHandler(27, OpQuakeScreen);
  SetOpcodeHandler(49, OpMotionPath);
  SetOpcodeHandler(50, OpMotionWait);
  SetOpcodeHandler(59, OpShakeBg);
  SetOpcodeHandler(60, OpShakeCenter);
  SetOpcodeHandler(61, OpShakeLeft);
  SetOpcodeHandler(62, OpShakeRight);
  SetOpcodeHandler(63, OpShakeAll);
  SetOpcodeHandler(95, OpFilterNone);
  SetOpcodeHandler(96, OpFilterGray);
  SetOpcodeHandler(97, OpFilterSepia);
  SetOpcodeHandler(98, OpFilterNegative);
  SetOpcodeHandler(115, OpQuakeBg);
  SetOpcodeHandler(116, OpQuakeCenter);
  SetOpcodeHandler(117, OpQuakeLeft);
  SetOpcodeHandler(118, OpQuakeRight);
  SetOpcodeHandler(121, OpLayerAlphaFade);
  SetOpcodeHandler(122, OpLayerAlphaWait);
  SetOpcodeHandler(129, OpLayerTintFade);
  SetOpcodeHandler(130, OpLayerTintWait);
  SetOpcodeHandler(131, OpLayerAlphaDefault);
  SetOpcodeHandler(132, OpLayerTintDefault);
  // Zoom, rotation and movement run in the layer's picture part, so unlike the fades they have no
  // updater among the hooks below.
  SetOpcodeHandler(133, OpLayerZoom);
  SetOpcodeHandler(134, OpLayerZoomWait);
  SetOpcodeHandler(135, OpLayerRotate);
  SetOpcodeHandler(136, OpLayerRotateWait);
  SetOpcodeHandler(137, OpLayerMove);
  SetOpcodeHandler(138, OpLayerMoveWait);
}

// The namespace qualifier is needed: the bare name would find the member itself and recurse
// without end.
void CStageFrameHooks::UpdateQuakeScreen() { velmora::UpdateQuakeScreen(); }
void CStageFrameHooks::UpdateQuakeLayers() { velmora::UpdateQuakeLayers(); }
void CStageFrameHooks::UpdateMotionPaths() { velmora::UpdateMotionPaths(); }
void CStageFrameHooks::UpdateLayerAlphaFades() { velmora::UpdateLayerAlphaFades(); }
void CStageFrameHooks::UpdateLayerTintFades() { velmora::UpdateLayerTintFades(); }
void CStageFrameHooks::ClearCharaSlots() { velmora::ClearCharaSlots(); }

// The layer fades need no call here, as their records lie in VmStateBlock and go with its reset.
void ResetStageRunState() {
  ResetQuakeRuns();
  ResetMotionPathPoints();
}

}  // namespace velmora
