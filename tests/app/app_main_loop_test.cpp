// The interpreter's main loop and frame tick over the headless application, with a tiny script
// of hand-made cells whose test opcode steers the loop.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app_harness.h"
#include "platform/key_codes.h"
#include "script/cells.h"
#include "script/main_loop.h"
#include "script/opcode_table.h"
#include "script/script_file.h"
#include "script/vm_state.h"

namespace velmora {
namespace {

using test::AppHarness;

constexpr uint32_t kTestOpcode = 21;  // an empty command, steered by the test
constexpr uint32_t kJumpOpcode = 28;

struct LoopProbe {
  std::function<void(int call)> on_command;  // the test opcode's body, per call from 1
  int calls = 0;
  int rebuilds = 0;
  int fades = 0;
  int skips = 0;
  int title_menus = 0;
  int stage_returns = 0;
  int slot_returns = 0;
  int cancels = 0;
  int32_t title_result = 0;
  bool replay = false;
  std::function<void()> during_skip;
  std::vector<std::pair<int32_t, int32_t>> cleared;
  bool part64_used = false;
  int ring_restores = 0;
  bool part96_used = false;
  bool kept = false;  // a screen keeps a copy of the parts table
  const int32_t* renders = nullptr;  // frames drawn so far
  std::vector<std::string> order;     // the run pictures' reads and the title, in turn
};
LoopProbe* probe = nullptr;

void TestCommand() { probe->on_command(++probe->calls); }

class MainLoopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    probe = &probe_;
    ResetScriptFlags();
    ResetOpcodeTable();
    SetOpcodeHandler(kTestOpcode, TestCommand);
    MainLoopHooks hooks;
    hooks.RebuildStage = [] { ++probe->rebuilds; };
    hooks.FadeInFromBlack = [] { ++probe->fades; };
    hooks.RunSkipToChoice = [] {
      ++probe->skips;
      if (probe->during_skip) probe->during_skip();
    };
    hooks.RunTitleMenu = [] {
      ++probe->title_menus;
      return probe->title_result;
    };
    hooks.ReplayModeOn = [] { return probe->replay; };
    hooks.TitleReturnStage = [] { ++probe->stage_returns; };
    hooks.TitleReturnSlots = [] { ++probe->slot_returns; };
    hooks.SkipModeCancelled = [] { ++probe->cancels; };
    hooks.ClearParts = [](int32_t a, int32_t b) { probe->cleared.push_back({a, b}); };
    hooks.PartInUse = [](int32_t i) { return i == 64 && probe->part64_used; };
    hooks.RingPositionsFromDisk = [] { ++probe->ring_restores; };
    hooks.PartInUse = [](int32_t i) { return (i == 64 && probe->part64_used) || (i == 96 && probe->part96_used); };
    hooks.PartsKeptByScreen = [] { return probe->kept; };
    SetMainLoopHooks(hooks);
    h_.parts->OnTick = [] { ScriptFrameTick(); };
    app_ = &h_.Start();
    SetBaseDirectory(Utf8ToUtf16(h_.dir.str()));
    // Script 1: the test command, then a jump back to it.
    WriteScript({InstructionCell | (kTestOpcode << 8), InstructionCell | (kJumpOpcode << 8), LabelCell | (0u << 8)});
  }
  void TearDown() override {
    SetMainLoopHooks({});
    ResetOpcodeTable();
    ResetScriptFlags();
    CloseScriptFile();
    probe = nullptr;
  }
  void WriteScript(const std::vector<uint32_t>& cells) {
    std::filesystem::create_directories(h_.dir.path() / "TAK");
    std::ofstream out(h_.dir.path() / "TAK" / "TAK00001.BIN", std::ios::binary);
    for (uint32_t c : cells) {
      uint8_t b[4];
      WriteU32(b, c);
      out.write(reinterpret_cast<const char*>(b), 4);
    }
  }
  std::filesystem::path SaveData() const { return h_.dir.path() / "SaveData" / "save000.sav"; }
  std::filesystem::path ConfigDat() const { return h_.dir.path() / "SaveData" / "config.dat"; }

  LoopProbe probe_;
  AppHarness h_;
  CAppCore* app_ = nullptr;
};

