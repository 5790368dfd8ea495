// The choice menu frame by frame through the harness: boxes and arrows for 3 and 6 items,
// scrolling, mouse and keyboard mode, the held-key repeat, what taking an item does, the ways
// of leaving without taking one, and the limits of the pending items.
#include "messages/choice_menu.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "base/ustring.h"
#include "messages/message_harness.h"
#include "messages/scene_marker.h"
#include "saves/save_caption.h"
#include "story/scene_list.h"
#include "story/stage_snapshot.h"
#include "support/log_capture.h"
#include "support/test_paths.h"

namespace velmora::test {
namespace {

// The slide-in takes 17 frames (the adds none): the first pass of the input loop reads frame 17.
// Six items: labels t0-t5, ids 0-5, one character each.
constexpr char kSix[] = R"(
  choice_add t0, "い"
  choice_add t1, "ろ"
  choice_add t2, "は"
  choice_add t3, "に"
  choice_add t4, "ほ"
  choice_add t5, "へ"
  choice_menu "六つの道"
t0: msg "0"
t1: msg "1"
t2: msg "2"
t3: msg "3"
t4: msg "4"
t5: msg "5"
)";

constexpr char kThree[] = R"(
  choice_add t0, "い"
  choice_add t1, "ろ"
  choice_add t2, "は"
  choice_menu
t0: msg "0"
t1: msg "1"
t2: msg "2"
)";

// The centre of row r on the screen.
constexpr int32_t RowX = 400;
constexpr int32_t RowY(int32_t r) { return 102 + 58 * r + 28; }

struct Seen {
  uint32_t frame;
  int32_t highlight;  // row shown highlighted, -1 none
  uint32_t scroll;    // item in the first row
  int boxes;          // boxes in use
  bool up, down;      // arrows in use
  bool shown;         // the first box is shown
};

class ChoiceMenuTest : public MessageTest {
 protected:
  void SetUp() override {
    MessageTest::SetUp();
    InstallChoiceCommands();
    InstallSceneCommands();
    TheSceneList.Clear();
    ClearPartsSnapshots();
    seen.clear();
  }
  void TearDown() override {
    TheSceneList.Clear();
    MessageTest::TearDown();
  }
  // Records what every frame shows while the menu runs.
  void Watch() {
    h->on_frame = [this](uint32_t f) {
      Seen s{f, -1, ChoiceGlyphRanges[0].Item, 0, PartsTable[kChoiceArrowUpPart].used != 0,
             PartsTable[kChoiceArrowDownPart].used != 0, PartsTable[kChoiceBoxFirst].used != 0};
      for (int r = 0; r < kChoiceRows; ++r) {
        const PartRecord& box = PartsTable[kChoiceBoxFirst + r];
        if (box.width > 0) ++s.boxes;
        if (box.width > 0 && box.srcY == 326) s.highlight = r;
      }
      seen.push_back(s);
    };
  }
  const Seen& At(uint32_t frame) const {
    for (const Seen& s : seen)
      if (s.frame == frame) return s;
    static const Seen none{};
    ADD_FAILURE() << "frame " << frame << " not seen";
    return none;
  }
  // The item labels' offsets, read from the pending targets before the menu ran.
  uint32_t RunMenu(const std::string& script, uint32_t adds) {
    Load(script);
    Run(adds);
    targets.assign(VmState.ChoiceTarget, VmState.ChoiceTarget + VmState.ChoiceCount);
    Run(1);
    return h->frame;
  }
  // The cursor stays on (x, y) from `from` on.
  void CursorAt(uint32_t from, uint32_t to, int32_t x, int32_t y) {
    for (uint32_t f = from; f <= to; ++f) {
      h->At(f).x = x;
      h->At(f).y = y;
    }
  }
  std::u16string Last() const {
    const HistoryRecord& r = TheHistory.Records.back();
    return std::u16string(r.Text, BoundedLength(r.Text, kHistoryTextUnits));
  }

  std::vector<Seen> seen;
  std::vector<uint32_t> targets;
};

