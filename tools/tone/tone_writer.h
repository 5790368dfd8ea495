// Ogg Vorbis tone fixtures: sine tones, silence and clicks at a chosen rate, channel count and
// length, encoded with libvorbisenc.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace velmora::tone {

struct Segment {
  enum class Kind { Sine, Silence, Clicks } Kind = Kind::Silence;
  uint64_t Frames = 0;
  double Frequency = 440.0;  // sine: Hz
  double Amplitude = 0.5;    // 0 to 1 of full scale
  double PeriodMs = 250.0;   // clicks: time from one click to the next; each click lasts 1 ms
};

struct ToneSpec {
  uint32_t Rate = 44100;
  uint32_t Channels = 2;
  float Quality = 0.3f;  // libvorbisenc VBR quality, -0.1 to 1
  int32_t Serial = 1;    // Ogg stream serial number, so the output is reproducible
  std::vector<Segment> Segments;
};

// Interleaved float samples of the whole tone, every channel carrying the same signal.
std::vector<float> RenderTone(const ToneSpec& spec);
uint64_t TotalFrames(const ToneSpec& spec);

// Encodes interleaved samples. 0 ok; 1 bad rate/channels/quality; 2 the encoder refused.
int32_t EncodeVorbis(const std::vector<float>& samples, uint32_t rate, uint32_t channels, float quality,
                     int32_t serial, std::vector<uint8_t>& out);
int32_t WriteTone(const ToneSpec& spec, std::vector<uint8_t>& out);
// 0 ok, 1 or 2 as EncodeVorbis, 3 the file cannot be written.
int32_t WriteToneFile(const ToneSpec& spec, const std::string& path);

// Parses "sine:LENGTH:FREQ[:AMP]", "silence:LENGTH" or "clicks:LENGTH:PERIOD_MS[:AMP]", where
// LENGTH is seconds ("1.5") or frames ("22050f"). False with `error` set on a bad segment.
bool ParseSegment(const std::string& text, uint32_t rate, Segment& segment, std::string& error);

}  // namespace velmora::tone
