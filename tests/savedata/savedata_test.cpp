// config.dat and save000.sav: exact default bytes, byte-for-byte round trips, short and long
// files, failed writes, and the checked readers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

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

TEST_F(SaveDataTest, SystemDataRoundTripsByteForByte) {
  // Any bytes, out-of-range fields included, come back unchanged.
  std::vector<uint8_t> file = Pattern(8972, 7);
  WriteAll(dir.path() / "save000.sav", file);
  InitSystemData(Path("save000.sav"));
  ASSERT_EQ(SaveSystemData(Path("copy.sav")), 0);
  EXPECT_EQ(ReadAll(dir.path() / "copy.sav"), file);
}

TEST_F(SaveDataTest, ShortAndLongFilesReplaceOnlyWhatTheyCover) {
  std::vector<uint8_t> want = ExpectedDefaults();
  struct Case {
    size_t size;
  } cases[] = {{0}, {1}, {0x2250}, {8971}, {8972}, {9500}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    std::vector<uint8_t> file = Pattern(c.size, static_cast<uint32_t>(c.size));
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

// A damaged save000.sav is read as far as the rules for short and long files go, told in one line
// that names the file and what is wrong, and moved aside before the next write can replace it.
TEST_F(SaveDataTest, ADamagedSystemDataFileIsLoggedOnceAndKeptAside) {
  std::vector<uint8_t> sound = ExpectedDefaults();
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
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    const char16_t* said;
  } cases[] = {
      {"empty", {}, u"is empty"},
      {"cut short", std::vector<uint8_t>(sound.begin(), sound.begin() + 5000), u"is cut short (5000 of 8972 bytes)"},
      {"too long", long_file, u"is too long (9500 bytes, not 8972)"},
      {"garbage", Pattern(8972, 99), u"holds no system data (byte 0x"},
      {"0xFF bytes", std::vector<uint8_t>(8972, 0xFF), u"holds no system data (byte 0x2240 is FF, not 00)"},
      {"a fixed byte changed", flipped, u"holds no system data (byte 0x22B0 is"},
      {"a ring position out of range", ring, u"the quick ring's position is 10"},
      {"the last slot out of range", last_slot, u"the last slot saved is 100"},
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
    // What the player's options and marks were is in the block as far as the file holds them.
    const size_t covered = std::min<size_t>(c.file.size(), 8972);
    if (covered > 0) {
      EXPECT_EQ(std::memcmp(&SystemData, c.file.data(), covered), 0);
    }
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

TEST_F(SaveDataTest, ConfigRoundTripsIncludingItsReservedBytes) {
  Config c;
  EXPECT_EQ(c.Fullscreen, 0);
  EXPECT_EQ(c.WindowX, 0);
  std::vector<uint8_t> file = Pattern(40, 11);
  WriteAll(dir.path() / "config.dat", file);
  ASSERT_EQ(Config::Load(c, GetConfigPath(Utf8ToUtf16(dir.str() + "/"))), 0);
  EXPECT_EQ(std::memcmp(&c, file.data(), 40), 0);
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

// config.dat that no window could have left is told in one line naming it; the record still
// takes what the file has.
TEST_F(SaveDataTest, ADamagedConfigFileIsLoggedOnce) {
  std::vector<uint8_t> sound(40, 0);
  sound[0] = 1;
  sound[4] = 0x20;
  std::vector<uint8_t> reserved = sound;
  reserved[20] = 7;
  std::vector<uint8_t> long_file = sound;
  long_file.push_back(0);
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    const char16_t* said;  // null: nothing is said
  } cases[] = {
      {"whole", sound, nullptr},
      {"empty", {}, u"is empty"},
      {"cut short", std::vector<uint8_t>(sound.begin(), sound.begin() + 12), u"is cut short (12 of 40 bytes)"},
      {"too long", long_file, u"is too long (41 bytes, not 40)"},
      {"0xFF bytes", std::vector<uint8_t>(40, 0xFF), u"holds no window state (byte 0 is FF, not 00 or 01)"},
      {"a reserved byte set", reserved, u"holds no window state (byte 20 is 07, not 00)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log.Clear();
    WriteAll(dir.path() / "config.dat", c.file);
    Config config;
    ASSERT_EQ(Config::Load(config, Path("config.dat")), 0);
    if (!c.file.empty()) {
      EXPECT_EQ(std::memcmp(&config, c.file.data(), std::min<size_t>(c.file.size(), 40)), 0);
    }
    const std::vector<std::u16string> lines = log.Lines();
    if (!c.said) {
      EXPECT_TRUE(lines.empty()) << log.Dump();
      continue;
    }
    EXPECT_EQ(lines.size(), 1u) << log.Dump();
    const std::u16string line = lines.empty() ? u"" : lines[0];
    EXPECT_NE(line.find(u"Config >> " + Path("config.dat") + u" "), std::u16string::npos) << log.Dump();
    EXPECT_NE(line.find(c.said), std::u16string::npos) << log.Dump();
  }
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
