// CFile over loose files and PACK entries, on archives built byte by byte.
#include "files/cfile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "base/ustring.h"
#include "files/pack_archive.h"
#include "files/paths.h"
#include "files/pack_fixture.h"
#include "support/temp_dir.h"

namespace velmora {
namespace {

using test::Bytes;
using test::Cat;
using test::Header;
using test::Record;
using test::Text;
namespace fs = std::filesystem;

Bytes DataOf(const CFile& f) { return f.Data ? Bytes(f.Data, f.Data + f.Size) : Bytes{}; }

// VIS.pak: five entries, the data after the records.
//   vis00001.op2  "HELLO" raw
//   Same.txt      "one"   raw
//   same.TXT      "two"   raw (a second entry of an equal name)
//   pk.bin        "ababab" as a 5-byte LZSS stream
//   eq.bin        "RAW!"  with its packed size equal to its unpacked size (read raw)
Bytes MainArchive() {
  const uint32_t base = 12 + 5 * 76;
  return Cat({Header(5),
              Record(u"vis00001.op2", 5, 0, base),
              Record(u"Same.txt", 3, 0, base + 5),
              Record(u"same.TXT", 3, 0, base + 8),
              Record(u"pk.bin", 6, 5, base + 11),
              Record(u"eq.bin", 4, 4, base + 16),
              Text("HELLO"), Text("one"), Text("two"), Bytes{0x03, 'a', 'b', 0xEE, 0xF1}, Text("RAW!")});
}

// One entry "A" holding "hi", its record nibble-swapped, every byte written out.
Bytes SwappedArchive() {
  Bytes b = {'P', 'A', 'C', 'K', 1, 0, 0, 0, 1, 0, 0, 0, 0x14, 0x00};
  b.insert(b.end(), 62, 0x00);                   // rest of the name
  b.insert(b.end(), {0x20, 0x00, 0x00, 0x00});   // unpacked size 2
  b.insert(b.end(), {0x00, 0x00, 0x00, 0x00});   // packed size 0
  b.insert(b.end(), {0x85, 0x00, 0x00, 0x00});   // offset 88
  b.insert(b.end(), {'h', 'i'});
  return b;
}

class CFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetBaseDirectory(Utf8ToUtf16(dir_.str()));
    test::WriteBytes(dir_.path() / "VIS.pak", MainArchive());
    test::WriteBytes(dir_.path() / "data4.pak", MainArchive());
    test::WriteBytes(dir_.path() / "swap.pak", SwappedArchive());
  }
  void Write(const std::string& rel, const Bytes& bytes) { test::WriteBytes(dir_.path() / rel, bytes); }
  fs::path P(const std::string& rel) const { return dir_.path() / rel; }
  test::TempDir dir_;
};

TEST_F(CFileTest, LoadFindsEntriesAsTheGameNamesThem) {
  struct Case {
    const char16_t* path;
    const char16_t* archive;
    int32_t result;
    const char* data;
    const char16_t* stored_name;
  };
  const Case cases[] = {
      {u"VIS/vis00001.op2", u"", 0, "HELLO", u"vis00001.op2"},     // archive from the folder
      {u"VIS\\VIS00001.OP2", u"", 0, "HELLO", u"vis00001.op2"},    // any case, either separator
      {u"anything/vis00001.op2", u"data4.pak", 0, "HELLO", u"vis00001.op2"},  // named archive
      {u"VIS/SAME.TXT", u"", 0, "one", u"Same.txt"},               // first of two equal names
      {u"VIS/pk.bin", u"", 0, "ababab", u"pk.bin"},                // packed entry unpacked
      {u"VIS/eq.bin", u"", 0, "RAW!", u"eq.bin"},                  // equal sizes read raw
      {u"A", u"swap.pak", 0, "hi", u"A"},                          // swapped records
      {u"VIS/missing.op2", u"", 1, "", u""},
      {u"NOPE/vis00001.op2", u"", 1, "", u""},                     // no such archive
      {u"x/vis00001.op2", u"missing.pak", 1, "", u""},
      {u"", u"", 1, "", u""},
  };
  for (const Case& c : cases) {
    CFile f;
    EXPECT_EQ(f.Load(c.path, c.archive), c.result) << Utf16ToUtf8(c.path);
    EXPECT_EQ(DataOf(f), Text(c.data)) << Utf16ToUtf8(c.path);
    EXPECT_EQ(f.Path, c.stored_name) << Utf16ToUtf8(c.path);
    EXPECT_EQ(f.Handle, nullptr);
    EXPECT_EQ(f.InArchive, 0);
  }
}

