// The sound thread: synchronous requests through the mailbox, channels closing themselves, and
// running without sound.
#include "sound/sound.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "files/pack_writer.h"
#include "files/paths.h"
#include "sound_fixtures.h"
#include "support/audio_signal.h"
#include "support/log_capture.h"

namespace velmora {
namespace {

using test::Silence;
using test::Sine;
using test::Tone;

class SoundThreadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetBaseDirectory(Utf8ToUtf16(dir_.str()));
    test::WriteBytes(dir_.str() + "/long.ogg", test::ToneBytes(Tone(22050, 1, {Sine(1.0, 22050, 440)})));
    test::WriteBytes(dir_.str() + "/short.ogg", test::ToneBytes(Tone(22050, 1, {Sine(0.1, 22050, 440)})));
    test::WriteBytes(dir_.str() + "/stereo.ogg", test::ToneBytes(Tone(44100, 2, {Sine(0.5, 44100, 880)})));
    test::WriteBytes(dir_.str() + "/junk.ogg", std::vector<uint8_t>(3000, 0x41));
    device_ = test::OpenVirtualDevice({22050, 1, 16});
  }

  test::TempDir dir_;
  std::shared_ptr<VirtualAudioDevice> device_;
};

TEST(SoundVolume, PercentToMillibels) {
  struct Case {
    int32_t percent, mb;
  } cases[] = {{0, -10000}, {-5, -10000}, {100, 0}, {150, 0}, {50, -602}, {60, -443},
               {10, -2000}, {1, -4000}, {99, -8}, {30, -1045}};
  for (const auto& c : cases) EXPECT_EQ(CSound::PercentToMillibels(c.percent), c.mb) << c.percent;
}

TEST_F(SoundThreadTest, RequestsAreCarriedOutBeforeTheyReturn) {
  CSound sound(device_);
  ASSERT_TRUE(sound.HasSound());
  ASSERT_EQ(sound.SetVolume(2, 50), 0);  // kept for the start
  ASSERT_EQ(sound.Open(u"long.ogg", 2, {}, -1), 0);
  // Synchronous: the stream is open and its buffer made by the time Open returns.
  EXPECT_TRUE(sound.IsPlaying(2));
  ASSERT_EQ(device_->LiveBufferCount(), 1u);
  EXPECT_EQ(device_->LiveBuffers()[0]->GetVolume(), -602);
  ASSERT_EQ(sound.SetVolumeMb(2, -2000), 0);
  EXPECT_EQ(device_->LiveBuffers()[0]->GetVolume(), -2000);
  auto out = test::PumpThread(sound, *device_, 22050 * 2);
  EXPECT_TRUE(sound.IsPlaying(2));
  EXPECT_GT(test::Rms(out, 1, 0, 0, out.size()), 0.02);
  sound.Stop(2);
  EXPECT_FALSE(sound.IsPlaying(2));
  EXPECT_EQ(device_->LiveBufferCount(), 0u);
  EXPECT_EQ(sound.Files[2].Handle, nullptr);
  sound.Stop(2);  // on a closed channel only the file is closed
  EXPECT_FALSE(sound.IsPlaying(2));
}

TEST_F(SoundThreadTest, OpenResults) {
  test::LogCapture log;
  CSound sound(device_);
  struct Case {
    const char16_t* path;
    int32_t channel;
    int32_t result;
    bool playing;
  } cases[] = {
      {u"", 0, 1, false},         {u"long.ogg", 16, 1, false}, {u"long.ogg", -1, 1, false},
      {u"missing.ogg", 3, 2, false}, {u"junk.ogg", 3, 0, false},  // refused on the thread: just not playing
      {u"short.ogg", 3, 0, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sound.Open(c.path, c.channel, {}, 1), c.result) << Utf16ToUtf8(c.path);
    EXPECT_EQ(sound.IsPlaying(c.channel), c.playing) << Utf16ToUtf8(c.path);
  }
  EXPECT_TRUE(log.Contains(u"ファイルがオープンできません"));
}

// A file the stream refuses (garbage, or cut before its headers end) plays nothing and is named
// in one line, with its archive when it is an entry; a stream that opens says nothing.
TEST_F(SoundThreadTest, AStreamThatRefusesItsFileNamesIt) {
  std::vector<uint8_t> cut = test::ToneBytes(Tone(22050, 1, {Sine(1.0, 22050, 440)}));
  cut.resize(200);
  test::WriteBytes(dir_.str() + "/cut.ogg", cut);
  PackWriter pack;
  ASSERT_EQ(pack.Add(u"VCE00001.ogg", cut), 0);
  ASSERT_EQ(pack.Add(u"VCE00002.ogg", test::ToneBytes(Tone(22050, 1, {Sine(0.1, 22050, 440)}))), 0);
  ASSERT_EQ(pack.WriteFile(dir_.str() + "/data2.pak"), 0);
  struct Case {
    const char16_t* path;
    const char16_t* archive;
    const char16_t* said;  // null: nothing
  } cases[] = {
      {u"junk.ogg", u"", u"CSound::Run >> OggStream::Openで失敗 junk.ogg"},
      {u"cut.ogg", u"", u"CSound::Run >> OggStream::Openで失敗 cut.ogg"},
      {u"VCE\\VCE00001.ogg", u"data2.pak", u"CSound::Run >> OggStream::Openで失敗 VCE\\VCE00001.ogg (data2.pak)"},
      {u"VCE\\VCE00002.ogg", u"data2.pak", nullptr},
      {u"short.ogg", u"data2.pak", nullptr},
  };
  CSound sound(device_);
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.path));
    test::LogCapture log;
    EXPECT_EQ(sound.Open(c.path, 5, c.archive, 1), 0);
    EXPECT_EQ(sound.IsPlaying(5), c.said == nullptr);
    if (c.said) {
      ASSERT_EQ(log.Lines().size(), 1u) << log.Dump();
      EXPECT_EQ(log.Lines()[0], c.said);
    } else {
      EXPECT_TRUE(log.Lines().empty()) << log.Dump();
    }
    sound.Stop(5);
  }
}

