// The scene index panel frame by frame: the rows and thumb it opens with, scrolling by wheel,
// keys and the bar, dragging the thumb (never past the last row), choosing an entry with short
// and long backlogs, long titles, and a system glyph pool that is nearly full.
#include "screens/history_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "base/ustring.h"
#include "graphics/parts_table.h"
#include "savedata/system_data.h"
#include "story/history.h"
#include "script/script_host.h"
#include "script/vm_state.h"
#include "text/message_layout.h"
#include "support/log_capture.h"
#include "text/text_fixture.h"

namespace velmora::test {
namespace {

struct PanelInput {
  std::set<InputAction> pressed, down;
  bool left = false, left_down = false, right = false;
  int32_t wheel = 0;
  int32_t x = 10, y = 10;
};

// Input per frame: what frame n holds is what the panel reads after its n-th frame step.
class PanelHarness final : public IScriptHost, public IHistoryIndexHost {
 public:
  PanelHarness() : tm_(text_.MakeManager()) {}
  uint32_t frame = 0;
  uint32_t end_at = 400;
  std::map<uint32_t, PanelInput> input;
  std::function<void(uint32_t)> on_frame;

  PanelInput& At(uint32_t f) { return input[f]; }
  bool FrameStep() override {
    if (frame >= end_at) return false;
    ++frame;
    if (on_frame) on_frame(frame);
    return true;
  }
  bool IsPressed(InputAction a) override { return a == ActionNone ? !Now().pressed.empty() : Now().pressed.count(a); }
  bool IsDown(InputAction a) override { return Now().pressed.count(a) || Now().down.count(a); }
  bool IsLeftClicked() override { return Now().left; }
  bool IsAnyButtonDown() override { return Now().left || Now().left_down || Now().right; }
  int32_t Wheel() override { return Now().wheel; }
  void ConsumeInputEdges() override {}  // nothing that runs here waits for the player
  bool Cursor(int32_t* x, int32_t* y) override {
    *x = Now().x;
    *y = Now().y;
    return true;
  }
  bool IsLeftDown() override { return Now().left || Now().left_down; }
  bool IsRightClicked() override { return Now().right; }
  CTextManager* Text() override { return tm_.get(); }

 private:
  const PanelInput& Now() {
    // Frames without an entry keep the cursor where the last entry left it.
    static PanelInput none;
    auto it = input.upper_bound(frame);
    if (input.count(frame)) return input[frame];
    none = PanelInput{};
    if (it != input.begin()) {
      --it;
      none.x = it->second.x;
      none.y = it->second.y;
    }
    return none;
  }
  FakeText text_;
  std::unique_ptr<CTextManager> tm_;
};

class HistoryIndexTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearPartsTable();
    std::memset(&VmState, 0, sizeof(VmState));
    SetSystemDataDefaults(SystemData);
    h = std::make_unique<PanelHarness>();
    SetScriptHost(h.get());
    SetHistoryIndexHost(h.get());
    history_ = std::make_unique<CHistory>();
  }
  void TearDown() override {
    SetScriptHost(nullptr);
    SetHistoryIndexHost(nullptr);
  }
  CHistoryIndex& Index() { return history_->Index; }
  void Fill(int n) {
    for (int i = 0; i < n; ++i) Index().Add(u"第" + Utf8ToUtf16(std::to_string(i)) + u"話", 0, 100 * i);
  }
  // The characters of the system glyph parts in use, in order.
  static std::u16string Glyphs() {
    std::u16string s;
    for (int i = 0; i < std::min<int>(VmState.SystemGlyphCount, kGlyphPoolSize); ++i)
      if (PartsTable[SystemGlyphPool + i].used) s += static_cast<char16_t>(PartsTable[SystemGlyphPool + i].glyphChar);
    return s;
  }
  // Top row and thumb as each frame sees them.
  void Watch() {
    h->on_frame = [this](uint32_t f) {
      const PartRecord& t = PartsTable[kHistoryIndexThumbPart];
      seen[f] = {Index().TopRow, t.y, t.height, Index().Selected};
    };
  }
  struct Seen {
    int32_t top, thumb_y, thumb_height, selected;
  };
  std::map<uint32_t, Seen> seen;
  std::unique_ptr<PanelHarness> h;
  std::unique_ptr<CHistory> history_;
};

TEST(HistoryIndexThumbTest, HeightAndPlace) {
  struct Case {
    int32_t count, top, y, height;
  } cases[] = {
      {5, 0, 0, 600},     {18, 0, 0, 600},   {40, 22, 330, 270},  {19, 1, 31, 568},
      {180, 162, 486, 60}, {400, 382, 515, 60}, {100000, 99982, 539, 60},
  };
  for (const Case& c : cases) {
    const HistoryIndexThumb t = HistoryIndexThumbOf(c.count, c.top);
    EXPECT_EQ(t.Height, c.height) << c.count;
    EXPECT_EQ(t.Y, c.y) << c.count;
  }
}

