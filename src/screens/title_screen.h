// The title screen (background, logo, two pages of menu items, the title music and the menu
// character's voice) and the dispatcher that runs the story, the load screen, the extras, the
// opening movie or the quit from it.
#pragma once
#include <cstdint>

#include "screens/screen_services.h"

namespace velmora {

struct SystemDataBlock;

// Results of RunTitleScreen.
enum TitleChoice : int32_t {
  kTitleEnded = -1,  // the frame step reported the end of the program
  kTitleStart = 0,
  kTitleLoaded = 1,
  kTitleAgain = 2,
  kTitleQuit = 3,
  kTitleGallery = 4,
  kTitleReplay = 5,
  kTitleMusicRoom = 6,
  kTitleMovie = 7,  // the screen timed out
};

constexpr int32_t kTitleBackgroundSlot = 4;
constexpr int32_t kTitleSheetSlot = 1;
constexpr int32_t kTitleBackground = 30006;
constexpr int32_t kTitleBackgroundSecond = 30007;
constexpr int32_t kTitleSheet = 30008;
constexpr int kTitleItemFirst = 1754;  // 1754-1758
constexpr int kTitleItemCopyFirst = 1759;  // 1759-1763, the outgoing page during a switch
constexpr int kTitleItems = 5;
constexpr uint32_t kTitleIdleFrames = 1800;

// 0 the story is to run (a new game, a loaded save, an armed scene replay), 1 quit. The load
// screen, the options and the extras are those of `to`.
int32_t RunTitleMenu(const ScreenDestinations& to);
int32_t RunTitleMenu();  // with ProgramScreenDestinations()
// `previous`: the choice that led back to the title (-1 the first time and after the movie).
int32_t RunTitleScreen(int32_t previous, const ScreenDestinations& to = ProgramScreenDestinations());

// Globals 1, 3, 5, 7, 9 and 11 do not sum to zero (summed wide, so no sum of stored values can
// wrap to zero): the second background and logo.
bool TitleVariantTest(const SystemDataBlock& data);
// Items of a page (5 on page 0, 4 on page 1).
int32_t TitleItemCount(int32_t page);
// Parts 1769 and 1752 (the logo's form by the variant test).
void LayoutTitle(bool second_form);
// Parts 1754-1758 for the page's items, the highlighted one lit; a position without an item cleared.
void DrawTitleMenu(int32_t page, int32_t highlight);
// The ten-frame cross-fade to another page.
void SwitchTitleMenuPage(int32_t page, int32_t highlight);
// The x of a flying item at counter t (0-16): 441 at 0 up to 560 at 16.
int32_t TitleItemFlyX(int32_t t);

}  // namespace velmora
