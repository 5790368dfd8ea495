// The in-game system menu: a panel of six buttons over the running scene (options, back to the
// previous choice, jump to the next choice, back to the title, quit, close), opened from the
// message and choice waits.
#pragma once
#include <cstdint>

#include "screens/screen_services.h"

namespace velmora {

constexpr int kSystemMenuPanelPart = 711;
constexpr int kSystemMenuButtonFirst = 705;  // 705-710
constexpr int kSystemMenuButtons = 6;

enum : int32_t {
  kSystemMenuOptions = 0,
  kSystemMenuPrevChoice = 1,
  kSystemMenuNextChoice = 2,
  kSystemMenuTitle = 3,
  kSystemMenuQuit = 4,
  kSystemMenuClose = 5,
};

// The highlighted position when the menu leaves: -1 after close or cancel, 1 after a rewind that
// requested a rebuild, 2 after a confirmed jump (the caller raises SkipToChoiceRequest), 3 after
// a confirmed return to the title, 4 after a confirmed quit; whatever is highlighted when the
// program ends or a rebuild or title return was requested meanwhile.
// The options and the rewind to the last choice are those of `to`.
int32_t RunSystemMenu(const ScreenDestinations& to);
int32_t RunSystemMenu();  // with ProgramScreenDestinations()

// Whether button i can be chosen now (1 and 2 are grey during a scene replay; 1 without a choice
// in the backlog, 2 while a choice is open).
bool SystemMenuEnabled(int32_t button, bool has_choice);
// Sets the panel and the buttons at `alpha`, the disabled ones grey, the highlighted one lit.
void DrawSystemMenu(int32_t highlight, uint8_t alpha, bool has_choice);

}  // namespace velmora
