// The CG gallery, its viewer and the grid page it shares with the scene replay.
#include "screens/cg_gallery.h"

#include <algorithm>

#include "graphics/effects_update.h"
#include "graphics/parts_table.h"
#include "savedata/cg_table.h"
#include "savedata/system_data.h"
#include "screens/list_scrolling.h"
#include "screens/menu_input.h"
#include "screens/screen_host.h"
#include "screens/screen_services.h"
#include "script/script_host.h"

namespace velmora {

// Runs three nested screens, a choice of seven categories, a paged grid of thumbnails and a
// full-screen picture viewer, as loops that advance a frame at a time through Step. The grid works
// through pointers to the position variables declared here, and the viewer writes the place of the
// last picture back into them, so leaving it lands on that picture's tile. The shared sheet must
// be in its slot before a category or grid screen draws; RunCgGallery loads it first. Once a frame
// step fails, a latched flag makes the later steps fail too, and the loops unwind.
int8_t GalleryGroup = 0;
int8_t GalleryPage = 0;
int32_t GalleryCursorColumn = -1;
int32_t GalleryCursorRow = -1;
GalleryGridShape GalleryGrid{};

namespace {

constexpr int32_t kRepeatStep = 11;  // a held arrow moves at once, then every 11th frame
constexpr int32_t kBackdropSlot = 1;
// Holds the button sheet on the category screen and the group's side picture on the grid, so each
// screen loads its own picture on entry and releases it on leaving.
constexpr int32_t kSideSlot = 4;
constexpr int32_t kThumbSlot = 5;
constexpr int32_t kViewSlot = 8;
constexpr int32_t kOtherHalfSlot = 7;
// One past the last button, so a single number covers buttons and return button. It has to be
// sorted out before the value is used as a group: 7 is not a valid one.
constexpr int32_t kReturnHighlight = 7;  // the selection screen's highlight on the return button

// Stays set until ResetGalleryEnded, so a failure deep in the viewer is still visible to the
// outermost loop.
bool g_ended = false;

// After the first failure FrameStep is not called again.
bool Step() {
  if (g_ended) return false;
  if (!ScriptHost().FrameStep()) g_ended = true;
  return !g_ended;
}

// Callers set the parts of the new screen before this, since the fade reveals them.
void FadeIn(int32_t frames) {
  ScreenServices().FadeScreen(255, 0, frames);
  ClearPart(ScreenFaderPart);
}

// The same rectangle as the 184 x 60 part in DrawGalleryFrame; the two must change together.
bool OnReturnButton(int32_t x, int32_t y) { return x >= 584 && x <= 767 && y >= 540 && y <= 599; }

// The category button under a point: four rows on the left, three on the right.
int32_t ButtonAt(int32_t x, int32_t y) {
  // Without this test a point above the buttons would hit the first row: for y 50, -50 / 114
  // truncates to 0 and the remainder -50 passes the gap test.
  if (y < 100) return -1;
  const int32_t r = (y - 100) / 114;
  // Buttons are 100 high at a pitch of 114, so the last 14 lines of a step belong to no button: y
  // 205 gives remainder 105 and misses, y 214 is the top of row 1.
  if ((y - 100) % 114 >= 100) return -1;
  if (x >= 30 && x < 390 && r < 4) return r;
  if (x >= 410 && x < 770 && r < 3) return 4 + r;
  return -1;
}

// With several arrows held the first in this order wins, so a diagonal moves vertically.
InputAction HeldArrow(IScriptHost& in) {
  for (InputAction a : {ActionUp, ActionDown, ActionLeft, ActionRight})
    if (in.IsDown(a)) return a;
  return ActionNone;
}

// Tiles of 128 x 96 stand at a pitch of 142 x 110. Tile 7 is column 1, row 2, at 506, 310.
// ReadMouse repeats these numbers to find the tile under the cursor.
int32_t TileX(int32_t k) { return 364 + 142 * (k % 3); }
int32_t TileY(int32_t k) { return 90 + 110 * (k / 3); }

// The range tests come first because they guard the table reads. A negative picture number marks
// an entry without a picture, which can never be opened.
bool EntryShown(int32_t group, int32_t i) {
  if (group < 0 || group >= kCgGroupCount || i < 0 || i >= CgTable[group].Count) return false;
  return CgTable[group].Pictures[i] >= 0 && IsCgSeen(SystemData, group, i);
}

// Ties the grid page to the gallery's global position, so the state outlives the object and ViewCg
// can build a second one over it. The constructor indexes the table with the group unchecked;
// callers check it first.
class CGalleryPage final : public CGridPage {
 public:
  explicit CGalleryPage(int32_t group) : group_(group) {
    Count = CgTable[group].Count;
    Page = &GalleryPage;
    Column = &GalleryCursorColumn;
    Row = &GalleryCursorRow;
    Grid = &GalleryGrid;
  }

