// Fuzzes the LZSS decoder (any stream, any size must stop at the end of its source and give what
// the plain ring decoder gives) and the encoder's round trip.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "files/lzss.h"

using namespace velmora;

namespace {

// The stream decoded the plain way, every byte through a 4,096-byte ring that starts zeroed with
// its write position at 0xFEE. False when the stream ends before `size` bytes.
bool RingDecode(const uint8_t* src, size_t src_size, uint32_t size, uint8_t* out) {
  static uint8_t ring[4096];
  std::memset(ring, 0, sizeof ring);
  uint32_t r = 0xFEE, produced = 0;
  size_t in = 0;
  while (produced < size) {
    if (in >= src_size) return false;
    const uint8_t flags = src[in++];
    for (int bit = 0; bit < 8 && produced < size; ++bit) {
      if (flags & (1 << bit)) {
        if (in >= src_size) return false;
        out[produced++] = ring[r] = src[in++];
        r = (r + 1) & 0xFFF;
        continue;
      }
      if (src_size - in < 2) return false;
      const uint32_t p = src[in] | ((src[in + 1] & 0xF0) << 4), n = (src[in + 1] & 0x0F) + 3;
      in += 2;
      for (uint32_t k = 0; k < n && produced < size; ++k) {
        out[produced++] = ring[r] = ring[(p + k) & 0xFFF];
        r = (r + 1) & 0xFFF;
      }
    }
  }
  return true;
}

// Rewrites the position of every reference whose first byte has bit 4 set to name a point 1 to 16
// bytes back (from its low 4 bits), the short periods a packed picture is full of and that random
// positions seldom hit.
void NearReferences(uint8_t* src, size_t src_size) {
  uint32_t produced = 0;
  size_t in = 0;
  while (in < src_size) {
    const uint8_t flags = src[in++];
    for (int bit = 0; bit < 8 && in < src_size; ++bit) {
      if (flags & (1 << bit)) {
        ++in;
        ++produced;
        continue;
      }
      if (src_size - in < 2) return;
      if (src[in] & 0x10) {
        const uint32_t p = (0xFEE + produced - 1 - (src[in] & 0x0F)) & 0xFFF;
        src[in] = static_cast<uint8_t>(p);
        src[in + 1] = static_cast<uint8_t>(((p >> 4) & 0xF0) | (src[in + 1] & 0x0F));
      }
      produced += (src[in + 1] & 0x0F) + 3;
      in += 2;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  static LzssState* state = new LzssState;
  const uint8_t mode = data[0];
  uint32_t want = static_cast<uint32_t>(data[1] | (data[2] << 8)) << (mode & 0x07);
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
  // With 0x40 the stream is led by groups of literals that fill more than a ring, so that the
  // fuzzed items are decoded where the decoder works in whole groups; with 0x20 references are
  // turned near. An exact-size copy of the stream, so reading past it is caught.
  const size_t lead_groups = (mode & 0x40) ? 4200 / 8 : 0;
  const size_t stream_size = lead_groups * 9 + size;
  std::unique_ptr<uint8_t[]> src(new uint8_t[stream_size ? stream_size : 1]);
  for (size_t g = 0; g < lead_groups; ++g) {
    src[g * 9] = 0xFF;
    for (size_t k = 1; k < 9; ++k) src[g * 9 + k] = static_cast<uint8_t>(g * 8 + k * 37);
  }
  if (size) std::memcpy(src.get() + lead_groups * 9, data, size);
  if (lead_groups) want += static_cast<uint32_t>(lead_groups * 8);
  if (mode & 0x20) NearReferences(src.get(), stream_size);
  size = stream_size;
  // Output buffers left unfilled: a decode writes every byte it reports, and clearing megabytes
  // for each input would take most of the fuzzing time.
  std::unique_ptr<uint8_t[]> out(new uint8_t[want ? want : 1]);
  const int32_t r = LzssDecode(out.get(), src.get(), size, *state, want);
  if (want == 0) {
    if (r != 1) std::abort();
    return 0;
  }
  // Complete exactly when the plain decoder is, and then byte for byte the same. No stream gives
  // more than 9 bytes for each of its own (a reference of 18 in 2 bytes).
  bool complete = false;
  std::unique_ptr<uint8_t[]> plain;
  if (want <= 9 * size) {
    plain.reset(new uint8_t[want]);
    complete = RingDecode(src.get(), size, want, plain.get());
  }
  if (r != (complete ? 0 : 2)) std::abort();
  if (complete && std::memcmp(out.get(), plain.get(), want) != 0) std::abort();
  return 0;
}
