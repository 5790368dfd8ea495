// The sound manager: file names, percentages, fades, ducking and the inactive-window rules.
#include "sound/sound_manager.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "files/paths.h"
#include "sound_fixtures.h"
#include "support/audio_signal.h"
#include "support/log_capture.h"

namespace velmora {
namespace {

using test::Sine;
using test::Tone;

int32_t Mb(int32_t percent) { return CSound::PercentToMillibels(percent); }

class SoundManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetBaseDirectory(Utf8ToUtf16(dir_.str()));
    // Longer than the stream buffer, so its first end of file is not reached at the start.
    const auto long_tone = test::ToneBytes(Tone(22050, 1, {Sine(4.0, 22050)}));
    const auto short_tone = test::ToneBytes(Tone(22050, 1, {Sine(0.1, 22050)}));
    for (const char* folder : {"STR", "_SE", "VCE"}) std::filesystem::create_directories(dir_.path() / folder);
    test::WriteBytes(dir_.str() + "/STR/STR00001.ogg", long_tone);
    test::WriteBytes(dir_.str() + "/STR/STR00012.ogg", long_tone);
    test::WriteBytes(dir_.str() + "/_SE/_SE00001.ogg", long_tone);
    test::WriteBytes(dir_.str() + "/_SE/_SE00002.ogg", short_tone);
    test::WriteBytes(dir_.str() + "/_SE/_SE10003.ogg", short_tone);
    test::WriteBytes(dir_.str() + "/VCE/VCE00001.ogg", long_tone);
    test::WriteBytes(dir_.str() + "/VCE/VCE00002.ogg", short_tone);
    device_ = test::OpenVirtualDevice({22050, 1, 16});
    env_ = std::make_shared<StaticSoundEnvironment>();
    sound_ = std::make_unique<CSoundManager>(device_, env_);
  }

  // Frames of the manager's Update, as the frame step calls it.
  void Frames(int n) {
    for (int i = 0; i < n; ++i) sound_->Update();
  }

  test::TempDir dir_;
  std::shared_ptr<VirtualAudioDevice> device_;
  std::shared_ptr<StaticSoundEnvironment> env_;
  std::unique_ptr<CSoundManager> sound_;
};

TEST(SoundNames, FileNameAndArchiveByChannelGroup) {
  struct Case {
    int32_t channel, number;
    const char16_t* name;
    const char16_t* archive;
  } cases[] = {
      {0, 12, u"STR\\STR00012.ogg", u"data0.pak"},   {1, 3, u"STR\\STR00003.ogg", u"data0.pak"},
      {2, 7, u"_SE\\_SE00007.ogg", u"data1.pak"},    {4, 10003, u"_SE\\_SE10003.ogg", u"data1.pak"},
      {5, 30001, u"VCE\\VCE30001.ogg", u"data2.pak"}, {12, 123456, u"VCE\\VCE123456.ogg", u"data2.pak"},
      {13, 1, u"", u""},                              {15, 1, u"", u""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CSoundManager::SoundFileName(c.channel, c.number), c.name) << c.channel;
    EXPECT_EQ(CSoundManager::SoundArchiveName(c.channel), std::u16string_view(c.archive)) << c.channel;
  }
}

TEST_F(SoundManagerTest, PlayResultsAndSwitches) {
  test::LogCapture log;
  EXPECT_EQ(sound_->Play(0, 1, 100, -1), 0);
  EXPECT_TRUE(sound_->IsPlaying(0));
  EXPECT_EQ(sound_->Play(13, 1, 100, 1), 2);
  EXPECT_EQ(sound_->Play(0, 999, 100, 1), 2);  // no such file
  EXPECT_FALSE(sound_->IsPlaying(0));           // the old sound was stopped first
  EXPECT_TRUE(log.Contains(u"ファイルがオープンできません"));
  // Loop flags and counts reach the stream.
  ASSERT_EQ(sound_->PlaySeA(1, 1), 0);
  EXPECT_EQ(sound_->Sound.Stream(2)->LoopCount(), -1);
  ASSERT_EQ(sound_->PlaySeB(1, 0), 0);
  EXPECT_EQ(sound_->Sound.Stream(3)->LoopCount(), 1);
  ASSERT_EQ(sound_->PlaySeALoops(1, 5), 0);
  EXPECT_EQ(sound_->Sound.Stream(2)->LoopCount(), 5);
  // Switched off: nothing plays and the result is 1.
  sound_->Stop(2);
  env_->Settings.SeOn = 0;
  EXPECT_EQ(sound_->PlaySeA(1, 1), 1);
  EXPECT_FALSE(sound_->IsPlaying(2));
  env_->Settings.VoiceOn = 0;
  EXPECT_EQ(sound_->PlayVoice(0, 1), 1);
  EXPECT_EQ(sound_->PlayVoice(0, 1, true), 0);  // forced on for this call
  EXPECT_EQ(sound_->PlayVoice(8, 1, true), 2);
  CSoundManager silent(nullptr, env_);
  EXPECT_EQ(silent.Play(0, 1, 100, -1), 1);
  EXPECT_EQ(silent.SetBgmVolume(50), 1);
  silent.Update();
}