TEST_F(SoundThreadTest, PlayingAPlayingChannelRestartsItWithTheNewFile) {
  auto device = test::OpenVirtualDevice({44100, 2, 16});
  CSound sound(device);
  ASSERT_EQ(sound.Open(u"long.ogg", 0, {}, -1), 0);
  test::PumpThread(sound, *device, 8192);
  ASSERT_EQ(sound.Open(u"stereo.ogg", 0, {}, 1), 0);
  auto buffers = device->LiveBuffers();
  ASSERT_EQ(buffers.size(), 1u);
  EXPECT_EQ(buffers[0]->Format(), (AudioFormat{44100, 2, 16}));
  EXPECT_EQ(buffers[0]->GetCurrentPosition(), 0u);  // from its beginning
  buffers.clear();
  auto out = test::PumpThread(sound, *device, 4096);
  EXPECT_GT(test::ToneAmplitude(out, 2, 0, 0, 4096, 880, 44100), 0.4);
}

TEST_F(SoundThreadTest, StreamsCloseThemselvesWhenTheirSoundHasPlayed) {
  CSound sound(device_);
  ASSERT_EQ(sound.Open(u"short.ogg", 5, {}, 2), 0);
  ASSERT_EQ(sound.Open(u"long.ogg", 0, {}, -1), 0);
  test::PumpThread(sound, *device_, 22050 / 2);
  EXPECT_FALSE(sound.IsPlaying(5));  // two passes of 0.1 s are over
  EXPECT_TRUE(sound.IsPlaying(0));   // the looping one goes on
  // EndLoop: the current pass is the last; the channel then reports not playing.
  ASSERT_EQ(sound.EndLoop(0), 0);
  test::PumpThread(sound, *device_, 22050 * 6);
  EXPECT_FALSE(sound.IsPlaying(0));
  EXPECT_EQ(device_->LiveBufferCount(), 0u);
}

TEST_F(SoundThreadTest, VolumeAndEndLoopNeverMeetAStreamClosingItself) {
  // Short one-shot streams close on the thread while the main thread keeps changing them.
  CSound sound(device_);
  for (int round = 0; round < 6; ++round) {
    for (int32_t ch = 0; ch < 4; ++ch) ASSERT_EQ(sound.Open(u"short.ogg", ch, {}, 1 + (ch & 1)), 0);
    for (int i = 0; i < 400 && (sound.IsPlaying(0) || sound.IsPlaying(1) || sound.IsPlaying(2) || sound.IsPlaying(3)); ++i) {
      for (int32_t ch = 0; ch < 4; ++ch) {
        sound.SetVolume(ch, 10 + i);
        if (i % 3 == 0) sound.EndLoop(ch);
      }
      device_->Pull(512);
      std::this_thread::yield();
    }
    sound.WaitForPasses(2);
    for (int32_t ch = 0; ch < 4; ++ch) EXPECT_FALSE(sound.IsPlaying(ch)) << ch;
  }
}

TEST_F(SoundThreadTest, ShutdownWithStreamsPlayingReleasesEveryBuffer) {
  {
    CSound sound(device_);
    for (int32_t ch = 0; ch < 16; ++ch) ASSERT_EQ(sound.Open(u"long.ogg", ch, {}, -1), 0);
    EXPECT_EQ(device_->LiveBufferCount(), 16u);
    test::PumpThread(sound, *device_, 4096);
  }
  EXPECT_EQ(device_->LiveBufferCount(), 0u);
}

TEST_F(SoundThreadTest, WithoutDeviceOrThreadEveryRequestIsNoSound) {
  std::u16string shown_text, shown_caption;
  SetSoundMessageHandler([&](std::u16string_view text, std::u16string_view caption) {
    shown_text = text;
    shown_caption = caption;
  });
  test::LogCapture log;
  CSound none(nullptr);
  CSound failed(device_, SoundOptions{true});
  SetSoundMessageHandler(nullptr);
  EXPECT_EQ(shown_text, u"OggVorbisの初期化に失敗しました。\n現在の環境ではサウンド再生ができません。");
  EXPECT_EQ(shown_caption, u"DirectSoundの初期化");
  for (CSound* s : {&none, &failed}) {
    EXPECT_FALSE(s->HasSound());
    // Each returns at once instead of waiting for a thread that is not there.
    EXPECT_EQ(s->Open(u"long.ogg", 0, {}, -1), 1);
    EXPECT_FALSE(s->IsPlaying(0));
    EXPECT_EQ(s->SetVolume(0, 50), 1);
    EXPECT_EQ(s->SetVolumeMb(0, -100), 1);
    EXPECT_EQ(s->EndLoop(0), 1);
    s->Stop(0);
    s->WaitForPasses(3);
  }
  EXPECT_EQ(device_->LiveBufferCount(), 0u);
}

}  // namespace
}  // namespace velmora
