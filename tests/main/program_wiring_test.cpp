// The program's own wiring: after the start-up bindings of the composition root run over a
// headless application, every hook and host that the game is meant to have is bound.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include <cstdint>

#include "app/app_harness.h"
#include "app/direct3d.h"
#include "app/input_manager.h"
#include "app/msg_hook.h"
#include "base/ustring.h"
#include "files/pack_fixture.h"
#include "files/paths.h"
#include "graphics/visual.h"
#include "graphics/visual_slots.h"
#include "messages/choice_menu.h"
#include "messages/message_display.h"
#include "screens/cg_gallery.h"
#include "screens/font_dialog.h"
#include "screens/message_box.h"
#include "screens/option_screen.h"
#include "screens/save_load_screen.h"
#include "screens/scene_replay.h"
#include "screens/screen_host.h"
#include "graphics/parts_links.h"
#include "graphics/renderer_batch.h"
#include "lookahead/search_script.h"
#include "main/program.h"
#include "platform/d3d_recording.h"
#include "messages/message_host.h"
#include "script/main_loop.h"
#include "script/opcode_table.h"
#include "script/script_host.h"
#include "script/sound_commands.h"
#include "script/startup_splash.h"
#include "script/title_return.h"
#include "script/vm_state.h"
#include "stage/stage_commands.h"
#include "stage/stage_rebuild.h"
#include "story/history.h"
#include "story/scene_list.h"
#include "saves/save_slots.h"
#include "screens/screen_services.h"
#include "graphics/parts_table.h"
#include "savedata/system_data.h"
#include "screens/system_bar.h"
#include "text/cfont.h"
#include "text/text_manager.h"

