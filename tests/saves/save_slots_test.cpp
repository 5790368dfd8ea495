// The save slot files on a temporary save folder with a fake clock and local time, a known
// back-buffer pattern and the background writers joined before anything is read back: the rings,
// play time, the round trip of state, snapshots and backlog, the steps of a load, damaged and short
// files, and saves killed part-way in a child process. The folder holds no script files, so the
// replay of a whole load from a snapshot fails and puts the loaded state back, and the title return
// its script load raised stands.
#include "saves/save_slots.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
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
#include "savedata/config.h"
#include "savedata/system_data.h"
#include "script/vm_state.h"
#include "story/history.h"
#include "story/scene_list.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

using Bytes = std::vector<uint8_t>;

Bytes ReadBytes(const fs::path& path) {
  std::ifstream f(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

void JoinWriters() {
  for (CAsyncFile& w : SaveWriterPool) w.Join();
}

// The story's stores a save writes and a load reads back, emptied: the backlog with its record
// under construction and its open choice, and the title return a failed replay raises.
void ClearStory() {
  TheHistory.Clear();
  TheHistory.PendingChoice = HistoryRecord{};
  PendingHistoryRecord = HistoryRecord{};
  TitleReturnRequest = 0;
}

// A message line of the backlog: its text, and the snapshot and statement it is reached again
// from.
HistoryRecord Line(std::u16string_view text, int16_t scene = -1, uint16_t script = 0, uint32_t position = 0) {
  HistoryRecord r{};
  r.Kind = kHistoryMessage;
  CopyTruncated(r.Text, kHistoryTextUnits, text);
  r.SceneIndex = scene;
  r.ScriptNo = script;
  r.Position = position;
  r.Width = kHistoryCanvasWidth;
  r.Height = 46;
  return r;
}

// Puts the line at the end of the backlog's canvas, as play adds it.
void AddLine(HistoryRecord r) {
  r.Y = static_cast<int32_t>(TheHistory.CanvasHeight);
  TheHistory.CanvasHeight += static_cast<uint32_t>(r.Height);
  TheHistory.Records.push_back(r);
}

std::vector<std::u16string> BacklogTexts() {
  std::vector<std::u16string> texts;
  for (const HistoryRecord& r : TheHistory.Records) texts.emplace_back(r.Text, BoundedLength(r.Text, kHistoryTextUnits));
  return texts;
}

std::u16string Numbered(const char16_t* text, int32_t n) { return text + Utf8ToUtf16(std::to_string(n)); }

class SaveSlotsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetRegistryStore(std::make_shared<CMemoryRegistryStore>());
    SetProgramFolder(Utf8ToUtf16(dir.str()));
    ReadDirectorySettings();
    folder = dir.path() / "SaveData";
    clock = std::make_shared<FakeClock>(5000);
    CTimer::SetClock(clock);
    std::memset(&VmState, 0, sizeof VmState);
    PlayTimeBase = 5000;
    SetSystemDataDefaults(SystemData);
    TheSceneList.Clear();
    ClearStory();
    CVisualSlots::SetCurrent(&slots);
    SaveSlotHooks hooks;
    hooks.LocalTime = [](uint16_t t[6]) {
      const uint16_t now[6] = {2026, 12, 15, 23, 5, 42};
      std::memcpy(t, now, sizeof now);
    };
    SetSaveSlotHooks(hooks);
  }
  void TearDown() override {
    JoinWriters();
    SetSaveSlotHooks({});
    SetSaveCommitHookForTests(nullptr);
    CAsyncFile::SetHookForTests(nullptr);
    CVisualSlots::SetCurrent(nullptr);
    CTimer::SetClock(nullptr);
    TheSceneList.Clear();
    ClearStory();
    SetRegistryStore(nullptr);
  }

  SaveSlotRecord ReadRecord(int32_t number) {
    SaveSlotRecord r{};
    EXPECT_EQ(ReadWholeFile(GetSaveFilePath(number), &r, sizeof r), 0) << number;
    return r;
  }
  fs::path File(const char* name) const { return folder / name; }

  test::TempDir dir;
  fs::path folder;
  std::shared_ptr<FakeClock> clock;
  CVisualSlots slots;
  test::LogCapture log;
};

TEST_F(SaveSlotsTest, PathsOfSlotsAndCompanions) {
  EXPECT_EQ(GetSaveFilePath(7), Utf8ToUtf16((folder / "save007.sav").string()));
  EXPECT_EQ(GetSaveFilePath(901), Utf8ToUtf16((folder / "save901.sav").string()));
  EXPECT_TRUE(fs::is_directory(folder));
  EXPECT_EQ(CompanionPath(u"a.b/save001.sav"), u"a.b/save001.dat");
  EXPECT_EQ(CompanionPath(u"a.b/save001"), u"a.b/save001.dat");
  EXPECT_EQ(CompanionPath(u"x\\y.z\\s"), u"x\\y.z\\s.dat");
}

TEST_F(SaveSlotsTest, QuickRingWritesAndLoadsTheNewest) {
  SystemData.QuickSaveIndex = 0;
  EXPECT_EQ(NewestQuickSave(), 910);
  VmState.Locals[0] = 11;
  ASSERT_EQ(QuickSaveRing(), 0);
  JoinWriters();
  EXPECT_TRUE(fs::exists(File("save901.sav")));
  EXPECT_TRUE(fs::exists(File("save901.dat")));
  EXPECT_EQ(SystemData.QuickSaveIndex, 1);
  EXPECT_EQ(NewestQuickSave(), 901);
  VmState.Locals[0] = 0;
  ASSERT_EQ(LoadGame(GetSaveFilePath(NewestQuickSave())), 0);
  EXPECT_EQ(VmState.Locals[0], 11);
  EXPECT_EQ(SystemData.LastSaveSlot, -1);  // the rings leave the hand-saved slot alone
}

