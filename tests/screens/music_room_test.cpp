// The music room headless (keyboard and mouse navigation, playing, leaving), the music caption
// (when it shows, where its glyphs go, its 32-part cap, its time-out) and the title file's rules.
#include "screens/music_room.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>

#include "app/timer.h"
#include "graphics/parts_links.h"
#include "graphics/parts_setters.h"
#include "graphics/parts_table.h"
#include "screens/screen_host.h"
#include "script/main_loop.h"
#include "script/script_fixture.h"
#include "script/sound_commands.h"
#include "sound/sound_fixtures.h"
#include "sound/sound_manager.h"
#include "text/message_layout.h"
#include "text/text_fixture.h"
#include "support/test_paths.h"

namespace velmora {
namespace {

// 26 titles; music 5 has a long one (40 characters after the note).
std::string TitleFile() {
  std::string s = "# titles of the test\nbgmtitles 1\n";
  for (int n = 1; n <= kMusicTracks; ++n) {
    s += std::to_string(n) + ": \xE2\x99\xAA";
    s += n == 5 ? std::string(40, 'L') : "Piece " + std::to_string(n);
    s += n % 2 ? "\r\n" : "\n";
  }
  return s;
}

class ManualClock : public IClock {
 public:
  uint32_t NowMs() override { return now; }
  void Sleep(uint32_t ms) override { now += ms; }
  uint32_t now = 5000;
};

// The mouse per frame number (the frame the code sees after that step), cursor visibility, text.
class FakeScreen final : public IScreenHost {
 public:
  struct Mouse {
    int32_t x = -1, y = -1;
    bool moved = false, right = false, middle = false;
  };
  std::map<uint32_t, Mouse> mouse;
  const uint32_t* frame = nullptr;
  bool shown = true;
  int shows = 0, hides = 0;
  CTextManager* text = nullptr;

  void Cursor(int32_t* x, int32_t* y) override {
    *x = Now().x;
    *y = Now().y;
  }
  bool MouseMoved() override { return Now().moved; }
  bool IsRightClicked() override { return Now().right; }
  bool IsMiddleClicked() override { return Now().middle; }
  bool CursorShown() override { return shown; }
  void SetCursorShown(bool s) override {
    (s ? shows : hides) += 1;
    shown = s;
  }
  CTextManager* Text() override { return text; }