TEST_F(CFileTest, LooseFileWinsOverTheEntryAndIsFoundWithoutRegardToCase) {
  Write("vis/Vis00001.OP2", Text("LOOSE"));
  CFile f;
  ASSERT_EQ(f.Load(u"VIS/VIS00001.op2"), 0);
  EXPECT_EQ(DataOf(f), Text("LOOSE"));
  EXPECT_EQ(f.Path, u"VIS/VIS00001.op2");  // the caller's path for a loose file
  // The loose folder "vis" now hides nothing from the archive VIS.pak: other entries still come
  // from it.
  ASSERT_EQ(f.Load(u"VIS/same.txt"), 0);
  EXPECT_EQ(DataOf(f), Text("one"));
}

TEST_F(CFileTest, StreamingAnEntryIsBoundedByTheEntry) {
  CFile f;
  ASSERT_EQ(f.Open(u"VIS/vis00001.op2", kFileRead), 0);
  EXPECT_EQ(f.InArchive, 1);
  EXPECT_EQ(f.ArchiveOffset, 12u + 5 * 76);
  EXPECT_EQ(f.Size, 5u);
  char buf[16] = {};
  uint32_t got = 99;
  ASSERT_EQ(f.Read(3, buf, &got), 0);
  EXPECT_EQ(got, 3u);
  EXPECT_EQ(std::string(buf, 3), "HEL");
  EXPECT_EQ(f.Tell(), 3u);
  ASSERT_EQ(f.Read(10, buf, &got), 0);  // only the bytes left in the entry
  EXPECT_EQ(got, 2u);
  EXPECT_EQ(std::string(buf, 2), "LO");
  ASSERT_EQ(f.Read(10, buf, &got), 0);  // at its end: nothing
  EXPECT_EQ(got, 0u);
  EXPECT_EQ(f.Write(1, "x"), 2);
  EXPECT_EQ(f.Seek(6), 2);
  ASSERT_EQ(f.Seek(1), 0);
  ASSERT_EQ(f.Read(2, buf, &got), 0);
  EXPECT_EQ(std::string(buf, got), "EL");
  // Readers that position the handle themselves may leave it outside the entry: nothing is read
  // there, before or after.
  ASSERT_EQ(std::fseek(f.Handle, 0, SEEK_SET), 0);
  ASSERT_EQ(f.Read(4, buf, &got), 0);
  EXPECT_EQ(got, 0u);
  ASSERT_EQ(std::fseek(f.Handle, static_cast<long>(f.ArchiveOffset + 9), SEEK_SET), 0);
  ASSERT_EQ(f.Read(4, buf, &got), 0);
  EXPECT_EQ(got, 0u);
  f.Close();
  EXPECT_EQ(f.Read(1, buf, &got), 1);
  EXPECT_EQ(f.Path, u"vis00001.op2");  // Close keeps the path
}

TEST_F(CFileTest, OpenRefusesWhatCannotBeStreamed) {
  CFile f;
  EXPECT_EQ(f.Open(u"VIS/pk.bin", kFileRead), 1);  // packed
  EXPECT_EQ(f.Handle, nullptr);
  EXPECT_EQ(f.Open(u"VIS/vis00001.op2", 3), 1);    // archives only for mode 1
  EXPECT_EQ(f.Open(u"VIS/missing", kFileRead), 1);
  EXPECT_EQ(f.Open(u"", kFileRead), 1);
  EXPECT_EQ(f.Open(u"VIS/eq.bin", kFileRead), 0);  // equal sizes stream raw
}

