// Scene titles and save captions: the caption in its 32 system glyph parts, the snapshot, the
// backlog record and scene-index entry (also with the option off), a marker reached right after
// a restore, over-long titles, and the 24-unit save caption.
#include "messages/scene_marker.h"

#include <memory>

#include "app/timer.h"
#include "base/ustring.h"
#include "messages/choice_menu.h"
#include "messages/message_harness.h"
#include "platform/system_fake.h"
#include "saves/save_caption.h"
#include "story/scene_list.h"
#include "story/stage_snapshot.h"
#include "script/main_loop.h"
#include "support/log_capture.h"

namespace velmora::test {
namespace {

class SceneMarkerTest : public MessageTest {
 protected:
  void SetUp() override {
    MessageTest::SetUp();
    InstallChoiceCommands();
    InstallSceneCommands();
    TheSceneList.Clear();
    SceneCaptionText.clear();
    SceneCaptionGlyphsShown = BgmCaptionGlyphsShown = 0;
    clock_ = std::make_shared<FakeClock>(5000);
    CTimer::SetClock(clock_);
  }
  void TearDown() override {
    CTimer::SetClock(nullptr);
    TheSceneList.Clear();
    MessageTest::TearDown();
  }
  std::u16string SystemGlyphs(int first, int count) const {
    std::u16string s;
    for (int i = first; i < first + count; ++i)
      if (PartsTable[SystemGlyphPool + i].used) s += static_cast<char16_t>(PartsTable[SystemGlyphPool + i].glyphChar);
    return s;
  }
  static std::u16string Field(const char16_t* f, size_t n) { return std::u16string(f, BoundedLength(f, n)); }
  std::shared_ptr<FakeClock> clock_;
};

// With the option on or off the marker takes its snapshot, adds its record and index entry and
// saves; only with it on is the caption drawn.
TEST_F(SceneMarkerTest, TitleSnapshotsAndRecordsWithTheOptionOnOrOff) {
  for (uint8_t option : {0, 1}) {
    SetUp();
    SystemData.ShowSceneTitle = option;
    SetPart(BackgroundPart, 800, 600, 0, 0, 4, 0, 0);
    Load("msg \"前\"\nscene_title \"序章\"\n");
    h->Click(20);
    Run(2);
    EXPECT_EQ(h->captures, 1u) << int(option);
    EXPECT_EQ(h->auto_saves, 1u);
    ASSERT_EQ(TheSceneList.Count(), 1);
    EXPECT_EQ(ReadStageSnapshot(TheSceneList.Entries[0]).Layers[4].slot, 4);
    ASSERT_EQ(TheHistory.Records.size(), 2u);
    const HistoryRecord& r = TheHistory.Records[1];
    EXPECT_EQ(r.Kind, kHistorySceneTitle);
    EXPECT_EQ(Field(r.Name, kHistoryNameUnits), u"序章");
    EXPECT_EQ(Field(r.Text, kHistoryTextUnits), u"序章");
    EXPECT_EQ(r.SceneIndex, 0);               // the snapshot it just took
    EXPECT_EQ(TheHistory.Records[0].SceneIndex, -1);  // before any snapshot
    EXPECT_EQ(r.Y, TheHistory.Records[0].Height);
    EXPECT_GT(r.Height, 16);  // the title's measured height and 16
    ASSERT_EQ(TheHistory.Index.Entries.size(), 1u);
    EXPECT_EQ(TheHistory.Index.Entries[0].Y, r.Y);
    if (option == 1) {
      EXPECT_EQ(SceneCaptionText, u"『序章』");
      EXPECT_EQ(SystemGlyphs(0, 32), u"『序章』");
      EXPECT_EQ(VmState.SystemGlyphCount, 32);
      EXPECT_EQ(SceneCaptionStart, 5000u);
      const PartRecord& first = PartsTable[SystemGlyphPool];
      EXPECT_EQ(first.x, 788 - 4 * 24);
      EXPECT_EQ((uint32_t{first.A} << 24) | (uint32_t{first.R} << 16) | (uint32_t{first.G} << 8) | first.B,
                0xFF00FFFFu);
      EXPECT_EQ(h->Text()->FontSize(), 24);
      // The frame tick removes the caption 2,000 ms after it was shown.
      clock_->Advance(1999);
      ScriptFrameTick();
      EXPECT_EQ(SceneCaptionText, u"『序章』");
      EXPECT_EQ(SceneCaptionGlyphsShown, 1);
      clock_->Advance(1);
      ScriptFrameTick();
      EXPECT_TRUE(SceneCaptionText.empty());
      EXPECT_EQ(SceneCaptionGlyphsShown, 0);
    } else {
      EXPECT_TRUE(SceneCaptionText.empty());
      EXPECT_EQ(SystemGlyphs(0, 32), u"");
      EXPECT_EQ(VmState.SystemGlyphCount, 0);
    }
    TearDown();
  }
}

// A scene caption shown while the music caption's glyphs stand (parts 96-127) leaves them out of
// the pool's free parts, so nothing laid out after it (the scene index) lands on them.
TEST_F(SceneMarkerTest, ASceneCaptionKeepsAStandingMusicCaptionsParts) {
  for (uint8_t music : {0, 1}) {
    SetUp();
    SystemData.ShowSceneTitle = 1;
    BgmCaptionGlyphsShown = music;
    if (music) SetGlyphPart(PartsTable.data(), SystemGlyphPool + 32, u'♪', 0xFFFFFF00, 700, 28, 0, 24, 0);
    Load("scene_title \"序章\"\n");
    Run(1);
    EXPECT_EQ(SystemGlyphs(0, 32), u"『序章』") << int(music);
    EXPECT_EQ(VmState.SystemGlyphCount, music ? 64 : 32);
    EXPECT_EQ(PartsTable[SystemGlyphPool + 32].used, music);
    TearDown();
  }
}

// Long titles: the index keeps 31 units, the record's name 23, and the caption stays inside its
// 32 parts (the music caption in the parts after it is not touched), also when escapes make the
// text longer than its units.
TEST_F(SceneMarkerTest, LongTitlesAreCut) {
  struct Case {
    const char* what;
    bool plain;
    std::string title;
  } cases[] = {
      {"40 units", true, "一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十"},
      // 15 escapes of 4-unit names: 62 glyphs from 32 units.
      {"escapes", false, [] {
         std::string t;
         for (int i = 0; i < 15; ++i) t += "\\\\1";
         return t;
       }()},
  };
  for (const Case& c : cases) {
    SetUp();
    SystemData.ShowSceneTitle = 1;
    for (int i = 0; i < 4; ++i) VmState.EscapeName1[i] = u"名前長"[i % 3];
    VmState.EscapeName1[4] = 0;
    SetGlyphPart(PartsTable.data(), SystemGlyphPool + 32, u'♪', 0xFFFFFFFF, 10, 10, 0, 24, 0);
    Load("scene_title \"" + c.title + "\"\n");
    LogCapture log;
    Run(1);
    EXPECT_EQ(PartsTable[SystemGlyphPool + 32].glyphChar, u'♪') << c.what;
    EXPECT_EQ(PartsTable[SystemGlyphPool + 33].used, 0) << c.what;
    EXPECT_EQ(VmState.SystemGlyphCount, 32) << c.what;
    ASSERT_EQ(TheHistory.Index.Entries.size(), 1u);
    const std::u16string entry = Field(TheHistory.Index.Entries[0].Title, kHistoryIndexTitleUnits);
    const std::u16string name = Field(TheHistory.Records[0].Name, kHistoryNameUnits);
    if (c.plain) {
      EXPECT_EQ(entry.size(), 31u);
      EXPECT_EQ(name.size(), 23u);
      EXPECT_EQ(SystemGlyphs(0, 32).size(), 32u);
      EXPECT_EQ(SystemGlyphs(0, 32).back(), u'』');
      EXPECT_TRUE(log.Contains(u"scene_title >> a title of 40 units is cut to 31"));
    } else {
      EXPECT_TRUE(log.Contains(u"scene_title >> the caption needs ")) << log.Dump();
    }
    TearDown();
  }
}

// Reached right after a load or rewind: no snapshot and no save, the record still added, the
// window hidden while the stage fades in from black.
TEST_F(SceneMarkerTest, MarkerAfterARestoreOnlyRecordsAndFadesIn) {
  SetPart(kMessageFramePart, 800, 170, 0, 430, 9, 0, 0);
  SetPart(kNamePlatePart, 208, 66, 16, 348, 9, 0, 90);
  SystemBarState.Visible = 1;
  Load("scene_title \"再開\"\n");
  JustRestored = 1;
  Run(1);
  EXPECT_EQ(h->captures, 0u);
  EXPECT_EQ(h->auto_saves, 0u);
  EXPECT_EQ(TheSceneList.Count(), 0);
  ASSERT_EQ(TheHistory.Records.size(), 1u);
  EXPECT_EQ(TheHistory.Records[0].SceneIndex, -1);
  ASSERT_EQ(h->fades.size(), 1u);
  EXPECT_EQ(h->fades[0], (std::vector<int32_t>{255, 0, 30}));
  EXPECT_EQ(PartsTable[kMessageFramePart].used, 0);
  EXPECT_EQ(PartsTable[kNamePlatePart].used, 0);
  EXPECT_EQ(SystemBarState.Visible, 0);
}

// A replay takes the snapshot but writes no automatic save.
TEST_F(SceneMarkerTest, NoAutomaticSaveInAReplay) {
  Load("scene_title \"回想\"\n");
  VmState.ReplayMode = 1;
  Run(1);
  EXPECT_EQ(h->auto_saves, 0u);
  EXPECT_EQ(TheSceneList.Count(), 1);
}

TEST_F(SceneMarkerTest, SaveCaptionHoldsAtMost24Units) {
  struct Case {
    const char* what;
    std::string text;
    size_t units;  // SaveCaptionOf's length
    bool logged;
  } cases[] = {
      {"short", "第一話", 3, false},
      {"exactly 24 (no zero)", "abcdefghijklmnopqrstuvwx", 24, false},
      {"30 units", "abcdefghijklmnopqrstuvwxyz0123", 24, true},
      {"a pair across the cut", "abcdefghijklmnopqrstuvw\\uD83C\\uDF38z", 23, true},
  };
  for (const Case& c : cases) {
    SetUp();
    for (char16_t& u : VmState.SaveCaption) u = u'#';
    Load("save_caption_set \"" + c.text + "\"\n");
    LogCapture log;
    Run(1);
    EXPECT_EQ(SaveCaptionOf(VmState).size(), c.units) << c.what;
    for (size_t i = c.units; i < kSaveCaptionUnits; ++i) EXPECT_EQ(VmState.SaveCaption[i], 0) << c.what << i;
    EXPECT_EQ(log.Contains(u"save_caption_set >> "), c.logged) << c.what;
    TearDown();
  }
}

// A branch taken after a scene title: the choice's record names the title's snapshot, and the
// list then holds both.
TEST_F(SceneMarkerTest, ChoiceAfterATitleNamesItsSnapshot) {
  Load(R"(
    scene_title "一章"
    choice_add a, "行く"
    choice_add b, "戻る"
    choice_menu
  a: msg "a"
  b: msg "b"
  )");
  h->Press(20, ActionDown);
  h->Press(22, ActionDecide);
  Run(4);
  ASSERT_EQ(TheHistory.Records.size(), 2u);
  EXPECT_EQ(TheHistory.Records[1].Kind, kHistoryChoice);
  EXPECT_EQ(TheHistory.Records[1].SceneIndex, 0);
  EXPECT_EQ(TheSceneList.Count(), 2);
  EXPECT_EQ(h->captures, 2u);
  EXPECT_EQ(h->auto_saves, 2u);
}

// A new game empties the scene list with the backlog, so its first records carry SceneIndex -1.
TEST_F(SceneMarkerTest, InterpreterResetEmptiesTheList) {
  Load("scene_title \"一\"\nscene_title \"二\"\n");
  Run(1);
  ASSERT_EQ(TheSceneList.Count(), 1);
  // What the interpreter reset's hook does (bound in the composition root: program_wiring_test).
  TheSceneList.Clear();
  EXPECT_EQ(TheSceneList.Count(), 0);
  JustRestored = 1;  // no snapshot: the record is made with the list still empty
  Run(1);
  EXPECT_EQ(TheHistory.Records.back().SceneIndex, -1);
}

}  // namespace
}  // namespace velmora::test