 private:
  const Mouse& Now() {
    static const Mouse none;
    // The last position given at or before this frame stays; clicks and moves last one frame.
    static Mouse held;
    auto it = mouse.upper_bound(*frame);
    if (it == mouse.begin()) return none;
    --it;
    held = it->second;
    if (it->first != *frame) held.moved = held.right = held.middle = false;
    return held;
  }
};

// The parts' frame step is the interpreter's: FadeScreen and the room's loop share the harness.
class HarnessStep final : public IFrameStep {
 public:
  explicit HarnessStep(test::FrameHarness& h) : host(h) {}
  bool Update() override { return host.FrameStep(); }
  test::FrameHarness& host;
};

// Frames of a 30-frame screen fade: the first frame, then 32 steps of 255 / 30 = 8.
constexpr uint32_t kFade = 33;

class MusicRoomTest : public test::ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    ResetPartsLinks();
    ClearPartsTable();
    std::string error;
    ASSERT_EQ(BgmTitleTable.Parse(TitleFile(), &error), 0) << error;
    std::filesystem::create_directories(dir.path() / "STR");
    std::filesystem::create_directories(dir.path() / "_SE");
    const auto tone = test::ToneBytes(test::Tone(22050, 1, {test::Sine(4.0, 22050)}));
    for (const char* f : {"STR/STR00001.ogg", "STR/STR00014.ogg", "STR/STR00021.ogg", "_SE/_SE10002.ogg",
                          "_SE/_SE10003.ogg"})
      test::WriteBytes(dir.str() + "/" + f, tone);
    device_ = test::OpenVirtualDevice({22050, 1, 16});
    sound_ = std::make_unique<CSoundManager>(device_, std::make_shared<ScriptSoundEnvironment>());
    SetScriptSoundManager(sound_.get());
    step_ = std::make_shared<HarnessStep>(host);
    InstallPartsServices(PartsServices{step_, nullptr, nullptr, nullptr, nullptr});
    screen.frame = &host.frames;
    tm_ = text_.MakeManager();
    screen.text = tm_.get();
    SetScreenHost(&screen);
    clock_ = std::make_shared<ManualClock>();
    CTimer::SetClock(clock_);
    BgmCaptionText.clear();
    BgmCaptionStart = 0;
    // Each frame: what the room has playing on channel 0 is noted.
    host.on_frame = [this](uint32_t) { music.push_back(sound_->IsPlaying(0) ? 1 : 0); };
  }
  void TearDown() override {
    CTimer::SetClock(nullptr);
    SetScreenHost(nullptr);
    InstallPartsServices({});
    SetScriptSoundManager(nullptr);
    sound_.reset();
    BgmTitleTable.Clear();
    ClearPartsTable();
    ScriptTest::TearDown();
  }
  static const PartRecord& Part(int i) { return PartsTable[static_cast<size_t>(i)]; }
  // The list as the last pass set it: the playing position (source x 360), -1 none.
  static int32_t PlayingEntry() {
    for (int i = 0; i < kMusicTracks; ++i)
      if (Part(1358 + i).srcX == 360) return i;
    return -1;
  }
  static int32_t GlowEntry() {
    if (!Part(1357).used) return -1;
    for (int i = 0; i < kMusicTracks; ++i)
      if (Part(1357).srcY == Part(1358 + i).srcY) return i;
    return -2;
  }
  // Key presses at frames of the room's loop (frame kFade is the fade-in's last).
  void Press(uint32_t frame, InputAction a) { host.input[kFade + frame].pressed.push_back(a); }
  void Hold(uint32_t from, uint32_t to, InputAction a) {
    for (uint32_t f = from; f <= to; ++f) host.input[kFade + f].down.push_back(a);
  }
  FakeScreen::Mouse& MouseAt(uint32_t frame) { return screen.mouse[kFade + frame]; }

  FakeScreen screen;
  std::vector<int> music;
  std::shared_ptr<VirtualAudioDevice> device_;
  std::unique_ptr<CSoundManager> sound_;
  std::shared_ptr<HarnessStep> step_;
  test::FakeText text_;
  std::unique_ptr<CTextManager> tm_;
  std::shared_ptr<ManualClock> clock_;
};

TEST_F(MusicRoomTest, TheListIsPlacedInTwoColumnsWithTheGlowOnTheHoveredEntry) {
  SetMusicListParts(20, 3);
  for (int i = 0; i < kMusicTracks; ++i) {
    const PartRecord& p = Part(1358 + i);
    EXPECT_EQ(p.x, 30 + 380 * (i / 13)) << i;
    EXPECT_EQ(p.y, 100 + 32 * (i % 13)) << i;
    EXPECT_EQ(p.width, 360);
    EXPECT_EQ(p.height, 32);
    EXPECT_EQ(p.pivotX, 180);
    EXPECT_EQ(p.pivotY, 16);
    EXPECT_EQ(p.slot, 2);
    EXPECT_EQ(p.srcX, i == 3 ? 360 : 0);
    EXPECT_EQ(p.srcY, 32 * i);
  }
  EXPECT_EQ(Part(1357).effect, EffectHighlight);
  EXPECT_EQ(Part(1357).A, 48);
  EXPECT_EQ(Part(1357).x, Part(1358 + 20).x);
  EXPECT_EQ(Part(1357).srcY, 32 * 20);
  SetMusicListParts(-1, -1);
  EXPECT_EQ(Part(1357).used, 0);
}

