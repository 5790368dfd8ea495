// The particle effect on the recording device: active halves, spawns and the order of their
// random draws, kind-1 wraps, drains, kind-2 stages, skipped frames, stored records out of range
// and the two draw positions in the part passes.
#include "graphics/particles.h"

#include <cmath>

#include "graphics/effects_tables.h"
#include "graphics/parts_harness.h"

namespace velmora {
namespace {

using test::DrawnQuad;
using test::PartsHarness;

// A generator whose k-th value (from 0) is 1001 k + 3, so each draw's place in the order shows in
// the value it gives.
uint32_t g_draws = 0;
uint32_t CountingRandom() { return (1001 * g_draws++ + 3) & 0x7FFF; }

// The script's generator from seed 1, for runs that only need plausible values.
uint32_t g_seed = 1;
uint32_t SeededRandom() {
  g_seed = g_seed * 214013u + 2531011u;
  return (g_seed >> 16) & 0x7FFF;
}

class ParticlesTest : public PartsHarness {
 public:
  void SetUp() override {
    PartsHarness::SetUp();
    ResetParticleLinks();
    FreeParticleGeometry();
    ParticleArray = {};
    ParticleColumns.fill(-1);
    g_seed = 1;
    g_draws = 0;
    GetParticleLinks().Random = SeededRandom;
    sheet = pictures->Put(kParticleSheetSlot, 64, 256);
  }
  void TearDown() override {
    FreeParticleGeometry();
    ResetParticleLinks();
    PartsHarness::TearDown();
  }
  // The real particle methods of the stage hooks.
  void Install() override {
    InstallPartsServices(PartsServices{frame, input, pictures, std::make_shared<IStageFrameHooks>(), glyphs});
  }

  static ParticleState& S() { return *GetParticleLinks().State; }
  static ParticleCorners& G(int i) { return ParticleGeometry()[i]; }

  // A running kind-2 or kind-3 effect placed by the spawn routines, as the start command does.
  void StartBoxes(uint8_t kind, uint16_t count, uint16_t intensity = 0, uint16_t speed = 80) {
    ASSERT_TRUE(AllocParticleGeometry());
    S() = ParticleState{};
    S().Count = count;
    S().Intensity = intensity;
    S().Speed = speed;
    S().Color[0] = S().Color[1] = S().Color[2] = 255;
    for (int i = 0; i < kParticleCount; ++i) {
      if (kind == 2) SpawnParticle2(i + kParticleCount);
      else SpawnParticle3(i + kParticleCount);
      SetParticleBoxCorners(i);
    }
    S().Kind = kind;
  }
  // A running kind-1 effect: streak i at column i, falling at (vx, vy).
  void StartStreaks(uint16_t count, float vx, float vy, uint16_t tilt = 0) {
    ASSERT_TRUE(AllocParticleGeometry());
    S() = ParticleState{};
    S().Count = count;
    S().Speed = tilt;
    S().Intensity = static_cast<uint16_t>(Sin100(tilt));
    for (int i = 0; i < kParticleCount; ++i) {
      ParticleColumns[static_cast<size_t>(i)] = static_cast<int16_t>(i);
      ParticleRecord& p = ParticleArray[static_cast<size_t>(i)];
      p.vx = vx;
      p.vy = vy;
      p.Flag = i % 6 == 0 ? 1 : 0;
      SetStreakCorners(i, 4 * i, 0);
    }
    S().Kind = 1;
  }
  std::vector<DrawnQuad> SheetQuads(const std::vector<DrawnQuad>& quads) const {
    return WithTexture(quads, pictures->TextureId(kParticleSheetSlot));
  }

