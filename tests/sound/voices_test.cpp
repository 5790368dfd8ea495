// Voice lists (the file and its checks) and the voice rules of messages and menus.
#include "sound/voices.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "files/pack_writer.h"
#include "files/paths.h"
#include "sound/sound_manager.h"
#include "sound/voice_table.h"
#include "sound_fixtures.h"
#include "support/log_capture.h"

namespace velmora {
namespace {

using test::Sine;
using test::Tone;

// The text mixes input that must all be accepted: a leading byte order mark, CRLF and LF line
// ends, a blank line, comments, and both spaces and commas between numbers.
TEST(VoiceListFile, ParsesListsAndRanges) {
  VoiceCharacterTable t;
  std::string error;
  const char* text =
      "\xEF\xBB\xBF# voice lists\r\n"
      "voicelist 1\r\n"
      "\n"
      "0: 1-3 7, 9   # first character\n"
      "0: 12\n"
      "2: 4 5\n"
      "6: 6376\n";
  ASSERT_EQ(t.Parse(text, &error), 0) << error;
  // The two lines for character 0 are joined into one list, and the range 1-3 is spread into
  // single numbers.
  EXPECT_EQ(t.List(0), (std::vector<uint16_t>{1, 2, 3, 7, 9, 12}));
  EXPECT_EQ(t.List(1), std::vector<uint16_t>{});
  EXPECT_EQ(t.List(2), (std::vector<uint16_t>{4, 5}));
  // Six numbers for character 0, two for character 2 and one for character 6 make 9; a range
  // counts by its members.
  EXPECT_EQ(t.Count(), 9u);
  struct Case {
    uint32_t number;
    int32_t character;
  } finds[] = {{1, 0}, {12, 0}, {5, 2}, {6376, 6}, {6, -1}, {0, -1}, {70000, -1}};
  // 6 falls in the gap between 3 and 7, so it belongs to nobody, and 70000 is beyond the 16-bit
  // voice numbers.
  for (const auto& f : finds) EXPECT_EQ(t.FindVoiceCharacter(f.number), f.character) << f.number;
}

TEST(VoiceListFile, RejectsMalformedFilesNamingTheLine) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"", "line 1: expected \"voicelist 1\""},
      {"voicelist 2\n0: 1\n", "line 1: expected \"voicelist 1\""},
      {"voicelist 1\n7: 1\n", "line 2: expected a character 0 to 6"},
      {"voicelist 1\n0 1\n", "line 2: expected ':' after the character"},
      {"voicelist 1\n0: 0\n", "line 2: expected a voice number 1 to 65535"},
      {"voicelist 1\n0: 65536\n", "line 2: expected a voice number 1 to 65535"},
      {"voicelist 1\n0: 5 3\n", "line 2: numbers must ascend within a list"},
      {"voicelist 1\n0: 5\n0: 5\n", "line 3: numbers must ascend within a list"},
      {"voicelist 1\n0: 1-5\n\n1: 4\n", "line 4: voice 4 is already in the list of character 0"},
      {"voicelist 1\n0: 9-2\n", "line 2: bad range end"},
      {"voicelist 1\n0: 3x\n", "line 2: unexpected character in the list"},
  };
  for (const auto& c : cases) {
    VoiceCharacterTable t;
    // Voice 100 is loaded first so that the last check can tell a cleared table from one that was
    // never filled.
    ASSERT_EQ(t.Parse("voicelist 1\n0: 100\n"), 0);
    std::string error;
    EXPECT_EQ(t.Parse(c.text, &error), 2) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
    EXPECT_EQ(t.FindVoiceCharacter(100), -1) << "a failed parse leaves the table empty";
  }
}

