// The CG gallery (the event pictures seen in any play, seven groups of twelve-tile pages, a
// full-screen viewer) and the pieces the scene replay shares with it: the group selection, the
// page tabs, the category buttons, the completion figure, the grid page and its page turn.
//
// Reached from the title through ScreenDestinations (screens/screen_services.h).
#pragma once
#include <cstdint>

namespace velmora {

// Gallery pictures.
constexpr int32_t kGallerySheetSlot = 3;
constexpr int32_t kGallerySheet = 30024;
constexpr int32_t kGalleryButtons = 30025;
constexpr int32_t kGallerySelectBackdrop = 30044;

// Parts.
constexpr int kGalleryBackdropPart = 1719;
constexpr int kGalleryTitlePart = 1357;
constexpr int kGalleryReturnPart = 1358;
constexpr int kGalleryButtonFirst = 1363;  // 1363-1369
constexpr int kGallerySidePart = 1714;
constexpr int kGalleryTabFirst = 1703;     // 1703-1710
constexpr int kGalleryLabelPart = 1699;
constexpr int kGalleryDigitFirst = 1693;   // hundreds, tens, ones
constexpr int kGalleryTileFirst = 1416;    // 1416-1427
constexpr int kGalleryCopyFirst = 1436;    // 1436-1447 during a page turn
constexpr int kGalleryViewPart = 1353;
constexpr int kGalleryOtherHalfPart = 1354;
constexpr int32_t kGalleryTiles = 12;
constexpr int32_t kGalleryTabs = 8;

// The title's source row on the sheet: the gallery's, the scene replay's.
constexpr int16_t kGalleryTitleY = 482;
constexpr int16_t kReplayTitleY = 560;

// Filled rows of each column and filled columns of each row of a page with `count` entries.
struct GalleryGridShape {
  int32_t Rows[3];
  int32_t Columns[4];
};
// Never negative, also for a page past the entries.
GalleryGridShape ComputeGridShape(int32_t count, int32_t page);
int32_t GalleryPageCount(int32_t count);

extern int8_t GalleryGroup;
extern int8_t GalleryPage;
extern int32_t GalleryCursorColumn;
extern int32_t GalleryCursorRow;
extern GalleryGridShape GalleryGrid;

void DrawPageTabs(int32_t current, int32_t hovered, int32_t pages);
void DrawCategoryButtons(int32_t selected);
// The completion label and the digits of `percent` (0-100), leading zeros hidden.
void SetReplayPercentParts(int32_t percent);
// Backdrop, title (source row `title_y`) and the return button.
void DrawGalleryFrame(int16_t title_y, bool return_hot);

// The category screen of the gallery and the scene replay: `backdrop` in slot 1, the buttons in
// slot 4; the selection starts at `remembered` while the cursor is hidden. A group 0-6, or -1.
int32_t RunCategorySelect(int32_t backdrop, int16_t title_y, int32_t remembered);

// A page of twelve tiles over a group's entries: the loop, the cursor rules and the page turn.
class CGridPage {
 public:
  virtual ~CGridPage() = default;
  // Runs until the page is left; false when the frame step reported the end.
  bool Run(bool keyboard_start);
  int32_t Count = 0;
  int8_t* Page = nullptr;
  int32_t* Column = nullptr;
  int32_t* Row = nullptr;
  GalleryGridShape* Grid = nullptr;
  int16_t TitleY = kGalleryTitleY;
  uint8_t Dim = 180;
  bool RestartRepeatOnHover = false;

  // The tiles of the current page, the cursor's at full colour.
  void SetTiles();
  // Turns `pages` pages (wrapping); one frame step a frame.
  bool PageTurn(int32_t direction, int32_t to_page);
  // Everything of the page set again.
  void SetAll(int32_t hovered_tab, bool return_hot);

 protected:
  // Tile k shows entry i: set its part (not dimmed), or clear it.
  virtual void SetTile(int32_t k, int32_t i) = 0;
  // Decide on the cursor's tile: true when the page is to be left at once (no sound).
  virtual bool Choose() = 0;
  virtual int32_t Percent() const = 0;

 private:
  struct Pass;         // the page's state between passes
  struct Command;      // what the player asked in a pass
  enum class Outcome;  // where a pass leads
  Command ReadMouse(Pass& p);
  Command ReadKeys(Pass& p);
  Outcome Apply(Pass& p, const Command& c);
  // The cursor moved by an arrow, the return button below the columns; false when it stays.
  bool MoveCursor(int32_t arrow, bool& on_return);
};

// The gallery from the title menu.
void RunCgGallery();
int32_t RunGallerySelect();
void RunGalleryGroup(int32_t group);
// The viewer on tile k of the current page.
void ViewCg(int32_t k);

// The frame step reported the end of the program inside a gallery or replay screen.
bool GalleryEnded();
void ResetGalleryEnded();

}  // namespace velmora
