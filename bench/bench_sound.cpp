// Sound costs: the mixer for 16 playing channels at 44,100 Hz stereo (the share of one core that
// one second of audio takes), and Ogg Vorbis decoding (seconds of audio decoded per second).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <string>

#include "base/log.h"
#include "base/ustring.h"
#include "files/cfile.h"
#include "platform/audio_virtual.h"
#include "sound/ogg_stream.h"
#include "support/temp_dir.h"
#include "tone/tone_writer.h"

namespace velmora {
namespace {

std::shared_ptr<VirtualAudioDevice> Device(const AudioFormat& f) {
  auto d = std::make_shared<VirtualAudioDevice>();
  d->Create();
  d->CreatePrimaryBuffer();
  d->SetPrimaryFormat(f);
  d->PlayPrimary();
  return d;
}

// 16 looping 128 KiB buffers, half of them at other rates and channel counts (resampled), mixed in
// chunks of 1,024 frames as the audio callback would.
void BM_Mixer16Channels(benchmark::State& state) {
  const AudioFormat out{44100, 2, 16};
  auto device = Device(out);
  std::vector<std::shared_ptr<IAudioBuffer>> buffers;
  for (int i = 0; i < 16; ++i) {
    AudioFormat f = i % 2 ? AudioFormat{22050, 1, 16} : AudioFormat{44100, 2, 16};
    auto b = device->CreateBuffer({f, 131072, kAudioBufferPositionNotify | kAudioBufferVolume | kAudioBufferPan});
    void* p1 = nullptr;
    uint32_t n1 = 0;
    b->Lock(0, b->Size(), &p1, &n1, nullptr, nullptr);
    auto* bytes = static_cast<uint8_t*>(p1);
    for (uint32_t k = 0; k + 1 < n1; k += 2) {
      int16_t v = static_cast<int16_t>(8000 * std::sin(k * 0.01 * (i + 1)));
      std::memcpy(bytes + k, &v, 2);
    }
    b->Unlock();
    b->SetVolume(-600);
    b->Play(true);
    buffers.push_back(b);
  }
  const uint32_t chunk = 1024;
  for (auto _ : state) {
    auto pulled = device->Pull(chunk);
    benchmark::DoNotOptimize(pulled.data());
  }
  const double audio_seconds = static_cast<double>(state.iterations()) * chunk / out.Rate;
  // Percent of one core that one second of audio costs: CPU time / audio time x 100.
  state.counters["core_percent"] =
      benchmark::Counter(audio_seconds / 100.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Mixer16Channels)->Unit(benchmark::kMicrosecond);

// Decodes a 20-second stereo music file through a stream, refilling halves as fast as possible.
void BM_OggDecode(benchmark::State& state) {
  SetLogToStderr(false);
  test::TempDir dir;
  tone::ToneSpec spec;
  spec.Rate = 44100;
  spec.Channels = 2;
  spec.Quality = 0.4f;
  tone::Segment a;
  a.Kind = tone::Segment::Kind::Sine;
  a.Frames = 44100 * 10;
  a.Frequency = 440;
  tone::Segment b = a;
  b.Frequency = 1234;
  spec.Segments = {a, b};
  const std::string path = dir.str() + "/music.ogg";
  tone::WriteToneFile(spec, path);
  const double file_seconds = 20.0;
  auto device = Device({44100, 2, 16});
  double decoded_seconds = 0;
  for (auto _ : state) {
    CFile file;
    file.Open(Utf8ToUtf16(path), kFileRead);
    OggStream stream(device);
    stream.SetSource(&file, 1);
    stream.Open();
    auto buffer = device->LiveBuffers().back();
    // Move the cursor half by half so each Update refills one half, without mixing.
    uint32_t half = 0;
    while (stream.IsOpen()) {
      half ^= 1;
      buffer->Stop();
      buffer->SetCurrentPosition(half * kOggHalfSize);
      buffer->Play(true);
      stream.Update();
      if (stream.Written() >= 44100ull * 4 * 20 + 2 * kOggHalfSize) break;
      stream.Update();
    }
    decoded_seconds += file_seconds;
  }
  state.counters["audio_s_per_s"] = benchmark::Counter(decoded_seconds, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_OggDecode)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace velmora

BENCHMARK_MAIN();