namespace velmora {
namespace {

struct Binding {
  const char* name;
  std::function<bool()> bound;
};

bool Handled(uint32_t opcode) { return OpcodeTable[opcode] != DefaultOpcodeHandler(opcode); }

const Binding kBindings[] = {
    // The main loop.
    {"main loop RunTitleMenu", [] { return GetMainLoopHooks().RunTitleMenu != nullptr; }},
    {"main loop RebuildStage", [] { return GetMainLoopHooks().RebuildStage != nullptr; }},
    {"main loop RunSkipToChoice", [] { return GetMainLoopHooks().RunSkipToChoice != nullptr; }},
    {"main loop BeforeTitleReturnStage", [] { return GetMainLoopHooks().BeforeTitleReturnStage != nullptr; }},
    {"main loop AfterTitleReturnSlots", [] { return GetMainLoopHooks().AfterTitleReturnSlots != nullptr; }},
    {"main loop RingPositionsFromDisk", [] { return GetMainLoopHooks().RingPositionsFromDisk != nullptr; }},
    {"main loop PartsKeptByScreen", [] { return GetMainLoopHooks().PartsKeptByScreen != nullptr; }},
    // The frame tick.
    {"frame tick DrawSystemBar", [] { return GetMainLoopHooks().DrawSystemBar != nullptr; }},
    {"frame tick SkipModeCancelled", [] { return GetMainLoopHooks().SkipModeCancelled != nullptr; }},
    // The interpreter reset.
    {"reset ClearHistory", [] { return GetScriptResetHooks().ClearHistory != nullptr; }},
    {"reset ClearSystemBarModes", [] { return GetScriptResetHooks().ClearSystemBarModes != nullptr; }},
    {"reset ClearSceneList", [] { return GetScriptResetHooks().ClearSceneList != nullptr; }},
    {"reset text manager", [] { return ScriptTextManager() != nullptr && ScriptTextManager() == TheApp->TextManager; }},
    // The message display and its host.
    {"block ShowSpeakerName", [] { return GetScriptBlockHandlers().ShowSpeakerName != nullptr; }},
    {"block ShowMessageText", [] { return GetScriptBlockHandlers().ShowMessageText != nullptr; }},
    {"block ShowNvlText", [] { return GetScriptBlockHandlers().ShowNvlText != nullptr; }},
    {"message host", [] { return MessageHostBound(); }},
    {"opcode msgwin_show", [] { return Handled(71); }},
    {"opcode nvl_wait_click", [] { return Handled(109); }},
    // Choices, scene titles and save captions.
    {"opcode choice_add", [] { return Handled(2); }},
    {"opcode choice_menu", [] { return Handled(42); }},
    {"opcode save_caption_set", [] { return Handled(51); }},
    {"opcode scene_title", [] { return Handled(157); }},
    // The sound and movie commands.
    {"opcode movie_play", [] { return Handled(34); }},
    {"opcode bgm_play", [] { return Handled(35); }},
    {"opcode se_a_play", [] { return Handled(36); }},
    {"opcode bgm_stop", [] { return Handled(64); }},
    {"opcode se_a_stop", [] { return Handled(65); }},
    {"sound commands' sound manager", [] { return ScriptSoundManager() != nullptr; }},
    {"movie HideSystemBar", [] { return GetScriptMovieHooks().HideSystemBar != nullptr; }},
    {"movie ClearSystemBarModes", [] { return GetScriptMovieHooks().ClearSystemBarModes != nullptr; }},
    // The stage commands and their per-frame updaters.
    {"opcode shake_bg", [] { return Handled(59); }},
    {"opcode motion_path", [] { return Handled(49); }},
    {"opcode filter_none", [] { return Handled(95); }},
    {"opcode layer_alpha_fade", [] { return Handled(121); }},
    {"renderer stage updaters are the stage's",
     [] { return dynamic_cast<CStageFrameHooks*>(GetPartsServices().stage.get()) != nullptr; }},
    {"opcode bg_movie", [] { return Handled(156); }},
    {"opcode bg_show", [] { return Handled(4); }},
    {"opcode chara_show_center", [] { return Handled(9); }},
    {"opcode chara_swap", [] { return Handled(142); }},
    {"opcode overlay_hide", [] { return Handled(123); }},
    {"opcode particle1_start", [] { return Handled(66); }},
    {"opcode particle3_stop", [] { return Handled(76); }},
    {"opcode se_b_play", [] { return Handled(10); }},
    {"opcode voice_stop_all", [] { return Handled(33); }},
    {"opcode se_a_play_vol", [] { return Handled(143); }},
    {"movie ShowBgmCaption", [] { return GetScriptMovieHooks().ShowBgmCaption != nullptr; }},
    {"the application's movie player", [] { return TheApp && TheApp->Movie != nullptr; }},
    {"rebuild RebuildMessageWindow", [] { return GetStageRebuildHooks().RebuildMessageWindow != nullptr; }},
    // The extras and the option screen.
    // The screens the title and the menus go to, and the rewinds, are the program's own.
    {"screens' destinations",
     [] {
       const ScreenDestinations& d = ProgramScreenDestinations();
       return d.SaveLoadScreen == RunSaveLoadScreen && d.OptionScreen == RunOptionScreen &&
              d.CgGallery == RunCgGallery && d.SceneReplay == RunSceneReplay &&
              d.JumpBackToRecord == JumpBackFromScreen && d.BackToLastChoice != nullptr;
     }},
    {"main loop ReplayModeOn", [] { return GetMainLoopHooks().ReplayModeOn != nullptr; }},
    // The look-ahead's rewinds and replays.
    {"the look-ahead's run chore", [] { return GetLookaheadHooks().PrepareRun != nullptr; }},
    // The renderer's services.
    {"renderer frame step", [] { return GetPartsServices().frameStep != nullptr; }},
    {"renderer input", [] { return GetPartsServices().input != nullptr; }},
    {"renderer pictures", [] { return GetPartsServices().pictures != nullptr; }},
    {"renderer stage updaters", [] { return GetPartsServices().stage != nullptr; }},
    {"renderer glyphs", [] { return GetPartsServices().glyphs != nullptr; }},
};

// The headless application over the program's own parts, with the program's bindings made.
class ProgramBindingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    AppEnvironment env = h.Environment();
    env.Parts = MakeProgramParts();
    h.app = std::make_unique<CAppCore>(env);
    TheApp = h.app.get();
    ASSERT_EQ(h.app->Initialize(), 0) << h.log.Dump();
    InstallProgramBindings();
  }
  void TearDown() override {
    SetScriptHost(nullptr);
    SetScriptTextManager(nullptr);  // the application's, deleted by Finalize
    h.app->Finalize();
    TheApp = nullptr;
    ResetScriptState();
  }
  test::AppHarness h;
};

TEST_F(ProgramBindingsTest, EveryHookIsBoundAfterStartUp) {
  for (const Binding& b : kBindings) EXPECT_TRUE(b.bound()) << b.name << " is not bound";
}