TEST_F(MusicRoomTest, ArrowsMoveThroughBothColumnsAndTheReturnButton) {
  // The cursor is hidden: the highlight starts at 0, in mouse mode; the first key enters keyboard
  // mode (and is handled in the same pass).
  screen.shown = false;
  struct Step {
    InputAction key;
    int32_t glow;  // the highlighted entry after the move, -1 none
    bool on_return;
  } steps[] = {
      {ActionRight, 13, false}, {ActionRight, 0, false}, {ActionLeft, 13, false}, {ActionUp, 12, false},
      {ActionLeft, 25, false},  {ActionDown, -1, true},  {ActionDown, 0, false},  {ActionUp, -1, true},
      {ActionUp, 25, false},    {ActionRight, 12, false},
  };
  std::vector<int32_t> glows;
  std::vector<bool> returns;
  uint32_t f = 1;
  for (const Step& s : steps) {
    Press(f, s.key);
    f += 2;  // released in between: the repeat delay starts again
  }
  // What the pass of loop frame 2k - 1 set is seen at the start of loop frame 2k.
  host.on_frame = [&](uint32_t frame) {
    if (frame > kFade && (frame - kFade) % 2 == 0 && (frame - kFade) / 2 <= std::size(steps)) {
      glows.push_back(GlowEntry());
      returns.push_back(Part(1352).srcY == 832);
    }
  };
  Press(f + 1, ActionCancel);
  RunMusicRoom();
  ASSERT_EQ(glows.size(), std::size(steps));
  for (size_t k = 0; k < std::size(steps); ++k) {
    EXPECT_EQ(glows[k], steps[k].glow) << k;
    EXPECT_EQ(returns[k], steps[k].on_return) << k;
  }
  EXPECT_EQ(screen.hides, 1);  // the first key entered keyboard mode
}

TEST_F(MusicRoomTest, AHeldArrowRepeatsEveryElevenFrames) {
  // glows[j]: what the pass of loop frame j set.
  std::vector<int32_t> glows;
  host.on_frame = [&](uint32_t frame) {
    if (frame > kFade) glows.push_back(GlowEntry());
  };
  Press(1, ActionDown);  // enters keyboard mode; down from none goes to 0
  Hold(3, 40, ActionRight);
  Press(42, ActionCancel);
  RunMusicRoom();
  ASSERT_GE(glows.size(), 40u);
  EXPECT_EQ(glows[0], -1);
  EXPECT_EQ(glows[1], 0);
  EXPECT_EQ(glows[3], 13);
  EXPECT_EQ(glows[13], 13);
  EXPECT_EQ(glows[14], 0);
  EXPECT_EQ(glows[24], 0);
  EXPECT_EQ(glows[25], 13);
  EXPECT_EQ(glows[36], 0);
  EXPECT_EQ(screen.hides, 1);
}

TEST_F(MusicRoomTest, KeysGoOnFromTheMouseHighlight) {
  std::vector<int32_t> glows;
  host.on_frame = [&](uint32_t frame) {
    if (frame > kFade) glows.push_back(GlowEntry());
  };
  MouseAt(1) = {700, 100 + 32 * 7 + 5};  // position 20
  Press(2, ActionRight);                        // keyboard mode, and right from 20: 7
  MouseAt(4) = {35, 100 + 32 * 3 + 5, true};  // a move: back to mouse mode, lighting position 3
  MouseAt(5) = {35, 100 + 32 * 3 + 5};
  Press(6, ActionLeft);                             // left from 3: 16
  Press(8, ActionCancel);
  RunMusicRoom();
  EXPECT_EQ(glows[1], 20);
  EXPECT_EQ(glows[2], 7);
  EXPECT_EQ(glows[4], 3);  // the pass that switched back to the mouse is a mouse pass
  EXPECT_EQ(glows[5], 3);
  EXPECT_EQ(glows[6], 16);
  EXPECT_EQ(screen.hides, 2);
  EXPECT_EQ(screen.shows, 1);
}

