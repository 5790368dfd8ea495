// velmora-art's label font: the signs the sample game's pictures use are drawn, not boxed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "art/art.h"

namespace velmora {
namespace {

// The label of a "block" or "text" line of a description (after its numbers and colour), else "".
std::string LabelOf(std::string line) {
  if (auto hash = line.find('#'); hash != std::string::npos && (hash == 0 || line[hash - 1] == ' ' || line[hash - 1] == '\t'))
    line.erase(hash);
  std::istringstream words(line);
  std::string op, word, label;
  words >> op;
  int skip = op == "block" ? 5 : op == "text" ? 4 : -1;
  if (skip < 0) return {};
  for (int i = 0; i < skip && words >> word; ++i) {
  }
  while (words >> word) label += (label.empty() ? "" : " ") + word;
  return label;
}

TEST(ArtFont, EveryLabelOfTheSamplePicturesHasItsGlyphs) {
  const std::filesystem::path art = std::filesystem::path(std::getenv("VELMORA_SOURCE_DIR")) / "sample" / "art";
  int labels = 0;
  for (const auto& entry : std::filesystem::directory_iterator(art)) {
    if (entry.path().extension() != ".txt") continue;
    std::ifstream in(entry.path());
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
      const std::string label = LabelOf(line);
      if (!label.empty()) ++labels;
      for (char c : label)
        EXPECT_TRUE(art::HasGlyph(c)) << entry.path().filename().string() << " line " << number << ": '" << c << "' is drawn as a box";
    }
  }
  EXPECT_GT(labels, 50);
}

// The percent sign at scale 1: its own pattern, neither the box of an unknown character nor a zero.
TEST(ArtFont, PercentSignIsNotABoxOrAZero) {
  auto draw = [](const std::string& label) {
    art::Picture p;
    EXPECT_EQ(art::Draw("canvas 5 7 00000000\ntext 0 0 1 FFFFFFFF " + label + "\n", &p), "");
    std::string rows;
    for (uint32_t y = 0; y < p.Height; ++y) {
      for (uint32_t x = 0; x < p.Width; ++x) rows += p.Pixels[(y * p.Width + x) * 4 + 3] ? '#' : ' ';
      rows += '|';
    }
    return rows;
  };
  EXPECT_EQ(draw("%"), "##  #|##  #|   # |  #  | #   |#  ##|#  ##|");
  EXPECT_NE(draw("%"), draw("0"));
  EXPECT_EQ(draw("~"), "#####|#   #|#   #|#   #|#   #|#   #|#####|");
}

}  // namespace
}  // namespace velmora