// Every archive of the game is checked at the start, each damaged one told once by name: a cut
// data4.pak as much as system.pak.
TEST_F(ProgramBindingsTest, EveryArchiveOfTheGameIsCheckedAtTheStart) {
  const std::u16string base = GetBaseDirectory();
  SetBaseDirectory(Utf8ToUtf16(h.dir.str()));
  // The others sound: one stored entry each.
  const test::Bytes sound = test::Cat({test::Header(1), test::Record(u"a.txt", 1, 0, 12 + 76), test::Text("a")});
  for (const char* name : {"data0.pak", "data1.pak", "data2.pak", "data3.pak", "data5.pak", "system.pak"})
    test::WriteBytes(h.dir.path() / name, sound);
  // The count says two pictures; the file ends after the header.
  test::WriteBytes(h.dir.path() / "data4.pak", test::Header(2));
  h.log.Clear();
  CheckGameArchives();
  SetBaseDirectory(base);
  const std::vector<std::u16string> lines = h.log.Lines();
  ASSERT_EQ(lines.size(), 1u) << h.log.Dump();
  EXPECT_NE(lines[0].find(u"data4.pak is cut short in its records: its count of 2 entries runs past its 12 bytes"),
            std::u16string::npos)
      << h.log.Dump();
}

// The interpreter reset gives the text manager the player's face, weight and style, at size 24
// whatever size a message left open.
TEST_F(ProgramBindingsTest, ResetAppliesThePlayersTextSettings) {
  CTextManager& text = *TheApp->TextManager;
  ASSERT_EQ(text.TextStyle(), 2);
  text.SetFont(u"IPAGothic", 40, 0, 400);
  const std::u16string face = u"IPAGothic";
  std::fill(std::begin(SystemData.FontFace), std::end(SystemData.FontFace), u'\0');
  std::copy(face.begin(), face.end(), SystemData.FontFace);
  SystemData.BoldText = 1;
  SystemData.TextStyle = 0;

  ResetScriptState();
  EXPECT_EQ(text.Font().FaceName(), u"IPAGothic");
  EXPECT_EQ(text.Font().Weight(), 600);
  EXPECT_EQ(text.Font().Height(), 24);
  EXPECT_EQ(text.TextStyle(), 0);

  SystemData.BoldText = 0;
  SystemData.TextStyle = 1;
  ResetScriptState();
  EXPECT_EQ(text.Font().Weight(), 400);
  EXPECT_EQ(text.TextStyle(), 1);
}

// A background visual opens an event movie through the bound movie textures: a playing movie
// texture of the video's size; a missing file fails with its log line.
TEST_F(ProgramBindingsTest, VisualsOpenEventMoviesAsMovieTextures) {
  // The headless application has no drawing device; the movie texture draws on a recording one.
  std::shared_ptr<CDirect3D> d3d = CDirect3D::GetInstance();
  d3d->UseGraphicsSystem(std::make_shared<RecordingGraphicsSystem>());
  ASSERT_EQ(d3d->Initialize(RenderWindow{}), 0);
  {
    CVisual visual;
    ASSERT_EQ(visual.OpenMovie(Utf8ToUtf16(VELMORA_WIRING_MOVIE), false), 0) << h.log.Dump();
    std::shared_ptr<IMovieFrameSource> movie = AsMovieTexture(visual.GetTexture());
    ASSERT_TRUE(movie) << "the visual holds no movie texture";
    EXPECT_TRUE(movie->IsPlaying());
    uint32_t w = 0, hgt = 0;
    visual.GetSize(&w, &hgt);
    EXPECT_EQ(w, 64u);
    EXPECT_EQ(hgt, 48u);

    CVisual missing;
    EXPECT_NE(missing.OpenMovie(Utf8ToUtf16(std::string(VELMORA_WIRING_MOVIE) + ".missing"), false), 0);
    EXPECT_FALSE(AsMovieTexture(missing.GetTexture()) && AsMovieTexture(missing.GetTexture())->IsPlaying());
    EXPECT_TRUE(h.log.Contains(u"CMovieTexture >> AddSourceFilter")) << h.log.Dump();
  }
  d3d->Release();
  d3d->UseGraphicsSystem(nullptr);
}

// The title return leaves the button bar hidden and its parts unused.
TEST_F(ProgramBindingsTest, TitleReturnHidesTheButtonBar) {
  SystemBarState.Visible = 1;
  DrawSystemBar(-1);
  bool drawn = false;
  for (int i = kSystemBarFirst; i <= kSystemBarLast; ++i) drawn = drawn || PartsTable[i].used;
  ASSERT_TRUE(drawn);
  // In the main loop's order: its own share of the return between the hooks.
  GetMainLoopHooks().BeforeTitleReturnStage();
  TitleReturnStage();
  TitleReturnSlots();
  GetMainLoopHooks().AfterTitleReturnSlots();
  EXPECT_EQ(SystemBarState.Visible, 0);
  for (int i = kSystemBarFirst; i <= kSystemBarLast; ++i) EXPECT_FALSE(PartsTable[i].used) << "part " << i;
}

