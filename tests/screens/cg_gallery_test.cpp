// The CG gallery through the frame harness: grid shapes, the completion figure and tabs, locked
// tiles, keyboard moves and page turns on a short last page, the tall picture's glide and scroll,
// the viewer's way back to the page of the last picture, and the group selection.
#include "screens/cg_gallery.h"

#include <algorithm>

#include "graphics/effects_update.h"
#include "savedata/cg_table.h"
#include "screens/screen_harness.h"

namespace velmora::test {
namespace {

// Every screen fades in over 30 frames; the first pass of its loop is frame 31.
constexpr uint32_t kFirst = 31;

class GalleryTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    GalleryGroup = 0;
    GalleryPage = 0;
    GalleryCursorColumn = GalleryCursorRow = -1;
    ResetGalleryEnded();
    PageTurnFlag = 0;
  }
  void TearDown() override {
    ResetGalleryEnded();
    ScreenTest::TearDown();
  }
  // Frame f's checks, run at the start of frame f + 1 (after frame f's pass drew).
  void After(uint32_t f, std::function<void()> check) { checks[f + 1] = std::move(check); }
  void Arm() {
    h->on_frame = [this](uint32_t now) {
      if (auto it = checks.find(now); it != checks.end()) it->second();
    };
  }
  std::map<uint32_t, std::function<void()>> checks;
};

TEST_F(GalleryTest, GridShapesNeverGoNegative) {
  const struct {
    int32_t count, page;
    GalleryGridShape shape;
  } cases[] = {
      {30, 0, {{4, 4, 4}, {3, 3, 3, 3}}},
      {25, 2, {{1, 0, 0}, {1, 0, 0, 0}}},
      {5, 0, {{2, 2, 1}, {3, 2, 0, 0}}},
      {16, 1, {{2, 1, 1}, {3, 1, 0, 0}}},
      {0, 0, {{0, 0, 0}, {0, 0, 0, 0}}},
      {5, 3, {{0, 0, 0}, {0, 0, 0, 0}}},  // a page past the entries
  };
  for (const auto& c : cases) {
    const GalleryGridShape g = ComputeGridShape(c.count, c.page);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(g.Rows[i], c.shape.Rows[i]) << c.count << "/" << c.page << " column " << i;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(g.Columns[i], c.shape.Columns[i]) << c.count << "/" << c.page << " row " << i;
  }
  EXPECT_EQ(GalleryPageCount(25), 3);
  EXPECT_EQ(GalleryPageCount(12), 1);
  EXPECT_EQ(GalleryPageCount(0), 0);
}

TEST_F(GalleryTest, CompletionFigureHidesLeadingZeros) {
  const struct {
    int32_t percent;
    bool hundreds, tens;
    int16_t ones_src;
  } cases[] = {{0, false, false, 0}, {7, false, false, 280}, {50, false, true, 0}, {100, true, true, 0}, {250, true, true, 0}};
  for (const auto& c : cases) {
    ClearPartsTable();
    SetReplayPercentParts(c.percent);
    EXPECT_EQ(PartsTable[kGalleryLabelPart].used, 1);
    EXPECT_EQ(PartsTable[kGalleryDigitFirst].used, c.hundreds) << c.percent;
    EXPECT_EQ(PartsTable[kGalleryDigitFirst + 1].used, c.tens) << c.percent;
    EXPECT_EQ(PartsTable[kGalleryDigitFirst + 2].srcX, c.ones_src) << c.percent;
  }
  DrawPageTabs(1, 0, 3);
  EXPECT_EQ(PartsTable[kGalleryTabFirst + 0].srcY, 0);   // hovered
  EXPECT_EQ(PartsTable[kGalleryTabFirst + 1].srcY, 36);  // current
  EXPECT_EQ(PartsTable[kGalleryTabFirst + 2].srcY, 72);
  EXPECT_EQ(PartsTable[kGalleryTabFirst + 2].R, 255);
  EXPECT_EQ(PartsTable[kGalleryTabFirst + 3].R, 128);  // beyond the pages
}

