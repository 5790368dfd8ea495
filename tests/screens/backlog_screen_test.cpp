// The backlog screen through the frame harness: opening and leaving, the scroll thumb, scrolling
// by keys, arrows, track and wheel, the voice replays, the jump back and the drawing inside the
// window.
#include "screens/backlog_screen.h"

#include <algorithm>
#include <climits>

#include "screens/screen_harness.h"

namespace velmora::test {
namespace {

std::vector<int32_t> g_jumps;
// At the jump: the picture handed over for the fade (its frame part), and the table's background.
int g_shown_frame = -1;
int g_shown_message_box = -1;
int g_table_background_x = -1;

class BacklogTest : public ScreenTest {
 protected:
  // Where the screen goes: fakes that record what it asked for.
  ScreenDestinations to;
  void SetUp() override {
    ScreenTest::SetUp();
    ReplayModeFlag = 0;
    g_jumps.clear();
    to = {};
    to.JumpBackToRecord = [](int32_t record, const PartsTableArray* shown) {
      g_jumps.push_back(record);
      g_shown_frame = shown ? (*shown)[kBacklogFramePart].slot : -1;
      g_shown_message_box = shown ? (*shown)[kMessageBoxPart].used : -1;
      g_table_background_x = PartsTable[BackgroundPart].x;
      // The rewound state, which the screen must not overwrite afterwards.
      VmState.TextState = 2;
      VmState.TileCount = 5;
      SceneRebuildRequest = 1;
    };
    SystemData.SeOn = 1;
  }
  // A record stacked under the others.
  HistoryRecord& Add(int32_t height, std::u16string_view text = u"", std::vector<uint16_t> voices = {},
                     uint8_t together = 0, uint8_t kind = kHistoryMessage) {
    HistoryRecord r{};
    std::copy(text.begin(), text.end(), r.Text);
    for (size_t i = 0; i < voices.size(); ++i) r.Voices[i] = voices[i];
    r.VoiceCount = static_cast<uint8_t>(voices.size());
    r.VoicesTogether = together;
    r.Kind = kind;
    r.Y = static_cast<int32_t>(TheHistory.CanvasHeight);
    r.Width = 720;
    r.Height = height;
    TheHistory.CanvasHeight += static_cast<uint32_t>(height);
    TheHistory.Records.push_back(r);
    return TheHistory.Records.back();
  }
  void AddMany(int n, int32_t height) {
    for (int i = 0; i < n; ++i) Add(height);
  }
  // The record tiles (not the thumb's) in use.
  std::vector<PartRecord> RecordTiles() const {
    std::vector<PartRecord> t;
    for (uint32_t i = 0; i < VmState.TileCount; ++i) {
      const PartRecord& p = PartsTable[kTilePoolLast - i];
      if (p.used && p.x != 765) t.push_back(p);
    }
    return t;
  }
};

TEST_F(BacklogTest, AnEmptyBacklogShowsNothing) {
  EXPECT_EQ(RunBacklogScreen(TheHistory, to), 1);
  EXPECT_EQ(h->frame, 0u);
  EXPECT_TRUE(h->pictures.empty());
  EXPECT_EQ(PartsSnapshotDepth(), 0u);
}

TEST_F(BacklogTest, ThumbSizeAndPlace) {
  struct Case {
    uint32_t canvas;
    int32_t top;
    BacklogThumb want;
  };
  const Case cases[] = {
      {300, -184, {0, 436}},
      {484, 0, {0, 436}},
      {968, 0, {0, 218}},
      {968, 484, {218, 218}},
      {10000, 0, {0, 60}},          // 211,024 / 10,000 = 21, raised to 60
      {10000, 9516, {376, 60}},     // at the end of the canvas
      {10000, 5000, {static_cast<int32_t>(5000 / (10000 / 376.0)), 60}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.canvas);
    const BacklogThumb t = BacklogThumbOf(c.canvas, c.top);
    EXPECT_EQ(t.Y, c.want.Y);
    EXPECT_EQ(t.Height, c.want.Height);
  }
  EXPECT_EQ(BacklogDragTop(968, 100), 968 * 100 / 436);
  EXPECT_EQ(BacklogDragTop(10000, 100), (10000 - 484) / 376 * 100);
}

TEST_F(BacklogTest, ASmallCanvasStartsAboveTheWindowAndDoesNotScroll) {
  Add(100, u"あ");
  Add(200, u"い");
  h->At(2).wheel = 2;
  h->Press(3, ActionPageDown);
  h->Press(5, ActionPageUp);
  std::vector<int32_t> tops;
  int16_t first_tile_y = 0, thumb_y = 0;
  h->on_frame = [&](uint32_t f) {
    tops.push_back(TheHistory.View.Top);
    if (f == 1) {
      for (const PartRecord& t : RecordTiles()) first_tile_y = std::min<int16_t>(first_tile_y ? first_tile_y : 9999, t.y);
      thumb_y = PartsTable[kTilePoolLast - (VmState.TileCount - 1)].y;
    }
  };
  h->At(8).right = true;
  EXPECT_EQ(RunBacklogScreen(TheHistory, to), 0);
  // The view top is 300 - 484 = -184: the first record is drawn at 0 + 184 + 41.
  for (int32_t t : tops) EXPECT_EQ(t, -184);
  EXPECT_EQ(first_tile_y, 225);
  // The thumb fills the track from its top.
  EXPECT_EQ(thumb_y, 65 + 436 - 16);
}

TEST_F(BacklogTest, OpeningAndLeavingKeepTheSceneAndRestartTheLoopingEffects) {
  struct Case {
    const char* name;
    uint8_t se_on;
    bool restarts;
  };
  for (const Case c : {Case{"effects on", 1, true}, Case{"effects off", 0, false}}) {
    SCOPED_TRACE(c.name);
    SetUp();
    Add(60, u"あ", {3});
    SystemData.SeOn = c.se_on;
    SystemData.SeVolume = 80;
    VmState.SeALoop = 1;
    VmState.SeANo = 12;
    VmState.SceneSeAVolume = 50;
    SystemBarState.Visible = 1;
    SetPart(BackgroundPart, 800, 600, 0, 0, 4, 0, 0);
    PartsTable[BackgroundPart].x = 7;
    SetPart(kMessageBoxPart, 750, 170, 25, 400, 9, 0, 156);
    uint8_t open = 0, visible = 1, box = 1;
    bool doubles = false;
    h->on_frame = [&](uint32_t f) {
      if (f != 1) return;
      open = TheHistory.BacklogOpen;
      visible = SystemBarState.Visible;
      box = PartsTable[kMessageBoxPart].used;
      doubles = h->double_clicks;
    };
    h->At(3).right = true;
    EXPECT_EQ(RunBacklogScreen(TheHistory, to), 0);
    EXPECT_EQ(open, 1);
    EXPECT_EQ(visible, 0);
    EXPECT_EQ(box, 0);
    EXPECT_TRUE(doubles);
    // Opening stops the voices and both effect channels; leaving plays the leave sound.
    EXPECT_GE(h->voice_stops, 2u);
    ASSERT_GE(h->stopped.size(), 2u);
    EXPECT_EQ(h->stopped[0], 2);
    EXPECT_EQ(h->stopped[1], 3);
    EXPECT_EQ(h->Count(4, 10002), c.se_on ? 1u : 0u);
    // The scene is back as it was.
    EXPECT_EQ(PartsTable[BackgroundPart].x, 7);
    EXPECT_EQ(PartsTable[kMessageBoxPart].used, 1);
    EXPECT_EQ(PartsSnapshotDepth(), 0u);
    EXPECT_EQ(h->Count(2, 12), c.restarts ? 1u : 0u);
    if (c.restarts) {
      EXPECT_EQ(h->sounds.back(), (SoundCall{2, 12, 40, -1}));
    }
    EXPECT_EQ(std::count(h->stopped.begin(), h->stopped.end(), 2), c.restarts ? 1 : 2);
    EXPECT_EQ(std::count(h->stopped.begin(), h->stopped.end(), 3), 2);
    // The backlog sheet while open, the system sheet again afterwards.
    ASSERT_EQ(h->pictures.size(), 2u);
    EXPECT_EQ(h->pictures[0], std::make_pair(9, kBacklogSheet));
    EXPECT_EQ(h->pictures[1], std::make_pair(9, kSystemSheet));
    EXPECT_EQ(SystemBarState.Visible, 1);
    EXPECT_EQ(TheHistory.BacklogOpen, 0);
    EXPECT_FALSE(h->double_clicks);
    TearDown();
  }
}

TEST_F(BacklogTest, HeldPageUpRepeatsEverySeventhFrameAndSpeedsUp) {
  AddMany(100, 200);
  h->Press(1, ActionPageUp);
  h->held.push_back({ActionPageUp, 2, 600});
  std::vector<std::pair<uint32_t, int32_t>> moves;  // frame, distance
  int32_t last = 0;
  h->on_frame = [&](uint32_t f) {
    if (f > 1 && TheHistory.View.Top != last) moves.push_back({f, last - TheHistory.View.Top});
    last = TheHistory.View.Top;
  };
  h->end_at = 610;
  RunBacklogScreen(TheHistory, to);
  ASSERT_GE(moves.size(), 60u);
  for (size_t i = 1; i < 60; ++i) EXPECT_EQ(moves[i].first - moves[i - 1].first, 7u) << i;
  // Eleven moves at each step: 32, 64, ... and 192 from the 56th move (55 repeats) on.
  EXPECT_EQ(moves[0].second, 32);
  EXPECT_EQ(moves[10].second, 32);
  EXPECT_EQ(moves[11].second, 64);
  EXPECT_EQ(moves[54].second, 160);
  EXPECT_EQ(moves[55].second, 192);
  EXPECT_EQ(moves[59].second, 192);
}

TEST_F(BacklogTest, ArrowsTrackAndWheelScroll) {
  AddMany(50, 100);  // 5,000 high; the view starts at 4,516
  h->Click(1, 770, 45);   // up arrow: 32
  h->Click(3, 770, 70);   // the track above the thumb: a window (484)
  h->At(5).wheel = 1;     // forward: up 32
  h->At(7).wheel = 2;     // backward: down 32
  h->Click(9, 770, 510);  // down arrow
  std::map<uint32_t, int32_t> top;
  h->on_frame = [&](uint32_t f) { top[f] = TheHistory.View.Top; };
  h->At(12).right = true;
  RunBacklogScreen(TheHistory, to);
  EXPECT_EQ(top[1], 4516);
  EXPECT_EQ(top[2], 4484);
  EXPECT_EQ(top[4], 4000);
  EXPECT_EQ(top[6], 3968);
  EXPECT_EQ(top[8], 4000);
  EXPECT_EQ(top[10], 4032);
}

// A key press puts the screen in keyboard mode; the click or wheel turn that brings it back to
// mouse mode still acts in its own frame.
TEST_F(BacklogTest, TheFirstClickOrWheelAfterKeysActs) {
  AddMany(50, 100);  // the view starts at 4,516
  struct Case {
    const char* what;
    std::function<void(uint32_t)> mouse;
    int32_t top_after;
  };
  const Case cases[] = {
      {"up arrow clicked", [this](uint32_t f) { h->Click(f, 770, 45); }, 4484},
      {"wheel forward", [this](uint32_t f) { h->At(f).wheel = 1; }, 4452},
      {"wheel backward", [this](uint32_t f) { h->At(f).wheel = 2; }, 4484},
  };
  std::map<uint32_t, int32_t> top;
  h->on_frame = [&](uint32_t f) { top[f] = TheHistory.View.Top; };
  uint32_t f = 1;
  for (const Case& c : cases) {
    h->Press(f, ActionRight);  // nothing in the backlog but the switch to keyboard mode
    c.mouse(f + 2);
    f += 4;
  }
  h->At(f).right = true;
  RunBacklogScreen(TheHistory, to);
  f = 1;
  for (const Case& c : cases) {
    EXPECT_EQ(top[f + 3], c.top_after) << c.what;
    f += 4;
  }
}

TEST_F(BacklogTest, DraggingTheThumbMovesTheView) {
  AddMany(50, 100);  // thumb 42 -> 60 high, at 376 at the end
  // Grab the thumb 10 pixels below its top, drag it to the track's top, then past its end.
  h->Click(1, 770, 65 + 376 + 10);
  h->left_held.push_back({2, 6});
  h->Move(3, 770, 65 + 10 + 100);
  h->Move(4, 770, 20);
  h->Move(6, 770, 590);
  std::map<uint32_t, int32_t> top;
  h->on_frame = [&](uint32_t f) { top[f] = TheHistory.View.Top; };
  h->At(9).right = true;
  RunBacklogScreen(TheHistory, to);
  EXPECT_EQ(top[4], (5000 - 484) / 376 * 100);
  EXPECT_EQ(top[5], 0);
  EXPECT_EQ(top[7], 5000 - 484);
}

TEST_F(BacklogTest, VoicesTogetherOrOneAfterAnother) {
  Add(60, u"あ", {1, 2, 3}, 1);
  Add(60, u"い", {4, 5, 6}, 0);
  h->voice_frames = {{4, 10}, {5, 20}, {6, 5}};
  std::vector<std::pair<uint32_t, uint16_t>> started;
  size_t seen = 0;
  h->on_frame = [&](uint32_t f) {
    for (; seen < h->voices.size(); ++seen) started.push_back({f, h->voices[seen].front()});
  };
  // Keyboard: down selects record 0 and a decide replays it; down again and a decide.
  h->Press(1, ActionDown);
  h->Press(3, ActionDecide);
  h->Press(5, ActionDown);
  h->Press(7, ActionDecide);
  h->Press(80, ActionCancel);
  RunBacklogScreen(TheHistory, to);
  ASSERT_GE(h->voices.size(), 4u);
  EXPECT_EQ(h->voices[0], (std::vector<uint16_t>{1, 2, 3}));
  EXPECT_EQ(h->voices[1], std::vector<uint16_t>{4});
  EXPECT_EQ(h->voices[2], std::vector<uint16_t>{5});
  EXPECT_EQ(h->voices[3], std::vector<uint16_t>{6});
  ASSERT_EQ(started.size(), 4u);
  // Each voice starts in the pass after the one before has ended.
  EXPECT_EQ(started[2].first - started[1].first, 10u);
  EXPECT_EQ(started[3].first - started[2].first, 20u);
}

TEST_F(BacklogTest, AutomaticReplayGoesRecordByRecordAndStopsAtTheLast) {
  Add(60, u"あ", {7});
  Add(60, u"い");
  Add(60, u"う", {8});
  Add(60, u"え", {9});
  h->voice_frames = {{7, 5}, {8, 5}, {9, 5}};
  h->Press(1, ActionDown);
  h->Press(3, ActionAuto);
  h->Press(60, ActionCancel);  // long over: the cancel leaves
  RunBacklogScreen(TheHistory, to);
  ASSERT_EQ(h->voices.size(), 3u);
  EXPECT_EQ(h->voices[1], std::vector<uint16_t>{8});
  EXPECT_EQ(h->voices[2], std::vector<uint16_t>{9});
  EXPECT_EQ(h->Count(4, 10002), 1u);

  // A cancel during the automatic replay stops it and stays in the backlog.
  SetUp();
  Add(60, u"あ", {7});
  Add(60, u"う", {8});
  h->voice_frames = {{7, 30}};
  h->Press(1, ActionDown);
  h->Press(3, ActionAuto);
  h->Press(10, ActionCancel);
  h->end_at = 80;
  RunBacklogScreen(TheHistory, to);
  EXPECT_EQ(h->voices.size(), 1u);
  EXPECT_EQ(h->Count(4, 10002), 1u);  // only from the leave at the end
}

TEST_F(BacklogTest, JumpBackAsksAndLeavesCleanly) {
  struct Case {
    const char* name;
    bool replay;
    bool hook;
    int32_t answer;
    bool by_key;
    bool jumps;
  };
  const Case cases[] = {
      {"double click, confirmed", false, true, kBoxResultOk, false, true},
      {"end key, confirmed", false, true, kBoxResultOk, true, true},
      {"declined", false, true, kBoxResultCancel, false, false},
      {"during a scene replay", true, true, kBoxResultOk, false, false},
      {"no rewind bound", false, false, kBoxResultOk, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    ReplayModeFlag = (c.replay) ? 1 : 0;
    if (!c.hook) to.JumpBackToRecord = nullptr;
    Add(200, u"あ");
    Add(200, u"い");
    Add(200, u"う");
    SetPart(BackgroundPart, 800, 600, 0, 0, 4, 0, 0);
    PartsTable[BackgroundPart].x = 9;
    SetPart(kMessageBoxPart, 760, 150, 20, 430, 9, 0, 0);
    h->box_answers = {c.answer};
    // Record 1 lies at screen y 41 + 200 - 116 = 125 to 325.
    if (c.by_key) {
      h->Press(1, ActionDown);  // the first record, then the next
      h->Press(3, ActionDown);
      h->Press(5, ActionEnd);
    } else {
      h->Move(1, 300, 200);
      h->At(5).double_click = true;
    }
    h->At(8).right = true;
    h->At(9).right = true;  // a right click in keyboard mode only switches to the mouse
    h->end_at = 50;
    EXPECT_EQ(RunBacklogScreen(TheHistory, to), 0);
    EXPECT_EQ(h->asked.size(), (!c.replay && c.hook) ? 1u : 0u);
    if (!h->asked.empty()) {
      EXPECT_EQ(h->asked[0], kConfirmTexts[kConfirmSceneJump]);
    }
    EXPECT_EQ(g_jumps, c.jumps ? std::vector<int32_t>{1} : std::vector<int32_t>{});
    if (c.jumps) {
      EXPECT_EQ(VmState.TextState, 2);
      EXPECT_EQ(VmState.TileCount, 5);
      // The rewind keeps the scene (the table given back) and fades out the backlog as it stood,
      // not the scene's message window over the backlog's sheet.
      EXPECT_EQ(g_table_background_x, 9);
      EXPECT_EQ(g_shown_frame, 9);
      EXPECT_EQ(g_shown_message_box, 0);
    }
    // Whether it jumped or left: double clicks off, the snapshot popped, the system sheet back.
    EXPECT_FALSE(h->double_clicks);
    EXPECT_EQ(PartsSnapshotDepth(), 0u);
    EXPECT_EQ(PartsTable[BackgroundPart].x, 9);
    EXPECT_EQ(h->pictures.back(), std::make_pair(9, kSystemSheet));
    EXPECT_EQ(TheHistory.BacklogOpen, 0);
    // A jump leaves at once, without the leave sound.
    EXPECT_EQ(h->frame, c.jumps ? 5u : c.by_key ? 9u : 8u);
    EXPECT_EQ(h->Count(4, 10002), c.jumps ? 0u : 1u);
    TearDown();
  }
}

TEST_F(BacklogTest, NoMoreThanSixteenVoiceMarks) {
  // Thirty short records with a voice each are all in the window.
  for (int i = 0; i < 30; ++i) Add(16, u"", {static_cast<uint16_t>(i + 1)});
  // The part after the marks belongs to someone else.
  const int next = kBacklogVoiceMarkFirst + kBacklogVoiceMarks;
  SetPart(next, 10, 10, 1, 1, 3, 0, 0);
  PartsTable[next].x = 1234;
  int marks = -1;
  int16_t next_x = 0;
  h->on_frame = [&](uint32_t f) {
    if (f != 2) return;
    marks = 0;
    for (int i = 0; i < kBacklogVoiceMarks; ++i) marks += PartsTable[kBacklogVoiceMarkFirst + i].used;
    next_x = PartsTable[next].x;
  };
  h->At(3).right = true;
  RunBacklogScreen(TheHistory, to);
  EXPECT_EQ(marks, 16);
  EXPECT_EQ(next_x, 1234);
}

TEST_F(BacklogTest, GlyphsAndBandsStayInsideTheWindow) {
  // Twenty records of 90 on a canvas of 1,800: the window starts at 1,316 and each notch moves it
  // up 32, so records straddle its edges by different amounts, some by less than one band tile
  // (28): 26 and 20 below, 8 and 14 above.
  const struct {
    int notches;
    const char* name;
  } cases[] = {{0, "at the end"},         {1, "58 below, 66 above"}, {2, "26 below, 8 above"},
               {3, "84 below, 40 above"}, {4, "52 below, 72 above"}, {5, "20 below, 14 above"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    for (int i = 0; i < 20; ++i) Add(90, u"あいうえお||かきくけこ||さしすせそ");
    for (int n = 0; n < c.notches; ++n) h->At(1 + static_cast<uint32_t>(n)).wheel = 1;
    const uint32_t at = 3 + static_cast<uint32_t>(c.notches);
    bool checked = false;
    h->on_frame = [&](uint32_t f) {
      if (f != at) return;
      checked = true;
      EXPECT_EQ(TheHistory.View.Top, 1316 - 32 * c.notches);
      uint32_t shown = 0;
      for (uint32_t g = 0; g < VmState.MessageGlyphCount; ++g) {
        const PartRecord& p = PartsTable[kMessageGlyphPoolFirst + g];
        if (!p.used) continue;
        ++shown;
        EXPECT_GE(p.y, 41);
        EXPECT_LE(p.y + p.height, 525);
      }
      EXPECT_GT(shown, 20u);
      // The bands cover the window from 41 to 525 once, each row of them inside one record.
      std::vector<std::pair<int, int>> rows;
      for (const PartRecord& t : RecordTiles()) {
        EXPECT_GE(t.y, 41);
        EXPECT_LE(t.y + t.height, 525);
        rows.emplace_back(t.y, t.y + t.height);
      }
      std::sort(rows.begin(), rows.end());
      int reached = 41;
      for (const auto& [top, bottom] : rows) {
        EXPECT_EQ(top, reached) << "a band overlaps the one above it or leaves a gap";
        reached = bottom;
        const int32_t canvas = bottom - 41 + static_cast<int32_t>(TheHistory.View.Top) - 1;
        EXPECT_EQ((top - 41 + static_cast<int32_t>(TheHistory.View.Top)) / 90, canvas / 90)
            << "a band reaches into the next record";
      }
      EXPECT_EQ(reached, 525);
    };
    h->At(at + 1).right = true;
    RunBacklogScreen(TheHistory, to);
    EXPECT_TRUE(checked);
    TearDown();
  }
}

TEST_F(BacklogTest, RecordColoursNamesAndTitles) {
  HistoryRecord& choice = Add(60, u"選", {}, 0, kHistoryChoice);
  (void)choice;
  HistoryRecord& title = Add(60, u"題", {}, 0, kHistorySceneTitle);
  std::u16string_view t = u"題";
  std::copy(t.begin(), t.end(), title.Name);
  HistoryRecord& named = Add(80, u"文");
  named.HasName = 1;
  std::u16string_view n = u"名";
  std::copy(n.begin(), n.end(), named.Name);
  std::map<char16_t, std::vector<PartRecord>> glyphs;
  h->on_frame = [&](uint32_t f) {
    if (f != 2) return;
    for (uint32_t g = 0; g < VmState.MessageGlyphCount; ++g) {
      const PartRecord& p = PartsTable[kMessageGlyphPoolFirst + g];
      if (p.used) glyphs[static_cast<char16_t>(p.glyphChar)].push_back(p);
    }
  };
  h->At(3).right = true;
  RunBacklogScreen(TheHistory, to);
  auto argb = [](const PartRecord& p) { return uint32_t(p.A) << 24 | uint32_t(p.R) << 16 | uint32_t(p.G) << 8 | p.B; };
  ASSERT_EQ(glyphs[u'選'].size(), 1u);
  EXPECT_EQ(argb(glyphs[u'選'][0]), 0xFFFF0000u);
  // A scene title's name is its title: drawn once, in cyan.
  ASSERT_EQ(glyphs[u'題'].size(), 1u);
  EXPECT_EQ(argb(glyphs[u'題'][0]), 0xFF00FFFFu);
  ASSERT_EQ(glyphs[u'名'].size(), 1u);
  ASSERT_EQ(glyphs[u'文'].size(), 1u);
  EXPECT_EQ(argb(glyphs[u'文'][0]), 0xFFFFFFFFu);
  // The name at the record's top + 12, its text one and a half font sizes lower.
  EXPECT_EQ(glyphs[u'名'][0].x, 33 + 32);
  EXPECT_EQ(glyphs[u'文'][0].y - glyphs[u'名'][0].y, h->Text()->FontSize() * 3 / 2);
}

// Records read from a damaged companion file: places and sizes at the ends of their ranges and a
// voice count past the voice table are drawn, hovered, centred and replayed without a fault.
TEST_F(BacklogTest, RecordsFromADamagedSaveDrawWithoutFaults) {
  HistoryRecord& a = Add(60, u"あ", {4});
  a.VoiceCount = 200;
  a.X = INT32_MAX;
  a.Width = INT32_MAX;
  HistoryRecord& b = Add(60, u"い", {5}, 1);
  b.Y = INT32_MIN;
  b.Height = INT32_MAX;
  b.VoiceCount = 9;
  HistoryRecord& c = Add(60, u"う");
  c.Y = INT32_MAX - 10;
  c.Height = INT32_MAX;
  TheHistory.CanvasHeight = UINT32_MAX;
  h->Move(1, 300, 300);
  h->Press(3, ActionDown);
  h->Press(5, ActionDecide);
  h->Press(7, ActionDown);
  h->Press(9, ActionDecide);
  h->Press(11, ActionDown);
  h->Press(13, ActionPageUp);
  h->Press(15, ActionAuto);
  h->Move(17, 300, 300);
  h->At(18).right = true;
  h->end_at = 200;
  EXPECT_EQ(RunBacklogScreen(TheHistory, to), 0);
  for (const auto& v : h->voices) EXPECT_LE(v.size(), kHistoryVoices);
}

TEST_F(BacklogTest, UpHeldAtOpeningSelectsTheLastRecordAndWaitsForItsRelease) {
  AddMany(20, 100);
  h->Press(0, ActionUp);
  h->held.push_back({ActionUp, 0, 20});
  h->Press(25, ActionUp);
  h->Press(27, ActionUp);
  std::map<uint32_t, int16_t> selected_band_y;  // screen y of the record drawn selected
  h->on_frame = [&](uint32_t f) {
    for (const PartRecord& t : RecordTiles())
      if (t.srcY >= 742) {
        selected_band_y[f] = t.y;
        break;
      }
  };
  h->At(30).right = true;
  RunBacklogScreen(TheHistory, to);
  // The last record is at the bottom of the window; the held up does nothing.
  EXPECT_EQ(selected_band_y[1], 41 + 484 - 100);
  EXPECT_EQ(selected_band_y[20], 41 + 484 - 100);
  // After the release each up selects the record before and centres it (the first time within
  // the canvas's end).
  EXPECT_EQ(selected_band_y[26], 1800 - 1516 + 41);
  EXPECT_EQ(selected_band_y[28], 41 + (484 - 100) / 2);
}

}  // namespace
}  // namespace velmora::test