// Load returns 0 on success, 1 when no list can be read and 2 when the list is malformed. Each
// step gives voice 11 a different result, which shows the source that was used.
TEST(VoiceListFile, LoadsALooseFileOrTheArchiveEntry) {
  test::TempDir dir;
  SetBaseDirectory(Utf8ToUtf16(dir.str()));
  test::LogCapture log;
  VoiceCharacterTable t;
  EXPECT_EQ(t.Load(), 1);
  EXPECT_TRUE(log.Contains(u"VoiceCharacterTable::Load >> ファイルが読み込めない"));
  const std::string text = "voicelist 1\n3: 10-12\n";
  PackWriter pack;
  pack.Add(u"VOICELIST.txt", std::vector<uint8_t>(text.begin(), text.end()), PackWriter::kLzss);
  ASSERT_EQ(pack.WriteFile(dir.str() + "/data2.pak"), 0);
  ASSERT_EQ(t.Load(), 0);
  EXPECT_EQ(t.FindVoiceCharacter(11), 3);
  // A loose file comes first.
  std::filesystem::create_directories(dir.path() / "VCE");
  test::WriteBytes(dir.str() + "/VCE/VOICELIST.txt", {'v', 'o', 'i', 'c', 'e', 'l', 'i', 's', 't', ' ', '1', '\n', '5', ':', '1', '1'});
  ASSERT_EQ(t.Load(), 0);
  EXPECT_EQ(t.FindVoiceCharacter(11), 5);
  // The loose file now has a bad header. The archive still holds a valid list, but Load does not
  // fall back to it, or voice 11 would give 3 below.
  test::WriteBytes(dir.str() + "/VCE/VOICELIST.txt", {'v', 'o', 'i', 'c', 'e', '\n'});
  EXPECT_EQ(t.Load(), 2);
  EXPECT_TRUE(log.Contains(u"VoiceCharacterTable::Load >> VCE\\VOICELIST.txt: line 1"));
  EXPECT_EQ(t.FindVoiceCharacter(11), -1);
}

class VoiceRulesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetBaseDirectory(Utf8ToUtf16(dir_.str()));
    std::filesystem::create_directories(dir_.path() / "VCE");
    const auto voice = test::ToneBytes(Tone(22050, 1, {Sine(4.0, 22050)}));
    // Names are padded with zeros to five digits, so 1 becomes VCE00001.ogg. A number here may
    // have at most five digits, because the padding length is an unsigned subtraction.
    for (int n : {1, 2, 3, 4, 30001, 30002, 30010, 30101, 30601, 30701, 30801, 30602})
      test::WriteBytes(dir_.str() + "/VCE/VCE" + std::string(5 - std::to_string(n).size(), '0') + std::to_string(n) + ".ogg", voice);
    device_ = test::OpenVirtualDevice({22050, 1, 16});
    env_ = std::make_shared<StaticSoundEnvironment>();
    env_->Settings.VoiceVolume = 80;
    env_->Settings.CharacterVoiceVolume[1] = 50;
    sound_ = std::make_unique<CSoundManager>(device_, env_);
    // Voice 1 is character 1's, 2 character 4's, 3 character 1's; 4 is nobody's.
    ASSERT_EQ(sound_->Voices.Parse("voicelist 1\n1: 1 3\n4: 2\n"), 0);
  }

  // The voice file a channel is playing, or empty.
  std::u16string Playing(int32_t channel) const {
    // The name is read only while the channel plays, so a stopped channel gives an empty string.
    return sound_->IsPlaying(channel) ? sound_->Sound.Files[channel].GetFileName() : std::u16string();
  }

  // Members are destroyed in reverse order, so the sound manager goes before the directory that
  // holds its voice files.
  test::TempDir dir_;
  std::shared_ptr<VirtualAudioDevice> device_;
  std::shared_ptr<StaticSoundEnvironment> env_;
  std::unique_ptr<CSoundManager> sound_;
};

