// velmora-pic: pictures through every form it writes and back, and its refusals.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "graphics/picture_writer.h"
#include "graphics/visuals_fixture.h"
#include "support/test_paths.h"

namespace velmora {
namespace {

// Runs the velmora-pic program as a separate process on files in a temporary folder and judges it
// by its exit code and by what it wrote. Input pictures are written as PAM, whose samples are raw
// RGBA and need no library to make or read. Pictures in the program's own forms are then decoded
// with DecodePicture, so the tool and the loader have to agree.
std::string Tool() { return test::ToolPath("velmora-pic").string(); }

// The command goes through the shell, which splits it at spaces, so the paths in args must hold
// none. Error output is dropped because the refusals are expected to fail. The result is the exit
// code, or -1 if the process did not exit normally.
int RunTool(const std::string& args) {
  const std::string command = Tool() + " " + args + " 2>/dev/null";
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A file that cannot be opened gives an empty vector, which then fails the caller's decoding or
// comparison.
std::vector<uint8_t> ReadAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WritePam(const std::filesystem::path& p, const std::vector<uint8_t>& rgba, uint32_t w, uint32_t h) {
  std::ofstream out(p, std::ios::binary);
  out << "P7\nWIDTH " << w << "\nHEIGHT " << h << "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
  out.write(reinterpret_cast<const char*>(rgba.data()), static_cast<std::streamsize>(rgba.size()));
}

// The RGBA samples of a PAM the tool wrote.
std::vector<uint8_t> PamPixels(const std::filesystem::path& p) {
  std::vector<uint8_t> bytes = ReadAll(p);
  const std::string text(bytes.begin(), bytes.end());
  const size_t end = text.find("ENDHDR\n");
  // The samples start right after the 7 bytes of the end marker. Without a marker the result is
  // empty and cannot equal the expected picture.
  return end == std::string::npos ? std::vector<uint8_t>{} : std::vector<uint8_t>(bytes.begin() + end + 7, bytes.end());
}

TEST(PicToolTest, RoundTripsThroughEveryForm) {
  test::TempDir dir;
  const uint32_t w = 13, h = 6;
  std::vector<uint8_t> rgba = test::PatternRgba(w, h, 200);
  // Few enough colours for the palette form.
  for (size_t i = 0; i < rgba.size(); i += 4) rgba[i + 2] = static_cast<uint8_t>(i / 4 % 5 * 50);
  // Blue repeats every 5 pixels, red and green every 9, so the 78 pixels hold 45 different
  // colours, well within a palette of 256.
  for (size_t i = 0; i < rgba.size(); i += 4) rgba[i] = rgba[i + 1] = static_cast<uint8_t>(i / 4 % 9);
  const auto src = dir.path() / "in.pam";
  WritePam(src, rgba, w, h);
  struct Case {
    const char* out;
    const char* flags;
    bool keeps_alpha;
  };
  // The output's extension picks the form and the flags its depth, packing and row padding. Only
  // the 24-bit form loses alpha; the 8-bit form keeps it in the palette.
  const Case cases[] = {{"a.op2", "", true},         {"b.op2", "--lzss", true},          {"c.op2", "--bpp 24 --pad 3", false},
                        {"d.op2", "--bpp 8 --lzss", true}, {"e.opf", "--bpp 8 --pad 1", true}, {"f.opf", "", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.out);
    const auto pic = dir.path() / c.out;
    ASSERT_EQ(RunTool(src.string() + " " + pic.string() + " " + c.flags), 0);
    // The program's own loader reads what the tool wrote.
    std::vector<uint8_t> file = ReadAll(pic), decoded;
    uint32_t dw = 0, dh = 0;
    ASSERT_EQ(DecodePicture(file.data(), file.size(), &decoded, &dw, &dh), 0);
    EXPECT_EQ(std::string(file.begin(), file.begin() + 4), std::string(std::string(c.out).ends_with(".opf") ? "OPF " : "OPF2"));
    std::vector<uint8_t> want = rgba;
    // A 24-bit picture has no alpha to read back, so it is expected to come back opaque.
    if (!c.keeps_alpha)
      for (size_t i = 3; i < want.size(); i += 4) want[i] = 255;
    EXPECT_EQ(decoded, want);
    // Back to PNG and PAM.
    const auto png = dir.path() / (std::string(c.out) + ".png"), pam = dir.path() / (std::string(c.out) + ".pam");
    ASSERT_EQ(RunTool(pic.string() + " " + png.string()), 0);
    ASSERT_EQ(RunTool(pic.string() + " " + pam.string()), 0);
    EXPECT_EQ(PamPixels(pam), want);
    const auto again = dir.path() / (std::string(c.out) + ".again.op2");
    ASSERT_EQ(RunTool(png.string() + " " + again.string()), 0);
    file = ReadAll(again);
    ASSERT_EQ(DecodePicture(file.data(), file.size(), &decoded, &dw, &dh), 0);
    EXPECT_EQ(decoded, want) << "PNG keeps every sample";
  }
}

TEST(PicToolTest, Refusals) {
  test::TempDir dir;
  const auto many = dir.path() / "many.pam";
  // Red differs in each of the 20 columns and green in each of the 20 rows, which makes 400
  // colours.
  WritePam(many, test::PatternRgba(20, 20), 20, 20);  // more than 256 colours
  const auto broken = dir.path() / "broken.op2";
  // Seven bytes: a valid magic, but the header breaks off inside the width.
  test::WriteBytes(broken, {'O', 'P', 'F', '2', 1, 0, 0});
  const auto out = dir.path() / "out.op2";
  // The input many.pam is itself readable, so where it appears the refusal must come from the
  // output name, the flags or the missing output.
  const std::string cases[] = {
      many.string() + " " + out.string() + " --bpp 8",
      many.string() + " " + (dir.path() / "x.opf").string() + " --lzss",
      many.string() + " " + (dir.path() / "x.bmp").string(),
      broken.string() + " " + (dir.path() / "x.png").string(),
      (dir.path() / "missing.png").string() + " " + out.string(),
      many.string() + " " + out.string() + " --bpp 16",
      many.string(),
  };
  for (const std::string& args : cases) EXPECT_NE(RunTool(args), 0) << args;
}

}  // namespace
}  // namespace velmora
