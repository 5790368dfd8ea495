// The save slot files on a temporary save folder with a fake clock and local time, a known
// back-buffer pattern and the background writers joined before anything is read back: the rings,
// play time, the round trip of state, snapshots and backlog chunk, damaged and short files, and
// saves killed part-way in a child process.
#include "saves/save_slots.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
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
#include "savedata/system_data.h"
#include "saves/scene_list.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
constexpr uint32_t kBacklogMark = 0x4B4C4248;  // the fake backlog chunk

void JoinWriters() {
  for (CAsyncFile& w : SaveWriterPool) w.Join();
}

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
    CVisualSlots::SetCurrent(&slots);
    SaveSlotHooks hooks;
    hooks.DescribeSave = [this](SaveDescription* out) { *out = place; };
    hooks.QueueBacklog = [](CAsyncFile& w) { return w.AddData(&kBacklogMark, 4, 0); };
    hooks.LoadBacklog = [this](CFile& f, bool at_choice) {
      uint32_t mark = 0, read = 0;
      f.Read(4, &mark, &read);
      backlog_loads.push_back({mark, at_choice});
      return 0;
    };
    hooks.ReplayFromSnapshot = [this](int16_t scene, uint16_t script, uint32_t pos) {
      replays.push_back({scene, script, pos});
    };
    hooks.SkipAheadToChoice = [this] { skips_at_pc.push_back(VmState.Pc); };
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
    SetRegistryStore(nullptr);
  }

  SaveSlotRecord ReadRecord(int32_t number) {
    SaveSlotRecord r{};
    EXPECT_EQ(ReadWholeFile(GetSaveFilePath(number), &r, sizeof r), 0) << number;
    return r;
  }
  fs::path File(const char* name) const { return folder / name; }

  struct Replay {
    int16_t scene;
    uint16_t script;
    uint32_t position;
  };
  struct BacklogLoad {
    uint32_t mark;
    bool at_choice;
  };

  test::TempDir dir;
  fs::path folder;
  std::shared_ptr<FakeClock> clock;
  CVisualSlots slots;
  SaveDescription place;
  std::vector<Replay> replays;
  std::vector<BacklogLoad> backlog_loads;
  std::vector<uint32_t> skips_at_pc;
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

TEST_F(SaveSlotsTest, AFailedAutoSaveStillAdvancesTheRing) {
  SystemData.AutoSaveIndex = 4;
  fs::create_directories(File("save805.sav.tmp"));  // the temporary file cannot be made
  EXPECT_EQ(AutoSave(), 2);
  EXPECT_EQ(SystemData.AutoSaveIndex, 5);
  EXPECT_FALSE(fs::exists(File("save805.sav")));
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
  place.Text = std::u16string(80, u'字');
  place.SceneIndex = 2;
  place.ScriptNo = 12;
  place.Position = 0x345;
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
  EXPECT_EQ(r.Reserved6C8E, 0);
  EXPECT_EQ(r.Reserved6C92, 0);
  EXPECT_EQ(r.Thumbnail[3], 0);  // no thumbnail visual: black and transparent
  EXPECT_EQ(fs::file_size(File("save042.sav")), kSaveSlotRecordSize);

  const VmStateBlock saved = VmState;
  std::memset(&VmState, 0, sizeof VmState);
  TheSceneList.Clear();
  ASSERT_EQ(LoadGame(GetSaveFilePath(42)), 0);
  EXPECT_EQ(std::memcmp(&VmState, &saved, sizeof VmState), 0);
  ASSERT_EQ(TheSceneList.Count(), 3);
  for (int n = 0; n < 3; ++n) {
    EXPECT_EQ(TheSceneList.Entries[static_cast<size_t>(n)].ScriptNo, 100 + n);
    EXPECT_EQ(TheSceneList.Entries[static_cast<size_t>(n)].Locals[5], n * 1000 + 7);
  }
  ASSERT_EQ(backlog_loads.size(), 1u);
  EXPECT_EQ(backlog_loads[0].mark, kBacklogMark);  // the backlog chunk follows the scene list
  ASSERT_EQ(replays.size(), 1u);
  EXPECT_EQ(replays[0].scene, 2);
  EXPECT_EQ(replays[0].script, 12);
  EXPECT_EQ(replays[0].position, 0x345u);
  EXPECT_TRUE(skips_at_pc.empty());
}

TEST_F(SaveSlotsTest, TheLoadedStatesOwnChoiceFlagDecides) {
  struct Case {
    uint8_t saved, live;
    bool at_choice;
  };
  const Case cases[] = {{1, 0, true}, {0, 1, false}};
  for (const Case& c : cases) {
    backlog_loads.clear();
    skips_at_pc.clear();
    VmState.AtChoice = c.saved;
    VmState.Pc = 0x900;
    VmState.RestartPc = 0x880;
    ASSERT_EQ(SaveGame(GetSaveFilePath(3)), 0);
    JoinWriters();
    VmState.AtChoice = c.live;
    ASSERT_EQ(LoadGame(GetSaveFilePath(3)), 0);
    ASSERT_EQ(backlog_loads.size(), 1u);
    EXPECT_EQ(backlog_loads[0].at_choice, c.at_choice);
    EXPECT_EQ(skips_at_pc.size(), c.at_choice ? 1u : 0u);
    if (c.at_choice) {
      EXPECT_EQ(skips_at_pc[0], 0x880u);  // Pc moved back to the statement's start
    }
    EXPECT_EQ(VmState.Pc, c.at_choice ? 0x880u : 0x900u);
  }
}

