// Ogg streams on the virtual device: formats, loop passes, seams, closing and failures.
#include "sound/ogg_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "files/cfile.h"
#include "files/pack_writer.h"
#include "files/paths.h"
#include "sound_fixtures.h"
#include "support/audio_signal.h"
#include "support/log_capture.h"

namespace velmora {
namespace {

using test::Pump;
using test::Silence;
using test::Sine;
using test::Tone;

class OggStreamTest : public ::testing::Test {
 protected:
  // Writes the tone into the temporary folder and opens it as the stream's file.
  void UseTone(const tone::ToneSpec& spec, const std::string& name = "tone.ogg") {
    UseBytes(test::ToneBytes(spec), name);
  }
  void UseBytes(const std::vector<uint8_t>& bytes, const std::string& name = "tone.ogg") {
    std::string path = dir_.str() + "/" + name;
    test::WriteBytes(path, bytes);
    file_.Close();
    ASSERT_EQ(file_.Open(Utf8ToUtf16(path), kFileRead), 0);
  }

  test::TempDir dir_;
  CFile file_;
};

TEST_F(OggStreamTest, BufferTakesTheFilesOwnFormat) {
  struct Case {
    uint32_t rate, channels;
  } cases[] = {{22050, 1}, {44100, 2}, {48000, 2}, {8000, 1}};
  auto device = test::OpenVirtualDevice({44100, 2, 16});
  for (const auto& c : cases) {
    UseTone(Tone(c.rate, c.channels, {Sine(0.2, c.rate)}));
    OggStream stream(device);
    ASSERT_EQ(stream.SetSource(&file_, 1), 0);
    ASSERT_EQ(stream.Open(), 0);
    EXPECT_TRUE(stream.IsOpen());
    EXPECT_EQ(stream.BufferFormat(), (AudioFormat{c.rate, c.channels, 16}));
    {
      auto buffers = device->LiveBuffers();
      ASSERT_EQ(buffers.size(), 1u);
      EXPECT_EQ(buffers[0]->Size(), 2 * kOggHalfSize);
      EXPECT_TRUE(buffers[0]->IsPlaying());
    }
    stream.Close();
    EXPECT_EQ(device->LiveBufferCount(), 0u);
  }
}

// A burst of tone then a pause: each pass of the file is one burst of energy in the output.
TEST_F(OggStreamTest, PlaysTheFileAsManyTimesAsAskedThenCloses) {
  struct Case {
    uint32_t rate, channels;
    double tone_s, pause_s;  // the file is shorter than one half, or longer than the buffer
    int32_t loops;
  } cases[] = {
      {22050, 1, 0.2, 0.1, 1}, {22050, 1, 0.2, 0.1, 3}, {44100, 2, 0.9, 0.3, 2}, {44100, 2, 0.9, 0.3, 3},
  };
  for (const auto& c : cases) {
    auto device = test::OpenVirtualDevice({c.rate, c.channels, 16});
    UseTone(Tone(c.rate, c.channels, {Sine(c.tone_s, c.rate), Silence(c.pause_s, c.rate)}));
    OggStream stream(device);
    ASSERT_EQ(stream.SetSource(&file_, c.loops), 0);
    ASSERT_EQ(stream.Open(), 0);
    const double pass_s = c.tone_s + c.pause_s;
    const uint64_t pass_frames = static_cast<uint64_t>(pass_s * c.rate + 0.5);
    auto p = Pump(stream, *device, pass_frames * (c.loops + 2));
    auto windows = test::WindowRms(p.Samples, c.channels, 0, 441);
    EXPECT_EQ(test::CountBursts(windows, 0.05), c.loops) << c.rate << " loops " << c.loops;
    // Each pass carries its whole tone: energy in the middle of every pass.
    for (int32_t k = 0; k < c.loops; ++k) {
      size_t mid = static_cast<size_t>(k * pass_frames + c.tone_s * c.rate / 2);
      EXPECT_GT(test::ToneAmplitude(p.Samples, c.channels, 0, mid - 200, mid + 200, 440, c.rate), 0.4) << k;
    }
    // It closes once the last sound has been heard, not before and not much later.
    const int64_t end = static_cast<int64_t>(pass_frames * c.loops);
    ASSERT_GE(p.ClosedAtFrame, 0);
    EXPECT_GE(p.ClosedAtFrame, end - static_cast<int64_t>(c.pause_s * c.rate));
    EXPECT_LE(p.ClosedAtFrame, end + 3 * 1024);
    EXPECT_EQ(device->LiveBufferCount(), 0u);
  }
}

TEST_F(OggStreamTest, ALoopingStreamHasNoSilentGapAtTheSeamOrAfterTheFirstHalf) {
  struct Case {
    uint32_t rate, channels;
    double seconds;
  } cases[] = {{44100, 2, 1.0}, {22050, 1, 0.35}, {48000, 2, 2.3}};
  for (const auto& c : cases) {
    auto device = test::OpenVirtualDevice({c.rate, c.channels, 16});
    UseTone(Tone(c.rate, c.channels, {Sine(c.seconds, c.rate, 440, 0.5)}));
    OggStream stream(device);
    ASSERT_EQ(stream.SetSource(&file_, -1), 0);
    ASSERT_EQ(stream.Open(), 0);
    auto p = Pump(stream, *device, static_cast<uint64_t>(c.rate * (c.seconds * 3 + 0.5)));
    EXPECT_LT(p.ClosedAtFrame, 0) << "a looping stream never closes by itself";
    auto windows = test::WindowRms(p.Samples, c.channels, 0, 256);
    for (size_t i = 0; i < windows.size(); ++i)
      ASSERT_GT(windows[i], 0.2) << "silent window at frame " << i * 256 << " (" << c.rate << " Hz)";
    stream.EndLoop();
    // What is already in the buffer plays out, then the pass being decoded.
    const double buffer_s = 2.0 * kOggHalfSize / (c.rate * c.channels * 2);
    auto tail = Pump(stream, *device, static_cast<uint64_t>(c.rate * (2 * c.seconds + buffer_s + 0.5)));
    EXPECT_GE(tail.ClosedAtFrame, 0) << "EndLoop lets the pass finish, then the stream closes";
  }
}

TEST_F(OggStreamTest, AShortFilePlaysOnceFollowedBySilence) {
  auto device = test::OpenVirtualDevice({44100, 2, 16});
  UseTone(Tone(44100, 2, {Sine(0.1, 44100)}));  // 17,640 bytes: a fraction of one half
  OggStream stream(device);
  ASSERT_EQ(stream.SetSource(&file_, 1), 0);
  ASSERT_EQ(stream.Open(), 0);
  EXPECT_EQ(stream.Written(), 4410u * 4);
  // Its only pass is already decoded: ending the loop changes nothing and costs no extra half.
  stream.EndLoop();
  auto p = Pump(stream, *device, 44100);
  EXPECT_GT(test::Rms(p.Samples, 2, 0, 0, 4400), 0.3);
  EXPECT_EQ(test::Rms(p.Samples, 2, 0, 4410, 44100), 0.0);
  EXPECT_GE(p.ClosedAtFrame, 4410 - 1024);
  EXPECT_LE(p.ClosedAtFrame, 4410 + 2 * 1024);
}

// A file cut in its sound plays up to the cut and closes, and the cut is told once with the
// file's name, also when the file loops; a whole file says nothing.
TEST_F(OggStreamTest, AFileCutInItsSoundPlaysToTheCutAndIsToldOnce) {
  auto device = test::OpenVirtualDevice({22050, 1, 16});
  // Cut inside its last page: the pages before it play.
  const std::vector<uint8_t> whole = test::ToneBytes(Tone(22050, 1, {Sine(4.0, 22050, 440)}));
  const uint8_t capture[] = {'O', 'g', 'g', 'S'};
  const auto last_page = std::find_end(whole.begin(), whole.end(), std::begin(capture), std::end(capture));
  ASSERT_NE(last_page, whole.end());
  const std::vector<uint8_t> cut(whole.begin(), last_page + (whole.end() - last_page) / 2);
  const std::u16string said = u"OggStream::Decode >> ファイルが途中で切れています " + Utf8ToUtf16(dir_.str() + "/cut.ogg");
  struct Case {
    const char* name;
    const std::vector<uint8_t>* bytes;
    int32_t loops;
    size_t told;
  } cases[] = {{"whole", &whole, 1, 0}, {"whole, three passes", &whole, 3, 0}, {"cut", &cut, 1, 1},
               {"cut, three passes", &cut, 3, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UseBytes(*c.bytes, "cut.ogg");
    test::LogCapture log;
    OggStream stream(device);
    ASSERT_EQ(stream.SetSource(&file_, c.loops), 0);
    ASSERT_EQ(stream.Open(), 0);
    auto p = Pump(stream, *device, 22050 * static_cast<uint64_t>(4 * c.loops + 2));
    EXPECT_FALSE(stream.IsOpen()) << "the stream did not close";
    EXPECT_GT(test::Rms(p.Samples, 1, 0, 0, 11025), 0.1) << "nothing played before the cut";
    size_t told = 0;
    for (const std::u16string& line : log.Lines()) told += line == said;
    EXPECT_EQ(told, c.told) << log.Dump();
    EXPECT_EQ(log.Lines().size(), c.told) << log.Dump();
  }
}

TEST_F(OggStreamTest, AFailedOpenLeavesTheStreamClosedWithNothingKept) {
  const std::vector<uint8_t> good = test::ToneBytes(Tone(22050, 1, {Sine(0.3, 22050)}));
  ASSERT_GT(good.size(), 200u);
  // Length of the first page (the identification header).
  const size_t first_page = 27 + good[26] + good[27];
  std::vector<uint8_t> bad_crc = good;
  bad_crc[first_page - 5] ^= 0x55;
  std::vector<uint8_t> garbage(5000);
  for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<uint8_t>(i * 7 + 3);

  enum class Fault { None, CreateBuffer, Notify };
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    Fault fault;
  } cases[] = {
      {"not ogg", garbage, Fault::None},
      {"empty file", {}, Fault::None},
      {"only the first page", std::vector<uint8_t>(good.begin(), good.begin() + first_page), Fault::None},
      {"ends inside the headers", std::vector<uint8_t>(good.begin(), good.begin() + first_page + 20), Fault::None},
      {"broken checksum", bad_crc, Fault::None},
      {"no buffer", good, Fault::CreateBuffer},
      {"no notifications", good, Fault::Notify},
  };
  auto device = test::OpenVirtualDevice({22050, 1, 16});
  test::LogCapture log;
  for (auto& c : cases) {
    UseBytes(c.bytes);
    device->FailCreateBuffer = c.fault == Fault::CreateBuffer;
    device->Faults->FailNotify = c.fault == Fault::Notify;
    OggStream stream(device);
    ASSERT_EQ(stream.SetSource(&file_, -1), 0);
    EXPECT_NE(stream.Open(), 0) << c.name;
    EXPECT_FALSE(stream.IsOpen()) << c.name;
    EXPECT_EQ(device->LiveBufferCount(), 0u) << c.name;
    stream.Update();
    EXPECT_FALSE(stream.IsOpen());
    // The same stream opens a good file afterwards: nothing of the failed attempt is left over.
    device->FailCreateBuffer = 0;
    device->Faults->FailNotify = 0;
    UseBytes(good);
    ASSERT_EQ(stream.SetSource(&file_, 1), 0);
    EXPECT_EQ(stream.Open(), 0) << c.name;
    stream.Close();
  }
  OggStream no_device(nullptr);
  EXPECT_TRUE(log.Contains(u"OggStream >> DirectSound not intialize"));
  ASSERT_EQ(no_device.SetSource(&file_, 1), 0);
  EXPECT_NE(no_device.Open(), 0);
  EXPECT_EQ(no_device.SetSource(nullptr, 1), 1);
}

TEST_F(OggStreamTest, AFullStagingBufferHoldsDecodedSoundBackInsteadOfDroppingIt) {
  // Long digital silence packs many seconds into one page, far more than a small staging buffer.
  const auto spec = Tone(44100, 2, {Silence(12, 44100), Sine(0.5, 44100), Silence(6, 44100), Sine(0.5, 44100)});
  const uint64_t frames = tone::TotalFrames(spec);
  UseTone(spec, "a.ogg");
  CFile second;
  std::string path = dir_.str() + "/a.ogg";
  ASSERT_EQ(second.Open(Utf8ToUtf16(path), kFileRead), 0);

  auto run = [&](CFile& file, uint32_t capacity) {
    auto device = test::OpenVirtualDevice({44100, 2, 16});
    OggStream stream(device);
    stream.SetStagingCapacity(capacity);
    EXPECT_EQ(stream.SetSource(&file, 1), 0);
    EXPECT_EQ(stream.Open(), 0);
    auto p = Pump(stream, *device, frames + 44100);
    EXPECT_GE(p.ClosedAtFrame, static_cast<int64_t>(frames) - 4096);
    return p.Samples;
  };
  auto small = run(file_, 0);  // raised to the minimum: one half and 16 KiB
  auto large = run(second, kOggStagingCapacity * 4);
  ASSERT_EQ(small.size(), large.size());
  EXPECT_TRUE(small == large) << "the small staging buffer lost or reordered sound";
  // Both tones are where they belong.
  for (double at : {12.25, 18.75}) {
    size_t f = static_cast<size_t>(at * 44100);
    EXPECT_GT(test::ToneAmplitude(small, 2, 0, f - 500, f + 500, 440, 44100), 0.4) << at;
  }
}

TEST_F(OggStreamTest, LongRunningCountersNeverCloseALoopEarly) {
  auto device = test::OpenVirtualDevice({22050, 1, 16});
  UseTone(Tone(22050, 1, {Sine(0.2, 22050), Silence(0.1, 22050)}));
  OggStream stream(device);
  ASSERT_EQ(stream.SetSource(&file_, 3), 0);
  ASSERT_EQ(stream.Open(), 0);
  // As after more than six hours of play: 32-bit counters would wrap between written and played.
  stream.AdvanceCountersForTest(0xFFFFFFFFull - 20000);
  auto p = Pump(stream, *device, 22050 * 2);
  EXPECT_EQ(test::CountBursts(test::WindowRms(p.Samples, 1, 0, 441), 0.05), 3);
  EXPECT_GE(p.ClosedAtFrame, static_cast<int64_t>(3 * 6615 - 2205));
  EXPECT_FALSE(stream.IsOpen());
}

TEST_F(OggStreamTest, AnArchiveEntryLoopsFromTheStartOfTheEntry) {
  SetBaseDirectory(Utf8ToUtf16(dir_.str()));
  PackWriter pack;
  pack.Add(u"STR00000.ogg", std::vector<uint8_t>(3000, 0xAA));
  pack.Add(u"STR00007.ogg", test::ToneBytes(Tone(22050, 1, {Sine(0.2, 22050), Silence(0.1, 22050)})));
  ASSERT_EQ(pack.WriteFile(dir_.str() + "/data0.pak"), 0);
  CFile file;
  ASSERT_EQ(file.Open(u"STR\\STR00007.ogg", kFileRead, u"data0.pak"), 0);
  ASSERT_EQ(file.InArchive, 1);
  auto device = test::OpenVirtualDevice({22050, 1, 16});
  OggStream stream(device);
  ASSERT_EQ(stream.SetSource(&file, 3), 0);
  ASSERT_EQ(stream.Open(), 0);
  auto p = Pump(stream, *device, 22050 * 2);
  EXPECT_EQ(test::CountBursts(test::WindowRms(p.Samples, 1, 0, 441), 0.05), 3);
  EXPECT_GE(p.ClosedAtFrame, 0);
}

TEST_F(OggStreamTest, VolumeIsKeptForTheStartAndAppliedWhileOpen) {
  auto device = test::OpenVirtualDevice({22050, 1, 16});
  UseTone(Tone(22050, 1, {Sine(2, 22050, 440, 0.5)}));
  OggStream stream(device);
  stream.SetVolumeMb(-2000);
  ASSERT_EQ(stream.SetSource(&file_, -1), 0);
  ASSERT_EQ(stream.Open(), 0);
  ASSERT_EQ(device->LiveBuffers()[0]->GetVolume(), -2000);
  auto quiet = Pump(stream, *device, 4096);
  stream.SetVolumeMb(0);
  EXPECT_EQ(device->LiveBuffers()[0]->GetVolume(), 0);
  auto loud = Pump(stream, *device, 4096);
  double ratio = test::Rms(quiet.Samples, 1, 0, 1024, 4096) / test::Rms(loud.Samples, 1, 0, 1024, 4096);
  EXPECT_NEAR(ratio, 0.1, 0.01);
  stream.SetVolumeMb(-20000);  // clamped to silence
  EXPECT_EQ(stream.VolumeMb(), -10000);
}

}  // namespace
}  // namespace velmora