TEST_F(SoundManagerTest, ChannelPercentagesComeFromSettingsAndScene) {
  env_->Settings.BgmVolume = 80;
  env_->Settings.SeVolume = 60;
  env_->Settings.VoiceVolume = 70;
  env_->Settings.CharacterVoiceVolume[3] = 50;
  env_->Scene.SceneBgmVolume = 50;
  env_->Scene.SceneSeAVolume = 50;
  env_->Scene.SceneSeBVolume = 30;
  struct Case {
    int32_t channel, percent;
  } bases[] = {{0, 40}, {2, 30}, {3, 18}, {4, 60}, {5, -1}, {1, -1}};
  for (const auto& c : bases) EXPECT_EQ(sound_->BasePercent(c.channel), c.percent) << c.channel;
  ASSERT_EQ(sound_->PlaySeA(1, 0), 0);
  EXPECT_EQ(sound_->Sound.GetVolumeMb(2), Mb(30));
  ASSERT_EQ(sound_->PlayVoice(3, 1), 0);
  EXPECT_EQ(sound_->Sound.GetVolumeMb(8), Mb(35));  // 50 x 70 / 100 on channel 5 + 3
  ASSERT_EQ(sound_->PlayVoice(-1, 1), 0);     // first free voice channel, at the voice volume
  EXPECT_TRUE(sound_->IsPlaying(5));
  EXPECT_EQ(sound_->Sound.GetVolumeMb(5), Mb(70));
  ASSERT_EQ(sound_->PlayVoice(-1, 1), 0);
  EXPECT_TRUE(sound_->IsPlaying(6));
  EXPECT_TRUE(sound_->IsVoicePlaying(-1));
  EXPECT_TRUE(sound_->IsVoicePlaying(3));
  EXPECT_FALSE(sound_->IsVoicePlaying(2));
  sound_->StopVoices();
  EXPECT_FALSE(sound_->IsVoicePlaying(-1));
}

TEST_F(SoundManagerTest, SixtyFrameFadeOutAtHalfVolume) {
  env_->Settings.BgmVolume = 50;
  ASSERT_EQ(sound_->Play(0, 1, 50, -1), 0);
  sound_->StartBgmFade(0, 60);
  for (int n = 1; n <= 61; ++n) {
    sound_->Update();
    ASSERT_TRUE(sound_->IsPlaying(0)) << "frame " << n;
    EXPECT_EQ(sound_->Sound.GetVolumeMb(0), Mb(50 * (60 - n) / 60)) << "frame " << n;
    EXPECT_EQ(sound_->SetBgmVolume(50), 1) << "the setter waits for the fade";
  }
  EXPECT_EQ(sound_->Sound.GetVolumeMb(0), Mb(0));  // frames 59 to 61 are at 0 %
  sound_->Update();                          // frame 62
  EXPECT_FALSE(sound_->IsPlaying(0));
  EXPECT_EQ(sound_->Fades[0].Mode, 0);
}

TEST_F(SoundManagerTest, FadeInRisesToTheBaseThenFreesTheSetter) {
  env_->Settings.BgmVolume = 50;
  ASSERT_EQ(sound_->Play(0, 1, 50, -1), 0);
  sound_->StartBgmFade(1, 30);
  EXPECT_EQ(sound_->Sound.GetVolumeMb(0), Mb(0));
  const int expected[] = {1, 3, 5, 6, 8, 10};  // 50 x n / 30 for n = 1..6
  for (int n = 1; n <= 6; ++n) {
    sound_->Update();
    EXPECT_EQ(sound_->Sound.GetVolumeMb(0), Mb(expected[n - 1])) << n;
  }
  EXPECT_EQ(sound_->SetBgmVolume(20), 1);
  Frames(24);
  EXPECT_EQ(sound_->Sound.GetVolumeMb(0), Mb(50));
  EXPECT_EQ(sound_->Fades[0].Mode, 2);
  sound_->Update();  // 51 is above the base: the fade ends at the base
  EXPECT_EQ(sound_->Fades[0].Mode, 0);
  EXPECT_EQ(sound_->Sound.GetVolumeMb(0), Mb(50));
  EXPECT_EQ(sound_->SetBgmVolume(20), 0);
  EXPECT_EQ(sound_->Sound.GetVolumeMb(0), Mb(20));
}

