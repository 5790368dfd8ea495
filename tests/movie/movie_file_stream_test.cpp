// The movie byte stream over a loose file or an archive entry: reads at the entry's offset, cut
// at its end, and the pointer's bounds.
#include "movie/movie_file_stream.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "base/ustring.h"
#include "files/pack_writer.h"
#include "files/paths.h"
#include "support/temp_dir.h"

namespace velmora {
namespace {

// Each test gets a temporary base directory holding a pack whose 300-byte movie entry sits among
// fillers of constant bytes, so a read at a wrong offset or past the entry shows up in the data.
class MovieFileStreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = GetBaseDirectory();
    SetBaseDirectory(Utf8ToUtf16(dir_.str()));
    // The step of 7 is odd, so the values repeat only after 256 bytes and a read shifted by less
    // than that cannot match.
    for (size_t i = 0; i < entry_.size(); ++i) entry_[i] = static_cast<uint8_t>(i * 7 + 3);
    PackWriter pack;
    ASSERT_EQ(pack.Add(u"A.bin", std::vector<uint8_t>(1000, 0xAA)), 0);
    ASSERT_EQ(pack.Add(u"MOV00005.mpg", entry_), 0);
    ASSERT_EQ(pack.Add(u"Z.bin", std::vector<uint8_t>(500, 0xEE)), 0);
    ASSERT_EQ(pack.WriteFile((dir_.path() / "data3.pak").string()), 0);
  }
  // The base directory outlives the test, so it is put back before dir_ is destroyed.
  void TearDown() override { SetBaseDirectory(previous_); }

  test::TempDir dir_;
  std::u16string previous_;
  std::vector<uint8_t> entry_ = std::vector<uint8_t>(300);
};

TEST_F(MovieFileStreamTest, ReadsTheEntryAtItsOffsetAndCutsReadsAtItsEnd) {
  CMovieFileStream stream;
  // The entry was packed without a folder, yet the name with MOV in front must find it.
  ASSERT_EQ(stream.Open(u"MOV\\MOV00005.mpg", MovieArchiveName), 0);
  EXPECT_EQ(stream.File().InArchive, 1);
  int64_t available = -1;
  EXPECT_EQ(stream.Size(&available), 300);
  EXPECT_EQ(available, 300);
  EXPECT_EQ(stream.Alignment(), 1);
  const struct {
    int64_t at;
    int32_t bytes;
    int32_t expected;
  } cases[] = {{0, 300, 300}, {0, 4096, 300}, {150, 50, 50}, {290, 100, 10}, {299, 1, 1}, {300, 16, 0}};
  for (const auto& c : cases) {
    // Reading moves Position, so each case seeks first; at 290, a request for 100 bytes gets the
    // 10 that are left.
    ASSERT_EQ(stream.SetPointer(c.at), 0) << c.at;
    std::vector<uint8_t> buffer(static_cast<size_t>(c.bytes), 0x55);
    int32_t read = -1;
    ASSERT_EQ(stream.Read(buffer.data(), c.bytes, false, &read), 0) << c.at;
    EXPECT_EQ(read, c.expected) << c.at;
    for (int32_t i = 0; i < read; ++i) ASSERT_EQ(buffer[static_cast<size_t>(i)], entry_[static_cast<size_t>(c.at + i)]);
    // Nothing of the next entry leaks in.
    for (int32_t i = read; i < c.bytes; ++i) ASSERT_EQ(buffer[static_cast<size_t>(i)], 0x55);
    EXPECT_EQ(stream.Position, c.at + c.expected);
  }
}

TEST_F(MovieFileStreamTest, ThePointerStaysInsideTheFile) {
  CMovieFileStream stream;
  // A forward slash and different letter case still reach the same entry.
  ASSERT_EQ(stream.Open(u"MOV/mov00005.MPG", MovieArchiveName), 0);
  ASSERT_EQ(stream.SetPointer(120), 0);
  // 301 is one past the end, and 1 << 40 would become an acceptable 0 if cut to 32 bits. A refused
  // seek keeps the old position.
  for (int64_t bad : {int64_t{-1}, int64_t{301}, int64_t{1} << 40}) {
    EXPECT_EQ(stream.SetPointer(bad), 1) << bad;
    EXPECT_EQ(stream.Position, 120);
  }
  // The end itself is a valid position, where a read succeeds with 0 bytes.
  EXPECT_EQ(stream.SetPointer(300), 0);
}

TEST_F(MovieFileStreamTest, ALooseFileComesFirstAndAMissingOneLeavesTheStreamEmpty) {
  std::filesystem::create_directories(dir_.path() / "MOV");
  {
    // The inner scope closes the file, so its five bytes are written before the stream opens it.
    std::ofstream out(dir_.path() / "MOV" / "MOV00005.mpg", std::ios::binary);
    out << "loose";
  }
  CMovieFileStream loose;
  ASSERT_EQ(loose.Open(u"MOV\\MOV00005.mpg", MovieArchiveName), 0);
  EXPECT_EQ(loose.File().InArchive, 0);
  uint8_t buffer[16] = {};
  int32_t read = 0;
  ASSERT_EQ(loose.Read(buffer, 16, false, &read), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), static_cast<size_t>(read)), "loose");

  CMovieFileStream missing;
  EXPECT_NE(missing.Open(u"MOV\\MOV00009.mpg", MovieArchiveName), 0);
  int64_t available = -1;
  EXPECT_EQ(missing.Size(&available), 0);
  // read still holds 5 from the loose file, so the 0 below shows that the empty stream sets the
  // count.
  EXPECT_EQ(missing.Read(buffer, 16, false, &read), 0);
  EXPECT_EQ(read, 0);
  // Event movies are plain files: without an archive name the entry is not looked for.
  CMovieFileStream plain;
  // SetUp did pack a Z.bin, so the name itself is not what is lacking.
  EXPECT_NE(plain.Open(u"Z.bin", u""), 0);
}

}  // namespace
}  // namespace velmora