TEST_F(MusicRoomTest, ChoosingPlaysTheHighlightedPieceOrMarksItWithMusicOff) {
  struct Case {
    uint8_t bgm_on;
    bool playing;
  } cases[] = {{1, true}, {0, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.bgm_on));
    host.frames = 0;
    host.input.clear();
    music.clear();
    SystemData.BgmOn = c.bgm_on;
    int32_t playing_seen = -2;
    host.on_frame = [&](uint32_t frame) {
      if (frame == kFade + 4) playing_seen = PlayingEntry();
      if (frame == kFade + 4) music.push_back(sound_->IsPlaying(0));
    };
    // Mouse over the first entry of the second column (position 13), then a left click.
    screen.mouse.clear();
    MouseAt(1) = {420, 105};
    host.input[kFade + 3].left_click = true;
    Press(6, ActionCancel);  // keyboard mode, then cancel in the same pass
    RunMusicRoom();
    EXPECT_EQ(playing_seen, 13);
    ASSERT_EQ(music.size(), 1u);
    EXPECT_EQ(music[0] != 0, c.playing);
    EXPECT_FALSE(sound_->IsPlaying(0));  // leaving stops the music
    // Left: the whole table cleared after the 30-frame fade-out.
    EXPECT_EQ(host.frames, kFade + 6 + kFade);
    EXPECT_EQ(Part(1769).used, 0);
  }
  SystemData.BgmOn = 1;
}

TEST_F(MusicRoomTest, TheMouseHighlightsPlaysStopsAndLeaves) {
  std::vector<int32_t> glows;
  std::vector<int32_t> playing;
  host.on_frame = [&](uint32_t frame) {
    if (frame > kFade) {
      glows.push_back(GlowEntry());
      playing.push_back(PlayingEntry());
    }
  };
  MouseAt(1) = {35, 100 + 32 * 12 + 1};  // position 12
  MouseAt(3) = {389, 100};               // position 0
  MouseAt(4) = {390, 100};               // the gap between the columns: none
  MouseAt(5) = {769, 100 + 32 * 7};      // position 20
  host.input[kFade + 6].left_click = true;              // plays 20
  MouseAt(7) = {769, 100 + 32 * 7, false, false, true};  // middle click: stops
  MouseAt(9) = {600, 560};                             // the return button
  host.input[kFade + 10].left_click = true;
  RunMusicRoom();
  // glows[j] and playing[j]: what the pass of loop frame j set.
  ASSERT_GE(glows.size(), 10u);
  EXPECT_EQ(glows[1], 12);
  EXPECT_EQ(glows[3], 0);
  EXPECT_EQ(glows[4], -1);
  EXPECT_EQ(glows[5], 20);
  EXPECT_EQ(playing[5], -1);
  EXPECT_EQ(playing[6], 20);
  EXPECT_EQ(playing[7], -1);
  EXPECT_EQ(glows[9], -1);
  // Leaving by the return button, then the fade-out.
  EXPECT_EQ(host.frames, kFade + 10 + kFade);
}

TEST_F(MusicRoomTest, TheCaptionShowsOnlyInTheStoryWithTheOptionOnAndExpires) {
  struct Case {
    uint8_t in_game, option;
    uint16_t number;
    bool shows;
  } cases[] = {{1, 1, 3, true}, {1, 1, 26, true}, {1, 1, 27, false}, {1, 1, 0, false},
               {0, 1, 3, false}, {1, 0, 3, false}, {1, 2, 3, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.number);
    ClearPartsTable();
    BgmCaptionText.clear();
    BgmCaptionStart = 0;
    InGame = c.in_game;
    SystemData.ShowBgmTitle = c.option;
    VmState.SystemGlyphCount = 7;
    ShowBgmCaption(c.number);
    EXPECT_EQ(!BgmCaptionText.empty(), c.shows);
    EXPECT_EQ(Part(96).used != 0, c.shows);
    if (!c.shows) continue;
    EXPECT_EQ(BgmCaptionText, BgmTitleTable.Title(c.number));
    EXPECT_EQ(BgmCaptionStart, clock_->now);
    EXPECT_EQ(VmState.SystemGlyphCount, 64);
    // Yellow, from x = 788 - width at y 28: "♪Piece 3" is 12 + 7 x 12 wide... the note counts 24.
    const int32_t width = 24 + 12 * static_cast<int32_t>(BgmCaptionText.size() - 1);
    EXPECT_EQ(Part(96).x, 788 - width);
    EXPECT_EQ(Part(96).glyphChar, u'\u266A');
    EXPECT_EQ(Part(96).R, 0xFF);
    EXPECT_EQ(Part(96).G, 0xFF);
    EXPECT_EQ(Part(96).B, 0x00);
    EXPECT_EQ(Part(95).used, 0);
  }
  InGame = 0;
}

