// Path resolution against the start-up folder, folders, lower-casing and the directory settings.
#include "files/paths.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "base/ustring.h"
#include "platform/registry.h"
#include "support/temp_dir.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

// Makes the missing parent folders first, so a nested test file takes one call. The stream is a
// temporary that closes at the end of its statement, so the file is on disk before the caller goes
// on.
void Touch(const fs::path& p) {
  fs::create_directories(p.parent_path());
  std::ofstream(p) << "x";
}

TEST(Paths, AbsolutePathsResolveAgainstTheStartUpFolder) {
  struct Case {
    const char16_t* base;
    const char16_t* path;
    const char16_t* expected;
  };
  // Both separators come out as forward slashes, and a base with or without a trailing separator
  // gives the same result. A path that starts with either separator is absolute and drops the
  // base.
  const Case cases[] = {
      {u"/game", u"VIS/VIS00001.op2", u"/game/VIS/VIS00001.op2"},
      {u"/game/", u"VIS\\VIS00001.op2", u"/game/VIS/VIS00001.op2"},
      {u"\\game\\", u"a", u"/game/a"},
      {u"/game", u"/abs/x\\y", u"/abs/x/y"},
      {u"/game", u"\\abs\\x", u"/abs/x"},
      {u"/game", u"C:\\x", u"/game/C:/x"},  // a drive letter means nothing here
  };
  for (const Case& c : cases) {
    SetBaseDirectory(c.base);
    EXPECT_EQ(GetAbsolutePath(c.path), c.expected) << Utf16ToUtf8(c.path);
  }
  SetBaseDirectory(u"/kept");
  // An empty folder is ignored: the one set before stays, and it is handed back with a trailing
  // separator.
  SetBaseDirectory(u"");
  EXPECT_EQ(GetBaseDirectory(), u"/kept/");
}

TEST(Paths, TheStartUpFolderStaysAfterTheWorkingDirectoryChanges) {
  test::TempDir a, b;
  const fs::path old = fs::current_path();
  fs::current_path(a.path());
  // The folder is taken from the working directory at this moment, so the call has to come between
  // the two changes: a is the start-up folder and b must not show in the result.
  InitBaseDirectory();
  fs::current_path(b.path());
  EXPECT_EQ(GetAbsolutePath(u"VIS/VIS00001.op2"), Utf8ToUtf16(a.str()) + u"/VIS/VIS00001.op2");
  // The working directory belongs to the whole process. It goes back before a and b are destroyed,
  // or later tests in this process would run from a deleted folder.
  fs::current_path(old);
}

TEST(Paths, ResolveOnDiskMatchesEachComponentWithoutRegardToCase) {
  test::TempDir dir;
  Touch(dir.path() / "Data/VIS/vis00001.OP2");
  Touch(dir.path() / "Data/exact.txt");
  // Needs a file system that tells case apart, or this would be the same file as exact.txt. With
  // both present, Exact.TXT equals neither, and EXACT.txt wins because 'E' (0x45) sorts before 'e'
  // (0x65).
  Touch(dir.path() / "Data/EXACT.txt");
  fs::create_directories(dir.path() / "Twice/b");
  fs::create_directories(dir.path() / "Twice/B");
  const std::u16string root = Utf8ToUtf16(dir.str());
  struct Case {
    const char16_t* path;
    const char* expected;
  };
  const Case cases[] = {
      {u"/Data/VIS/vis00001.OP2", "/Data/VIS/vis00001.OP2"},  // exact
      {u"/data/vis/VIS00001.op2", "/Data/VIS/vis00001.OP2"},
      {u"\\DATA\\Vis\\Vis00001.Op2", "/Data/VIS/vis00001.OP2"},
      {u"/Data/exact.txt", "/Data/exact.txt"},                // exact wins over another case
      {u"/Data/Exact.TXT", "/Data/EXACT.txt"},                // the first in byte order
      {u"/data/vis/new.op2", "/Data/VIS/new.op2"},            // missing leaf: folders resolved
      {u"/nothing/Here", "/nothing/Here"},                    // nothing matches: kept as given
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ResolveOnDisk(root + c.path), dir.str() + c.expected) << Utf16ToUtf8(c.path);
  }
  // The folder is found as Twice without regard to case, yet the next component is again tried
  // exactly first: b is chosen although B comes earlier in byte order.
  EXPECT_EQ(ResolveOnDisk(root + u"/twice/b"), dir.str() + "/Twice/b");  // exact below a folder match
}

TEST(Paths, RemoveFileSpecKeepsTheSeparator) {
  struct Case {
    const char16_t* path;
    const char16_t* expected;
  };
  // The cut falls after the last separator of either kind, and that separator is kept as written.
  // A bare file name has no folder, so the result is empty.
  const Case cases[] = {
      {u"/a/b/c.txt", u"/a/b/"}, {u"a\\b\\c", u"a\\b\\"}, {u"a/b\\c", u"a/b\\"}, {u"c.txt", u""}, {u"/", u"/"},
  };
  for (const Case& c : cases) EXPECT_EQ(RemoveFileSpec(c.path), c.expected) << Utf16ToUtf8(c.path);
}