TEST_F(GalleryTest, NewInstallationShowsLockedTilesAndDecideOnThemDoesNothing) {
  h->cursor_shown = false;  // keyboard: the cursor starts on (0, 0)
  Arm();
  After(kFirst, [] {
    for (int k = 0; k < kGalleryTiles; ++k) {
      EXPECT_EQ(PartsTable[static_cast<size_t>(kGalleryTileFirst + k)].slot, kGallerySheetSlot) << k;
      EXPECT_EQ(PartsTable[static_cast<size_t>(kGalleryTileFirst + k)].srcY, 266) << k;
    }
    EXPECT_EQ(PartsTable[kGalleryTileFirst].R, 255);       // the cursor's tile
    EXPECT_EQ(PartsTable[kGalleryTileFirst + 1].R, 180);   // the others dimmed
    EXPECT_EQ(PartsTable[kGalleryDigitFirst + 1].used, 0);
    EXPECT_EQ(PartsTable[kGalleryDigitFirst + 2].srcX, 0);  // 0 %
  });
  h->Press(kFirst, ActionDecide);
  h->Press(kFirst + 2, ActionCancel);
  RunGalleryGroup(3);
  EXPECT_EQ(h->fades, (std::vector<std::vector<int32_t>>{{255, 0, 30}, {0, 255, 20}}));
  EXPECT_EQ(h->Count(kScreenSeChannel, kSeLeave), 1u);
  EXPECT_EQ(h->pictures, (std::vector<std::pair<int32_t, int32_t>>{{1, 30053}, {4, 30063}, {5, 30073}}));
  for (int32_t slot : {1, 4, 5}) EXPECT_TRUE(h->Released(slot));
  EXPECT_EQ(GalleryGroup, 3);
}

TEST_F(GalleryTest, ShortLastPageAndWrappingPageTurns) {
  // Group 4: 25 pictures, three pages, the last with one.
  for (int32_t p = 631; p <= 655; ++p) MarkCgSeen(p);
  h->cursor_shown = false;
  Arm();
  std::vector<int8_t> pages;
  uint32_t f = kFirst;
  h->Press(f, ActionPageDown);  // turn 1: frames f + 1 .. f + 30
  f += 31;
  h->on_frame = [&](uint32_t now) {
    if (now == kFirst + 3) {
      EXPECT_EQ(PageTurnFlag, 1);
      EXPECT_TRUE(PartsTable[kGalleryCopyFirst].used || PartsTable[kGalleryCopyFirst + 11].used);
    }
    if (auto it = checks.find(now); it != checks.end()) it->second();
  };
  h->Press(f, ActionPageDown);
  f += 31;
  After(f - 1, [&] {
    pages.push_back(GalleryPage);
    EXPECT_EQ(GalleryGrid.Rows[0], 1);
    EXPECT_EQ(GalleryGrid.Columns[0], 1);
    EXPECT_EQ(PageTurnFlag, 0);
    EXPECT_EQ(PartsTable[kGalleryTileFirst + 1].used, 0);
    EXPECT_EQ(PartsTable[kGalleryCopyFirst].used, 0);
    EXPECT_EQ(PartsTable[kGalleryTileFirst].srcX, 128 * (24 % 8));  // entry 24's thumbnail
  });
  h->held = {{ActionRight, f, f}};
  After(f, [&] {
    EXPECT_EQ(GalleryCursorColumn, 0);
    EXPECT_EQ(GalleryCursorRow, 0);
  });
  h->Press(f + 2, ActionPageDown);
  After(f + 2 + 30, [&] { pages.push_back(GalleryPage); });
  h->Press(f + 2 + 31, ActionCancel);
  RunGalleryGroup(4);
  EXPECT_EQ(pages, (std::vector<int8_t>{2, 0}));
  EXPECT_EQ(PageTurnFlag, 0);
}

// The return button keeps the cursor's column: down from it comes back to row 0 of the column
// left, up from it to that column's bottom row.
TEST_F(GalleryTest, TheReturnButtonKeepsTheCursorsColumn) {
  for (int32_t p = 505; p <= 516; ++p) MarkCgSeen(p);
  h->cursor_shown = false;  // keyboard: the cursor starts on (0, 0)
  Arm();
  struct Step {
    InputAction arrow;
    int32_t column, row;  // the cursor after the move (row -1: the return button)
  };
  const Step steps[] = {{ActionRight, 1, 0}, {ActionUp, 1, -1}, {ActionDown, 1, 0}, {ActionRight, 2, 0},
                        {ActionDown, 2, 1},  {ActionDown, 2, 2}, {ActionDown, 2, 3}, {ActionDown, 2, -1},
                        {ActionUp, 2, 3},    {ActionDown, 2, -1}, {ActionDown, 2, 0}};
  uint32_t f = kFirst;
  for (const Step& s : steps) {
    h->Press(f, s.arrow);
    After(f, [s, f] {
      EXPECT_EQ(GalleryCursorColumn, s.column) << "frame " << f;
      EXPECT_EQ(GalleryCursorRow, s.row) << "frame " << f;
    });
    f += 2;  // a frame with the keys released, so the next press moves at once
  }
  h->Press(f, ActionCancel);
  RunGalleryGroup(0);
}

