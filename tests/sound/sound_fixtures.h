// Fixtures of the sound tests: tone files written by the tone writer, and a pump that runs a
// stream against the virtual device the way the sound thread and the audio callback would.
#pragma once
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "base/ustring.h"
#include "platform/audio_virtual.h"
#include "sound/ogg_stream.h"
#include "support/temp_dir.h"
#include "tone/tone_writer.h"

namespace velmora::test {

inline tone::Segment Sine(double seconds, uint32_t rate, double freq = 440, double amp = 0.5) {
  tone::Segment s;
  s.Kind = tone::Segment::Kind::Sine;
  s.Frames = static_cast<uint64_t>(seconds * rate + 0.5);
  s.Frequency = freq;
  s.Amplitude = amp;
  return s;
}

inline tone::Segment Silence(double seconds, uint32_t rate) {
  tone::Segment s;
  s.Kind = tone::Segment::Kind::Silence;
  s.Frames = static_cast<uint64_t>(seconds * rate + 0.5);
  return s;
}

inline tone::ToneSpec Tone(uint32_t rate, uint32_t channels, std::vector<tone::Segment> segments) {
  tone::ToneSpec spec;
  spec.Rate = rate;
  spec.Channels = channels;
  spec.Segments = std::move(segments);
  return spec;
}

inline std::vector<uint8_t> ToneBytes(const tone::ToneSpec& spec) {
  std::vector<uint8_t> bytes;
  if (tone::WriteTone(spec, bytes) != 0) bytes.clear();
  return bytes;
}

inline void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::shared_ptr<VirtualAudioDevice> OpenVirtualDevice(const AudioFormat& format) {
  auto d = std::make_shared<VirtualAudioDevice>();
  d->Create();
  d->CreatePrimaryBuffer();
  d->SetPrimaryFormat(format);
  d->PlayPrimary();
  return d;
}

struct Pumped {
  std::vector<int16_t> Samples;
  int64_t ClosedAtFrame = -1;  // the output frame at which the stream was first seen closed
};

// Alternates one stream update with one pulled chunk, as a sound thread pass would with the
// audio callback, for `frames` output frames.
inline Pumped Pump(OggStream& stream, VirtualAudioDevice& device, uint64_t frames, uint32_t chunk = 1024) {
  Pumped p;
  const uint32_t oc = device.OutputFormat().Channels;
  p.Samples.reserve(frames * oc);
  for (uint64_t done = 0; done < frames; done += chunk) {
    stream.Update();
    if (p.ClosedAtFrame < 0 && !stream.IsOpen()) p.ClosedAtFrame = static_cast<int64_t>(done);
    auto s = device.PullS16(chunk);
    p.Samples.insert(p.Samples.end(), s.begin(), s.end());
  }
  return p;
}

}  // namespace velmora::test

namespace velmora::test {

// Pulls `frames` output frames in chunks, each after one whole pass of the sound thread, so the
// thread refills every half in time without the test reading any clock.
template <typename Sound>
std::vector<int16_t> PumpThread(Sound& sound, VirtualAudioDevice& device, uint64_t frames, uint32_t chunk = 1024) {
  std::vector<int16_t> out;
  for (uint64_t done = 0; done < frames; done += chunk) {
    sound.WaitForPasses(1);
    auto s = device.PullS16(chunk);
    out.insert(out.end(), s.begin(), s.end());
  }
  sound.WaitForPasses(1);
  return out;
}

}  // namespace velmora::test
