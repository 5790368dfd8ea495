// The particle effect: up to 180 streaks or sprites from the particle sheet in visual slot 16,
// moved, wrapped, respawned and drained once a frame and drawn in two halves (0-89 behind the
// characters at part 1768, 90-179 in front of them at 1754). The settings are the saved
// ParticleState record; the particles and their corners live in memory only.
#pragma once
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace velmora {

constexpr int kParticleCount = 180;
constexpr int kParticleHalf = 90;
constexpr int kParticleSheetSlot = 16;
constexpr uint16_t kParticleDrawn = 0xFFFF;  // a draw position already met in this frame
constexpr uint8_t kParticleKinds = 3;
constexpr uint16_t kParticleMaxTilt = 30;

// Stored inside VmStateBlock at 0xb19 (16 bytes, little-endian, alignment 1). A loaded record is
// untrusted: a kind above 3 counts as off, a count above 180 as 180 and a tilt above 30 as 30.
#pragma pack(push, 1)
struct ParticleState {
  uint8_t Kind;          // 0 off, 1-3 the running effect
  uint8_t DrainRequest;  // 1: no more respawns; the effect ends when the last particle has left
  uint8_t Reserved02;
  uint16_t Count;        // particles in use, even, at most 180
  uint16_t BackPart;     // part index that draws particles 0-89 (1768), 0xFFFF once drawn
  uint16_t FrontPart;    // part index that draws particles 90-179 (1754), 0xFFFF once drawn
  uint16_t Speed;        // kind 1: tilt in degrees; kind 2: speed value of the level table
  uint16_t Intensity;    // kind 1: Sin100 of the tilt; kinds 2 and 3: 0-5
  uint8_t Color[3];      // red, green, blue
};
#pragma pack(pop)
static_assert(sizeof(ParticleState) == 16 && alignof(ParticleState) == 1);
static_assert(offsetof(ParticleState, Kind) == 0x0);
static_assert(offsetof(ParticleState, DrainRequest) == 0x1);
static_assert(offsetof(ParticleState, Reserved02) == 0x2);
static_assert(offsetof(ParticleState, Count) == 0x3);
static_assert(offsetof(ParticleState, BackPart) == 0x5);
static_assert(offsetof(ParticleState, FrontPart) == 0x7);
static_assert(offsetof(ParticleState, Speed) == 0x9);
static_assert(offsetof(ParticleState, Intensity) == 0xb);
static_assert(offsetof(ParticleState, Color) == 0xd);

// One particle (48 bytes). Kind 1 keeps its position in the corners after the start.
struct ParticleRecord {
  float x;
  float y;
  float vx;  // pixels per frame
  float vy;
  uint32_t SizeW;
  uint32_t SizeH;
  uint32_t Flag;         // kind 1: slant flag; kind 3: animation cell 0-5
  uint32_t CellPeriod;   // kind 3: frames per cell (8-12)
  uint32_t CellCounter;  // kind 3
  uint32_t Stage;        // kind 2: drift stage 0-4
  uint32_t StagePeriod;  // kind 2: frames per stage
  uint32_t StageCounter; // kind 2
};
static_assert(sizeof(ParticleRecord) == 48);

// The corners of one particle: top left, top right, bottom left, bottom right.
struct ParticleCorners {
  int64_t x[4];
  int64_t y[4];
};
static_assert(sizeof(ParticleCorners) == 64);

extern std::array<ParticleRecord, kParticleCount> ParticleArray;
// The start column of each kind-1 streak (x = 4 x column), -1 for free.
extern std::array<int16_t, kParticleCount> ParticleColumns;

// What the particle code reads outside graphics: the live record, the rebuild request and the
// generator the particles draw their places from (0-32767). The particle commands bind the
// first two; until then they point at private storage.
struct ParticleLinks {
  ParticleState* State;
  const std::atomic<uint8_t>* SceneRebuildRequest;
  uint32_t (*Random)();
};
ParticleLinks& GetParticleLinks();
void ResetParticleLinks();
// The particles' own generator, never the script's: what `random` gives must not hang on how
// many frames drew particles before it, or a save, a rewind or a replay would draw otherwise
// than live play did. Frames draw from it on the main thread only.
uint32_t ParticleRandom();
void ResetParticleRandom(uint32_t seed = 1);

// ParticleGeometry: one zeroed heap block of 180 corner records while an effect runs, else
// empty. Allocate replaces an existing block by a zeroed one; false when memory ran out.
ParticleCorners* ParticleGeometry();
bool AllocParticleGeometry();
void FreeParticleGeometry();
// Zeroes the block when one exists.
void ClearParticleGeometry();

// The per-frame step (drawn and skipped frames alike) and the draw hook of the part passes.
void UpdateParticles();
void DrawParticlesAtPart(int index);
// A particle effect of a known kind is on.
bool ParticlesRunning();
// One half (0 back, 1 front) of kind 1, 2 or 3 into the sprite batch.
void DrawParticles1(int half);
void DrawParticles2(int half);
void DrawParticles3(int half);
// n 0-179 places particle n anew; n + 180 keeps a running particle's position, size and stage
// timing and gives it new speeds (for a fresh effect it places it anew).
void SpawnParticle2(int n);
void SpawnParticle3(int n);

// The corner rules: a kind-1 streak with its top left at (x, y), and the box of a kind-2 or
// kind-3 particle from its record (no wrap).
void SetStreakCorners(int i, int64_t x, int64_t y);
void SetParticleBoxCorners(int i);

// The kind as the code uses it (a stored kind above 3 is off), the count clamped to 180, the
// tilt clamped to 30.
uint8_t ParticleKindOf(const ParticleState& s);
uint16_t ParticleCountOf(const ParticleState& s);
uint16_t ParticleTiltOf(const ParticleState& s);
// Whether a start of `kind` finds a draining effect of another kind, which then gives way at once:
// the drain would end when its last particle has left the screen, at a time that hangs on the
// particles' random places, and what a start does must not.
bool DrainGivesWayTo(const ParticleState& s, uint8_t kind);
// A drain lasts at the longest until the player reads on: whatever particles are still on the
// screen when a message's or a click's wait is over go with it. How long a drain runs hangs on
// the particles' random places, and what a save, a rewind or a skip rebuilds must not.
// EndDrainAtRead ends a draining record (true when it did); EndLiveDrainAtRead does so for the
// live record and frees the particles.
bool EndDrainAtRead(ParticleState& s);
void EndLiveDrainAtRead();

}  // namespace velmora
