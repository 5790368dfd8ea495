// Motion paths: the point list and where it ends, the frames each point is reached in, the local
// variables, what drops or finishes a path, and motion_wait.
#include "stage/stage_motion_paths.h"

#include "app/input_manager.h"
#include "stage_harness.h"

namespace velmora::test {
namespace {

class StageMotionPaths : public StageTest {
 protected:
  void SetUp() override {
    StageTest::SetUp();
    Show(1, 0, 0);
    Show(2, -225, 0);
  }
  std::string Points(int n) {
    std::string s;
    for (int i = 1; i <= n; ++i) s += ", " + std::to_string(i) + ", " + std::to_string(-i);
    return s;
  }
};

TEST_F(StageMotionPaths, PointsAreReachedEveryStepAndWrittenToTheLocals) {
  EXPECT_EQ(Run("motion_path 1, 100, 10, 20, -30, 40, 50, -60"), 0u);
  EXPECT_EQ(VmState.MotionPaths.PointsLeft[0], 3);
  EXPECT_EQ(MotionPathPointsOf(1).StepFrames, 6);
  // The picture does not move with the command.
  EXPECT_EQ(Part(1759).x, 0);
  struct Reached {
    uint32_t frame;
    int16_t x, y;
    uint8_t left;
  };
  const Reached want[] = {{6, 10, 20, 2}, {12, -30, 40, 1}, {18, 50, -60, 0}};
  size_t next = 0;
  for (uint32_t f = 1; f <= 18; ++f) {
    host.FrameStep();
    if (next < 3 && f == want[next].frame) {
      EXPECT_EQ(Part(1759).x, want[next].x) << f;
      EXPECT_EQ(Part(1759).y, want[next].y) << f;
      EXPECT_EQ(VmState.Locals[15], want[next].x) << f;
      EXPECT_EQ(VmState.Locals[16], want[next].y) << f;
      EXPECT_EQ(VmState.MotionPaths.PointsLeft[0], want[next].left) << f;
      ++next;
    } else if (f < 6) {
      EXPECT_EQ(Part(1759).x, 0) << f;
    }
  }
  EXPECT_EQ(MotionPathPointsOf(1).StepFrames, 0);
  // Only the picture part moves; the other parts of the slot stay.
  EXPECT_EQ(Part(1756).x, 0);
  // Slot 2 writes locals 17 and 18.
  Run("motion_path 2, 0, 7, 8");
  Frames(1);
  EXPECT_EQ(VmState.Locals[17], 7);
  EXPECT_EQ(VmState.Locals[18], 8);
  EXPECT_EQ(Part(1763).x, 7);
}

// Where the point list ends; `after` is the kind of the cell the PC stands on after the command
// (0: the end of the script).
TEST_F(StageMotionPaths, PointListEnds) {
  struct Case {
    std::string script;
    uint8_t points;
    uint16_t lastX, lastY;
    uint8_t after;
  };
  const Case cases[] = {
      {"motion_path 1, 100, 10, 20, 30, 40\nend", 2, 30, 40, InstructionCell},
      {"motion_path 1, 100, 10, 20, 30\nend", 1, 10, 20, InstructionCell},  // a lone x is dropped
      {"motion_path 1, 100, 10, 20, 30, 40", 2, 30, 40, 0},                 // the script's end
      {"motion_path 1, 100, 10, 20, 30", 1, 10, 20, 0},
      {"motion_path 1, 100, 10, 20\nmsg \"a\"", 1, 10, 20, MessageBlockHead},
      {"x: motion_path 1, 100, 10, 20\nx2: end", 1, 10, 20, InstructionCell},
      // Cells that are no value and no statement end the list too.
      {"op 49 1, 100, 10, 20, fx(5), 30, 40\nend", 1, 10, 20, EffectClause},
      {"op 49 1, 100, 10, 20, @0x40, 30, 40\nend", 1, 10, 20, LabelCell},
      {"op 49 1, 100, 10, 20, lit(3), 30, 40\nend", 1, 10, 20, LiteralCell},
      {"op 49 1, 100, 10, 20, \"s\", 30, 40\nend", 1, 10, 20, StringOperandHead},
      {"op 49 1, 100, 10, cell(0xA9, 0, 0), 30, 40\nend", 0, 0, 0, NameBlockEnd},
      // 250 points: the first 200 are kept, the rest read and dropped.
      {"motion_path 1, 10" + Points(250) + "\nend", 200, 200, static_cast<uint16_t>(-200), InstructionCell},
      {"motion_path 1, 10" + Points(200) + ", 7\nend", 200, 200, static_cast<uint16_t>(-200), InstructionCell},
  };
  for (const Case& c : cases) {
    Fresh();
    Load(c.script);
    uint8_t afterName = 0;
    ScriptRunStatement(afterName);
    EXPECT_EQ(VmState.MotionPaths.PointsLeft[0], c.points) << c.script.substr(0, 60);
    EXPECT_EQ(VmState.MotionPaths.LastX[0], c.lastX) << c.script.substr(0, 60);
    EXPECT_EQ(VmState.MotionPaths.LastY[0], c.lastY) << c.script.substr(0, 60);
    const uint8_t kind = VmState.Pc + 4 <= code.size() ? code[VmState.Pc] : 0;
    EXPECT_EQ(kind, c.after) << c.script.substr(0, 60);
  }
}

TEST_F(StageMotionPaths, MissingOperandsAndOtherSlotsChangeNothing) {
  for (const char* script : {"op 49\nend", "op 49 1\nend", "motion_path 0, 100, 5, 5\nend",
                             "motion_path 4, 100, 5, 5\nend", "motion_path -1, 100, 5, 5\nend"}) {
    Fresh();
    Load(script);
    uint8_t afterName = 0;
    ScriptRunStatement(afterName);
    for (int s = 0; s < 3; ++s) {
      EXPECT_EQ(VmState.MotionPaths.PointsLeft[s], 0) << script;
      EXPECT_EQ(VmState.MotionPaths.LastX[s], 0) << script;
    }
    EXPECT_EQ(code[VmState.Pc], InstructionCell) << script;
  }
}

TEST_F(StageMotionPaths, DroppedByCharacterQuakesAndMissingPictures) {
  struct Case {
    uint8_t screenState;
    uint16_t screenKind;
    int layer;  // a layer quake running, -1 none
    bool picture;
    bool runs;
    bool part = true;  // the slot's picture has a part (a kept show on an empty slot has none)
  };
  const Case cases[] = {
      {1, 222, -1, true, false},
      {0xFF, 220, -1, true, true},  // told to stop: over for the path, whether or not a frame passed
      {1, 221, -1, true, true},  // a flash does not move characters
      {0, 0, 1, true, false},
      {0, 0, 2, true, true},     // another slot's quake
      {0, 0, 0, true, true},     // the background's quake
      {0, 0, -1, false, false},
      {0, 0, -1, true, false, false},
  };
  for (const Case& c : cases) {
    Fresh();
    VmState.QuakeScreen.State = c.screenState;
    VmState.QuakeScreen.Kind = c.screenKind;
    if (c.layer >= 0) VmState.QuakeLayers.State[c.layer] = 1;
    if (!c.picture) VmState.VisualImageNumbers[1] = 0;
    if (!c.part) PartsTable[1759] = PartRecord{};
    Run("motion_path 1, 100, 10, 20, 30, 40");
    EXPECT_EQ(VmState.MotionPaths.PointsLeft[0], c.runs ? 2 : 0) << int(c.screenState) << " " << c.layer;
    // A dropped path keeps its end point recorded.
    EXPECT_EQ(VmState.MotionPaths.LastX[0], 30);
    EXPECT_EQ(MotionPathPointsOf(1).StepFrames, c.runs ? 6 : 0);
  }
}

TEST_F(StageMotionPaths, QuakesAndTheEffectsOptionFinishEveryPathAtItsEndPoint) {
  struct Case {
    const char* stopper;  // statement run after the first point was reached
    bool effectsOff;
  };
  const Case cases[] = {{"quake_left fx(222), -1", false}, {"quake_screen fx(220), -1", false},
                        {"filter_none", true}};
  for (const Case& c : cases) {
    Fresh();
    Run("motion_path 1, 100, 10, 20, 30, 40, 50, 60");
    Frames(6);
    EXPECT_EQ(VmState.Locals[15], 10);
    Run(c.stopper);
    if (c.effectsOff) SystemData.EffectsOn = 0;
    Frames(1);
    EXPECT_EQ(VmState.MotionPaths.PointsLeft[0], 0) << c.stopper;
    EXPECT_EQ(Part(1759).x, 50) << c.stopper;
    EXPECT_EQ(Part(1759).y, 60) << c.stopper;
    // The locals keep the last point actually reached.
    EXPECT_EQ(VmState.Locals[15], 10) << c.stopper;
    EXPECT_EQ(VmState.Locals[16], 20) << c.stopper;
  }
  // A slot that loses its picture just stops.
  Fresh();
  Run("motion_path 1, 100, 10, 20, 30, 40");
  VmState.VisualImageNumbers[1] = 0;
  Frames(6);
  EXPECT_EQ(VmState.MotionPaths.PointsLeft[0], 0);
  EXPECT_EQ(Part(1759).x, 0);
}

TEST_F(StageMotionPaths, WaitEndsWithThePathOrFinishesItOnInput) {
  Load("motion_path 1, 100, 10, 20, 30, 40\nmotion_wait 1");
  RunNext();
  EXPECT_EQ(RunNext(), 12u);
  EXPECT_EQ(Part(1759).x, 30);

  // A click finishes it at once: end point, locals at the last point reached.
  Load("motion_path 1, 100, 10, 20, 30, 40, 50, 60\nmotion_wait 1");
  RunNext();
  host.input[host.frames + 7].left = true;
  EXPECT_EQ(RunNext(), 7u);
  EXPECT_EQ(Part(1759).x, 50);
  EXPECT_EQ(VmState.MotionPaths.PointsLeft[0], 0);
  EXPECT_EQ(VmState.Locals[15], 10);

  // With a non-zero second value nothing but the last point ends it.
  Load("motion_path 1, 100, 10, 20, 30, 40\nmotion_wait 1, 1");
  RunNext();
  host.held.push_back({ActionSkipHold, 0, 100000});
  SkipMode = 1;
  EXPECT_EQ(RunNext(), 12u);
  EXPECT_EQ(VmState.Locals[15], 30);

  // Skip mode, the effects option off, or no path: at once.
  Load("motion_path 1, 100, 10, 20, 30, 40\nmotion_wait 1");
  RunNext();
  EXPECT_EQ(RunNext(), 0u);
  EXPECT_EQ(Part(1759).x, 30);
  host.held.clear();
  SkipMode = 0;
  Load("motion_path 1, 100, 10, 20, 30, 40\nmotion_wait 1");
  RunNext();
  SystemData.EffectsOn = 0;
  EXPECT_EQ(RunNext(), 0u);
  SystemData.EffectsOn = 1;
  for (const char* s : {"motion_wait 1", "motion_wait 2", "motion_wait 4", "motion_wait -1"})
    EXPECT_EQ(Run(s), 0u) << s;
}

// The click or key that reads on at a wait for the player is that wait's alone: the path or
// layer wait that follows in the same frame runs its full length. What is held (the skip key)
// still cuts it at once, and a click of a later frame still does.
TEST_F(StageMotionPaths, TheInputThatReadsOnDoesNotCutTheNextWait) {
  struct Case {
    const char* name;
    StageInput read;         // the frame that ends `wait_click`
    bool skip_held;          // the skip key held from that frame on
    uint32_t later_click;    // a click this many frames into the next wait (0: none)
    const char* next;        // the statements after `wait_click`; the last one waits
    uint32_t frames;         // what the last one takes
    int16_t x;               // the slot 1 picture's x then
    int32_t local15, local16;
  };
  const char* path = "motion_path 1, 100, 10, 20, 30, 40, 50, 60\nmotion_wait 1";
  const Case cases[] = {
      {"a click reads on; the path runs to its end", {{}, {}, true, 0}, false, 0, path, 18, 50, 50, 60},
      {"decide reads on", {{ActionDecide}, {}, false, 0}, false, 0, path, 18, 50, 50, 60},
      {"the wheel turned backward reads on", {{}, {}, false, 2}, false, 0, path, 18, 50, 50, 60},
      {"a layer's move runs to its end", {{}, {}, true, 0}, false, 0, "layer_move 1, 70, 80, 100\nlayer_move_wait 1",
       6, 70, 0, 0},
      {"a click of a later frame finishes the path", {{}, {}, true, 0}, false, 3, path, 3, 50, 0, 0},
      {"the held skip key finishes it at once", {{ActionSkipHold}, {}, false, 0}, true, 0, path, 0, 50, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    Load(std::string("wait_click\n") + c.next);
    host.input[2] = c.read;
    if (c.skip_held) host.held.push_back({ActionSkipHold, 2, 100000});
    EXPECT_EQ(RunNext(), 2u) << "wait_click";
    if (c.later_click != 0) host.input[2 + c.later_click].left = true;
    EXPECT_EQ(RunNext(), 0u);
    EXPECT_EQ(RunNext(), c.frames);
    EXPECT_EQ(Part(1759).x, c.x);
    EXPECT_EQ(VmState.Locals[15], c.local15);
    EXPECT_EQ(VmState.Locals[16], c.local16);
  }
}

TEST_F(StageMotionPaths, NewPathReplacesTheRunningOne) {
  Run("motion_path 1, 100, 10, 20, 30, 40, 50, 60");
  Frames(6);
  Run("motion_path 1, 50, 1, 2");
  EXPECT_EQ(VmState.MotionPaths.PointsLeft[0], 1);
  Frames(3);
  EXPECT_EQ(Part(1759).x, 1);
  EXPECT_EQ(VmState.MotionPaths.PointsLeft[0], 0);
}

TEST_F(StageMotionPaths, RecordIsByteExactAndALoadedCountBeyondThePathIsEnded) {
  Run("motion_path 3, 100, 1, 2, -3, 4");
  const uint8_t want[16] = {0, 0, 2, 0, 0, 0, 0, 0, 0xFD, 0xFF, 0, 0, 0, 0, 4, 0};
  Show(3, 225, 0);
  Run("motion_path 3, 100, 1, 2, -3, 4");
  EXPECT_EQ(std::memcmp(StateBytes(0xa0e), want, 16), 0);
  // A state claiming more points than any path holds (and no points in memory) ends at its end.
  VmState.MotionPaths.PointsLeft[2] = 250;
  Frames(1);
  EXPECT_EQ(VmState.MotionPaths.PointsLeft[2], 0);
  EXPECT_EQ(Part(1767).x, -3);
  SceneRebuildRequest = 1;
  VmState.MotionPaths.PointsLeft[2] = 2;
  Frames(20);
  EXPECT_EQ(VmState.MotionPaths.PointsLeft[2], 2);
  SceneRebuildRequest = 0;
}

}  // namespace
}  // namespace velmora::test
