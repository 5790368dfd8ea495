// The start-up check of a PACK archive on archives built byte by byte: a whole archive passes
// without a word; no entries, a count that runs past the records, data outside the file,
// overlapping entries, a stream longer than its entry can need and a file that is no archive are
// each told in one line that names the file.
#include "files/pack_archive.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "base/ustring.h"
#include "files/pack_fixture.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace velmora {
namespace {

using test::Bytes;
using test::Cat;
using test::Header;
using test::Record;
using test::Text;

TEST(PackArchiveCheckTest, EachDamagedArchiveIsToldOnceWithItsName) {
  const uint32_t two = 12 + 2 * 76;
  const Bytes records = Cat({Record(u"a.txt", 5, 0, two), Record(u"b.txt", 3, 0, two + 5)});
  struct Case {
    const char* name;
    Bytes file;
    int32_t result;
    const char16_t* said;  // null: nothing is said
  } cases[] = {
      {"whole", Cat({Header(2), records, Text("HELLOone")}), 0, nullptr},
      {"no entries", Header(0), 4, u"holds no entries (its count is 0)"},
      {"a count below 0", Header(0xFFFFFFFF), 4, u"holds no entries (its count is -1)"},
      {"two entries of the same data", Cat({Header(2), Record(u"a.txt", 5, 0, two), Record(u"c.txt", 5, 0, two), Text("HELLO")}),
       0, nullptr},
      {"overlapping entries",
       Cat({Header(2), Record(u"a.txt", 5, 0, two), Record(u"b.txt", 3, 0, two + 4), Text("HELLOone")}), 6,
       u"the data of b.txt at 168 overlap those of a.txt at 164"},
      {"an entry inside another",
       Cat({Header(3), Record(u"a.txt", 8, 0, two + 76), Record(u"b.txt", 3, 0, two + 76 + 2),
            Record(u"c.txt", 2, 0, two + 76 + 6), Text("HELLOone")}), 6,
       u"the data of b.txt at 242 overlap those of a.txt at 240"},
      // Incompressible data: 8 literals and their flag byte, 9 bytes of stream for 8.
      {"a stream as long as its data can need", Cat({Header(1), Record(u"p.bin", 8, 9, 12 + 76), Bytes(9, 0xFF)}), 0,
       nullptr},
      {"a stream longer than its data can need", Cat({Header(1), Record(u"p.bin", 8, 10, 12 + 76), Bytes(10, 0xFF)}), 5,
       u"the stream of p.bin (10 bytes) is longer than any that unpacks to its 8 bytes"},
      {"an empty entry at offset 0", Cat({Header(1), Record(u"e", 0, 0, 0)}), 0, nullptr},
      {"a count past the end of the file", Cat({Header(40), records, Text("HELLOone")}), 2,
       u"its count of 40 entries runs past its 172 bytes, which hold 2"},
      {"a count of millions", Cat({Header(0x7FFFFFFF), records}), 2, u"its count of 2147483647 entries runs past"},
      // The data of the entries fill the room that the count gives a third record.
      {"a count that runs into the data",
       Cat({Header(3), records, Text("HELLOone"), Bytes(76, 0)}), 2,
       u"lists more entries than it holds: its count of 3 entries runs into the data of a.txt at 164"},
      {"data past the end", Cat({Header(2), records, Text("HELLO")}), 3, u"the data of b.txt lie outside its 169 bytes"},
      {"no archive", Text("KCAP and more than twelve bytes"), 1, u"is missing or no archive"},
      {"empty", {}, 1, u"is missing or no archive"},
  };
  test::TempDir dir;
  test::LogCapture log;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = (dir.path() / "data4.pak").string();
    test::WriteBytes(path, c.file);
    log.Clear();
    EXPECT_EQ(CheckPackArchive(path), c.result);
    const auto lines = log.Lines();
    if (!c.said) {
      EXPECT_TRUE(lines.empty()) << log.Dump();
      continue;
    }
    EXPECT_EQ(lines.size(), 1u) << log.Dump();
    const std::u16string line = lines.empty() ? u"" : lines[0];
    EXPECT_NE(line.find(u"CheckPackArchive >> " + Utf8ToUtf16(path) + u" "), std::u16string::npos) << log.Dump();
    EXPECT_NE(line.find(c.said), std::u16string::npos) << log.Dump();
  }
  log.Clear();
  EXPECT_EQ(CheckPackArchive((dir.path() / "none.pak").string()), 1);
  EXPECT_TRUE(log.Contains(u"none.pak is missing or no archive"));
}

}  // namespace
}  // namespace velmora