 protected:
  void SetTile(int32_t k, int32_t i) override {
    const int part = kGalleryTileFirst + k;
    // The Count test must stand first, as the last page asks for entries past the end of the list.
    if (i >= Count || CgTable[group_].Pictures[i] < 0) {
      ClearPart(part);
    } else if (IsCgSeen(SystemData, group_, i)) {
      // The thumbnail sheet has eight cells to a row: entry 27 is column 3, row 3, at source 384,
      // 288. The cell number starts again at 0 after 40 entries.
      const int32_t cell = i % 40;
      SetPart(part, 128, 96, static_cast<int16_t>(TileX(k)), static_cast<int16_t>(TileY(k)), kThumbSlot,
              static_cast<int16_t>(128 * (cell % 8)), static_cast<int16_t>(96 * (cell / 8)));
    } else {
      // An unseen entry keeps its place in the grid and shows a common placeholder from the shared
      // sheet.
      SetPart(part, 128, 96, static_cast<int16_t>(TileX(k)), static_cast<int16_t>(TileY(k)), kGallerySheetSlot, 0, 266);
    }
  }
  // Passes the tile number within the page; ViewCg adds the page itself. Returning false keeps the
  // grid running, with the page and cursor the viewer left behind.
  bool Choose() override {
    ViewCg(*Row * 3 + *Column);
    return false;
  }
  // Rounds down, so 7 of 30 gives 23; the Count test keeps an empty group from dividing by zero.
  int32_t Percent() const override { return Count > 0 ? CountSeenCgInGroup(SystemData, group_) * 100 / Count : 0; }

 private:
  int32_t group_;
};

// The viewer's picture: the CG at `y` and, for a tall one, its other half beside it.
struct Viewed {
  int32_t index = -1;
  int32_t picture = 0;
  int32_t other = 0;     // the other half's picture, 0 for a normal picture
  int32_t y = 0;         // where the CG itself is
  int32_t lo = 0, hi = 0;
  int32_t other_dy = 0;  // the other half's place relative to the CG