TEST_F(HistoryIndexTest, EmptyIndexReturnsAtOnce) {
  EXPECT_EQ(RunHistoryIndex(Index()), 1);
  EXPECT_EQ(h->frame, 0u);
}

// Five entries: all shown from row 0, a full-height thumb, and nothing to scroll.
TEST_F(HistoryIndexTest, FiveEntriesDoNotScroll) {
  Fill(5);
  Watch();
  h->At(3).wheel = 2;
  h->At(5).pressed = {ActionPageDown};
  h->At(9).pressed = {ActionEnd};
  h->At(12).right = true;
  VmState.SystemGlyphCount = 32;
  EXPECT_EQ(RunHistoryIndex(Index()), 0);
  EXPECT_EQ(h->frame, 12u);
  EXPECT_EQ(seen[2].top, 0);
  EXPECT_EQ(seen[2].thumb_height, 600);
  for (const auto& [f, s] : seen) EXPECT_EQ(s.top, 0) << f;
  // Leaving gives back the glyphs and parts it used.
  EXPECT_EQ(VmState.SystemGlyphCount, 32);
  for (int p : {kHistoryIndexThumbPart, kHistoryIndexTrackPart, kHistoryIndexVeilPart})
    EXPECT_EQ(PartsTable[p].used, 0) << p;
  EXPECT_EQ(PartsTable[SystemGlyphPool + 32].used, 0);
}

// Forty entries: the last 18 (22-39) shown first, the thumb 270 high at y 330; the heading and
// the rows right-aligned at x 770.
TEST_F(HistoryIndexTest, FortyEntriesOpenAtTheEnd) {
  Fill(40);
  std::u16string drawn;
  int32_t heading_y = 0;
  h->on_frame = [&](uint32_t f) {
    if (f == 1) {
      drawn = Glyphs();
      heading_y = PartsTable[SystemGlyphPool].y;
    }
  };
  h->end_at = 1;
  EXPECT_EQ(RunHistoryIndex(Index()), 0);
  EXPECT_EQ(Index().TopRow, 22);
  std::u16string want = u"Scene List";
  for (int i = 22; i < 40; ++i) want += u"第" + Utf8ToUtf16(std::to_string(i)) + u"話";
  auto no_spaces = [](std::u16string t) {
    t.erase(std::remove(t.begin(), t.end(), u' '), t.end());
    return t;
  };
  EXPECT_EQ(no_spaces(drawn), no_spaces(want));
  EXPECT_GE(heading_y, 0);
  EXPECT_EQ(VmState.SystemGlyphCount, 0);
}

TEST_F(HistoryIndexTest, WheelKeysAndBarScroll) {
  Fill(40);
  Watch();
  h->At(2).wheel = 1;                       // up a row
  h->At(3).wheel = 1;
  h->At(4).pressed = {ActionHome};          // keyboard mode
  h->At(6) = PanelInput{};                  // the mouse moved: mouse mode
  h->At(6).x = 790;
  h->At(6).y = 590;
  h->At(6).left = true;                     // below the thumb: down a row
  h->At(8).pressed = {ActionEnd};
  h->At(10).right = true;
  RunHistoryIndex(Index());
  EXPECT_EQ(seen[3].top, 21);
  EXPECT_EQ(seen[4].top, 20);
  EXPECT_EQ(seen[5].top, 0);
  EXPECT_EQ(seen[5].thumb_y, 0);
  EXPECT_EQ(seen[7].top, 1);
  EXPECT_EQ(seen[9].top, 22);
  EXPECT_EQ(seen[9].thumb_y, 330);
}