TEST_F(SoundManagerTest, FadesEndAtZeroBaseAndOnChannelsThatEndedByThemselves) {
  // A base of 0 % would hold a fade at 0 % for ever: it ends when its time is up.
  env_->Settings.SeVolume = 0;
  ASSERT_EQ(sound_->PlaySeA(1, 1), 0);
  sound_->Fades[2] = SoundFade{1, 10, 0};
  Frames(10);
  EXPECT_FALSE(sound_->IsPlaying(2));
  EXPECT_EQ(sound_->Fades[2].Mode, 0);
  // A fade on an effect that plays out by itself no longer blocks the setter.
  env_->Settings.SeVolume = 100;
  ASSERT_EQ(sound_->PlaySeB(2, 0), 0);  // 0.1 s, once
  sound_->Fades[3] = SoundFade{2, 6000, 0};
  test::PumpThread(sound_->Sound, *device_, 22050 / 2);
  ASSERT_FALSE(sound_->IsPlaying(3));
  EXPECT_EQ(sound_->SetSeBVolume(40), 0);
  EXPECT_EQ(sound_->Sound.GetVolumeMb(3), Mb(40));
  sound_->Fades[0] = SoundFade{1, 60, 0};  // a record left on a silent music channel
  sound_->Update();
  EXPECT_EQ(sound_->Fades[0].Mode, 0);
}

TEST_F(SoundManagerTest, VoicesLowerMusicAndEffectsWhileTheySpeak) {
  struct Case {
    uint8_t duck_bgm, duck_se;
    int32_t bgm, se_a, se_b;  // percentages while the voice speaks
  } cases[] = {{1, 1, 30, 18, 24}, {1, 0, 30, 30, 40}, {0, 1, 50, 18, 24}, {0, 0, 50, 30, 40}};
  env_->Settings.BgmVolume = 50;
  env_->Settings.SeVolume = 100;
  env_->Scene.SceneSeAVolume = 30;
  env_->Scene.SceneSeBVolume = 40;
  for (const auto& c : cases) {
    env_->Settings.DuckBgm = c.duck_bgm;
    env_->Settings.DuckSe = c.duck_se;
    ASSERT_EQ(sound_->Play(0, 1, 50, -1), 0);
    ASSERT_EQ(sound_->PlaySeA(1, 1), 0);
    ASSERT_EQ(sound_->PlaySeB(1, 1), 0);
    ASSERT_EQ(sound_->PlayVoice(0, 1), 0);
    sound_->Update();
    EXPECT_EQ(sound_->Sound.GetVolumeMb(0), Mb(c.bgm));
    EXPECT_EQ(sound_->Sound.GetVolumeMb(2), Mb(c.se_a));
    EXPECT_EQ(sound_->Sound.GetVolumeMb(3), Mb(c.se_b));
    sound_->Update();  // stays lowered while the voice plays
    EXPECT_EQ(sound_->Sound.GetVolumeMb(0), Mb(c.bgm));
    sound_->StopVoices();
    sound_->Update();
    EXPECT_EQ(sound_->Sound.GetVolumeMb(0), Mb(50));
    EXPECT_EQ(sound_->Sound.GetVolumeMb(2), Mb(30));
    EXPECT_EQ(sound_->Sound.GetVolumeMb(3), Mb(40));
    EXPECT_EQ(sound_->BgmDucked + sound_->SeADucked + sound_->SeBDucked, 0);
  }
}

