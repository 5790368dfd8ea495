// config.dat and save000.sav: exact default bytes, byte-for-byte round trips, short and long
// files, failed writes, and the checked readers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <tuple>

#include "base/ustring.h"
#include "files/cfile.h"
#include "files/paths.h"
#include "savedata/config.h"
#include "savedata/save_file.h"
#include "savedata/system_data.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace velmora::test {
namespace {

std::vector<uint8_t> ReadAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
void WriteAll(const std::filesystem::path& p, const std::vector<uint8_t>& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}
std::vector<uint8_t> Pattern(size_t n, uint32_t seed) {
  std::vector<uint8_t> out(n);
  for (auto& b : out) {
    seed = seed * 1664525u + 1013904223u;
    b = static_cast<uint8_t>(seed >> 24);
  }
  return out;
}

// The default bytes of save000.sav, written out by hand from the field table: everything not
// listed is zero.
std::vector<uint8_t> ExpectedDefaults() {
  std::vector<uint8_t> b(8972, 0);
  auto put = [&](size_t at, std::initializer_list<uint8_t> bytes) {
    for (uint8_t v : bytes) b[at++] = v;
  };
  put(0x2240, {0x00, 0x01, 0x01});
  put(0x2243, {0, 0, 0, 0});                      // BGM title, scene title, run and sound in background
  put(0x2247, {1, 1, 1, 1});                      // reserved
  put(0x224B, {1, 1, 1, 1, 1, 1, 1, 1});          // confirmations
  put(0x2253, {1, 1});                            // reserved
  put(0x2255, {1});                               // effects
  put(0x2256, {0xE8, 0x03});                      // text speed 1000
  put(0x2258, {60, 1, 0, 1, 0, 1});               // auto wait .. stop auto at choice
  put(0x225E, {'S', 0, 'i', 0, 'm', 0, 'H', 0, 'e', 0, 'i', 0});
  put(0x229E, {2, 0, 0, 0});                      // outline, no gradient, not bold, reserved
  put(0x22A2, {180, 0});                          // window opacity
  put(0x22A4, {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x66, 0x00, 0x33, 0xCC, 0xCC, 0x66, 0x66, 0xFF,
               0xCC, 0x00, 0xFF, 0x99, 0xCC, 0x66, 0x00, 0x66, 0x00, 0x00, 0x66, 0x55, 0x55, 0x55});
  put(0x22C0, {50, 0, 50, 0, 50, 0, 50, 0, 50, 0});  // three volumes and the reserved pair
  put(0x22CA, {1, 1, 0, 1, 1, 1});                // ducking, keep voice, BGM/SE/voice on
  put(0x22D0, {1, 1, 1, 1, 1, 1, 1, 1});
  put(0x22D8, {100, 0, 100, 0, 100, 0, 100, 0, 100, 0, 100, 0, 100, 0, 100, 0});
  put(0x2304, {0, 0, 1, 0, 1, 0xFF, 0, 0});       // right click .. quick ring
  return b;
}

class SaveDataTest : public ::testing::Test {
 protected:
  void SetUp() override { SetBaseDirectory(Utf8ToUtf16(dir.str())); }
  std::u16string Path(const char* name) { return Utf8ToUtf16((dir.path() / name).string()); }
  TempDir dir;
  LogCapture log;
};

TEST_F(SaveDataTest, AFirstStartWritesTheExactDefaultBytes) {
  InitSystemData(Path("save000.sav"));
  EXPECT_EQ(CheckedFontFace(SystemData), u"SimHei");
  EXPECT_EQ(SystemData.LastSaveSlot, -1);
  ASSERT_EQ(SaveSystemData(Path("save000.sav")), 0);
  std::vector<uint8_t> bytes = ReadAll(dir.path() / "save000.sav");
  std::vector<uint8_t> want = ExpectedDefaults();
  ASSERT_EQ(bytes.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) ASSERT_EQ(bytes[i], want[i]) << "offset 0x" << std::hex << i;
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "save000.sav.tmp"));
}