TEST_F(CFileTest, WriteModesOnLooseFiles) {
  CFile f;
  EXPECT_EQ(f.Open(u"out/new.bin", kFileWriteCreate), 1);  // folders are not created
  EXPECT_EQ(f.Open(u"new.bin", 2), 1);                      // must exist
  ASSERT_EQ(f.Open(u"new.bin", kFileWriteCreate), 0);
  EXPECT_EQ(f.Write(5, "abcde"), 0);
  EXPECT_EQ(f.Tell(), 5u);
  EXPECT_EQ(f.Seek(2), 0);
  EXPECT_EQ(f.Write(1, "X"), 0);
  EXPECT_EQ(f.Seek(9), 2);  // outside the file
  f.Close();
  EXPECT_EQ(test::ReadBytes(P("new.bin")), Text("abXde"));

  ASSERT_EQ(f.Open(u"new.bin", 0x13), 0);  // open or create, read and write: keeps the bytes
  EXPECT_EQ(f.Size, 5u);
  char buf[8];
  uint32_t got = 0;
  EXPECT_EQ(f.Read(2, buf, &got), 0);
  EXPECT_EQ(std::string(buf, got), "ab");
  EXPECT_EQ(f.Write(1, "Y"), 0);
  f.Close();
  EXPECT_EQ(test::ReadBytes(P("new.bin")), Text("abYde"));

  ASSERT_EQ(f.Open(u"new.bin", kFileWriteCreate), 0);  // create or truncate
  f.Close();
  EXPECT_EQ(test::ReadBytes(P("new.bin")), Bytes{});
  EXPECT_EQ(f.Write(1, "x"), 1);
  EXPECT_EQ(f.Open(u"VIS", kFileRead), 1);  // a folder is not a file
}

TEST_F(CFileTest, ALimitedFileEndsAtItsLimit) {
  // A reader that has taken a trailer off the end hands the file on without it.
  Write("chunks.dat", Text("chunkTRAILER"));
  CFile f;
  EXPECT_EQ(f.LimitTo(1), 1);  // not open
  ASSERT_EQ(f.Open(u"chunks.dat", kFileRead), 0);
  EXPECT_EQ(f.LimitTo(13), 2);  // past the end
  ASSERT_EQ(f.LimitTo(5), 0);
  EXPECT_EQ(f.Size, 5u);
  char buf[16];
  uint32_t got = 0;
  ASSERT_EQ(f.Read(16, buf, &got), 0);
  EXPECT_EQ(std::string(buf, got), "chunk");
  EXPECT_EQ(f.Read(4, buf, &got), 0);
  EXPECT_EQ(got, 0u);
  EXPECT_EQ(f.Seek(6), 2);
  ASSERT_EQ(f.Seek(3), 0);
  ASSERT_EQ(f.Read(16, buf, &got), 0);
  EXPECT_EQ(std::string(buf, got), "nk");
  f.Close();
  ASSERT_EQ(f.Open(u"chunks.dat", kFileRead), 0);  // a new open has no limit
  ASSERT_EQ(f.Read(16, buf, &got), 0);
  EXPECT_EQ(got, 12u);
}

