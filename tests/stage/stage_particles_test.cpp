// The particle commands from assembled scripts: level tables and operand limits, fresh starts and
// retunes, stops with their drains and waits, the streak column search, the rebuild of a saved
// effect, and the stored record byte for byte.
#include "stage/stage_particles.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <fstream>
#include <set>

#include "graphics/effects_tables.h"
#include "graphics/parts_links.h"
#include "graphics/particles.h"
#include "graphics/parts_table.h"
#include "graphics/renderer_batch.h"
#include "script/operands.h"
#include "script/script_fixture.h"
#include "stage/stage_sound.h"
#include "support/test_paths.h"

namespace velmora {
namespace {

uint32_t AlwaysZero() { return 0; }

class StageParticlesTest : public test::ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    ResetPartsLinks();
    PartsLinks().EffectsOn = &SystemData.EffectsOn;
    ResetParticleLinks();
    FreeParticleGeometry();
    InstallParticleCommands();
    // Each frame of a wait moves the particles, as the renderer does.
    host.on_frame = [](uint32_t) { UpdateParticles(); };
  }
  void TearDown() override {
    FreeParticleGeometry();
    ResetParticleLinks();
    ResetPartsLinks();
    ScriptTest::TearDown();
  }
  void RunScript(const std::string& text) {
    Load(text + "\n  end\n");
    TitleReturnRequest = 0;
    Run();
  }
  static ParticleState& S() { return VmState.Particles; }
  static uint16_t Count() { return S().Count; }
  static uint16_t Speed() { return S().Speed; }
  static uint16_t Intensity() { return S().Intensity; }
  static uint16_t Read16(size_t offset) {
    const auto* b = reinterpret_cast<const uint8_t*>(&VmState) + offset;
    return static_cast<uint16_t>(b[0] | b[1] << 8);
  }
};

TEST_F(StageParticlesTest, StreaksOfLevelThreeFallStraightWithEverySixthSlanted) {
  RunScript("  particle1_start 3, 0");
  EXPECT_EQ(S().Kind, 1);
  EXPECT_EQ(Count(), 30);
  EXPECT_EQ(Speed(), 0);
  EXPECT_EQ(Intensity(), 0);
  ASSERT_NE(ParticleGeometry(), nullptr);
  const float slant = static_cast<float>(Sin100(355) * 57.0 / 100);
  for (int i = 0; i < kParticleCount; ++i) {
    const ParticleRecord& p = ParticleArray[static_cast<size_t>(i)];
    const bool front = i >= 90;
    EXPECT_EQ(p.Flag, i % 6 == 0 ? 1u : 0u) << i;
    EXPECT_EQ(p.vy, front ? 57.0f : 38.0f) << i;
    const float vx = p.Flag ? -slant : 0.0f;
    EXPECT_FLOAT_EQ(p.vx, front ? vx : static_cast<float>(static_cast<double>(vx) * 2 / 3)) << i;
    const ParticleCorners& c = ParticleGeometry()[i];
    EXPECT_EQ(c.x[0], 4 * ParticleColumns[static_cast<size_t>(i)]);
    EXPECT_GE(c.y[0], -788);
    EXPECT_LT(c.y[0], 600 - 788);
    EXPECT_EQ(c.y[2] - c.y[0], 180);
    if (!p.Flag) {
      EXPECT_EQ(c.x[2], c.x[0]) << i;
    }
  }
  std::set<int16_t> columns(ParticleColumns.begin(), ParticleColumns.end());
  EXPECT_EQ(columns.size(), 180u);
}

TEST_F(StageParticlesTest, LevelsAndOperandsAreLimited) {
  struct Case {
    const char* command;
    uint8_t kind;
    uint16_t count, speed, intensity;
    uint8_t red, green, blue;
  } cases[] = {
      {"particle1_start", 1, 42, 0, 0, 255, 255, 255},
      {"particle1_start 9, 45", 1, 180, 30, static_cast<uint16_t>(Sin100(30)), 255, 255, 255},
      {"particle1_start 200, -1, 10, 20, 30", 1, 180, 30, static_cast<uint16_t>(Sin100(30)), 10, 20, 30},
      {"particle2_start", 2, 96, 80, 0, 255, 255, 255},
      {"particle2_start 7, 9", 2, 138, 110, 5, 255, 255, 255},
      {"particle2_start 0, 3, 1, 2, 3", 2, 12, 40, 3, 1, 2, 3},
      {"particle3_start 4, 2", 3, 74, 0, 2, 255, 255, 255},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    FreeParticleGeometry();
    std::memset(&VmState.Particles, 0, sizeof VmState.Particles);
    RunScript(std::string("  ") + c.command);
    EXPECT_EQ(S().Kind, c.kind);
    EXPECT_EQ(Count(), c.count);
    EXPECT_EQ(Speed(), c.speed);
    EXPECT_EQ(Intensity(), c.intensity);
    EXPECT_EQ(S().Color[0], c.red);
    EXPECT_EQ(S().Color[1], c.green);
    EXPECT_EQ(S().Color[2], c.blue);
    EXPECT_EQ(S().DrainRequest, 0);
    EXPECT_NE(ParticleGeometry(), nullptr);
  }
}

