// velmora-pack and velmora-lzss: round trips, archives they did not write, and their errors.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "base/ustring.h"
#include "files/cfile.h"
#include "files/pack_fixture.h"
#include "files/paths.h"
#include "support/temp_dir.h"
#include "support/test_paths.h"

namespace velmora {
namespace {

using test::Bytes;
using test::Cat;
using test::Header;
using test::Record;
using test::Text;
namespace fs = std::filesystem;

std::string Tool(const char* name) { return test::ToolPath(name).string(); }

// What one run of a tool left behind. The status is the exit code, or -1 when the process did not
// exit normally, for example when a signal ended it.
struct ToolRun {
  int status;
  std::string out;
  std::string err;
};

class ToolTest : public ::testing::Test {
 protected:
  // Makes the temporary folder the base for relative paths, so CFile finds the archive by the bare
  // name a.pak while the tools get full paths from P().
  void SetUp() override { SetBaseDirectory(Utf8ToUtf16(dir_.str())); }
  // Runs a tool with arguments (quoted here) and collects its exit status and output.
  ToolRun Exec(const char* tool, const std::vector<std::string>& args) {
    // Single quotes keep the shell from splitting or expanding an argument. An argument must not
    // contain a single quote itself, as nothing here escapes it.
    std::string cmd = "'" + Tool(tool) + "'";
    for (const std::string& a : args) cmd += " '" + a + "'";
    const std::string out = dir_.str() + "/stdout.txt", err = dir_.str() + "/stderr.txt";
    cmd += " >'" + out + "' 2>'" + err + "'";
    // Waits until the tool has ended, so both output files are complete when they are read. The
    // value is a wait status and not the exit code, hence the macros below.
    const int raw = std::system(cmd.c_str());
    const Bytes o = test::ReadBytes(out), e = test::ReadBytes(err);
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, std::string(o.begin(), o.end()), std::string(e.begin(), e.end())};
  }
  std::string P(const std::string& rel) const { return (dir_.path() / rel).string(); }
  void Write(const std::string& rel, const Bytes& b) { test::WriteBytes(dir_.path() / rel, b); }
  test::TempDir dir_;
};

// The generator and the fixed seed give the same bytes in every run, and the mask leaves only 16
// different values.
Bytes Random(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes b(n);
  for (auto& x : b) x = static_cast<uint8_t>(rng() & 0x0F);  // compressible, but not trivially
  return b;
}

TEST_F(ToolTest, PackRoundTripsEveryForm) {
  const std::vector<std::pair<std::string, Bytes>> files = {
      {"TAK00000.BIN", Random(3000, 1)},
      {"VIS00001.op2", Bytes(5000, 0x7F)},
      {"empty.txt", {}},
      {"one.bin", {9}},  // packing cannot shorten it: stored raw
  };
  for (const auto& [name, data] : files) Write("in/" + name, data);
  struct Case {
    std::vector<std::string> flags;
    bool packed;
  };
  // The four combinations of the two flags. Swapping alone must leave the stored sizes equal to
  // the file sizes, so it counts as not packed.
  const Case cases[] = {{{}, false}, {{"--lzss"}, true}, {{"--swap"}, false}, {{"--lzss", "--swap"}, true}};
  for (const Case& c : cases) {
    std::string label;
    for (const auto& f : c.flags) label += f + " ";
    std::vector<std::string> args = {"create"};
    args.insert(args.end(), c.flags.begin(), c.flags.end());
    args.push_back(P("a.pak"));
    for (const auto& f : files) args.push_back(P("in/" + f.first));
    ToolRun r = Exec("velmora-pack", args);
    ASSERT_EQ(r.status, 0) << label << r.err;

    r = Exec("velmora-pack", {"list", P("a.pak")});
    ASSERT_EQ(r.status, 0) << label << r.err;
    std::vector<std::string> lines;
    for (size_t at = 0; at < r.out.size();) {
      size_t nl = r.out.find('\n', at);
      lines.push_back(r.out.substr(at, nl - at));
      at = nl + 1;
    }
    ASSERT_EQ(lines.size(), files.size()) << label;
    // The data start right after the 12-byte header and four 76-byte records, at 316. Unpacked,
    // the first file takes 3000 bytes, so the second must be listed at 3316.
    uint32_t offset = 12 + 76 * 4;
    for (size_t i = 0; i < files.size(); ++i) {
      const std::string size = std::to_string(files[i].second.size());
      const std::string prefix = files[i].first + "\t" + size + "\t";
      EXPECT_EQ(lines[i].rfind(prefix, 0), 0u) << label << lines[i];
      const std::string rest = lines[i].substr(prefix.size());
      // stoul stops at the tab, so a rest of "3000<tab>316" gives 3000 here, and the text after
      // the tab is compared with the expected offset.
      const uint32_t stored = static_cast<uint32_t>(std::stoul(rest));
      EXPECT_EQ(rest.substr(rest.find('\t') + 1), std::to_string(offset)) << label << lines[i];
      // The limit leaves out empty.txt and one.bin, which packing cannot make shorter.
      if (c.packed && files[i].second.size() > 100) {
        EXPECT_LT(stored, files[i].second.size()) << label;
      }
      if (!c.packed) {
        EXPECT_EQ(stored, files[i].second.size()) << label;
      }
      // Advancing by the stored size and not the file size demands that the entries follow each
      // other without gaps, packed or not.
      offset += stored;
    }

    // Every case extracts to the same folder. Without this, files left by the case before could
    // hide an extraction that wrote nothing.
    fs::remove_all(P("out"));
    r = Exec("velmora-pack", {"extract", P("a.pak"), P("out")});
    ASSERT_EQ(r.status, 0) << label << r.err;
    for (const auto& [name, data] : files) {
      EXPECT_EQ(test::ReadBytes(P("out/" + name)), data) << label << name;
      CFile f;  // and the game reads what the tool wrote
      ASSERT_EQ(f.Load(Utf8ToUtf16(name), u"a.pak"), 0) << label << name;
      EXPECT_EQ(Bytes(f.Data, f.Data + f.Size), data) << label << name;
    }
  }
}

TEST_F(ToolTest, PackReadsAHandBuiltArchive) {
  const uint32_t base = 12 + 3 * 76;
  Bytes recs = Cat({Record(u"vis00001.op2", 5, 0, base), Record(u"VIS00001.OP2", 3, 0, base + 5),
                    Record(u"pk.bin", 6, 5, base + 8)});
  // Only the records are swapped; the header and the data stay plain. The 5-byte stream of pk.bin
  // gives the two literals a and b, then a back reference copies 4 more bytes, reading its own
  // output as it goes: 6 bytes, ababab.
  Write("h.pak", Cat({Header(3, 1), test::Swapped(recs), Text("HELLO"), Text("two"), Bytes{0x03, 'a', 'b', 0xEE, 0xF1}}));
  ToolRun r = Exec("velmora-pack", {"list", P("h.pak")});
  ASSERT_EQ(r.status, 0) << r.err;
  // A raw entry has a packed size of 0 in its record, but the list shows the bytes it really
  // takes, so the second column repeats the first for the two raw entries.
  EXPECT_EQ(r.out, "vis00001.op2\t5\t5\t240\nVIS00001.OP2\t3\t3\t245\npk.bin\t6\t5\t248\n");
  // Named entries are found as the game finds them.
  r = Exec("velmora-pack", {"extract", P("h.pak"), P("named"), "Vis00001.Op2", "PK.BIN"});
  ASSERT_EQ(r.status, 0) << r.err;
  // The output file takes the name in the record, not the spelling asked for. Two records match
  // without regard to case, and the earlier one wins: HELLO, not two.
  EXPECT_EQ(test::ReadBytes(P("named/vis00001.op2")), Text("HELLO"));
  EXPECT_EQ(test::ReadBytes(P("named/pk.bin")), Text("ababab"));
  // All entries: the one hidden by an earlier equal name is skipped, and said so.
  r = Exec("velmora-pack", {"extract", P("h.pak"), P("all")});
  // Skipping a hidden entry is only a notice on the error output; the run still succeeds.
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("hidden"), std::string::npos);
  EXPECT_EQ(test::ReadBytes(P("all/vis00001.op2")), Text("HELLO"));
  EXPECT_FALSE(fs::exists(P("all/VIS00001.OP2")));
}

