// The scene replay through the frame harness: arming (seen scenes only, always asked, entry
// checks), the completion figure, the way back to the same page with everything restored, the
// bar buttons, and a scene whose script cannot be loaded.
#include "screens/scene_replay.h"

#include "screens/confirm.h"
#include "screens/screen_harness.h"

namespace velmora::test {
namespace {

constexpr uint32_t kFirst = 31;

std::vector<uint16_t> g_loads;
int32_t g_load_result = 0;

class SceneReplayTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    ReplayModeFlag = 0;
    ReplayCategory = 0;
    ReplayPage = 0;
    ReplayCursorColumn = ReplayCursorRow = -1;
    ReplaySavedByte = 0;
    ResetGalleryEnded();
    g_loads.clear();
    g_load_result = 0;
    SetReplayScriptLoader([](uint16_t n) {
      g_loads.push_back(n);
      return g_load_result;
    });
  }
  void TearDown() override {
    SetReplayScriptLoader(nullptr);
    ReplayModeFlag = 0;
    ScreenTest::TearDown();
  }
};

TEST_F(SceneReplayTest, OnlyASeenSceneArmsAndItIsAlwaysAsked) {
  std::fill(std::begin(SystemData.Confirm), std::end(SystemData.Confirm), uint8_t{0});
  ReplayCategory = 6;
  ReplayCursorColumn = ReplayCursorRow = 0;
  EXPECT_FALSE(StartReplayScene());  // locked
  EXPECT_TRUE(h->asked.empty());
  SystemData.Globals[68] = 1;
  h->box_answers = {kBoxResultCancel};
  EXPECT_FALSE(StartReplayScene());  // declined
  EXPECT_EQ(ReplayModeFlag, 0u);
  SystemData.Reserved2253[1] = 9;
  EXPECT_TRUE(StartReplayScene());
  EXPECT_EQ(h->asked, (std::vector<std::u16string>{u"これでよろしいですか？", u"これでよろしいですか？"}));
  EXPECT_EQ(ReplayModeFlag, 1u);
  EXPECT_EQ(VmState.ReplayMode, 1);
  EXPECT_EQ(VmState.ScriptNo, 1);
  EXPECT_EQ(VmState.Locals[50], 1);
  EXPECT_EQ(ReplaySavedByte, 9);
  EXPECT_EQ(SystemData.Reserved2253[0], 0);
  EXPECT_EQ(SystemData.Reserved2253[1], 0);
}

TEST_F(SceneReplayTest, EntriesOutsideTheTableNeverArm) {
  for (int g = 0; g < 96; ++g) SystemData.Globals[g] = 1;
  const struct {
    int8_t category, page;
    int32_t column, row;
  } cases[] = {{6, 0, 2, 0}, {6, 1, 0, 0}, {6, -1, 0, 0}, {9, 0, 0, 0}, {-1, 0, 0, 0}, {0, 0, 3, 0}, {0, 0, 0, 4}, {0, 0, -1, 0}};
  for (const auto& c : cases) {
    ReplayCategory = c.category;
    ReplayPage = c.page;
    ReplayCursorColumn = c.column;
    ReplayCursorRow = c.row;
    EXPECT_FALSE(StartReplayScene()) << int{c.category} << "/" << int{c.page} << "/" << c.column << "," << c.row;
  }
  EXPECT_TRUE(h->asked.empty());
  EXPECT_EQ(ReplayModeFlag, 0u);
}