// A block whose marks, choice and gallery bits and globals are any bytes and whose every other
// field is in its range (here at its highest), as the game writes it.
std::vector<uint8_t> SoundBlock(uint32_t seed) {
  std::vector<uint8_t> b = ExpectedDefaults();
  const std::vector<uint8_t> marks = Pattern(0x2240, seed);
  std::copy(marks.begin(), marks.end(), b.begin());
  for (size_t at : {0x2243, 0x2244, 0x2245, 0x2246, 0x2255, 0x2259, 0x225A, 0x225B, 0x225C, 0x225D, 0x229F, 0x22A0,
                    0x22CA, 0x22CB, 0x22CC, 0x22CD, 0x22CE, 0x22CF, 0x2308})
    b[at] = 1;
  for (size_t at = 0x224B; at < 0x2253; ++at) b[at] = 1;
  for (size_t at = 0x22D0; at < 0x22D8; ++at) b[at] = 1;
  b[0x2256] = 0x88, b[0x2257] = 0x13;  // TextSpeed 5000
  b[0x2258] = 180;
  b[0x229E] = 2;
  for (size_t i = 0; i < 31; ++i) b[0x225E + 2 * i] = 'A' + i % 26, b[0x225F + 2 * i] = 0;  // 31 units and the zero
  b[0x225E + 62] = b[0x225E + 63] = 0;
  b[0x22A2] = 255, b[0x22A3] = 0;
  for (size_t at = 0x22C0; at < 0x22C6; at += 2) b[at] = 100, b[at + 1] = 0;
  for (size_t at = 0x22D8; at < 0x22E8; at += 2) b[at] = 100, b[at + 1] = 0;
  b[0x2304] = 2;
  b[0x2307] = 7;
  b[0x2309] = 99;
  b[0x230A] = 9;
  b[0x230B] = 9;
  return b;
}

TEST_F(SaveDataTest, SystemDataRoundTripsByteForByte) {
  // Any marks and globals and every field at the end of its range come back unchanged, silently.
  for (uint32_t seed : {7u, 8u}) {
    std::vector<uint8_t> file = SoundBlock(seed);
    if (seed == 8) file[0x2309] = 0xFF, file[0x2253] = file[0x2254] = 0;  // no last slot; a replay's borrowed bytes
    WriteAll(dir.path() / "save000.sav", file);
    log.Clear();
    EXPECT_EQ(InitSystemData(Path("save000.sav")), SystemDataFile::kRead);
    EXPECT_TRUE(log.Lines().empty()) << log.Dump();
    ASSERT_EQ(SaveSystemData(Path("copy.sav")), 0);
    EXPECT_EQ(ReadAll(dir.path() / "copy.sav"), file);
  }
}

TEST_F(SaveDataTest, ShortAndLongFilesReplaceOnlyWhatTheyCover) {
  std::vector<uint8_t> want = ExpectedDefaults();
  struct Case {
    size_t size;
  } cases[] = {{0}, {1}, {0x2250}, {8971}, {8972}, {9500}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    std::vector<uint8_t> file = SoundBlock(static_cast<uint32_t>(c.size));
    file.resize(c.size, 0x77);
    WriteAll(dir.path() / "save000.sav", file);
    InitSystemData(Path("save000.sav"));
    const uint8_t* block = reinterpret_cast<const uint8_t*>(&SystemData);
    for (size_t i = 0; i < 8972; ++i) ASSERT_EQ(block[i], i < file.size() ? file[i] : want[i]) << i;
  }
}

TEST_F(SaveDataTest, AMissingFileLeavesTheDefaults) {
  InitSystemData(Path("none.sav"));
  EXPECT_EQ(std::memcmp(&SystemData, ExpectedDefaults().data(), 8972), 0);
  SystemData.Globals[3] = 5;
  EXPECT_EQ(LoadSystemData(Path("none.sav")), 2);
  EXPECT_EQ(LoadSystemData(u""), 1);
  EXPECT_EQ(SystemData.Globals[3], 5);
  EXPECT_FALSE(log.Contains(u"SaveSystemData"));
}