// The interpreter reset of a new game through the program's bindings: the backlog, the scene list
// and the button bar's mode mirrors emptied, the text style given to the application's text.
TEST_F(ProgramBindingsTest, TheResetEmptiesTheBacklogAndTheSceneList) {
  TheHistory.Records.push_back(HistoryRecord{});
  TheSceneList.Push(VmState);
  SystemBarState.AutoOn = 1;
  SystemBarState.SkipOn = 1;
  SystemData.TextStyle = kTextStyleShadow;
  ResetScriptState();
  EXPECT_TRUE(TheHistory.Records.empty());
  EXPECT_EQ(TheSceneList.Count(), 0);
  EXPECT_EQ(SystemBarState.AutoOn, 0);
  EXPECT_EQ(SystemBarState.SkipOn, 0);
  EXPECT_EQ(TheApp->TextManager->TextStyle(), kTextStyleShadow);
}

// What the screens' bindings do: each acts on the application object, not on a null stand-in.
TEST_F(ProgramBindingsTest, TheScreensBindingsActOnTheApplication) {
  struct NoHook final : IWinMsgHook {
    intptr_t OnMessage(const WindowMessage&) override { return 0; }
  };
  const Binding does[] = {
      {"font dialog driver: the application's text, window hooks and cursor",
       [] {
         std::shared_ptr<IModalBoxDriver> d = FontDialogDriver();
         if (!d || d->Text() != TheApp->TextManager) return false;
         NoHook hook;
         d->Attach(&hook);
         const bool first = !TheApp->Window.Hooks.empty() && TheApp->Window.Hooks.front() == &hook;
         d->Detach(&hook);
         const bool gone = std::find(TheApp->Window.Hooks.begin(), TheApp->Window.Hooks.end(),
                                     static_cast<IWinMsgHook*>(&hook)) == TheApp->Window.Hooks.end();
         int32_t x = -1, y = -1;
         return first && gone && d->Cursor(&x, &y);
       }},
      {"option services: the application's display mode",
       [] {
         OptionServices().ToFullscreen();
         const bool full = TheApp->Windowed == 0;
         OptionServices().ToWindowed();
         return full && TheApp->Windowed != 0;
       }},
      {"screen host: the application's mouse, cursor and text",
       [] {
         IScreenHost& host = ScreenHost();
         TheApp->Input->Mouse.X = 123;
         TheApp->Input->Mouse.Y = 45;
         int32_t x = -1, y = -1;
         host.Cursor(&x, &y);
         host.SetCursorShown(false);
         const bool hidden = TheApp->Window.CursorShown == 0 && !host.CursorShown();
         host.SetCursorShown(true);
         return x == 123 && y == 45 && hidden && TheApp->Window.CursorShown != 0 &&
                host.Text() == TheApp->TextManager;
       }},
      {"screen services: the application's mouse, window, settings and picture slots",
       [] {
         IScreenServices& s = ScreenServices();
         s.SetDoubleClicks(true);
         const bool on = TheApp->Input->Mouse.DoubleClickEnabled == 1;
         s.SetDoubleClicks(false);
         CVisualSlots* slots = CVisualSlots::Current();
         if (!slots) return false;
         slots->Set(20, std::make_shared<CVisual>());
         slots->Set(20 + kVisualPendingOffset, std::make_shared<CVisual>());
         s.ReleaseSlot(20);
         return on && TheApp->Input->Mouse.DoubleClickEnabled == 0 && !slots->Get(20) &&
                !slots->Get(20 + kVisualPendingOffset) && s.AppConfig() == TheApp->Config &&
                s.WindowExists() == TheApp->Window.Exists() && s.WindowExists();
       }},
      {"message glyphs after the options: shown whole in their own colours",
       [] {
         if (GetOptionScreenHooks().RestoreMessageGlyphs == nullptr) return false;
         PartRecord& g = PartsTable[kMessageGlyphPoolFirst];
         g.used = 1;
         g.A = 30, g.R = 255, g.G = 0, g.B = 0;  // a red word still fading in
         MessageGlyphFirst = 0;
         MessageGlyphEnd = 1;
         GetOptionScreenHooks().RestoreMessageGlyphs();
         const bool kept = g.A == 255 && g.R == 255 && g.G == 0 && g.B == 0;
         MessageGlyphFirst = MessageGlyphEnd = 0;
         ClearPart(kMessageGlyphPoolFirst);
         return kept;
       }},
  };
  for (const Binding& b : does) EXPECT_TRUE(b.bound()) << b.name;
}