TEST_F(SceneReplayTest, CompletionFigureOfTheTwoSceneCategory) {
  const struct {
    int32_t g68, g69, tens;
    int16_t ones_src;
    bool hundreds;
  } cases[] = {{0, 0, 0, 0, false}, {1, 0, 1, 0, false}, {1, 1, 1, 0, true}};
  for (const auto& c : cases) {
    SetUp();
    SystemData.Globals[68] = c.g68;
    SystemData.Globals[69] = c.g69;
    EXPECT_EQ(CountSeenReplayScenes(6), c.g68 + c.g69);
    h->on_frame = [&](uint32_t f) {
      if (f != kFirst + 1) return;
      EXPECT_EQ(PartsTable[kGalleryDigitFirst].used, c.hundreds);
      EXPECT_EQ(PartsTable[kGalleryDigitFirst + 1].used, c.tens);
      EXPECT_EQ(PartsTable[kGalleryDigitFirst + 2].srcX, c.ones_src);
      EXPECT_EQ(PartsTable[kGalleryTitlePart].srcY, kReplayTitleY);
      // A seen tile from the category's sheet, the other locked; both dimmed without a cursor.
      EXPECT_EQ(PartsTable[kGalleryTileFirst].slot, c.g68 ? 6 : 3);
      EXPECT_EQ(PartsTable[kGalleryTileFirst + 1].R, 128);
      EXPECT_EQ(PartsTable[kGalleryTileFirst + 2].used, 0);
    };
    h->end_at = kFirst + 2;
    RunReplayCategoryPage(6);
    TearDown();
  }
  EXPECT_EQ(CountSeenReplayScenes(7), 0);
}

// The return button keeps the cursor's column: down from it comes back to row 0 of the column
// left.
TEST_F(SceneReplayTest, TheReturnButtonKeepsTheCursorsColumn) {
  ReplayCategory = 3;
  h->cursor_shown = false;  // keyboard; the page's cursor starts nowhere
  struct Step {
    InputAction arrow;
    int32_t column, row;  // the cursor after the move (row -1: the return button)
  };
  const Step steps[] = {{ActionRight, 0, 0}, {ActionRight, 1, 0}, {ActionUp, 1, -1}, {ActionDown, 1, 0}};
  std::map<uint32_t, Step> expect;
  uint32_t f = kFirst;
  for (const Step& s : steps) {
    h->Press(f, s.arrow);
    expect[f + 1] = s;
    f += 2;
  }
  h->on_frame = [&](uint32_t now) {
    auto it = expect.find(now);
    if (it == expect.end()) return;
    EXPECT_EQ(ReplayCursorColumn, it->second.column) << "frame " << now;
    EXPECT_EQ(ReplayCursorRow, it->second.row) << "frame " << now;
  };
  h->Press(f, ActionCancel);
  RunReplayCategoryPage(3);
}

// The replay's page holds a held arrow back while the mouse has just come onto a tile: the
// step waits as if the arrow had stepped when the tile was reached, counting on through the
// frames of the mouse.
TEST_F(SceneReplayTest, ATileReachedByTheMouseHoldsBackAHeldArrow) {
  std::map<uint32_t, int32_t> columns;
  h->Move(kFirst, 400, 120);  // onto tile (0, 0)
  h->Press(kFirst + 3, ActionRight);
  h->held = {{ActionRight, kFirst + 3, kFirst + 26}};
  h->on_frame = [&](uint32_t now) { columns[now - 1] = ReplayCursorColumn; };
  h->Press(kFirst + 28, ActionCancel);
  RunReplayCategoryPage(3);
  EXPECT_EQ(columns[kFirst], 0);
  EXPECT_EQ(columns[kFirst + 3], 0);
  EXPECT_EQ(columns[kFirst + 10], 0);
  EXPECT_EQ(columns[kFirst + 11], 1);
  EXPECT_EQ(columns[kFirst + 21], 1);
  EXPECT_EQ(columns[kFirst + 22], 2);
}