// A damaged save000.sav gives only what can be trusted: nothing of a block that was never
// written as one (its fixed bytes differ), else what the rules for short and long files give
// with every field out of its range at its default. It is told in one line that names the file
// and what is wrong, and moved aside before the next write can replace it.
TEST_F(SaveDataTest, ADamagedSystemDataFileGivesOnlyWhatCanBeTrustedAndIsKeptAside) {
  const std::vector<uint8_t> defaults = ExpectedDefaults();
  std::vector<uint8_t> sound = defaults;
  sound[0x0080] = 0x5A;  // a few read marks
  sound[0x230A] = 2;     // the automatic ring's next position
  std::vector<uint8_t> long_file = sound;
  long_file.resize(9500, 0x33);
  std::vector<uint8_t> flipped = sound;
  flipped[0x22B0] ^= 0x01;  // one of the fixed reserved bytes
  std::vector<uint8_t> ring = sound;
  ring[0x230B] = 10;
  std::vector<uint8_t> last_slot = sound;
  last_slot[0x2309] = 100;
  std::vector<uint8_t> cut_read = sound;  // the ring position lies past the cut
  cut_read[0x230A] = 0;
  std::vector<uint8_t> cut_volume(sound.begin(), sound.begin() + 0x22C1);  // the music volume's low byte only
  cut_volume[0x22C0] = 0xC8;
  std::vector<uint8_t> cut_volume_read = defaults;  // the volume of 200 comes back as its default
  std::copy(cut_volume.begin(), cut_volume.begin() + 0x22C0, cut_volume_read.begin());
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    const char16_t* said;
    std::vector<uint8_t> block;  // the block after the load
  } cases[] = {
      {"empty", {}, u"is empty", defaults},
      {"cut short", std::vector<uint8_t>(sound.begin(), sound.begin() + 5000), u"is cut short (5000 of 8972 bytes)",
       cut_read},
      {"cut inside a field", cut_volume, u"SystemDataBlock.BgmVolume is 200, not 0 to 100: its default 50",
       cut_volume_read},
      {"too long", long_file, u"is too long (9500 bytes, not 8972)", sound},
      {"garbage", Pattern(8972, 99), u"holds no system data (byte 0x", defaults},
      {"0xFF bytes", std::vector<uint8_t>(8972, 0xFF), u"holds no system data (byte 0x2240 is FF, not 00)", defaults},
      {"0xFF bytes and more", std::vector<uint8_t>(9000, 0xFF), u"holds no system data (byte 0x2240 is FF", defaults},
      {"a fixed byte changed", flipped, u"holds no system data (byte 0x22B0 is", defaults},
      {"cut short after a fixed byte changed", std::vector<uint8_t>(flipped.begin(), flipped.begin() + 0x2300),
       u"holds no system data (byte 0x22B0 is", defaults},
      {"a ring position out of range", ring,
       u"holds values out of their ranges: SystemDataBlock.QuickSaveIndex is 10, not 0 to 9: its default 0", sound},
      {"the last slot out of range", last_slot, u"SystemDataBlock.LastSaveSlot is 100, not -1 to 99: its default -1",
       sound},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log.Clear();
    std::filesystem::remove(dir.path() / "save000.sav.bad");
    WriteAll(dir.path() / "save000.sav", c.file);
    EXPECT_EQ(InitSystemData(Path("save000.sav")), SystemDataFile::kDamaged);
    const std::vector<std::u16string> lines = log.Lines();
    EXPECT_EQ(lines.size(), 1u) << log.Dump();
    const std::u16string line = lines.empty() ? u"" : lines[0];
    EXPECT_NE(line.find(u"InitSystemData >> " + Path("save000.sav") + u" "), std::u16string::npos) << log.Dump();
    EXPECT_NE(line.find(c.said), std::u16string::npos) << log.Dump();
    EXPECT_NE(line.find(u"kept as " + Path("save000.sav.bad")), std::u16string::npos) << log.Dump();
    EXPECT_EQ(ReadAll(dir.path() / "save000.sav.bad"), c.file);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "save000.sav"));
    const auto* block = reinterpret_cast<const uint8_t*>(&SystemData);
    EXPECT_EQ(std::vector<uint8_t>(block, block + 8972), c.block);
  }
}