TEST_F(SoundManagerTest, DuckingFollowsTheSwitchAndRestartedChannels) {
  env_->Settings.BgmVolume = 50;
  ASSERT_EQ(sound_->Play(0, 1, 50, -1), 0);
  ASSERT_EQ(sound_->PlayVoice(1, 1), 0);
  sound_->Update();
  ASSERT_EQ(sound_->Sound.GetVolumeMb(0), Mb(30));
  // The switch goes off during the voice: the music comes back to its level.
  env_->Settings.DuckBgm = 0;
  sound_->Update();
  EXPECT_EQ(sound_->Sound.GetVolumeMb(0), Mb(50));
  EXPECT_EQ(sound_->BgmDucked, 0);
  env_->Settings.DuckBgm = 1;
  sound_->Update();
  EXPECT_EQ(sound_->Sound.GetVolumeMb(0), Mb(30));
  // Music restarted while ducked starts lowered, and stays lowered.
  ASSERT_EQ(sound_->Play(0, 12, 50, -1), 0);
  EXPECT_EQ(sound_->Sound.GetVolumeMb(0), Mb(30));
  sound_->Update();
  EXPECT_EQ(sound_->Sound.GetVolumeMb(0), Mb(30));
  // A music that stopped while ducked and starts after the voice is at its level.
  sound_->Stop(0);
  sound_->StopVoices();
  sound_->Update();
  ASSERT_EQ(sound_->Play(0, 1, 50, -1), 0);
  sound_->Update();
  EXPECT_EQ(sound_->Sound.GetVolumeMb(0), Mb(50));
  // A fade on a ducked channel takes over on the next frame.
  ASSERT_EQ(sound_->PlayVoice(1, 1), 0);
  sound_->Update();
  sound_->StartBgmFade(0, 10);
  sound_->Update();
  EXPECT_EQ(sound_->Sound.GetVolumeMb(0), Mb(50 * 9 / 10));
}

TEST_F(SoundManagerTest, InactiveWindowWithoutBackgroundSound) {
  struct Case {
    uint8_t background;
    int32_t started;       // percentage of a newly started effect
    bool fade_out_stops;   // a running fade out ends at once
  } cases[] = {{0, 0, true}, {1, 40, false}};
  for (const auto& c : cases) {
    env_->Active = 1;
    env_->Settings.SoundInBackground = c.background;
    env_->Settings.SeVolume = 40;
    env_->Settings.BgmVolume = 50;
    ASSERT_EQ(sound_->Play(0, 1, 50, -1), 0);
    sound_->StartBgmFade(0, 60);
    ASSERT_EQ(sound_->PlaySeA(1, 1), 0);
    sound_->Fades[2] = SoundFade{2, 60, 0};
    sound_->SetVolume(2, 0);
    env_->Active = 0;
    ASSERT_EQ(sound_->PlaySeB(1, 1), 0);
    EXPECT_EQ(sound_->Sound.GetVolumeMb(3), Mb(c.started));
    ASSERT_EQ(sound_->PlayVoice(0, 1), 0);
    sound_->Update();
    EXPECT_EQ(!sound_->IsPlaying(0), c.fade_out_stops);
    if (c.background == 0) {
      // The fade in waits (its count still grows), and nothing is ducked while inactive.
      EXPECT_EQ(sound_->Fades[2].Mode, 2);
      EXPECT_EQ(sound_->Fades[2].Elapsed, 1);
      EXPECT_EQ(sound_->Sound.GetVolumeMb(2), Mb(0));
      EXPECT_EQ(sound_->SeBDucked, 0);
    } else {
      // The fade steps first, then the voice lowers the channel; the fade takes over next frame.
      EXPECT_EQ(sound_->Sound.GetVolumeMb(2), Mb(40 * 60 / 100));
      EXPECT_EQ(sound_->SeBDucked, 1);
      sound_->Update();
      EXPECT_EQ(sound_->Sound.GetVolumeMb(2), Mb(40 * 2 / 60));
    }
    sound_->StopVoices();
    sound_->Stop(0);
    sound_->Stop(2);
    sound_->Stop(3);
    sound_->Update();
  }
}

TEST_F(SoundManagerTest, DeactivationSilencesAndActivationRestores) {
  env_->Settings.BgmVolume = 50;
  env_->Settings.SeVolume = 80;
  env_->Scene.SceneSeBVolume = 50;
  ASSERT_EQ(sound_->Play(0, 1, 50, -1), 0);
  ASSERT_EQ(sound_->PlaySeA(1, 1), 0);
  ASSERT_EQ(sound_->PlaySeB(1, 1), 0);
  ASSERT_EQ(sound_->PlayVoice(2, 1), 0);
  sound_->SilenceForInactive();
  for (int32_t ch : {0, 2, 3}) EXPECT_EQ(sound_->Sound.GetVolumeMb(ch), Mb(0)) << ch;
  EXPECT_FALSE(sound_->IsVoicePlaying(-1));
  sound_->RestoreVolumes();
  EXPECT_EQ(sound_->Sound.GetVolumeMb(0), Mb(50));
  EXPECT_EQ(sound_->Sound.GetVolumeMb(2), Mb(80));
  EXPECT_EQ(sound_->Sound.GetVolumeMb(3), Mb(40));
}

}  // namespace
}  // namespace velmora