TEST_F(ChoiceMenuTest, ThreeItemsShowThreeBoxesAndNoArrows) {
  Watch();
  h->end_at = 60;
  CursorAt(0, 60, 10, 10);
  RunMenu(kThree, 3);
  EXPECT_EQ(VmState.AtChoice, 1);
  for (uint32_t f : {30u, 50u}) {  // 30: the arrows' blink half, 50: the other
    EXPECT_EQ(At(f).boxes, 3) << f;
    EXPECT_FALSE(At(f).up || At(f).down) << f;
  }
  EXPECT_EQ(Glyphs(), u"いろは");
  // Slide-in: the first frame small and faint, the last at full size.
  EXPECT_EQ(PartsTable[kChoiceBoxFirst].scaleX, 100.0f);
  EXPECT_EQ(PartsTable[kChoiceBoxFirst].A, 180);
  EXPECT_EQ(PartsTable[kChoiceBoxFirst + 2].y, 102 + 2 * 58);
}

TEST_F(ChoiceMenuTest, SixItemsScrollInFourBoxesWithBlinkingArrows) {
  Watch();
  h->end_at = 200;
  // Keys only: down six times, 12 frames apart (each a fresh step).
  for (uint32_t i = 0; i < 6; ++i) h->Press(20 + 12 * i, ActionDown);
  RunMenu(kSix, 6);
  // Before any scroll: four boxes, the down arrow in the second half of every 40 frames.
  EXPECT_EQ(At(19).boxes, 4);
  EXPECT_FALSE(At(19).down);  // drawn at frame 18: 18 mod 40 < 20
  EXPECT_TRUE(At(31).down);   // drawn at 30
  EXPECT_FALSE(At(31).up);
  // Down from no highlight selects row 0, then 1, 2, 3; then the rows scroll.
  EXPECT_EQ(At(21).highlight, 0);
  EXPECT_EQ(At(57).highlight, 3);
  EXPECT_EQ(At(57).scroll, 0u);
  EXPECT_EQ(At(69).scroll, 1u);
  EXPECT_EQ(At(81).scroll, 2u);
  EXPECT_EQ(At(81).highlight, 3);
  // At the end both arrows have been seen, and the rows show items 2-5 in the same boxes.
  EXPECT_TRUE(At(111).up);
  EXPECT_FALSE(At(111).down);
  EXPECT_EQ(At(111).boxes, 4);
  EXPECT_EQ(Glyphs(), u"はにほへ");
  EXPECT_EQ(ChoiceGlyphRanges[3].Item, 5u);
}

// A held arrow steps on its first frame and then every 11th; a fresh press inside the count
// waits for it.
TEST_F(ChoiceMenuTest, KeyboardRepeatEveryElevenFrames) {
  struct Case {
    const char* what;
    std::vector<uint32_t> presses;
    uint32_t hold_to;  // 0 no hold
    std::vector<uint32_t> steps;
  } cases[] = {
      {"held", {20}, 75, {20, 31, 42, 53, 64, 75}},
      {"press inside the count", {20, 25}, 0, {20}},
      {"press after the count", {20, 31}, 0, {20, 31}},
  };
  for (const Case& c : cases) {
    SetUp();
    Watch();
    h->end_at = 100;
    CursorAt(0, 100, 10, 10);
    for (uint32_t f : c.presses) h->Press(f, ActionDown);
    if (c.hold_to) h->held.push_back({ActionDown, 20, c.hold_to});
    RunMenu(kSix, 6);
    std::vector<uint32_t> steps;
    for (size_t i = 1; i < seen.size(); ++i)
      if (seen[i].highlight != seen[i - 1].highlight || seen[i].scroll != seen[i - 1].scroll)
        steps.push_back(seen[i].frame - 1);  // the pass that read frame f draws what frame f + 1 sees
    EXPECT_EQ(steps, c.steps) << c.what;
    TearDown();
  }
}

// A key pressed in mouse mode leaves mouse mode and clears the highlight, so a decide key takes
// nothing; down then decide takes the first item.
TEST_F(ChoiceMenuTest, DecideKeyInMouseModeTakesNothing) {
  h->end_at = 80;
  h->At(20).x = RowX;
  h->At(20).y = RowY(0);
  h->Press(20, ActionDecide);
  RunMenu(kThree, 3);
  EXPECT_EQ(VmState.AtChoice, 1);
  EXPECT_EQ(VmState.ChoiceCount, 3);
  EXPECT_EQ(h->auto_saves, 0u);

  SetUp();
  h->Press(20, ActionDown);
  h->Press(22, ActionDecide);
  RunMenu(kThree, 3);
  EXPECT_EQ(VmState.AtChoice, 0);
  EXPECT_EQ(VmState.Pc, targets[0]);
}