TEST_F(MainLoopTest, TheStoryStartsAtScriptOneAfterTwentyFramesAndEndsWithTheWindow) {
  int ticks_at_first = -1;
  probe_.on_command = [&](int call) {
    if (call == 1) ticks_at_first = h_.parts->Ticks;
    if (call == 3) app_->Close();
  };
  ScriptMainLoop();
  EXPECT_EQ(probe_.title_menus, 1);
  EXPECT_EQ(ticks_at_first, 20);
  EXPECT_EQ(probe_.calls, 3);
  EXPECT_EQ(InGame.load(), 1);
  EXPECT_EQ(std::filesystem::file_size(SaveData()), kSystemDataSize) << "written at the end";
  EXPECT_EQ(ScriptCodeSize, 0u) << "the script is closed";
}

// The run pictures wait for the splash's first frame (the program's first frame does not wait
// for them) and are read once, before the title; without a splash they are read at once.
TEST_F(MainLoopTest, TheRunPicturesAreReadAfterTheSplashsFirstFrameAndBeforeTheTitle) {
  probe_.title_result = 1;
  probe_.on_command = [](int) { ADD_FAILURE() << "no story"; };
  probe_.renders = &h_.parts->Renders;
  static int splash_frames = 0;
  struct Case {
    const char* name;
    int splash_frames;  // -1: no splash
    int32_t drawn_at_read;
  } cases[] = {
      {"a splash of three frames", 3, 1},
      {"a splash that ends before its first frame", 0, 0},
      {"no splash", -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetScriptFlags();
    probe_.order.clear();
    h_.parts->Renders = 0;
    splash_frames = c.splash_frames;
    MainLoopHooks hooks = GetMainLoopHooks();
    hooks.LoadRunPictures = [] { probe->order.push_back("pictures after " + std::to_string(*probe->renders)); };
    hooks.ShowStartupSplash = nullptr;
    if (c.splash_frames >= 0)
      hooks.ShowStartupSplash = [] {
        for (int i = 0; i < splash_frames; ++i) UpdateFrame();
      };
    hooks.RunTitleMenu = [] {
      probe->order.push_back("title");
      return probe->title_result;
    };
    SetMainLoopHooks(hooks);
    ScriptMainLoop();
    const std::vector<std::string> want = {"pictures after " + std::to_string(c.drawn_at_read), "title"};
    EXPECT_EQ(probe_.order, want);
  }
}

// The rings' next positions come from their files on disk at every start: save000.sav holds those
// of the last clean end, and a run killed after it made ring saves beyond them.
TEST_F(MainLoopTest, TheRingsAreTakenFromDiskAtEveryStart) {
  probe_.title_result = 1;
  probe_.on_command = [](int) { ADD_FAILURE() << "no story"; };
  struct Step {
    const char* name;
    std::function<void()> prepare;
    int restores;  // counted so far
  } steps[] = {
      {"missing", [&] { std::filesystem::remove(SaveData()); }, 1},
      {"written by the quit before", [] {}, 2},
      {"cut short", [&] { std::filesystem::resize_file(SaveData(), 100); }, 3},
      {"written again", [] {}, 4},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.prepare();
    ScriptMainLoop();
    EXPECT_EQ(probe_.ring_restores, step.restores);
    EXPECT_EQ(std::filesystem::file_size(SaveData()), kSystemDataSize);
  }
  EXPECT_TRUE(std::filesystem::exists(SaveData().string() + ".bad"));
}

TEST_F(MainLoopTest, AQuitFromTheTitleLeavesTheScriptToTheProcessExit) {
  probe_.title_result = 1;
  probe_.on_command = [](int) { ADD_FAILURE() << "no story"; };
  ScriptMainLoop();
  EXPECT_EQ(probe_.calls, 0);
  EXPECT_TRUE(std::filesystem::exists(SaveData()));
  EXPECT_GT(ScriptCodeSize, 0u);
}

TEST_F(MainLoopTest, TheTitleReturnWritesTheFilesUnlessAReplayRan) {
  for (bool replay : {false, true}) {
    std::filesystem::remove(SaveData());
    std::filesystem::remove(ConfigDat());
    probe_ = LoopProbe{};
    probe_.replay = replay;
    probe_.on_command = [&](int call) {
      if (call == 1) TitleReturnRequest = 1;
      if (call == 2) {
        EXPECT_EQ(std::filesystem::exists(SaveData()), !replay);
        EXPECT_EQ(std::filesystem::exists(ConfigDat()), !replay);
        EXPECT_EQ(TitleReturnRequest.load(), 0);
        TitleReturnRequest = 1;
      }
      if (call == 3) app_->Close();
    };
    if (replay) {
      // A new application: the previous round closed the window.
      h_.app.reset();
      app_ = &h_.Start();
      SetBaseDirectory(Utf8ToUtf16(h_.dir.str()));
    }
    ScriptMainLoop();
    EXPECT_EQ(probe_.title_menus, 3) << "replay " << replay;
    EXPECT_EQ(probe_.stage_returns, 2);
    EXPECT_EQ(probe_.slot_returns, 2);
  }
}

TEST_F(MainLoopTest, RebuildAndSkipRequestsAreServedBeforeTheNextStatement) {
  WriteScript({InstructionCell | (kTestOpcode << 8), InstructionCell | (kTestOpcode << 8),
               InstructionCell | (kJumpOpcode << 8), LabelCell | (0u << 8)});
  probe_.on_command = [&](int call) {
    switch (call) {
      case 1:
        VmState.AtChoice = 1;
        SceneRebuildRequest = 1;
        TitleReturnRequest = 1;  // served only after the rebuild's statement
        break;
      case 2:
        EXPECT_EQ(probe_.rebuilds, 1);
        EXPECT_EQ(probe_.fades, 1) << "a rebuild at an open choice fades in from black";
        EXPECT_EQ(JustRestored.load(), 1);
        EXPECT_EQ(probe_.stage_returns, 0) << "the rebuild goes straight to the statement";
        TitleReturnRequest = 0;
        VmState.AtChoice = 0;
        SkipToChoiceRequest = 1;
        break;
      case 3:
        EXPECT_EQ(probe_.skips, 1);
        EXPECT_EQ(probe_.rebuilds, 2) << "a skip asks for a rebuild";
        EXPECT_EQ(probe_.fades, 1);
        EXPECT_EQ(SkipToChoiceRequest.load(), 0);
        probe_.during_skip = [] { TitleReturnRequest = 1; };
        SkipToChoiceRequest = 1;
        break;
      case 4:
        EXPECT_EQ(probe_.rebuilds, 2) << "a skip that ends in a title request asks for no rebuild";
        EXPECT_EQ(probe_.stage_returns, 1);
        app_->Close();
        break;
    }
  };
  ScriptMainLoop();
  EXPECT_EQ(probe_.calls, 4);
}

TEST_F(MainLoopTest, AScriptThatNeverWaitsStillRunsFrames) {
  int ticks = 0;
  probe_.on_command = [&](int call) {
    if (call == 1) ticks = h_.parts->Ticks;
    if (call == 30000) {
      EXPECT_GE(h_.parts->Ticks - ticks, 2);
      app_->Close();
    }
  };
  ScriptMainLoop();
  EXPECT_EQ(probe_.calls, 30000);
  EXPECT_TRUE(h_.log.Contains(u"statements without a wait"));
}

TEST_F(MainLoopTest, SkipModeIsCancelledByAnyPressExceptAtAChoice) {
  const struct {
    const char* name;
    uint8_t at_choice;
    std::function<void()> act;
    bool cancelled;
  } cases[] = {
      {"a key", 0, [&] { h_.input->Keyboard->Press(kKeySpace); }, true},
      {"a right click", 0, [&] { h_.windows->Queue({MsgKind::RButtonDown}); }, true},
      {"nothing", 0, [] {}, false},
      {"a key at a choice", 1, [&] { h_.input->Keyboard->Press(kKeySpace); }, false},
  };
  for (const auto& c : cases) {
    h_.input->Keyboard->ReleaseAll();
    h_.windows->ButtonsNow = 0;
    ASSERT_TRUE(app_->Update());  // everything up again
    probe_.cancels = 0;
    SkipMode = 1;
    VmState.AtChoice = c.at_choice;
    c.act();
    ASSERT_TRUE(app_->Update());
    EXPECT_EQ(SkipMode.load(), c.cancelled ? 0 : 1) << c.name;
    EXPECT_EQ(probe_.cancels, c.cancelled ? 1 : 0) << c.name;
  }
}

TEST_F(MainLoopTest, CaptionsGoTwoSecondsAfterTheyWereShown) {
  for (uint32_t shown : {5000u, 0xFFFFF000u}) {
    h_.clock->Set(shown);
    SceneCaptionText = u"第一章";
    SceneCaptionStart = shown;
    SceneCaptionGlyphsShown = 1;
    BgmCaptionText = u"曲";
    BgmCaptionStart = shown + 1000;
    BgmCaptionGlyphsShown = 1;
    probe_.cleared.clear();
    uint32_t before = VmFrameCounter;
    h_.clock->Set(shown + 1999);
    ScriptFrameTick();
    EXPECT_EQ(VmFrameCounter - before, 1u);
    EXPECT_FALSE(SceneCaptionText.empty()) << std::hex << shown;
    h_.clock->Set(shown + 2000);
    ScriptFrameTick();
    EXPECT_TRUE(SceneCaptionText.empty()) << std::hex << shown;
    EXPECT_EQ(SceneCaptionStart, 0u);
    EXPECT_FALSE(BgmCaptionText.empty());
    h_.clock->Set(shown + 3000);
    ScriptFrameTick();
    EXPECT_TRUE(BgmCaptionText.empty());
    const std::vector<std::pair<int32_t, int32_t>> cleared = {{64, 95}, {96, 127}};
    EXPECT_EQ(probe_.cleared, cleared);
    EXPECT_EQ(SceneCaptionGlyphsShown, 0);
    EXPECT_EQ(BgmCaptionGlyphsShown, 0);
  }
  ResetSceneCaption();
  EXPECT_EQ(SceneCaptionText, u"\u300E");
}

// The parts from 64 on are the captions' only while a caption holds them: with none shown they
// are the system glyphs of whoever lays them out (the backlog's scene index, from part 64 or 96),
// which the tick leaves alone frame after frame. A caption that went while a screen kept a copy
// of the table is cleared once more when the copy is back.
TEST_F(MainLoopTest, TheTickClearsOnlyTheCaptionsOwnGlyphs) {
  using Ranges = std::vector<std::pair<int32_t, int32_t>>;
  struct Case {
    const char* name;
    bool scene_caption, bgm_caption;  // shown at 5000 ms, gone at 7000 ms
    bool kept_during;                 // a screen keeps the table from 6000 to 9000 ms
    bool part64, part96;              // in use all along (the index's glyphs, or the copy's)
    Ranges while_kept, after;         // cleared from 6000 to 9000 ms, and on the ticks after
  };
  const Case cases[] = {
      {"no caption, the index from part 64", false, false, true, true, true, {}, {}},
      {"a scene caption shown before, the index from part 96", false, false, true, false, true, {}, {}},
      {"no caption, no screen", false, false, false, true, true, {}, {}},
      {"a scene caption gone during a screen", true, false, true, true, true, {{64, 95}}, {{64, 95}}},
      {"a music caption gone during a screen", false, true, true, true, true, {{96, 127}}, {{96, 127}}},
      {"a scene caption gone without a screen", true, false, false, true, false, {{64, 95}}, {}},
      {"a caption gone, its parts free after the screen", true, true, true, false, false,
       {{64, 95}, {96, 127}}, {}},
  };
  for (const Case& c : cases) {
    SceneCaptionText.clear();
    BgmCaptionText.clear();
    SceneCaptionStart = BgmCaptionStart = 0;
    SceneCaptionGlyphsShown = BgmCaptionGlyphsShown = 0;
    probe_.part64_used = probe_.part96_used = false;
    probe_.kept = false;
    h_.clock->Set(5000);
    if (c.scene_caption) {
      SceneCaptionText = u"\u300E第一話\u300F";
      SceneCaptionStart = 5000;
      SceneCaptionGlyphsShown = 1;
    }
    if (c.bgm_caption) {
      BgmCaptionText = u"♪曲";
      BgmCaptionStart = 5000;
      BgmCaptionGlyphsShown = 1;
    }
    ScriptFrameTick();
    probe_.kept = c.kept_during;
    probe_.part64_used = c.part64;
    probe_.part96_used = c.part96;
    probe_.cleared.clear();
    for (uint32_t t = 6000; t <= 9000; t += 500) {
      h_.clock->Set(t);
      ScriptFrameTick();
    }
    EXPECT_EQ(probe_.cleared, c.while_kept) << c.name;
    probe_.kept = false;
    probe_.cleared.clear();
    for (int i = 0; i < 5; ++i) ScriptFrameTick();
    EXPECT_EQ(probe_.cleared, c.after) << c.name;
    EXPECT_EQ(SceneCaptionGlyphsShown, 0) << c.name;
    EXPECT_EQ(BgmCaptionGlyphsShown, 0) << c.name;
  }
}

}  // namespace
}  // namespace velmora
