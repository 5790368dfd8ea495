// End to end through SDL's audio output: the disk driver captures what the device plays, and the
// capture must hold the music's tone.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/direct_sound.h"
#include "files/paths.h"
#include "sound/sound_manager.h"
#include "sound_fixtures.h"
#include "support/audio_signal.h"
#include "support/disk_audio.h"

namespace velmora {
namespace {

TEST(SoundEndToEnd, MusicPlayedThroughSdlReachesTheOutput) {
  test::TempDir dir;
  test::DiskAudioCapture capture(dir.str() + "/capture.raw");
  SetBaseDirectory(Utf8ToUtf16(dir.str()));
  std::filesystem::create_directories(dir.path() / "STR");
  // A 1 kHz music file at 22,050 Hz mono: the device resamples it to its own output format.
  test::WriteBytes(dir.str() + "/STR/STR00003.ogg",
                   test::ToneBytes(test::Tone(22050, 1, {test::Sine(1.5, 22050, 1000, 0.5)})));

  auto ds = CDirectSound::GetInstance();
  ds->UseAudioDevice(nullptr);
  ASSERT_EQ(ds->Initialize(nullptr), 0);
  const AudioFormat out = ds->ObtainedFormat();
  ASSERT_EQ(out.Bits, 16u);
  ASSERT_GT(out.Rate, 0u);
  {
    auto env = std::make_shared<StaticSoundEnvironment>();
    CSoundManager sound(ds->GetDevice(), env);
    ASSERT_EQ(sound.Play(0, 3, 100, -1), 0);
    // Two seconds of output.
    capture.WaitForBytes(uintmax_t{out.BytesPerSecond()} * 2);
    EXPECT_TRUE(sound.IsPlaying(0));
  }
  ds->Release();

  std::vector<int16_t> s = capture.Samples();
  const size_t frames = s.size() / out.Channels;
  ASSERT_GE(frames, out.Rate * 2u);
  // The second half second to the second second: the music is playing, looped across its seam.
  const size_t begin = out.Rate / 2, end = out.Rate * 2;
  for (uint32_t c = 0; c < out.Channels && c < 2; ++c) {
    EXPECT_NEAR(test::ToneAmplitude(s, out.Channels, c, begin, end, 1000, out.Rate), 0.5, 0.1) << "channel " << c;
    EXPECT_LT(test::ToneAmplitude(s, out.Channels, c, begin, end, 1500, out.Rate), 0.05);
    EXPECT_LT(test::ToneAmplitude(s, out.Channels, c, begin, end, 700, out.Rate), 0.05);
  }
}

}  // namespace
}  // namespace velmora
