// The system menu.
#include "screens/system_menu.h"

#include "graphics/parts_table.h"
#include "story/stage_snapshot.h"
#include "screens/confirm.h"
#include "screens/menu_input.h"
#include "story/history.h"
#include "screens/screen_host.h"
#include "screens/screen_services.h"
#include "screens/system_bar.h"
#include "script/script_host.h"
#include "script/vm_state.h"

namespace velmora {
namespace {

// Runs a modal menu over the scene: a fade in, a loop that steps a frame, redraws, reads one
// command and acts on it, then a fade out. RunSystemMenu owns the highlight and lends it by
// reference to ReadMenuCommand and ActOnButton; its last value is the return value that tells the
// caller what was done. Panel and buttons are consecutive entries of the shared PartsTable.
// Leaving the scene is requested through the globals SceneRebuildRequest and TitleReturnRequest,
// which the loop tests before it draws.
constexpr int32_t kSheetSlot = 9;
constexpr int32_t kButtonX = 331;
constexpr int32_t kButtonY = 140;
constexpr int32_t kButtonW = 142;
constexpr int32_t kButtonH = 30;
constexpr uint8_t kGrey = 160;

// y < kButtonY has to be tested before the division, which truncates toward zero: y = 139 would
// give -1 / 30 = 0 and hit the first button. y = 205 gives 65 / 30 = 2; from y = 320 on the
// quotient is 6 or more and gives -1.
int32_t ButtonUnderCursor() {
  int32_t x = -1, y = -1;
  ScreenHost().Cursor(&x, &y);
  if (x < kButtonX || x >= kButtonX + kButtonW || y < kButtonY) return -1;
  const int32_t i = (y - kButtonY) / kButtonH;
  return i < kSystemMenuButtons ? i : -1;
}

// Relies on the panel's index following the last button's, so that one loop covers both.
void SetMenuAlpha(uint8_t alpha) {
  for (int i = kSystemMenuButtonFirst; i <= kSystemMenuPanelPart; ++i) PartsTable[static_cast<size_t>(i)].A = alpha;
}

void ClearMenuParts() {
  for (int i = kSystemMenuButtonFirst; i <= kSystemMenuPanelPart; ++i) ClearPart(i);
}

// The mouse: a left click chooses the button under the cursor, a right or middle click cancels.
// The keys: decide before cancel, then up and down.
MenuCommand ReadMenuCommand(int32_t& highlight, bool keyboard) {
  IScriptHost& in = ScriptHost();
  IScreenHost& host = ScreenHost();
  MenuCommand c;
  if (!keyboard) {
    HoverMenuHighlight(highlight, ButtonUnderCursor());
    // Takes the highlight as it stands, also -1; RunSystemMenu drops a negative choice.
    if (in.IsLeftClicked()) c.chosen = highlight;
    else if (host.IsRightClicked() || host.IsMiddleClicked()) c.cancel = true;
  } else if (in.IsPressed(ActionDecide)) {
    c.chosen = highlight;
  } else if (in.IsPressed(ActionCancel)) {
    c.cancel = true;
  } else {
    MoveMenuHighlight(highlight, kSystemMenuButtons);
  }
  return c;
}

// An enabled button chosen: true when the menu leaves after it.
bool ActOnButton(int32_t button, int32_t& highlight, const ScreenDestinations& to) {
  switch (button) {
    case kSystemMenuOptions:
      // The menu is off the screen while the options run; the false below lets the loop draw it
      // again.
      ClearMenuParts();
      if (to.OptionScreen) to.OptionScreen(1);
      return false;
    case kSystemMenuPrevChoice:
      if (ConfirmAction(kConfirmPreviousChoice) && to.BackToLastChoice) to.BackToLastChoice();
      // Read from the request, not from the confirmation: a confirmed rewind that requested no
      // rebuild keeps the menu open.
      return SceneRebuildRequest == 1;
    case kSystemMenuNextChoice:
      if (!ConfirmAction(kConfirmNextChoice)) return false;
      CaptureStageSnapshot();
      return true;
    case kSystemMenuTitle:
      if (!ConfirmAction(kConfirmTitle)) return false;
      TitleReturnRequest = 1;
      ScreenServices().FadeScreen(0, 255, 30);
      return true;
    case kSystemMenuQuit:
      SpeakMenuVoice(9);
      if (!ConfirmAction(kConfirmQuit)) return false;
      QuitFromScreen();
      return true;
    default:
      PlayScreenSe(kSeLeave);
      // Makes a close return the same value as a cancel.
      highlight = -1;
      return true;
  }
}

}  // namespace

bool SystemMenuEnabled(int32_t button, bool has_choice) {
  if (button == kSystemMenuPrevChoice) return !ReplayModeOn() && has_choice;
  if (button == kSystemMenuNextChoice) return !ReplayModeOn() && VmState.AtChoice != 1;
  return button >= 0 && button < kSystemMenuButtons;
}

void DrawSystemMenu(int32_t highlight, uint8_t alpha, bool has_choice) {
  SetPart(kSystemMenuPanelPart, 200, 254, 300, 100, kSheetSlot, 0, 438);
  PartsTable[kSystemMenuPanelPart].A = alpha;
  for (int32_t i = 0; i < kSystemMenuButtons; ++i) {
    const int index = kSystemMenuButtonFirst + i;
    // The lit picture lies one button width to the right on the sheet, 200 + 142 = 342, and the
    // rows have the same step as on the screen: button 3 is drawn at y 230 from row 528.
    SetPart(index, kButtonW, kButtonH, kButtonX, static_cast<int16_t>(kButtonY + kButtonH * i), kSheetSlot,
            i == highlight ? 342 : 200, static_cast<int16_t>(438 + kButtonH * i));
    PartRecord& p = PartsTable[static_cast<size_t>(index)];
    p.A = alpha;
    if (!SystemMenuEnabled(i, has_choice)) p.R = p.G = p.B = kGrey;
  }
}

int32_t RunSystemMenu() { return RunSystemMenu(ProgramScreenDestinations()); }

int32_t RunSystemMenu(const ScreenDestinations& to) {
  IScriptHost& in = ScriptHost();
  // Read once, so that the grey buttons and the test of a chosen one agree for as long as the menu
  // is open.
  const bool has_choice = TheHistory.HasChoice();
  // Off until the end of the function; the loop is left only by break, so the line that sets it
  // back to 1 is reached.
  SystemBarState.HitTestOn = 0;
  PlayScreenSe(kSeLeave);
  DrawSystemMenu(-1, 0, has_choice);
  for (int k = 0; k < 16; ++k) {
    SetMenuAlpha(static_cast<uint8_t>(17 * k));
    in.FrameStep();
  }
  SetMenuAlpha(255);

  int32_t highlight = -1;
  bool keyboard = false;
  for (;;) {
    if (!in.FrameStep()) break;
    // When this returns false, the pass ends without a request test, a redraw or a command.
    if (!UpdateScreenInputMode(keyboard, false)) continue;
    if (SceneRebuildRequest == 1 || TitleReturnRequest == 1) break;
    DrawSystemMenu(highlight, 255, has_choice);

    const MenuCommand c = ReadMenuCommand(highlight, keyboard);
    if (c.cancel) {
      PlayScreenSe(kSeLeave);
      highlight = -1;
      break;
    }
    // A grey button is ignored without a sound, and ActOnButton sees only enabled positions from 0
    // to 5.
    if (c.chosen < 0 || !SystemMenuEnabled(c.chosen, has_choice)) continue;
    if (ActOnButton(c.chosen, highlight, to)) break;
  }

  for (int k = 0; k < 16; ++k) {
    SetMenuAlpha(static_cast<uint8_t>(255 - 17 * k));
    in.FrameStep();
  }
  ClearMenuParts();
  SystemBarState.HitTestOn = 1;
  return highlight;
}

}  // namespace velmora