TEST_F(SaveSlotsTest, EleventhAutoSaveOverwritesTheFirstWithTheScreenThumbnail) {
  test::RecordingD3D d3d;
  ASSERT_EQ(d3d.result, 0);
  for (size_t i = 0; i + 4 <= d3d.device->BackBuffer.size(); i += 4) {
    const uint32_t v = 0x00336699u;
    std::memcpy(&d3d.device->BackBuffer[i], &v, 4);
  }
  SystemData.AutoSaveIndex = 0;
  for (int32_t i = 1; i <= 11; ++i) {
    VmState.Locals[0] = i;
    ASSERT_EQ(AutoSave(), 0) << i;
    JoinWriters();
  }
  EXPECT_EQ(SystemData.AutoSaveIndex, 1);
  EXPECT_EQ(ReadRecord(801).State.Locals[0], 11);
  EXPECT_EQ(ReadRecord(802).State.Locals[0], 2);
  EXPECT_EQ(ReadRecord(810).State.Locals[0], 10);
  const SaveSlotRecord r = ReadRecord(801);
  for (uint32_t i = 0; i < kThumbnailBytes; i += 4) {
    ASSERT_EQ(r.Thumbnail[i], 0x99);
    ASSERT_EQ(r.Thumbnail[i + 1], 0x66);
    ASSERT_EQ(r.Thumbnail[i + 2], 0x33);
    ASSERT_EQ(r.Thumbnail[i + 3], 0xFF);
  }
  d3d.d3d->Release();
}

