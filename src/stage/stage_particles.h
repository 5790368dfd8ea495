// The particle commands: start or retune one of the three particle kinds, stop it at once or let
// its particles leave the screen first (optionally waiting), and the restart of a saved effect by
// the stage rebuild. The particles themselves move and draw in graphics/particles.
//
// Binding at start-up (main thread): InstallParticleCommands() puts the six handlers into the
// opcode table and points the particle code at VmState's record, SceneRebuildRequest and the
// script's random generator. ResetScriptState's FreeParticleGeometry hook is FreeParticleGeometry
// (graphics/particles.h); the stage rebuild calls RebuildParticles.
#pragma once
#include <cstddef>
#include <cstdint>

#include "script/operands.h"

namespace velmora {

struct ParticleState;

void OpParticle1Start();  // 66
void OpParticle2Start();  // 67
void OpParticle3Start();  // 68
void OpParticle1Stop();   // 74
void OpParticle2Stop();   // 75
void OpParticle3Stop();   // 76

// The operands of particle1_start, particle2_start and particle3_start: [level [second [red
// [green [blue]]]]]. A level above 9 is 9 (absent: the kind's default); the second is kind 1's
// tilt and the intensity of kinds 2 and 3; a colour value left out is white.
constexpr size_t kParticleLevelAbsent = 10;
struct ParticleStartOperands {
  size_t Level = kParticleLevelAbsent;
  uint16_t Second = 0;
  uint8_t Colour[3] = {255, 255, 255};
  bool Ok = false;
};
ParticleStartOperands ReadParticleStart(ScriptCursor& c);

// The particles behind a record: the geometry and the particle array in live play; the look-ahead
// has none and passes no stage.
class IParticleStage {
 public:
  virtual ~IParticleStage() = default;
  // A draining effect of another kind gave way: its particles go.
  virtual void Ended() = 0;
  // A fresh effect of `kind` needs its particles; false when they cannot be had.
  virtual bool Prepare(uint8_t kind) = 0;
  // The particles of `kind` set up from the record's new fields; its kind still says what ran
  // before (0 for a fresh effect), which the spawn routines read.
  virtual void SetUp(ParticleState& s, uint8_t kind, uint16_t base, bool fresh) = 0;
};

// What a start of `kind` writes into the record: a draining effect of another kind gives way, a
// running one of another kind keeps running (nothing changes); else the drain request ends and
// count, speed, intensity, parts and colour are the level's and the operands', and the kind is set.
void StartParticleRecord(ParticleState& s, uint8_t kind, const ParticleStartOperands& o, IParticleStage* stage);

// particle*_stop [mode]: 0 ends the effect at once; 1 lets its particles leave while the story
// goes on; 2 waits for them (an input cuts the wait short) and 3 waits for them; a mode above 3
// does nothing. With effects off every stop ends at once.
struct ParticleStopOperands {
  uint16_t Mode = 0;
  bool Ok = false;
};
ParticleStopOperands ReadParticleStop(ScriptCursor& c);
enum class ParticleStopAction { None, EndNow, Drain, DrainAndWait };
// The record's side of a stop of `kind`: EndNow leaves the kind 0, the drains set the request.
ParticleStopAction StopParticleRecord(ParticleState& s, uint8_t kind, uint16_t mode, bool effects_on);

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
