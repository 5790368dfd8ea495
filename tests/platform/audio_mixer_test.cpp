// The mixer behind both audio devices, driven by hand through the virtual device.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "platform/audio.h"
#include "platform/audio_mixer.h"
#include "platform/audio_virtual.h"
#include "support/audio_signal.h"

namespace velmora {
namespace {

// Pulls output from the mixer on demand, so cursor positions, notifications and single samples can
// be checked exactly. Nearly all tests open a playing virtual device through OpenDevice, create a
// buffer, start it with Play and then look at the pulled samples or the buffer's state. Pull and
// PullS16 count output frames, while buffer sizes, cursors, lock ranges and notification offsets
// count source bytes, so expected values convert through the source's bytes per frame. The last
// test leaves the device out and calls the mixer itself, since it needs the result of Mix.
constexpr uint32_t kStreamFlags = kAudioBufferPositionNotify | kAudioBufferVolume | kAudioBufferPan;

// Brings the device to playing in the order create, primary buffer, format, play. The checks are
// EXPECT because gtest's ASSERT macros can only return from a void function, so a failed step
// still hands the device back.
std::shared_ptr<VirtualAudioDevice> OpenDevice(const AudioFormat& primary, uint32_t out_rate = 0,
                                               uint32_t out_channels = 0) {
  VirtualAudioDevice::Config config;
  config.OutputRate = out_rate;
  config.OutputChannels = out_channels;
  auto d = std::make_shared<VirtualAudioDevice>(config);
  EXPECT_EQ(d->Create(), 0);
  EXPECT_EQ(d->CreatePrimaryBuffer(), 0);
  EXPECT_EQ(d->SetPrimaryFormat(primary), 0);
  EXPECT_EQ(d->PlayPrimary(), 0);
  return d;
}

// Writes 16-bit frames into the whole buffer through Lock/Unlock.
void Fill(IAudioBuffer& b, const std::vector<int16_t>& samples) {
  void* p1 = nullptr;
  void* p2 = nullptr;
  uint32_t n1 = 0, n2 = 0;
  // A lock of the whole buffer from offset 0 cannot wrap, so the first region must have the full
  // size and the second stays unused.
  ASSERT_EQ(b.Lock(0, b.Size(), &p1, &n1, &p2, &n2), 0);
  ASSERT_EQ(n1, b.Size());
  // A shorter vector leaves the rest of the buffer as it was and a longer one is cut off; the
  // factor 2 turns samples into bytes.
  std::memcpy(p1, samples.data(), std::min<size_t>(n1, samples.size() * 2));
  ASSERT_EQ(b.Unlock(), 0);
}

// Writes the same sine into every channel. The amplitude is a fraction of full scale and must not
// exceed 1, or the rounded value no longer fits 16 bits.
std::vector<int16_t> Sine(uint32_t frames, uint32_t channels, double freq, double rate, double amp) {
  std::vector<int16_t> s(static_cast<size_t>(frames) * channels);
  for (uint32_t i = 0; i < frames; ++i)
    for (uint32_t c = 0; c < channels; ++c)
      s[i * channels + c] = static_cast<int16_t>(std::lround(amp * 32767 * std::sin(2 * M_PI * freq * i / rate)));
  return s;
}

TEST(AudioGain, MillibelsToGain) {
  // The gain is 10^(mb / 2000), so -2000 gives 0.1 and -602 gives about 0.5. Values at or below
  // -10000 are silence, and a positive value stays at 1 although the formula would give about 1.41
  // for 300.
  struct Case {
    int32_t mb;
    float gain;
  } cases[] = {{0, 1.0f}, {-10000, 0.0f}, {-12000, 0.0f}, {-2000, 0.1f}, {-4000, 0.01f}, {-602, 0.5f}, {300, 1.0f}};
  for (const auto& c : cases) EXPECT_NEAR(MillibelsToGain(c.mb), c.gain, 0.001f) << c.mb;
}

TEST(AudioMixer, SameFormatPassesSamplesThroughExactlyAndLoops) {
  const AudioFormat f{44100, 2, 16};
  auto dev = OpenDevice(f);
  auto b = dev->CreateBuffer({f, 4000, kStreamFlags});  // 1000 frames
  ASSERT_TRUE(b);
  std::vector<int16_t> src(2000);
  // The ramp runs from -9000 to 1999 * 13 - 9000 = 16987, so it fits 16 bits and no value repeats:
  // a shifted frame or swapped channels would show.
  for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<int16_t>(i * 13 - 9000);
  Fill(*b, src);
  ASSERT_EQ(b->Play(true), 0);
  // 2500 frames are two and a half passes of the 1000-frame buffer, which leaves the cursor at
  // frame 500.
  auto out = dev->PullS16(2500);
  for (size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i], src[i % src.size()]) << "sample " << i;
  EXPECT_EQ(b->GetCurrentPosition(), 500u * 4);
}

TEST(AudioMixer, CursorCountsSourceBytesAcrossRatesAndChannels) {
  // The cursor is pulled * source rate / output rate * source bytes per frame. In the first row
  // 1000 output frames at 44100 use 500 source frames at 22050, of 2 bytes each.
  struct Case {
    AudioFormat source;
    AudioFormat output;
    uint32_t pulled;
    uint32_t cursor;
  } cases[] = {
      {{22050, 1, 16}, {44100, 2, 16}, 1000, 500 * 2},
      {{44100, 2, 16}, {22050, 1, 16}, 1000, 2000 * 4},
      {{48000, 2, 16}, {48000, 2, 16}, 777, 777 * 4},
      {{11025, 2, 16}, {44100, 2, 16}, 4000, 1000 * 4},
  };
  for (const auto& c : cases) {
    auto dev = OpenDevice(c.output);
    // The largest expected cursor is 8000 bytes, well inside the 65536, so no row wraps. The
    // content is never filled because only the position matters.
    auto b = dev->CreateBuffer({c.source, 65536, kStreamFlags});
    ASSERT_TRUE(b);
    b->Play(true);
    dev->Pull(c.pulled);
    EXPECT_EQ(b->GetCurrentPosition(), c.cursor) << c.source.Rate << " -> " << c.output.Rate;
  }
}

TEST(AudioMixer, NotificationsAtOffsetsAreRaisedOnceWhenPassed) {
  const AudioFormat f{44100, 2, 16};
  auto dev = OpenDevice(f);
  // 8192 bytes are 2048 frames of 4 bytes; the two offsets mark the start of each half.
  auto b = dev->CreateBuffer({f, 2 * 4096, kStreamFlags});
  ASSERT_TRUE(b);
  const uint32_t offsets[] = {0, 4096};
  ASSERT_EQ(b->SetNotificationPositions(offsets, 2), 0);
  // Setting the positions raises nothing by itself, even with the cursor already standing on
  // offset 0.
  EXPECT_FALSE(b->TakeNotification(0));
  // Playing from position 0 raises the first at once.
  b->Play(true);
  EXPECT_TRUE(b->TakeNotification(0));
  EXPECT_FALSE(b->TakeNotification(0));  // auto-reset
  dev->Pull(1023);                        // cursor at byte 4092
  EXPECT_FALSE(b->TakeNotification(1));
  dev->Pull(1);  // reaches 4096
  EXPECT_TRUE(b->TakeNotification(1));
  EXPECT_FALSE(b->TakeNotification(0));
  dev->Pull(1024);  // wraps to 0
  EXPECT_TRUE(b->TakeNotification(0));
  EXPECT_FALSE(b->TakeNotification(1));
  // Positions can only be set while stopped, inside the buffer, with position notify.
  const uint32_t outside[] = {8192};
  // Stopped first, so that the refusal comes from the offset: 8192 equals the buffer size and is
  // the first byte outside.
  b->Stop();
  EXPECT_EQ(b->SetNotificationPositions(outside, 1), 1);
  // Offset 0 is inside this buffer, so only the lacking position-notify flag can cause the
  // refusal.
  auto plain = dev->CreateBuffer({f, 4096, kAudioBufferVolume});
  EXPECT_EQ(plain->SetNotificationPositions(offsets, 1), 1);
}

TEST(AudioMixer, NotificationsSurviveLargeResampleSteps) {
  // 48 kHz into an 8 kHz output moves the cursor six frames per output frame.
  auto dev = OpenDevice({8000, 1, 16});
  // 2000 bytes are 1000 mono frames, so offset 1000 is frame 500. That is no multiple of 6: the
  // cursor steps from 498 to 504 and must raise the notification by passing it, not by landing on
  // it.
  auto b = dev->CreateBuffer({{48000, 1, 16}, 2 * 1000, kStreamFlags});
  const uint32_t offsets[] = {0, 1000};
  b->SetNotificationPositions(offsets, 2);
  b->Play(true);
  // Takes the notification of the start itself, so that the loop below counts only the wraps.
  EXPECT_TRUE(b->TakeNotification(0));
  int half = 0, start = 0;
  for (int i = 0; i < 100; ++i) {
    // Each pull moves the cursor 60 source frames, far fewer than the 500 between offsets. A
    // notification is a flag and not a counter, so passing an offset twice between two takes would
    // be counted once.
    dev->Pull(10);
    half += b->TakeNotification(1);
    start += b->TakeNotification(0);
  }
  // 100 x 10 x 6 = 6000 source frames = 6 passes of the 1000-frame buffer.
  EXPECT_EQ(half, 6);
  EXPECT_EQ(start, 6);
}

TEST(AudioMixer, VolumeAttenuatesByMillibels) {
  const AudioFormat f{44100, 1, 16};
  struct Case {
    int32_t mb;
    double ratio;
  } cases[] = {{0, 1.0}, {-602, 0.5}, {-2000, 0.1}, {-10000, 0.0}};
  for (const auto& c : cases) {
    auto dev = OpenDevice(f);
    auto b = dev->CreateBuffer({f, 44100 * 2, kStreamFlags});
    Fill(*b, Sine(44100, 1, 441, 44100, 0.5));
    ASSERT_EQ(b->SetVolume(c.mb), 0);
    b->Play(true);
    // 441 Hz at 44100 is 100 frames a cycle, so 4410 frames hold 44.1 cycles, enough for the RMS
    // to lie near amplitude / sqrt(2).
    auto out = dev->PullS16(4410);
    double rms = test::Rms(out, 1, 0, 0, 4410);
    EXPECT_NEAR(rms, 0.5 / std::sqrt(2.0) * c.ratio, 0.003) << c.mb;
  }
  auto dev = OpenDevice(f);
  auto b = dev->CreateBuffer({f, 4096, kStreamFlags});
  // The accepted range is -10000 to 0; one step past either end is refused.
  EXPECT_EQ(b->SetVolume(1), 1);
  EXPECT_EQ(b->SetVolume(-10001), 1);
  // Here -100 is in range, and the refusal comes from the buffer having no volume flag.
  auto fixed = dev->CreateBuffer({f, 4096, kAudioBufferPositionNotify});
  EXPECT_EQ(fixed->SetVolume(-100), 1);
}

TEST(AudioMixer, ChannelsAreMappedAndPanApplies) {
  {
    auto dev = OpenDevice({44100, 2, 16});
    auto b = dev->CreateBuffer({{44100, 1, 16}, 2000, kStreamFlags});
    Fill(*b, std::vector<int16_t>(1000, 8000));
    b->Play(true);
    auto out = dev->PullS16(10);
    EXPECT_EQ(out[0], 8000);
    EXPECT_EQ(out[1], 8000);
    // A negative pan leaves the left channel alone and attenuates the right by that many
    // millibels: 8000 * 0.1 = 800.
    b->SetPan(-2000);  // right attenuated to a tenth
    out = dev->PullS16(10);
    EXPECT_EQ(out[0], 8000);
    EXPECT_NEAR(out[1], 800, 1);
  }
  {
    auto dev = OpenDevice({44100, 1, 16});
    auto b = dev->CreateBuffer({{44100, 2, 16}, 4000, kStreamFlags});
    std::vector<int16_t> s(2000);
    for (size_t i = 0; i < s.size(); i += 2) {
      s[i] = 10000;
      s[i + 1] = 2000;
    }
    Fill(*b, s);
    b->Play(true);
    auto out = dev->PullS16(10);
    // Stereo into mono is the mean of both channels: (10000 + 2000) / 2 = 6000.
    EXPECT_EQ(out[5], 6000);
  }
}

TEST(AudioMixer, ResamplingKeepsTheTonesFrequency) {
  struct Case {
    AudioFormat source;
    AudioFormat output;
  } cases[] = {
      {{22050, 1, 16}, {48000, 2, 16}},
      {{48000, 2, 16}, {44100, 2, 16}},
      {{44100, 2, 16}, {22050, 1, 16}},
  };
  for (const auto& c : cases) {
    auto dev = OpenDevice(c.output);
    const uint32_t frames = c.source.Rate;  // one second
    auto b = dev->CreateBuffer({c.source, frames * c.source.BlockAlign(), kStreamFlags});
    Fill(*b, Sine(frames, c.source.Channels, 1000, c.source.Rate, 0.5));
    b->Play(true);
    // Half a second of output uses half of the one-second buffer, so the loop point never enters
    // the measurement.
    auto out = dev->PullS16(c.output.Rate / 2);
    const uint32_t oc = c.output.Channels;
    const size_t n = out.size() / oc;
    EXPECT_NEAR(test::ToneAmplitude(out, oc, 0, 0, n, 1000, c.output.Rate), 0.5, 0.02);
    // The second probe shows that the strength lies at 1000 Hz and is not spread over other
    // frequencies.
    EXPECT_LT(test::ToneAmplitude(out, oc, 0, 0, n, 1500, c.output.Rate), 0.02);
  }
}

TEST(AudioMixer, OneShotPlayStopsAtTheEnd) {
  const AudioFormat f{44100, 1, 16};
  auto dev = OpenDevice(f);
  // 200 bytes are 100 frames. The pull of 150 goes past the end, so index 99 is the last sound and
  // the rest must be silence, not a second pass.
  auto b = dev->CreateBuffer({f, 200, kStreamFlags});
  Fill(*b, std::vector<int16_t>(100, 1000));
  b->Play(false);
  auto out = dev->PullS16(150);
  EXPECT_EQ(out[99], 1000);
  EXPECT_EQ(out[100], 0);
  EXPECT_FALSE(b->IsPlaying());
}

TEST(AudioMixer, LockWrapsAndDataArriveOnUnlock) {
  const AudioFormat f{44100, 1, 16};
  auto dev = OpenDevice(f);
  auto b = dev->CreateBuffer({f, 1000, kStreamFlags});
  void* p1 = nullptr;
  void* p2 = nullptr;
  uint32_t n1 = 0, n2 = 0;
  // 400 bytes from offset 800 of 1000 split into the 200 up to the end and 200 from the start.
  ASSERT_EQ(b->Lock(800, 400, &p1, &n1, &p2, &n2), 0);
  EXPECT_EQ(n1, 200u);
  EXPECT_EQ(n2, 200u);
  ASSERT_NE(p2, nullptr);
  void* q1 = nullptr;
  uint32_t m1 = 0;
  EXPECT_EQ(b->Lock(0, 10, &q1, &m1, nullptr, nullptr), 1);  // already locked
  std::vector<int16_t> ones(100, 3000);
  std::memcpy(p1, ones.data(), 200);
  std::memcpy(p2, ones.data(), 200);
  b->Play(true);
  // Not yet unlocked: what plays is still silence.
  auto before = dev->PullS16(10);
  EXPECT_EQ(before[0], 0);
  ASSERT_EQ(b->Unlock(), 0);
  // The silent pull moved the cursor by 10 frames. Rewinding makes an index into the next pull
  // equal to the frame number in the buffer.
  b->SetCurrentPosition(0);
  auto after = dev->PullS16(500);
  EXPECT_EQ(after[0], 3000);     // wrapped part at the start
  EXPECT_EQ(after[99], 3000);
  EXPECT_EQ(after[100], 0);
  EXPECT_EQ(after[400], 3000);   // first part at the end
  // An offset equal to the size and a length above it are both refused, though a range that wraps
  // is allowed.
  EXPECT_EQ(b->Lock(1000, 2, &q1, &m1, nullptr, nullptr), 1);
  EXPECT_EQ(b->Lock(0, 1001, &q1, &m1, nullptr, nullptr), 1);
}

TEST(AudioMixer, EightBitOutputAndBuffers) {
  auto dev = OpenDevice({22050, 1, 8});
  // 8-bit samples are unsigned, so silence is the midpoint 0x80 and not 0.
  EXPECT_EQ(dev->Pull(4), std::vector<uint8_t>(4, 0x80));  // nothing playing: silence
  auto b = dev->CreateBuffer({{22050, 1, 8}, 100, kStreamFlags});
  void* p1 = nullptr;
  uint32_t n1 = 0;
  ASSERT_EQ(b->Lock(0, 100, &p1, &n1, nullptr, nullptr), 0);
  std::memset(p1, 0xC0, n1);
  b->Unlock();
  b->Play(true);
  EXPECT_EQ(dev->Pull(3), std::vector<uint8_t>(3, 0xC0));
}

TEST(AudioMixer, ReleasedBuffersLeaveTheMix) {
  const AudioFormat f{44100, 1, 16};
  auto dev = OpenDevice(f);
  {
    // The block holds the only reference. Leaving it while the buffer still plays must take the
    // buffer out of the mix at once.
    auto b = dev->CreateBuffer({f, 200, kStreamFlags});
    Fill(*b, std::vector<int16_t>(100, 1000));
    b->Play(true);
    EXPECT_EQ(dev->LiveBufferCount(), 1u);
    EXPECT_EQ(dev->PullS16(1)[0], 1000);
  }
  EXPECT_EQ(dev->LiveBufferCount(), 0u);
  EXPECT_EQ(dev->PullS16(1)[0], 0);
  // Bad descriptions make no buffer.
  EXPECT_FALSE(dev->CreateBuffer({{44100, 0, 16}, 200, 0}));
  EXPECT_FALSE(dev->CreateBuffer({{44100, 2, 24}, 200, 0}));
  // 3 bytes are less than one 4-byte frame.
  EXPECT_FALSE(dev->CreateBuffer({{44100, 2, 16}, 3, 0}));
  EXPECT_FALSE(dev->CreateBuffer({{50, 2, 16}, 400, 0}));
}

TEST(AudioMixer, SixteenBuffersSumAndClip) {
  const AudioFormat f{44100, 1, 16};
  auto dev = OpenDevice(f);
  std::vector<std::shared_ptr<IAudioBuffer>> buffers;
  for (int i = 0; i < 16; ++i) {
    auto b = dev->CreateBuffer({f, 200, kStreamFlags});
    Fill(*b, std::vector<int16_t>(100, 1000));
    b->Play(true);
    // Keeps a reference beyond the loop step; without it each buffer would leave the mix before
    // the pull.
    buffers.push_back(b);
  }
  EXPECT_EQ(dev->PullS16(1)[0], 16000);
  // 16 * 30000 = 480000 must clip to 32767 rather than wrap round in 16 bits.
  for (auto& b : buffers) Fill(*b, std::vector<int16_t>(100, 30000));
  EXPECT_EQ(dev->PullS16(1)[0], 32767);
}

}  // namespace
}  // namespace velmora