// Every option, the last slot and the ring positions out of their ranges: each set to its default
// and named in the file's one line; the marks and every field in range stay as the file has them.
TEST_F(SaveDataTest, OptionsOutOfTheirRangesAreSetToTheirDefaultsAndTold) {
  std::vector<uint8_t> file = ExpectedDefaults();
  file[0x0080] = 0xA5;  // read marks
  file[0x20C0] = 7;     // global 0
  file[0x2258] = 120;   // AutoWait, in range
  struct Field {
    size_t at;
    std::vector<uint8_t> bad;
    const char16_t* said;
  } fields[] = {
      {0x2243, {2}, u"SystemDataBlock.ShowBgmTitle is 2, not 0 to 1: its default 0"},
      {0x224B + 7, {0xFF}, u"SystemDataBlock.Confirm[7] is 255, not 0 to 1: its default 1"},
      {0x2256, {0x89, 0x13}, u"SystemDataBlock.TextSpeed is 5001, not 0 to 5000: its default 1000"},
      {0x225E, {0, 0}, u"SystemDataBlock.FontFace is no face name of 1 to 31 units: its default"},
      {0x229E, {3}, u"SystemDataBlock.TextStyle is 3, not 0 to 2: its default 2"},
      {0x22A2, {0x00, 0x01}, u"SystemDataBlock.WindowOpacity is 256, not 0 to 255: its default 180"},
      {0x22C4, {0xFF, 0xFF}, u"SystemDataBlock.VoiceVolume is 65535, not 0 to 100: its default 50"},
      {0x22D0 + 6, {9}, u"SystemDataBlock.CharacterVoiceOn[6] is 9, not 0 to 1: its default 1"},
      {0x22D8 + 2 * 3, {101, 0}, u"SystemDataBlock.CharacterVoiceVolume[3] is 101, not 0 to 100: its default 100"},
      {0x2304, {3}, u"SystemDataBlock.RightClickAction is 3, not 0 to 2: its default 0"},
      {0x2307, {8}, u"SystemDataBlock.SystemVoiceCharacter is 8, not 0 to 7: its default 0"},
      {0x2309, {0x80}, u"SystemDataBlock.LastSaveSlot is -128, not -1 to 99: its default -1"},
      {0x230A, {0xFF}, u"SystemDataBlock.AutoSaveIndex is 255, not 0 to 9: its default 0"},
  };
  const std::vector<uint8_t> expected = file;
  for (const Field& f : fields) std::copy(f.bad.begin(), f.bad.end(), file.begin() + static_cast<long>(f.at));
  // A face that fills the field without its terminator is no face either (checked on its own).
  std::vector<uint8_t> unterminated = expected;
  for (size_t i = 0; i < 64; i += 2) unterminated[0x225E + i] = 'M';
  for (const auto& [name, bytes, said] :
       {std::tuple{"every field", file, fields[0].said}, std::tuple{"an unterminated face", unterminated, fields[3].said}}) {
    SCOPED_TRACE(name);
    log.Clear();
    std::filesystem::remove(dir.path() / "save000.sav.bad");
    WriteAll(dir.path() / "save000.sav", bytes);
    EXPECT_EQ(InitSystemData(Path("save000.sav")), SystemDataFile::kDamaged);
    const auto* block = reinterpret_cast<const uint8_t*>(&SystemData);
    EXPECT_EQ(std::vector<uint8_t>(block, block + 8972), expected);
    ASSERT_EQ(log.Lines().size(), 1u) << log.Dump();
    EXPECT_NE(log.Lines()[0].find(said), std::u16string::npos) << log.Dump();
  }
  log.Clear();
  WriteAll(dir.path() / "save000.sav", file);
  InitSystemData(Path("save000.sav"));
  for (const Field& f : fields) EXPECT_TRUE(log.Contains(f.said)) << log.Dump();
}

