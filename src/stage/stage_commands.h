// The stage's entry points for the composition root: the opcode handlers of the stage core
// (filters, shakes and quakes, motion paths, layer fades, tints, zoom, rotation and movement) and
// the renderer's per-frame hooks.
//
// Binding at start-up (main thread):
//   InstallStageCommands();                                  // the handlers into OpcodeTable
//   services.stage = std::make_shared<CStageFrameHooks>();   // PartsServices, before the first frame
// The particle methods of IStageFrameHooks are not the stage core's: a class deriving from
// CStageFrameHooks adds them.
#pragma once

#include "graphics/parts_links.h"

namespace velmora {

// Installs the handlers of opcodes 27, 49, 50, 59-63, 95-98, 115-118, 121, 122 and 129-138.
void InstallStageCommands();

// The five stage updaters in the renderer's order, and ClearCharaSlots on the live state.
class CStageFrameHooks : public IStageFrameHooks {
 public:
  void UpdateQuakeScreen() override;
  void UpdateQuakeLayers() override;
  void UpdateMotionPaths() override;
  void UpdateLayerAlphaFades() override;
  void UpdateLayerTintFades() override;
  void ClearCharaSlots() override;
};

// The memory-only stage state (quake counters, motion path points) back to zero; the part of a
// state reset that lives outside VmStateBlock.
void ResetStageRunState();

}  // namespace velmora
