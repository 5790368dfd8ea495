// The scroll bar drag and the held-key repeat the backlog and the scene index share, at the
// edges the screens' own tests do not reach: a click on the thumb's first and last pixel rows and
// just outside them, a drag to one pixel before and at the ends of the track, the drag let go,
// another key taken up during a hold (which restarts the count for one list and not the other),
// and which of several held keys counts.
#include "screens/list_scrolling.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace velmora::test {
namespace {

// A list that records the moves the bar asks of it.
class RecordingList final : public ScrolledList {
 public:
  ScrollThumb thumb{100, 50};
  std::vector<std::string> moves;
  ScrollThumb Thumb() const override { return thumb; }
  void PageBack() override { moves.push_back("back"); }
  void PageForward() override { moves.push_back("forward"); }
  void DragToStart() override { moves.push_back("start"); }
  void DragToEnd() override { moves.push_back("end"); }
  void DragTo(int32_t thumb_y) override { moves.push_back("to " + std::to_string(thumb_y)); }
};

// A track from screen y 65, 436 high; the thumb at 100-149 on it (screen y 165-214).
constexpr int32_t kTrackY = 65;
constexpr int32_t kTrackLength = 436;

TEST(ThumbDragTest, AClickPagesOutsideTheThumbAndGrabsItOnIt) {
  struct Case {
    int32_t y;
    const char* move;  // "" for a grab
  } cases[] = {{164, "back"}, {165, ""}, {214, ""}, {215, "forward"}, {0, "back"}, {600, "forward"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.y);
    RecordingList list;
    ThumbDrag drag(kTrackY, kTrackLength);
    drag.Click(list, c.y);
    const bool grab = std::string(c.move).empty();
    EXPECT_EQ(drag.Active(), grab);
    EXPECT_EQ(list.moves, grab ? std::vector<std::string>{} : std::vector<std::string>{c.move});
    if (grab) {
      EXPECT_EQ(drag.ThumbY(), 100);
    }
  }
}

// Grabbed 10 pixels below the thumb's top, the thumb's top follows the cursor less 10; it stays
// on the track (0 to 436 - 50) and the list hears of the ends.
TEST(ThumbDragTest, TheThumbFollowsTheCursorAndStopsAtTheTrackEnds) {
  struct Case {
    int32_t y;
    const char* move;
    int32_t thumb_y;
  } cases[] = {
      {kTrackY + 10, "to 0", 0},
      {kTrackY + 9, "start", 0},
      {-500, "start", 0},
      {kTrackY + 10 + 385, "to 385", 385},
      {kTrackY + 10 + 386, "end", 386},
      {2000, "end", 386},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.y);
    RecordingList list;
    ThumbDrag drag(kTrackY, kTrackLength);
    drag.Click(list, kTrackY + 100 + 10);
    drag.Follow(list, true, c.y);
    EXPECT_TRUE(drag.Active());
    EXPECT_EQ(list.moves, std::vector<std::string>{c.move});
    EXPECT_EQ(drag.ThumbY(), c.thumb_y);
  }
}

TEST(ThumbDragTest, LettingGoEndsTheDragWithoutAMove) {
  RecordingList list;
  ThumbDrag drag(0, 600);
  drag.Click(list, 120);
  drag.Follow(list, true, 300);
  drag.Follow(list, false, 500);
  EXPECT_FALSE(drag.Active());
  EXPECT_EQ(list.moves, std::vector<std::string>{"to 280"});
  // A later click on the track pages again.
  list.thumb = {280, 50};
  drag.Click(list, 10);
  EXPECT_EQ(list.moves.back(), "back");
}

// Keys per frame ('u' up, 'd' down, '.' none; 'h' the wait delayed and 'm' a frame the keys are
// not read, both '-') and the frames that act ('x').
TEST(HeldKeyRepeatTest, ActsAtOnceThenEverySeventhFrame) {
  struct Case {
    const char* name;
    const char* keys;
    bool restart;
    const char* acts;
    int32_t repeats;  // after the last frame
  } cases[] = {
      {"one key held", "uuuuuuuuuuuuuuu", false, "x......x......x", 2},
      {"one key held, restarting", "uuuuuuuuuuuuuuu", true, "x......x......x", 2},
      {"another key goes on counting", "uuuddddddddddd", false, "x......x......", 1},
      {"another key restarts", "uuuddddddddddd", true, "x..x......x...", 1},
      {"a release restarts", "uuu.uuuuuuuu", false, "x...x......x", 1},
      {"released at the end", "uuuuuuuu.", false, "x......x.", 0},
      {"a delay waits a whole step, unread frames counting", "hmmuuuuuuuuuuu", false, "---....x......", 1},
      {"unread frames never make a due act wait", "mmuuuuuuumu", false, "--x......-x", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HeldKeyRepeat repeat(7, c.restart);
    std::string acts;
    for (const char* k = c.keys; *k; ++k) {
      if (*k == 'h' || *k == 'm') {
        if (*k == 'h') repeat.Delay();
        else repeat.Idle();
        acts += '-';
        continue;
      }
      const InputAction key = *k == 'u' ? ActionUp : *k == 'd' ? ActionDown : ActionNone;
      acts += repeat.Tick(key) ? 'x' : '.';
    }
    EXPECT_EQ(acts, c.acts);
    EXPECT_EQ(repeat.Repeats(), c.repeats);
  }
}

class DownKeys final : public IScriptHost {
 public:
  std::set<InputAction> down;
  bool FrameStep() override { return false; }
  bool IsPressed(InputAction) override { return false; }
  bool IsDown(InputAction a) override { return down.count(a) != 0; }
  bool IsLeftClicked() override { return false; }
  bool IsAnyButtonDown() override { return false; }
  int32_t Wheel() override { return 0; }
  void ConsumeInputEdges() override {}
};

TEST(HeldListKeyTest, TheFirstHeldInListOrder) {
  struct Case {
    std::set<InputAction> down;
    bool skip_up;
    InputAction want;
  } cases[] = {
      {{ActionUp, ActionDown}, false, ActionUp},
      {{ActionUp, ActionDown}, true, ActionDown},
      {{ActionUp}, true, ActionNone},
      {{ActionEnd, ActionPageUp}, false, ActionPageUp},
      {{ActionEnd, ActionHome}, false, ActionHome},
      {{ActionPageDown, ActionEnd}, false, ActionPageDown},
      {{ActionDecide, ActionCancel}, false, ActionNone},
      {{}, false, ActionNone},
  };
  for (const Case& c : cases) {
    DownKeys in;
    in.down = c.down;
    EXPECT_EQ(HeldListKey(in, c.skip_up), c.want) << c.down.size() << " skip " << c.skip_up;
  }
}

}  // namespace
}  // namespace velmora::test
