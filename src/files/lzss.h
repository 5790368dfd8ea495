// The LZSS codec of archive entries, OP2 pictures and save companion files.
#pragma once
#include <cstdint>
#include <cstddef>

namespace velmora {

constexpr int kLzssRingSize = 4096;
constexpr int kLzssMaxMatch = 18;
constexpr int kLzssNoNode = 4096;

struct LzssState {
  uint32_t OutputCount = 0;
  uint8_t Ring[kLzssRingSize + kLzssMaxMatch - 1];
  uint32_t Parent[kLzssRingSize + 1];
  uint32_t Left[kLzssRingSize + 1];
  uint32_t Right[kLzssRingSize + 1 + 256];
  uint32_t MatchPosition = 0;
  uint32_t MatchLength = 0;
};

// Unpacks exactly `size` bytes from a stream of `source_size` bytes.
// 0 done, 1 size 0 (nothing written), 2 the stream ended before the output was full.
int32_t LzssDecode(uint8_t* destination, const uint8_t* source, size_t source_size, LzssState& state, uint32_t size);

// Packs `size` bytes. 0 done with `packed_size` set, 1 null source or size 0. A null destination
// only counts the packed size. The destination needs LzssMaxPackedSize(size) bytes.
int32_t LzssEncode(const uint8_t* source, uint8_t* destination, uint32_t size, uint32_t* packed_size, LzssState& state);

constexpr uint64_t LzssMaxPackedSize(uint64_t size) { return size + (size + 7) / 8; }

}  // namespace velmora