// A character speaks on channel 5 plus its number: voice 1 of character 1 goes to channel 6, voice
// 2 of character 4 to channel 9.
TEST_F(VoiceRulesTest, MessageVoicesSpeakOnTheirCharactersChannels) {
  const uint16_t two[] = {1, 2};
  PlayVoiceList(*sound_, 2, two);
  EXPECT_EQ(Playing(6), u"VCE00001.ogg");
  EXPECT_EQ(Playing(9), u"VCE00002.ogg");
  EXPECT_EQ(sound_->Sound.GetVolumeMb(6), CSound::PercentToMillibels(40));  // 50 x 80 / 100
  EXPECT_EQ(sound_->Sound.GetVolumeMb(9), CSound::PercentToMillibels(80));
  // The next message stops the voices first; a character switched off is skipped, a number of
  // nobody is silent.
  env_->Settings.CharacterVoiceOn[4] = 0;
  const uint16_t next[] = {2, 4, 3};
  PlayVoiceList(*sound_, 3, next);
  // Channel 9 must be empty as well: voice 2 was playing there and is not started again.
  for (int32_t ch = 5; ch <= 12; ++ch) EXPECT_EQ(Playing(ch), ch == 6 ? u"VCE00003.ogg" : u"") << ch;
  // Nothing happens without a list, with a count of 0, or with voices switched off.
  PlayVoiceList(*sound_, 0, next);
  PlayVoiceList(*sound_, 3, nullptr);
  EXPECT_EQ(Playing(6), u"VCE00003.ogg");
  env_->Settings.VoiceOn = 0;
  // Voice 1 would have replaced voice 3 on channel 6, so with voices off the call leaves without
  // stopping what already plays.
  PlayVoiceList(*sound_, 2, two);
  EXPECT_EQ(Playing(6), u"VCE00003.ogg");
  EXPECT_EQ(Playing(9), u"");
}

TEST_F(VoiceRulesTest, SystemVoicesOfTheMenuCharacter) {
  EXPECT_EQ(SystemVoice(0, 0), 30001);
  // The kind comes first, then the character: 30000 + 3 x 100 + 9 + 1 = 30310.
  EXPECT_EQ(SystemVoice(9, 3), 30310);
  struct Case {
    uint8_t character;
    int32_t kind;
    // Matters for character 6, where the remainder by 3 picks the group 306, 307 or 308: 5 leaves
    // 2, hence 30801, and 3 leaves 0, hence 30602.
    uint32_t random;
    uint8_t voice_on;
    const char16_t* played;  // on the first free voice channel, 5
  } cases[] = {
      {0, 0, 0, 1, u"VCE30001.ogg"}, {0, 9, 0, 1, u"VCE30010.ogg"}, {1, 0, 0, 1, u"VCE30101.ogg"},
      {0, 1, 0, 0, u"VCE30002.ogg"},  // plays with voices switched off
      {6, 0, 0, 1, u"VCE30601.ogg"}, {6, 0, 1, 1, u"VCE30701.ogg"}, {6, 0, 5, 1, u"VCE30801.ogg"},
      {6, 1, 3, 1, u"VCE30602.ogg"}, {6, 2, 0, 1, u""},  // character 6 has kinds 0 and 1 only
      {7, 0, 0, 1, u""},              // 7: no system voices
  };
  for (const auto& c : cases) {
    env_->Settings.SystemVoiceCharacter = c.character;
    env_->Settings.VoiceOn = c.voice_on;
    env_->RandomValues.Values[0] = c.random;
    env_->RandomValues.Count = 1;
    // Frees channel 5 again; otherwise the voice of the previous case could push the next one to
    // another channel.
    sound_->StopVoices();
    PlaySystemVoice(*sound_, c.kind, -1);
    EXPECT_EQ(Playing(5), c.played) << int(c.character) << " kind " << c.kind;
    if (*c.played) {
      // Character 1 also gets 80 here, not 40: its own volume of 50 does not apply to system
      // voices.
      EXPECT_EQ(sound_->Sound.GetVolumeMb(5), CSound::PercentToMillibels(80));
    }
    // A system voice that plays with voices switched off must leave the setting as it was.
    EXPECT_EQ(env_->Settings.VoiceOn, c.voice_on);
  }
}

}  // namespace
}  // namespace velmora
