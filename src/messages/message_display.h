// The message display: the name and message blocks in the message window and in full-screen
// text mode, with the click wait, automatic reading, skipping, the hot keys and the read marks.
#pragma once
#include <cstdint>
#include <string_view>

#include "script/page_log.h"

#include "app/input_manager.h"
#include "graphics/part_indices.h"

namespace velmora {

struct VmStateBlock;

// While 1, holding the skip-while-held action does not skip (see the wait).
extern uint8_t HeldSkipBlocked;
// The same for the full-screen click wait.
extern uint8_t NvlHeldSkipBlocked;
// An action pressed in this frame that stops a skip and blocks the held skip: any but the held
// skip's own. Its press starts the skip; counted as a stopping input, a press that lands in the
// first frame of a skipped message (a long frame makes that likely) would block the skip it starts.
bool PressStopsHeldSkip();
// The message glyph count before and after the last message's layout.
extern uint32_t MessageGlyphFirst;
extern uint32_t MessageGlyphEnd;

// The three display routines the main loop hands blocks to (PC on the first text unit).
void ShowSpeakerName();
void ShowMessageText();
void ShowNvlText(int kind);

// The full-screen page's layout, shared by the display and by the rebuild of a page a skip
// passed. A text goes to the left margin of the page's next line (centred there when `centred`),
// or, when it continues the text before, after where that one ended; the origin then stands after
// it. The newlines move the next line down by one and a half line heights each.
void LayOutFullScreenText(std::u16string_view text, bool continued, bool centred, int32_t speed);
void AdvanceFullScreenLines(uint16_t lines);
// The page shown as these two laid it out (main thread): its layout where its glyphs began (the
// page emptied last) and the steps since. A page with no glyph is the layout as it stands now.
FullScreenPageLog ShownFullScreenPage();

// used := shown for a part that holds something (a cleared part stays unused).
void SetPartShown(int index, bool shown);
// The page's glyph parts, the tiles and the window parts (1708, 1709, 1698, 1705, 1699-1704,
// and 1711 when `with_backdrop`) get their used flag := shown; their contents stay.
void SetMessageWindowPartsUsed(bool shown, bool with_backdrop);
// Used := 0 for the page's glyph parts / the tiles (the counters are left to the caller).
void HidePageGlyphs();
void HideTiles();
// The click wait, shared by window messages and full-screen text. They differ in what the mouse
// buttons ask for, the click icon, the parts shown and hidden with the window, and the hot keys
// each offers (window messages: the system menu, the voice replay, the jump to the next choice;
// not during a scene replay).
struct ClickWaitMode {
  bool fullscreen = false;             // the full-screen text mode's wait (nvl_wait_click)
  uint16_t icon = 1;                   // full screen: the row of the click icon
  uint8_t* replay_allowed = nullptr;   // window messages: the replay button is usable
};
// Waits for the player to go on. True when the wait ended (advanced, the automatic reading's
// time, a request to the interpreter), false when the frame step reported the end. `countdown`
// is the automatic reading's frames left.
bool ClickWait(const ClickWaitMode& mode, int32_t& countdown);
// The hot keys the click wait and the choice menu both take while the window shows and no scene
// replay runs: the quick load, back to the previous choice, back to the title (asked in the
// full-screen text's own words when `fullscreen`), the load and the save screen. A quick load or
// a slot loaded asks for the stage rebuild. False for any other action.
bool TakeStoryHotKey(InputAction action, bool fullscreen);
// One frame of a message wait: the button bar's mode mirrors and the bar as the frame tick draws
// them, then the frame step (false: the program is ending).
bool MessageFrame();
// The button bar shown, or hidden with its parts cleared.
void SetSystemBarShown(bool shown);
// SkipMode and AutoMode with their button-bar mirrors.
void SetSkipMode(bool on);
void SetAutoMode(bool on);
// Held by the waits that read the button bar's clicks themselves (window messages, the choice
// menu) for as long as they run, the screens opened from them included.
class BarClickWait {
 public:
  BarClickWait();
  ~BarClickWait();
  BarClickWait(const BarClickWait&) = delete;
  BarClickWait& operator=(const BarClickWait&) = delete;
};
// Once a frame, from the frame tick: a left click in this frame on the bar's automatic-mode
// button toggles automatic mode (with its mirror) while no message or choice wait runs, so that
// the button works in the script's timed waits and the stage's waits too. Not in full-screen
// text, whose waits take a click on the bar as a click on the text.
void TakeAutoButtonClick();
// The measured height of a text for the backlog, in `state` (full-screen mode, escape names,
// text state) and the font the last message layout began with. It reads neither the text
// manager nor VmState, so the look-ahead may call it with its own state.
int32_t MeasureTextHeight(std::u16string_view text, const VmStateBlock& state);
// The display's own flags back to their start values (tests).
void ResetMessageDisplayState();

}  // namespace velmora