// A failure injected at each step of writing a save: a failure before the slot file is in place
// is the caller's, the slot keeps the previous save and nothing of the new one is left; after it,
// the new save stands.
TEST_F(SaveSlotsTest, AFailureAtAnyWriteStepIsReportedAndLeavesThePreviousSave) {
  struct Case {
    const char* name;
    int fault;
    const char* file;  // the path the faulty step concerns
    int32_t result;
    int32_t loaded;  // Locals[0] of the slot afterwards
  };
  const Case cases[] = {
      {"slot file created", kFaultCreate, "save001.sav.tmp", 2, 1},
      {"slot file written", kFaultWrite, "save001.sav.tmp", 3, 1},
      {"slot file flushed", kFaultSync, "save001.sav.tmp", 3, 1},
      {"companion created", kFaultCreate, "save001.dat.new.tmp", 3, 1},
      {"companion written", kFaultWrite, "save001.dat.new.tmp", 3, 1},
      {"companion flushed", kFaultSync, "save001.dat.new.tmp", 3, 1},
      {"companion renamed to its own name", kFaultRename, "save001.dat.new", 3, 1},
      {"slot file renamed", kFaultRename, "save001.sav", 3, 1},
      {"companion renamed last", kFaultRename, "save001.dat", 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(folder);
    fs::create_directories(folder);
    VmState.Locals[0] = 1;
    ASSERT_EQ(SaveGame(GetSaveFilePath(1)), 0);
    SetFileFaultHookForTests([&c](int fault, const std::string& path) {
      return fault == c.fault && fs::path(path).filename() == c.file;
    });
    VmState.Locals[0] = 2;
    log.Clear();
    EXPECT_EQ(SaveGame(GetSaveFilePath(1)), c.result);
    SetFileFaultHookForTests(nullptr);
    EXPECT_EQ(log.Contains(u"セーブに失敗しました"), c.result != 0);
    std::set<std::string> left;
    for (const auto& e : fs::directory_iterator(folder)) left.insert(e.path().filename().string());
    const std::set<std::string> expected =
        c.result == 0 ? std::set<std::string>{"save001.sav", "save001.dat", "save001.dat.new"}
                      : std::set<std::string>{"save001.sav", "save001.dat"};
    EXPECT_EQ(left, expected);
    VmState.Locals[0] = 99;
    ASSERT_EQ(LoadGame(GetSaveFilePath(1)), 0);
    EXPECT_EQ(VmState.Locals[0], c.loaded);
  }
}

// A ring save that fails leaves its ring on the position that still holds the save before it.
TEST_F(SaveSlotsTest, AFailedRingSaveLeavesItsRing) {
  struct Case {
    const char* name;
    std::function<int32_t()> save;
    uint8_t* index;
    const char* file;
    int fault;
    int32_t result;
  };
  const Case cases[] = {
      {"automatic, slot file", [] { return AutoSave(); }, &SystemData.AutoSaveIndex, "save805.sav.tmp", kFaultCreate, 2},
      {"automatic, companion", [] { return AutoSave(); }, &SystemData.AutoSaveIndex, "save805.dat.new.tmp", kFaultSync,
       3},
      {"quick, companion", [] { return QuickSaveRing(); }, &SystemData.QuickSaveIndex, "save905.dat.new.tmp",
       kFaultWrite, 3},
      {"quick, slot file renamed", [] { return QuickSaveRing(); }, &SystemData.QuickSaveIndex, "save905.sav",
       kFaultRename, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(folder);
    fs::create_directories(folder);
    *c.index = 4;
    SetFileFaultHookForTests([&c](int fault, const std::string& path) {
      return fault == c.fault && fs::path(path).filename() == c.file;
    });
    log.Clear();
    EXPECT_EQ(c.save(), c.result);
    SetFileFaultHookForTests(nullptr);
    EXPECT_EQ(*c.index, 4);
    EXPECT_TRUE(log.Contains(u"the ring stays at 4"));
    EXPECT_FALSE(fs::exists(folder / std::string(c.file).substr(0, 11)));
    EXPECT_EQ(c.save(), 0);  // the next save takes the same position
    EXPECT_EQ(*c.index, 5);
  }
}

TEST(RingStampsTest, TheNewestRingSaveIsTheLatestDateThenTheLastOfItsSecond) {
  using Stamp = std::pair<int32_t, std::pair<uint16_t, uint32_t>>;  // position, (second, generation)
  struct Case {
    const char* name;
    std::vector<Stamp> slots;  // all on 2026-12-15 at 23:05 unless the second says otherwise
    int32_t newest;
  } cases[] = {
      {"an empty ring", {}, -1},
      {"one save", {{4, {10, 1}}}, 4},
      {"saves a second apart", {{0, {10, 1}}, {1, {11, 1}}}, 1},
      {"a later lap over the first places",
       {{0, {30, 2}}, {1, {31, 2}}, {2, {32, 2}}, {3, {13, 1}}, {4, {14, 1}}, {5, {15, 1}}, {6, {16, 1}}, {7, {17, 1}},
        {8, {18, 1}}, {9, {19, 1}}},
       2},
      {"the date before the generation", {{2, {10, 9}}, {5, {11, 1}}}, 5},
      {"two saves in one second", {{0, {10, 1}}, {1, {10, 1}}, {2, {5, 1}}}, 1},
      {"one second across the ring's end", {{8, {20, 1}}, {9, {20, 1}}, {0, {20, 2}}, {1, {3, 2}}}, 0},
      {"two runs in one second: the higher generation", {{0, {20, 1}}, {5, {20, 4}}}, 5},
      {"the whole ring in one second, a lap under way",
       {{0, {20, 3}}, {1, {20, 3}}, {2, {20, 3}}, {3, {20, 2}}, {4, {20, 2}}, {5, {20, 2}}, {6, {20, 2}}, {7, {20, 2}},
        {8, {20, 2}}, {9, {20, 2}}},
       2},
      {"the whole ring in one second, one lap",
       {{0, {20, 1}}, {1, {20, 1}}, {2, {20, 1}}, {3, {20, 1}}, {4, {20, 1}}, {5, {20, 1}}, {6, {20, 1}}, {7, {20, 1}},
        {8, {20, 1}}, {9, {20, 1}}},
       9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RingSlotStamp ring[kRingSize];
    for (const Stamp& slot : c.slots) {
      RingSlotStamp& r = ring[slot.first];
      r.Present = true;
      const uint16_t time[6] = {2026, 12, 15, 23, 5, slot.second.first};
      std::memcpy(r.Time, time, sizeof time);
      r.Generation = slot.second.second;
    }
    EXPECT_EQ(NewestRingPosition(ring), c.newest);
  }
  // Every field of the date counts before the next: a new year beats the last second of the old.
  RingSlotStamp ring[kRingSize];
  const uint16_t old_year[6] = {2026, 12, 31, 23, 59, 59};
  const uint16_t new_year[6] = {2027, 1, 1, 0, 0, 0};
  ring[7].Present = ring[3].Present = true;
  std::memcpy(ring[7].Time, old_year, sizeof old_year);
  std::memcpy(ring[3].Time, new_year, sizeof new_year);
  EXPECT_EQ(NewestRingPosition(ring), 3);
}

// A play left automatic saves 801 and 802 and the quick save 901; then save000.sav is damaged (or
// gone). The rings go on after their newest saves on disk, so the next saves take 803 and 902 and
// every earlier ring save stays as it was.
TEST_F(SaveSlotsTest, ADamagedSystemDataFileCostsNoRingSave) {
  uint16_t second = 0;
  SaveSlotHooks hooks = GetSaveSlotHooks();
  hooks.LocalTime = [&second](uint16_t t[6]) {
    const uint16_t now[6] = {2026, 12, 16, 21, 40, second++};
    std::memcpy(t, now, sizeof now);
  };
  SetSaveSlotHooks(hooks);
  SystemDataBlock sound;
  SetSystemDataDefaults(sound);
  sound.AutoSaveIndex = 1;  // an older file: what it says would put the next save over 802
  Bytes sound_bytes(reinterpret_cast<const uint8_t*>(&sound), reinterpret_cast<const uint8_t*>(&sound) + sizeof sound);
  Bytes long_file = sound_bytes;
  long_file.resize(kSystemDataSize + 100, 0x5A);
  Bytes garbage(kSystemDataSize);
  uint32_t seed = 40;
  for (uint8_t& b : garbage) b = static_cast<uint8_t>((seed = seed * 1664525u + 1013904223u) >> 24);
  struct Case {
    const char* name;
    bool present;
    Bytes file;
  } cases[] = {
      {"empty", true, {}},
      {"cut short", true, Bytes(sound_bytes.begin(), sound_bytes.begin() + 4000)},
      {"too long", true, long_file},
      {"garbage", true, garbage},
      {"0xFF bytes", true, Bytes(kSystemDataSize, 0xFF)},
      {"missing", false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(folder);
    fs::create_directories(folder);
    SetSystemDataDefaults(SystemData);
    for (int32_t i = 1; i <= 3; ++i) {
      VmState.Locals[0] = i;
      ASSERT_EQ(i < 3 ? AutoSave() : QuickSaveRing(), 0);
    }
    JoinWriters();
    std::map<std::string, Bytes> before;
    for (const char* name : {"save801.sav", "save801.dat", "save802.sav", "save802.dat", "save901.sav", "save901.dat"})
      before[name] = ReadBytes(File(name));
    if (c.present) {
      std::ofstream(File("save000.sav"), std::ios::binary)
          .write(reinterpret_cast<const char*>(c.file.data()), static_cast<std::streamsize>(c.file.size()));
    }
    log.Clear();
    EXPECT_EQ(InitSystemData(GetSaveFilePath(0)), c.present ? SystemDataFile::kDamaged : SystemDataFile::kMissing);
    RingPositionsFromDisk();
    EXPECT_EQ(SystemData.AutoSaveIndex, 2);
    EXPECT_EQ(SystemData.QuickSaveIndex, 1);
    EXPECT_EQ(NewestQuickSave(), 901);
    VmState.Locals[0] = 4;
    ASSERT_EQ(AutoSave(), 0);
    VmState.Locals[0] = 5;
    ASSERT_EQ(QuickSaveRing(), 0);
    JoinWriters();
    for (const auto& [name, bytes] : before) EXPECT_EQ(ReadBytes(File(name.c_str())), bytes) << name;
    EXPECT_EQ(ReadRecord(803).State.Locals[0], 4);
    EXPECT_EQ(ReadRecord(902).State.Locals[0], 5);
    EXPECT_EQ(fs::exists(File("save000.sav.bad")), c.present);
    if (c.present) {
      EXPECT_EQ(ReadBytes(File("save000.sav.bad")), c.file);
    }
    EXPECT_EQ(log.Contains(u"InitSystemData >> " + GetSaveFilePath(0)), c.present) << log.Dump();
  }
}

// Only whole slot files count: a slot file cut short is no save to keep, and the first place of an
// empty ring is the first file.
TEST_F(SaveSlotsTest, RingPositionsFromDiskCountWholeSlotFilesOnly) {
  SystemData.AutoSaveIndex = 7;
  SystemData.QuickSaveIndex = 7;
  RingPositionsFromDisk();
  EXPECT_EQ(SystemData.AutoSaveIndex, 0);
  EXPECT_EQ(SystemData.QuickSaveIndex, 0);
  SystemData.AutoSaveIndex = 4;
  ASSERT_EQ(AutoSave(), 0);
  JoinWriters();
  Bytes cut = ReadBytes(File("save805.sav"));
  cut.resize(kSaveSlotRecordSize - 1);
  std::ofstream(File("save806.sav"), std::ios::binary)
      .write(reinterpret_cast<const char*>(cut.data()), static_cast<std::streamsize>(cut.size()));
  RingPositionsFromDisk();
  EXPECT_EQ(SystemData.AutoSaveIndex, 5);
  EXPECT_EQ(SystemData.QuickSaveIndex, 0);
}

TEST_F(SaveSlotsTest, PlayTimeIsAccountedAndCapped) {
  struct Case {
    const char* name;
    uint32_t base, now, before, expect;
  };
  const Case cases[] = {
      {"one minute", 5000, 65000, 1000, 61000},
      {"across the clock's wrap", 0xFFFFF000u, 0x1000u, 0, 0x2000u},
      {"a hundred hours", 0, 360000000u, 0, kPlayTimeCap},
      {"already at the cap", 0, 1000, kPlayTimeCap, kPlayTimeCap},
  };
  for (const Case& c : cases) {
    PlayTimeBase = c.base;
    clock->Set(c.now);
    VmState.PlayTime = c.before;
    ASSERT_EQ(SaveGame(GetSaveFilePath(1)), 0) << c.name;
    EXPECT_EQ(VmState.PlayTime, c.expect) << c.name;
    EXPECT_EQ(PlayTimeBase.load(), c.now) << c.name;
    JoinWriters();
    EXPECT_EQ(ReadRecord(1).State.PlayTime, c.expect) << c.name;
  }
  // A loaded play time above the cap is held to it; the base restarts at the load.
  SaveSlotRecord r = ReadRecord(1);
  r.State.PlayTime = 0xFFFFFFF0u;
  std::ofstream(File("save001.sav"), std::ios::binary).write(reinterpret_cast<const char*>(&r), sizeof r);
  clock->Set(777);
  ASSERT_EQ(LoadGame(GetSaveFilePath(1)), 0);
  EXPECT_EQ(VmState.PlayTime, kPlayTimeCap);
  EXPECT_EQ(PlayTimeBase.load(), 777u);
}

TEST_F(SaveSlotsTest, RoundTripOfStateSnapshotsAndPlace) {
  for (uint16_t n = 0; n < 3; ++n) {
    VmStateBlock s{};
    s.ScriptNo = static_cast<uint16_t>(100 + n);
    s.Locals[5] = n * 1000 + 7;
    TheSceneList.Push(s);
  }
  // The last line describes the place: its caption, snapshot and statement.
  AddLine(Line(u"earlier", 1, 11, 0x120));
  AddLine(Line(std::u16string(80, u'字'), 2, 12, 0x345));
  const uint32_t canvas = TheHistory.CanvasHeight;
  VmState.ScriptNo = 12;
  VmState.Locals[3] = -5;
  ASSERT_EQ(SaveGame(GetSaveFilePath(42)), 0);
  JoinWriters();
  const SaveSlotRecord r = ReadRecord(42);
  const uint16_t when[6] = {2026, 12, 15, 23, 5, 42};
  EXPECT_EQ(std::memcmp(r.Time, when, sizeof when), 0);
  EXPECT_EQ(BoundedLength(r.Text, kSaveTextUnits), 63u);  // the first 63 and a zero
  EXPECT_EQ(r.Text[62], u'字');
  EXPECT_EQ(r.SceneIndex, 2);
  EXPECT_EQ(r.ScriptNo, 12);
  EXPECT_EQ(r.Position, 0x345u);
  EXPECT_EQ(SlotGeneration(r), 1u);  // the slot's first save
  EXPECT_EQ(r.Thumbnail[3], 0);  // no thumbnail visual: black and transparent
  EXPECT_EQ(fs::file_size(File("save042.sav")), kSaveSlotRecordSize);

  const VmStateBlock saved = VmState;
  auto expect_loaded_stores = [&] {
    ASSERT_EQ(TheSceneList.Count(), 3);
    for (int n = 0; n < 3; ++n) {
      EXPECT_EQ(TheSceneList.Entries[static_cast<size_t>(n)].ScriptNo, 100 + n);
      EXPECT_EQ(TheSceneList.Entries[static_cast<size_t>(n)].Locals[5], n * 1000 + 7);
    }
    // The backlog follows the scene list; the save's own line is made anew when play resumes.
    EXPECT_EQ(BacklogTexts(), std::vector<std::u16string>{u"earlier"});
    EXPECT_EQ(TheHistory.CanvasHeight, canvas - 46);
  };
  auto forget = [] {
    std::memset(&VmState, 0, sizeof VmState);
    TheSceneList.Clear();
    ClearStory();
  };
  {
    SCOPED_TRACE("read");
    forget();
    LoadedSave save;
    ASSERT_EQ(ReadSavedGame(GetSaveFilePath(42), &save), 0);
    EXPECT_EQ(std::memcmp(&VmState, &saved, sizeof VmState), 0);
    expect_loaded_stores();
    // The replay goes from snapshot 2 to statement 0x345 of script 12; no skip: no choice was open.
    ASSERT_NE(save.Record, nullptr);
    EXPECT_EQ(save.Scene, 2);
    EXPECT_EQ(save.Record->ScriptNo, 12);
    EXPECT_EQ(save.Record->Position, 0x345u);
    EXPECT_EQ(save.Record->State.AtChoice, 0);
  }
  {
    SCOPED_TRACE("the whole load");
    forget();
    log.Clear();
    ASSERT_EQ(LoadGame(GetSaveFilePath(42)), 0);
    // The replay started from snapshot 2 (script 102) towards the saved statement and, with no
    // script to run, put the loaded state and stores back; the title return of the script load
    // stands.
    EXPECT_TRUE(log.Contains(u"TAK00102.BIN")) << log.Dump();
    EXPECT_TRUE(log.Contains(u"ReplayFromSnapshot >> the replay did not reach script 12, 837")) << log.Dump();
    EXPECT_EQ(std::memcmp(&VmState, &saved, sizeof VmState), 0);
    expect_loaded_stores();
    EXPECT_EQ(TitleReturnRequest.load(), 1);
  }
}

// The loaded state's choice flag, not the live one, decides whether the backlog keeps the save's
// own line and whether the skip to the choice runs, from the statement's start.
TEST_F(SaveSlotsTest, TheLoadedStatesOwnChoiceFlagDecides) {
  struct Case {
    uint8_t saved, live;
    bool at_choice;
  };
  const Case cases[] = {{1, 0, true}, {0, 1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.at_choice ? "saved at a choice" : "saved at a message");
    ClearStory();
    AddLine(Line(u"one"));
    AddLine(Line(u"two"));
    VmState.ScriptNo = 6;
    VmState.AtChoice = c.saved;
    VmState.Pc = 0x900;
    VmState.RestartPc = 0x880;
    ASSERT_EQ(SaveGame(GetSaveFilePath(3)), 0);
    JoinWriters();
    VmState.AtChoice = c.live;
    ClearStory();
    log.Clear();
    LoadedSave save;
    ASSERT_EQ(ReadSavedGame(GetSaveFilePath(3), &save), 0);
    const std::vector<std::u16string> kept = c.at_choice ? std::vector<std::u16string>{u"one", u"two"}
                                                         : std::vector<std::u16string>{u"one"};
    EXPECT_EQ(BacklogTexts(), kept);
    EXPECT_EQ(save.Scene, -1);  // no snapshot: the replay leaves the state as it is
    ReplayToSavedPlace(save);
    // Pc moved back to the statement's start, then the skip loaded the state's script (none here:
    // the skip ends there and the story returns to the title).
    EXPECT_EQ(VmState.Pc, c.at_choice ? 0x880u : 0x900u);
    EXPECT_EQ(log.Contains(u"TAK00006.BIN"), c.at_choice) << log.Dump();
    EXPECT_EQ(TitleReturnRequest.load(), c.at_choice ? 1 : 0);
  }
}

// The file keeps no generator state, so a replay of a loaded save may draw other numbers than
// play did before the save; where it ends at the saved place, the saved locals stand. A replay
// that ends elsewhere keeps its own (the saved ones belong to another statement).
TEST_F(SaveSlotsTest, AfterALoadTheSavedLocalsStandAtTheSavedPlace) {
  struct Case {
    const char* name;
    uint16_t replay_ends_in;
    uint32_t replay_ends_at;
    bool at_choice;
    int32_t expected;
  };
  const Case cases[] = {
      {"replay ends at the saved place", 4, 0x880, false, 41},
      {"skip to the saved choice", 4, 0x880, true, 41},
      {"replay ends elsewhere", 4, 0x700, false, 99},
      {"replay ends at the saved offset of another script", 5, 0x880, false, 99},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::memset(&VmState, 0, sizeof VmState);
    VmState.ScriptNo = 4;
    VmState.RestartPc = 0x880;
    VmState.Pc = 0x884;
    VmState.AtChoice = c.at_choice ? 1 : 0;
    VmState.Locals[1] = 41;
    ASSERT_EQ(SaveGame(GetSaveFilePath(5)), 0);
    JoinWriters();
    LoadedSave save;
    ASSERT_EQ(ReadSavedGame(GetSaveFilePath(5), &save), 0);
    // The replay draws other numbers; the skip (when the save was at a choice) ends at the menu.
    VmState.Locals[1] = 99;
    VmState.ScriptNo = c.replay_ends_in;
    VmState.RestartPc = c.at_choice ? 0x700 : c.replay_ends_at;
    if (c.at_choice) {
      VmState.Pc = VmState.RestartPc;
      VmState.RestartPc = 0x880;
    }
    SettleLoadedState(*save.Record);
    EXPECT_EQ(VmState.Locals[1], c.expected);
  }
}

TEST_F(SaveSlotsTest, DamagedAndShortFilesChangeNothing) {
  VmState.Locals[0] = 1;
  ASSERT_EQ(SaveGame(GetSaveFilePath(5)), 0);
  JoinWriters();
  std::vector<char> whole(kSaveSlotRecordSize);
  std::ifstream(File("save005.sav"), std::ios::binary).read(whole.data(), kSaveSlotRecordSize);

  struct Case {
    const char* name;
    std::function<void()> damage;
    int32_t result;
  };
  const Case cases[] = {
      {"slot file missing", [&] { fs::remove(File("save005.sav")); }, 2},
      {"slot file one byte short",
       [&] { std::ofstream(File("save005.sav"), std::ios::binary).write(whole.data(), kSaveSlotRecordSize - 1); }, 3},
      {"slot file empty", [&] { std::ofstream(File("save005.sav"), std::ios::binary); }, 3},
      {"companion missing", [&] { fs::remove(File("save005.dat")); }, 2},
  };
  for (const Case& c : cases) {
    std::ofstream(File("save005.sav"), std::ios::binary).write(whole.data(), kSaveSlotRecordSize);
    ASSERT_EQ(SaveGame(GetSaveFilePath(6)), 0);  // a valid companion to copy back
    JoinWriters();
    fs::copy_file(File("save006.dat"), File("save005.dat"), fs::copy_options::overwrite_existing);
    c.damage();
    VmState.Locals[0] = 99;
    TheSceneList.Clear();
    TheSceneList.Push(VmStateBlock{});
    ClearStory();
    AddLine(Line(u"live"));
    log.Clear();
    EXPECT_EQ(LoadGame(GetSaveFilePath(5)), c.result) << c.name;
    EXPECT_EQ(VmState.Locals[0], 99) << c.name;
    EXPECT_EQ(TheSceneList.Count(), 1) << c.name;
    EXPECT_EQ(BacklogTexts(), std::vector<std::u16string>{u"live"}) << c.name;
    // No replay: it would have gone from the live snapshot 0 the record names and loaded a script.
    EXPECT_FALSE(log.Contains(u"ReplayFromSnapshot")) << c.name;
    EXPECT_FALSE(log.Contains(u"LoadScriptFile")) << c.name;
    EXPECT_EQ(TitleReturnRequest.load(), 0) << c.name;
    LoadedSave save;
    EXPECT_EQ(ReadSavedGame(GetSaveFilePath(5), &save), c.result) << c.name;
    EXPECT_EQ(save.Record, nullptr) << c.name;  // nothing to replay
  }
  SaveSlotRecord r{};
  EXPECT_EQ(ReadWholeFile(GetSaveFilePath(5), &r, sizeof r), 0);
  std::ofstream(File("save005.sav"), std::ios::binary).write(whole.data(), kSaveSlotRecordSize - 1);
  EXPECT_EQ(ReadWholeFile(GetSaveFilePath(5), &r, sizeof r), 2);  // the short file reads as no save
  EXPECT_EQ(ReadWholeFile(u"", &r, sizeof r), 1);
  EXPECT_EQ(SaveGame(u""), 1);
  EXPECT_EQ(LoadGame(u""), 1);
}

TEST_F(SaveSlotsTest, ADamagedCompanionLoadsWithWhatWasReadAndABadSnapshotIndexIsRefused) {
  AddLine(Line(u"the place", 7));  // the save names a snapshot it does not hold
  ASSERT_EQ(SaveGame(GetSaveFilePath(8)), 0);
  JoinWriters();
  // Damaged chunks of this very save: its trailer stays.
  const Bytes whole = ReadBytes(File("save008.dat"));
  const std::string garbage("\x05\x00\x00\x00\xFF\xFF\xFF\x7F garbage", 16);
  Bytes damaged(garbage.begin(), garbage.end());
  damaged.insert(damaged.end(), whole.end() - kCompanionTrailerSize, whole.end());
  std::ofstream(File("save008.dat"), std::ios::binary).write(reinterpret_cast<const char*>(damaged.data()),
                                                            static_cast<std::streamsize>(damaged.size()));
  VmState.Locals[0] = 99;
  LoadedSave save;
  ASSERT_EQ(ReadSavedGame(GetSaveFilePath(8), &save), 0);
  EXPECT_EQ(VmState.Locals[0], 0);
  EXPECT_EQ(TheSceneList.Count(), 0);
  EXPECT_TRUE(TheHistory.Records.empty());
  ASSERT_NE(save.Record, nullptr);
  EXPECT_EQ(save.Record->SceneIndex, 7);
  EXPECT_EQ(save.Scene, -1);
  // A replay from snapshot 7 would have loaded a script and raised the title return.
  ReplayToSavedPlace(save);
  EXPECT_EQ(VmState.Locals[0], 0);
  EXPECT_EQ(TitleReturnRequest.load(), 0);
}

TEST_F(SaveSlotsTest, LoadWaitsForTheCompanionsWriter) {
  ASSERT_EQ(SaveGame(GetSaveFilePath(9)), 0);
  JoinWriters();
  CAsyncFile::SetHookForTests([](CAsyncFile&, int stage) {
    if (stage == 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  });
  VmState.Locals[0] = 21;
  ASSERT_EQ(SaveGame(GetSaveFilePath(9)), 0);
  // The save is still being written: the load waits for it and finds the new one.
  VmState.Locals[0] = 0;
  EXPECT_EQ(LoadGame(GetSaveFilePath(9)), 0);
  EXPECT_EQ(VmState.Locals[0], 21);
}

TEST_F(SaveSlotsTest, ASlotLoadsOnlyWithTheCompanionOfItsGeneration) {
  // Slot 14 is saved twice (the first pair kept aside), slot 15 once; each case builds a pair from
  // those files and expects the load to take it whole or refuse it with nothing changed. Each save
  // has a backlog line of its own before the line of its place.
  auto save = [](int32_t slot, int32_t value) {
    VmState.Locals[0] = value;
    ClearStory();
    AddLine(Line(Numbered(u"backlog ", value)));
    AddLine(Line(u"the place"));
    ASSERT_EQ(SaveGame(GetSaveFilePath(slot)), 0);
    JoinWriters();
  };
  save(14, 1);
  const Bytes slot1 = ReadBytes(File("save014.sav"));
  const Bytes comp1 = ReadBytes(File("save014.dat"));
  save(14, 2);
  const Bytes slot2 = ReadBytes(File("save014.sav"));
  const Bytes comp2 = ReadBytes(File("save014.dat"));
  ASSERT_EQ(ReadRecord(14).State.Locals[0], 2);
  EXPECT_EQ(SlotGeneration(ReadRecord(14)), 2u);
  save(15, 5);
  EXPECT_FALSE(fs::exists(File("save014.dat.new")));
  EXPECT_FALSE(fs::exists(File("save014.sav.tmp")));

  // A save from before generations: no generation in the slot, no trailer on the companion.
  Bytes legacy_slot = slot1;
  std::memset(legacy_slot.data() + offsetof(SaveSlotRecord, GenerationLow), 0, 2);
  std::memset(legacy_slot.data() + offsetof(SaveSlotRecord, GenerationHigh), 0, 2);
  const Bytes legacy_comp(comp1.begin(), comp1.end() - kCompanionTrailerSize);
  Bytes flipped = comp2;
  flipped[flipped.size() - 5] ^= 1;  // the trailer's complement no longer matches
  struct Case {
    const char* name;
    Bytes slot, companion, pending;  // an empty pending: no such file
    int32_t result;
    int32_t loaded;  // Locals[0] afterwards
  };
  const Bytes none;
  const Case cases[] = {
      {"the matching pair", slot2, comp2, none, 0, 2},
      {"the new slot with the old companion", slot2, comp1, none, 2, 99},
      {"the old slot with the new companion", slot1, comp2, none, 2, 99},
      {"another slot's companion", slot2, ReadBytes(File("save015.dat")), none, 2, 99},
      {"the companion still under its own name", slot2, comp1, comp2, 0, 2},
      {"an old companion under the new name", slot1, comp1, comp2, 0, 1},
      {"the companion cut by one byte", slot2, Bytes(comp2.begin(), comp2.end() - 1), none, 2, 99},
      {"a damaged trailer", slot2, flipped, none, 2, 99},
      {"a save from before generations", legacy_slot, legacy_comp, none, 0, 1},
      {"such a slot with a companion that has a trailer", legacy_slot, comp1, none, 2, 99},
  };
  for (const Case& c : cases) {
    test::WriteBytes(File("save014.sav"), c.slot);
    test::WriteBytes(File("save014.dat"), c.companion);
    fs::remove(File("save014.dat.new"));
    if (!c.pending.empty()) test::WriteBytes(File("save014.dat.new"), c.pending);
    VmState.Locals[0] = 99;
    ClearStory();
    AddLine(Line(u"live"));
    EXPECT_EQ(LoadGame(GetSaveFilePath(14)), c.result) << c.name;
    EXPECT_EQ(VmState.Locals[0], c.loaded) << c.name;
    // The backlog of the save taken (the trailer is no chunk), or the live one left.
    EXPECT_EQ(BacklogTexts(), std::vector<std::u16string>{c.result == 0 ? Numbered(u"backlog ", c.loaded) : u"live"})
        << c.name;
  }
}

TEST_F(SaveSlotsTest, EveryFileOfThePlayerReachesTheDeviceBeforeAndAfterItsRename) {
  // Each file is flushed to the device under its temporary name, renamed, and its folder flushed;
  // a save's slot file goes in place only after its companion is whole under its own name.
  std::mutex mutex;
  std::vector<std::string> steps;
  SetReplaceHookForTests([&](int step, const std::string& path) {
    static const char* const kNames[] = {"synced ", "renamed ", "folder of "};
    std::lock_guard<std::mutex> lock(mutex);
    steps.push_back(kNames[step] + fs::path(path).filename().string());
  });
  struct Case {
    const char* name;
    std::function<void()> write;
    std::vector<std::string> steps;
  };
  const std::u16string save_dir = GetSaveDir();
  const Case cases[] = {
      {"config.dat", [&] { ASSERT_EQ(Config::Save(Config{}, GetConfigPath(save_dir)), 0); },
       {"synced config.dat.tmp", "renamed config.dat", "folder of config.dat"}},
      {"save000.sav", [&] { ASSERT_EQ(SaveSystemData(GetSaveFilePath(0)), 0); },
       {"synced save000.sav.tmp", "renamed save000.sav", "folder of save000.sav"}},
      {"a save",
       [&] {
         ASSERT_EQ(SaveGame(GetSaveFilePath(1)), 0);
         JoinWriters();
       },
       {"synced save001.sav.tmp", "synced save001.dat.new.tmp", "renamed save001.dat.new", "folder of save001.dat.new",
        "renamed save001.sav", "folder of save001.sav", "renamed save001.dat", "folder of save001.dat"}},
  };
  for (const Case& c : cases) {
    steps.clear();
    c.write();
    EXPECT_EQ(steps, c.steps) << c.name;
  }
  SetReplaceHookForTests(nullptr);
}

// A child process saves value 2 or 3 over the slot and is killed at the `kill_at`-th step of
// the save: every stage of the save and every flush and rename is a step. Returns whether the save finished before that step.
bool SaveInChildKilledAt(const std::u16string& path, int32_t value, int kill_at, std::function<void()> prepare) {
  const pid_t pid = fork();
  if (pid < 0) {
    ADD_FAILURE() << "fork failed";
    return true;
  }
  if (pid == 0) {
    static std::atomic<int> count{0};
    static int limit = 0;
    limit = kill_at;
    auto step = [] {
      if (++count == limit) kill(getpid(), SIGKILL);
    };
    SetSaveCommitHookForTests([step](int) { step(); });
    SetReplaceHookForTests([step](int, const std::string&) { step(); });
    VmState.Locals[0] = value;
    prepare();
    SaveGame(path);
    JoinWriters();
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status)) {
    EXPECT_EQ(WEXITSTATUS(status), 0);
    return true;
  }
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  return false;
}

TEST_F(SaveSlotsTest, ASaveKilledAtAnyStepLeavesThePreviousOrTheNewSaveWhole) {
  // Saves differ in their state, their snapshots and their backlog, so that a load that
  // mixed two saves shows. A first save (2) is killed at step m, a second (3) over each state
  // that leaves at step n; after each kill the slot loads as the save before it or as the killed
  // save, and a save run to its end over what a kill left loads as itself.
  // The place is reached again from the newest snapshot, so a whole load replays from it (and,
  // without a script, puts the loaded state and stores back).
  const std::u16string path = GetSaveFilePath(12);
  auto prepare = [] {
    const int32_t v = VmState.Locals[0];
    TheSceneList.Clear();
    for (int32_t i = 0; i <= v; ++i) {
      VmStateBlock s{};
      s.ScriptNo = static_cast<uint16_t>(v);
      TheSceneList.Push(s);
    }
    ClearStory();
    AddLine(Line(Numbered(u"backlog ", v), static_cast<int16_t>(v)));
    AddLine(Line(u"the place", static_cast<int16_t>(v), static_cast<uint16_t>(v), 0x40));
  };
  auto save = [&](int32_t value) {
    VmState.Locals[0] = value;
    prepare();
    ASSERT_EQ(SaveGame(path), 0);
    JoinWriters();
  };
  // The value of the save that loads whole; -1 when none does, -2 for a mixture.
  auto loaded = [&]() -> int32_t {
    VmState.Locals[0] = 99;
    TheSceneList.Clear();
    ClearStory();
    if (LoadGame(path) != 0) return VmState.Locals[0] == 99 && TheHistory.Records.empty() ? -1 : -2;
    const int32_t v = VmState.Locals[0];
    if (BacklogTexts() != std::vector<std::u16string>{Numbered(u"backlog ", v)}) return -2;
    if (TheSceneList.Count() != v + 1) return -2;
    for (const VmStateBlock& s : TheSceneList.Entries)
      if (s.ScriptNo != v) return -2;
    return v;
  };
  auto keep = [&](const fs::path& to) {
    fs::remove_all(to);
    fs::create_directories(to);
    for (const auto& e : fs::directory_iterator(folder))
      if (e.path().filename().string().rfind("save012", 0) == 0) fs::copy_file(e.path(), to / e.path().filename());
  };
  auto restore = [&](const fs::path& from) {
    for (const auto& e : fs::directory_iterator(folder))
      if (e.path().filename().string().rfind("save012", 0) == 0) fs::remove(e.path());
    for (const auto& e : fs::directory_iterator(from)) fs::copy_file(e.path(), folder / e.path().filename());
  };
  // The slot's files as names and contents, to tell the states a kill can leave apart.
  auto files_of = [](const fs::path& at) {
    std::map<std::string, Bytes> files;
    for (const auto& e : fs::directory_iterator(at)) files[e.path().filename().string()] = ReadBytes(e.path());
    return files;
  };
  const fs::path after_first = dir.path() / "after-first";
  const fs::path nothing = dir.path() / "nothing";
  fs::create_directories(nothing);
  std::set<std::map<std::string, Bytes>> states_seen;
  int kills = 0;
  bool first_done = false;
  for (int m = 1; !first_done; ++m) {
    restore(nothing);
    save(1);
    first_done = SaveInChildKilledAt(path, 2, m, prepare);
    kills += first_done ? 0 : 1;
    // Loaded first: a load changes no file.
    keep(after_first);
    const int32_t before = loaded();
    if (first_done) EXPECT_EQ(before, 2) << "the save ran to its end";
    else EXPECT_TRUE(before == 1 || before == 2) << "killed at step " << m << ": " << before;
    // A second save over each state the first kill can leave, killed at each of its steps.
    if (!states_seen.insert(files_of(after_first)).second) continue;
    bool second_done = false;
    for (int n = 1; !second_done; ++n) {
      restore(after_first);
      second_done = SaveInChildKilledAt(path, 3, n, prepare);
      kills += second_done ? 0 : 1;
      const int32_t now = loaded();
      if (second_done) EXPECT_EQ(now, 3) << m << " " << n;
      else EXPECT_TRUE(now == before || now == 3) << "killed at steps " << m << ", " << n << ": " << now;
      ASSERT_LT(n, 100) << "the save never ends";
    }
    ASSERT_LT(m, 100) << "the save never ends";
  }
  EXPECT_GE(states_seen.size(), 4u);  // untouched, companion aside, slot in place, whole
  EXPECT_GT(kills, 30);
}

}  // namespace
}  // namespace velmora
