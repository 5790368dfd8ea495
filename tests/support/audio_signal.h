// Measurements on captured 16-bit interleaved audio: energy per window, the strength of a tone and
// silent runs, so sound tests assert on what would be heard rather than on exact samples.
#pragma once
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace velmora::test {

// Root mean square of one channel over frames [begin, end), as a fraction of full scale.
inline double Rms(const std::vector<int16_t>& s, uint32_t channels, uint32_t channel, size_t begin, size_t end) {
  size_t frames = s.size() / channels;
  if (end > frames) end = frames;
  if (begin >= end) return 0;
  double sum = 0;
  for (size_t i = begin; i < end; ++i) {
    double v = s[i * channels + channel] / 32768.0;
    sum += v * v;
  }
  return std::sqrt(sum / static_cast<double>(end - begin));
}

// Amplitude (fraction of full scale) of the component at `frequency` in frames [begin, end) of one
// channel (Goertzel).
inline double ToneAmplitude(const std::vector<int16_t>& s, uint32_t channels, uint32_t channel, size_t begin,
                            size_t end, double frequency, double rate) {
  size_t frames = s.size() / channels;
  if (end > frames) end = frames;
  if (begin >= end) return 0;
  const double w = 2.0 * M_PI * frequency / rate;
  const double coeff = 2.0 * std::cos(w);
  double s1 = 0, s2 = 0;
  for (size_t i = begin; i < end; ++i) {
    double x = s[i * channels + channel] / 32768.0;
    double s0 = x + coeff * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  double power = s1 * s1 + s2 * s2 - coeff * s1 * s2;
  return 2.0 * std::sqrt(std::max(power, 0.0)) / static_cast<double>(end - begin);
}

// Window energies: RMS of each consecutive window of `window` frames.
inline std::vector<double> WindowRms(const std::vector<int16_t>& s, uint32_t channels, uint32_t channel, size_t window) {
  std::vector<double> out;
  size_t frames = s.size() / channels;
  for (size_t b = 0; b + window <= frames; b += window) out.push_back(Rms(s, channels, channel, b, b + window));
  return out;
}

// Number of separate loud stretches: runs of windows above `threshold`.
inline int CountBursts(const std::vector<double>& windows, double threshold) {
  int n = 0;
  bool in = false;
  for (double e : windows) {
    bool loud = e > threshold;
    if (loud && !in) ++n;
    in = loud;
  }
  return n;
}

}  // namespace velmora::test
