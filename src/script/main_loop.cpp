// The interpreter's main loop and frame tick.
#include "script/main_loop.h"

#include "app/app_core.h"
#include "app/frame_step.h"
#include "base/log.h"
#include "files/paths.h"
#include "app/mouse.h"
#include "app/input_manager.h"
#include "app/timer.h"
#include "savedata/config.h"
#include "savedata/system_data.h"
#include "script/interpreter.h"
#include "script/script_file.h"
#include "script/script_host.h"
#include "script/sound_commands.h"
#include "script/startup_splash.h"
#include "script/title_return.h"
#include "script/vm_state.h"

namespace velmora {

std::u16string SceneCaptionText;
uint32_t SceneCaptionStart = 0;
std::u16string BgmCaptionText;
uint32_t BgmCaptionStart = 0;
uint8_t SceneCaptionGlyphsShown = 0;
uint8_t BgmCaptionGlyphsShown = 0;

namespace {

constexpr int32_t kSceneCaptionFirstPart = 64;
constexpr int32_t kSceneCaptionLastPart = 95;
constexpr int32_t kBgmCaptionFirstPart = 96;
constexpr int32_t kBgmCaptionLastPart = 127;
// Frames the story waits after the title before its first statement.
constexpr uint32_t kStoryStartFrames = 20;
// Statements in a row without a frame step after which the loop runs one itself: a script that
// loops without ever waiting still lets the window answer (and be closed).
constexpr uint32_t kStatementsWithoutFrame = 10000;

MainLoopHooks& Hooks() {
  static MainLoopHooks hooks;
  return hooks;
}

// The run pictures while they wait for the splash's first frame: the first tick reads them, so
// the program's first frame does not wait for them.
bool run_pictures_pending = false;

void LoadPendingRunPictures() {
  if (!run_pictures_pending) return;
  run_pictures_pending = false;
  LoadRunPictures();
}

std::u16string SystemDataPath() { return GetSaveDir() + u"save000.sav"; }

void SaveRunData() { SaveSystemData(SystemDataPath()); }

// A caption shown at t goes at the first tick at or after t + 2,000 ms (a difference in 32 bits,
// so the wrap of the clock never keeps it up). Only the caption's own glyphs are cleared: the
// parts from 64 on belong to whoever lays out system glyphs once no caption holds them.
void ExpireCaption(std::u16string& text, uint32_t& start, uint8_t& shown, int32_t first, int32_t last) {
  const bool kept = Hooks().PartsKeptByScreen && Hooks().PartsKeptByScreen();
  if (!text.empty()) {
    if (CTimer::GetTime() - start >= kCaptionMs) {
      text.clear();
      start = 0;
      if (shown) {
        ClearPartRange(first, last);
        if (!kept) shown = 0;
      }
    }
  } else if (shown && !kept) {
    // The glyphs of a caption that went while a screen kept the table, back with its copy.
    if (PartInUse(first)) ClearPartRange(first, last);
    shown = 0;
  }
}

void TitleReturn() {
  const MainLoopHooks& h = Hooks();
  if (h.BeforeTitleReturnStage) h.BeforeTitleReturnStage();
  TitleReturnStage();
  bool replay = h.ReplayModeOn && h.ReplayModeOn();
  if (!replay) {
    SaveRunData();
    if (TheApp && TheApp->Config) Config::Save(*TheApp->Config, GetConfigPath(GetSaveDir()));
  }
  TitleReturnSlots();
  if (h.AfterTitleReturnSlots) h.AfterTitleReturnSlots();
  // The parts table was zeroed: no caption's glyphs are left.
  SceneCaptionGlyphsShown = BgmCaptionGlyphsShown = 0;
  TitleReturnRequest = 0;
}

// The story's start: voices of the title finish, then 20 quiet frames. False when the program
// is ending.
bool WaitBeforeStory() {
  while (AnyVoicePlaying())
    if (!UpdateFrame()) return false;
  VmFrameCounter = 0;
  // Counted here too: a frame step without the tick must not leave this wait endless.
  for (uint32_t i = 0; i < kStoryStartFrames && VmFrameCounter < kStoryStartFrames; ++i)
    if (!UpdateFrame()) return false;
  return true;
}

}  // namespace

void SetMainLoopHooks(const MainLoopHooks& hooks) { Hooks() = hooks; }
const MainLoopHooks& GetMainLoopHooks() { return Hooks(); }

void ResetSceneCaption() { SceneCaptionText = u"\u300E"; }

bool AnyMouseButtonPressed(const CMouse& mouse) {
  return mouse.IsLeftClicked() || mouse.IsRightClicked() || mouse.IsMiddleClicked();
}

StoryStep ScriptStoryReturns() {
  const MainLoopHooks& h = Hooks();
  if (SceneRebuildRequest == 1) {
    if (h.RebuildStage) h.RebuildStage();
    // The rebuild leaves the screen black for the first window message to fade in; an open
    // menu, and a full-screen page (whose lines fade nothing in), come in from black here.
    if (VmState.AtChoice == 1 || VmState.NvlMode) FadeInFromBlack();
    SceneRebuildRequest = 0;
    JustRestored = 1;
  } else if (TitleReturnRequest == 1) {
    TitleReturn();
    return StoryStep::BackAtTitle;
  }
  return StoryStep::GoesOn;
}

uint8_t ScriptStoryStatement(uint8_t& after_name_block) {
  const MainLoopHooks& h = Hooks();
  const uint8_t kind = ScriptRunStatement(after_name_block);
  if (SkipToChoiceRequest) {
    if (h.RunSkipToChoice) h.RunSkipToChoice();
    if (!TitleReturnRequest) RequestSceneRebuild();
    SkipToChoiceRequest = 0;
  }
  return kind;
}

void ScriptMainLoop() {
  const MainLoopHooks& h = Hooks();
  // The ring positions in save000.sav are those of the last return to the title or quit: a run
  // that ended without one (killed, a crash, a power cut) made ring saves after them. At every
  // start the rings go on after their newest saves on disk, so none of them is written over.
  InitSystemData(SystemDataPath());
  if (h.RingPositionsFromDisk) h.RingPositionsFromDisk();
  // Read at the splash's first frame when the splash is still to come (at once when it was shown
  // in this run already), before the title in any case.
  run_pictures_pending = true;
  if (SplashShown != 0) LoadPendingRunPictures();
  for (;;) {
    ResetScriptState();
    if (SplashShown == 0) {
      SplashShown = 1;
      PlayStartupSplash();
    }
    LoadPendingRunPictures();
    if (h.RunTitleMenu && h.RunTitleMenu() != 0) {
      // Quit from the title: the script file is left to the process exit.
      SaveRunData();
      return;
    }
    InGame = 1;
    TitleReturnRequest = 0;
    if (SceneRebuildRequest == 0) WaitBeforeStory();
    PlayTimeBase = CTimer::GetTime();
    uint8_t after_name_block = 0;
    uint32_t frame_seen = AppFrameCounter;
    uint32_t statements_without_frame = 0;
    bool warned = false;
    for (;;) {
      if (AppDestroyed()) {
        CloseScriptFile();
        SaveRunData();
        return;
      }
      if (ScriptStoryReturns() == StoryStep::BackAtTitle) break;
      ScriptStoryStatement(after_name_block);
      if (AppFrameCounter != frame_seen) {
        frame_seen = AppFrameCounter;
        statements_without_frame = 0;
      } else if (++statements_without_frame >= kStatementsWithoutFrame) {
        if (!warned) Log(u"ScriptMainLoop >> %u statements without a wait: a frame step is run", kStatementsWithoutFrame);
        warned = true;
        UpdateFrame();
        frame_seen = AppFrameCounter;
        statements_without_frame = 0;
      }
    }
  }
}

void ScriptFrameTick() {
  const MainLoopHooks& h = Hooks();
  LoadPendingRunPictures();
  VmFrameCounter += 1;
  if (SkipMode == 1 && VmState.AtChoice == 0) {
    bool mouse = TheApp && TheApp->Input && AnyMouseButtonPressed(TheApp->Input->Mouse);
    if (AppIsPressed(ActionNone) || mouse) {
      SkipMode = 0;
      if (h.SkipModeCancelled) h.SkipModeCancelled();
    }
  }
  if (h.AutoButtonClick) h.AutoButtonClick();
  if (h.DrawSystemBar) h.DrawSystemBar();
  ExpireCaption(SceneCaptionText, SceneCaptionStart, SceneCaptionGlyphsShown, kSceneCaptionFirstPart,
                kSceneCaptionLastPart);
  ExpireCaption(BgmCaptionText, BgmCaptionStart, BgmCaptionGlyphsShown, kBgmCaptionFirstPart, kBgmCaptionLastPart);
}

}  // namespace velmora