// A damaged file is kept aside once: the block written back at the quit is a sound file, which
// the next start reads silently, so no later start moves it aside again.
TEST_F(SaveDataTest, ADamagedSystemDataFileIsKeptAsideOnceAndTheFileWrittenBackIsSound) {
  std::vector<uint8_t> option = ExpectedDefaults();
  option[0x22C0] = 0xFF;  // the music volume
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
  } cases[] = {
      {"0xFF bytes", std::vector<uint8_t>(8972, 0xFF)},
      {"garbage", Pattern(8972, 5)},
      {"an option out of range", option},
      {"cut short", std::vector<uint8_t>(option.begin(), option.begin() + 300)},
      {"garbage cut short over fixed bytes", Pattern(0x2250, 6)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(dir.path());
    std::filesystem::create_directories(dir.path());
    WriteAll(dir.path() / "save000.sav", c.file);
    EXPECT_EQ(InitSystemData(Path("save000.sav")), SystemDataFile::kDamaged);
    for (int start = 0; start < 3; ++start) {
      ASSERT_EQ(SaveSystemData(Path("save000.sav")), 0);  // the quit
      log.Clear();
      EXPECT_EQ(InitSystemData(Path("save000.sav")), SystemDataFile::kRead);
      EXPECT_TRUE(log.Lines().empty()) << log.Dump();
    }
    EXPECT_EQ(ReadAll(dir.path() / "save000.sav.bad"), c.file);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "save000.sav.bad2"));
  }
}

TEST_F(SaveDataTest, AWholeFileIsReadSilentlyAndADamagedOneNeverReplacesAKeptOne) {
  // A file the program wrote, marks and options changed and a replay's borrowed bytes cleared.
  SetSystemDataDefaults(SystemData);
  SetReadMark(SystemData, 1234);
  SystemData.TextSpeed = 4000;
  SystemData.Reserved2253[0] = SystemData.Reserved2253[1] = 0;
  SystemData.AutoSaveIndex = 9;
  SystemData.LastSaveSlot = 99;
  ASSERT_EQ(SaveSystemData(Path("save000.sav")), 0);
  log.Clear();
  EXPECT_EQ(InitSystemData(Path("save000.sav")), SystemDataFile::kRead);
  EXPECT_TRUE(TestReadMark(SystemData, 1234));
  EXPECT_TRUE(log.Lines().empty()) << log.Dump();
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "save000.sav.bad"));
  EXPECT_EQ(InitSystemData(Path("none.sav")), SystemDataFile::kMissing);
  EXPECT_TRUE(log.Lines().empty()) << log.Dump();

  // Damaged twice: the second file goes under the next free name, the first stays as it was.
  WriteAll(dir.path() / "save000.sav", {1, 2, 3});
  EXPECT_EQ(InitSystemData(Path("save000.sav")), SystemDataFile::kDamaged);
  WriteAll(dir.path() / "save000.sav", {});
  EXPECT_EQ(InitSystemData(Path("save000.sav")), SystemDataFile::kDamaged);
  EXPECT_EQ(ReadAll(dir.path() / "save000.sav.bad"), (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "save000.sav.bad2"));
  EXPECT_EQ(std::filesystem::file_size(dir.path() / "save000.sav.bad2"), 0u);
  EXPECT_TRUE(log.Contains(u"kept as " + Path("save000.sav.bad2"))) << log.Dump();
}

TEST_F(SaveDataTest, ADamagedFileThatCannotBeMovedAsideIsStillTold) {
  WriteAll(dir.path() / "save000.sav", {});
  SetFileFaultHookForTests([](int fault, const std::string&) { return fault == kFaultRename; });
  EXPECT_EQ(InitSystemData(Path("save000.sav")), SystemDataFile::kDamaged);
  SetFileFaultHookForTests(nullptr);
  EXPECT_TRUE(log.Contains(u"is empty: the defaults stand; it cannot be kept aside as " + Path("save000.sav.bad")))
      << log.Dump();
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "save000.sav"));
}