TEST_F(ToolTest, PackErrors) {
  // A name of 32 characters is one more than the tool accepts, so this sits just past the limit.
  Write("in/" + std::string(32, 'n'), Text("x"));
  Write("in/ok", Text("x"));
  // Twelve bytes, as long as a whole header, so the file is turned down for its first letters and
  // not for its length.
  Write("bad.pak", Text("NOTPACK....."));
  const uint32_t base = 12 + 2 * 76;
  // The data start at 164 and hold a single byte. The record cut claims 50 bytes from 165, which
  // is already the end of the file, while the first record is complete and fails only for its
  // name.
  Write("evil.pak", Cat({Header(2), Record(u"../evil", 1, 0, base), Record(u"cut", 50, 0, base + 1), Text("E")}));
  // The count promises 3 records, which need 240 bytes with the header, but the file ends after
  // one, at 88.
  Write("short.pak", Cat({Header(3), Record(u"a", 1, 0, 12 + 3 * 76)}));
  struct Case {
    const char* what;
    std::vector<std::string> args;
    int status;
    const char* message;
  };
  const Case cases[] = {
      {"no verb", {}, 2, "usage"},
      {"unknown verb", {"frob"}, 2, "usage"},
      {"unknown flag", {"create", "--zip", P("x.pak"), P("in/ok")}, 2, "usage"},
      {"missing input", {"create", P("x.pak"), P("in/none")}, 1, "cannot read"},
      {"name too long", {"create", P("x.pak"), P("in/" + std::string(32, 'n'))}, 1, "longer than 31"},
      {"not an archive", {"list", P("bad.pak")}, 1, "not a PACK"},
      {"missing archive", {"list", P("none.pak")}, 1, "not a PACK"},
      {"records cut short", {"list", P("short.pak")}, 1, "ends before"},
      {"missing entry", {"extract", P("evil.pak"), P("o"), "nothing"}, 1, "not found"},
      {"entry past the end", {"extract", P("evil.pak"), P("o"), "cut"}, 1, "truncated or corrupt"},
      {"a name that climbs out", {"extract", P("evil.pak"), P("o/deep")}, 1, "refusing"},
  };
  // A wrong command line exits with 2 and prints the usage; a well-formed command that fails in
  // its work exits with 1.
  for (const Case& c : cases) {
    ToolRun r = Exec("velmora-pack", c.args);
    EXPECT_EQ(r.status, c.status) << c.what;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.what << ": " << r.err;
  }
  // This is where ../evil would land when extracting to o/deep. The line after it checks that no
  // failed create left an archive behind.
  EXPECT_FALSE(fs::exists(P("o/evil")));
  EXPECT_FALSE(fs::exists(P("x.pak")));
}