// A held arrow steps at once, then every 11th frame; a tile the mouse came onto before does not
// hold it back (on the gallery's page; the scene replay's differs).
TEST_F(GalleryTest, AHeldArrowStepsAtOnceThenEveryEleventhFrame) {
  for (int32_t p = 505; p <= 516; ++p) MarkCgSeen(p);
  struct Case {
    const char* name;
    bool hover_first;  // the cursor comes onto tile (0, 0) on the first frame, the arrow 3 later
    std::map<uint32_t, int32_t> columns;  // the cursor's column after these frames
  } cases[] = {
      {"keyboard", false, {{kFirst + 3, 1}, {kFirst + 13, 1}, {kFirst + 14, 2}, {kFirst + 25, 0}}},
      {"after the mouse", true, {{kFirst + 2, 0}, {kFirst + 3, 1}, {kFirst + 13, 1}, {kFirst + 14, 2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    for (int32_t p = 505; p <= 516; ++p) MarkCgSeen(p);
    h->cursor_shown = c.hover_first;
    if (c.hover_first) h->Move(kFirst, 400, 120);
    h->Press(kFirst + 3, ActionRight);
    h->held = {{ActionRight, kFirst + 3, kFirst + 26}};
    Arm();
    for (const auto& [f, column] : c.columns)
      After(f, [f, column] { EXPECT_EQ(GalleryCursorColumn, column) << "frame " << f; });
    h->Press(kFirst + 28, ActionCancel);
    RunGalleryGroup(0);
    checks.clear();
    TearDown();
  }
  SetUp();
}

TEST_F(GalleryTest, TallPictureGlidesIntoPlaceAndScrollsBetweenItsHalves) {
  MarkCgSeen(571);
  h->cursor_shown = false;
  Arm();
  h->Press(kFirst, ActionDecide);
  // Fade out 30, in 30, wait 10, glide 300: the viewer's loop starts at kFirst + 371.
  const uint32_t viewer = kFirst + 371;
  After(kFirst + 60 + 10 + 150, [] { EXPECT_EQ(PartsTable[kGalleryViewPart].y, -600 + 2 * 150); });
  After(viewer - 1, [] {
    EXPECT_EQ(PartsTable[kGalleryViewPart].y, 0);
    EXPECT_EQ(PartsTable[kGalleryOtherHalfPart].y, 600);
    EXPECT_EQ(PartsTable[kGalleryViewPart].slot, 8);
    EXPECT_EQ(PartsTable[kGalleryOtherHalfPart].slot, 7);
  });
  h->held = {{ActionUp, viewer, viewer + 4}, {ActionDown, viewer + 5, viewer + 14}};
  After(viewer + 4, [] { EXPECT_EQ(PartsTable[kGalleryViewPart].y, 0); });  // already at the top
  After(viewer + 14, [] {
    EXPECT_EQ(PartsTable[kGalleryViewPart].y, -40);
    EXPECT_EQ(PartsTable[kGalleryOtherHalfPart].y, 560);
  });
  h->Press(viewer + 16, ActionCancel);
  h->end_at = viewer + 200;
  RunGalleryGroup(2);
  EXPECT_EQ(h->pictures[3], (std::pair<int32_t, int32_t>{8, 571}));
  EXPECT_EQ(h->pictures[4], (std::pair<int32_t, int32_t>{7, 801}));
  EXPECT_TRUE(h->Released(8));
  EXPECT_TRUE(h->Released(7));
}

TEST_F(GalleryTest, LeavingTheViewerShowsThePageOfTheLastPicture) {
  MarkCgSeen(505);  // entry 0
  MarkCgSeen(515);  // entry 13, on page 1
  h->cursor_shown = false;
  Arm();
  h->Press(kFirst, ActionDecide);
  const uint32_t viewer = kFirst + 61;  // fade out 30, in 30
  h->Press(viewer, ActionDecide);       // the next seen picture: 8 frames out, 8 in
  h->Press(viewer + 17, ActionCancel);
  const uint32_t back = viewer + 17 + 30 + 1 + 30;  // fade out, one frame, fade in
  After(back, [] {
    EXPECT_EQ(GalleryPage, 1);
    EXPECT_EQ(GalleryCursorColumn, 1);
    EXPECT_EQ(GalleryCursorRow, 0);
    EXPECT_EQ(PartsTable[kGalleryTileFirst + 1].slot, 5);
    EXPECT_EQ(PartsTable[kGalleryTileFirst + 1].srcX, 128 * 5);
    EXPECT_EQ(PartsTable[kGalleryTileFirst + 1].srcY, 96);
    EXPECT_EQ(PartsTable[kGalleryViewPart].used, 0);
    EXPECT_EQ(PartsTable[ScreenFaderPart].used, 0);
  });
  h->Press(back + 1, ActionCancel);
  h->end_at = back + 100;
  RunGalleryGroup(0);
  EXPECT_EQ(h->pictures[3], (std::pair<int32_t, int32_t>{8, 505}));
  EXPECT_EQ(h->pictures[4], (std::pair<int32_t, int32_t>{8, 515}));
  EXPECT_LT(h->frame, back + 100);
}

TEST_F(GalleryTest, GroupSelection) {
  struct Case {
    const char* name;
    bool cursor_shown;
    std::function<void(ScreenHarness&)> input;
    int32_t result;
    size_t leave_sounds;
  };
  const Case cases[] = {
      {"keyboard starts on the last group", false, [](ScreenHarness& h) { h.Press(kFirst, ActionDecide); }, 3, 0},
      {"up from the last group", false,
       [](ScreenHarness& h) {
         h.held = {{ActionUp, kFirst, kFirst}};
         h.Press(kFirst + 1, ActionDecide);
       },
       2, 0},
      {"up from button 0 reaches the return button", false,
       [](ScreenHarness& h) {
         for (uint32_t k = 0; k < 4; ++k) h.held.push_back({ActionUp, kFirst + 2 * k, kFirst + 2 * k});  // 3, 2, 1, 0
         h.Press(kFirst + 7, ActionDecide);
       },
       -1, 1},
      {"a click on a right-hand button", true, [](ScreenHarness& h) { h.Click(kFirst, 500, 214 + 50); }, 5, 0},
      {"a right click", true, [](ScreenHarness& h) { h.At(kFirst).right = true; }, -1, 1},
      {"the return button", true, [](ScreenHarness& h) { h.Click(kFirst, 600, 560); }, -1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    GalleryGroup = 3;
    h->cursor_shown = c.cursor_shown;
    c.input(*h);
    h->end_at = 200;
    EXPECT_EQ(RunGallerySelect(), c.result);
    EXPECT_EQ(h->Count(kScreenSeChannel, kSeLeave), c.leave_sounds);
    EXPECT_EQ(h->fades.back(), (std::vector<int32_t>{0, 255, 30}));
    EXPECT_EQ(h->pictures, (std::vector<std::pair<int32_t, int32_t>>{{1, 30044}, {4, 30025}}));
    TearDown();
  }
}

// The grid page with the mouse: a click on a tab turns to its page, the return button and a
// right click leave with the leave sound, a click on a seen tile opens the viewer on it.
TEST_F(GalleryTest, TheGridPageWithTheMouse) {
  struct Case {
    const char* name;
    std::function<void(ScreenHarness&)> input;
    int8_t page;            // the page when the group is left
    size_t leave_sounds;
    bool viewed;            // the viewer showed entry 0
  } cases[] = {
      {"a tab", [](ScreenHarness& h) {
         h.Click(kFirst, 364 + 52 + 10, 40);  // tab 1: the turn runs 30 frames
         h.At(kFirst + 40).right = true;
       }, 1, 1, false},
      {"the page's own tab, then the return button", [](ScreenHarness& h) {
         h.Click(kFirst, 364 + 10, 40);
         h.Click(kFirst + 2, 600, 560);
       }, 0, 1, false},
      {"a right click", [](ScreenHarness& h) { h.At(kFirst).right = true; }, 0, 1, false},
      {"a tile", [](ScreenHarness& h) {
         h.Click(kFirst, 400, 120);          // entry 0: the viewer fades in and out over 60 frames
         h.At(kFirst + 100).right = true;    // leaves the viewer
         h.At(kFirst + 200).right = true;    // and the page
       }, 0, 2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    for (int32_t p = 631; p <= 655; ++p) MarkCgSeen(p);  // group 4: three pages
    h->cursor_shown = true;
    c.input(*h);
    h->end_at = 400;
    RunGalleryGroup(4);
    EXPECT_LT(h->frame, 400u);
    EXPECT_EQ(GalleryPage, c.page);
    EXPECT_EQ(h->Count(kScreenSeChannel, kSeLeave), c.leave_sounds);
    const std::pair<int32_t, int32_t> viewed{8, CgTable[4].Pictures[0]};
    EXPECT_EQ(std::find(h->pictures.begin(), h->pictures.end(), viewed) != h->pictures.end(), c.viewed);
    TearDown();
  }
  SetUp();
}

TEST_F(GalleryTest, TheWholeGalleryReleasesItsSlots) {
  h->At(kFirst).right = true;
  RunCgGallery();
  EXPECT_EQ(h->pictures.front(), (std::pair<int32_t, int32_t>{3, 30024}));
  for (int32_t slot : {1, 3, 4, 5}) EXPECT_TRUE(h->Released(slot)) << slot;
}

TEST_F(GalleryTest, TheEndOfTheProgramLeavesAtOnce) {
  h->end_at = 40;
  RunCgGallery();
  EXPECT_TRUE(GalleryEnded());
  EXPECT_EQ(h->frame, 40u);
}

}  // namespace
}  // namespace velmora::test