TEST_F(MusicRoomTest, ALongTitleStopsAtPart127AndASecondCaptionReplacesTheFirst) {
  InGame = 1;
  SystemData.ShowBgmTitle = 1;
  SetPart(128, 10, 10, 1, 2, 0, 0, 0);  // another system text right after the caption's parts
  const PartRecord other = Part(128);
  ShowBgmCaption(5);  // 41 glyphs
  for (int i = 96; i < 128; ++i) EXPECT_EQ(Part(i).used, 1) << i;
  EXPECT_EQ(std::memcmp(&Part(128), &other, sizeof other), 0);
  clock_->now += 1500;
  ShowBgmCaption(2);
  EXPECT_EQ(BgmCaptionStart, clock_->now);
  int used = 0;
  for (int i = 96; i < 128; ++i) used += Part(i).used;
  EXPECT_EQ(used, 8);  // "♪Piece 2", the rest of the long title gone
  InGame = 0;
}

TEST_F(MusicRoomTest, TitleFilesAreChecked) {
  struct Case {
    std::string text;
    const char* error;
  } cases[] = {
      {"bgmtitles 2\n", "line 1: expected \"bgmtitles 1\""},
      {"", "line 1: expected \"bgmtitles 1\""},
      {"bgmtitles 1\n0: \xE2\x99\xAA" "a\n", "line 2: expected a music number 1 to 26"},
      {"bgmtitles 1\n27: \xE2\x99\xAA" "a\n", "line 2: expected a music number 1 to 26"},
      {"bgmtitles 1\n3 \xE2\x99\xAA" "a\n", "line 2: expected ':' after the music number"},
      {"bgmtitles 1\n3: a\n", "line 2: the title does not begin with \"\xE2\x99\xAA\""},
      {"bgmtitles 1\n3:\n", "line 2: the title does not begin with \"\xE2\x99\xAA\""},
      {"bgmtitles 1\n3: \xE2\x99\xAA\xC0\xAF\n", "line 2: the title is not UTF-8"},
      {"bgmtitles 1\n3: \xE2\x99\xAA" "a\n3: \xE2\x99\xAA" "b\n", "line 3: music 3 has a title already"},
      {"bgmtitles 1\n1: \xE2\x99\xAA" "a\n", "line 2: no title for music 2"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_EQ(BgmTitleTable.Parse(c.text, &error), 2) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
    EXPECT_TRUE(BgmTitleTable.Title(1).empty());
  }
  // From a loose file, with a byte order mark; a missing file is 1 and logged.
  test::WriteBytes(dir.str() + "/STR/BGMTITLE.txt", [] {
    std::string s = "\xEF\xBB\xBF" + TitleFile();
    return std::vector<uint8_t>(s.begin(), s.end());
  }());
  EXPECT_EQ(LoadBgmTitles(), 0);
  EXPECT_EQ(BgmTitleTable.Title(26), u"\u266APiece 26");
  EXPECT_EQ(BgmTitleTable.Title(27), u"");
  std::filesystem::remove(dir.path() / "STR" / "BGMTITLE.txt");
  EXPECT_EQ(LoadBgmTitles(), 1);
  EXPECT_TRUE(log.Contains(u"CBgmTitleTable::Load >> "));
  EXPECT_TRUE(BgmTitleTable.Title(1).empty());
}

TEST_F(MusicRoomTest, TheSampleGamesTitlesPassTheRules) {
  const auto titles = test::SourceDir() / "sample/sound/BGMTITLE.txt";
  std::ifstream in(titles, std::ios::binary);
  if (!in) GTEST_SKIP() << "the sample's music titles are not at " << titles;
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string error;
  EXPECT_EQ(BgmTitleTable.Parse(text, &error), 0) << error;
  for (int n = 1; n <= kMusicTracks; ++n) EXPECT_EQ(BgmTitleTable.Title(n).front(), u'\u266A') << n;
}

}  // namespace
}  // namespace velmora