TEST_F(SceneReplayTest, AReplayArmsLoadsItsScriptAndComesBackToTheSamePage) {
  SystemData.Globals[51] = 1;  // category 3, entry 8: script 77, marker 52
  SystemData.Reserved2253[0] = SystemData.Reserved2253[1] = 1;
  ReplayCategory = 3;
  h->cursor_shown = false;
  // Selection: decide on the remembered category (fade in 30, out 30).
  h->Press(kFirst, ActionDecide);
  // The page: fade in 30; the cursor starts nowhere, so right goes to (0, 0), then down twice
  // and right twice reach entry 8 on row 2, column 2.
  const uint32_t page = kFirst + 61;
  uint32_t f = page;
  for (InputAction a : {ActionRight, ActionDown, ActionDown, ActionRight, ActionRight}) {
    h->Press(f, a);
    f += 2;
  }
  h->Press(f, ActionDecide);
  RunSceneReplay();
  EXPECT_EQ(g_loads, (std::vector<uint16_t>{77}));
  EXPECT_EQ(ReplayModeFlag, 1u);
  EXPECT_EQ(VmState.Locals[52], 1);
  EXPECT_EQ(ReplayCursorColumn, 2);
  EXPECT_EQ(ReplayCursorRow, 2);
  for (int i = 4; i <= 7; ++i) EXPECT_EQ(SystemBarState.Enabled[i], 0) << i;
  EXPECT_EQ(h->fades.back(), (std::vector<int32_t>{0, 255, 60}));
  EXPECT_EQ(h->Count(kScreenSeChannel, kSeLeave), 0u);

  // Back from the replay: straight to the page, everything restored, the cursor where it was.
  h->fades.clear();
  const uint32_t again = h->frame + 31;
  h->on_frame = [&](uint32_t now) {
    if (now != again + 1) return;
    EXPECT_EQ(ReplayModeFlag, 0u);
    for (int i = 50; i <= 52; ++i) EXPECT_EQ(VmState.Locals[i], 0) << i;
    EXPECT_EQ(VmState.ReplayMode, 0);
    EXPECT_EQ(SystemData.Reserved2253[0], 1);
    EXPECT_EQ(SystemData.Reserved2253[1], 1);
    EXPECT_EQ(ReplayCursorColumn, 2);
    EXPECT_EQ(ReplayCursorRow, 2);
    for (int i = 4; i <= 7; ++i) EXPECT_EQ(SystemBarState.Enabled[i], 1) << i;
    EXPECT_EQ(PartsTable[kGalleryTileFirst + 8].R, 255);
  };
  h->Press(again, ActionCancel);       // the page, then the selection
  h->Press(again + 20 + 31, ActionCancel);
  h->end_at = again + 200;
  RunSceneReplay();
  EXPECT_EQ(g_loads.size(), 1u);
  EXPECT_EQ(ReplayModeFlag, 0u);
  EXPECT_EQ(h->fades.front(), (std::vector<int32_t>{255, 0, 30}));
  EXPECT_LT(h->frame, again + 200);
  for (int32_t slot : {1, 3, 4, 6}) EXPECT_TRUE(h->Released(slot)) << slot;
}

TEST_F(SceneReplayTest, AScriptThatCannotBeLoadedIsDisarmedAndThePageStays) {
  SystemData.Globals[43] = 1;  // category 3, entry 0: script 32
  ReplayCategory = 3;
  g_load_result = 2;
  h->cursor_shown = false;
  h->Press(kFirst, ActionDecide);
  const uint32_t page = kFirst + 61;
  h->Press(page, ActionRight);
  h->Press(page + 1, ActionDecide);
  // Armed: fade out 60; the load fails; the same page fades in again (30).
  const uint32_t again = page + 1 + 60 + 30 + 1;
  h->on_frame = [&](uint32_t now) {
    if (now != again + 1) return;
    EXPECT_EQ(ReplayModeFlag, 0u);
    EXPECT_EQ(VmState.Locals[50], 0);
    EXPECT_EQ(VmState.ReplayMode, 0);
    EXPECT_EQ(SystemData.Reserved2253[1], 1);
    EXPECT_EQ(ReplayCursorColumn, 0);
    EXPECT_EQ(ReplayCursorRow, 0);
  };
  h->Press(again, ActionCancel);
  h->Press(again + 20 + 31, ActionCancel);
  h->end_at = again + 300;
  RunSceneReplay();
  EXPECT_EQ(g_loads, (std::vector<uint16_t>{32}));
  EXPECT_EQ(ReplayModeFlag, 0u);
  EXPECT_EQ(TitleReturnRequest.load(), 0);
  for (int i = 4; i <= 7; ++i) EXPECT_EQ(SystemBarState.Enabled[i], 1) << i;
  size_t page_loads = 0;
  for (const auto& p : h->pictures) page_loads += p == std::pair<int32_t, int32_t>{6, 30083};
  EXPECT_EQ(page_loads, 2u);
  EXPECT_LT(h->frame, again + 300);
}

}  // namespace
}  // namespace velmora::test