namespace velmora {
namespace {

// Whether a mix was heard, which lets the real device pause its output: a playing buffer with a
// sample other than silence, or one whose cursor raises notifications, is heard; a looping buffer
// of silence (the program's keep-alive buffer), a stopped one or none at all is not.
TEST(AudioMixer, AMixIsHeardOnlyWhenABufferGivesSoundOrNotifications) {
  const AudioFormat f{44100, 2, 16};
  struct Case {
    const char* name;
    uint32_t flags;
    int16_t sample;  // written over the whole buffer
    bool play, notify;
    bool heard;
  };
  const Case cases[] = {
      {"a playing tone", kStreamFlags, 1000, true, false, true},
      {"a stopped tone", kStreamFlags, 1000, false, false, false},
      {"playing silence", kAudioBufferStatic, 0, true, false, false},
      {"playing silence with notifications", kStreamFlags, 0, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new mixer for each case, so no buffer or cursor carries over and the first Mix really has
    // nothing to play.
    AudioMixer mixer(f);
    std::vector<uint8_t> out(4096);
    ASSERT_FALSE(mixer.Mix(out.data(), static_cast<uint32_t>(out.size()))) << "no buffer";
    auto b = mixer.CreateBuffer({f, 8000, c.flags});
    ASSERT_TRUE(b);
    Fill(*b, std::vector<int16_t>(4000, c.sample));
    if (c.notify) {
      // Mix covers 4096 bytes of the 8000-byte buffer, so the cursor also passes the second offset
      // at 4000.
      const uint32_t at[2] = {0, 4000};
      ASSERT_EQ(b->SetNotificationPositions(at, 2), 0);
    }
    if (c.play) {
      ASSERT_EQ(b->Play(true), 0);
    }
    EXPECT_EQ(mixer.Mix(out.data(), static_cast<uint32_t>(out.size())), c.heard);
  }
}

}  // namespace
}  // namespace velmora
