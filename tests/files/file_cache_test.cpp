// The file cache: round-robin replacement, matching by file name, and failed loads.
#include "files/file_cache.h"

#include <gtest/gtest.h>

#include <string>

#include "base/ustring.h"
#include "files/pack_fixture.h"
#include "files/paths.h"
#include "support/temp_dir.h"

namespace velmora {
namespace {

using test::Text;

class FileCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetBaseDirectory(Utf8ToUtf16(dir_.str()));
    ClearFileCache();
  }
  void TearDown() override { ClearFileCache(); }
  void Write(const std::string& rel, const std::string& text) { test::WriteBytes(dir_.path() / rel, Text(text)); }
  static std::string Contents(const CFile* f) {
    return f && f->Data ? std::string(reinterpret_cast<const char*>(f->Data), f->Size) : "(none)";
  }
  test::TempDir dir_;
};

TEST_F(FileCacheTest, ThirtyThirdLoadReplacesTheFirstSlot) {
  for (int i = 0; i <= 32; ++i) Write("VIS/f" + std::to_string(i), "old" + std::to_string(i));
  for (int i = 0; i < 32; ++i) ASSERT_NE(LoadCachedFile(Utf8ToUtf16("VIS/f" + std::to_string(i))), nullptr);
  // Changed on disk: a cached name is not read again.
  Write("VIS/f0", "new0");
  Write("VIS/f1", "new1");
  EXPECT_EQ(Contents(LoadCachedFile(u"VIS/f0")), "old0");
  CFile* f32 = LoadCachedFile(u"VIS/f32");
  EXPECT_EQ(Contents(f32), "old32");
  // f32 took f0's slot, so f0 is read again, into the next slot (f1's).
  CFile* f0 = LoadCachedFile(u"VIS/f0");
  EXPECT_EQ(Contents(f0), "new0");
  EXPECT_NE(f0, f32);
  EXPECT_EQ(Contents(LoadCachedFile(u"VIS/f1")), "new1");
  EXPECT_EQ(Contents(LoadCachedFile(u"VIS/f2")), "old2");
}

TEST_F(FileCacheTest, SameFileNameInAnotherFolderSharesTheEntry) {
  Write("VIS/VIS00001.op2", "vis");
  Write("EXFADE/VIS00001.op2", "exfade");
  CFile* a = LoadCachedFile(u"VIS\\VIS00001.op2");
  CFile* b = LoadCachedFile(u"EXFADE/VIS00001.op2");
  EXPECT_EQ(a, b);
  EXPECT_EQ(Contents(b), "vis");
  // The name is compared with case: another case is another entry (the loose file itself is
  // still found without regard to case).
  CFile* c = LoadCachedFile(u"EXFADE/vis00001.op2");
  EXPECT_NE(c, a);
  EXPECT_EQ(Contents(c), "exfade");
}

TEST_F(FileCacheTest, AFailedLoadLeavesNoSlotAnsweringToTheName) {
  // A packed entry whose stream ends early gets as far as naming the slot before it fails.
  const uint32_t base = 12 + 76;
  test::WriteBytes(dir_.path() / "BAD.pak",
                   test::Cat({test::Header(1), test::Record(u"bad.op2", 40, 5, base), test::Bytes{0x03, 'a', 'b', 0xEE, 0xF1}}));
  for (int i = 0; i < 32; ++i) {
    Write("VIS/f" + std::to_string(i), "x");
    ASSERT_NE(LoadCachedFile(Utf8ToUtf16("VIS/f" + std::to_string(i))), nullptr);
  }
  EXPECT_EQ(LoadCachedFile(u"BAD/bad.op2"), nullptr);
  EXPECT_EQ(LoadCachedFile(u"BAD/bad.op2"), nullptr);  // not found in the emptied slot
  EXPECT_EQ(LoadCachedFile(u"missing.op2"), nullptr);
  // The failed load emptied slot 0 (f0), which is read again; the rest are still cached.
  Write("VIS/f0", "again");
  Write("VIS/f5", "changed");
  EXPECT_EQ(Contents(LoadCachedFile(u"VIS/f0")), "again");
  EXPECT_EQ(Contents(LoadCachedFile(u"VIS/f5")), "x");
}

}  // namespace
}  // namespace velmora