TEST_F(CFileTest, HostileArchivesFailWithoutReadingOutside) {
  const uint32_t base1 = 12 + 76;
  struct Case {
    const char* what;
    Bytes archive;
    int32_t load;  // result of Load of entry "e"
    int32_t open;  // result of Open of entry "e"
  };
  const Case cases[] = {
      {"not PACK", Cat({Text("KCAP"), Bytes{1, 0, 0, 0, 0, 0, 0, 0}, Record(u"e", 1, 0, base1), Text("x")}), 1, 1},
      {"truncated header", Text("PACK\x01"), 1, 1},
      {"empty file", {}, 1, 1},
      {"count says more records than there are", Cat({Header(9), Record(u"a", 1, 0, base1)}), 1, 1},
      {"negative count", Cat({Header(0x80000001u), Record(u"e", 1, 0, base1), Text("x")}), 1, 1},
      {"data past the end", Cat({Header(1), Record(u"e", 10, 0, base1), Text("abc")}), 4, 1},
      {"offset past the end", Cat({Header(1), Record(u"e", 1, 0, 5000), Text("abc")}), 4, 1},
      {"offset + length wraps 32 bits", Cat({Header(1), Record(u"e", 0x20, 0, 0xFFFFFFF0u), Text("abc")}), 4, 1},
      {"unpacked size beyond what the stream can give", Cat({Header(1), Record(u"e", 0xFFFFFFFFu, 5, base1), Bytes{0, 0, 0, 0, 0}}), 4, 1},
      {"packed stream ends early", Cat({Header(1), Record(u"e", 40, 5, base1), Bytes{0x03, 'a', 'b', 0xEE, 0xF1}}), 4, 1},
      {"packed stored length past the end", Cat({Header(1), Record(u"e", 6, 50, base1), Bytes{0x03, 'a', 'b', 0xEE, 0xF1}}), 4, 1},
  };
  for (const Case& c : cases) {
    test::WriteBytes(P("bad.pak"), c.archive);
    CFile f;
    EXPECT_EQ(f.Load(u"e", u"bad.pak"), c.load) << c.what;
    EXPECT_EQ(f.Data, nullptr) << c.what;
    EXPECT_EQ(f.Size, 0u) << c.what;
    EXPECT_EQ(f.Handle, nullptr) << c.what;
    EXPECT_EQ(f.Open(u"e", kFileRead, u"bad.pak"), c.open) << c.what;
    EXPECT_EQ(f.Handle, nullptr) << c.what;
  }
}

TEST_F(CFileTest, NamesAreBoundedAt32Units) {
  // A name that fills the field has no terminator: it ends at 32 units and does not run into the
  // size fields behind it.
  const std::u16string full(32, u'N');
  const uint32_t base = 12 + 2 * 76;
  test::WriteBytes(P("names.pak"), Cat({Header(2), Record(full, 2, 0, base), Record(u"next", 1, 0, base + 2), Text("ABC")}));
  std::vector<PackEntryInfo> entries;
  ASSERT_EQ(ReadPackDirectory(P("names.pak").string(), entries), 0);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].Name, full);
  CFile f;
  ASSERT_EQ(f.Load(full, u"names.pak"), 0);
  EXPECT_EQ(DataOf(f), Text("AB"));
  EXPECT_EQ(f.Load(std::u16string(31, u'N'), u"names.pak"), 1);
  ASSERT_EQ(f.Load(u"NEXT", u"names.pak"), 0);
  EXPECT_EQ(DataOf(f), Text("C"));
}

TEST_F(CFileTest, SwapFlagIsTheLowByte) {
  struct Case {
    uint32_t flags;
    bool swapped;
  };
  const Case cases[] = {{0, false}, {1, true}, {0x101, true}, {0x100, false}, {2, false}};
  const uint32_t base = 12 + 76;
  for (const Case& c : cases) {
    Bytes rec = Record(u"e", 1, 0, base);
    test::WriteBytes(P("f.pak"), Cat({Header(1, c.flags), c.swapped ? test::Swapped(rec) : rec, Text("z")}));
    CFile f;
    EXPECT_EQ(f.Load(u"e", u"f.pak"), 0) << c.flags;
    EXPECT_EQ(DataOf(f), Text("z")) << c.flags;
  }
}

TEST_F(CFileTest, LoadedDataHas32SpareBytesAndFailuresLeaveNothing) {
  CFile f;
  ASSERT_EQ(f.Load(u"VIS/pk.bin"), 0);
  // The 32 spare bytes after the data are there to be written (ASan would catch a short buffer).
  for (int i = 0; i < 32; ++i) f.Data[f.Size + i] = 0;
  EXPECT_EQ(f.Load(u"VIS/missing"), 1);
  EXPECT_EQ(f.Data, nullptr);
  EXPECT_EQ(f.Size, 0u);
  EXPECT_TRUE(f.Path.empty());
  Write("empty.bin", {});
  ASSERT_EQ(f.Load(u"empty.bin"), 0);
  EXPECT_NE(f.Data, nullptr);  // an empty file is loaded: it has its spare bytes
  EXPECT_EQ(f.Size, 0u);
}

