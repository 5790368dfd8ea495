// The built sample game holds every voice that its story and its screens ask for, so that playing
// it logs no missing voice: the story's queued voices, and the system voices of each menu
// character for every occasion the screens speak on.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/ustring.h"
#include "files/pack_archive.h"
#include "sound/voices.h"
#include "support/test_paths.h"

namespace velmora::test {
namespace {

namespace fs = std::filesystem;

std::string VoiceName(int32_t number) {
  char name[16];
  std::snprintf(name, sizeof name, "VCE%05d.ogg", number);
  return name;
}

class SampleVoices : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path pak = test::SampleDir() / "data2.pak";
    if (!fs::exists(pak)) GTEST_SKIP() << "the sample game is not built in " << test::SampleDir();
    std::vector<PackEntryInfo> entries;
    ASSERT_EQ(ReadPackDirectory(pak.string(), entries), 0);
    for (const PackEntryInfo& e : entries) names.insert(Utf16ToUtf8(e.Name));
  }
  std::set<std::string> names;
};

TEST_F(SampleVoices, TheStoryVoicesAreInTheArchive) {
  std::ifstream in(test::SourceDir() / "sample/story/TAK00001.txt", std::ios::binary);
  ASSERT_TRUE(in);
  std::stringstream text;
  text << in.rdbuf();
  const std::string story = text.str();
  const std::regex queue(R"(voice_queue\s+(\d+))");
  int found = 0;
  for (std::sregex_iterator it(story.begin(), story.end(), queue), end; it != end; ++it, ++found)
    EXPECT_TRUE(names.count(VoiceName(std::stoi((*it)[1])))) << "voice " << (*it)[1];
  EXPECT_GT(found, 0);
}

TEST_F(SampleVoices, EveryMenuCharacterSpeaksOnEveryOccasion) {
  // The occasions: the title call and the start-up splash (0, 1), the title menu's items (2-5,
  // 9-12), the option screen's pages (6-8) and the option page's samples (15, 16).
  const int32_t kinds[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 15, 16};
  for (int32_t c = 0; c <= 5; ++c)
    for (int32_t kind : kinds)
      EXPECT_TRUE(names.count(VoiceName(SystemVoice(kind, c)))) << "character " << c << " kind " << kind;
  // Character 6 speaks only the title call and the splash, from one of three voice sets.
  for (int32_t set = 6; set <= 8; ++set)
    for (int32_t kind : {0, 1})
      EXPECT_TRUE(names.count(VoiceName(SystemVoice(kind, set)))) << "voice set " << set << " kind " << kind;
}

}  // namespace
}  // namespace velmora::test
