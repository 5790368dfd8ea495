// The save and load screen through the screens' frame harness on a temporary save folder: the
// first page and the newest-save markers, saving and loading slots, the keyboard's moves, the
// texts of a slot, the in-game entry's freeze and restore, and the quick save and load.
#include "screens/save_load_screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <vector>

#include "app/timer.h"
#include "base/ustring.h"
#include "files/async_file.h"
#include "files/cfile.h"
#include "files/paths.h"
#include "graphics/visual_slots.h"
#include "graphics/visuals_fixture.h"
#include "platform/registry.h"
#include "platform/system_fake.h"
#include "saves/save_slots.h"
#include "story/scene_list.h"
#include "screens/screen_harness.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "text/message_layout.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using test::ScreenTest;

constexpr uint32_t kFirstPass = 31;  // the fade-in takes frames 1-30

void JoinWriters() {
  for (CAsyncFile& w : SaveWriterPool) w.Join();
}

class SaveLoadScreenTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    SetRegistryStore(std::make_shared<CMemoryRegistryStore>());
    SetProgramFolder(Utf8ToUtf16(dir.str()));
    ReadDirectorySettings();
    folder = dir.path() / "SaveData";
    CTimer::SetClock(std::make_shared<FakeClock>(1000));
    PlayTimeBase = 1000;
    TheSceneList.Clear();
    SaveSlotHooks hooks;
    hooks.LocalTime = [](uint16_t t[6]) {
      const uint16_t now[6] = {2026, 3, 7, 9, 4, 59};
      std::memcpy(t, now, sizeof now);
    };
    SetSaveSlotHooks(hooks);
    SystemData.Confirm[0] = 0;  // saves and overwrites
    SystemData.Confirm[1] = 0;  // loads
  }
  void TearDown() override {
    JoinWriters();
    SetSaveSlotHooks({});
    CTimer::SetClock(nullptr);
    SetRegistryStore(nullptr);
    TheSceneList.Clear();
    ScreenTest::TearDown();
  }
  void SaveFile(int32_t number, int32_t marker) {
    VmState.Locals[0] = marker;
    ASSERT_EQ(SaveGame(GetSaveFilePath(number)), 0);
    JoinWriters();
  }
  // The parts as the screen set them in frame `f` (before its input is handled).
  void Snap(uint32_t f) {
    h->on_frame = [this, f](uint32_t now) {
      if (now == f) snapped.assign(PartsTable.begin(), PartsTable.end());
    };
  }
  const PartRecord& Seen(int part) const { return snapped[static_cast<size_t>(part)]; }

  test::TempDir dir;
  fs::path folder;
  std::vector<PartRecord> snapped;
  test::LogCapture log;
};

TEST_F(SaveLoadScreenTest, TheBacklogTravelsWithTheSaveAndKeepsItsLastRecordByTheSavedFlag) {
  SetHistoryMeasure([](std::u16string_view, const VmStateBlock&) { return 30; });
  struct Case {
    uint8_t saved, live;
    size_t records;  // after the load
  };
  // The replay adds the last message again unless the save was made at an open choice.
  const Case cases[] = {{1, 0, 2}, {0, 1, 1}};
  for (const Case& c : cases) {
    TheHistory.Clear();
    for (const char16_t* text : {u"first line", u"second line"})
      TheHistory.AddMessage(text, static_cast<uint32_t>(std::u16string_view(text).size()), 0, nullptr, 0, VmState);
    VmState.AtChoice = c.saved;
    ASSERT_EQ(SaveGame(GetSaveFilePath(20)), 0);
    JoinWriters();
    SaveSlotRecord r{};
    ASSERT_EQ(ReadWholeFile(GetSaveFilePath(20), &r, sizeof r), 0);
    // At a choice the choice being made describes the save, else the last message.
    EXPECT_EQ(std::u16string(r.Text), c.saved ? u"" : u"second line");
    TheHistory.Clear();
    VmState.AtChoice = c.live;
    ASSERT_EQ(LoadGame(GetSaveFilePath(20)), 0);
    EXPECT_EQ(TheHistory.Records.size(), c.records) << int{c.saved};
  }
  SetHistoryMeasure(nullptr);
}