TEST_F(ToolTest, LzssRoundTripAndHandBuiltStream) {
  const Bytes data = Random(20000, 5);
  Write("in.bin", data);
  ToolRun r = Exec("velmora-lzss", {"pack", P("in.bin"), P("in.lz")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_LT(test::ReadBytes(P("in.lz")).size(), data.size());
  // The size is passed in because the stream does not carry its own unpacked length.
  r = Exec("velmora-lzss", {"unpack", P("in.lz"), P("back.bin"), std::to_string(data.size())});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(test::ReadBytes(P("back.bin")), data);

  // One literal A, then a back reference that repeats it 18 times from its own output: 1 + 18 = 19
  // bytes from a stream of 4.
  Write("hand.lz", Bytes{0x01, 'A', 0xEE, 0xFF});
  r = Exec("velmora-lzss", {"unpack", P("hand.lz"), P("hand.bin"), "19"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(test::ReadBytes(P("hand.bin")), Bytes(19, 'A'));

  Write("empty.bin", {});
  r = Exec("velmora-lzss", {"pack", P("empty.bin"), P("empty.lz")});
  EXPECT_EQ(r.status, 0);
  // Empty input is no error and packs to an empty stream, without even a flag byte.
  EXPECT_EQ(test::ReadBytes(P("empty.lz")), Bytes{});
}

TEST_F(ToolTest, LzssErrors) {
  Write("hand.lz", Bytes{0x01, 'A', 0xEE, 0xFF});
  struct Case {
    const char* what;
    std::vector<std::string> args;
    int status;
    const char* message;
  };
  // The stream yields 19 bytes, so asking for 20 is tried and stops one short. Four thousand
  // million is refused with a different message, as no stream of 4 bytes can unpack to that much.
  // A size must be a number from its first character to its last, so 12x is not read as 12.
  const Case cases[] = {
      {"no arguments", {}, 2, "usage"},
      {"unpack without a size", {"unpack", P("hand.lz"), P("o")}, 2, "usage"},
      {"a size that is no number", {"unpack", P("hand.lz"), P("o"), "12x"}, 2, "bad size"},
      {"a negative size", {"unpack", P("hand.lz"), P("o"), "-1"}, 2, "bad size"},
      {"stream ends early", {"unpack", P("hand.lz"), P("o"), "20"}, 1, "ends after 19 of 20"},
      {"size the stream cannot reach", {"unpack", P("hand.lz"), P("o"), "4000000000"}, 1, "too short"},
      {"missing input", {"pack", P("none"), P("o")}, 1, "cannot read"},
  };
  for (const Case& c : cases) {
    ToolRun r = Exec("velmora-lzss", c.args);
    EXPECT_EQ(r.status, c.status) << c.what;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.what << ": " << r.err;
  }
}

}  // namespace
}  // namespace velmora
