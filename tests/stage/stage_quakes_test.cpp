// Shakes and quakes, frame by frame: the swing offsets of each family and kind, the defaults, the
// exclusivity between the families, the waits and the ends.
#include "stage/stage_quakes.h"

#include <array>

#include "app/input_manager.h"
#include "stage_harness.h"

namespace velmora::test {
namespace {

class StageQuakes : public StageTest {
 protected:
  void SetUp() override {
    StageTest::SetUp();
    Show(0);
    Show(1, 100, 50);
    Show(2, -225, 0);
    Show(3, 225, 0);
  }
  struct Pos {
    int x, y;
    bool operator==(const Pos&) const = default;
  };
  // The offset of `part` as drawn from (restX, restY) seen after each frame, for `n` frames.
  std::vector<Pos> Track(int part, int restX, int restY, uint32_t n) {
    std::vector<Pos> seen;
    for (uint32_t i = 0; i < n; ++i) {
      host.FrameStep();
      seen.push_back({ShownX(part) - restX, ShownY(part) - restY});
    }
    return seen;
  }
  // Recording during a blocking command: the offsets after every frame it runs.
  void Record(int part, int restX, int restY) {
    seen.clear();
    host.on_frame = [this, part, restX, restY](uint32_t) {
      seen.push_back({ShownX(part) - restX, ShownY(part) - restY});
    };
  }
  std::vector<Pos> seen;
};

// The continuous families: one shake of each kind, then the frame that ends it at rest.
TEST_F(StageQuakes, SwingOffsetsOfTheContinuousQuakes) {
  struct Case {
    const char* script;
    int part, restX, restY;
    std::vector<Pos> swings;  // one 3-frame swing each
  };
  const Case cases[] = {
      {"quake_screen fx(220), 1, 8", 1759, 100, 50, {{8, 0}, {-8, 0}}},
      {"quake_screen fx(220), 1, 8", 1769, 0, 0, {{8, 0}, {-8, 0}}},
      {"quake_screen fx(222), 1, 8", 1756, 100, 50, {{0, 8}, {0, -8}}},
      {"quake_screen fx(223), 1, 5", 1767, 225, 0, {{-5, -5}, {-5, 5}, {5, -5}, {5, 5}}},
      {"quake_bg fx(220), 1, 8", 1769, 0, 0, {{-8, 0}, {8, 0}}},
      {"quake_bg fx(222), 1, 8", 1769, 0, 0, {{0, 0}, {0, 16}}},
      {"quake_center fx(222), 1, 4", 1757, 100, 50, {{0, 0}, {0, 8}}},
      {"quake_left fx(223), 1, 3", 1763, -225, 0, {{-3, 0}, {-3, 6}, {3, 0}, {3, 6}}},
      {"quake_right fx(220), 1", 1764, 225, 0, {{-8, 0}, {8, 0}}},
  };
  for (const Case& c : cases) {
    Fresh();
    ASSERT_EQ(Run(c.script), 0u) << c.script;
    std::vector<Pos> want;
    for (const Pos& p : c.swings)
      for (int i = 0; i < 3; ++i) want.push_back(p);
    want.push_back({0, 0});
    EXPECT_EQ(Track(c.part, c.restX, c.restY, static_cast<uint32_t>(want.size())), want) << c.script;
    EXPECT_EQ(VmState.QuakeScreen.State, 0) << c.script;
    for (int l = 0; l < 4; ++l) EXPECT_EQ(VmState.QuakeLayers.State[l], 0) << c.script;
  }
}

// The frames a finite quake runs by FiniteQuakeFrames (what the look-ahead counts for it) are the
// frames the updaters step it for until it has ended.
TEST_F(StageQuakes, FiniteQuakeFramesAreTheUpdatersFrames) {
  struct Case {
    const char* script;
    int layer;  // -1 the screen quake
  };
  const Case cases[] = {
      {"quake_screen fx(220), 2, 8", -1},   {"quake_screen fx(222), 3", -1},
      {"quake_screen fx(223), 2, 5", -1},   {"quake_screen fx(221), 3, 100", -1},
      {"quake_screen fx(221), 2, 17", -1},  {"quake_bg fx(220), 2, 8", 0},
      {"quake_left fx(222), 3", 2},         {"quake_right fx(223), 2, 3", 3},
  };
  for (const Case& c : cases) {
    Fresh();
    ASSERT_EQ(Run(c.script), 0u) << c.script;
    const bool screen = c.layer < 0;
    const uint16_t kind = screen ? VmState.QuakeScreen.Kind : VmState.QuakeLayers.Kind[c.layer];
    const uint16_t count = screen ? VmState.QuakeScreen.Count : VmState.QuakeLayers.Count[c.layer];
    const uint16_t amplitude = screen ? VmState.QuakeScreen.Amplitude : VmState.QuakeLayers.Amplitude[c.layer];
    uint32_t frames = 0;
    while (frames < 1000 && (screen ? VmState.QuakeScreen.State : VmState.QuakeLayers.State[c.layer]) != 0) {
      host.FrameStep();
      ++frames;
    }
    EXPECT_EQ(frames, FiniteQuakeFrames(kind, count, amplitude)) << c.script;
  }
}

TEST_F(StageQuakes, SwingOffsetsOfTheBlockingShakes) {
  struct Case {
    const char* script;
    int part, restX, restY;
    std::vector<Pos> swings;
  };
  const Case cases[] = {
      // No clause: vertical, 2 shakes, A 8; the background swings about its rest...
      {"shake_bg", 1769, 0, 0, {{0, 8}, {0, -8}, {0, 8}, {0, -8}}},
      {"shake_bg fx(220), 1, 4", 1769, 0, 0, {{4, 0}, {-4, 0}}},
      {"shake_bg fx(223), 1, 2", 1769, 0, 0, {{-2, -2}, {-2, 2}, {2, -2}, {2, 2}}},
      // ...a character between its rest and 2A below it.
      {"shake_center fx(222), 1, 5", 1759, 100, 50, {{0, 10}, {0, 0}}},
      {"shake_left fx(220), 1, 3", 1760, -225, 0, {{3, 0}, {-3, 0}}},
      {"shake_right fx(223), 1, 2", 1767, 225, 0, {{-2, 0}, {-2, 4}, {2, 0}, {2, 4}}},
      // shake_all moves the background like a character.
      {"shake_all 1, 1, 1, 1, fx(222), 1, 5", 1769, 0, 0, {{0, 10}, {0, 0}}},
  };
  for (const Case& c : cases) {
    Fresh();
    Record(c.part, c.restX, c.restY);
    std::vector<Pos> want;
    for (const Pos& p : c.swings)
      for (int i = 0; i < 3; ++i) want.push_back(p);
    EXPECT_EQ(Run(c.script), want.size()) << c.script;
    EXPECT_EQ(seen, want) << c.script;
    EXPECT_EQ(Part(c.part).x, c.restX) << c.script;
    EXPECT_EQ(Part(c.part).y, c.restY) << c.script;
    EXPECT_EQ((Pos{ShownX(c.part), ShownY(c.part)}), (Pos{c.restX, c.restY})) << c.script;
  }
}

TEST_F(StageQuakes, ShakeAllMovesOnlyTargetsNotGivenTwoAndPutsAllBack) {
  Part(1769).x = 33;  // a background moved by the script: excluded, it stays where it was put
  std::vector<std::vector<Pos>> frames;
  host.on_frame = [&](uint32_t) {
    frames.push_back({{ShownX(1769), ShownY(1769)}, {ShownX(1759), ShownY(1759)},
                      {ShownX(1763), ShownY(1763)}, {ShownX(1767), ShownY(1767)}});
  };
  EXPECT_EQ(Run("shake_all 2, 1, 1, 2, fx(220), 1, 4"), 6u);
  ASSERT_EQ(frames.size(), 6u);
  EXPECT_EQ(frames[0], (std::vector<Pos>{{33, 0}, {104, 50}, {-221, 0}, {225, 0}}));
  EXPECT_EQ(frames[3], (std::vector<Pos>{{33, 0}, {96, 50}, {-229, 0}, {225, 0}}));
  for (int part : {1769, 1759, 1763, 1767}) EXPECT_EQ(ShownX(part), Part(part).x) << part;
  EXPECT_EQ(Part(1769).x, 33);
  EXPECT_EQ(Part(1759).x, 100);
  EXPECT_EQ(Part(1763).x, -225);
}

TEST_F(StageQuakes, BlockingShakeDefaultsAndLimits) {
  struct Case {
    const char* script;
    uint32_t frames;
  };
  const Case cases[] = {
      {"shake_bg", 12},                   // 222, 2 shakes
      {"shake_bg fx(220)", 12},           // 2 shakes
      {"shake_bg fx(223)", 36},           // 3 shakes of 4 swings
      {"shake_bg fx(222), 0", 6},         // 0 means 1
      {"shake_bg fx(222), -5", 6},        // negative means 1
      {"shake_center fx(221), 4, 4", 0},  // the flash is not a blocking shake: nothing moves or waits
      {"shake_center fx(0)", 0},
  };
  for (const Case& c : cases) {
    Fresh();
    EXPECT_EQ(Run(c.script), c.frames) << c.script;
  }
  // The amplitude 0 means 1.
  Fresh();
  Record(1769, 0, 0);
  Run("shake_bg fx(220), 1, 0");
  EXPECT_EQ(seen.front(), (Pos{1, 0}));
}

TEST_F(StageQuakes, BlockingShakeIgnoresInputForItsFirstSwingsAndSkipMakesItShort) {
  // Decide held from the start: the first 20 swings run, the shake ends after the 21st.
  host.held.push_back({ActionDecide, 0, 100000});
  EXPECT_EQ(Run("shake_bg fx(220), 15, 4"), 21u * 3);
  EXPECT_EQ(ShownX(1769), 0);
  // Kind 223: its first 10 shakes run, it ends after the 11th.
  EXPECT_EQ(Run("shake_bg fx(223), 20, 4"), 11u * 12);
  // A click counts in the frame it happens only.
  host.held.clear();
  host.input[host.frames + 3].left = true;
  EXPECT_EQ(Run("shake_center fx(222), 15, 4"), 30u * 3);

  // The skip key held before it starts: one shake of 1-frame swings.
  host.held.push_back({ActionSkipHold, host.frames, 100000});
  EXPECT_EQ(Run("shake_bg fx(222), 15, 4"), 2u);
  EXPECT_EQ(Run("shake_center fx(223), 15, 4"), 4u);
  host.held.clear();
  SkipMode = 1;
  EXPECT_EQ(Run("shake_bg fx(220), 15, 4"), 2u);
}

TEST_F(StageQuakes, BlockingShakeRefusedByQuakesAndTheEffectsOption) {
  struct Case {
    const char* script;
    int screen;
    int layer;  // -1 none
    uint32_t frames;
  };
  const Case cases[] = {
      {"shake_bg fx(220), 1", 1, -1, 0},
      {"shake_bg fx(220), 1", 0, 0, 0},
      {"shake_bg fx(220), 1", 0, 1, 6},  // another layer's quake does not concern the background
      {"shake_center fx(220), 1", 0, 1, 0},
      {"shake_center fx(220), 1", 0, 3, 6},
      {"shake_all 1, 2, 2, 2, fx(220), 1", 0, 3, 0},  // any of the four
  };
  for (const Case& c : cases) {
    Fresh();
    VmState.QuakeScreen.State = static_cast<uint8_t>(c.screen);
    if (c.layer >= 0) VmState.QuakeLayers.State[c.layer] = 1;
    // The updaters would end the refused families at once; only the command is under test here.
    stage.reset();
    InstallPartsServices(PartsServices{std::shared_ptr<StageFrames>(&host, [](StageFrames*) {}),
                                       std::shared_ptr<IPartsInput>(&host, [](IPartsInput*) {}), pictures,
                                       std::make_shared<IStageFrameHooks>(), nullptr});
    EXPECT_EQ(Run(c.script), c.frames) << c.script << " screen " << c.screen << " layer " << c.layer;
  }
  Fresh();
  SystemData.EffectsOn = 0;
  EXPECT_EQ(Run("shake_bg fx(220), 1"), 0u);
}

TEST_F(StageQuakes, ScreenQuakeWithoutOperandsFlashesWhiteOnce) {
  EXPECT_EQ(Run("quake_screen"), 0u);
  EXPECT_EQ(VmState.QuakeScreen.Kind, 221);
  EXPECT_EQ(VmState.QuakeScreen.Count, 1);
  EXPECT_EQ(VmState.QuakeScreen.Amplitude, 50);
  std::vector<int> lit;
  for (int f = 0; f < 7; ++f) {
    host.FrameStep();
    const PartRecord& p = Part(RulePicturePart);
    if (p.used) {
      EXPECT_EQ(p.effect, EffectFill);
      EXPECT_EQ(p.width, 800);
      EXPECT_EQ(p.A & p.R & p.G & p.B, 255);
    }
    lit.push_back(p.used);
  }
  EXPECT_EQ(lit, (std::vector<int>{1, 1, 1, 0, 0, 0, 0}));
  EXPECT_EQ(VmState.QuakeScreen.State, 0);
  // Characters are not moved by a flash.
  EXPECT_EQ(ShownX(1759), 100);
}

TEST_F(StageQuakes, ContinuousQuakeOperandDefaults) {
  struct Case {
    const char* script;
    bool screen;
    uint16_t kind, count, amplitude;
  };
  const Case cases[] = {
      {"quake_screen fx(221), 2", true, 221, 2, 50},
      {"quake_screen fx(221), 1, 5", true, 221, 1, 17},
      {"quake_screen fx(221), 1, -1", true, 221, 1, 65535},  // unsigned: long, not short
      {"quake_screen fx(222)", true, 222, 2, 8},
      {"quake_screen fx(223)", true, 223, 3, 10},
      {"quake_screen fx(220), -1", true, 220, 0xFFFF, 8},
      {"quake_screen fx(220), 0, 0", true, 220, 1, 1},
      {"quake_screen fx(220), 2, -3", true, 220, 2, 1},
      {"quake_center", false, 222, 2, 8},
      {"quake_center fx(223)", false, 223, 3, 10},
      {"quake_center fx(220), -7, 0", false, 220, 0xFFFF, 1},
      {"quake_center fx(220), 1, -3", false, 220, 1, 0xFFFD},
  };
  for (const Case& c : cases) {
    Fresh();
    Run(c.script);
    if (c.screen) {
      EXPECT_EQ(VmState.QuakeScreen.State, 1) << c.script;
      EXPECT_EQ(VmState.QuakeScreen.Kind, c.kind) << c.script;
      EXPECT_EQ(VmState.QuakeScreen.Count, c.count) << c.script;
      EXPECT_EQ(VmState.QuakeScreen.Amplitude, c.amplitude) << c.script;
    } else {
      EXPECT_EQ(VmState.QuakeLayers.State[1], 1) << c.script;
      EXPECT_EQ(VmState.QuakeLayers.Kind[1], c.kind) << c.script;
      EXPECT_EQ(VmState.QuakeLayers.Count[1], c.count) << c.script;
      EXPECT_EQ(VmState.QuakeLayers.Amplitude[1], c.amplitude) << c.script;
    }
  }
  // Kinds that are no shake start nothing; 221 is the screen's only.
  for (const char* s : {"quake_screen fx(200), 2", "quake_bg fx(221), 2", "quake_left fx(0)"}) {
    Fresh();
    Run(s);
    EXPECT_EQ(VmState.QuakeScreen.State, 0) << s;
    EXPECT_EQ(VmState.QuakeLayers.State[0] | VmState.QuakeLayers.State[2], 0) << s;
  }
}

TEST_F(StageQuakes, FamiliesExcludeOneAnother) {
  struct Case {
    const char* setup;      // a statement run first
    uint8_t forceState;     // then the first running state is forced to this (0: left as it is)
    const char* command;
    bool screenAfter;       // the screen quake runs after the command
    int layer;              // the layer quake that should run after it (-1 none)
  };
  const Case cases[] = {
      {"quake_screen fx(222), -1", 0, "quake_center fx(222), -1", true, -1},
      {"quake_left fx(222), -1", 0, "quake_screen fx(222), -1", false, 2},
      // A quake told to stop is over for the next command that asks, with or without a frame between.
      {"quake_left fx(222), -1", 0xFF, "quake_screen fx(222), -1", true, -1},
      {"quake_screen fx(221), -1", 0, "quake_bg fx(220), -1", true, -1},
  };
  for (const Case& c : cases) {
    Fresh();
    Run(c.setup);
    if (c.forceState) {
      if (VmState.QuakeLayers.State[2]) VmState.QuakeLayers.State[2] = c.forceState;
    }
    Run(c.command);
    EXPECT_EQ(VmState.QuakeScreen.State != 0, c.screenAfter) << c.command;
    for (int l = 0; l < 4; ++l) EXPECT_EQ(VmState.QuakeLayers.State[l] != 0, l == c.layer) << c.command << l;
  }
}

TEST_F(StageQuakes, ScreenQuakeReplacement) {
  struct Case {
    const char* first;
    const char* second;
    uint16_t kindAfter;
  };
  const Case cases[] = {
      {"quake_screen fx(221), -1", "quake_screen fx(221), 3, 100", 221},
      {"quake_screen fx(221), -1", "quake_screen fx(222), 3", 221},
      {"quake_screen fx(222), -1", "quake_screen fx(223), 3", 223},
      {"quake_screen fx(222), -1", "quake_screen fx(221), 3", 222},
  };
  for (const Case& c : cases) {
    Fresh();
    Run(c.first);
    Frames(2);
    Run(c.second);
    EXPECT_EQ(VmState.QuakeScreen.Kind, c.kindAfter) << c.second;
  }
  // Told to stop, it is over for the next quake command before any frame passed: the new quake
  // starts, about the same rest positions, and a flash may follow a stopped shake. Its answer
  // does not hang on whether a frame passed since the stop.
  struct Stopped {
    const char* next;
    uint8_t state;
    uint16_t kind;
  };
  const Stopped stopped[] = {
      {"quake_screen fx(220), -1", 1, 220},
      {"quake_screen fx(221), -1, 100", 1, 221},
      {"quake_center fx(223), -1", 0, 0},  // a layer quake: the screen quake is over
      {"shake_bg fx(220), 1, 4", 0, 0},
      {"filter_none", 0xFF, 222},  // a command that does not ask leaves it to the next frame
  };
  for (const Stopped& c : stopped) {
    Fresh();
    Run("quake_screen fx(222), -1");
    Frames(1);
    Run("quake_screen fx(2)");
    ASSERT_EQ(VmState.QuakeScreen.State, 0xFF);
    Run(c.next);
    EXPECT_EQ((std::array<int, 2>{VmState.QuakeScreen.State, VmState.QuakeScreen.Kind}), (std::array<int, 2>{c.state, c.kind}))
        << c.next;
    if (c.state == 0) {
      EXPECT_EQ(ShownY(1759), 50) << c.next;
    }
  }
  EXPECT_EQ(VmState.QuakeLayers.State[1], 0);
}

// A shake started over a running one keeps its rest positions: once it ends the characters are
// back where the script put them, not where the old shake had them in that frame.
TEST_F(StageQuakes, ReplacingAShakeKeepsTheRestPositions) {
  Run("quake_center fx(220), -1, 8");
  Frames(1);  // drawn at -8, its place unchanged
  EXPECT_EQ(ShownX(1759), 92);
  EXPECT_EQ(Part(1759).x, 100);
  Run("quake_center fx(222), -1, 8");
  EXPECT_EQ(VmState.QuakeLayers.BaseX[3], 100);
  Run("quake_center fx(2)");
  Frames(1);
  EXPECT_EQ(ShownX(1759), 100);

  Run("quake_screen fx(222), -1, 4");
  Frames(1);  // 4 below
  EXPECT_EQ(ShownY(1759), 54);
  Run("quake_screen fx(220), 1, 4");
  EXPECT_EQ(VmState.QuakeScreen.BaseY[3], 50);
  Frames(8);  // the finite shake runs out and ends
  EXPECT_EQ(VmState.QuakeScreen.State, 0);
  EXPECT_EQ((std::array<int16_t, 2>{ShownX(1759), ShownY(1759)}), (std::array<int16_t, 2>{100, 50}));
}

// A quake only draws the parts displaced: a command that places a character while one runs
// places it where it would without the quake, the rest positions in the records are those
// places, and once the quake ends every part is drawn there.
TEST_F(StageQuakes, ACommandUnderAQuakePlacesTheRestPosition) {
  struct Quake {
    const char* start;
    const char* stop;
    int layer;  // -1 the screen quake
  };
  const Quake quakes[] = {
      {"quake_screen fx(220), -1, 4", "quake_screen fx(2)", -1},
      {"quake_screen fx(223), -1, 5", "quake_screen fx(2)", -1},
      {"quake_center fx(222), -1, 3", "quake_center fx(2)", 1},
      {"quake_left fx(223), -1, 4", "quake_left fx(2)", 2},
  };
  const char* commands[] = {
      "chara_show_three 12, 13, 14",     "chara_show_three 100, -1, 13", "chara_show_center 11",
      "chara_show_left_at 11, 40, 6",    "chara_show_center_at 100, 7, 9", "chara_change 0, 12",
      "chara_swap 1, 2",                 "layer_move 1, 30, 40, 100",    "layer_move 2, 5, 6, 50",
  };
  constexpr int kParts[] = {1756, 1757, 1758, 1759, 1760, 1761, 1762, 1763, 1764, 1765, 1766, 1767, 1769};
  auto places = [&] {
    std::vector<Pos> at;
    for (int part : kParts) at.push_back({Part(part).x, Part(part).y});
    return at;
  };
  auto shown = [&] {
    std::vector<Pos> at;
    for (int part : kParts) at.push_back({ShownX(part), ShownY(part)});
    return at;
  };
  for (const char* command : commands) {
    Fresh();
    Run(command);
    Frames(40);
    const std::vector<Pos> want = places();
    for (const Quake& q : quakes) {
      SCOPED_TRACE(std::string(q.start) + " / " + command);
      Fresh();
      Run(q.start);
      Frames(2);
      Run(command);
      Frames(40);
      EXPECT_EQ(places(), want);
      for (int e = 0; e < 12; ++e) {
        const int slot = 1 + e / 4;
        if (q.layer < 0) {
          EXPECT_EQ((Pos{VmState.QuakeScreen.BaseX[e], VmState.QuakeScreen.BaseY[e]}), want[static_cast<size_t>(e)])
              << "entry " << e;
        } else if (q.layer == slot) {
          EXPECT_EQ((Pos{VmState.QuakeLayers.BaseX[e], VmState.QuakeLayers.BaseY[e]}), want[static_cast<size_t>(e)])
              << "entry " << e;
        }
      }
      Run(q.stop);
      Frames(1);
      EXPECT_EQ(shown(), want);
      // The idle record keeps the last rest positions, never a swing.
      for (int e = 0; e < 12; ++e)
        if (q.layer < 0) {
          EXPECT_EQ((Pos{VmState.QuakeScreen.BaseX[e], VmState.QuakeScreen.BaseY[e]}), want[static_cast<size_t>(e)])
              << "idle entry " << e;
        }
    }
  }
}

TEST_F(StageQuakes, WaitsForAFiniteQuakeAndStopsAnEndlessOne) {
  struct Case {
    const char* start;
    const char* wait;
    uint32_t frames;    // the wait's own frames
    uint8_t stateAfter; // right after the wait
  };
  const Case cases[] = {
      // Two shakes of 2 swings of 3 frames end in frame 12 (told to stop), ended in frame 13.
      {"quake_screen fx(222), 2, 8", "quake_screen fx(2), 1", 13, 0},
      {"quake_screen fx(222), -1, 8", "quake_screen fx(2), 1", 0, 0xFF},
      {"quake_screen fx(222), 2, 8", "quake_screen fx(2)", 0, 0xFF},
      {"quake_screen fx(222), 2, 8", "quake_screen fx(2), 0", 0, 0xFF},
      {"quake_screen fx(221), -1", "quake_screen fx(2), 1", 0, 0xFF},
      {"quake_left fx(222), 1, 8", "quake_left fx(2), 1", 7, 0},
      {"quake_left fx(222), -1, 8", "quake_left fx(2), 1", 0, 0xFF},
      {"quake_left fx(222), 1, 8", "quake_left fx(2)", 0, 0xFF},
      // Nothing running: nothing to wait for.
      {"filter_none", "quake_right fx(2), 1", 0, 0},
  };
  for (const Case& c : cases) {
    Fresh();
    Run(c.start);
    EXPECT_EQ(Run(c.wait), c.frames) << c.start << " / " << c.wait;
    const uint8_t state = std::string(c.wait).find("screen") != std::string::npos ? VmState.QuakeScreen.State
                                                                                  : VmState.QuakeLayers.State[2];
    EXPECT_EQ(state, c.stateAfter) << c.start << " / " << c.wait;
    Frames(1);
    EXPECT_EQ(VmState.QuakeScreen.State | VmState.QuakeLayers.State[2], 0) << c.start << " / " << c.wait;
    EXPECT_EQ(ShownX(1763), -225);
    EXPECT_EQ(ShownY(1763), 0);
  }
}

TEST_F(StageQuakes, QuakeWaitEndsOnInputButNotOnSkipMode) {
  Run("quake_screen fx(222), 50, 8");
  SkipMode = 1;
  host.input[host.frames + 5].pressed.insert(ActionDecide);
  // Frame 5 shows the press; the stop takes one more frame.
  EXPECT_EQ(Run("quake_screen fx(2), 1"), 6u);
  EXPECT_EQ(VmState.QuakeScreen.State, 0);
  EXPECT_EQ(ShownY(1769), 0);

  // The effects option switched off while waiting ends the quake in one frame; so does the wait.
  SkipMode = 0;
  Run("quake_bg fx(222), 50, 8");
  host.on_frame = [](uint32_t) { SystemData.EffectsOn = 0; };
  // The first frame still shakes; in the second the updater is told to stop and ends it at once.
  EXPECT_EQ(Run("quake_bg fx(2), 1"), 2u);
  EXPECT_EQ(VmState.QuakeLayers.State[0], 0);
}

TEST_F(StageQuakes, EffectsOffEndsLayerQuakesAtRestAndLeavesOtherLayers) {
  Run("quake_left fx(223), -1, 6");
  Frames(4);
  EXPECT_NE(ShownY(1763), 0);
  Part(1759).x = 101;  // slot 1 has no quake and must not be put back anywhere
  SystemData.EffectsOn = 0;
  Frames(1);
  EXPECT_EQ(VmState.QuakeLayers.State[2], 0);
  EXPECT_EQ(ShownX(1763), -225);
  EXPECT_EQ(ShownY(1763), 0);
  EXPECT_EQ(ShownX(1759), 101);
  // With the option off a command only tells a running quake to stop.
  SystemData.EffectsOn = 1;
  Run("quake_screen fx(222), -1");
  SystemData.EffectsOn = 0;
  Run("quake_screen fx(222), -1");
  EXPECT_EQ(VmState.QuakeScreen.State, 0xFF);
  Run("quake_bg fx(222), -1");
  EXPECT_EQ(VmState.QuakeLayers.State[0], 0);
}

TEST_F(StageQuakes, RebuildRequestFreezesBothUpdaters) {
  Run("quake_screen fx(222), -1, 8");
  Frames(1);
  SceneRebuildRequest = 1;
  const int16_t y = ShownY(1759);
  Frames(10);
  EXPECT_EQ(ShownY(1759), y);
  EXPECT_EQ(ScreenQuakeRun().FrameCounter, 1u);
  SceneRebuildRequest = 0;
}

TEST_F(StageQuakes, StartedQuakesAreByteExactInTheState) {
  Run("quake_screen fx(223), 7, 12");
  const uint8_t screen[8] = {1, 0, 223, 0, 7, 0, 12, 0};
  EXPECT_EQ(std::memcmp(StateBytes(0x98a), screen, 8), 0);
  // BaseX of part 1759 (entry 3) = 100, BaseY = 50.
  EXPECT_EQ(StateBytes(0x992 + 6)[0], 100);
  EXPECT_EQ(StateBytes(0x9aa + 6)[0], 50);
  Run("quake_screen fx(2)");
  Frames(1);
  Run("quake_right fx(220), -1, 3");
  EXPECT_EQ(StateBytes(0x9c2)[3], 1);
  EXPECT_EQ(StateBytes(0x9c6 + 6)[0], 220);
  EXPECT_EQ(StateBytes(0x9ce + 6)[0], 0xFF);
  EXPECT_EQ(StateBytes(0x9ce + 6)[1], 0xFF);
  EXPECT_EQ(StateBytes(0x9d6 + 6)[0], 3);
  EXPECT_EQ(StateBytes(0x9de + 2 * 8)[0], 225);  // entry 8: part 1764
}

}  // namespace
}  // namespace velmora::test