// Keys light a row (keyboard mode); a click that comes with the pointer's move onto another row,
// in one frame, takes the row it lands on; one onto the lit row takes that one.
TEST_F(ChoiceMenuTest, AClickThatComesWithTheMoveTakesWhereItLands) {
  struct Case {
    const char* what;
    int32_t downs;    // Down presses: the lit row is downs - 1
    int32_t clicked;  // the row the pointer lands and clicks on
  } cases[] = {{"onto the other row", 2, 0}, {"onto the third row", 1, 2}, {"onto the lit row", 2, 1}};
  for (const Case& c : cases) {
    SetUp();
    h->end_at = 80;
    CursorAt(0, 40, 10, 10);
    for (int32_t i = 0; i < c.downs; ++i) h->Press(20 + 2 * static_cast<uint32_t>(i), ActionDown);
    h->Click(30, RowX, RowY(c.clicked));
    RunMenu(kThree, 3);
    EXPECT_EQ(VmState.AtChoice, 0) << c.what;
    ASSERT_EQ(targets.size(), 3u);
    EXPECT_EQ(VmState.Pc, targets[static_cast<size_t>(c.clicked)]) << c.what;
    TearDown();
  }
}

// Taking item k: the jump, its chosen bit, the pending items gone, the backlog's choice record,
// the automatic save, the stage snapshot and the scene-list entry.
TEST_F(ChoiceMenuTest, TakingAnItemJumpsAndRecords) {
  struct Case {
    int32_t row;
    uint32_t id;
  } cases[] = {{0, 5}, {1, 700}, {2, 1023}, {2, 1500}};
  for (const Case& c : cases) {
    SetUp();
    const std::string full = "choice_add #0 t0, \"い\"\nchoice_add #1 t1, \"ろ\"\nchoice_add #" +
                             std::to_string(c.id) + " t2, \"は\"\nchoice_menu \"分かれ道\"\n" +
                             "t0: msg \"0\"\nt1: msg \"1\"\nt2: msg \"2\"\n";
    PartsTable[BackgroundPart] = PartRecord{};
    SetPart(BackgroundPart, 800, 600, 0, 0, 4, 0, 0);
    CursorAt(0, 40, 10, 10);
    CursorAt(25, 26, RowX, RowY(c.row));
    h->Click(26, RowX, RowY(c.row));
    RunMenu(full, 3);
    const uint32_t item = static_cast<uint32_t>(c.row);
    const uint32_t id = c.row == 2 ? c.id : item;
    EXPECT_EQ(VmState.Pc, targets[item]) << c.id;
    EXPECT_EQ(VmState.RestartPc, targets[item]);
    EXPECT_EQ(VmState.ChoiceCount, 0);
    EXPECT_EQ(VmState.AtChoice, 0);
    for (uint32_t b = 0; b < 1024; ++b) EXPECT_EQ(TestChoiceBit(SystemData, b), b == id) << b << " of " << c.id;
    EXPECT_EQ(Last(), u"≪選択肢≫||" + std::u16string(1, u"いろは"[item]));
    EXPECT_EQ(TheHistory.Records.back().Kind, kHistoryTitledChoice);
    EXPECT_EQ(TheHistory.Index.Entries.size(), 1u);
    EXPECT_EQ(h->auto_saves, 1u);
    EXPECT_EQ(h->captures, 1u);
    ASSERT_EQ(TheSceneList.Count(), 1);
    const VmStateBlock& snap = TheSceneList.Entries[0];
    EXPECT_EQ(snap.Pc, targets[item]);
    EXPECT_EQ(snap.AtChoice, 0);
    EXPECT_EQ(ReadStageSnapshot(snap).Layers[4].slot, 4);
    // The boxes and the menu's glyphs are gone; the slide-out ran 9 frames after the click.
    EXPECT_EQ(PartsTable[kChoiceBoxFirst].used, 0);
    EXPECT_EQ(VmState.MessageGlyphCount, 0);
    EXPECT_EQ(h->frame, 26u + 9u);  // the click's pass takes no frame step
    TearDown();
  }
}