TEST_F(StageParticlesTest, TheRecordIsStoredByteForByte) {
  RunScript("  particle2_start 5, 2, 17, 34, 51");
  const auto* b = reinterpret_cast<const uint8_t*>(&VmState);
  EXPECT_EQ(b[0xb19], 2);
  EXPECT_EQ(b[0xb1a], 0);
  EXPECT_EQ(b[0xb1b], 0);
  EXPECT_EQ(Read16(0xb1c), 96);
  EXPECT_EQ(Read16(0xb1e), 1768);
  EXPECT_EQ(Read16(0xb20), 1754);
  EXPECT_EQ(Read16(0xb22), 80);
  EXPECT_EQ(Read16(0xb24), 2);
  EXPECT_EQ(b[0xb26], 17);
  EXPECT_EQ(b[0xb27], 34);
  EXPECT_EQ(b[0xb28], 51);
}

TEST_F(StageParticlesTest, AnotherKindIsIgnoredAndTheSameKindIsRetuned) {
  RunScript("  particle1_start 3, 10, 1, 2, 3");
  const ParticleCorners corners = ParticleGeometry()[7];
  RunScript("  particle2_start 9\n  particle2_stop");
  EXPECT_EQ(S().Kind, 1);
  EXPECT_EQ(Count(), 30);
  // A retune: new count, colour back to white, new speeds; the streaks stay where they are.
  RunScript("  particle1_start 9, 0");
  EXPECT_EQ(S().Kind, 1);
  EXPECT_EQ(Count(), 180);
  EXPECT_EQ(S().Color[0], 255);
  EXPECT_EQ(ParticleArray[7].vy, 62.0f);
  EXPECT_EQ(ParticleArray[7].vx, -0.0f);
  EXPECT_EQ(ParticleGeometry()[7].x[0], corners.x[0]);
  EXPECT_EQ(ParticleGeometry()[7].y[0], corners.y[0]);
  EXPECT_EQ(ParticleGeometry()[7].x[2], corners.x[2]);  // not recomputed for the new tilt

  // Kind 2 retuned keeps positions and sizes; only the speeds change.
  RunScript("  particle1_stop");
  RunScript("  particle2_start 2, 0");
  const ParticleRecord before = ParticleArray[100];
  RunScript("  particle2_start 9, 5");
  EXPECT_EQ(ParticleArray[100].x, before.x);
  EXPECT_EQ(ParticleArray[100].SizeW, before.SizeW);
  EXPECT_GE(ParticleArray[100].Stage, 3u);
}

TEST_F(StageParticlesTest, StopsEndAtOnceDrainOrWait) {
  struct Case {
    const char* stop;
    uint8_t effects_on;
    bool click;        // a click in the first frame of a wait
    uint8_t kind_after;
    uint8_t drain_after;
    bool frames_pass;
  } cases[] = {
      {"particle1_stop", 1, false, 0, 0, false},
      {"particle1_stop 0", 1, false, 0, 0, false},
      {"particle1_stop 4", 1, false, 1, 0, false},
      {"particle1_stop -1", 1, false, 1, 0, false},
      {"particle1_stop 1", 1, false, 1, 1, false},
      {"particle1_stop 2", 1, true, 0, 0, true},
      {"particle1_stop 3", 1, false, 0, 0, true},  // until the last streak has left
      {"particle1_stop 1", 0, false, 0, 0, false},
      {"particle1_stop 3", 0, false, 0, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.stop) + (c.effects_on ? "" : " (effects off)"));
    FreeParticleGeometry();
    std::memset(&VmState.Particles, 0, sizeof VmState.Particles);
    SystemData.EffectsOn = c.effects_on;
    RunScript("  particle1_start 9, 10");
    host.input.clear();
    if (c.click) host.input[host.frames + 1].left_click = true;
    const uint32_t before = host.frames;
    RunScript(std::string("  ") + c.stop);
    EXPECT_EQ(S().Kind, c.kind_after);
    EXPECT_EQ(S().DrainRequest, c.drain_after);
    EXPECT_EQ(host.frames != before, c.frames_pass);
    EXPECT_EQ(ParticleGeometry() != nullptr, c.kind_after != 0);
    EXPECT_EQ(Count(), 180);  // the other fields survive the end
  }
  SystemData.EffectsOn = 1;
}

