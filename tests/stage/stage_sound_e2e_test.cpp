// The stage's sound commands end to end through SDL's audio output: the disk driver captures what
// the device plays, and the capture holds the music and the looping effect at their tones.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/direct_sound.h"
#include "script/script_fixture.h"
#include "script/sound_commands.h"
#include "sound/sound_fixtures.h"
#include "sound/sound_manager.h"
#include "stage/stage_sound.h"
#include "support/audio_signal.h"
#include "support/disk_audio.h"

namespace velmora {
namespace {

class StageSoundEndToEnd : public test::ScriptTest {};

TEST_F(StageSoundEndToEnd, MusicAndALoopingEffectFromTheCommandsReachTheOutput) {
  test::DiskAudioCapture capture(dir.str() + "/capture.raw");
  std::filesystem::create_directories(dir.path() / "STR");
  std::filesystem::create_directories(dir.path() / "_SE");
  // Music 3 at 1 kHz, effect 6 at 1.5 kHz (a short file, so the loop is heard across its seam).
  test::WriteBytes(dir.str() + "/STR/STR00003.ogg",
                   test::ToneBytes(test::Tone(22050, 1, {test::Sine(3.0, 22050, 1000, 0.4)})));
  test::WriteBytes(dir.str() + "/_SE/_SE00006.ogg",
                   test::ToneBytes(test::Tone(22050, 1, {test::Sine(0.4, 22050, 1500, 0.4)})));

  auto ds = CDirectSound::GetInstance();
  ds->UseAudioDevice(nullptr);
  ASSERT_EQ(ds->Initialize(nullptr), 0);
  const AudioFormat out = ds->ObtainedFormat();
  ASSERT_EQ(out.Bits, 16u);
  {
    CSoundManager sound(ds->GetDevice(), std::make_shared<ScriptSoundEnvironment>());
    SetScriptSoundManager(&sound);
    InstallStageSoundCommands();
    Load("  bgm_play_vol 3, 100\n  se_b_play_vol 6, 100, fx(1)\n  end\n");
    Run();
    EXPECT_EQ(VmState.BgmNo, 3);
    EXPECT_EQ(VmState.SeBNo, 6);
    EXPECT_EQ(VmState.SeBLoop, 1);
    // Two seconds of output.
    capture.WaitForBytes(uintmax_t{out.BytesPerSecond()} * 2);
    EXPECT_TRUE(sound.IsPlaying(0));
    EXPECT_TRUE(sound.IsPlaying(3));
    SetScriptSoundManager(nullptr);
  }
  ds->Release();

  const std::vector<int16_t> s = capture.Samples();
  ASSERT_GE(s.size() / out.Channels, out.Rate * 2u);
  // From half a second to two seconds: both play, the effect looped several times.
  const size_t begin = out.Rate / 2, end = out.Rate * 2;
  EXPECT_GT(test::ToneAmplitude(s, out.Channels, 0, begin, end, 1000, out.Rate), 0.1);
  EXPECT_GT(test::ToneAmplitude(s, out.Channels, 0, begin, end, 1500, out.Rate), 0.1);
  EXPECT_LT(test::ToneAmplitude(s, out.Channels, 0, begin, end, 700, out.Rate), 0.03);
}

}  // namespace
}  // namespace velmora
