// Fuzzes the LZSS decoder (any stream, any size must stop at the end of its source) and the
// encoder's round trip.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "files/lzss.h"

using namespace velmora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  static LzssState* state = new LzssState;
  const uint8_t mode = data[0];
  const uint32_t want = static_cast<uint32_t>(data[1] | (data[2] << 8)) << (mode & 0x07);
  data += 3;
  size -= 3;
  if (mode & 0x80) {
    // Round trip: what the encoder writes, the decoder reads back exactly.
    if (size == 0) return 0;
    std::vector<uint8_t> packed(LzssMaxPackedSize(size));
    uint32_t n = 0;
    if (LzssEncode(data, packed.data(), static_cast<uint32_t>(size), &n, *state) != 0) std::abort();
    if (n > packed.size()) std::abort();
    std::vector<uint8_t> back(size);
    if (LzssDecode(back.data(), packed.data(), n, *state, static_cast<uint32_t>(size)) != 0) std::abort();
    if (std::memcmp(back.data(), data, size) != 0) std::abort();
    return 0;
  }
  // An exact-size copy of the input, so reading past it is caught.
  std::unique_ptr<uint8_t[]> src(new uint8_t[size ? size : 1]);
  if (size) std::memcpy(src.get(), data, size);
  std::vector<uint8_t> out(want);
  const int32_t r = LzssDecode(out.data(), src.get(), size, *state, want);
  if (want == 0 ? r != 1 : (r != 0 && r != 2)) std::abort();
  return 0;
}
