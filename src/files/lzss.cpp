// LZSS over a 4,096-byte ring, matches of 3 to 18 bytes, the encoder's longest-match search over
// binary trees (one per first byte).
#include "files/lzss.h"

#include <bit>
#include <cstring>

namespace velmora {
namespace {

constexpr uint32_t N = kLzssRingSize;
constexpr uint32_t F = kLzssMaxMatch;
constexpr uint32_t kThreshold = 2;
constexpr uint32_t kNil = kLzssNoNode;
constexpr uint32_t kStart = N - F;  // 0xFEE, the first write position

void InsertNode(LzssState& st, uint32_t r) {
  const uint8_t* key = &st.Ring[r];
  uint32_t p = N + 1 + key[0];
  int cmp = 1;
  st.Right[r] = st.Left[r] = kNil;
  st.MatchLength = 0;
  for (;;) {
    if (cmp >= 0) {
      if (st.Right[p] != kNil) {
        p = st.Right[p];
      } else {
        st.Right[p] = r;
        st.Parent[r] = p;
        return;
      }
    } else {
      if (st.Left[p] != kNil) {
        p = st.Left[p];
      } else {
        st.Left[p] = r;
        st.Parent[r] = p;
        return;
      }
    }
    uint32_t i = 1;
    for (; i < F; ++i) {
      cmp = static_cast<int>(key[i]) - static_cast<int>(st.Ring[p + i]);
      if (cmp != 0) break;
    }
    if (i > st.MatchLength) {
      st.MatchPosition = p;
      st.MatchLength = i;
      if (i >= F) break;
    }
  }
  // A full match: the new position takes the old node's place, so later references are nearer.
  st.Parent[r] = st.Parent[p];
  st.Left[r] = st.Left[p];
  st.Right[r] = st.Right[p];
  st.Parent[st.Left[p]] = r;
  st.Parent[st.Right[p]] = r;
  if (st.Right[st.Parent[p]] == p)
    st.Right[st.Parent[p]] = r;
  else
    st.Left[st.Parent[p]] = r;
  st.Parent[p] = kNil;
}

void DeleteNode(LzssState& st, uint32_t p) {
  if (st.Parent[p] == kNil) return;
  uint32_t q;
  if (st.Right[p] == kNil) {
    q = st.Left[p];
  } else if (st.Left[p] == kNil) {
    q = st.Right[p];
  } else {
    q = st.Left[p];
    if (st.Right[q] != kNil) {
      do {
        q = st.Right[q];
      } while (st.Right[q] != kNil);
      st.Right[st.Parent[q]] = st.Left[q];
      st.Parent[st.Left[q]] = st.Parent[q];
      st.Left[q] = st.Left[p];
      st.Parent[st.Left[p]] = q;
    }
    st.Right[q] = st.Right[p];
    st.Parent[st.Right[p]] = q;
  }
  st.Parent[q] = st.Parent[p];
  if (st.Right[st.Parent[p]] == p)
    st.Right[st.Parent[p]] = q;
  else
    st.Left[st.Parent[p]] = q;
  st.Parent[p] = kNil;
}

}  // namespace

namespace {

uint64_t Load8(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}
void Store8(uint8_t* p, uint64_t v) { std::memcpy(p, &v, 8); }

uint64_t Load4(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// Copies a reference of up to 18 bytes from d (1 to 4,096) bytes back, all of them inside the
// output already written. It writes 24 bytes (the caller leaves room; later output overwrites
// the bytes past the reference) in three 8-byte steps.
inline void CopyReference(uint8_t* to, uint32_t d) {
  if (d >= 8) [[likely]] {
    // Each step reads only bytes written before it.
    const uint8_t* from = to - d;
    Store8(to, Load8(from));
    Store8(to + 8, Load8(from + 8));
    Store8(to + 16, Load8(from + 16));
    return;
  }
  if constexpr (std::endian::native != std::endian::little) {
    for (int k = 0; k < 24; ++k) to[k] = to[k - static_cast<int>(d)];
    return;
  }
  // A period under 8 (byte by byte where words are not little-endian): the last d bytes written,
  // repeated, made in registers so that nothing is read back from the stores just made. A period of 4, the commonest (one pixel back), reads just
  // its 4 bytes. kRepeat spreads d bytes over 8; each next step starts 8 mod d bytes further into
  // the period (kTurn, in bits).
  static constexpr uint64_t kMask[8] = {0, 0xFF, 0xFFFF, 0xFFFFFF, 0xFFFFFFFF, 0xFFFFFFFFFFull, 0xFFFFFFFFFFFFull,
                                        0xFFFFFFFFFFFFFFull};
  static constexpr uint64_t kRepeat[8] = {0, 0x0101010101010101ull, 0x0001000100010001ull, 0x0001000001000001ull,
                                          0x0000000100000001ull, 0x0000010000000001ull, 0x0001000000000001ull,
                                          0x0100000000000001ull};
  static constexpr uint8_t kTurn[8] = {0, 0, 0, 16, 0, 24, 16, 8};
  const uint32_t bits = 8 * d, turn = kTurn[d];
  const uint64_t period = d == 4 ? Load4(to - 4) : (Load8(to - 8) >> (64 - bits)) & kMask[d];
  const uint64_t first = period * kRepeat[d];
  const uint64_t second = (first >> turn) | (first << (bits - turn));
  const uint64_t third = (second >> turn) | (second << (bits - turn));
  Store8(to, first);
  Store8(to + 8, second);
  Store8(to + 16, third);
}

// Where a decode has got to: source bytes read, output bytes written, and the flag bits of the
// group under way (0 at a group boundary).
struct LzssCursor {
  size_t in = 0;
  uint32_t out = 0;
  uint32_t flags = 0;
};

// Whole groups from a group boundary while the output has room for the largest group (8
// references of 18 bytes) and the last copy's overrun, and the source holds the largest group
// (17 bytes) and a literal step's overrun: no bound is tested per item. Every reference lies
// inside the output, since at least a ring's length of it is written first.
void DecodeGroups(uint8_t* destination, const uint8_t* source, size_t source_size, uint32_t size, LzssCursor& at) {
  constexpr uint32_t kGroupRoom = 8 * 18 + 16;
  constexpr size_t kGroupBytes = 17 + 8;
  if (size - at.out < kGroupRoom || source_size - at.in < kGroupBytes) return;
  const uint8_t* s = source + at.in;
  const uint8_t* const last_s = source + source_size - kGroupBytes;
  uint8_t* o = destination + at.out;
  uint8_t* const last_o = destination + size - kGroupRoom;
  while (o <= last_o && s <= last_s) {
    // The items as bits: 1 for a reference, and 1 past the last item, so that the literal runs
    // are the runs of zeros.
    uint32_t items = (~static_cast<uint32_t>(*s++) & 0xFFu) | 0x100u;
    for (;;) {
      const int run = std::countr_zero(items);
      std::memcpy(o, s, 8);
      s += run;
      o += run;
      items >>= run;
      if (items == 1) break;
      items >>= 1;
      const uint32_t b0 = s[0], b1 = s[1];
      s += 2;
      const uint32_t p = b0 | ((b1 & 0xF0) << 4);
      uint32_t d = ((kStart + static_cast<uint32_t>(o - destination)) - p) & (N - 1);
      if (d == 0) d = N;
      CopyReference(o, d);
      o += (b1 & 0x0F) + 3;
    }
  }
  at.in = static_cast<size_t>(s - source);
  at.out = static_cast<uint32_t>(o - destination);
}

// Items one by one with every bound tested, until the output is full (0), the source ends (2), or,
// with `stop_after` below the size, the output has passed it at a group boundary (1).
int32_t DecodeItems(uint8_t* destination, const uint8_t* source, size_t source_size, uint32_t size,
                    uint32_t stop_after, LzssCursor& at) {
  for (;;) {
    if (at.out >= stop_after && (at.flags & 0xFE00u) == 0) return 1;
    at.flags >>= 1;
    if ((at.flags & 0x100) == 0) {
      if (at.in >= source_size) return 2;
      at.flags = source[at.in++] | 0xFF00u;
    }
    if (at.flags & 1) {
      if (at.in >= source_size) return 2;
      destination[at.out++] = source[at.in++];
    } else {
      if (source_size - at.in < 2) return 2;
      const uint32_t b0 = source[at.in], b1 = source[at.in + 1];
      at.in += 2;
      const uint32_t p = b0 | ((b1 & 0xF0) << 4);
      uint32_t n = (b1 & 0x0F) + 3;
      uint32_t d = ((kStart + at.out) - p) & (N - 1);
      if (d == 0) d = N;
      if (n > size - at.out) n = size - at.out;
      // Before the start of the output the ring holds zeros.
      for (uint32_t k = 0; k < n; ++k, ++at.out)
        destination[at.out] = at.out >= d ? destination[at.out - d] : 0;
    }
    if (at.out == size) return 0;
  }
}

}  // namespace

int32_t LzssDecode(uint8_t* destination, const uint8_t* source, size_t source_size, LzssState& state, uint32_t size) {
  state.OutputCount = 0;
  if (size == 0) return 1;
  if (!destination || (!source && source_size != 0)) return 2;
  // The ring is not kept: ring position (0xFEE + i) mod 4096 holds output byte i, so a reference
  // reads the output written d bytes earlier (d = 4096 when it names the position about to be
  // written), or a zero when that is before the start. The first ring's length goes item by
  // item, the middle in whole groups, the end item by item again.
  LzssCursor at;
  int32_t result = DecodeItems(destination, source, source_size, size, N, at);
  if (result == 1) {
    DecodeGroups(destination, source, source_size, size, at);
    result = DecodeItems(destination, source, source_size, size, UINT32_MAX, at);
  }
  state.OutputCount = at.out;
  return result == 0 ? 0 : 2;
}

int32_t LzssEncode(const uint8_t* source, uint8_t* destination, uint32_t size, uint32_t* packed_size, LzssState& st) {
  if (!source || size == 0) return 1;
  for (uint32_t i = N + 1; i <= N + 256; ++i) st.Right[i] = kNil;
  for (uint32_t i = 0; i < N; ++i) st.Parent[i] = kNil;
  // The ring starts zeroed, its mirror of the first F - 1 bytes too, and so do the bytes after a
  // short input, which the match search compares.
  std::memset(st.Ring, 0, sizeof st.Ring);
  st.OutputCount = 0;
  st.MatchLength = 0;
  st.MatchPosition = 0;

  uint8_t group[17];
  uint32_t group_len = 1;
  uint8_t mask = 1;
  group[0] = 0;
  uint32_t in = 0;
  uint32_t s = 0, r = kStart;
  uint32_t len = 0;
  for (; len < F && in < size; ++len) st.Ring[r + len] = source[in++];
  for (uint32_t i = 1; i <= F; ++i) InsertNode(st, r - i);
  InsertNode(st, r);
  auto flush = [&] {
    if (destination) std::memcpy(destination + st.OutputCount, group, group_len);
    st.OutputCount += group_len;
    group[0] = 0;
    group_len = 1;
    mask = 1;
  };
  do {
    if (st.MatchLength > len) st.MatchLength = len;
    if (st.MatchLength <= kThreshold) {
      st.MatchLength = 1;
      group[0] |= mask;
      group[group_len++] = st.Ring[r];
    } else {
      group[group_len++] = static_cast<uint8_t>(st.MatchPosition);
      group[group_len++] =
          static_cast<uint8_t>(((st.MatchPosition >> 4) & 0xF0) | (st.MatchLength - (kThreshold + 1)));
    }
    mask = static_cast<uint8_t>(mask << 1);
    if (mask == 0) flush();
    const uint32_t last = st.MatchLength;
    uint32_t i = 0;
    for (; i < last && in < size; ++i) {
      const uint8_t c = source[in++];
      DeleteNode(st, s);
      st.Ring[s] = c;
      if (s < F - 1) st.Ring[s + N] = c;
      s = (s + 1) & (N - 1);
      r = (r + 1) & (N - 1);
      InsertNode(st, r);
    }
    for (; i < last; ++i) {
      DeleteNode(st, s);
      s = (s + 1) & (N - 1);
      r = (r + 1) & (N - 1);
      if (--len) InsertNode(st, r);
    }
  } while (len > 0);
  if (group_len > 1) flush();
  if (packed_size) *packed_size = st.OutputCount;
  return 0;
}

}  // namespace velmora
