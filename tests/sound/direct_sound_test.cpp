// The sound device object: each failing step, the capability fallbacks and the silence buffer.
#include "app/direct_sound.h"

#include <gtest/gtest.h>

#include "platform/audio_virtual.h"
#include "support/log_capture.h"

namespace velmora {
namespace {

using Step = VirtualAudioDevice::Step;

// Each case makes one start-up step fail and expects that step's own return code and log line.
// Codes 6 and 7 are absent here because they come from unsuitable capabilities, which the next
// test covers.
TEST(CDirectSound, EachFailedStepIsLoggedAndReleasesTheDevice) {
  struct Case {
    Step step;
    int32_t code;
    const char16_t* log;
  } cases[] = {
      {Step::Create, 2, u"DirectSound >> DirectSoundCreateで失敗"},
      {Step::GetCaps, 3, u"DirectSound >> GetCapsで失敗"},
      {Step::CooperativeLevel, 4, u"DirectSound >> SetCooperativeLevelで失敗"},
      {Step::CreatePrimary, 5, u"DirectSound >> CreateSoundBuffer[Primary]で失敗"},
      {Step::SetFormat, 8, u"DirectSound >> SetFormatで失敗"},
      {Step::PlayPrimary, 9, u"DirectSound >> PrimaryBuffer Play Failed"},
  };
  auto ds = CDirectSound::GetInstance();
  for (const auto& c : cases) {
    // A new capture for each case keeps a line logged by an earlier case from satisfying this one.
    test::LogCapture log;
    VirtualAudioDevice::Config config;
    config.FailStep = c.step;
    auto device = std::make_shared<VirtualAudioDevice>(config);
    ds->UseAudioDevice(device);
    EXPECT_EQ(ds->Initialize(nullptr), c.code);
    EXPECT_TRUE(log.Contains(c.log)) << log.Dump();
    // Nothing half-made is kept: the sound thread sees no device and the game runs silent.
    EXPECT_EQ(ds->GetDevice(), nullptr);
    EXPECT_TRUE(device->Released());
    EXPECT_EQ(device->LiveBufferCount(), 0u);
  }
  // The instance is shared by all the tests in this file, so the virtual device is unbound and the
  // object released before the next test runs.
  ds->UseAudioDevice(nullptr);
  ds->Release();
}

// In each row the capabilities are the top rate, then flags for 16-bit, 8-bit, stereo and mono.
// The rate is capped at 44100, and 16-bit and stereo are preferred when present. So {48000, 0, 1,
// 0, 1} gives 44100 Hz, one channel, 8 bits. With neither sample size the code is 6, with neither
// channel layout it is 7.
TEST(CDirectSound, CapabilityFallbacksChooseThePrimaryFormat) {
  struct Case {
    AudioCaps caps;
    int32_t code;
    AudioFormat format;  // when the code is 0
    // Bytes per frame, channels times bits / 8: stereo at 16 bits gives 2 * 16 / 8 = 4.
    uint32_t block_align;
  } cases[] = {
      {{192000, 1, 1, 1, 1}, 0, {44100, 2, 16}, 4},
      {{22050, 1, 1, 1, 1}, 0, {22050, 2, 16}, 4},
      {{48000, 0, 1, 1, 1}, 0, {44100, 2, 8}, 2},
      {{48000, 0, 1, 0, 1}, 0, {44100, 1, 8}, 1},
      {{48000, 1, 0, 0, 1}, 0, {44100, 1, 16}, 2},
      {{48000, 0, 0, 1, 1}, 6, {}, 0},
      {{48000, 1, 1, 0, 0}, 7, {}, 0},
  };
  auto ds = CDirectSound::GetInstance();
  for (const auto& c : cases) {
    test::LogCapture log;
    VirtualAudioDevice::Config config;
    config.Caps = c.caps;
    auto device = std::make_shared<VirtualAudioDevice>(config);
    ds->UseAudioDevice(device);
    ASSERT_EQ(ds->Initialize(nullptr), c.code) << log.Dump();
    if (c.code != 0) {
      EXPECT_EQ(ds->GetDevice(), nullptr);
      if (c.code == 7) {
        EXPECT_TRUE(log.Contains(u"DirectSound >> Caps error (channel)"));
      }
      continue;
    }
    AudioFormat got{ds->Rate, ds->Channels, ds->Bits};
    EXPECT_EQ(got, c.format);
    EXPECT_EQ(device->PrimaryFormat(), c.format);
    EXPECT_EQ(got.BlockAlign(), c.block_align);
    // The silence buffer is in the same format and plays looping, and it is silent.
    auto buffers = device->LiveBuffers();
    ASSERT_EQ(buffers.size(), 1u);
    EXPECT_EQ(buffers[0]->Format(), c.format);
    EXPECT_EQ(buffers[0]->Size(), 65536u);
    EXPECT_TRUE(buffers[0]->IsPlaying());
    EXPECT_TRUE(ds->HasNoiseBuffer());
    std::vector<uint8_t> out = device->Pull(1000);
    // 8-bit PCM is unsigned with its midpoint at 0x80, while 16-bit PCM is signed and rests at
    // zero.
    const uint8_t silent = c.format.Bits == 8 ? 0x80 : 0;
    for (uint8_t b : out) ASSERT_EQ(b, silent);
  }
  ds->UseAudioDevice(nullptr);
  ds->Release();
}

TEST(CDirectSound, RecordsTheObtainedOutputAndFailsSoftOnTheSilenceBuffer) {
  auto ds = CDirectSound::GetInstance();
  VirtualAudioDevice::Config config;
  // The output differs from the requested format on purpose: Rate must keep the requested 44100
  // while ObtainedFormat reports 48000 Hz mono.
  config.OutputRate = 48000;
  config.OutputChannels = 1;
  auto device = std::make_shared<VirtualAudioDevice>(config);
  device->FailCreateBuffer = 1;
  ds->UseAudioDevice(device);
  test::LogCapture log;
  // The silence buffer's failure is logged and does not fail the start-up.
  ASSERT_EQ(ds->Initialize(nullptr), 0);
  EXPECT_TRUE(log.Contains(u"DirectSound >> NoiseBuffer Create Failed"));
  EXPECT_FALSE(ds->HasNoiseBuffer());
  EXPECT_EQ(ds->Rate, 44100u);
  EXPECT_EQ(ds->ObtainedFormat(), (AudioFormat{48000, 1, 16}));
  EXPECT_EQ(ds->GetDevice(), device);
  // Creation has to succeed again for the call to reach the lock, whose failure has its own code
  // and message.
  device->FailCreateBuffer = 0;
  device->Faults->FailLock = 1;
  EXPECT_EQ(ds->CreateNoiseBuffer(), 3);
  EXPECT_TRUE(log.Contains(u"DirectSound >> NoiseBuffer Lock Failed"));
  device->Faults->FailLock = 0;
  // Released while the device is still bound, so the checks below show the effect of Release
  // itself and not of unbinding.
  ds->Release();
  EXPECT_TRUE(device->Released());
  EXPECT_EQ(ds->GetDevice(), nullptr);
  ds->UseAudioDevice(nullptr);
}

}  // namespace
}  // namespace velmora
