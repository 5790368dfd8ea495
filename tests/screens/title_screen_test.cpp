// The title screen and the title menu through the frame harness: the variant test, the first
// showing, the two pages by keys and mouse, each item's result, the music, the time-out and the
// dispatcher's trips to the extras and the movie.
#include "screens/title_screen.h"

#include <climits>

#include "graphics/fades_screen.h"
#include "screens/screen_harness.h"

namespace velmora::test {
namespace {

// A title shown again fades in over 30 frames; its loop's first pass is frame 31. The first
// showing spends 30 + 46 + 32 frames before its loop.
constexpr uint32_t kAgainFirst = 31;
constexpr uint32_t kFirstShowFirst = 109;

int32_t g_load_result = -1;
uint32_t g_loads = 0, g_options = 0, g_galleries = 0, g_replays = 0;

class TitleTest : public ScreenTest {
 protected:
  // Where the screen goes: fakes that record what it asked for.
  ScreenDestinations to;
  void SetUp() override {
    ScreenTest::SetUp();
    g_load_result = -1;
    g_loads = g_options = g_galleries = g_replays = 0;
    ReplayModeFlag = 0;
    to = {};
    to.SaveLoadScreen = [](int32_t load, int32_t from_game) {
      EXPECT_EQ(load, 1);
      EXPECT_EQ(from_game, 0);
      ++g_loads;
      return g_load_result;
    };
    to.OptionScreen = [](int32_t from_game) {
      EXPECT_EQ(from_game, 0);
      ++g_options;
      TitleReturnRequest = 1;
    };
    to.CgGallery = [] { ++g_galleries; };
    to.SceneReplay = [] { ++g_replays; };
    SystemData.BgmOn = 1;
    SystemData.SeOn = 1;
    SystemData.SystemVoiceCharacter = 0;
  }
  // Keys that pick position `position` from no highlight and choose it, from frame `f` on.
  void Choose(uint32_t f, int32_t position) {
    for (int32_t i = 0; i <= position; ++i) h->Press(f + static_cast<uint32_t>(i), ActionDown);
    h->Press(f + static_cast<uint32_t>(position) + 1, ActionDecide);
  }
  bool MusicStopped() const {
    for (int32_t c : h->stopped)
      if (c == 0) return true;
    return false;
  }
};

TEST_F(TitleTest, VariantTestSumsTheSixGlobalsWithoutWrapping) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, int32_t>> globals;
    bool second;
  };
  const Case cases[] = {
      {"all zero", {}, false},
      {"one set", {{7, 1}}, true},
      {"an even global does not count", {{2, 5}, {10, 9}}, false},
      {"values that cancel", {{1, 4}, {3, -4}}, false},
      // 2^32 in all: a 32-bit sum would wrap to zero.
      {"a sum past 32 bits", {{1, INT32_MAX}, {3, INT32_MAX}, {5, 2}}, true},
      {"a sum below 32 bits", {{9, INT32_MIN}, {11, INT32_MIN}}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SystemDataBlock data{};
    for (const auto& [i, v] : c.globals) data.Globals[i] = v;
    EXPECT_EQ(TitleVariantTest(data), c.second);
  }
}

TEST_F(TitleTest, VariantPicksTheBackgroundAndTheLogoForm) {
  for (bool second : {false, true}) {
    SCOPED_TRACE(second);
    SetUp();
    if (second) SystemData.Globals[11] = 3;
    int16_t logo_w = 0, logo_y = 0;
    h->on_frame = [&](uint32_t f) {
      if (f == kAgainFirst + 1) {
        logo_w = PartsTable[kTitleLogoPart].width;
        logo_y = PartsTable[kTitleLogoPart].srcY;
      }
    };
    h->end_at = kAgainFirst + 2;
    EXPECT_EQ(RunTitleScreen(kTitleStart, to), kTitleEnded);
    ASSERT_GE(h->pictures.size(), 2u);
    EXPECT_EQ(h->pictures[0], std::make_pair(kTitleBackgroundSlot, second ? 30007 : 30006));
    EXPECT_EQ(h->pictures[1], std::make_pair(kTitleSheetSlot, 30008));
    EXPECT_EQ(logo_w, second ? 428 : 728);
    EXPECT_EQ(logo_y, second ? 400 : 496);
    TearDown();
  }
}

TEST_F(TitleTest, FirstShowingFadesFromBlackCallsTheTitleAndFliesTheItemsIn) {
  std::map<uint32_t, uint8_t> fader, logo;
  std::map<uint32_t, std::vector<int16_t>> xs;
  h->on_frame = [&](uint32_t f) {
    fader[f] = PartsTable[ScreenFaderPart].used ? PartsTable[ScreenFaderPart].A : 0;
    logo[f] = PartsTable[kTitleLogoPart].A;
    for (int i = 0; i < kTitleItems; ++i) xs[f].push_back(PartsTable[kTitleItemFirst + i].x);
  };
  h->Press(kFirstShowFirst, ActionDown);
  h->Press(kFirstShowFirst + 1, ActionDecide);
  EXPECT_EQ(RunTitleScreen(-1, to), kTitleStart);
  // Black at first, then 255 - 255 k / 30 after frame step k (counted from 0), which the frame
  // step after it shows.
  EXPECT_EQ(fader[1], 255);
  EXPECT_EQ(fader[2], 255);
  EXPECT_EQ(fader[3], 255 - 255 / 30);
  EXPECT_EQ(fader[30], 255 - 255 * 28 / 30);
  EXPECT_EQ(fader[31], 0);
  EXPECT_EQ(h->system_voices.front(), 0);
  EXPECT_EQ(h->waits, 1u);
  // The logo: 255 k / 45 over frames 31-76.
  EXPECT_EQ(logo[31], 0);
  EXPECT_EQ(logo[32], 0);
  EXPECT_EQ(logo[33], 255 / 45);
  EXPECT_EQ(logo[77], 255);
  // Item 0 flies from frame 77, item 4 sixteen frames later; each from 441 to 560.
  EXPECT_EQ(TitleItemFlyX(0), 441);
  EXPECT_EQ(TitleItemFlyX(16), 560);
  for (int t = 1; t <= 16; ++t) EXPECT_GE(TitleItemFlyX(t), TitleItemFlyX(t - 1));
  EXPECT_EQ(xs[78][0], 441);
  EXPECT_EQ(xs[78 + 16][4], 441);
  EXPECT_EQ(xs[kFirstShowFirst][0], 560);
  EXPECT_EQ(xs[kFirstShowFirst][4], 560);
}

TEST_F(TitleTest, StartStopsTheMusicSpeaksAndClearsEverything) {
  Choose(kAgainFirst, 0);
  EXPECT_EQ(RunTitleScreen(kTitleStart, to), kTitleStart);
  EXPECT_EQ(h->system_voices, std::vector<int32_t>{2});
  EXPECT_TRUE(MusicStopped());
  EXPECT_EQ(VmState.BgmNo, 0);
  ASSERT_EQ(h->fades.size(), 2u);
  EXPECT_EQ(h->fades[0], (std::vector<int32_t>{255, 0, 30}));
  EXPECT_EQ(h->fades[1], (std::vector<int32_t>{0, 255, 30}));
  for (int i : {BackgroundPart, kTitleLogoPart, kTitleItemFirst}) EXPECT_EQ(PartsTable[i].used, 0);
  EXPECT_TRUE(h->Released(kTitleBackgroundSlot));
  EXPECT_TRUE(h->Released(kTitleSheetSlot));
  // Down from none, then a decide: one cursor sound.
  EXPECT_EQ(h->Count(4, 10003), 1u);
}

TEST_F(TitleTest, EachItemGivesItsResultVoiceAndMusic) {
  struct Case {
    const char* name;
    int32_t previous;  // 4: the title opens on page 1
    int32_t position;
    int32_t result;
    int32_t voice;
    bool music_stops;
  };
  const Case cases[] = {
      {"start", kTitleStart, 0, kTitleStart, 2, true},
      {"quit", kTitleStart, 4, kTitleQuit, 9, false},
      {"gallery", kTitleGallery, 0, kTitleGallery, 10, false},
      {"replay", kTitleGallery, 1, kTitleReplay, 11, false},
      {"music room", kTitleGallery, 2, kTitleMusicRoom, 12, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    Choose(kAgainFirst, c.position);
    EXPECT_EQ(RunTitleScreen(c.previous, to), c.result);
    EXPECT_EQ(h->system_voices, std::vector<int32_t>{c.voice});
    EXPECT_EQ(MusicStopped(), c.music_stops);
    TearDown();
  }
}

TEST_F(TitleTest, NestedScreensReturnToTheMenu) {
  // Load backed out, options (their title return request is dropped), then load with a slot.
  // The title fades in again over 30 frames after the load screen.
  Choose(kAgainFirst, 1);
  h->Press(kAgainFirst + 34, ActionDown);  // options
  h->Press(kAgainFirst + 35, ActionDecide);
  h->Press(kAgainFirst + 37, ActionUp);  // load
  h->Press(kAgainFirst + 38, ActionDecide);
  h->on_frame = [&](uint32_t f) {
    if (f == kAgainFirst + 37) g_load_result = 3;
  };
  EXPECT_EQ(RunTitleScreen(kTitleStart, to), kTitleLoaded);
  EXPECT_EQ(g_loads, 2u);
  EXPECT_EQ(g_options, 1u);
  EXPECT_EQ(TitleReturnRequest, 0);
  EXPECT_EQ(SceneRebuildRequest, 1);
  // The dispatcher stops the music after a load.
  EXPECT_FALSE(MusicStopped());
}

// The load screen fades to black as it leaves; going back from it, or a load that failed, gives
// the title back: it fades in, its black cover goes, and its menu answers.
TEST_F(TitleTest, BackOrAFailedLoadGivesTheTitleBack) {
  to.SaveLoadScreen = [](int32_t, int32_t) {
    ++g_loads;
    SetBlackFader(255);  // as the screen's fade-out leaves it
    return -1;
  };
  Choose(kAgainFirst, 1);
  bool covered_after = true;
  h->on_frame = [&](uint32_t f) {
    if (g_loads == 1 && f == kAgainFirst + 3 + 40) covered_after = PartsTable[ScreenFaderPart].used != 0;
  };
  // From LOAD, still highlighted, down to quit, asked and confirmed.
  for (uint32_t i = 0; i < 3; ++i) h->Press(kAgainFirst + 45 + i, ActionDown);
  h->Press(kAgainFirst + 48, ActionDecide);
  EXPECT_EQ(RunTitleScreen(kTitleStart, to), kTitleQuit);
  EXPECT_EQ(g_loads, 1u);
  EXPECT_FALSE(covered_after);
  ASSERT_GE(h->fades.size(), 2u);
  EXPECT_EQ(h->fades[1], (std::vector<int32_t>{255, 0, 30}));
  EXPECT_EQ(h->asked.size(), 1u);  // the quit question: the menu answered
}

TEST_F(TitleTest, QuitChosenOnTheLoadScreenEndsAtOnce) {
  g_load_result = -3;
  Choose(kAgainFirst, 1);
  EXPECT_EQ(RunTitleScreen(kTitleStart, to), kTitleQuit);
  // No fade out, nothing cleared.
  EXPECT_EQ(h->fades.size(), 1u);
  EXPECT_EQ(PartsTable[BackgroundPart].used, 1);
}

TEST_F(TitleTest, QuitAsksAndADeclineKeepsTheMenu) {
  h->box_answers = {kBoxResultCancel};
  Choose(kAgainFirst, 4);
  h->Press(kAgainFirst + 7, ActionDecide);  // quit is still highlighted
  EXPECT_EQ(RunTitleScreen(kTitleStart, to), kTitleQuit);
  ASSERT_EQ(h->asked.size(), 2u);
  EXPECT_EQ(h->asked[0], kConfirmTexts[kConfirmQuit]);
}

TEST_F(TitleTest, MenuCharactersSixAndSevenSayNothingButTheItemActs) {
  for (uint8_t c : {6, 7}) {
    SetUp();
    SystemData.SystemVoiceCharacter = c;
    Choose(kAgainFirst, 0);
    EXPECT_EQ(RunTitleScreen(kTitleStart, to), kTitleStart);
    EXPECT_TRUE(h->system_voices.empty());
    TearDown();
  }
}

TEST_F(TitleTest, KeysWrapAndCancelLeavesOnlyPageOne) {
  // Up from none is the last item; cancel on page 0 does nothing; extras (3) opens page 1, where
  // up from none is "back" (3) and cancel returns to page 0 with its highlight kept.
  h->Press(kAgainFirst, ActionUp);  // quit (4)
  h->Press(kAgainFirst + 1, ActionCancel);
  h->Press(kAgainFirst + 2, ActionUp);  // extras (3)
  h->Press(kAgainFirst + 3, ActionDecide);
  // The switch runs its ten frames inside the pass of frame kAgainFirst + 3.
  const uint32_t p1 = kAgainFirst + 3 + 10 + 1;
  h->Press(p1, ActionUp);
  h->Press(p1 + 1, ActionCancel);
  std::map<uint32_t, std::pair<int16_t, int16_t>> lit;  // srcY of the lit item, page's 5th part used
  h->on_frame = [&](uint32_t f) {
    int16_t row = -1;
    for (int i = 0; i < kTitleItems; ++i)
      if (PartsTable[kTitleItemFirst + i].used && PartsTable[kTitleItemFirst + i].srcX == 200)
        row = static_cast<int16_t>(PartsTable[kTitleItemFirst + i].srcY / 40);
    lit[f] = {row, PartsTable[kTitleItemFirst + 4].used};
  };
  h->end_at = p1 + 2 + 10 + 2;
  EXPECT_EQ(RunTitleScreen(kTitleStart, to), kTitleEnded);
  EXPECT_EQ(lit[kAgainFirst + 1].first, 4);
  EXPECT_EQ(lit[kAgainFirst + 2].first, 4);
  EXPECT_EQ(lit[kAgainFirst + 3].first, 3);
  EXPECT_EQ(lit[p1].second, 0);  // page 1 has four items
  EXPECT_EQ(lit[p1 + 1].first, 8);
  EXPECT_EQ(lit[p1 + 2 + 10].first, 3);  // page 0 again, extras still lit
  EXPECT_EQ(lit[p1 + 2 + 10].second, 1);
  // Three moves; cancels and the page switch make no cursor sound.
  EXPECT_EQ(h->Count(4, 10003), 3u);
  EXPECT_FALSE(h->cursor_shown);
}

TEST_F(TitleTest, MouseHoversChoosesAndRightClickTurnsBack) {
  const int32_t x = 600;
  auto item_y = [](int i) { return 238 + 50 * i + 5; };
  h->Move(kAgainFirst, x, item_y(1));
  h->Move(kAgainFirst + 1, x + 5, item_y(1));  // same item: no sound
  h->At(kAgainFirst + 2).right = true;         // page 0: nothing
  h->Click(kAgainFirst + 3, x, item_y(3));     // extras
  const uint32_t p1 = kAgainFirst + 3 + 10 + 1;
  h->At(p1).right = true;  // back to page 0
  h->Click(p1 + 10 + 1, x, 600 - 5);  // a click on no item does nothing
  h->end_at = p1 + 10 + 3;
  EXPECT_EQ(RunTitleScreen(kTitleStart, to), kTitleEnded);
  EXPECT_EQ(h->system_voices, std::vector<int32_t>{4});
  // Onto load, onto extras, and on page 1 onto "back" under the same cursor.
  EXPECT_EQ(h->Count(4, 10003), 3u);
}

TEST_F(TitleTest, ThirtyIdleSecondsTimeOutWithTheMusicStopped) {
  for (bool touched : {false, true}) {
    SCOPED_TRACE(touched);
    SetUp();
    if (touched) h->held.push_back({ActionRight, 500, 500});
    EXPECT_EQ(RunTitleScreen(kTitleStart, to), kTitleMovie);
    // Idle from the loop's first pass (or from the touch) for 1,800 frames, then the fade out.
    EXPECT_EQ(h->frame, (touched ? 500u : kAgainFirst - 1) + kTitleIdleFrames + 30);
    EXPECT_TRUE(MusicStopped());
    TearDown();
  }
}

TEST_F(TitleTest, TitleMusicStartsOnceAndOnlyWhenOn) {
  struct Case {
    uint8_t bgm_on;
    uint16_t bgm_no;
    bool plays;
  };
  for (const Case c : {Case{1, 0, true}, Case{1, 1, false}, Case{0, 0, false}}) {
    SetUp();
    SystemData.BgmOn = c.bgm_on;
    SystemData.BgmVolume = 80;
    VmState.SceneBgmVolume = 50;
    VmState.BgmNo = c.bgm_no;
    h->end_at = kAgainFirst;
    RunTitleScreen(kTitleStart, to);
    EXPECT_EQ(h->Count(0, 1), c.plays ? 1u : 0u);
    if (c.plays) {
      EXPECT_EQ(h->sounds[0], (SoundCall{0, 1, 40, -1}));
    }
    EXPECT_EQ(VmState.BgmNo, 1);
    TearDown();
  }
}

TEST_F(TitleTest, TheEndOfTheProgramDuringTheFirstShowingLeavesWithMinusOne) {
  h->end_at = 40;
  EXPECT_EQ(RunTitleScreen(-1, to), kTitleEnded);
  EXPECT_EQ(PartsTable[kTitleLogoPart].used, 0);
  EXPECT_EQ(PartsTable[ScreenFaderPart].used, 0);
}

TEST_F(TitleTest, TitleMenuRunsTheStoryAfterStartAndClearsTheTitle) {
  // First showing, then start.
  Choose(kFirstShowFirst, 0);
  EXPECT_EQ(RunTitleMenu(to), 0);
  EXPECT_TRUE(MusicStopped());
  EXPECT_EQ(PartsTable[BackgroundPart].used, 0);
}

TEST_F(TitleTest, TitleMenuQuitStoresTheWindowAndCloses) {
  h->window_x = -5;
  h->window_y = 33;
  Choose(kFirstShowFirst, 4);
  EXPECT_EQ(RunTitleMenu(to), 1);
  EXPECT_EQ(h->config.WindowX, 0);
  EXPECT_EQ(h->config.WindowY, 33);
  EXPECT_EQ(h->closes, 1u);
  // The music keeps playing into the quit.
  EXPECT_FALSE(MusicStopped());
}

TEST_F(TitleTest, TitleMenuPlaysTheMovieAfterATimeOutAndShowsTheTitleAfresh) {
  // The first title times out after its first showing; the movie; then a first showing again.
  const uint32_t second_title = kFirstShowFirst - 1 + kTitleIdleFrames + 30 + 1;
  Choose(second_title + kFirstShowFirst, 0);
  EXPECT_EQ(RunTitleMenu(to), 0);
  EXPECT_EQ(h->movies, std::vector<uint16_t>{1});
  EXPECT_EQ(h->waits, 2u);
}

TEST_F(TitleTest, TitleMenuComesBackFromTheExtrasOnPageOne) {
  // Gallery from page 1 of the first title; the title returns on page 1 without the first
  // showing (its fade in); there "back" and start.
  h->Press(kFirstShowFirst, ActionUp);  // extras... from none up is quit; one more up
  h->Press(kFirstShowFirst + 1, ActionUp);
  h->Press(kFirstShowFirst + 2, ActionDecide);
  const uint32_t p1 = kFirstShowFirst + 2 + 10 + 1;
  Choose(p1, 0);  // gallery
  // Its leave (30) and the dispatcher's frame step (1), then the fade in (30).
  const uint32_t again = p1 + 2 + 30 + 1 + 30 + 1;
  h->Press(again, ActionUp);  // back (3)
  h->Press(again + 1, ActionDecide);
  Choose(again + 2 + 10 + 1, 0);
  EXPECT_EQ(RunTitleMenu(to), 0);
  EXPECT_EQ(g_galleries, 1u);
  EXPECT_EQ(h->waits, 1u);
  // The title music went on over the gallery: started once.
  EXPECT_EQ(h->Count(0, 1), 1u);
}

TEST_F(TitleTest, TitleMenuAfterAReplayGoesStraightToTheReplaySelection) {
  ReplayModeFlag = 1;
  VmState.BgmNo = 1;
  EXPECT_EQ(RunTitleMenu(to), 0);
  EXPECT_EQ(g_replays, 1u);
  EXPECT_TRUE(h->pictures.empty());
  // The title music starts without the test on the music number.
  EXPECT_EQ(h->Count(0, 1), 1u);
}

}  // namespace
}  // namespace velmora::test