  std::shared_ptr<CTexture> sheet;
};

TEST_F(ParticlesTest, OnlyTheFirstCountHalvesOfEachHalfMoveAndDraw) {
  StartBoxes(2, 30);
  std::array<ParticleRecord, kParticleCount> before = ParticleArray;
  const std::vector<DrawnQuad> quads = SheetQuads(Frame());
  ASSERT_EQ(quads.size(), 30u);
  for (int i = 0; i < kParticleCount; ++i) {
    const bool active = i < 15 || (i >= 90 && i < 105);
    const ParticleRecord& was = before[static_cast<size_t>(i)];
    const ParticleRecord& now = ParticleArray[static_cast<size_t>(i)];
    if (active) {
      // Moved by its own speeds and kept its size.
      EXPECT_FLOAT_EQ(now.y, static_cast<float>(static_cast<double>(was.y) + was.vy)) << i;
      EXPECT_EQ(now.SizeW, was.SizeW) << i;
    } else {
      // Placed anew: a fresh size draw and position (the same record again would be a miss).
      EXPECT_TRUE(now.x != was.x || now.y != was.y || now.SizeW != was.SizeW) << i;
    }
  }
  // Back half first (drawn at 1768), then the front half (at 1754); each quad is its box.
  for (int k = 0; k < 30; ++k) {
    const int i = k < 15 ? k : 90 + (k - 15);
    EXPECT_FLOAT_EQ(quads[static_cast<size_t>(k)].v[0].x, static_cast<float>(G(i).x[0]) - 0.5f) << i;
    EXPECT_FLOAT_EQ(quads[static_cast<size_t>(k)].v[3].y, static_cast<float>(G(i).y[3]) - 0.5f) << i;
    EXPECT_EQ(quads[static_cast<size_t>(k)].Alpha(), 0xBF);
  }
  EXPECT_EQ(uint16_t{S().BackPart}, kParticleDrawn);
  EXPECT_EQ(uint16_t{S().FrontPart}, kParticleDrawn);
}

TEST_F(ParticlesTest, SpawnDrawsItsRandomNumbersInTheFixedOrder) {
  ASSERT_TRUE(AllocParticleGeometry());
  S() = ParticleState{};
  S().Intensity = 0;
  S().Speed = 80;
  GetParticleLinks().Random = CountingRandom;
  // Draw k gives 1001 k + 3: x, y, vx, vy, size, stage, period, counter.
  SpawnParticle2(100);
  const ParticleRecord& p = ParticleArray[100];
  EXPECT_EQ(p.x, static_cast<float>(3 % 800));
  EXPECT_EQ(p.y, static_cast<float>(1004 % 600 - 626));
  EXPECT_FLOAT_EQ(p.vx, static_cast<float>(2005 % 1000 / 1000.0 - 0.5));
  EXPECT_FLOAT_EQ(p.vy, static_cast<float>(80 * static_cast<double>(static_cast<float>(3006 % 1000 / 1000.0 + 1.0)) / 80));
  EXPECT_EQ(p.SizeW, 4007u % 10 + 21 + 20);  // front half
  EXPECT_EQ(p.SizeH, p.SizeW);
  EXPECT_EQ(p.Stage, 5008u % 5);
  EXPECT_EQ(p.StagePeriod, 6009u % 20 + 20);
  EXPECT_EQ(p.StageCounter, 7010u % p.StagePeriod);
  EXPECT_EQ(g_draws, 8u);

  // Kind 3 in the back half: x, y, vx, vy, size, cell, period, counter; speeds at two thirds.
  g_draws = 0;
  SpawnParticle3(7);
  const ParticleRecord& q = ParticleArray[7];
  const float vx3 = static_cast<float>(-0.7 - 2005 % 1000 / 1000.0);
  EXPECT_FLOAT_EQ(q.vx, static_cast<float>(static_cast<double>(vx3) * 2 / 3));
  EXPECT_EQ(q.SizeW, 4007u % 30 + 21);
  EXPECT_EQ(q.Flag, 5008u % 6);
  EXPECT_EQ(q.CellPeriod, 6009u % 5 + 8);
  EXPECT_EQ(q.CellCounter, 7010u % q.CellPeriod);
  EXPECT_EQ(g_draws, 8u);

  // The first six of each half start staggered above the screen (the y draw still happens).
  g_draws = 0;
  SpawnParticle2(2);
  EXPECT_EQ(ParticleArray[2].y, static_cast<float>(4 * 100 - 626));
  g_draws = 0;
  SpawnParticle2(93);
  EXPECT_EQ(ParticleArray[93].y, static_cast<float>(9550 - 9300 - 626));
  EXPECT_EQ(g_draws, 8u);

  // The keep form of a running effect: new speeds only, from the first two draws.
  S().Kind = 2;
  const ParticleRecord kept = ParticleArray[100];
  g_draws = 0;
  SpawnParticle2(100 + kParticleCount);
  EXPECT_EQ(ParticleArray[100].x, kept.x);
  EXPECT_EQ(ParticleArray[100].SizeW, kept.SizeW);
  EXPECT_EQ(ParticleArray[100].StagePeriod, kept.StagePeriod);
  EXPECT_EQ(g_draws, 2u);
}

TEST_F(ParticlesTest, SpeedsAreFlooredAndStagesRaisedByIntensityAndSpeed) {
  struct Case {
    uint16_t intensity, speed;
    uint32_t min_stage, min_period;
  } cases[] = {{0, 100, 0, 20}, {2, 95, 1, 24}, {3, 110, 1, 28}, {4, 125, 2, 32}, {5, 140, 3, 36}, {9, 100, 3, 20}};
  for (const auto& c : cases) {
    StartBoxes(2, 180, c.intensity, c.speed);
    for (int i = 0; i < kParticleCount; ++i) {
      const ParticleRecord& p = ParticleArray[static_cast<size_t>(i)];
      EXPECT_GE(p.Stage, c.min_stage) << c.intensity;
      EXPECT_LE(p.Stage, 4u);
      EXPECT_GE(p.StagePeriod, c.min_period) << c.speed;
      EXPECT_LE(p.StagePeriod, 39u);
      EXPECT_GE(p.vx, i < 90 ? -2.2f * 2 / 3 - 1e-5f : -2.2f - 1e-6f) << i;
    }
  }
}

TEST_F(ParticlesTest, IntensityFiveCyclesTheDriftStagesThreeAndFour) {
  StartBoxes(2, 2, 5, 100);
  ParticleRecord& p = ParticleArray[0];
  p.y = -5000;  // stays on its way down for the whole run
  std::vector<uint32_t> stages;
  for (int f = 0; f < 400; ++f) {
    UpdateParticles();
    if (stages.empty() || stages.back() != p.Stage) stages.push_back(p.Stage);
  }
  ASSERT_GE(stages.size(), 6u);
  for (size_t k = 1; k < stages.size(); ++k) {
    EXPECT_TRUE(stages[k] == 3 || stages[k] == 4) << k;
    EXPECT_NE(stages[k], stages[k - 1]);
  }
}

TEST_F(ParticlesTest, AStreakLeavingAtTheLeftComesBackFromTheRightOneLengthHigher) {
  StartStreaks(14, -57.0f, 57.0f, 30);
  // Streak 1 (not slanted) with its top right corner about to pass x = 0; streak 6 (slanted)
  // well inside the screen.
  SetStreakCorners(1, 20, 100);
  SetStreakCorners(6, 400, 0);
  UpdateParticles();
  // Streak 1 moved to (-37, 157); x1 = -35 < 0: right by (x1 - x2) + 800 and up by 180.
  const double d = Sin100(30) * 180 / 100.0;
  const int64_t x = -37, y = 157;
  const auto x2 = static_cast<int64_t>(std::trunc(static_cast<double>(x) - d));
  const int64_t w = (x + 2) - x2;
  EXPECT_EQ(G(1).x[0], x + w + 800);
  EXPECT_EQ(G(1).x[1], x + 2 + w + 800);
  EXPECT_EQ(G(1).x[2], x2 + w + 800);
  EXPECT_EQ(G(1).y[0], y - 180);
  EXPECT_EQ(G(1).y[2], y);
  // The slanted streak leans by the angle five degrees less; each bottom corner truncated alone.
  const double d6 = Sin100(25) * 180 / 100.0;
  EXPECT_EQ(G(6).x[0], 343);
  EXPECT_EQ(G(6).y[0], 57);
  EXPECT_EQ(G(6).x[2], static_cast<int64_t>(std::trunc(343 - d6)));
  EXPECT_EQ(G(6).x[3], static_cast<int64_t>(std::trunc(345 - d6)));
  EXPECT_EQ(G(6).y[3], 57 + 180);
}

TEST_F(ParticlesTest, ADrainEndsInTheFrameTheLastActiveParticleIsBelowTheScreen) {
  StartStreaks(4, 0.0f, 100.0f);
  S().DrainRequest = 1;
  // Active: 0, 1, 90, 91. Three are already below the screen; 91 reaches it in frame 3.
  SetStreakCorners(0, 0, 650);
  SetStreakCorners(1, 4, 700);
  SetStreakCorners(90, 360, 600);
  SetStreakCorners(91, 364, 310);
  UpdateParticles();
  UpdateParticles();
  EXPECT_EQ(S().Kind, 1);
  EXPECT_EQ(G(0).y[0], 650);  // left where it was, not respawned
  EXPECT_EQ(G(91).y[0], 510);
  // Frame 3: 91 moves to 610, which is counted in frame 4; 92-179 of that frame stay untouched.
  UpdateParticles();
  EXPECT_EQ(S().Kind, 1);
  const uint32_t seed_before = g_seed;
  S().Color[0] = 7;
  UpdateParticles();
  EXPECT_EQ(S().Kind, 0);
  EXPECT_EQ(S().DrainRequest, 0);
  EXPECT_EQ(ParticleGeometry(), nullptr);
  EXPECT_EQ(S().Color[0], 7);  // the other fields survive
  EXPECT_EQ(uint16_t{S().Count}, 4);
  // Particles 2-89 (inactive) were respawned before the end, 92-179 were not: 88 draws.
  uint32_t s = seed_before;
  for (int k = 0; k < 88; ++k) s = s * 214013u + 2531011u;
  EXPECT_EQ(g_seed, s);
}

TEST_F(ParticlesTest, WithEffectsOffADrainEndsAtOnceAndNothingMoves) {
  StartBoxes(3, 180);
  effectsOn = 0;
  const ParticleCorners before = G(0);
  UpdateParticles();
  EXPECT_EQ(G(0).x[0], before.x[0]);
  EXPECT_EQ(G(0).y[0], before.y[0]);
  // Placed anew with effects off: on the screen.
  FreeParticleGeometry();
  StartBoxes(2, 180);
  for (int i = 6; i < 90; ++i) {
    EXPECT_GE(G(i).y[0], 0) << i;
    EXPECT_LT(G(i).y[0], 600) << i;
  }
  S().DrainRequest = 1;
  G(3).y[0] = 600;
  UpdateParticles();
  EXPECT_EQ(S().Kind, 0);
  EXPECT_EQ(ParticleGeometry(), nullptr);
}

TEST_F(ParticlesTest, ASkippedFrameMovesTheParticlesButAddsNothingToTheBatch) {
  StartBoxes(3, 60);
  const float y = ParticleArray[0].y;
  skipDraw = 1;
  const std::vector<DrawnQuad> quads = Frame();
  EXPECT_TRUE(quads.empty());
  EXPECT_EQ(TheSpriteBatch.vertexCount, 0);
  EXPECT_NE(ParticleArray[0].y, y);
  skipDraw = 0;
  const std::vector<DrawnQuad> drawn = SheetQuads(Frame());
  ASSERT_EQ(drawn.size(), 60u);
  // Kind 3 picks its cell's row of the sheet: v of the top edge is (32 + 26 cell) / 256.
  const uint32_t cell = ParticleArray[0].Flag;
  EXPECT_FLOAT_EQ(drawn[0].v[0].v, static_cast<float>(32 + 26 * cell) / 256.0f);
  EXPECT_EQ(drawn[0].Alpha(), 0xFF);
}

TEST_F(ParticlesTest, BothHalvesDrawOncePerFrameAtTheirPartsAroundTheCharacters) {
  StartBoxes(2, 4);
  pictures->Put(1, 200, 200);
  pictures->Put(3, 800, 600);
  pictures->Put(5, 800, 600);
  Picture(BackgroundPart, 3);
  Picture(kCharaSlot1First + 3, 1, 200, 200);
  Picture(OverlayPicturePart, 5);
  const std::vector<DrawnQuad> quads = Frame();
  std::vector<uint64_t> order;
  for (const DrawnQuad& q : quads)
    if (order.empty() || order.back() != q.textureId) order.push_back(q.textureId);
  const uint64_t sheet_id = pictures->TextureId(kParticleSheetSlot);
  EXPECT_EQ(order, (std::vector<uint64_t>{pictures->TextureId(3), sheet_id, pictures->TextureId(1), sheet_id,
                                          pictures->TextureId(5)}));
  // A repaint does not re-arm the positions and so draws no particles.
  device->ClearRecord();
  RedrawFrame();
  EXPECT_TRUE(SheetQuads(Quads()).empty());
  // While a rebuild is requested nothing moves and nothing is drawn.
  std::atomic<uint8_t> rebuild{1};
  GetParticleLinks().SceneRebuildRequest = &rebuild;
  const float y = ParticleArray[0].y;
  EXPECT_TRUE(SheetQuads(Frame()).empty());
  EXPECT_EQ(ParticleArray[0].y, y);
}

TEST_F(ParticlesTest, StoredRecordsOutOfRangeAreClampedOrOff) {
  // A count above 180 uses all 180; a drain still ends when all of them are below.
  StartBoxes(2, 500);
  EXPECT_EQ(SheetQuads(Frame()).size(), 180u);
  for (int i = 0; i < kParticleCount; ++i) {
    ParticleArray[static_cast<size_t>(i)].y = 5000;
    SetParticleBoxCorners(i);
  }
  S().DrainRequest = 1;
  UpdateParticles();
  EXPECT_EQ(S().Kind, 0);

  // An odd count drains too (its last particle is never drawn).
  StartBoxes(3, 31);
  for (int i = 0; i < kParticleCount; ++i) G(i).y[0] = 600;
  S().DrainRequest = 1;
  UpdateParticles();
  EXPECT_EQ(S().Kind, 0);

  // A kind above 3 is off: nothing moves, nothing draws.
  StartBoxes(2, 20);
  S().Kind = 7;
  const float y = ParticleArray[0].y;
  EXPECT_TRUE(SheetQuads(Frame()).empty());
  EXPECT_EQ(ParticleArray[0].y, y);

  // A tilt above 30 respawns kind-1 streaks as a tilt of 30 (effects off shifts them right).
  FreeParticleGeometry();
  StartStreaks(2, 0, 10);
  S().Speed = 4000;
  effectsOn = 0;
  UpdateParticles();  // particle 2 is inactive and respawned
  EXPECT_EQ(G(2).x[0], 8 + TangentTable[30] * 180 / 100);
}

}  // namespace
}  // namespace velmora