TEST_F(SaveDataTest, AFailedWriteIsLoggedAndKeepsThePreviousFile) {
  SetSystemDataDefaults(SystemData);
  // The folder does not exist.
  EXPECT_EQ(SaveSystemData(Path("missing/save000.sav")), 2);
  EXPECT_TRUE(log.Contains(u"SaveSystemData >> セーブに失敗しました"));
  // The target cannot be replaced (a folder stands there): nothing half-written is left.
  std::filesystem::create_directories(dir.path() / "blocked.sav" / "inside");
  log.Clear();
  EXPECT_EQ(SaveSystemData(Path("blocked.sav")), 2);
  EXPECT_TRUE(log.Contains(u"SaveSystemData"));
  EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "blocked.sav" / "inside"));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "blocked.sav.tmp"));
  // A good previous file survives a failed write unchanged.
  std::vector<uint8_t> old = Pattern(8972, 3);
  WriteAll(dir.path() / "keep.sav", old);
  std::filesystem::create_directories(dir.path() / "keep.sav.tmp" / "x");  // the temporary file cannot be made
  EXPECT_EQ(SaveSystemData(Path("keep.sav")), 2);
  EXPECT_EQ(ReadAll(dir.path() / "keep.sav"), old);
}

TEST_F(SaveDataTest, MarkBitsAndTheirLimits) {
  SetSystemDataDefaults(SystemData);
  SetReadMark(SystemData, 0);
  SetReadMark(SystemData, 65535);
  const uint8_t* b = reinterpret_cast<const uint8_t*>(&SystemData);
  EXPECT_EQ(b[0x0080], 0x01);
  EXPECT_EQ(b[0x207F], 0x80);
  EXPECT_TRUE(TestReadMark(SystemData, 65535));
  EXPECT_FALSE(TestReadMark(SystemData, 65534));
  SetChoiceBit(SystemData, 1023);
  EXPECT_EQ(b[0x7F], 0x80);
  SystemDataBlock before = SystemData;
  SetChoiceBit(SystemData, 1024);
  SetChoiceBit(SystemData, 0xFFFF);
  SetCgSeenBit(SystemData, 512);
  EXPECT_EQ(std::memcmp(&before, &SystemData, sizeof before), 0);
  SetCgSeenBit(SystemData, 126);
  EXPECT_EQ(b[0x2080 + 15], 0x40);
  EXPECT_TRUE(TestCgSeenBit(SystemData, 126));
}

TEST_F(SaveDataTest, CheckedReadersGiveUsableValuesWithoutRewritingTheBlock) {
  SetSystemDataDefaults(SystemData);
  struct SlotCase {
    int8_t stored;
    int32_t read;
  } slots[] = {{-1, -1}, {0, 0}, {99, 99}, {100, -1}, {-2, -1}, {127, -1}, {-128, -1}};
  for (const auto& c : slots) {
    SystemData.LastSaveSlot = c.stored;
    EXPECT_EQ(CheckedLastSaveSlot(SystemData), c.read) << int(c.stored);
    EXPECT_EQ(SystemData.LastSaveSlot, c.stored);
  }
  SystemData.AutoSaveIndex = 23;
  SystemData.QuickSaveIndex = 255;
  EXPECT_EQ(CheckedAutoSaveIndex(SystemData), 3u);
  EXPECT_EQ(CheckedQuickSaveIndex(SystemData), 5u);
  EXPECT_EQ(CheckedVolume(50), 50u);
  EXPECT_EQ(CheckedVolume(101), 100u);
  EXPECT_EQ(CheckedVolume(0xFFFF), 100u);
  SystemData.TextStyle = 3;
  EXPECT_EQ(CheckedTextStyle(SystemData), 2);
  SystemData.TextStyle = 1;
  EXPECT_EQ(CheckedTextStyle(SystemData), 1);
  SystemData.AutoWait = 250;
  EXPECT_EQ(CheckedAutoWait(SystemData), 180u);
  SystemData.TextSpeed = 60000;
  EXPECT_EQ(CheckedTextSpeed(SystemData), 5000u);
  SystemData.WindowOpacity = 0x1234;
  EXPECT_EQ(CheckedWindowOpacity(SystemData), 0x34);
  SystemData.SystemVoiceCharacter = 9;
  EXPECT_EQ(CheckedSystemVoiceCharacter(SystemData), 7);
  SystemData.RightClickAction = 3;
  EXPECT_EQ(CheckedRightClickAction(SystemData), 0);
  // A face that fills all 32 units is read as its first 31.
  for (auto& u : SystemData.FontFace) u = u'M';
  EXPECT_EQ(CheckedFontFace(SystemData).size(), 31u);
  EXPECT_EQ(SystemData.FontFace[31], u'M');
}