  void Set(int32_t group, int32_t i) {
    index = i;
    picture = CgTable[group].Pictures[i];
    other = picture == 571 ? 801 : picture == 677 ? 802 : 0;
    // 571 is an upper half coming down onto the screen, 677 a lower half coming up.
    y = picture == 571 ? -600 : picture == 677 ? 600 : 0;
    // The range the keys may move the CG in: -600 to 0 for 571, 0 to 600 for 677, and just 0 for a
    // normal picture. At the far end the other half fills the screen, which is where a tall
    // picture starts.
    lo = std::min(y, 0);
    hi = std::max(y, 0);
    other_dy = picture == 571 ? 600 : -600;
    IScreenServices& s = ScreenServices();
    s.LoadPicture(kViewSlot, picture);
    if (other) s.LoadPicture(kOtherHalfSlot, other);
    Place();
  }
  // The other half's part is cleared for a normal picture, or it would remain after stepping on
  // from a tall one.
  void Place() const {
    SetPart(kGalleryViewPart, 800, 600, 0, static_cast<int16_t>(y), kViewSlot, 0, 0);
    if (other) SetPart(kGalleryOtherHalfPart, 800, 600, 0, static_cast<int16_t>(y + other_dy), kOtherHalfSlot, 0, 0);
    else ClearPart(kGalleryOtherHalfPart);
  }
  // 300 frames at 2 pixels a frame towards the CG at y 0; decide or a left click ends it there.
  void Glide() {
    IScriptHost& in = ScriptHost();
    // 300 steps of 2 cover exactly the 600 pixels of the starting offset. If a step fails the
    // picture stays where it is, and the caller's next Step ends its loop.
    for (int32_t f = 0; f < 300 && y != 0; ++f) {
      if (!Step()) return;
      if (in.IsPressed(ActionDecide) || in.IsLeftClicked()) {
        y = 0;
      } else {
        y += y < 0 ? 2 : -2;
      }
      Place();
    }
    y = 0;
    Place();
  }
};

// The next (step 1) or previous (-1) seen entry of the group, wrapping; -1 when none other.
int32_t NextSeen(int32_t group, int32_t from, int32_t step) {
  const int32_t n = CgTable[group].Count;
  // Stopping before n keeps the starting entry from being returned, and with n of 0 or 1 the body
  // never runs, so the modulo never divides by zero.
  for (int32_t k = 1; k < n; ++k) {
    // The second modulo brings a negative remainder back into range: from 2, step -1, k 5 and n 10
    // give -3, then 7.
    const int32_t i = ((from + step * k) % n + n) % n;
    if (EntryShown(group, i)) return i;
  }
  return -1;
}

}  // namespace

bool GalleryEnded() { return g_ended; }
void ResetGalleryEnded() { g_ended = false; }

GalleryGridShape ComputeGridShape(int32_t count, int32_t page) {
  GalleryGridShape g{};
  // The number of entries on this page: 31 entries on page 2 leave 7, and a page past the end
  // gives 0.
  const int32_t n = std::clamp(count - kGalleryTiles * page, 0, kGalleryTiles);
  // Entries fill row by row, so early columns may be one longer. For 7 entries the rows per column
  // are 3, 2, 2 and the columns per row 3, 3, 1, 0.
  for (int32_t c = 0; c < 3; ++c) g.Rows[c] = std::max(0, (n - c + 2) / 3);
  for (int32_t r = 0; r < 4; ++r) g.Columns[r] = std::clamp(n - 3 * r, 0, 3);
  return g;
}

// Rounds up to whole pages: 24 entries make 2 pages, 25 make 3.
int32_t GalleryPageCount(int32_t count) { return count <= 0 ? 0 : (count + kGalleryTiles - 1) / kGalleryTiles; }

void DrawPageTabs(int32_t current, int32_t hovered, int32_t pages) {
  for (int32_t t = 0; t < kGalleryTabs; ++t) {
    // The order of the tests decides the look: a tab without a page stays plain even under the
    // cursor, and the current tab keeps its own look when hovered.
    const int16_t y = t >= pages ? 72 : t == current ? 36 : t == hovered ? 0 : 72;
    SetPart(kGalleryTabFirst + t, 52, 36, static_cast<int16_t>(364 + 52 * t), 24, kGallerySheetSlot,
            static_cast<int16_t>(52 * t), y);
    if (t >= pages) {
      PartRecord& p = PartsTable[static_cast<size_t>(kGalleryTabFirst + t)];
      p.R = p.G = p.B = 128;
    }
  }
}

// The first four buttons stand on the left and the rest on the right, which must match ButtonAt:
// button 5 is at 410, 214. The lit version lies 360 to the right on the sheet.
void DrawCategoryButtons(int32_t selected) {
  for (int32_t i = 0; i < 7; ++i)
    SetPart(kGalleryButtonFirst + i, 360, 100, static_cast<int16_t>(30 + 380 * (i / 4)),
            static_cast<int16_t>(100 + 114 * (i % 4)), kSideSlot, i == selected ? 360 : 0, static_cast<int16_t>(100 * i));
}

void SetReplayPercentParts(int32_t percent) {
  const int32_t p = std::clamp(percent, 0, 100);
  SetPart(kGalleryLabelPart, 290, 84, 38, 500, kGallerySheetSlot, 0, 182);
  const int32_t digits[3] = {p / 100, p / 10 % 10, p % 10};
  // Digits keep fixed places, so 7 appears at the ones position alone and 100 shows its two zeros.
  // A hidden digit is cleared, or one from an earlier, larger figure would remain.
  const bool shown[3] = {p >= 100, p >= 10, true};
  for (int32_t k = 0; k < 3; ++k) {
    if (!shown[k]) {
      ClearPart(kGalleryDigitFirst + k);
      continue;
    }
    SetPart(kGalleryDigitFirst + k, 40, 74, static_cast<int16_t>(124 + 40 * k), 505, kGallerySheetSlot,
            static_cast<int16_t>(40 * digits[k]), 108);
  }
}

void DrawGalleryFrame(int16_t title_y, bool return_hot) {
  SetPart(kGalleryBackdropPart, 800, 600, 0, 0, kBackdropSlot, 0, 0);
  SetPart(kGalleryTitlePart, 287, 78, 6, 2, kGallerySheetSlot, 0, title_y);
  SetPart(kGalleryReturnPart, 184, 60, 584, 540, kGallerySheetSlot, 0, return_hot ? 362 : 422);
}

namespace {

// The category screen's state between passes.
struct CategorySelect {
  int16_t title_y = 0;
  bool keyboard = false;
  int32_t highlight = -1;  // a button 0-6, the return button, or -1
  HeldKeyRepeat arrows{kRepeatStep, false};
};

// Up and down go through the buttons, the return button between the last and the first.
void MoveCategoryHighlight(int32_t& h, InputAction arrow) {
  // The eight stops form a ring: up from 0 gives 7, and up from 7 gives 6. With nothing lit, up
  // starts at the return button and down at button 0.
  if (arrow == ActionUp) h = h == -1 ? kReturnHighlight : h == kReturnHighlight ? 6 : h == 0 ? kReturnHighlight : h - 1;
  else h = h == -1 || h == kReturnHighlight ? 0 : h == 6 ? kReturnHighlight : h + 1;
}

// The mouse lights what is under it (a right click or the return button goes back, a left click
// chooses the button); the keys: cancel goes back, decide takes the lit button, a held up or
// down moves the highlight at once, then every 11th frame.
MenuCommand ReadCategoryCommand(CategorySelect& c) {
  IScriptHost& in = ScriptHost();
  IScreenHost& host = ScreenHost();
  int32_t& h = c.highlight;
  MenuCommand m;
  if (!c.keyboard) {
    int32_t x = -1, y = -1;
    host.Cursor(&x, &y);
    HoverMenuHighlight(h, OnReturnButton(x, y) ? kReturnHighlight : ButtonAt(x, y));
    // The return button is tested before the general case because its number also passes h >= 0
    // and would otherwise be reported as a chosen group.
    if (host.IsRightClicked() || (in.IsLeftClicked() && h == kReturnHighlight)) m.cancel = true;
    else if (in.IsLeftClicked() && h >= 0) m.chosen = h;
  } else if (in.IsPressed(ActionCancel)) {
    m.cancel = true;
  } else if (in.IsPressed(ActionDecide)) {
    if (h == kReturnHighlight) m.cancel = true;
    else if (h >= 0) m.chosen = h;
  } else {
    const InputAction arrow = in.IsDown(ActionUp) ? ActionUp : in.IsDown(ActionDown) ? ActionDown : ActionNone;
    if (c.arrows.Tick(arrow)) {
      MoveCategoryHighlight(h, arrow);
      PlayScreenSe(kSeCursor);
    }
  }
  return m;
}

void DrawCategorySelect(const CategorySelect& c) {
  DrawGalleryFrame(c.title_y, c.highlight == kReturnHighlight);
  DrawCategoryButtons(c.highlight >= 0 && c.highlight < 7 ? c.highlight : -1);
}

}  // namespace

// The caller must have loaded the shared sheet. On return the screen is faded out and the parts
// table empty, so the next screen has to set its parts and fade in.
int32_t RunCategorySelect(int32_t backdrop, int16_t title_y, int32_t remembered) {
  IScreenServices& s = ScreenServices();
  CategorySelect c;
  c.title_y = title_y;
  c.keyboard = !ScreenHost().CursorShown();
  // With the mouse nothing is lit until the cursor is over something; with the keys a valid button
  // is lit from the start.
  c.highlight = c.keyboard ? std::clamp(remembered, 0, 6) : -1;
  s.LoadPicture(kBackdropSlot, backdrop);
  s.LoadPicture(kSideSlot, kGalleryButtons);
  DrawCategorySelect(c);
  FadeIn(30);
  MenuCommand m;
  while (Step()) {
    UpdateScreenInputMode(c.keyboard, true);
    m = ReadCategoryCommand(c);
    if (m.cancel || m.chosen >= 0) break;
    DrawCategorySelect(c);
  }
  if (m.cancel) PlayScreenSe(kSeLeave);
  s.FadeScreen(0, 255, 30);
  // The parts go before the pictures in the slots they draw from are released.
  ClearPartsTable();
  s.ReleaseSlot(kBackdropSlot);
  s.ReleaseSlot(kSideSlot);
  return m.cancel ? -1 : m.chosen;
}

void CGridPage::SetTiles() {
  const bool cursor = *Column >= 0 && *Row >= 0;
  // On the return button the row is -1, so no tile counts as the cursor's and the whole page is
  // dimmed.
  const int32_t at = cursor ? *Row * 3 + *Column : -1;
  for (int32_t k = 0; k < kGalleryTiles; ++k) {
    // Page 2, tile 5 asks for entry 29. The dimming has to follow, since SetTile sets the part
    // undimmed.
    SetTile(k, kGalleryTiles * *Page + k);
    PartRecord& p = PartsTable[static_cast<size_t>(kGalleryTileFirst + k)];
    if (p.used && k != at) p.R = p.G = p.B = Dim;
  }
}

// Run calls this after each pass that stays, so changes to page, cursor or seen count need no
// drawing of their own.
void CGridPage::SetAll(int32_t hovered_tab, bool return_hot) {
  DrawGalleryFrame(TitleY, return_hot);
  DrawPageTabs(*Page, hovered_tab, GalleryPageCount(Count));
  SetPart(kGallerySidePart, 512, 600, 0, 0, kSideSlot, 0, 0);
  SetReplayPercentParts(Percent());
  SetTiles();
}

// Goes to to_page, wrapped into range; direction only picks the corner from which the new tiles
// start to appear. It blocks for up to 30 frames and returns false only when a frame step failed.
bool CGridPage::PageTurn(int32_t direction, int32_t to_page) {
  const int32_t pages = GalleryPageCount(Count);
  // Leaving here also keeps the modulo below from dividing by zero.
  if (pages <= 0) return true;
  // The old tiles are saved before SetTiles overwrites them, so that they can fade out under the
  // new ones' arrival.
  for (int32_t k = 0; k < kGalleryTiles; ++k)
    PartsTable[static_cast<size_t>(kGalleryCopyFirst + k)] = PartsTable[static_cast<size_t>(kGalleryTileFirst + k)];
  PageTurnFlag = 1;
  *Page = static_cast<int8_t>(((to_page % pages) + pages) % pages);
  SetTiles();
  int32_t counter[kGalleryTiles];
  for (int32_t k = 0; k < kGalleryTiles; ++k) {
    // Starts are staggered along the diagonal: tile 0 begins at 0 and tile 11, in row 3 and column
    // 2, at -10, so it follows ten frames later. Turning back mirrors the order, and tile 11
    // leads.
    const int32_t start = -2 * (k / 3 + k % 3);
    counter[direction < 0 ? kGalleryTiles - 1 - k : k] = start;
    PartsTable[static_cast<size_t>(kGalleryTileFirst + k)].A = 0;
  }
  bool alive = true;
  for (int32_t f = 0; f < 30; ++f) {
    for (int32_t k = 0; k < kGalleryTiles; ++k) {
      PartRecord& p = PartsTable[static_cast<size_t>(kGalleryTileFirst + k)];
      const int32_t t = counter[k]++;
      if (p.used) {
        // A tile is hidden until its counter reaches 5, then fades in while shrinking from 115 to
        // normal size: at 12 the alpha is 119 and the scale 108.
        const float scale = t < 5 ? 150.0f : t < 20 ? static_cast<float>(115 - (t - 5)) : 100.0f;
        p.A = static_cast<uint8_t>(t < 5 ? 0 : t < 20 ? 255 * (t - 5) / 15 : 255);
        p.scaleX = p.scaleY = scale;
      }
      PartRecord& c = PartsTable[static_cast<size_t>(kGalleryCopyFirst + k)];
      if (!c.used) continue;
      // True for frames 0 to 7. At frame 4 the old tile has alpha 128 and scale 90; past frame 8
      // the alpha would fall below zero and wrap, so the copy is cleared instead.
      if (255 * f < 2040) {
        c.A = static_cast<uint8_t>(255 - 255 * f / 8);
        c.scaleX = c.scaleY = 100.0f - 2.5f * static_cast<float>(f);
      } else {
        ClearPart(kGalleryCopyFirst + k);
      }
    }
    if (!Step()) {
      // Breaks instead of returning, so that the copies are cleared and PageTurnFlag is reset on
      // this path too.
      alive = false;
      break;
    }
  }
  for (int32_t k = 0; k < kGalleryTiles; ++k) ClearPart(kGalleryCopyFirst + k);
  PageTurnFlag = 0;
  *Grid = ComputeGridShape(Count, *Page);
  // The cursor keeps its place if the new page has a tile there, else it goes to the first: column
  // 2, row 3 on a page of 7 entries falls back to 0, 0.
  if (*Column >= 0 && *Row >= 0 && (*Row >= Grid->Rows[*Column])) *Column = *Row = 0;
  // Sets the tiles a last time for the final cursor. It also finishes the slowest tile, which has
  // only reached alpha 238 and scale 101 in the last frame.
  SetTiles();
  return alive;
}

struct CGridPage::Pass {
  bool keyboard = false;
  bool on_return = false;  // the return button is lit
  int32_t hovered_tab = -1;
  HeldKeyRepeat arrows{kRepeatStep, false};
};

struct CGridPage::Command {
  enum Kind { None, Leave, TurnToTab, Choose, TurnPage, Move } kind = None;
  int32_t value = 0;  // the tab, the page step (-1 back, 1 on) or the arrow
};

// Both ways of leaving make Run return true and differ in the sound; Ended makes it return false.
enum class CGridPage::Outcome { Stay, Leave, LeaveQuietly, Ended };

// The tab, the tile and the return button under the cursor light (with the cursor sound); a
// right click leaves, a left click turns to the tab, leaves by the return button or chooses the
// tile. The scene replay's page holds a held arrow back for a step when the cursor reaches a
// tile.
CGridPage::Command CGridPage::ReadMouse(Pass& p) {
  IScreenHost& host = ScreenHost();
  const GalleryGridShape& g = *Grid;
  int32_t x = -1, y = -1;
  host.Cursor(&x, &y);
  p.hovered_tab = -1;
  // The lower bound on x is needed because a small negative difference divided by 52 truncates to
  // 0 and would light the first tab.
  if (y >= 24 && y < 60 && x >= 364 && (x - 364) / 52 < GalleryPageCount(Count)) p.hovered_tab = (x - 364) / 52;
  int32_t col = -1, row = -1;
  if (x >= 364 && y >= 90) {
    const int32_t c = (x - 364) / 142, r = (y - 90) / 110;
    // The remainders reject the gaps between tiles, and the row test rejects places the page
    // doesn't fill. The point 520, 250 is column 1, row 1; 520, 300 falls in the gap below it.
    if (c < 3 && r < 4 && (x - 364) % 142 < 128 && (y - 90) % 110 < 96 && r < g.Rows[c]) col = c, row = r;
  }
  // Compares with the old cursor before it is overwritten, so the sound comes once on entering a
  // tile. Off the tiles the cursor becomes -1, -1.
  if (col >= 0 && (col != *Column || row != *Row)) {
    PlayScreenSe(kSeCursor);
    if (RestartRepeatOnHover) p.arrows.Delay();
  } else if (RestartRepeatOnHover) {
    p.arrows.Idle();
  }
  *Column = col;
  *Row = row;
  const bool hot = OnReturnButton(x, y);
  if (hot && !p.on_return) PlayScreenSe(kSeCursor);
  p.on_return = hot;
  if (host.IsRightClicked()) return {Command::Leave};
  if (!ScriptHost().IsLeftClicked()) return {};
  // A click on the current page's tab does nothing: tabs overlap neither the return button nor the
  // tiles, so the tests below fail as well.
  if (p.hovered_tab >= 0 && p.hovered_tab != *Page) return {Command::TurnToTab, p.hovered_tab};
  if (p.on_return) return {Command::Leave};
  if (*Column >= 0) return {Command::Choose};
  return {};
}

// Cancel leaves; decide leaves by the return button or chooses the cursor's tile; the page keys
// turn the page; a held arrow moves the cursor at once, then every 11th frame.
CGridPage::Command CGridPage::ReadKeys(Pass& p) {
  IScriptHost& in = ScriptHost();
  if (in.IsPressed(ActionCancel)) return {Command::Leave};
  if (in.IsPressed(ActionDecide)) {
    if (p.on_return) return {Command::Leave};
    if (*Column >= 0 && *Row >= 0) return {Command::Choose};
    return {};
  }
  // A group with a single page ignores the page keys, which would otherwise play the turn onto the
  // same page.
  if ((in.IsPressed(ActionPageUp) || in.IsPressed(ActionPageDown)) && GalleryPageCount(Count) > 1)
    return {Command::TurnPage, in.IsPressed(ActionPageUp) ? -1 : 1};
  const InputAction arrow = HeldArrow(in);
  if (p.arrows.Tick(arrow)) return {Command::Move, arrow};
  return {};
}

CGridPage::Outcome CGridPage::Apply(Pass& p, const Command& c) {
  switch (c.kind) {
    case Command::Leave: return Outcome::Leave;
    // A choice that leaves the page (a scene replay armed) leaves without a sound.
    case Command::Choose: return Choose() ? Outcome::LeaveQuietly : Outcome::Stay;
    case Command::TurnToTab:
      PlayScreenSe(kSeCursor);
      return PageTurn(c.value > *Page ? 1 : -1, c.value) ? Outcome::Stay : Outcome::Ended;
    case Command::TurnPage:
      PlayScreenSe(kSeCursor);
      // The sum may be -1 or one past the last page; PageTurn wraps it, so back from page 0 of 3
      // leads to page 2.
      return PageTurn(c.value, *Page + c.value) ? Outcome::Stay : Outcome::Ended;
    case Command::Move:
      if (MoveCursor(c.value, p.on_return)) PlayScreenSe(kSeCursor);
      return Outcome::Stay;
    case Command::None: break;
  }
  return Outcome::Stay;
}

// Up and down run through the filled rows of a column and the return button as a ring; left and
// right wrap within the filled part of a row. The result tells Apply whether to play the cursor
// sound.
bool CGridPage::MoveCursor(int32_t arrow, bool& on_return) {
  const GalleryGridShape& g = *Grid;
  int32_t& c = *Column;
  int32_t& r = *Row;
  if (arrow == ActionUp || arrow == ActionDown) {
    if (c < 0) c = 0;
    // For an empty column this is -1, which the checks after the move turn into no cursor.
    const int32_t bottom = g.Rows[c] - 1;
    if (arrow == ActionUp) {
      if (on_return || r < 0) on_return = false, r = bottom;
      else if (r == 0) on_return = true, r = -1;
      else --r;
    } else {
      if (on_return || r < 0) on_return = false, r = 0;
      else if (r == bottom) on_return = true, r = -1;
      else ++r;
    }
    if (!on_return && (r < 0 || r > bottom)) r = bottom;
    // The return button has no cursor row but keeps the column, so down comes back to the
    // column it left; only an empty column loses the cursor.
    if (!on_return && r < 0) c = -1;
    return true;
  }
  // Left and right have no meaning on the return button, so nothing moves and no sound plays.
  if (on_return) return false;
  if (r < 0) r = 0;
  const int32_t last = g.Columns[r] - 1;
  if (arrow == ActionLeft) c = c <= 0 ? last : c - 1;
  else c = c < 0 || c >= last ? 0 : c + 1;
  // An empty row has no tile to stand on, so the cursor is taken away.
  if (last < 0) c = r = -1;
  return true;
}

bool CGridPage::Run(bool keyboard_start) {
  Pass p;
  p.keyboard = keyboard_start;
  SetAll(-1, false);
  FadeIn(30);
  while (Step()) {
    UpdateScreenInputMode(p.keyboard, true);
    const Outcome o = Apply(p, p.keyboard ? ReadKeys(p) : ReadMouse(p));
    // The flag is checked as well because a choice still reports Stay when the viewer stopped on a
    // failed frame step.
    if (o == Outcome::Ended || GalleryEnded()) return false;
    if (o != Outcome::Stay) {
      if (o == Outcome::Leave) PlayScreenSe(kSeLeave);
      return true;
    }
    SetAll(p.hovered_tab, p.on_return);
  }
  return false;
}

// Shows the picture full screen until the player goes back, then rebuilds the grid at the picture
// last shown. A tile that is empty, unseen or out of range is ignored, without a fade.
void ViewCg(int32_t k) {
  const int32_t group = GalleryGroup;
  if (group < 0 || group >= kCgGroupCount) return;
  const int32_t first = kGalleryTiles * GalleryPage + k;
  if (k < 0 || k >= kGalleryTiles || !EntryShown(group, first)) return;
  IScriptHost& in = ScriptHost();
  IScreenHost& host = ScreenHost();
  IScreenServices& s = ScreenServices();
  s.FadeScreen(0, 255, 30);
  Viewed v;
  v.Set(group, first);
  FadeIn(30);
  // A tall picture first rests for ten frames on its other half, then glides to the CG. Stepping
  // to one later skips the rest.
  if (v.other) {
    for (int32_t f = 0; f < 10; ++f)
      if (!Step()) return;
    v.Glide();
  }
  bool keyboard = !host.CursorShown();
  while (Step()) {
    // A pass for which this returns false reads no other input; the other two screen loops ignore
    // the result.
    if (!UpdateScreenInputMode(keyboard, true)) continue;
    if (in.IsPressed(ActionCancel) || host.IsRightClicked()) {
      PlayScreenSe(kSeLeave);
      break;
    }
    int32_t step = 0;
    if (in.IsPressed(ActionDecide) || in.IsLeftClicked()) step = 1;
    else if (in.IsPressed(ActionBacklog) || host.IsMiddleClicked()) step = -1;
    if (step != 0) {
      const int32_t next = NextSeen(group, v.index, step);
      // With no other seen picture in the group the current one stays, without a fade.
      if (next >= 0) {
        s.FadeScreen(0, 255, 8);
        v.Set(group, next);
        FadeIn(8);
        if (v.other) v.Glide();
      }
    } else if (v.other && keyboard && (in.IsDown(ActionUp) || in.IsDown(ActionDown))) {
      // Up shows the upper half, down the lower one.
      v.y = std::clamp(v.y + (in.IsDown(ActionUp) ? 4 : -4), v.lo, v.hi);
      v.Place();
    }
  }
  if (GalleryEnded()) return;
  s.FadeScreen(0, 255, 30);
  ClearPart(kGalleryViewPart);
  ClearPart(kGalleryOtherHalfPart);
  s.ReleaseSlot(kViewSlot);
  s.ReleaseSlot(kOtherHalfSlot);
  // Turns the entry number back into a place on the grid: entry 29 is page 2, column 2, row 1. The
  // shape is recomputed because the viewer may have crossed to another page.
  GalleryPage = static_cast<int8_t>(v.index / kGalleryTiles);
  GalleryCursorColumn = v.index % 3;
  GalleryCursorRow = (v.index / 3) % 4;
  GalleryGrid = ComputeGridShape(CgTable[group].Count, GalleryPage);
  // The running page isn't passed in, so a temporary one over the same globals sets the parts
  // while the screen is still faded out.
  CGalleryPage page(group);
  page.SetAll(-1, false);
  if (!Step()) return;
  FadeIn(30);
}

int32_t RunGallerySelect() { return RunCategorySelect(kGallerySelectBackdrop, kGalleryTitleY, GalleryGroup); }

void RunGalleryGroup(int32_t group) {
  if (group < 0 || group >= kCgGroupCount) return;
  IScreenServices& s = ScreenServices();
  GalleryGroup = static_cast<int8_t>(group);
  GalleryPage = 0;
  GalleryGrid = ComputeGridShape(CgTable[group].Count, 0);
  const bool keyboard = !ScreenHost().CursorShown();
  // The keys need a tile to start from; with the mouse the first pass finds the tile under the
  // cursor.
  GalleryCursorColumn = GalleryCursorRow = keyboard ? 0 : -1;
  // The group's three pictures share its offset: group 3 uses 30053, 30063 and 30073.
  s.LoadPicture(kBackdropSlot, 30050 + group);
  s.LoadPicture(kSideSlot, 30060 + group);
  s.LoadPicture(kThumbSlot, 30070 + group);
  CGalleryPage page(group);
  // At the end of the program the fade and the releases here are skipped; RunCgGallery still
  // releases these slots.
  if (!page.Run(keyboard)) return;
  s.FadeScreen(0, 255, 20);
  ClearPartsTable();
  s.ReleaseSlot(kBackdropSlot);
  s.ReleaseSlot(kSideSlot);
  s.ReleaseSlot(kThumbSlot);
}

void RunCgGallery() {
  IScreenServices& s = ScreenServices();
  // Must come before the first screen, or a flag left from an earlier run would make its first
  // Step fail at once.
  ResetGalleryEnded();
  s.LoadPicture(kGallerySheetSlot, kGallerySheet);
  for (;;) {
    const int32_t group = RunGallerySelect();
    if (group < 0 || GalleryEnded()) break;
    RunGalleryGroup(group);
    if (GalleryEnded()) break;
  }
  // Covers all four slots, since a group that stopped on a failed frame step returns with its
  // pictures still loaded.
  for (int32_t slot : {kBackdropSlot, kGallerySheetSlot, kSideSlot, kThumbSlot}) s.ReleaseSlot(slot);
}

}  // namespace velmora