// A drain lasts at the longest until the player reads on: a click wait ends what is left of it,
// a plain wait of the same length does not.
TEST_F(StageParticlesTest, ADrainEndsAtTheLatestWhenThePlayerReadsOn) {
  struct Case {
    const char* wait;
    uint8_t kind_after;
  } cases[] = {{"wait_click", 0}, {"wait 50", 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.wait);
    FreeParticleGeometry();
    std::memset(&VmState.Particles, 0, sizeof VmState.Particles);
    RunScript("  particle1_start 9, 10\n  particle1_stop 1");
    host.input.clear();
    host.input[host.frames + 3].left_click = true;
    RunScript(std::string("  ") + c.wait);
    EXPECT_EQ(S().Kind, c.kind_after);
    EXPECT_EQ(S().DrainRequest, c.kind_after);
    EXPECT_EQ(ParticleGeometry() != nullptr, c.kind_after != 0);
  }
}

TEST_F(StageParticlesTest, WithEffectsOffFreshStreaksStartOnTheScreen) {
  SystemData.EffectsOn = 0;
  RunScript("  particle1_start 9, 20");
  for (int i = 0; i < kParticleCount; ++i) {
    const ParticleCorners& c = ParticleGeometry()[i];
    EXPECT_GE(c.y[0], -90);
    EXPECT_LT(c.y[0], 510);
    EXPECT_EQ(c.x[0], 4 * ParticleColumns[static_cast<size_t>(i)] + TangentTable[20] * 180 / 100);
  }
  SystemData.EffectsOn = 1;
}

TEST_F(StageParticlesTest, TheColumnSearchFindsAFreeColumnWhenTheWrappedOnesAreTaken) {
  // Every draw 0: streaks 0-159 take columns 0-159 one by one; the wrapped search then finds
  // none, and the rest take 160-179.
  InstallParticleCommands();
  GetParticleLinks().Random = AlwaysZero;
  RunScript("  particle1_start 9");
  for (int i = 0; i < kParticleCount; ++i) EXPECT_EQ(ParticleColumns[static_cast<size_t>(i)], i) << i;
  // With the particles' generator, many seeds in a row each give 180 distinct columns.
  GetParticleLinks().Random = ParticleRandom;
  for (uint32_t seed = 1; seed <= 60; ++seed) {
    RunScript("  particle1_stop");
    ResetParticleRandom(seed);
    RunScript("  particle1_start 9");
    std::set<int16_t> columns(ParticleColumns.begin(), ParticleColumns.end());
    EXPECT_EQ(columns.size(), 180u) << seed;
    EXPECT_LT(*columns.rbegin(), 200);
  }
}

// The particles draw from a generator of their own: what `random` gives after a start hangs neither
// on whether particles were drawn nor on how many frames drew them.
TEST_F(StageParticlesTest, TheScriptsRandomDrawsDoNotHangOnTheParticlesFrames) {
  for (int kind = 1; kind <= 3; ++kind) {
    int32_t first = -1;
    for (int frames : {0, 1, 2, 37}) {
      SCOPED_TRACE("kind " + std::to_string(kind) + ", " + std::to_string(frames) + " frames");
      RunScript("  particle" + std::to_string(kind) + "_stop 0");
      ResetScriptRandom(11);
      std::string text = "  particle" + std::to_string(kind) + "_start 5, 2\n";
      if (frames > 0) text += "  wait " + std::to_string(frames * 17) + "\n";
      RunScript(text + "  random L1, 30000\n  random L2, 30000");
      const int32_t drawn = VmState.Locals[1] * 30000 + VmState.Locals[2];
      if (first < 0) first = drawn;
      EXPECT_EQ(drawn, first);
    }
  }
}