TEST_F(SaveLoadScreenTest, NumbersLabelsAndLines) {
  struct Case {
    int32_t index, file;
    const char16_t* label;
  };
  const Case cases[] = {
      {0, 1, u"01:cap"}, {99, 100, u"100:cap"}, {100, 801, u"Auto01:cap"}, {109, 810, u"Auto10:cap"},
      {110, 901, u"Quick01:cap"}, {119, 910, u"Quick10:cap"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SaveFileNumberOf(c.index), c.file) << c.index;
    EXPECT_EQ(SaveSlotLabel(c.index, u"cap"), c.label) << c.index;
  }
  EXPECT_EQ(SavePlayTimeText(kPlayTimeCap), u"PlayTime: 99:59");
  EXPECT_EQ(SavePlayTimeText(61 * 60000 + 59999), u"PlayTime:  1:01");
  SaveSlotInfo info;
  info.year = 2026;
  info.month = 3;
  info.day = 7;
  info.hour = 9;
  info.minute = 4;
  EXPECT_EQ(SaveDateText(info), u"2026/ 3/ 7  9:04");
}

TEST_F(SaveLoadScreenTest, SlotRecordsAreReadBoundedAndShortFilesAreEmpty) {
  for (int i = 0; i < 24; ++i) VmState.SaveCaption[i] = u'A';  // all 24 units, no zero
  TheHistory.Clear();
  SaveFile(11, 5);
  VmState.PlayTime = 0;
  SaveFile(12, 6);
  std::vector<char> bytes(kSaveSlotRecordSize - 10, 0);
  std::ofstream(folder / "save013.sav", std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  std::ofstream(folder / "save014.sav", std::ios::binary);  // empty
  log.Clear();
  LoadSavePage(1);
  // The cut and the empty file are told once each, with their sizes; the missing ones are not.
  const std::vector<std::u16string> lines = log.Lines();
  auto told = [&](const std::string& what) {
    return std::count_if(lines.begin(), lines.end(), [&](const std::u16string& l) {
      return l.find(u"LoadSavePage >> ") != std::u16string::npos && l.find(Utf8ToUtf16(what)) != std::u16string::npos;
    });
  };
  EXPECT_EQ(told("save013.sav holds 30686 bytes"), 1) << log.Dump();
  EXPECT_EQ(told("save014.sav holds 0 bytes"), 1) << log.Dump();
  EXPECT_EQ(told(""), 2) << log.Dump();
  EXPECT_EQ(SaveSlotInfos[0].valid, 1);
  EXPECT_EQ(std::u16string(SaveSlotInfos[0].caption), std::u16string(24, u'A'));
  EXPECT_EQ(SaveSlotInfos[0].year, 2026);
  EXPECT_EQ(SaveSlotInfos[0].minute, 4);
  EXPECT_EQ(SaveSlotInfos[1].valid, 1);
  EXPECT_EQ(SaveSlotInfos[2].valid, 0);  // shorter than one record
  EXPECT_EQ(SaveSlotInfos[3].valid, 0);
  EXPECT_EQ(SaveSlotInfos[4].valid, 0);
}

TEST_F(SaveLoadScreenTest, SlotTextsAreLaidOutWhereTheyBelong) {
  const std::u16string caption(23, u'C');
  std::copy(caption.begin(), caption.end(), VmState.SaveCaption);
  VmState.PlayTime = kPlayTimeCap;
  SaveFile(1, 1);
  LoadSavePage(0);
  VmState.MessageGlyphCount = 500;  // stale: the pool is taken again from its start
  DrawSaveSlotTexts(0);
  ASSERT_GT(VmState.MessageGlyphCount, 0);
  ASSERT_LT(VmState.MessageGlyphCount, 640);
  // Glyphs of the saved slot's three lines in the left column's first row, and "<< NO DATA >>"
  // in the others; nothing outside the slots' boxes.
  int label = 0, date = 0, time = 0, empty = 0;
  for (int i = 0; i < VmState.MessageGlyphCount; ++i) {
    const PartRecord& g = PartsTable[static_cast<size_t>(kMessageGlyphPoolFirst + i)];
    ASSERT_TRUE(g.used);
    if (g.x >= 140 && g.x < 140 + 374 && g.y >= 94 && g.y < 114) ++label;
    else if (g.x >= 140 && g.y >= 122 && g.y < 140) ++date;
    else if (g.x >= 140 && g.y >= 150 && g.y < 168) ++time;
    else ++empty;
  }
  EXPECT_EQ(label, 3 + 23);  // "01:" and the whole caption
  EXPECT_GT(date, 0);
  EXPECT_GT(time, 0);
  EXPECT_GT(empty, 0);
  EXPECT_TRUE(PartsTable[kSaveThumbFirst].used);
  EXPECT_FALSE(PartsTable[kSaveThumbFirst + 1].used);
  EXPECT_EQ(std::u16string(SaveSlotInfos[0].caption), caption);
}

TEST_F(SaveLoadScreenTest, FirstPageAndMarkers) {
  struct Case {
    const char* name;
    int8_t last;
    int32_t page;    // the page that opens
    int32_t marked;  // slot with the marker, -1 none
  };
  const Case cases[] = {{"slot 37", 37, 3, 7}, {"none", -1, 0, -1}, {"slot 0", 0, 0, 0}};
  for (const Case& c : cases) {
    SystemData.LastSaveSlot = c.last;
    h = std::make_unique<test::ScreenHarness>();
    SetScriptHost(h.get());
    SetScreenHost(h.get());
    SetScreenServices(h.get());
    SetConfirmHost(h.get());
    Snap(kFirstPass);
    h->Press(kFirstPass, ActionCancel);
    EXPECT_EQ(RunSaveLoadScreen(0, 1), -1) << c.name;
    for (int t = 0; t < 12; ++t) EXPECT_EQ(Seen(kSaveTabFirst + t).srcY, t == c.page ? 636 : 672) << c.name << t;
    if (c.marked < 0) {
      EXPECT_FALSE(Seen(kSaveMarkerPart).used) << c.name;
    } else {
      EXPECT_TRUE(Seen(kSaveMarkerPart).used) << c.name;
      EXPECT_EQ(Seen(kSaveMarkerPart).x, 20 + 390 * (c.marked / 5) - 10) << c.name;
      EXPECT_EQ(Seen(kSaveMarkerPart).y, 86 + 88 * (c.marked % 5) + 4) << c.name;
    }
    EXPECT_EQ(h->Count(kScreenSeChannel, kSeLeave), 1u) << c.name;
  }
}

TEST_F(SaveLoadScreenTest, RingPageMarkersNeedTheFile) {
  SystemData.AutoSaveIndex = 0;
  SetSaveSlotFrames(kSaveAutoPage, -1);
  EXPECT_FALSE(PartsTable[kSaveMarkerPart].used);
  SaveFile(810, 1);
  SetSaveSlotFrames(kSaveAutoPage, -1);
  EXPECT_TRUE(PartsTable[kSaveMarkerPart].used);
  EXPECT_EQ(PartsTable[kSaveMarkerPart].x, 20 + 390 - 10);
  EXPECT_EQ(PartsTable[kSaveMarkerPart].y, 86 + 88 * 4 + 4);
  SystemData.QuickSaveIndex = 3;
  SaveFile(903, 1);
  SetSaveSlotFrames(kSaveQuickPage, -1);
  EXPECT_TRUE(PartsTable[kSaveMarkerPart].used);
  EXPECT_EQ(PartsTable[kSaveMarkerPart].y, 86 + 88 * 2 + 4);
}

TEST_F(SaveLoadScreenTest, SavingStaysOnThePageWithTheMarker) {
  SystemData.LastSaveSlot = 37;
  VmState.Locals[0] = 44;
  VmState.NvlMode = 1;
  // Slot 2 of page 3 is file 33; the click lands on its frame.
  h->Click(kFirstPass, 30, 86 + 88 * 2 + 10);
  Snap(kFirstPass + 1);
  h->Press(kFirstPass + 1, ActionCancel);
  EXPECT_EQ(RunSaveLoadScreen(0, 1), -1);
  EXPECT_EQ(SystemData.LastSaveSlot, 32);
  EXPECT_TRUE(fs::exists(folder / "save033.sav"));
  EXPECT_EQ(Seen(kSaveMarkerPart).y, 86 + 88 * 2 + 4);
  EXPECT_TRUE(Seen(kSaveThumbFirst + 2).used);
  EXPECT_EQ(VmState.NvlMode, 1);  // given back on leaving
  JoinWriters();
  SaveSlotRecord r{};
  ASSERT_EQ(ReadWholeFile(GetSaveFilePath(33), &r, sizeof r), 0);
  EXPECT_EQ(r.State.Locals[0], 44);
  EXPECT_EQ(r.State.NvlMode, 1);  // the state is saved with its own full-screen mode
}

// The texts of the slots lay out as in the window in either text mode of the game, and the
// screen leaves the game's own mode in VmState while it runs (the mode the save then records).
TEST_F(SaveLoadScreenTest, TheSlotTextsLayOutAsInTheWindowInEitherTextMode) {
  SaveFile(1, 5);  // slot 0 of the first page
  std::vector<PartRecord> glyphs[2];
  uint8_t mode_seen[2] = {9, 9};
  for (uint8_t nvl : {0, 1}) {
    VmState.NvlMode = nvl;
    const uint32_t first = h->frame + kFirstPass;
    h->on_frame = [&, first, nvl](uint32_t now) {
      if (now != first) return;
      glyphs[nvl].assign(PartsTable.begin() + MessageGlyphPool, PartsTable.begin() + MessageGlyphPool + 64);
      mode_seen[nvl] = VmState.NvlMode;
    };
    h->Press(first + 1, ActionCancel);
    EXPECT_EQ(RunSaveLoadScreen(0, 1), -1);
    EXPECT_EQ(VmState.NvlMode, nvl);
    EXPECT_EQ(mode_seen[nvl], nvl);
  }
  ASSERT_EQ(glyphs[0].size(), glyphs[1].size());
  ASSERT_TRUE(glyphs[0][0].used);
  for (size_t i = 0; i < glyphs[0].size(); ++i) {
    EXPECT_EQ(glyphs[1][i].used, glyphs[0][i].used) << i;
    EXPECT_EQ(glyphs[1][i].x, glyphs[0][i].x) << i;
    EXPECT_EQ(glyphs[1][i].y, glyphs[0][i].y) << i;
  }
}

// A save whose companion cannot be written: the error box, and the slot saved last by hand and
// its marker stay where they were.
TEST_F(SaveLoadScreenTest, AFailedSaveSaysSoAndKeepsTheMarker) {
  SystemData.LastSaveSlot = 37;
  SetFileFaultHookForTests([](int fault, const std::string& path) {
    return fault == kFaultWrite && fs::path(path).filename() == "save033.dat.new.tmp";
  });
  h->Click(kFirstPass, 30, 86 + 88 * 2 + 10);  // slot 2 of page 3: file 33
  Snap(kFirstPass + 1);
  h->Press(kFirstPass + 1, ActionCancel);
  EXPECT_EQ(RunSaveLoadScreen(0, 1), -1);
  SetFileFaultHookForTests(nullptr);
  EXPECT_EQ(h->asked, std::vector<std::u16string>{u"セーブに失敗しました"});
  EXPECT_EQ(SystemData.LastSaveSlot, 37);
  EXPECT_EQ(Seen(kSaveMarkerPart).x, 20 + 390 - 10);  // still on slot 7
  EXPECT_EQ(Seen(kSaveMarkerPart).y, 86 + 88 * 2 + 4);
  EXPECT_FALSE(Seen(kSaveThumbFirst + 2).used);
  EXPECT_FALSE(fs::exists(folder / "save033.sav"));
}

TEST_F(SaveLoadScreenTest, SavingOnTheRingPagesDoesNothing) {
  h->Click(kFirstPass, 740, 10);  // the Auto tab
  h->Click(kFirstPass + 1, 30, 100);
  h->Press(kFirstPass + 2, ActionCancel);
  EXPECT_EQ(RunSaveLoadScreen(0, 1), -1);
  EXPECT_FALSE(fs::exists(folder / "save801.sav"));
  EXPECT_TRUE(h->asked.empty());
}

TEST_F(SaveLoadScreenTest, LoadingFromTheTitle) {
  SaveFile(801, 81);
  SystemData.LastSaveSlot = -1;
  VmState.Locals[0] = 0;
  Snap(kFirstPass);
  h->Click(kFirstPass, 740, 10);   // the Auto page
  h->Press(kFirstPass + 1, ActionDown);  // slot 0
  h->Press(kFirstPass + 2, ActionDecide);
  EXPECT_EQ(RunSaveLoadScreen(1, 0), 0);
  EXPECT_EQ(VmState.Locals[0], 81);
  EXPECT_FALSE(Seen(kSaveButtonFirst).used);  // no switch button from the title
  EXPECT_TRUE(h->Released(kSaveSheetSlot));
  EXPECT_TRUE(h->Released(kSaveThumbSheetSlot));
  ASSERT_FALSE(h->pictures.empty());
  EXPECT_EQ(h->pictures[0], std::make_pair(kSaveSheetSlot, kSaveSheetLoadMode));
}

TEST_F(SaveLoadScreenTest, AFailedLoadGoesBackAndAnEmptySlotDoesNothing) {
  SaveFile(1, 1);
  fs::remove(folder / "save001.dat");
  SystemData.LastSaveSlot = 0;
  h->Press(kFirstPass, ActionDown);       // the back button
  h->Press(kFirstPass + 1, ActionDown);   // slot 0: a save without its companion
  h->Press(kFirstPass + 2, ActionDown);   // slot 1: empty
  h->Press(kFirstPass + 3, ActionDecide);
  h->Press(kFirstPass + 4, ActionUp);
  h->Press(kFirstPass + 5, ActionDecide);
  VmState.Locals[0] = 7;
  EXPECT_EQ(RunSaveLoadScreen(1, 1), -1);
  EXPECT_EQ(VmState.Locals[0], 7);
  EXPECT_EQ(h->frame, kFirstPass + 5 + 30);  // left after the failed load, with the fade-out
}

TEST_F(SaveLoadScreenTest, KeyboardMoves) {
  struct Case {
    const char* name;
    std::vector<uint8_t> keys;
    int32_t page;
    int32_t slot;    // highlighted frame, -1 none
    int32_t button;  // highlighted bottom button, -1 none
  };
  const Case cases[] = {
      {"up from none to the back button", {ActionUp}, 0, -1, 15},
      {"down from none to the back button, from a button to slot 0", {ActionDown, ActionDown}, 0, 0, -1},
      {"down from slot 9 to the back button", {ActionUp, ActionUp, ActionDown}, 0, -1, 15},
      {"right from none", {ActionRight}, 0, 0, -1},
      {"right column", {ActionRight, ActionRight}, 0, 5, -1},
      {"on to the next page", {ActionRight, ActionRight, ActionRight}, 1, 0, -1},
      {"left from the left column of page 0 stays on page 0", {ActionLeft, ActionLeft}, 0, 5, -1},
      {"buttons wrap", {ActionUp, ActionRight}, 0, -1, 12},
      {"from a button up to slot 9", {ActionUp, ActionUp}, 0, 9, -1},
      {"page down", {ActionPageDown, ActionPageDown}, 2, -1, -1},
      {"page up at page 0", {ActionPageUp}, 0, -1, -1},
  };
  for (const Case& c : cases) {
    SystemData.LastSaveSlot = -1;
    h = std::make_unique<test::ScreenHarness>();
    SetScriptHost(h.get());
    SetScreenHost(h.get());
    SetScreenServices(h.get());
    SetConfirmHost(h.get());
    uint32_t f = kFirstPass;
    for (uint8_t k : c.keys) h->Press(f++, k);
    Snap(f);
    h->Press(f, ActionCancel);
    EXPECT_EQ(RunSaveLoadScreen(0, 1), -1) << c.name;
    for (int t = 0; t < 12; ++t) EXPECT_EQ(Seen(kSaveTabFirst + t).srcY, t == c.page ? 636 : 672) << c.name;
    for (int s = 0; s < 10; ++s) EXPECT_EQ(Seen(kSaveFrameFirst + s).srcX, s == c.slot ? 0 : 370) << c.name << s;
    for (int k = 0; k < 4; ++k)
      EXPECT_EQ(Seen(kSaveButtonFirst + k).srcY, 12 + k == c.button ? 796 : 856) << c.name << k;
  }
}

TEST_F(SaveLoadScreenTest, TheInGameEntryRestoresTheSceneOrHandsItOn) {
  SetPart(kMessageBoxPart, 10, 10, 0, 0, 9, 0, 0);
  SetPart(kMessageGlyphPoolFirst, 10, 10, 0, 0, 9, 0, 0);
  VmState.MessageGlyphCount = 1;
  SystemBarState.Visible = 1;
  VmState.SeALoop = 1;
  VmState.SeANo = 12;
  SystemData.SeOn = 1;
  h->on_frame = [](uint32_t f) {
    if (f == kFirstPass) {
      EXPECT_EQ(SystemBarState.Visible, 0);
      EXPECT_FALSE(PartsTable[kMessageBoxPart].used);
    }
  };
  h->Press(kFirstPass, ActionCancel);
  EXPECT_EQ(OpenSaveLoadScreen(0), -1);
  EXPECT_TRUE(PartsTable[kMessageBoxPart].used);
  EXPECT_TRUE(PartsTable[kMessageGlyphPoolFirst].used);
  EXPECT_EQ(VmState.MessageGlyphCount, 1);
  EXPECT_EQ(SystemBarState.Visible, 1);
  EXPECT_EQ(h->Count(2, 12), 1u);  // the looping effect comes back
  EXPECT_EQ(TitleReturnRequest, 0);

  // Back to the title, confirmed: the title return is raised and the scene is left to it.
  h = std::make_unique<test::ScreenHarness>();
  SetScriptHost(h.get());
  SetScreenHost(h.get());
  SetScreenServices(h.get());
  SetConfirmHost(h.get());
  SystemData.Confirm[6] = 0;
  h->Click(kFirstPass, 32 + 184 + 5, 550);
  EXPECT_EQ(OpenSaveLoadScreen(1), -2);
  EXPECT_EQ(TitleReturnRequest, 1);
  TitleReturnRequest = 0;
}

// Every way out of the in-game entry settles the parts snapshot it took: after any number of
// loads, title returns and quits, going back from the screen still gives the scene back.
TEST_F(SaveLoadScreenTest, EveryWayOutSettlesThePartsSnapshot) {
  SaveFile(1, 11);
  std::fill(std::begin(SystemData.Confirm), std::end(SystemData.Confirm), uint8_t{0});
  struct Way {
    const char* name;
    int32_t load;  // the entry's mode
    std::function<void(test::ScreenHarness&)> input;
    int32_t result;
  };
  auto load_slot_0 = [](test::ScreenHarness& s) { s.Click(kFirstPass, 30, 86 + 10); };
  const Way ways[] = {
      {"load 1", 1, load_slot_0, 0},
      {"load 2", 1, load_slot_0, 0},
      {"load 3", 1, load_slot_0, 0},
      {"load 4", 1, load_slot_0, 0},
      {"load 5", 1, load_slot_0, 0},
      {"title return", 0, [](test::ScreenHarness& s) { s.Click(kFirstPass, 32 + 184 + 5, 550); }, -2},
      {"quit", 0, [](test::ScreenHarness& s) { s.Click(kFirstPass, 32 + 2 * 184 + 5, 550); }, -3},
      {"back", 1, [](test::ScreenHarness& s) { s.Press(kFirstPass, ActionCancel); }, -1},
  };
  for (const Way& w : ways) {
    h = std::make_unique<test::ScreenHarness>();
    SetScriptHost(h.get());
    SetScreenHost(h.get());
    SetScreenServices(h.get());
    SetConfirmHost(h.get());
    SystemData.LastSaveSlot = 0;
    w.input(*h);
    EXPECT_EQ(OpenSaveLoadScreen(w.load), w.result) << w.name;
    EXPECT_EQ(PartsSnapshotDepth(), 0u) << w.name;
    TitleReturnRequest = 0;
  }
  // The scene as a load's rebuild left it; the save screen opened and left gives it back.
  h = std::make_unique<test::ScreenHarness>();
  SetScriptHost(h.get());
  SetScreenHost(h.get());
  SetScreenServices(h.get());
  SetConfirmHost(h.get());
  SetPart(kMessageBoxPart, 10, 10, 0, 0, 9, 0, 0);
  SetPart(kNamePlatePart, 10, 10, 0, 0, 9, 0, 0);
  h->Press(kFirstPass, ActionCancel);
  EXPECT_EQ(OpenSaveLoadScreen(0), -1);
  EXPECT_TRUE(PartsTable[kMessageBoxPart].used);
  EXPECT_TRUE(PartsTable[kNamePlatePart].used);
  EXPECT_EQ(PartsSnapshotDepth(), 0u);
}

TEST_F(SaveLoadScreenTest, QuickSaveAndQuickLoad) {
  SystemData.SeOn = 1;
  SystemData.QuickSaveIndex = 0;
  SystemData.Confirm[2] = 1;  // ask before quick saves
  SystemData.Confirm[3] = 0;
  h->box_answers = {kBoxResultCancel, kBoxResultOk};
  VmState.Locals[0] = 9;
  EXPECT_EQ(QuickSave(), -1);
  EXPECT_FALSE(fs::exists(folder / "save901.sav"));
  EXPECT_EQ(QuickSave(), 0);
  EXPECT_EQ(h->Count(kScreenSeChannel, 10001), 1u);
  JoinWriters();
  EXPECT_EQ(SystemData.QuickSaveIndex, 1);
  VmState.Locals[0] = 0;
  EXPECT_EQ(QuickLoad(), 1);
  EXPECT_EQ(VmState.Locals[0], 9);
  // A quick save that cannot be loaded is no load.
  fs::remove(folder / "save901.dat");
  VmState.Locals[0] = 5;
  EXPECT_EQ(QuickLoad(), 0);
  EXPECT_EQ(VmState.Locals[0], 5);
  SystemData.QuickSaveIndex = 5;  // newest 905: none
  EXPECT_EQ(QuickLoad(), 0);
}

// The quick save's thumbnail is the scene, not the question box drawn over it.
TEST_F(SaveLoadScreenTest, AQuickSavesThumbnailIsTheSceneBeforeTheQuestion) {
  test::RecordingD3D d3d;
  ASSERT_EQ(d3d.result, 0);
  CVisualSlots slots;
  CVisualSlots::SetCurrent(&slots);
  auto paint = [&](uint32_t xrgb) {
    for (size_t i = 0; i + 4 <= d3d.device->BackBuffer.size(); i += 4) std::memcpy(&d3d.device->BackBuffer[i], &xrgb, 4);
  };
  paint(0x00336699u);                         // the scene
  h->on_ask = [&] { paint(0x00FFFFFFu); };    // the question box
  SystemData.QuickSaveIndex = 0;
  SystemData.Confirm[2] = 1;
  EXPECT_EQ(QuickSave(), 0);
  JoinWriters();
  ASSERT_EQ(h->asked.size(), 1u);
  SaveSlotRecord r{};
  ASSERT_EQ(ReadWholeFile(GetSaveFilePath(901), &r, sizeof r), 0);
  for (uint32_t i = 0; i < kThumbnailBytes; i += 4) {
    ASSERT_EQ(r.Thumbnail[i], 0x99) << i;
    ASSERT_EQ(r.Thumbnail[i + 1], 0x66) << i;
    ASSERT_EQ(r.Thumbnail[i + 2], 0x33) << i;
  }
  CVisualSlots::SetCurrent(nullptr);
}

}  // namespace
}  // namespace velmora