TEST_F(CFileTest, CopyFromCopiesDataNeverAHandle) {
  CFile loaded;
  ASSERT_EQ(loaded.Load(u"VIS/vis00001.op2"), 0);
  CFile copy;
  copy.CopyFrom(loaded);
  EXPECT_EQ(DataOf(copy), Text("HELLO"));
  EXPECT_NE(copy.Data, loaded.Data);
  EXPECT_EQ(copy.Path, loaded.Path);
  CFile streaming;
  ASSERT_EQ(streaming.Open(u"VIS/vis00001.op2", kFileRead), 0);
  copy.CopyFrom(streaming);
  EXPECT_EQ(copy.Handle, nullptr);  // two objects never close one handle
  EXPECT_EQ(copy.Data, nullptr);
  EXPECT_EQ(copy.Size, 5u);
  copy.CopyFrom(copy);
  EXPECT_EQ(copy.Size, 5u);
}

TEST(FileNames, NameAndExtension) {
  struct Case {
    const char16_t* path;
    const char16_t* name;
    const char16_t* ext;
  };
  const Case cases[] = {
      {u"VIS\\VIS00001.op2", u"VIS00001.op2", u"op2"},
      {u"EXFADE/EF01.op2", u"EF01.op2", u"op2"},
      {u"/a/b\\c", u"c", u""},
      {u"plain", u"plain", u""},
      {u"folder/", u"", u""},
      {u"a.b.mpg", u"a.b.mpg", u"mpg"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GetFileName(c.path), c.name) << Utf16ToUtf8(c.path);
    EXPECT_EQ(GetExtension(c.path), c.ext) << Utf16ToUtf8(c.path);
  }
}

TEST_F(CFileTest, ExistsAndDelete) {
  Write("Saves/save001.dat", Text("x"));
  EXPECT_TRUE(FileExists(u"saves/SAVE001.dat"));
  EXPECT_FALSE(FileExists(u"Saves"));  // a folder
  EXPECT_FALSE(FileExists(u"VIS/vis00001.op2"));  // only loose files
  EXPECT_FALSE(FileExists(u""));
  EXPECT_EQ(DeleteFileIfExists(u""), 1);
  EXPECT_EQ(DeleteFileIfExists(u"nothing.bin"), 0);
  EXPECT_EQ(DeleteFileIfExists(u"saves/save001.DAT"), 0);
  EXPECT_FALSE(fs::exists(P("Saves/save001.dat")));
  EXPECT_EQ(DeleteFileIfExists(u"Saves"), 2);
}

TEST_F(CFileTest, WriteFileReplacingSwapsInOnlyWhatWasWholeWritten) {
  Write("SaveData/config.dat", Text("old"));
  EXPECT_EQ(WriteFileReplacing(u"savedata/CONFIG.DAT", "new!", 4), 0);  // the existing file, any case
  EXPECT_EQ(test::ReadBytes(P("SaveData/config.dat")), Text("new!"));
  EXPECT_FALSE(fs::exists(P("SaveData/config.dat.tmp")));
  EXPECT_EQ(WriteFileReplacing(u"SaveData/empty.dat", nullptr, 0), 0);
  EXPECT_EQ(test::ReadBytes(P("SaveData/empty.dat")), Bytes{});
  EXPECT_EQ(WriteFileReplacing(u"missing/folder.dat", "x", 1), 1);
  EXPECT_EQ(WriteFileReplacing(u"", "x", 1), 1);
  fs::create_directories(P("SaveData/dir.dat"));  // the rename cannot replace a folder
  EXPECT_EQ(WriteFileReplacing(u"SaveData/dir.dat", "x", 1), 3);
  EXPECT_FALSE(fs::exists(P("SaveData/dir.dat.tmp")));
  EXPECT_EQ(test::ReadBytes(P("SaveData/config.dat")), Text("new!"));
}

}  // namespace
}  // namespace velmora
