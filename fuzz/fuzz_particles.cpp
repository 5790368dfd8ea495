// Fuzz target of a saved particle record: any 16 bytes of ParticleState (and the effects option)
// go through the stage rebuild, frames of the particle update and the draw hook at every part,
// then the start and stop commands' set-up, without reading or writing out of bounds.
#include <cstdint>
#include <cstring>

#include "graphics/particles.h"
#include "graphics/parts_links.h"
#include "graphics/parts_table.h"
#include "savedata/system_data.h"
#include "script/operands.h"
#include "script/vm_state.h"
#include "stage/stage_particles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace velmora;
  static const bool installed = [] {
    InstallParticleCommands();
    PartsLinks().EffectsOn = &SystemData.EffectsOn;
    return true;
  }();
  (void)installed;
  if (size < sizeof(ParticleState) + 2) return 0;
  ResetScriptRandom(data[0]);
  SystemData.EffectsOn = data[1] & 1;
  std::memcpy(&VmState.Particles, data + 2, sizeof(ParticleState));
  RebuildParticles();
  for (int frame = 0; frame < 8; ++frame) {
    UpdateParticles();
    for (int i = kPartCount - 1; i >= 0; --i) DrawParticlesAtPart(i);
  }
  // The loaded kind also as a running effect without a rebuild (a load that keeps the block).
  if (ParticleGeometry() == nullptr) AllocParticleGeometry();
  UpdateParticles();
  EndParticlesNow();
  return 0;
}
