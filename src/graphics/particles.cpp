// The particle effect: the per-frame step, the spawn routines and the drawing of both halves.
#include "graphics/particles.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>

#include "graphics/effects_tables.h"
#include "graphics/parts_links.h"
#include "graphics/parts_table.h"
#include "graphics/renderer_batch.h"
#include "graphics/renderer_draw.h"
#include "graphics/texture.h"

namespace velmora {

// Steps and draws one running effect of up to 180 particles. UpdateParticles walks the records
// once per frame, moving those in use and placing anew those that fell below the screen, or
// leaving them there while a drain runs. Movement and placement end in a write to the corner
// block, and drawing takes its positions from that block alone, so without the block neither step
// nor drawing does anything. The step also re-arms the two draw positions that DrawParticlesAtPart
// uses up in the same frame. Settings are read through GetParticleLinks, so the same code works on
// bound or private storage.
std::array<ParticleRecord, kParticleCount> ParticleArray{};
std::array<int16_t, kParticleCount> ParticleColumns{};

namespace {

constexpr int64_t kScreenWidth = 800;
constexpr int64_t kScreenHeight = 600;
constexpr int64_t kStreakWidth = 2;
constexpr int64_t kStreakHeight = 180;

// A function-local static is built on first use, so MakeLinks can run during static initialisation
// of another source file.
ParticleState& PrivateState() {
  static ParticleState state{};
  return state;
}

std::atomic<uint8_t>& PrivateRebuild() {
  static std::atomic<uint8_t> flag{0};
  return flag;
}

std::atomic<uint32_t>& ParticleSeed() {
  static std::atomic<uint32_t> seed{1};
  return seed;
}

// Clears the private record and flag as well as pointing at them, so a reset leaves nothing of an
// earlier effect there. The generator's seed and the corner block are not touched.
ParticleLinks MakeLinks() {
  PrivateState() = ParticleState{};
  PrivateRebuild() = 0;
  return ParticleLinks{&PrivateState(), &PrivateRebuild(), ParticleRandom};
}

std::unique_ptr<ParticleCorners[]>& Geometry() {
  static std::unique_ptr<ParticleCorners[]> block;
  return block;
}

ParticleState& State() { return *GetParticleLinks().State; }
// Gives 0 to m - 1; m must not be 0.
uint32_t Random(uint32_t m) { return GetParticleLinks().Random() % m; }
bool EffectsOn() { return *PartsLinks().EffectsOn != 0; }

// Sin100 of the slanted streaks' angle: five degrees less than the tilt, modulo 360.
int32_t SlantIntensity(uint16_t tilt) { return Sin100(tilt < 5 ? tilt + 355 : tilt - 5); }

// The lowest drift stage of kind 2 for the intensity (a stored intensity above 5 counts as 5).
uint32_t StageFloor(const ParticleState& s) {
  // Intensity 1 still allows stage 0, while 4 starts at stage 2 and 5 at stage 3. The clamp keeps
  // the index inside the table.
  static constexpr uint32_t kFloor[6] = {0, 0, 1, 1, 2, 3};
  return kFloor[std::min<uint16_t>(uint16_t{s.Intensity}, 5)];
}

// Rounds toward zero, so -3.9 becomes -3.
int64_t TruncToInt(double v) { return static_cast<int64_t>(std::trunc(v)); }

// The end of an effect: off, no drain, geometry freed; the other fields stay.
void EndEffect() {
  ParticleState& s = State();
  s.DrainRequest = 0;
  s.Kind = 0;
  FreeParticleGeometry();
}

// With effects on, the top lands between -788 and -189. As a streak is 180 high, its lower end is
// at -9 or above and it enters from outside the screen. With effects off nothing falls, so streaks
// are scattered over the visible area instead, moved sideways for the tilt.
void RespawnStreak(int i) {
  int64_t x = 4 * static_cast<int64_t>(ParticleColumns[static_cast<size_t>(i)]);
  int64_t y = static_cast<int64_t>(Random(600));
  if (EffectsOn()) {
    y -= 788;
  } else {
    y -= 90;
    x += TangentTable[ParticleTiltOf(State())] * kStreakHeight / 100;
  }
  SetStreakCorners(i, x, y);
}

// Reads the position back from the corners, not from the record. Each speed is truncated before it
// is added, so fractions are lost and never add up over frames. With effects off the corners are
// still rebuilt in place and follow a changed tilt.
void MoveStreak(int i) {
  ParticleCorners& c = ParticleGeometry()[i];
  const ParticleRecord& p = ParticleArray[static_cast<size_t>(i)];
  int64_t x = c.x[0];
  int64_t y = c.y[0];
  if (EffectsOn()) {
    x += TruncToInt(p.vx);
    y += TruncToInt(p.vy);
  }
  SetStreakCorners(i, x, y);
  if (c.x[1] < 0) {
    // Left at the left edge: back in from the right, one streak length higher.
    const int64_t w = c.x[1] - c.x[2];
    const int64_t h = c.y[2] - c.y[0];
    for (int k = 0; k < 4; ++k) {
      // Example with intensity 30: the slant is 54, so a top left of -5 gives a bottom left of -59
      // and w = 56. Adding 856 puts the bottom left at 797, just inside the right edge.
      c.x[k] += w + kScreenWidth;
      c.y[k] -= h;
    }
  }
}

// The size is a percentage of a 26-pixel cell: 50 gives 13 pixels, 21 gives 5.
int64_t BoxWidth(const ParticleRecord& p) { return static_cast<int64_t>(p.SizeW) * 26 / 100; }

// Wraps only the drawn corners; the record's x goes on, so a particle that keeps drifting shows
// once more from the other side and then leaves for good.
void MoveBox2(int i) {
  if (!EffectsOn()) return;
  ParticleRecord& p = ParticleArray[static_cast<size_t>(i)];
  // After stage 4 the cycle returns to the floor for the intensity, not to 0.
  if (++p.StageCounter >= p.StagePeriod) {
    ++p.Stage;
    p.StageCounter = 0;
    if (p.Stage > 4) p.Stage = StageFloor(State());
  }
  // Stage 0 applies the full sideways speed and stage 4 only 60 percent of it; the fall speed is
  // not scaled.
  const double drift = (10.0 - static_cast<double>(p.Stage)) * 10.0 / 100.0;
  p.x = static_cast<float>(p.x + drift * p.vx);
  p.y = static_cast<float>(static_cast<double>(p.y) + p.vy);
  SetParticleBoxCorners(i);
  ParticleCorners& c = ParticleGeometry()[i];
  const int64_t w = BoxWidth(p);
  if (c.x[0] + w < 0) {
    for (int64_t& x : c.x) x += w + kScreenWidth;
  } else if (c.x[0] > kScreenWidth) {
    for (int64_t& x : c.x) x -= w + kScreenWidth;
  }
}

void MoveBox3(int i) {
  if (!EffectsOn()) return;
  ParticleRecord& p = ParticleArray[static_cast<size_t>(i)];
  ++p.CellCounter;
  p.x = static_cast<float>(static_cast<double>(p.x) + p.vx);
  p.y = static_cast<float>(static_cast<double>(p.y) + p.vy);
  // The cell in Flag runs 0 to 5 and starts over, each shown for CellPeriod frames.
  if (p.CellCounter >= p.CellPeriod) {
    p.CellCounter = 0;
    if (++p.Flag >= 6) p.Flag = 0;
  }
  SetParticleBoxCorners(i);
  ParticleCorners& c = ParticleGeometry()[i];
  const int64_t w = BoxWidth(p);
  // Only the left edge needs a wrap, since SpawnCommon gives this kind a negative vx. As in
  // MoveBox2 the record's own x is not wrapped.
  if (c.x[0] + w < 0) {
    for (int k = 0; k < 4; ++k) {
      c.x[k] += w + kScreenWidth;
      c.y[k] -= 26;
    }
  }
}

// The spawn routines for kinds 2 and 3 fill only the record, so the corners must be set after
// them. RespawnStreak writes corners itself.
void Respawn(uint8_t kind, int i) {
  switch (kind) {
    case 1: RespawnStreak(i); break;
    case 2: SpawnParticle2(i); SetParticleBoxCorners(i); break;
    case 3: SpawnParticle3(i); SetParticleBoxCorners(i); break;
    default: break;
  }
}

void Move(uint8_t kind, int i) {
  switch (kind) {
    case 1: MoveStreak(i); break;
    case 2: MoveBox2(i); break;
    case 3: MoveBox3(i); break;
    default: break;
  }
}

// The shared part of both spawn routines: position (new form), speeds, size (new form).
// Returns true for the keep form.
bool SpawnCommon(int n, int kind, int& i) {
  ParticleState& s = State();
  i = n;
  bool keep = false;
  // Numbers from 180 up address particle n - 180 and keep its place only if an effect is already
  // on.
  if (n >= kParticleCount) {
    i = n - kParticleCount;
    keep = s.Kind != 0;
  }
  ParticleRecord& p = ParticleArray[static_cast<size_t>(i)];
  if (!keep) {
    p.x = static_cast<float>(Random(800));
    // Random heights run from -626 to -27, above the screen. The first six of each half are spaced
    // evenly instead: particles 0 to 5 at -26 to -526, and 90 to 95 at -76 to -576, halfway
    // between them.
    double y = static_cast<double>(Random(600)) - 626;
    if (i < 6) y = (6 - i) * 100 - 626;
    else if (i >= kParticleHalf && i < kParticleHalf + 6) y = 9550 - 100 * i - 626;
    // Undoes the offset, because particles that do not move must already be on the screen.
    if (!EffectsOn()) y += 626;
    p.y = static_cast<float>(y);
  }
  const double intensity = s.Intensity;
  double vx, vy;
  if (kind == 2) {
    // Higher intensity pushes further left. At 0 the speed lies between -0.5 and 0.5; at 5 it
    // would reach -2.5 and is held at -2.2.
    const float term = static_cast<float>(intensity * 2 / 5);
    vx = static_cast<float>(static_cast<double>(Random(1000)) / 1000 - 0.5 - term);
    if (vx < -2.2) vx = static_cast<float>(-2.2);
    vy = static_cast<float>(static_cast<double>(Random(1000)) / 1000 + 1.0);
  } else {
    const float term = static_cast<float>(intensity * 2 * 1.2 / 5);
    vx = static_cast<float>(-0.7 - static_cast<double>(Random(1000)) / 1000 - term);
    if (vx < -4.2) vx = static_cast<float>(-4.2);
    vy = static_cast<float>(static_cast<double>(Random(1000)) / 1000 + 1.5);
  }
  // The back half moves at two thirds of the front half's speed, and below it gets smaller sizes,
  // which makes it look further away.
  if (i < kParticleHalf) {
    vx = static_cast<float>(vx * 2 / 3);
    vy = static_cast<float>(vy * 2 / 3);
  }
  // A Speed of 80 leaves the fall unchanged; 140 turns 1.6 into 2.8.
  if (kind == 2) vy = static_cast<float>(s.Speed * vy / 80);
  p.vx = static_cast<float>(vx);
  p.vy = static_cast<float>(vy);
  if (!keep) {
    uint32_t size = kind == 2 ? Random(10) + 21 : Random(30) + 21;
    if (i >= kParticleHalf) size += 20;
    p.SizeW = size;
    p.SizeH = size;
  }
  return keep;
}

struct KindLook {
  int16_t srcX, srcY, width, height;
  uint8_t alpha;
};
// Indexed by kind - 1: source rectangle in the particle sheet, then alpha. For kind 3 the
// rectangle is the first of six cells stacked 26 pixels apart.
constexpr KindLook kLooks[3] = {{3, 0, 2, 180, 0x9F}, {29, 0, 26, 26, 0xBF}, {29, 32, 26, 26, 0xFF}};

void DrawHalf(int kind, int half) {
  const ParticleState& s = State();
  if (ParticleKindOf(s) != kind || !ParticleGeometry() || IsFrameSkipped()) return;
  const auto& pictures = GetPartsServices().pictures;
  if (!pictures) return;
  const std::shared_ptr<CTexture> texture = pictures->GetSlotTexture(kParticleSheetSlot);
  if (!texture || !texture->HasTexture()) return;
  const KindLook& look = kLooks[kind - 1];
  const auto tw = static_cast<float>(texture->GetActualWidth());
  const auto th = static_cast<float>(texture->GetActualHeight());
  // Packed as alpha, red, green, blue from the highest byte down.
  const uint32_t colour = (static_cast<uint32_t>(look.alpha) << 24) | (static_cast<uint32_t>(s.Color[0]) << 16) |
                          (static_cast<uint32_t>(s.Color[1]) << 8) | s.Color[2];
  Quad q{};
  SetQuadUV(q, look.srcX, look.srcY, look.width, look.height, tw, th);
  const int first = half == 0 ? 0 : kParticleHalf;
  // Each half uses the start of its own range: a count of 120 draws 0 to 59 and 90 to 149.
  const int end = first + ParticleCountOf(s) / 2;
  const ParticleCorners* geometry = ParticleGeometry();
  for (int i = first; i < end; ++i) {
    const ParticleCorners& c = geometry[i];
    // A slanted streak needs all four corners, while an upright box is fully given by its top left
    // and bottom right.
    if (kind == 1) {
      SetQuadCorners(q, c.x, c.y);
    } else {
      SetQuadRect(q, static_cast<float>(c.x[0]), static_cast<float>(c.y[0]), static_cast<float>(c.x[3]),
                  static_cast<float>(c.y[3]));
    }
    if (kind == 3) {
      // Capped so that a larger Flag cannot read past the sixth cell.
      const uint32_t cell = std::min<uint32_t>(ParticleArray[static_cast<size_t>(i)].Flag, 5);
      SetQuadUV(q, look.srcX, static_cast<float>(look.srcY + 26 * cell), look.width, look.height, tw, th);
    }
    SetQuadColour(q, colour);
    AddSpriteQuad(q, texture);
  }
  // Advances once per drawn half, not per particle, and not at all when the function returned
  // early.
  ++DepthCounter;
}

}  // namespace

// A linear congruential step modulo 2^32 that returns bits 16 to 30. From seed 1 the state becomes
// 2745024 and the result is 41.
uint32_t ParticleRandom() {
  std::atomic<uint32_t>& seed = ParticleSeed();
  const uint32_t next = seed.load(std::memory_order_relaxed) * 214013u + 2531011u;
  seed.store(next, std::memory_order_relaxed);
  return (next >> 16) & 0x7FFF;
}
void ResetParticleRandom(uint32_t seed) { ParticleSeed().store(seed, std::memory_order_relaxed); }

ParticleLinks& GetParticleLinks() {
  static ParticleLinks links = MakeLinks();
  return links;
}

// Assigns in place, so references to the links stay valid but bound pointers are dropped.
void ResetParticleLinks() { GetParticleLinks() = MakeLinks(); }

ParticleCorners* ParticleGeometry() { return Geometry().get(); }

// On failure the old block is gone too. Either way, pointers taken from ParticleGeometry earlier
// are stale.
bool AllocParticleGeometry() {
  Geometry().reset(new (std::nothrow) ParticleCorners[kParticleCount]());
  return Geometry() != nullptr;
}

void FreeParticleGeometry() { Geometry().reset(); }

void ClearParticleGeometry() {
  if (ParticleCorners* g = ParticleGeometry()) std::fill(g, g + kParticleCount, ParticleCorners{});
}

uint8_t ParticleKindOf(const ParticleState& s) { return s.Kind <= kParticleKinds ? s.Kind : 0; }
uint16_t ParticleCountOf(const ParticleState& s) {
  // The braces make a copy because std::min takes references, which must not bind to a misaligned
  // field of the packed record.
  return std::min<uint16_t>(uint16_t{s.Count}, static_cast<uint16_t>(kParticleCount));
}
// Keeps the TangentTable index at 30 or below.
uint16_t ParticleTiltOf(const ParticleState& s) { return std::min<uint16_t>(uint16_t{s.Speed}, kParticleMaxTilt); }
bool DrainGivesWayTo(const ParticleState& s, uint8_t kind) {
  const uint8_t running = ParticleKindOf(s);
  return running != 0 && running != kind && s.DrainRequest != 0;
}
bool EndDrainAtRead(ParticleState& s) {
  // Tests the stored kind directly, so a draining record with an unknown kind is cleared as well.
  if (s.Kind == 0 || s.DrainRequest == 0) return false;
  s.Kind = 0;
  s.DrainRequest = 0;
  return true;
}
void EndLiveDrainAtRead() {
  if (EndDrainAtRead(State())) FreeParticleGeometry();
}

void SetStreakCorners(int i, int64_t x, int64_t y) {
  if (i < 0 || i >= kParticleCount || !ParticleGeometry()) return;
  const ParticleState& s = State();
  // The value is the sideways lean in percent of the height: 50 moves the bottom corners 90 pixels
  // left of the top.
  const int32_t intensity =
      ParticleArray[static_cast<size_t>(i)].Flag != 0 ? SlantIntensity(ParticleTiltOf(s)) : s.Intensity;
  // d is not rounded: each bottom corner is truncated on its own.
  const double d = static_cast<double>(intensity) * kStreakHeight / 100;
  ParticleCorners& c = ParticleGeometry()[i];
  c.x[0] = x;
  c.x[1] = x + kStreakWidth;
  c.x[2] = TruncToInt(static_cast<double>(x) - d);
  c.x[3] = TruncToInt(static_cast<double>(x + kStreakWidth) - d);
  c.y[0] = c.y[1] = y;
  c.y[2] = c.y[3] = y + kStreakHeight;
}

void SetParticleBoxCorners(int i) {
  if (i < 0 || i >= kParticleCount || !ParticleGeometry()) return;
  const ParticleRecord& p = ParticleArray[static_cast<size_t>(i)];
  const int64_t x = TruncToInt(p.x);
  const int64_t y = TruncToInt(p.y);
  const int64_t w = BoxWidth(p);
  const int64_t h = static_cast<int64_t>(p.SizeH) * 28 / 100;
  ParticleCorners& c = ParticleGeometry()[i];
  c.x[0] = c.x[2] = x;
  c.x[1] = c.x[3] = x + w;
  c.y[0] = c.y[1] = y;
  c.y[2] = c.y[3] = y + h;
}

void SpawnParticle2(int n) {
  if (n < 0 || n >= 2 * kParticleCount) return;
  int i = 0;
  const bool keep = SpawnCommon(n, 2, i);
  ParticleRecord& p = ParticleArray[static_cast<size_t>(i)];
  p.Flag = p.CellPeriod = p.CellCounter = 0;
  if (!keep) {
    p.Stage = Random(5);
    p.StagePeriod = Random(20) + 20;
    // A random starting point keeps the particles from changing stage in the same frame.
    p.StageCounter = Random(p.StagePeriod);
  }
  const ParticleState& s = State();
  // Applied in the keep form too, so a running particle follows a raised intensity at once.
  p.Stage = std::max(p.Stage, StageFloor(s));
  uint32_t period = 0;
  switch (s.Speed) {
    case 95: period = 24; break;
    case 110: period = 28; break;
    case 125: period = 32; break;
    case 140: period = 36; break;
    default: break;
  }
  // The speed sets only a lower limit: at 110 a period of 23 becomes 28 and one of 35 stays. Other
  // speeds leave it alone.
  p.StagePeriod = std::max(p.StagePeriod, period);
}

void SpawnParticle3(int n) {
  if (n < 0 || n >= 2 * kParticleCount) return;
  int i = 0;
  // The keep result is ignored: the animation cell and its timing are drawn anew in both forms.
  SpawnCommon(n, 3, i);
  ParticleRecord& p = ParticleArray[static_cast<size_t>(i)];
  p.Flag = Random(6);
  p.CellPeriod = Random(5) + 8;
  p.CellCounter = Random(p.CellPeriod);
}

void UpdateParticles() {
  ParticleState& s = State();
  const uint8_t kind = ParticleKindOf(s);
  if (kind == 0 || GetParticleLinks().SceneRebuildRequest->load() != 0 || !ParticleGeometry()) return;
  // Re-arms both halves for this frame's drawing, which overwrites these fields with
  // kParticleDrawn.
  s.BackPart = kBackParticlePart;
  s.FrontPart = kFrontParticlePart;
  const int half = ParticleCountOf(s) / 2;
  // The particles that can be counted below the screen: an odd or oversized stored count would
  // otherwise never be reached and a drain would never end.
  const int active_count = 2 * half;
  int drained = 0;
  for (int i = 0; i < kParticleCount; ++i) {
    const bool active = i < half || (i >= kParticleHalf && i < kParticleHalf + half);
    if (!active) {
      // Particles not in use are placed anew every frame, so one that comes into use when Count
      // grows starts from a fresh place.
      Respawn(kind, i);
      continue;
    }
    if (ParticleGeometry()[i].y[0] >= kScreenHeight) {
      if (s.DrainRequest == 0) {
        Respawn(kind, i);
        continue;
      }
      // Counted from zero each frame. Particles already below stay there and are counted again, so
      // the drain ends in the frame that finds them all below. With effects off the rest would
      // never move, so one is enough.
      ++drained;
      if (drained >= active_count || !EffectsOn()) {
        EndEffect();
        // The corner block has just been freed, so the loop must not go on.
        return;
      }
      continue;  // stays below the screen
    }
    Move(kind, i);
  }
  // With no particle in use a drain has nothing to wait for.
  if (s.DrainRequest != 0 && active_count == 0) EndEffect();
}

bool ParticlesRunning() { return ParticleKindOf(State()) != 0; }

void DrawParticlesAtPart(int index) {
  ParticleState& s = State();
  if (ParticleKindOf(s) == 0) return;
  const auto draw = [&](int half) {
    switch (ParticleKindOf(s)) {
      case 1: DrawParticles1(half); break;
      case 2: DrawParticles2(half); break;
      case 3: DrawParticles3(half); break;
      default: break;
    }
  };
  if (index == s.BackPart) {
    draw(0);
    // Matches no part index, so a second pass over the same part in this frame adds nothing.
    s.BackPart = kParticleDrawn;
  }
  if (index == s.FrontPart) {
    draw(1);
    s.FrontPart = kParticleDrawn;
  }
}

void DrawParticles1(int half) { DrawHalf(1, half); }
void DrawParticles2(int half) { DrawHalf(2, half); }
void DrawParticles3(int half) { DrawHalf(3, half); }

}  // namespace velmora
