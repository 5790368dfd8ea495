// End to end through SDL's audio output: the disk driver captures what the device plays, and the
// capture must hold the music's tone.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/direct_sound.h"
#include "files/paths.h"
#include "sound/sound_manager.h"
#include "sound_fixtures.h"
#include "support/audio_signal.h"

namespace velmora {
namespace {

std::vector<int16_t> ReadCapture(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<int16_t> samples(bytes.size() / 2);
  for (size_t i = 0; i < samples.size(); ++i)
    samples[i] = static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint8_t>(bytes[2 * i]) |
                                                            (static_cast<uint8_t>(bytes[2 * i + 1]) << 8)));
  return samples;
}

TEST(SoundEndToEnd, MusicPlayedThroughSdlReachesTheOutput) {
  test::TempDir dir;
  const std::string capture = dir.str() + "/capture.raw";
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", capture.c_str(), 1);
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
    // The disk driver writes in real time; wait for two seconds of output (a generous bound
    // only guards against a stalled driver, nothing is measured).
    const uintmax_t wanted = uintmax_t{out.BytesPerSecond()} * 2;
    for (int i = 0; i < 2000; ++i) {
      std::error_code ec;
      if (std::filesystem::file_size(capture, ec) >= wanted && !ec) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(sound.IsPlaying(0));
  }
  ds->Release();
  unsetenv("SDL_DISKAUDIOFILE");
  setenv("SDL_AUDIODRIVER", "dummy", 1);

  std::vector<int16_t> s = ReadCapture(capture);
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
