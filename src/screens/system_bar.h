// The button bar at the bottom edge of the message window: one small button and eight buttons
// from the system sheet (visual slot 9). The bar draws itself and tells which button lies under
// the cursor; the interpreter's waits turn a click on a button into an input action.
#pragma once
#include <cstdint>

#include "app/input_manager.h"

namespace velmora {

constexpr int32_t kSystemBarButtons = 9;  // 0 the small button, 1-8 the buttons

struct SystemBarStateRecord {
  uint8_t Enabled[kSystemBarButtons];  // 1 usable, 0 drawn grey
  uint8_t Visible;                     // the bar is shown
  uint8_t AutoOn;                      // button 3 shows its active image
  uint8_t SkipOn;                      // button 2 shows its active image
  uint8_t HitTestOn;                   // the bar answers the mouse (0 while the system menu is open)
};
static_assert(sizeof(SystemBarStateRecord) == 13);

extern SystemBarStateRecord SystemBarState;

// Everything back to its start values: all enabled, hidden, modes off, hit testing on.
void ResetSystemBarState();

// The action a click on each button becomes: replay the voice, backlog, skip, auto, quick save,
// quick load, save screen, load screen, system menu.
extern const InputAction kSystemBarActions[kSystemBarButtons];

// Where the cursor is (client coordinates of the 800 x 600 picture); bound by the program to the
// mouse. Unbound, the cursor is nowhere and every hit test answers -1.
using SystemBarCursorFn = bool (*)(int32_t* x, int32_t* y);
void SetSystemBarCursor(SystemBarCursorFn cursor);

// -1 when the bar is hidden, hit testing is off or the point is on no button; else 0-8. Left and
// top edges are inside, right and bottom edges outside.
int32_t SystemBarHitTestAt(int32_t x, int32_t y);
int32_t SystemBarHitTest();

// Sets the bar's parts (1672-1687) for this frame, or clears them while it is hidden. `hovered`
// is a hit value or -1.
void DrawSystemBar(int32_t hovered);
// Hides the bar (Visible := 0) and clears its parts at once.
void HideSystemBar();
// Both mode mirrors off (AutoOn, SkipOn := 0).
void ClearSystemBarModes();

}  // namespace velmora
