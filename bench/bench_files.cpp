// LZSS decode and encode throughput on a picture-sized and a text-like buffer, beside memcpy of
// the same size and the plain ring-buffer decoder; and the whole velmora-lzss process unpacking
// a 24 MiB picture-like stream, beside the plain decoder and memcpy of the same bytes.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "files/lzss.h"

using namespace velmora;

namespace {

using Bytes = std::vector<uint8_t>;

// A w x h A8R8G8B8 picture: smooth gradients and shapes with a little sensor-like noise, flat
// opaque alpha, and a flat band, the mix a packed background or character picture has.
Bytes MakePicture(int w, int h) {
  Bytes p(static_cast<size_t>(w) * h * 4);
  std::mt19937 rng(1);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      uint8_t* px = &p[(static_cast<size_t>(y) * w + x) * 4];
      const bool band = y > h * 3 / 4;
      const int dx = x - w / 2, dy = y - h * 5 / 12;
      const bool disc = dx * dx + dy * dy < (w * 3 / 16) * (w * 3 / 16);
      const int noise = band ? 0 : static_cast<int>(rng() % 3);
      px[0] = static_cast<uint8_t>(band ? 40 : (disc ? 200 - y * 150 / h : x * 255 / w) + noise);
      px[1] = static_cast<uint8_t>(band ? 40 : (disc ? 120 : y * 255 / h) + noise);
      px[2] = static_cast<uint8_t>(band ? 60 : (disc ? 90 + x * 80 / w : 128) + noise);
      px[3] = 255;
    }
  }
  return p;
}

// An 800 x 600 picture.
const Bytes& Picture() {
  static const Bytes b = MakePicture(800, 600);
  return b;
}

// 24 MiB of picture: 2048 x 3072.
const Bytes& LargePicture() {
  static const Bytes b = MakePicture(2048, 3072);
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

const Bytes& Input(int which) { return which == 0 ? Picture() : which == 1 ? Text() : LargePicture(); }
const char* Label(int which) {
  return which == 0 ? "picture 800x600x4" : which == 1 ? "text" : "picture 2048x3072x4 (24 MiB)";
}

// The packed form of an input, made once.
const Bytes& PackedInput(int which) {
  static Bytes packed[3];
  static bool made[3] = {};
  if (!made[which]) {
    packed[which] = Packed(Input(which));
    made[which] = true;
  }
  return packed[which];
}

void BM_LzssDecode(benchmark::State& state) {
  const Bytes& in = Input(static_cast<int>(state.range(0)));
  const Bytes& packed = PackedInput(static_cast<int>(state.range(0)));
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
  const Bytes& packed = PackedInput(static_cast<int>(state.range(0)));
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

// A folder for the tool's files, in memory when the system has a memory file system, so the
// figure is the tool's and not the disk's writeback.
struct ToolFolder {
  std::filesystem::path path;
  ToolFolder() {
    std::error_code ec;
    const std::filesystem::path base =
        std::filesystem::is_directory("/dev/shm", ec) ? std::filesystem::path("/dev/shm") : std::filesystem::temp_directory_path();
    path = base / ("velmora-bench-lzss-" + std::to_string(getpid()));
    std::filesystem::create_directories(path, ec);
  }
  ~ToolFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};

// The whole velmora-lzss process unpacking the 24 MiB picture's stream from a file to a file:
// start, read, decode, write, exit. Measured in wall time, like the in-memory decoders beside it.
void BM_ToolUnpackProcess(benchmark::State& state) {
  const Bytes& in = LargePicture();
  const Bytes& packed = PackedInput(2);
  ToolFolder dir;
  const std::string stream = (dir.path / "picture.lzss").string();
  const std::string output = (dir.path / "picture.raw").string();
  std::ofstream(stream, std::ios::binary).write(reinterpret_cast<const char*>(packed.data()),
                                                static_cast<std::streamsize>(packed.size()));
  const std::string size = std::to_string(in.size());
  char* const argv[] = {const_cast<char*>(VELMORA_LZSS_TOOL), const_cast<char*>("unpack"),
                        const_cast<char*>(stream.c_str()), const_cast<char*>(output.c_str()),
                        const_cast<char*>(size.c_str()), nullptr};
  for (auto _ : state) {
    // A fresh output each time: freeing the last run's file is not the tool's work.
    state.PauseTiming();
    std::filesystem::remove(output);
    state.ResumeTiming();
    // Spawned rather than forked, so the benchmark's own large buffers are not copied first.
    pid_t pid = 0;
    if (posix_spawn(&pid, VELMORA_LZSS_TOOL, nullptr, nullptr, argv, environ) != 0) {
      state.SkipWithError("velmora-lzss cannot be started");
      return;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("velmora-lzss unpack failed");
      return;
    }
  }
  if (std::filesystem::file_size(output) != in.size()) state.SkipWithError("velmora-lzss wrote another size");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
  state.SetLabel("velmora-lzss unpack in " + dir.path.parent_path().string() + ", packed to " +
                 std::to_string(packed.size() * 100 / in.size()) + "%");
}

}  // namespace

BENCHMARK(BM_LzssDecode)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RingDecode)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LzssEncode)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Memcpy)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
// The 24 MiB picture: the tool's whole process beside the plain decoder, the in-memory decode and
// memcpy, all in wall time.
BENCHMARK(BM_ToolUnpackProcess)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RingDecode)->Arg(2)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LzssDecode)->Arg(2)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Memcpy)->Arg(2)->UseRealTime()->Unit(benchmark::kMillisecond);
// The same in-memory decodes of the 24 MiB stream in processor time, which a busy machine's other
// work does not lengthen the way it lengthens wall time.
BENCHMARK(BM_RingDecode)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LzssDecode)->Arg(2)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
