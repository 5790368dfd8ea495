// The interpreter's main loop and frame tick over the headless application, with a tiny script
// of hand-made cells whose test opcode steers the loop. What the loop calls on its own floor and
// below runs for real over the real services: the splash and the run pictures over visual slots
// on a recording device, the fade from black and the caption clears over the parts table, the
// voices over a sound manager on the virtual audio device. Only the hooks to the floors above
// (title, stage rebuild, look-ahead, saves, screens) are the test's.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/frame_step.h"
#include "app_harness.h"
#include "files/file_cache.h"
#include "graphics/part_indices.h"
#include "graphics/parts_links.h"
#include "graphics/parts_table.h"
#include "graphics/visual_slots.h"
#include "graphics/visuals_fixture.h"
#include "platform/key_codes.h"
#include "script/cells.h"
#include "script/main_loop.h"
#include "script/opcode_table.h"
#include "script/script_file.h"
#include "script/script_host.h"
#include "script/sound_commands.h"
#include "script/vm_state.h"
#include "sound/sound_fixtures.h"
#include "sound/sound_manager.h"

namespace velmora {
namespace {

using test::AppHarness;

constexpr uint32_t kTestOpcode = 21;  // an empty command, steered by the test
constexpr uint32_t kJumpOpcode = 28;
// The run pictures: the system sheet and the particle texture, told apart by their sizes.
constexpr uint32_t kSheetWidth = 6, kSheetHeight = 2;
constexpr uint32_t kParticlesWidth = 4, kParticlesHeight = 3;
// The caption parts (64-95, 96-127) and four on either side, each group seen on its own.
constexpr std::pair<int32_t, int32_t> kGlyphGroups[] = {{60, 63}, {64, 95}, {96, 127}, {128, 131}};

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
  bool fader_black = false;           // the fader part was black at the last tick
  std::function<void()> on_title;
};
LoopProbe* probe = nullptr;

void TestCommand() { probe->on_command(++probe->calls); }

// The run pictures once read: the system sheet waits in slot 9's pending slot, the particle
// texture is shown in slot 16. Each read is noted with the frames drawn by then, and the slots
// are emptied again, so that a second read is noted too.
void NoteRunPictures() {
  CVisualSlots* slots = CVisualSlots::Current();
  std::shared_ptr<CVisual> sheet = slots->Get(9 + kVisualPendingOffset);
  std::shared_ptr<CVisual> particles = slots->Get(16);
  if (!sheet && !particles) return;
  uint32_t w = 0, h = 0, pw = 0, ph = 0;
  if (sheet) sheet->GetSize(&w, &h);
  if (particles) particles->GetSize(&pw, &ph);
  const bool right = w == kSheetWidth && h == kSheetHeight && pw == kParticlesWidth && ph == kParticlesHeight &&
                     !slots->Get(16 + kVisualPendingOffset);
  probe->order.push_back(right ? "pictures after " + std::to_string(probe->renders ? *probe->renders : -1)
                               : "other pictures");
  slots->Release(9 + kVisualPendingOffset);
  slots->Release(16);
}

// A fade from black starts where the fader part turns black.
void NoteFader() {
  const PartRecord& f = PartsTable[ScreenFaderPart];
  const bool black = f.used && f.A == 255 && f.R == 0 && f.G == 0 && f.B == 0;
  if (black && !probe->fader_black) ++probe->fades;
  probe->fader_black = black;
}

// Before a tick: each part of the glyph groups holds a glyph (a width), in use where a screen's
// glyphs or a kept copy are (part64_used for 64-95, part96_used for 96-127).
void StampGlyphParts() {
  for (const auto& [first, last] : kGlyphGroups)
    for (int32_t i = first; i <= last; ++i) {
      PartRecord& p = PartsTable[static_cast<size_t>(i)];
      std::memset(&p, 0, sizeof p);
      p.width = 1;
      p.used = (first == 64 && probe->part64_used) || (first == 96 && probe->part96_used);
    }
}

// After it: the zeroed parts of each group, as a range.
void NoteClearedGlyphParts() {
  for (const auto& [first, last] : kGlyphGroups) {
    int32_t lo = -1, hi = -1;
    for (int32_t i = first; i <= last; ++i)
      if (PartsTable[static_cast<size_t>(i)].width == 0) {
        if (lo < 0) lo = i;
        hi = i;
      }
    if (lo >= 0) probe->cleared.push_back({lo, hi});
  }
}

// The frame tick with the glyph parts stamped before it and their clears noted after it.
void GlyphTick() {
  StampGlyphParts();
  ScriptFrameTick();
  NoteClearedGlyphParts();
}

// The tick of every frame: the interpreter's, then what the test notes.
void NotingTick() {
  ScriptFrameTick();
  NoteRunPictures();
  NoteFader();
}

// The parts' frame step (the fades run their frames through it) over the application.
class AppPartsFrameStep final : public IFrameStep {
 public:
  bool Update() override { return UpdateFrame(); }
};

class MainLoopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    probe = &probe_;
    ResetScriptFlags();
    ResetOpcodeTable();
    SetOpcodeHandler(kTestOpcode, TestCommand);
    MainLoopHooks hooks;
    hooks.RebuildStage = [] { ++probe->rebuilds; };
    hooks.RunSkipToChoice = [] {
      ++probe->skips;
      if (probe->during_skip) probe->during_skip();
    };
    hooks.RunTitleMenu = [] {
      ++probe->title_menus;
      if (probe->on_title) probe->on_title();
      return probe->title_result;
    };
    hooks.ReplayModeOn = [] { return probe->replay; };
    hooks.BeforeTitleReturnStage = [] { ++probe->stage_returns; };
    hooks.AfterTitleReturnSlots = [] { ++probe->slot_returns; };
    hooks.SkipModeCancelled = [] { ++probe->cancels; };
    hooks.RingPositionsFromDisk = [] { ++probe->ring_restores; };
    hooks.PartsKeptByScreen = [] { return probe->kept; };
    SetMainLoopHooks(hooks);
    h_.parts->OnTick = NotingTick;
    PartsServices services;
    services.frameStep = std::make_shared<AppPartsFrameStep>();
    InstallPartsServices(std::move(services));
    CVisualSlots::SetCurrent(&slots_);
    app_ = &h_.Start();
    SetBaseDirectory(Utf8ToUtf16(h_.dir.str()));
    ClearFileCache();
    WritePicture(30001, kSheetWidth, kSheetHeight);
    WritePicture(30100, kParticlesWidth, kParticlesHeight);
    // Script 1: the test command, then a jump back to it.
    WriteScript({InstructionCell | (kTestOpcode << 8), InstructionCell | (kJumpOpcode << 8), LabelCell | (0u << 8)});
  }
  void TearDown() override {
    SetScriptHost(nullptr);
    SetScriptSoundManager(nullptr);
    CVisualSlots::SetCurrent(nullptr);
    InstallPartsServices({});
    ClearFileCache();
    ClearPartsTable();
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
  void WritePicture(int number, uint32_t w, uint32_t h) {
    char name[32];
    std::snprintf(name, sizeof name, "VIS/VIS%05d.op2", number);
    test::WriteBytes(h_.dir.path() / name, test::PictureBytes(test::PatternRgba(w, h), w, h));
  }
  std::filesystem::path SaveData() const { return h_.dir.path() / "SaveData" / "save000.sav"; }
  std::filesystem::path ConfigDat() const { return h_.dir.path() / "SaveData" / "config.dat"; }

  LoopProbe probe_;
  AppHarness h_;
  CAppCore* app_ = nullptr;
  test::RecordingD3D d3d_;  // the device the pictures' textures are made on
  CVisualSlots slots_;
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
// for them) and are read once, before the title; once the splash was shown in this run they are
// read at once.
TEST_F(MainLoopTest, TheRunPicturesAreReadAfterTheSplashsFirstFrameAndBeforeTheTitle) {
  probe_.title_result = 1;
  probe_.on_command = [](int) { ADD_FAILURE() << "no story"; };
  probe_.renders = &h_.parts->Renders;
  struct Case {
    const char* name;
    bool host;          // the splash runs its frames over the application (else it ends at once)
    bool splash_shown;  // shown in this run already
    int32_t drawn_at_read;
  } cases[] = {
      {"the whole splash", true, false, 1},
      {"a splash that ends before its first frame", false, false, 0},
      {"the splash shown already", true, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetScriptFlags();
    SplashShown = c.splash_shown ? 1 : 0;
    probe_.order.clear();
    h_.parts->Renders = 0;
    if (c.host) InstallAppScriptHost();
    else SetScriptHost(nullptr);
    MainLoopHooks hooks = GetMainLoopHooks();
    hooks.RunTitleMenu = [] {
      NoteRunPictures();
      probe->order.push_back("title");
      return probe->title_result;
    };
    SetMainLoopHooks(hooks);
    ScriptMainLoop();
    SetScriptHost(nullptr);
    const std::vector<std::string> want = {"pictures after " + std::to_string(c.drawn_at_read), "title"};
    EXPECT_EQ(probe_.order, want);
    EXPECT_EQ(SplashShown.load(), 1u);
    if (c.host && !c.splash_shown) {
      EXPECT_GE(h_.parts->Renders, 61 + 61 + 300 + 61 + 60) << "the splash ran";
    }
  }
}

// The story's start waits while a voice channel (5-12) plays, such as the title's call of its
// name, then for 20 frames; the other channels do not hold it.
TEST_F(MainLoopTest, TheStoryWaitsForTheVoicesOfTheTitle) {
  std::filesystem::create_directories(h_.dir.path() / "VCE");
  std::filesystem::create_directories(h_.dir.path() / "_SE");
  const auto tone = test::ToneBytes(test::Tone(22050, 1, {test::Sine(4.0, 22050)}));
  test::WriteBytes((h_.dir.path() / "VCE" / "VCE00001.ogg").string(), tone);
  test::WriteBytes((h_.dir.path() / "_SE" / "_SE00005.ogg").string(), tone);
  auto device = test::OpenVirtualDevice({22050, 1, 16});
  CSoundManager sound(device, std::make_shared<ScriptSoundEnvironment>());
  SetScriptSoundManager(&sound);
  static CSoundManager* g_sound = nullptr;
  static int32_t g_voice_slot = -1;
  static bool g_effect = false;
  g_sound = &sound;
  struct Case {
    const char* name;
    int32_t voice_slot;  // -1: none
    bool effect;         // a looping sound effect on channel 2 plays throughout
    int32_t stop_tick;   // the tick at which the voice is stopped
    int32_t first_statement_tick;
  } cases[] = {
      {"no sound", -1, false, -1, 20},
      {"a voice in the first slot, until the seventh frame", 0, false, 7, 27},
      {"a voice in the last slot, until the fourth frame", 7, false, 4, 24},
      {"a sound effect", -1, true, -1, 20},
  };
  bool first_round = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!first_round) {  // the previous round closed the window
      h_.app.reset();
      app_ = &h_.Start();
      SetBaseDirectory(Utf8ToUtf16(h_.dir.str()));
    }
    first_round = false;
    g_voice_slot = c.voice_slot;
    g_effect = c.effect;
    probe_.calls = 0;
    probe_.on_title = [] {
      if (g_voice_slot >= 0) {
        ASSERT_EQ(g_sound->PlayVoice(g_voice_slot, 1, true), 0);
      }
      if (g_effect) {
        ASSERT_EQ(g_sound->PlaySeA(5, 1), 0);
      }
    };
    const int32_t ticks_at_title = h_.parts->Ticks;
    h_.parts->OnTick = [&] {
      NotingTick();
      if (c.stop_tick >= 0 && h_.parts->Ticks - ticks_at_title == c.stop_tick) {
        ASSERT_TRUE(sound.IsVoicePlaying(-1)) << "still playing until then";
        sound.StopVoices();
      }
    };
    int32_t first = -1;
    probe_.on_command = [&](int call) {
      if (call == 1) first = h_.parts->Ticks - ticks_at_title;
      app_->Close();
    };
    ScriptMainLoop();
    EXPECT_EQ(first, c.first_statement_tick);
    if (c.effect) {
      EXPECT_TRUE(sound.IsPlaying(kSeAChannel)) << "the effect played all along";
    }
    for (int32_t ch = 0; ch < 16; ++ch) sound.Stop(ch);
  }
  h_.parts->OnTick = NotingTick;
  SetScriptSoundManager(nullptr);
  g_sound = nullptr;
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

// After a rebuild the screen comes in from black at once at an open menu and in full-screen text,
// and is left to the next window message otherwise.
TEST_F(MainLoopTest, ARebuildAtAMenuOrInFullScreenTextFadesInFromBlack) {
  struct Case {
    const char* name;
    uint8_t at_choice, full_screen;
    int fades;
  };
  for (const Case& c : {Case{"window text", 0, 0, 0}, Case{"an open menu", 1, 0, 1}, Case{"full-screen text", 0, 1, 1}}) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    WriteScript({InstructionCell | (kTestOpcode << 8), InstructionCell | (kTestOpcode << 8),
                 InstructionCell | (kJumpOpcode << 8), LabelCell | (0u << 8)});
    probe_ = {};
    probe_.on_command = [&](int call) {
      if (call == 1) {
        VmState.AtChoice = c.at_choice;
        VmState.NvlMode = c.full_screen;
        SceneRebuildRequest = 1;
      } else if (call == 2) {
        EXPECT_EQ(probe_.fades, c.fades);
        EXPECT_FALSE(c.fades && PartsTable[ScreenFaderPart].used) << "the fader is cleared after the fade";
        VmState.AtChoice = VmState.NvlMode = 0;
        app_->Close();
      }
    };
    ScriptMainLoop();
    EXPECT_EQ(probe_.rebuilds, 1);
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
        EXPECT_FALSE(PartsTable[ScreenFaderPart].used) << "and clears the fader after it";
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
    GlyphTick();
    EXPECT_EQ(VmFrameCounter - before, 1u);
    EXPECT_FALSE(SceneCaptionText.empty()) << std::hex << shown;
    h_.clock->Set(shown + 2000);
    GlyphTick();
    EXPECT_TRUE(SceneCaptionText.empty()) << std::hex << shown;
    EXPECT_EQ(SceneCaptionStart, 0u);
    EXPECT_FALSE(BgmCaptionText.empty());
    h_.clock->Set(shown + 3000);
    GlyphTick();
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
    GlyphTick();
    probe_.kept = c.kept_during;
    probe_.part64_used = c.part64;
    probe_.part96_used = c.part96;
    probe_.cleared.clear();
    for (uint32_t t = 6000; t <= 9000; t += 500) {
      h_.clock->Set(t);
      GlyphTick();
    }
    EXPECT_EQ(probe_.cleared, c.while_kept) << c.name;
    probe_.kept = false;
    probe_.cleared.clear();
    for (int i = 0; i < 5; ++i) GlyphTick();
    EXPECT_EQ(probe_.cleared, c.after) << c.name;
    EXPECT_EQ(SceneCaptionGlyphsShown, 0) << c.name;
    EXPECT_EQ(BgmCaptionGlyphsShown, 0) << c.name;
  }
}

}  // namespace
}  // namespace velmora
