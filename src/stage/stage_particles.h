// The particle commands: start or retune one of the three particle kinds, stop it at once or let
// its particles leave the screen first (optionally waiting), and the restart of a saved effect by
// the stage rebuild. The particles themselves move and draw in graphics/particles.
//
// Binding at start-up (main thread): InstallParticleCommands() puts the six handlers into the
// opcode table and points the particle code at VmState's record, SceneRebuildRequest and the
// script's random generator. ResetScriptState's FreeParticleGeometry hook is FreeParticleGeometry
// (graphics/particles.h); the stage rebuild calls RebuildParticles.
#pragma once
#include <cstdint>

namespace velmora {

struct ParticleState;

void OpParticle1Start();  // 66
void OpParticle2Start();  // 67
void OpParticle3Start();  // 68
void OpParticle1Stop();   // 74
void OpParticle2Stop();   // 75
void OpParticle3Stop();   // 76

// Kind-1 base speed of a level (0-9; larger values use 9) and the base speed a rebuild derives
// from a saved count.
uint16_t StreakBaseSpeedOfLevel(uint16_t level);
uint16_t StreakBaseSpeedOfCount(uint16_t count);

// Sets up every particle of a running or fresh effect of kind `kind` from the state's fields
// (the geometry block must exist): kind 1 with `base` speed, kinds 2 and 3 through the spawn
// routines, in their keep form (`keep`) or as new particles.
void SetUpParticles(ParticleState& state, uint8_t kind, uint16_t base, bool fresh, bool keep);

// The rebuild's step: a saved running effect starts again as a fresh one of its kind, with its
// saved fields (a kind above 3 becomes off, a count above 180 and a tilt above 30 are clamped).
void RebuildParticles();

// Ends the effect at once: kind 0, geometry freed; the other fields stay.
void EndParticlesNow();

// The handlers and the particle code's links.
void InstallParticleCommands();

}  // namespace velmora