// In full-screen text the line after a menu's item begins a new page (the menu cleared the page's
// glyphs): it stands on the page's first line, whatever height the page's lines and the menu's
// items had reached, as it does when play resumes at the item's target after a load or a return.
TEST_F(ChoiceMenuTest, AFullScreenLineAfterAMenuBeginsItsPageAtTheTop) {
  struct Case {
    const char* what;
    const char* page;  // the page before the menu (full-screen text is on)
    int items;
  } cases[] = {
      {"a line and a menu of one item", "msg \"一\"\n", 1},
      {"two lines apart and a menu of four", "msg \"一\"\nnvl_newline 2\nmsg \"二\"\n", 4},
      {"a centred line read on and a menu of two", "nvl_center_on\nmsg \"一\"\nnvl_wait_click\n", 2},
      {"a line continued and a menu of eight", "msg \"一\"\ntext_continue\nmsg \"二\"\n", 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    SystemData.TextSpeed = 0;
    // The player clicks on the first row in every frame: it reads the page on and takes the item.
    for (uint32_t f = 0; f <= 300; ++f) h->Click(f, RowX, RowY(0));
    std::string script = std::string("nvl_on\n") + c.page;
    for (int i = 0; i < c.items; ++i) script += "choice_add t0, \"" + std::to_string(i) + "\"\n";
    script += "choice_menu\nt0: msg \"後\"\n";
    Load(script);
    Run(40);
    EXPECT_EQ(VmState.AtChoice, 0) << "the item was taken";
    EXPECT_EQ(Glyphs(), u"後");
    EXPECT_EQ(PartsTable[MessageGlyphPool].y, 66) << "the page's first line";
    TearDown();
  }
}

// In full-screen text an item taken begins a page: the line after it (the menu emptied the page)
// is laid out at the page's top and its backlog record is a page's first, which a save made there
// names; a line continued across the item goes on the page after the text before it.
TEST_F(ChoiceMenuTest, AnItemTakenInFullScreenTextBeginsAPage) {
  struct Case {
    const char* name;
    const char* between;  // after the page's lines, before the menu
    const char* target;   // at the item's target, before the line
    int32_t x, y;         // the first glyph of the line after the item
    std::u16string glyphs;
    uint8_t kind;  // of the line's record
    std::u16string record;
  } cases[] = {
      {"a line", "", "", 48, 66, u"after", kHistoryNvlPage, u"after"},
      {"after a newline", "nvl_newline 3\n", "", 48, 66, u"after", kHistoryNvlPage, u"after"},
      {"a line continued at the item's target", "", "text_continue\n", 48, 66, u"after", kHistoryNvlPage,
       u"after"},
      {"a line continued across the item", "text_continue\n", "", 84, 102, u"onetwoafter", kHistoryNvl, u"after"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    for (uint32_t f = 1; f < 200; ++f) h->Click(f, RowX, RowY(0));
    Load(std::string("nvl_on\nmsg \"one\"\nmsg \"two\"\n") + c.between +
         "choice_add t, \"i\"\nchoice_menu\nt:\n" + c.target + "msg \"after\"\nnvl_wait_click\n");
    Run(8);
    ASSERT_EQ(Last(), c.record);
    EXPECT_EQ(TheHistory.Records.back().Kind, c.kind);
    EXPECT_EQ(Glyphs(), c.glyphs);
    const uint32_t first = VmState.MessageGlyphCount - 5;
    EXPECT_EQ(PartsTable[MessageGlyphPool + first].x, c.x);
    EXPECT_EQ(PartsTable[MessageGlyphPool + first].y, c.y);
    TearDown();
  }
}

// The page an item taken in full-screen text begins is empty at once: a wait before its first line
// shows nothing of the page before the menu (nor continues it), and a save there names the item's
// target, reached from the snapshot the item took (play resumes there, not at the start of the
// page before).
TEST_F(ChoiceMenuTest, AWaitRightAfterAnItemTakenInFullScreenTextIsOnAnEmptyPageOfItsOwn) {
  Load("nvl_on\nmsg \"one\"\ntext_continue\nmsg \"two\"\nchoice_add t, \"i\"\nchoice_menu\nt:\nnvl_wait_click\n"
       "msg \"after\"\n");
  for (uint32_t f = 1; f < 200; ++f) h->Click(f, RowX, RowY(0));
  Run(6);
  ASSERT_EQ(VmState.AtChoice, 0) << "the item was taken";
  ASSERT_EQ(TheSceneList.Count(), 1);
  EXPECT_EQ(Glyphs(), u"");
  EXPECT_EQ(VmState.MessageGlyphCount, 0u);
  EXPECT_EQ(VmState.MessageContinued, 0) << "no line of the new page continued the one before";
  const HistoryRecord& place = TheHistory.GetSaveRecord();
  EXPECT_EQ(place.Position, VmState.Pc) << "the item's target";
  EXPECT_EQ(place.SceneIndex, 0) << "the item's snapshot";
  EXPECT_EQ(std::u16string(place.Text), u"≪選択肢≫||i") << "the last line read";
}

// A click outside every box only shows the window (hidden here by a right click); a click on a
// box while the window is hidden also only shows it.
TEST_F(ChoiceMenuTest, ClicksOutsideTheBoxesOnlyShowTheWindow) {
  CursorAt(0, 60, 10, 10);
  h->At(20).right = true;
  h->Click(24, RowX, RowY(1));  // hidden: shows the window
  h->Click(28, 20, 20);         // outside: nothing
  h->Click(32, RowX, RowY(1));  // takes item 1
  Watch();
  RunMenu(kThree, 3);
  EXPECT_FALSE(At(21).shown);
  EXPECT_TRUE(At(25).shown);
  EXPECT_EQ(VmState.Pc, targets[1]);
  EXPECT_EQ(h->frame, 32u + 9u);
}

TEST_F(ChoiceMenuTest, ArrowClicksScroll) {
  CursorAt(0, 80, 10, 10);
  h->Click(20, 380, 330);  // down arrow
  h->Click(22, 380, 330);
  h->Click(24, 380, 330);  // already at the end
  h->Click(26, 380, 80);   // up arrow
  h->end_at = 40;
  Watch();
  RunMenu(kSix, 6);
  EXPECT_EQ(At(21).scroll, 1u);
  EXPECT_EQ(At(25).scroll, 2u);
  EXPECT_EQ(At(27).scroll, 1u);
  EXPECT_EQ(Glyphs(), u"ろはにほ");
}

// Leaving without an item: a quick load, the save and load screens, a title return, the end of
// the program. No automatic save, no jump, the items still pending.
TEST_F(ChoiceMenuTest, LeavingWithoutTakingAnItem) {
  struct Case {
    const char* what;
    InputAction key;  // ActionNone: the program ends
    uint8_t rebuild, title;
  } cases[] = {
      {"quick load", ActionQuickLoad, 1, 0},
      {"title", ActionTitle, 0, 1},
      {"program end", ActionNone, 0, 0},
  };
  for (const Case& c : cases) {
    SetUp();
    h->quick_load_result = 0;
    if (c.key != ActionNone) h->Press(20, c.key);
    h->end_at = c.key == ActionNone ? 20 : 200;
    const uint32_t frames = RunMenu(kThree, 3);
    EXPECT_LT(frames, 30u) << c.what;
    EXPECT_EQ(SceneRebuildRequest.load(), c.rebuild) << c.what;
    EXPECT_EQ(TitleReturnRequest.load(), c.title) << c.what;
    EXPECT_EQ(h->auto_saves, 0u) << c.what;
    EXPECT_EQ(VmState.AtChoice, 1) << c.what;
    EXPECT_EQ(VmState.ChoiceCount, 3) << c.what;
    EXPECT_EQ(TheSceneList.Count(), 0) << c.what;
    TearDown();
  }
}

// A jump back from the backlog or the system menu during the choice leaves the screen empty for
// the rebuild: neither the boxes nor the button bar come back over it.
TEST_F(ChoiceMenuTest, ARewindFromAScreenLeavesTheScreenEmpty) {
  struct Case {
    const char* what;
    InputAction key;
  } cases[] = {{"backlog jump", ActionBacklog}, {"previous choice in the system menu", ActionSystemMenu}};
  for (const Case& c : cases) {
    SetUp();
    bool rewound = false;
    uint32_t bar_frames = 0, box_frames = 0;
    auto rewind = [&] {
      MessageHarness::LeaveAsARewind();
      rewound = true;
    };
    if (c.key == ActionBacklog) h->on_backlog = rewind;
    else h->on_menu = rewind;
    h->on_frame = [&](uint32_t) {
      if (!rewound) return;
      if (MessageHarness::BarDrawn()) ++bar_frames;
      for (int r = 0; r < kChoiceRows; ++r)
        if (PartsTable[kChoiceBoxFirst + r].used) ++box_frames;
    };
    h->Press(20, c.key);
    h->end_at = 200;
    RunMenu(kThree, 3);
    ASSERT_TRUE(rewound) << c.what;
    EXPECT_EQ(bar_frames, 0u) << c.what;
    EXPECT_EQ(box_frames, 0u) << c.what;
    EXPECT_EQ(SceneRebuildRequest.load(), 1) << c.what;
    TearDown();
  }
}

// The pending arrays hold 8 items of 19 units: more are refused, longer texts cut, with a log
// line each; a menu without items is passed.
// After the options the current message and the open choice rows show whole again, each glyph
// in the colour its markup gave it; glyphs outside those ranges are left alone.
TEST_F(ChoiceMenuTest, RestoredGlyphsKeepTheirColours) {
  struct Glyph {
    uint32_t index;
    uint8_t a, r, g, b;
    uint8_t shown_a;  // the alpha after the restore
  };
  const Glyph glyphs[] = {
      {0, 255, 255, 255, 255, 255},  // before the current message: untouched
      {1, 90, 255, 255, 255, 90},
      {2, 0, 255, 255, 255, 255},    // the current message, still fading in
      {3, 40, 255, 0, 0, 255},       // a red word
      {4, 255, 0, 255, 255, 255},    // a cyan word
      {6, 10, 255, 255, 255, 255},   // a choice row
      {7, 10, 0, 128, 255, 255},     // a coloured word in a choice row
      {9, 10, 1, 2, 3, 10},          // past the rows
  };
  for (const Glyph& g : glyphs) {
    PartRecord& p = PartsTable[static_cast<size_t>(MessageGlyphPool) + g.index];
    p.used = 1;
    p.A = g.a, p.R = g.r, p.G = g.g, p.B = g.b;
  }
  MessageGlyphFirst = 2;
  MessageGlyphEnd = 5;
  VmState.AtChoice = 1;
  for (ChoiceGlyphRange& r : ChoiceGlyphRanges) r = {0, 0, 0};
  ChoiceGlyphRanges[0] = {0, 6, 8};
  RestoreMessageGlyphs();
  for (const Glyph& g : glyphs) {
    const PartRecord& p = PartsTable[static_cast<size_t>(MessageGlyphPool) + g.index];
    EXPECT_EQ(p.A, g.shown_a) << "glyph " << g.index;
    EXPECT_EQ(p.R, g.r) << "glyph " << g.index;
    EXPECT_EQ(p.G, g.g) << "glyph " << g.index;
    EXPECT_EQ(p.B, g.b) << "glyph " << g.index;
  }
}

TEST_F(ChoiceMenuTest, PendingItemLimits) {
  std::string script;
  for (int i = 0; i < 9; ++i)
    script += "choice_add #" + std::to_string(100 + i) + " t, \"" +
              std::string(i == 0 ? "あいうえおかきくけこさしすせそたちつてと" : "x") + "\"\n";
  script += "t: msg \"end\"\n";
  Load(script);
  VmState.VisualImageNumbers[0] = 0xABCD;  // the field after the ids
  LogCapture log;
  Run(9);
  EXPECT_EQ(VmState.ChoiceCount, 8);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(VmState.ChoiceId[i], 100 + i);
  EXPECT_EQ(VmState.VisualImageNumbers[0], 0xABCDu);
  EXPECT_EQ(std::u16string(VmState.ChoiceText[0], BoundedLength(VmState.ChoiceText[0], 20)),
            u"あいうえおかきくけこさしすせそたちつて");
  EXPECT_EQ(VmState.ChoiceText[0][19], 0);
  EXPECT_TRUE(log.Contains(u"choice_add >> an item text of 20 units is cut to 19"));
  EXPECT_TRUE(log.Contains(u"choice_add >> 選択肢は8つまでです"));

  SetUp();
  Load("choice_menu \"空\"\nmsg \"after\"\n");
  LogCapture log2;
  Run(1);
  EXPECT_EQ(h->frame, 0u);
  EXPECT_EQ(VmState.AtChoice, 0);
  EXPECT_TRUE(log2.Contains(u"choice_menu >> no items"));
}

// The target is the first operand's label, or the label after the text when there is one (the
// first operand may then be a value).
TEST_F(ChoiceMenuTest, TargetFromEitherLabel) {
  const std::string script = R"(
    choice_add t0, "い"
    choice_add 7, "ろ", t1
    choice_add t0, "は", t2
  t0: msg "0"
  t1: msg "1"
  t2: msg "2"
  )";
  auto assembled = assembler::AssembleText(script, 1);
  ASSERT_TRUE(assembled.Ok);
  const auto& labels = assembled.Scripts[0].Labels;
  Load(script);
  Run(3);
  ASSERT_EQ(VmState.ChoiceCount, 3);
  EXPECT_EQ(VmState.ChoiceTarget[0], labels.at("t0"));
  EXPECT_EQ(VmState.ChoiceTarget[1], labels.at("t1"));
  EXPECT_EQ(VmState.ChoiceTarget[2], labels.at("t2"));
}

// A target that names no cell of the script (a damaged state) ends the story instead of jumping.
TEST_F(ChoiceMenuTest, UnusableTargetEndsTheStory) {
  h->Press(20, ActionDown);
  h->Press(22, ActionDecide);
  Load(kThree);
  Run(3);
  VmState.ChoiceTarget[0] = 0x7FFFFF;
  LogCapture log;
  Run(1);
  EXPECT_EQ(TitleReturnRequest.load(), 1);
  EXPECT_TRUE(log.Contains(u"choice_menu >> the target"));
}

// The sample story, skipped through with the skip key held: its scene titles and the titled
// choice fill the scene index, each title and the choice take a snapshot, the branch is taken by mouse and by keys,
// and the last chapter gives its saves its own caption.
TEST_F(ChoiceMenuTest, SampleStoryBranchesAndIndexesItsScenes) {
  const auto story = test::SourceDir() / "sample/story/TAK00001.txt";
  std::ifstream in(story);
  if (!in.good()) GTEST_SKIP() << "the sample story's source is not at " << story;
  std::stringstream text;
  text << in.rdbuf();
  struct Case {
    const char* what;
    bool mouse;
    std::u16string line;  // the branch's own line
  } cases[] = {
      {"mouse", true, u"右の道は海に続いていたよ。"},
      {"keys", false, u"左の道には花が咲いていたよ。"},
  };
  for (const Case& c : cases) {
    SetUp();
    Load(text.str());
    h->held.push_back({ActionSkipHold, 0, 1000000});
    uint32_t menu_from = 0;
    h->on_frame = [&](uint32_t f) {
      if (!VmState.AtChoice) return;
      if (menu_from == 0) menu_from = f;
      if (f == menu_from + 20) {
        if (c.mouse) h->Click(f, RowX, RowY(1));
        else h->Press(f, ActionDown);
      }
      if (!c.mouse && f == menu_from + 22) h->Press(f, ActionDecide);
    };
    for (int i = 0; i < 2000 && TheHistory.Index.Entries.size() < 5 && !TitleReturnRequest; ++i) Run(1);
    ASSERT_EQ(TheHistory.Index.Entries.size(), 5u) << c.what;
    Run(1);  // the caption of the last chapter's saves
    std::vector<std::u16string> titles;
    for (const HistoryIndexEntry& e : TheHistory.Index.Entries)
      titles.emplace_back(e.Title, BoundedLength(e.Title, kHistoryIndexTitleUnits));
    EXPECT_EQ(titles, (std::vector<std::u16string>{u"第一話　晴れた朝", u"第二話　全画面の文章", u"第三話　分かれ道",
                                                   u"分かれ道", u"第四話　おしまい"}));
    bool branch_line = false;
    for (const HistoryRecord& r : TheHistory.Records)
      if (std::u16string(r.Text, BoundedLength(r.Text, kHistoryTextUnits)) == c.line) branch_line = true;
    EXPECT_TRUE(branch_line) << c.what;
    EXPECT_EQ(TheSceneList.Count(), 5) << c.what;  // four titles and the choice
    EXPECT_EQ(h->captures, 5u) << c.what;
    EXPECT_TRUE(TestChoiceBit(SystemData, c.mouse ? 1 : 0)) << c.what;
    EXPECT_EQ(std::u16string(SaveCaptionOf(VmState)), u"おしまい") << c.what;
    TearDown();
  }
}

}  // namespace
}  // namespace velmora::test