TEST_F(SaveDataTest, ConfigRoundTrips) {
  Config c;
  EXPECT_EQ(c.Fullscreen, 0);
  EXPECT_EQ(c.WindowX, 0);
  std::vector<uint8_t> file(40, 0);
  const std::vector<uint8_t> position = Pattern(8, 11);
  file[0] = 1;
  std::copy(position.begin(), position.end(), file.begin() + 4);
  WriteAll(dir.path() / "config.dat", file);
  ASSERT_EQ(Config::Load(c, GetConfigPath(Utf8ToUtf16(dir.str() + "/"))), 0);
  EXPECT_EQ(std::memcmp(&c, file.data(), 40), 0);
  EXPECT_TRUE(log.Lines().empty()) << log.Dump();
  ASSERT_EQ(Config::Save(c, Path("out.dat")), 0);
  EXPECT_EQ(ReadAll(dir.path() / "out.dat"), file);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "out.dat.tmp"));
}

TEST_F(SaveDataTest, ConfigFieldsAreLittleEndianAtTheirOffsets) {
  Config c;
  c.Fullscreen = 1;
  c.WindowX = -2;
  c.WindowY = 0x01020304;
  ASSERT_EQ(Config::Save(c, Path("config.dat")), 0);
  std::vector<uint8_t> want(40, 0);
  want[0] = 1;
  want[4] = want[5] = want[6] = want[7] = 0xFF;
  want[4] = 0xFE;
  want[8] = 4, want[9] = 3, want[10] = 2, want[11] = 1;
  EXPECT_EQ(ReadAll(dir.path() / "config.dat"), want);
}

TEST_F(SaveDataTest, ConfigFromShortMissingAndUnwritableFiles) {
  WriteAll(dir.path() / "short.dat", {1, 0, 0, 0, 0x10});
  Config c;
  c.WindowY = 77;
  ASSERT_EQ(Config::Load(c, Path("short.dat")), 0);
  EXPECT_EQ(c.Fullscreen, 1);
  EXPECT_EQ(c.WindowX, 0x10);
  EXPECT_EQ(c.WindowY, 77);

  Config fresh;
  EXPECT_EQ(Config::Load(fresh, Path("none.dat")), 2);
  EXPECT_TRUE(log.Contains(u"Config >> ロードに失敗しました"));
  EXPECT_EQ(fresh.Fullscreen, 0);
  EXPECT_EQ(Config::Load(fresh, u""), 1);
  EXPECT_EQ(Config::Save(fresh, u""), 1);
  EXPECT_EQ(Config::Save(fresh, Path("missing/config.dat")), 2);
  EXPECT_TRUE(log.Contains(u"Config >> セーブに失敗しました"));
  EXPECT_EQ(GetConfigPath(u"/save/"), u"/save/config.dat");
}