TEST_F(StageParticlesTest, ARebuildRestartsTheSavedEffectFresh) {
  struct Case {
    uint8_t kind;
    uint16_t count, speed, intensity;
    uint8_t drain;
    uint8_t kind_after;
    uint16_t count_after, speed_after;
    uint8_t drain_after;
    float front_vy;  // kind 1: the base speed the count gives
  } cases[] = {
      {1, 42, 0, 0, 0, 1, 42, 0, 0, 57.0f},
      {1, 19, 10, 17, 0, 1, 19, 10, 0, 45.0f},
      {1, 500, 4000, 50, 0, 1, 180, 30, 0, 93.0f},
      {2, 96, 80, 2, 0, 2, 96, 80, 0, 0},
      {3, 54, 0, 5, 0, 3, 54, 0, 0, 0},
      {7, 96, 0, 0, 0, 0, 96, 0, 0, 0},
      {0, 96, 0, 0, 0, 0, 96, 0, 0, 0},
      // A drain the record holds is carried and drains from the fresh particles.
      {2, 74, 70, 2, 1, 2, 74, 70, 1, 0},
      {1, 42, 0, 0, 9, 1, 42, 0, 1, 57.0f},
      {3, 54, 0, 5, 1, 3, 54, 0, 1, 0},
      {0, 96, 0, 0, 1, 0, 96, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.kind) * 1000 + c.count);
    AllocParticleGeometry();  // a stale block from before the load
    S() = ParticleState{};
    S().Kind = c.kind;
    S().Count = c.count;
    S().Speed = c.speed;
    S().Intensity = c.intensity;
    S().DrainRequest = c.drain;
    S().BackPart = 0xFFFF;
    RebuildParticles();
    EXPECT_EQ(S().Kind, c.kind_after);
    EXPECT_EQ(S().DrainRequest, c.drain_after);
    EXPECT_EQ(Count(), c.count_after);
    EXPECT_EQ(Speed(), c.speed_after);
    EXPECT_EQ(ParticleGeometry() != nullptr, c.kind_after != 0);
    if (c.kind_after == 1) {
      EXPECT_EQ(ParticleArray[91].vy, c.front_vy);
      std::set<int16_t> columns(ParticleColumns.begin(), ParticleColumns.end());
      EXPECT_EQ(columns.size(), 180u);
    }
    if (c.kind_after == 2 || c.kind_after == 3) {
      // Placed as new particles: the first six of the back half staggered above the screen.
      EXPECT_EQ(ParticleArray[2].y, static_cast<float>(400 - 626));
      EXPECT_EQ(ParticleGeometry()[2].y[0], 400 - 626);
    }
    if (c.drain_after != 0) {
      // The carried drain runs out: no particle respawns, so the effect ends by itself.
      int frames = 0;
      while (S().Kind != 0 && frames < 10000) {
        UpdateParticles();
        ++frames;
      }
      EXPECT_EQ((std::array<int, 2>{S().Kind, S().DrainRequest}), (std::array<int, 2>{0, 0}));
      EXPECT_GT(frames, 1);
      EXPECT_EQ(ParticleGeometry(), nullptr);
    }
  }
}

TEST_F(StageParticlesTest, AnyStoredRecordRebuildsUpdatesAndDrawsWithinBounds) {
  // Records of random bytes, with the kinds and the edges of the ranges made likely.
  uint32_t seed = 12345;
  const auto next = [&] {
    seed = seed * 1103515245u + 12345u;
    return static_cast<uint8_t>(seed >> 16);
  };
  for (int run = 0; run < 300; ++run) {
    auto* bytes = reinterpret_cast<uint8_t*>(&VmState.Particles);
    for (size_t k = 0; k < sizeof(ParticleState); ++k) bytes[k] = next();
    if (run % 2) S().Kind = static_cast<uint8_t>(run % 5);
    SystemData.EffectsOn = run % 3 ? 1 : 0;
    RebuildParticles();
    EXPECT_LE(S().Kind, 3);
    if (S().Kind != 0) {
      EXPECT_LE(Count(), 180);
    }
    for (int frame = 0; frame < 4; ++frame) {
      UpdateParticles();
      for (int i = kPartCount - 1; i >= 0; --i) DrawParticlesAtPart(i);
    }
    EndParticlesNow();
  }
  SystemData.EffectsOn = 1;
}

// The sample story runs its particle section: each kind in turn, the drain wait, the cut-short
// wait and a drain ended at once, with no effect running at the end.
TEST_F(StageParticlesTest, TheSampleStoryShowsEachKindInTurn) {
  const auto story = test::SourceDir() / "sample/story/TAK00001.txt";
  std::ifstream in(story, std::ios::binary);
  if (!in) GTEST_SKIP() << "the sample story's source is not at " << story;
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Load(text);
  InstallStageSoundCommands();  // their waits let frames pass (nothing plays without a manager)
  std::vector<uint8_t> kinds;
  host.on_frame = [&](uint32_t frame) {
    UpdateParticles();
    if (kinds.empty() || kinds.back() != S().Kind) kinds.push_back(S().Kind);
    // A click in every frame of a wait: it cuts the mode-2 stop short, not the mode-3 one.
    host.input[frame].left_click = true;
  };
  Run(150);  // once through the story (messages are stepped over without a display)
  EXPECT_EQ(kinds, (std::vector<uint8_t>{1, 0, 2, 3}));
  EXPECT_EQ(S().Kind, 0);
  EXPECT_EQ(ParticleGeometry(), nullptr);
}

}  // namespace
}  // namespace velmora
