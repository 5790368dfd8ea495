// The real audio device over SDL's disk driver: while nothing is heard (no buffer plays, or only
// buffers of silence) the output is paused, and the next sound resumes it and is heard from its
// first sample, after exact silence.
#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio.h"
#include "support/disk_audio.h"
#include "support/temp_dir.h"

namespace velmora {
namespace {

// The state of the one output device this test opens (SDL numbers devices from 2 up).
SDL_AudioStatus OutputStatus() {
  for (SDL_AudioDeviceID id = 1; id < 16; ++id) {
    const SDL_AudioStatus s = SDL_GetAudioDeviceStatus(id);
    if (s != SDL_AUDIO_STOPPED) return s;
  }
  return SDL_AUDIO_STOPPED;
}

// Waits for a condition the output thread brings about; the bound only guards against a stalled
// driver, nothing is timed.
template <typename F>
bool Eventually(F done) {
  for (int i = 0; i < 2000; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return done();
}

TEST(SdlAudioDevice, PausesWhileSilentAndTheNextSoundResumesItFromItsFirstSample) {
  test::TempDir dir;
  test::DiskAudioCapture capture(dir.str() + "/capture.raw");
  const AudioFormat format{44100, 2, 16};
  // A one-shot ramp that never repeats a sample, so any lost or doubled frame shows.
  std::vector<int16_t> ramp(2 * 4000);
  for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<int16_t>(1 + i * 3);
  {
    auto device = CreateSdlAudioDevice();
    ASSERT_EQ(device->Create(), 0);
    ASSERT_EQ(device->CreatePrimaryBuffer(), 0);
    ASSERT_EQ(device->SetPrimaryFormat(format), 0);
    ASSERT_EQ(device->OutputFormat(), format);
    void* p1 = nullptr;
    void* p2 = nullptr;
    uint32_t n1 = 0, n2 = 0;
    ASSERT_EQ(device->PlayPrimary(), 0);
    // A looping buffer of silence, as the program keeps one playing: it is not heard.
    auto quiet = device->CreateBuffer({format, 4096, kAudioBufferStatic});
    ASSERT_TRUE(quiet);
    ASSERT_EQ(quiet->Lock(0, quiet->Size(), &p1, &n1, &p2, &n2), 0);
    std::memset(p1, 0, n1);
    ASSERT_EQ(quiet->Unlock(), 0);
    ASSERT_EQ(quiet->Play(true), 0);
    EXPECT_TRUE(Eventually([] { return OutputStatus() == SDL_AUDIO_PAUSED; })) << "nothing heard: the output pauses";

    auto buffer = device->CreateBuffer({format, static_cast<uint32_t>(ramp.size() * 2), kAudioBufferVolume});
    ASSERT_TRUE(buffer);
    ASSERT_EQ(buffer->Lock(0, buffer->Size(), &p1, &n1, &p2, &n2), 0);
    std::memcpy(p1, ramp.data(), n1);
    ASSERT_EQ(buffer->Unlock(), 0);
    ASSERT_EQ(buffer->Play(false), 0);
    EXPECT_EQ(OutputStatus(), SDL_AUDIO_PLAYING) << "a start resumes the output at once";
    EXPECT_TRUE(Eventually([&] { return !buffer->IsPlaying(); })) << "the sound plays to its end";
    EXPECT_TRUE(Eventually([] { return OutputStatus() == SDL_AUDIO_PAUSED; })) << "silent again: paused again";
    device->Release();
  }

  const std::vector<int16_t> samples = capture.Samples();
  size_t first = 0;
  while (first < samples.size() && samples[first] == 0) ++first;
  ASSERT_LE(first + ramp.size(), samples.size()) << "the sound reached the output";
  for (size_t i = 0; i < ramp.size(); ++i) ASSERT_EQ(samples[first + i], ramp[i]) << "sample " << i;
  for (size_t i = first + ramp.size(); i < samples.size(); ++i) ASSERT_EQ(samples[i], 0) << "after the end, at " << i;
}

}  // namespace
}  // namespace velmora