// config.dat that no window could have left is told in one line naming it and kept aside; the
// record takes what can be trusted: nothing when a reserved byte is set, else what the file has
// with a full-screen flag out of its range read as windowed. The record written back is sound:
// the next load says nothing and keeps nothing aside.
TEST_F(SaveDataTest, ADamagedConfigFileGivesOnlyWhatCanBeTrustedAndIsKeptAsideOnce) {
  std::vector<uint8_t> sound(40, 0);
  sound[0] = 1;
  sound[4] = 0x20;
  std::vector<uint8_t> reserved = sound;
  reserved[20] = 7;
  std::vector<uint8_t> long_file = sound;
  long_file.push_back(0);
  std::vector<uint8_t> flag = sound;
  flag[0] = 2;
  std::vector<uint8_t> windowed_at_0x20 = sound;
  windowed_at_0x20[0] = 0;
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    const char16_t* said;  // null: nothing is said
    std::vector<uint8_t> record;
  } cases[] = {
      {"whole", sound, nullptr, sound},
      {"empty", {}, u"is empty", std::vector<uint8_t>(40, 0)},
      {"cut short", std::vector<uint8_t>(sound.begin(), sound.begin() + 12), u"is cut short (12 of 40 bytes)", sound},
      {"too long", long_file, u"is too long (41 bytes, not 40)", sound},
      {"0xFF bytes", std::vector<uint8_t>(40, 0xFF), u"holds no window state (byte 1 is FF, not 00)",
       std::vector<uint8_t>(40, 0)},
      {"0xFF bytes cut short", std::vector<uint8_t>(3, 0xFF), u"holds no window state (byte 1 is FF, not 00)",
       std::vector<uint8_t>(40, 0)},
      {"garbage", Pattern(40, 8), u"holds no window state (byte ", std::vector<uint8_t>(40, 0)},
      {"a reserved byte set", reserved, u"holds no window state (byte 20 is 07, not 00)", std::vector<uint8_t>(40, 0)},
      {"a full-screen flag out of range", flag, u"Config.Fullscreen is 2, not 0 or 1: its default 0", windowed_at_0x20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log.Clear();
    std::filesystem::remove(dir.path() / "config.dat.bad");
    WriteAll(dir.path() / "config.dat", c.file);
    Config config;
    ASSERT_EQ(Config::Load(config, Path("config.dat")), 0);
    const auto* record = reinterpret_cast<const uint8_t*>(&config);
    EXPECT_EQ(std::vector<uint8_t>(record, record + 40), c.record);
    const std::vector<std::u16string> lines = log.Lines();
    if (!c.said) {
      EXPECT_TRUE(lines.empty()) << log.Dump();
      EXPECT_FALSE(std::filesystem::exists(dir.path() / "config.dat.bad"));
      continue;
    }
    EXPECT_EQ(lines.size(), 1u) << log.Dump();
    const std::u16string line = lines.empty() ? u"" : lines[0];
    EXPECT_NE(line.find(u"Config >> " + Path("config.dat") + u" "), std::u16string::npos) << log.Dump();
    EXPECT_NE(line.find(c.said), std::u16string::npos) << log.Dump();
    EXPECT_NE(line.find(u"kept as " + Path("config.dat.bad")), std::u16string::npos) << log.Dump();
    EXPECT_EQ(ReadAll(dir.path() / "config.dat.bad"), c.file);
    // The quit writes the record back; the next start finds a sound file.
    ASSERT_EQ(Config::Save(config, Path("config.dat")), 0);
    log.Clear();
    Config next;
    ASSERT_EQ(Config::Load(next, Path("config.dat")), 0);
    EXPECT_TRUE(log.Lines().empty()) << log.Dump();
    EXPECT_EQ(std::memcmp(&next, &config, 40), 0);
  }
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "config.dat.bad2"));
}

TEST_F(SaveDataTest, SaveFilesAreWrittenWholeOrNotAtAll) {
  EXPECT_EQ(WriteSaveFile(u"", "x", 1), 1);
  EXPECT_EQ(WriteSaveFile(Path("nodir/a.bin"), "x", 1), 2);
  ASSERT_EQ(WriteSaveFile(Path("a.bin"), "abc", 3), 0);
  ASSERT_EQ(WriteSaveFile(Path("a.bin"), "de", 2), 0);
  EXPECT_EQ(ReadAll(dir.path() / "a.bin"), (std::vector<uint8_t>{'d', 'e'}));
  char buf[8] = {};
  uint32_t read = 0;
  EXPECT_EQ(ReadSaveFile(Path("a.bin"), buf, 8, &read), 0);
  EXPECT_EQ(read, 2u);
  EXPECT_EQ(ReadSaveFile(Path("b.bin"), buf, 8, &read), 2);
}

}  // namespace
}  // namespace velmora::test