TEST(Paths, CreateDirectoryMakesEveryMissingParent) {
  test::TempDir dir;
  SetBaseDirectory(Utf8ToUtf16(dir.str()));
  // The results told apart here are 0 for a folder that exists afterwards, 1 for an empty path and
  // 2 when a plain file is in the way.
  EXPECT_EQ(CreateDirectoryIfMissing(u""), 1);
  EXPECT_FALSE(DirectoryExists(u"a"));
  EXPECT_EQ(CreateDirectoryIfMissing(u"a/b/c/SaveData"), 0);
  EXPECT_TRUE(fs::is_directory(dir.path() / "a/b/c/SaveData"));
  EXPECT_TRUE(DirectoryExists(u"A/B"));
  EXPECT_EQ(CreateDirectoryIfMissing(u"A/b/C/savedata"), 0);  // already there, in another case
  // The call above must find the existing a/b/c/SaveData. Making the folders as spelled would
  // leave a second tree named A beside it.
  EXPECT_FALSE(fs::exists(dir.path() / "A"));
  Touch(dir.path() / "file");
  EXPECT_FALSE(DirectoryExists(u"file"));
  EXPECT_EQ(CreateDirectoryIfMissing(u"file"), 2);
  // A file in place of a parent folder gives the same result as a file in place of the last one.
  EXPECT_EQ(CreateDirectoryIfMissing(u"file/sub"), 2);
}

TEST(Paths, ToLower) {
  struct Case {
    const char16_t* in;
    const char16_t* out;
  };
  // Letters outside ASCII are lowered too: accented Latin, full-width, Greek and Cyrillic. The
  // multiplication sign stays although it stands among the accented capitals.
  const Case cases[] = {
      {u"VIS00001.OP2", u"vis00001.op2"},
      {u"_SE\\_SE00001.OGG", u"_se\\_se00001.ogg"},
      {u"ÀÉÖ×Þ", u"àéö×þ"},
      {u"ＡＢＣ", u"ａｂｃ"},
      {u"ΑΩЁЯ", u"αωёя"},
      {u"漢字かな", u"漢字かな"},
      {u"[@]`{", u"[@]`{"},  // the neighbours of A-Z stay
  };
  for (const Case& c : cases) {
    std::u16string s = c.in;
    ToLower(s);
    EXPECT_EQ(s, c.out) << Utf16ToUtf8(c.in);
  }
}

// Gives each test an empty in-memory registry and a fixed program folder, which supplies the
// default save folder /opt/game/SaveData. The store is set globally, so TearDown takes it out
// again for the tests that follow.
class DirectorySettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    store_ = std::make_shared<CMemoryRegistryStore>();
    SetRegistryStore(store_);
    SetProgramFolder(u"/opt/game");
  }
  void TearDown() override { SetRegistryStore(nullptr); }
  std::shared_ptr<CMemoryRegistryStore> store_;
};

TEST_F(DirectorySettingsTest, SaveFolderFromTheValues) {
  // The table below keeps only c_str() pointers to these two strings, so they must outlive it and
  // stay unchanged.
  const std::string long200(200, 's');
  const std::string long300(300, 't');
  struct Case {
    const char* what;
    const char* data;  // null: value missing
    const char* save;
    int32_t result;
    std::string data_dir;
    std::string save_dir;
  };
  const Case cases[] = {
      {"nothing registered", nullptr, nullptr, 0, "", "/opt/game/SaveData"},
      {"data folder with a trailing separator", "/srv/Game/", nullptr, 1, "/srv/Game", "/srv/Game/SaveData"},
      {"data folder with a trailing backslash", "/srv/Game\\", nullptr, 1, "/srv/Game", "/srv/Game/SaveData"},
      {"data folder and a save folder", "/srv/Game", "/srv/Saves", 1, "/srv/Game", "/srv/Saves"},
      {"a save folder alone is ignored", nullptr, "/srv/Saves", 0, "", "/opt/game/SaveData"},
      {"an empty data folder counts as none", "", "/srv/Saves", 0, "", "/opt/game/SaveData"},
      {"a long save folder is read whole", "/d", long200.c_str(), 1, "/d", long200},
      {"longer than 259 too", "/d", long300.c_str(), 1, "/d", long300},
  };
  for (const Case& c : cases) {
    // A new store for each case, because a value written by one case would otherwise still be
    // there for a case that expects it missing.
    store_ = std::make_shared<CMemoryRegistryStore>();
    SetRegistryStore(store_);
    if (c.data) store_->WriteString(kDirectorySettingsKey, kDataDirValue, c.data);
    if (c.save) store_->WriteString(kDirectorySettingsKey, kSaveDirValue, c.save);
    // This read has to come before the two getters, which return what it found. It gives 1 when a
    // data folder is registered and 0 when not; in the second case a registered save folder does
    // not count either.
    EXPECT_EQ(ReadDirectorySettings(), c.result) << c.what;
    EXPECT_EQ(GetDataDirectory(), Utf8ToUtf16(c.data_dir)) << c.what;
    EXPECT_EQ(GetSaveDirectory(), Utf8ToUtf16(c.save_dir)) << c.what;
  }
}

TEST_F(DirectorySettingsTest, ReadsThroughTheRegistryFile) {
  test::TempDir dir;
  // Takes out the in-memory store of SetUp so that the settings are read from the file named
  // below.
  SetRegistryStore(nullptr);
  const std::string file = dir.str() + "/conf/registry";
  SetRegistryFilePath(file);
  fs::create_directories(dir.path() / "conf");
  std::ofstream(file) << "[Software\\Quillfen\\VLMR_DVD]\nDataDir=/home/p/Game\n";
  EXPECT_EQ(ReadDirectorySettings(), 1);
  EXPECT_EQ(GetSaveDirectory(), u"/home/p/Game/SaveData");
  // The path is a global setting that points into the temporary folder, which disappears with dir,
  // so it is not left for later tests.
  SetRegistryFilePath("");
}

}  // namespace
}  // namespace velmora
