// The interpreter's main loop on the main thread (title, story, back to the title) and its
// per-frame tick, which the frame step calls once a frame.
//
// What lies on the interpreter's floor or below it (the start-up splash and the run pictures,
// the fade from black, the parts table, the voices) the loop calls itself. It reaches what lies
// above it (title screen, stage rebuild, look-ahead, saves, the button bar, the screens' copies
// of the parts table) through MainLoopHooks; a missing hook is skipped. Until a title screen is
// bound the loop starts the story at script 1 at once, and a return to the title starts it again.
#pragma once
#include <cstdint>
#include <string>

namespace velmora {

class CMouse;

struct MainLoopHooks {
  // Each reaches a floor above the interpreter's (named in brackets).
  // The title screen: nonzero means quit. Null: the story starts at once. (screens)
  int32_t (*RunTitleMenu)() = nullptr;
  // RebuildStageFromState. (stage)
  void (*RebuildStage)() = nullptr;
  // The look-ahead to the next choice on a copy of the script (CSearchScript mode 1). (lookahead)
  void (*RunSkipToChoice)() = nullptr;
  // A scene replay ran (then the title return writes neither save000.sav nor config.dat). (screens)
  bool (*ReplayModeOn)() = nullptr;
  // The title return's work above the interpreter's floor. The loop's own share is
  // TitleReturnStage (the parts table zeroed, voices and channels 2, 3 and 0 stopped) and, after
  // the files are written, TitleReturnSlots (visual slots 1-8, 13, 17 and their partners emptied,
  // the button bar parts zeroed) of script/title_return.h. Before the first: the screens' kept
  // parts tables forgotten (story) and the particles ended (stage); after the second: the button
  // bar hidden (screens).
  void (*BeforeTitleReturnStage)() = nullptr;
  void (*AfterTitleReturnSlots)() = nullptr;
  // The frame tick's button bar: DrawSystemBar(SystemBarHitTest()). (screens)
  void (*DrawSystemBar)() = nullptr;
  // The mode icon part 1689 cleared and SystemBarState.SkipOn := 0 (skip mode cancelled).
  // (screens)
  void (*SkipModeCancelled)() = nullptr;
  // A click on the bar's automatic-mode button outside the waits that read the bar themselves.
  // (messages)
  void (*AutoButtonClick)() = nullptr;
  // Every start, after save000.sav is read: the next positions of the automatic and quick rings
  // from the ring files on disk (RingPositionsFromDisk). (saves)
  void (*RingPositionsFromDisk)() = nullptr;
  // A screen keeps a copy of the parts table that it puts back when it closes. (story)
  bool (*PartsKeptByScreen)() = nullptr;
};

void SetMainLoopHooks(const MainLoopHooks& hooks);
const MainLoopHooks& GetMainLoopHooks();

// The program's main loop; returns when the program ends.
void ScriptMainLoop();

// The story loop of the main loop, one pass after another: first what a return asked for, then
// the next statement.
enum class StoryStep : uint8_t { GoesOn, BackAtTitle };
// Before the next statement: the stage rebuilt when a return asked for it (an open menu or a
// full-screen page then faded in from black, SceneRebuildRequest := 0, JustRestored := 1), else
// the return to the title when one was asked for (BackAtTitle: the story has ended).
StoryStep ScriptStoryReturns();
// The next statement of the story (ScriptRunStatement), then the skip to the next choice it asked
// for: the look-ahead to the menu, and the rebuild of its stage asked for unless the skip ended at
// a return to the title. The statement's kind; 0 when the script had none left.
uint8_t ScriptStoryStatement(uint8_t& after_name_block);
// Once a frame, from the frame step.
void ScriptFrameTick();
// The left, right or middle button went down in this frame.
bool AnyMouseButtonPressed(const CMouse& mouse);

// The two timed captions that the frame tick removes 2,000 ms after they were shown.
extern std::u16string SceneCaptionText;
extern uint32_t SceneCaptionStart;
extern std::u16string BgmCaptionText;
extern uint32_t BgmCaptionStart;
constexpr uint32_t kCaptionMs = 2000;
// 1 from a caption's layout until the frame tick has taken its glyphs away: the tick clears a
// caption's glyph parts only while they are the caption's, never what a screen (the scene index)
// laid out in the same parts of the system glyph pool while no caption showed. A caption that
// goes while a screen keeps a copy of the table stays marked until the copy is back, so that its
// glyphs, put back with the copy, go too.
extern uint8_t SceneCaptionGlyphsShown;
extern uint8_t BgmCaptionGlyphsShown;
// SceneCaptionText := U+300E.
void ResetSceneCaption();

// Binds the interpreter's host (frame step and input) to TheApp.
void InstallAppScriptHost();

}  // namespace velmora
