// LZSS decode and encode throughput on a picture-sized and a text-like buffer, beside memcpy of
// the same size and the plain ring-buffer decoder.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "files/lzss.h"

using namespace velmora;

namespace {

using Bytes = std::vector<uint8_t>;

// An 800 x 600 A8R8G8B8 picture: smooth gradients and shapes with a little sensor-like noise,
// flat opaque alpha, and a flat band, the mix a packed background or character picture has.
const Bytes& Picture() {
  static const Bytes b = [] {
    Bytes p(800 * 600 * 4);
    std::mt19937 rng(1);
    for (int y = 0; y < 600; ++y) {
      for (int x = 0; x < 800; ++x) {
        uint8_t* px = &p[(y * 800 + x) * 4];
        const bool band = y > 450;
        const int dx = x - 400, dy = y - 250;
        const bool disc = dx * dx + dy * dy < 150 * 150;
        const int noise = band ? 0 : static_cast<int>(rng() % 3);
        px[0] = static_cast<uint8_t>(band ? 40 : (disc ? 200 - y / 4 : x * 255 / 800) + noise);
        px[1] = static_cast<uint8_t>(band ? 40 : (disc ? 120 : y * 255 / 600) + noise);
        px[2] = static_cast<uint8_t>(band ? 60 : (disc ? 90 + x / 10 : 128) + noise);
        px[3] = 255;
      }
    }
    return p;
  }();
  return b;
}

// Backlog-like text: UTF-16 lines drawn from a small vocabulary.
const Bytes& Text() {
  static const Bytes b = [] {
    const char16_t* words[] = {u"今日は", u"いい", u"天気", u"ですね", u"「", u"」", u"そう", u"だね", u"、", u"。",
                               u"彼女", u"は", u"笑った", u"\n"};
    std::mt19937 rng(2);
    std::u16string s;
    while (s.size() * 2 < 480000) s += words[rng() % 14];
    Bytes t(s.size() * 2);
    std::memcpy(t.data(), s.data(), t.size());
    return t;
  }();
  return b;
}

Bytes Packed(const Bytes& in) {
  auto st = std::make_unique<LzssState>();
  Bytes out(LzssMaxPackedSize(in.size()));
  uint32_t n = 0;
  LzssEncode(in.data(), out.data(), static_cast<uint32_t>(in.size()), &n, *st);
  out.resize(n);
  return out;
}

// The plain decoder: every byte through the 4,096-byte ring.
void RingDecode(uint8_t* dst, const uint8_t* src, size_t src_size, uint32_t size) {
  uint8_t ring[4096] = {};
  uint32_t r = 0xFEE, flags = 0, out = 0;
  size_t in = 0;
  while (out < size) {
    flags >>= 1;
    if ((flags & 0x100) == 0) {
      if (in >= src_size) return;
      flags = src[in++] | 0xFF00u;
    }
    if (flags & 1) {
      if (in >= src_size) return;
      const uint8_t c = src[in++];
      dst[out++] = c;
      ring[r] = c;
      r = (r + 1) & 0xFFF;
    } else {
      if (in + 2 > src_size) return;
      const uint32_t p = src[in] | ((src[in + 1] & 0xF0) << 4), n = (src[in + 1] & 0x0F) + 3;
      in += 2;
      for (uint32_t k = 0; k < n && out < size; ++k) {
        const uint8_t c = ring[(p + k) & 0xFFF];
        dst[out++] = c;
        ring[r] = c;
        r = (r + 1) & 0xFFF;
      }
    }
  }
}

const Bytes& Input(int which) { return which == 0 ? Picture() : Text(); }
const char* Label(int which) { return which == 0 ? "picture 800x600x4" : "text"; }

void BM_LzssDecode(benchmark::State& state) {
  const Bytes& in = Input(static_cast<int>(state.range(0)));
  const Bytes packed = Packed(in);
  auto st = std::make_unique<LzssState>();
  Bytes out(in.size());
  for (auto _ : state) {
    LzssDecode(out.data(), packed.data(), packed.size(), *st, static_cast<uint32_t>(out.size()));
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
  state.SetLabel(std::string(Label(static_cast<int>(state.range(0)))) + ", packed to " +
                 std::to_string(packed.size() * 100 / in.size()) + "%");
}

void BM_RingDecode(benchmark::State& state) {
  const Bytes& in = Input(static_cast<int>(state.range(0)));
  const Bytes packed = Packed(in);
  Bytes out(in.size());
  for (auto _ : state) {
    RingDecode(out.data(), packed.data(), packed.size(), static_cast<uint32_t>(out.size()));
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
  state.SetLabel(Label(static_cast<int>(state.range(0))));
}

void BM_LzssEncode(benchmark::State& state) {
  const Bytes& in = Input(static_cast<int>(state.range(0)));
  auto st = std::make_unique<LzssState>();
  Bytes out(LzssMaxPackedSize(in.size()));
  for (auto _ : state) {
    uint32_t n = 0;
    LzssEncode(in.data(), out.data(), static_cast<uint32_t>(in.size()), &n, *st);
    benchmark::DoNotOptimize(n);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
  state.SetLabel(Label(static_cast<int>(state.range(0))));
}

void BM_Memcpy(benchmark::State& state) {
  const Bytes& in = Input(static_cast<int>(state.range(0)));
  Bytes out(in.size());
  for (auto _ : state) {
    std::memcpy(out.data(), in.data(), in.size());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
  state.SetLabel(Label(static_cast<int>(state.range(0))));
}

}  // namespace

BENCHMARK(BM_LzssDecode)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RingDecode)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LzssEncode)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Memcpy)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
