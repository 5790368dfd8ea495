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

// Copies a reference of n (3 to 18) bytes from d >= 8 bytes back in wide steps, each of which
// reads only bytes already written. It may write up to 7 bytes past n (the caller leaves room;
// later output overwrites them).
inline void CopyFar(uint8_t* to, uint32_t d, uint32_t n) {
  const uint8_t* from = to - d;
  for (uint32_t k = 0; k < n; k += 8) std::memcpy(to + k, from + k, 8);
}

}  // namespace

int32_t LzssDecode(uint8_t* destination, const uint8_t* source, size_t source_size, LzssState& state, uint32_t size) {
  state.OutputCount = 0;
  if (size == 0) return 1;
  if (!destination || (!source && source_size != 0)) return 2;
  // The ring is not kept: ring position (0xFEE + i) mod 4096 holds output byte i, so a reference
  // reads the output written d bytes earlier (d = 4096 when it names the position about to be
  // written), or a zero when that is before the start.
  size_t in = 0;
  uint32_t out = 0;
  // Whole groups while the output has room for the largest group (8 references of 18 bytes) and
  // its overrun, and the input holds the largest group (17 bytes): no bound is tested per item.
  // Literals and references are copied in wide steps that may run past them: both sides keep room.
  constexpr uint32_t kGroupRoom = 8 * 18 + 16;
  constexpr size_t kGroupBytes = 17 + 8;
  while (size - out >= kGroupRoom && source_size - in >= kGroupBytes) {
    uint32_t flags = source[in++];
    int items = 8;
    for (;;) {
      // The literals up to the next reference (the flag bits above the items left are 0).
      const int run = std::countr_one(flags);
      std::memcpy(destination + out, source + in, 8);
      in += static_cast<uint32_t>(run);
      out += static_cast<uint32_t>(run);
      items -= run;
      if (items == 0) break;
      flags >>= run + 1;
      const uint32_t b0 = source[in], b1 = source[in + 1];
      in += 2;
      const uint32_t p = b0 | ((b1 & 0xF0) << 4);
      const uint32_t n = (b1 & 0x0F) + 3;
      uint32_t d = ((kStart + out) - p) & (N - 1);
      if (d == 0) d = N;
      if (out >= d && d >= 8) {
        CopyFar(destination + out, d, n);
      } else if (out >= d) {
        // A short period: its first 8 bytes one by one, then the rest from a whole number of
        // periods back (at least 8), which repeats the same bytes.
        uint8_t* to = destination + out;
        for (int k = 0; k < 8; ++k) to[k] = to[k - static_cast<int>(d)];
        if (n > 8) CopyFar(to + 8, (8 + d - 1) / d * d, n - 8);
      } else {
        for (uint32_t k = 0; k < n; ++k) destination[out + k] = out + k >= d ? destination[out + k - d] : 0;
      }
      out += n;
      if (--items == 0) break;
    }
  }
  // The tail, item by item with every bound tested.
  uint32_t flags = 0;
  for (;;) {
    flags >>= 1;
    if ((flags & 0x100) == 0) {
      if (in >= source_size) break;
      flags = source[in++] | 0xFF00u;
    }
    if (flags & 1) {
      if (in >= source_size) break;
      destination[out++] = source[in++];
    } else {
      if (source_size - in < 2) break;
      const uint32_t b0 = source[in], b1 = source[in + 1];
      in += 2;
      const uint32_t p = b0 | ((b1 & 0xF0) << 4);
      uint32_t n = (b1 & 0x0F) + 3;
      const uint32_t r = (kStart + out) & (N - 1);
      uint32_t d = (r - p) & (N - 1);
      if (d == 0) d = N;
      if (n > size - out) n = size - out;
      if (out >= d && d >= n) {
        std::memcpy(destination + out, destination + out - d, n);
        out += n;
      } else {
        for (uint32_t k = 0; k < n; ++k, ++out) destination[out] = out >= d ? destination[out - d] : 0;
      }
    }
    if (out == size) {
      state.OutputCount = out;
      return 0;
    }
  }
  state.OutputCount = out;
  return 2;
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