// Dragging the thumb: to the top, to the bottom, and to just above the bottom where the plain
// proportion would show rows past the last entry (a minimum-height thumb maps 540 pixels).
TEST_F(HistoryIndexTest, ThumbDragStopsAtTheLastRow) {
  struct Case {
    int count;
    int32_t to_y;  // cursor y at the end of the drag
    int32_t top;
  } cases[] = {
      {40, -50, 0}, {40, 900, 22}, {40, 300, 0}, {400, 570, 382}, {400, 535, 382}, {400, 300, 0},
  };
  for (const Case& c : cases) {
    SetUp();
    Fill(c.count);
    Watch();
    const HistoryIndexThumb t = HistoryIndexThumbOf(c.count, c.count - 18);
    const int32_t grab_y = t.Y + 5;
    h->At(2).x = 790;
    h->At(2).y = grab_y;
    h->At(2).left = true;
    for (uint32_t f = 3; f <= 6; ++f) {
      h->At(f).x = 790;
      h->At(f).y = grab_y + (c.to_y - grab_y) * static_cast<int32_t>(f - 2) / 4;
      h->At(f).left_down = true;
    }
    h->At(8).right = true;
    RunHistoryIndex(Index());
    const int32_t want = c.to_y == 300 ? c.count * (300 - 5) / (t.Height == 60 ? 540 : 600) : c.top;
    EXPECT_EQ(seen[7].top, std::min(want, c.count - 18)) << c.count << " to " << c.to_y;
    for (const auto& [f, s] : seen) EXPECT_LE(s.top, c.count - 18) << c.count << " frame " << f;
    TearDown();
  }
}

// Choosing row r: the backlog's view moves to the entry when the canvas scrolls at all, and
// never past the canvas's end.
TEST_F(HistoryIndexTest, ChoosingMovesTheBacklogView) {
  struct Case {
    uint32_t canvas;
    int32_t view_top;
  } cases[] = {{490, 77}, {2000, 300}, {600, 600 - 484}};
  for (const Case& c : cases) {
    SetUp();
    Fill(5);
    history_->CanvasHeight = c.canvas;
    history_->View = {0, 77, 720, 77 + 484};
    h->At(2).x = 400;
    h->At(2).y = 60 + 28 * 3 + 10;  // row 3: entry 3 at y 300
    h->At(3) = h->At(2);
    h->At(3).left = true;
    EXPECT_EQ(RunHistoryIndex(Index()), 0);
    EXPECT_EQ(h->frame, 3u) << c.canvas;
    EXPECT_EQ(history_->View.Top, c.view_top) << c.canvas;
    EXPECT_EQ(history_->View.Bottom - history_->View.Top, 484);
    TearDown();
  }
}

// A click on no row chooses nothing; keys move the highlight from none to the last row shown.
TEST_F(HistoryIndexTest, ChoosingNothingAndKeyHighlight) {
  Fill(5);
  history_->CanvasHeight = 2000;
  Watch();
  h->At(2).x = 100;
  h->At(2).left = true;  // no row under the cursor
  h->At(4).pressed = {ActionUp};
  for (uint32_t f = 5; f <= 11; ++f) h->At(f).down = {ActionUp};  // acts again at frame 11
  h->At(13).pressed = {ActionDecide};
  RunHistoryIndex(Index());
  EXPECT_EQ(seen[5].selected, 4);
  EXPECT_EQ(seen[11].selected, 4);
  EXPECT_EQ(seen[12].selected, 3);
  EXPECT_EQ(h->frame, 13u);
  EXPECT_EQ(history_->View.Top, 300);
}

TEST_F(HistoryIndexTest, LongTitlesAreCutTo31Units) {
  Index().Add(std::u16string(40, u'長'), 0, 0);
  Index().Add(u"ab\0cd", 0, 0);
  EXPECT_EQ(BoundedLength(Index().Entries[0].Title, kHistoryIndexTitleUnits), 31u);
  EXPECT_EQ(Index().Entries[0].Title[31], 0);
  EXPECT_EQ(BoundedLength(Index().Entries[1].Title, kHistoryIndexTitleUnits), 2u);
}

// Opened with the system glyph pool nearly full (or a damaged count past it): the rows shown
// are what fits, and nothing past the pool's 640 parts is written or freed.
TEST_F(HistoryIndexTest, LayoutStaysInsideTheGlyphPool) {
  for (uint16_t used : {uint16_t{600}, uint16_t{1000}}) {
    SetUp();
    for (int i = 0; i < 40; ++i) Index().Add(std::u16string(31, u'字'), 0, 0);
    PartsTable[ScreenFaderPart].used = 1;
    PartsTable[ScreenFaderPart].x = 123;
    VmState.SystemGlyphCount = used;
    int32_t peak = 0;
    h->on_frame = [&](uint32_t) { peak = std::max<int32_t>(peak, VmState.SystemGlyphCount); };
    h->At(3).wheel = 1;
    h->At(5).right = true;
    LogCapture log;  // the full pool's line
    RunHistoryIndex(Index());
    EXPECT_LE(peak, kGlyphPoolSize) << used;
    EXPECT_EQ(PartsTable[ScreenFaderPart].x, 123) << used;
    EXPECT_EQ(PartsTable[ScreenFaderPart].used, 1) << used;
    TearDown();
  }
}

}  // namespace
}  // namespace velmora::test