// The file keeps no generator state, so a replay of a loaded save may draw other numbers than
// play did before the save; where it ends at the saved place, the saved locals stand. A replay
// that ends elsewhere keeps its own (the saved ones belong to another statement).
TEST_F(SaveSlotsTest, AfterALoadTheSavedLocalsStandAtTheSavedPlace) {
  struct Case {
    const char* name;
    uint32_t replay_ends_at;
    bool at_choice;
    int32_t expected;
  };
  const Case cases[] = {
      {"replay ends at the saved place", 0x880, false, 41},
      {"skip to the saved choice", 0x880, true, 41},
      {"replay ends elsewhere", 0x700, false, 99},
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
    SaveSlotHooks hooks = GetSaveSlotHooks();
    static uint32_t ends_at;
    ends_at = c.at_choice ? 0x700 : c.replay_ends_at;
    // The replay draws other numbers; the skip (when the save was at a choice) ends at the menu.
    hooks.ReplayFromSnapshot = [](int16_t, uint16_t, uint32_t) {
      VmState.Locals[1] = 99;
      VmState.RestartPc = ends_at;
    };
    hooks.SkipAheadToChoice = [] { VmState.RestartPc = 0x880; };
    SetSaveSlotHooks(hooks);
    ASSERT_EQ(LoadGame(GetSaveFilePath(5)), 0);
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
    replays.clear();
    EXPECT_EQ(LoadGame(GetSaveFilePath(5)), c.result) << c.name;
    EXPECT_EQ(VmState.Locals[0], 99) << c.name;
    EXPECT_EQ(TheSceneList.Count(), 1) << c.name;
    EXPECT_TRUE(replays.empty()) << c.name;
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
  place.SceneIndex = 7;  // the save names a snapshot it does not hold
  ASSERT_EQ(SaveGame(GetSaveFilePath(8)), 0);
  JoinWriters();
  std::ofstream(File("save008.dat"), std::ios::binary) << "\x05\x00\x00\x00\xFF\xFF\xFF\x7F garbage";
  VmState.Locals[0] = 99;
  ASSERT_EQ(LoadGame(GetSaveFilePath(8)), 0);
  EXPECT_EQ(VmState.Locals[0], 0);
  EXPECT_EQ(TheSceneList.Count(), 0);
  ASSERT_EQ(replays.size(), 1u);
  EXPECT_EQ(replays[0].scene, -1);
}

TEST_F(SaveSlotsTest, LoadWaitsForTheCompanionsWriter) {
  ASSERT_EQ(SaveGame(GetSaveFilePath(9)), 0);
  JoinWriters();
  CAsyncFile::SetHookForTests([](CAsyncFile&, int stage) {
    if (stage == 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  });
  VmState.Locals[0] = 21;
  ASSERT_EQ(SaveGame(GetSaveFilePath(9)), 0);
  // The new slot file is in place and its companion still being written: the load waits for it.
  VmState.Locals[0] = 0;
  EXPECT_EQ(LoadGame(GetSaveFilePath(9)), 0);
  EXPECT_EQ(VmState.Locals[0], 21);
}

// A child process saves over an existing pair and is killed at one point of the save.
enum class KillAt { SlotTempWritten, BetweenTheRenames };

void SaveInChildAndKill(const std::u16string& path, KillAt at) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    close(fds[0]);
    auto stop_here = [fd = fds[1]] {
      const char c = 'k';
      if (write(fd, &c, 1) != 1) _exit(3);
      for (;;) pause();
    };
    if (at == KillAt::SlotTempWritten)
      SetSaveCommitHookForTests([stop_here](int stage) {
        if (stage == 0) stop_here();
      });
    else
      CAsyncFile::SetHookForTests([stop_here](CAsyncFile&, int stage) {
        if (stage == 0) stop_here();
      });
    VmState.Locals[0] = 2;
    SaveGame(path);
    JoinWriters();
    _exit(0);
  }
  close(fds[1]);
  char c = 0;
  EXPECT_EQ(read(fds[0], &c, 1), 1);
  close(fds[0]);
  kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFSIGNALED(status));
}

TEST_F(SaveSlotsTest, AKilledSaveNeverMixesTwoSaves) {
  struct Case {
    KillAt at;
    int32_t result;     // of the load afterwards
    int32_t loaded;     // Locals[0] afterwards
  };
  // Killed before its slot file is in place, the old pair loads; killed after, the slot has lost
  // its companion and refuses to load rather than pair the new state with the old backlog.
  const Case cases[] = {{KillAt::SlotTempWritten, 0, 1}, {KillAt::BetweenTheRenames, 2, 99}};
  for (const Case& c : cases) {
    VmState.Locals[0] = 1;
    ASSERT_EQ(SaveGame(GetSaveFilePath(12)), 0);
    JoinWriters();
    SaveInChildAndKill(GetSaveFilePath(12), c.at);
    VmState.Locals[0] = 99;
    EXPECT_EQ(LoadGame(GetSaveFilePath(12)), c.result);
    EXPECT_EQ(VmState.Locals[0], c.loaded);
    // The next save over the same slot is whole again.
    VmState.Locals[0] = 3;
    ASSERT_EQ(SaveGame(GetSaveFilePath(12)), 0);
    JoinWriters();
    VmState.Locals[0] = 0;
    EXPECT_EQ(LoadGame(GetSaveFilePath(12)), 0);
    EXPECT_EQ(VmState.Locals[0], 3);
  }
}

}  // namespace
}  // namespace velmora
