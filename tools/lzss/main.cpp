// velmora-lzss: packs a file into an LZSS stream, or unpacks one (the stream carries no size, so
// unpacking is told it).
//   velmora-lzss pack IN OUT
//   velmora-lzss unpack IN OUT SIZE
// Errors go to standard error; the exit code is 0 on success, 1 when something failed, 2 for
// wrong arguments.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "files/lzss.h"

using namespace velmora;

namespace {

int Usage() {
  std::fprintf(stderr, "usage: velmora-lzss pack IN OUT\n       velmora-lzss unpack IN OUT SIZE\n");
  return 2;
}

bool ReadFile(const char* path, std::vector<uint8_t>& out) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  out.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  return !f.bad();
}

bool WriteFile(const char* path, const uint8_t* data, size_t size) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  if (!f) return false;
  f.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  f.close();
  return static_cast<bool>(f);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return Usage();
  const std::string verb = argv[1];
  std::vector<uint8_t> in;
  auto state = std::make_unique<LzssState>();
  if (verb == "pack" && argc == 4) {
    if (!ReadFile(argv[2], in)) {
      std::fprintf(stderr, "velmora-lzss: cannot read %s\n", argv[2]);
      return 1;
    }
    if (in.size() > UINT32_MAX) {
      std::fprintf(stderr, "velmora-lzss: %s is larger than 4 GiB\n", argv[2]);
      return 1;
    }
    std::vector<uint8_t> out(LzssMaxPackedSize(in.size()));
    uint32_t n = 0;
    // An empty input packs to an empty stream.
    if (!in.empty()) LzssEncode(in.data(), out.data(), static_cast<uint32_t>(in.size()), &n, *state);
    if (!WriteFile(argv[3], out.data(), n)) {
      std::fprintf(stderr, "velmora-lzss: cannot write %s\n", argv[3]);
      return 1;
    }
    return 0;
  }
  if (verb == "unpack" && argc == 5) {
    errno = 0;
    char* end = nullptr;
    const unsigned long long size = std::strtoull(argv[4], &end, 0);
    if (errno != 0 || end == argv[4] || *end != 0 || argv[4][0] == '-' || size > UINT32_MAX) {
      std::fprintf(stderr, "velmora-lzss: bad size %s\n", argv[4]);
      return 2;
    }
    if (!ReadFile(argv[2], in)) {
      std::fprintf(stderr, "velmora-lzss: cannot read %s\n", argv[2]);
      return 1;
    }
    // Each stream byte yields at most 9 bytes: a larger size cannot be right.
    if (size > uint64_t{in.size()} * 9) {
      std::fprintf(stderr, "velmora-lzss: %s is too short to unpack to %llu bytes\n", argv[2], size);
      return 1;
    }
    std::vector<uint8_t> out(size);
    if (size != 0 && LzssDecode(out.data(), in.data(), in.size(), *state, static_cast<uint32_t>(size)) != 0) {
      std::fprintf(stderr, "velmora-lzss: the stream in %s ends after %u of %llu bytes\n", argv[2], state->OutputCount,
                   size);
      return 1;
    }
    if (!WriteFile(argv[3], out.data(), out.size())) {
      std::fprintf(stderr, "velmora-lzss: cannot write %s\n", argv[3]);
      return 1;
    }
    return 0;
  }
  return Usage();
}