// A frame step that records the splash's parts each frame and clicks on a chosen frame.
class SplashRecorder final : public IScriptHost {
 public:
  struct Frame {
    uint8_t faderUsed, faderA, faderR, backgroundUsed;
    uint64_t reads;  // what `reads` said at this frame
  };
  std::vector<Frame> frames;
  size_t clickAt = SIZE_MAX;
  std::function<uint64_t()> reads = [] { return uint64_t{0}; };
  bool FrameStep() override {
    const PartRecord& f = PartsTable[ScreenFaderPart];
    frames.push_back({f.used, f.A, f.R, PartsTable[BackgroundPart].used, reads()});
    ++VmFrameCounter;
    return true;
  }
  bool IsPressed(InputAction) override { return false; }
  bool IsDown(InputAction) override { return false; }
  bool IsLeftClicked() override { return frames.size() == clickAt; }
  bool IsAnyButtonDown() override { return false; }
  int32_t Wheel() override { return 0; }
  void ConsumeInputEdges() override {}  // nothing that runs here waits for the player
};

TEST_F(ProgramBindingsTest, SplashFadesInFromWhiteHoldsUntilAClickAndFadesToBlack) {
  SplashRecorder rec;
  rec.clickAt = 61 + 61 + 10;  // the tenth frame of the hold
  SetScriptHost(&rec);
  PlayStartupSplash();

  // Black to white over 61 frames, the picture shown, white uncovered over 61 frames.
  ASSERT_GE(rec.frames.size(), 61u + 61u + 10u + 61u + 60u);
  EXPECT_EQ(rec.frames[0].faderR, 0);
  EXPECT_EQ(rec.frames[30].faderR, 127);
  EXPECT_EQ(rec.frames[60].faderR, 255);
  EXPECT_EQ(rec.frames[60].backgroundUsed, 0);
  EXPECT_EQ(rec.frames[61].backgroundUsed, 1);
  EXPECT_EQ(rec.frames[61].faderA, 255);
  EXPECT_EQ(rec.frames[121].faderA, 0);
  // The hold ends at the click; then black rises from 0 to 255 over 61 frames.
  const size_t fade = 61 + 61 + 10;
  EXPECT_EQ(rec.frames[fade - 1].faderA, 0);
  EXPECT_EQ(rec.frames[fade].faderR, 0);
  EXPECT_EQ(rec.frames[fade].faderA, 0);
  EXPECT_EQ(rec.frames[fade + 60].faderA, 255);
  // Cleared, then 60 frames of wait.
  EXPECT_EQ(rec.frames.size(), fade + 61 + 60);
  EXPECT_FALSE(rec.frames.back().faderUsed);
  EXPECT_FALSE(rec.frames.back().backgroundUsed);
  EXPECT_FALSE(PartsTable[ScreenFaderPart].used);
}

// The splash's picture is read once the first frame has been stepped (the first ramp shows only
// the fill), so the program's first frame does not wait for it; it is there before the second
// ramp shows it.
TEST_F(ProgramBindingsTest, SplashReadsItsPictureAfterTheFirstFrame) {
  SplashRecorder rec;
  // A read fills a slot or, without the picture, logs its failure.
  rec.reads = [this] { return VisualSlotChanges() + h.log.Lines().size(); };
  const uint64_t before = rec.reads();
  SetScriptHost(&rec);
  PlayStartupSplash();
  ASSERT_GE(rec.frames.size(), 62u);
  EXPECT_EQ(rec.frames[0].reads, before) << "nothing read before the first frame";
  EXPECT_NE(rec.frames[1].reads, before) << "read after it";
  EXPECT_EQ(rec.frames[60].reads, rec.frames[1].reads) << "read once";
}

// Without a click the hold lasts 300 frames.
TEST_F(ProgramBindingsTest, SplashHoldsThreeHundredFrames) {
  SplashRecorder rec;
  SetScriptHost(&rec);
  PlayStartupSplash();
  EXPECT_EQ(rec.frames.size(), 61u + 61u + 300u + 61u + 60u);
}

}  // namespace
}  // namespace velmora
