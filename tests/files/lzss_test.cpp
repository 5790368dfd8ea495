// The LZSS codec: hand-built streams, truncated streams, a plain ring decoder as a second opinion,
// and encoder round trips.
#include "files/lzss.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace velmora {
namespace {

using Bytes = std::vector<uint8_t>;

// The stream format decoded the plain way: a 4,096-byte ring, write position 0xFEE, each output
// byte also stored in the ring. Kept deliberately naive so that it cannot share a shortcut with
// the real decoder. Returns false when the stream ends before `size` bytes.
bool RingDecode(const Bytes& src, uint32_t size, Bytes& out) {
  uint8_t ring[4096] = {};
  uint32_t r = 0xFEE;
  size_t in = 0;
  out.clear();
  while (out.size() < size) {
    if (in >= src.size()) return false;
    uint8_t flags = src[in++];
    for (int bit = 0; bit < 8 && out.size() < size; ++bit) {
      if (flags & (1 << bit)) {
        if (in >= src.size()) return false;
        uint8_t c = src[in++];
        out.push_back(c);
        ring[r] = c;
        r = (r + 1) % 4096;
      } else {
        if (in + 2 > src.size()) return false;
        uint32_t p = src[in] | ((src[in + 1] & 0xF0) << 4);
        uint32_t n = (src[in + 1] & 0x0F) + 3;
        in += 2;
        for (uint32_t k = 0; k < n && out.size() < size; ++k) {
          uint8_t c = ring[(p + k) % 4096];
          out.push_back(c);
          ring[r] = c;
          r = (r + 1) % 4096;
        }
      }
    }
  }
  return true;
}

struct Decoded {
  int32_t result;
  Bytes data;
};

Decoded Decode(const Bytes& src, uint32_t size) {
  auto state = std::make_unique<LzssState>();
  // Canary bytes after the output catch a decoder that writes past the count.
  Bytes dst(size + 16, 0xCD);
  int32_t result = LzssDecode(dst.data(), src.data(), src.size(), *state, size);
  for (size_t i = size; i < dst.size(); ++i) EXPECT_EQ(dst[i], 0xCD) << "written past the end at " << i;
  dst.resize(size);
  return {result, dst};
}

Bytes Str(const std::string& s) { return Bytes(s.begin(), s.end()); }

TEST(LzssDecode, HandBuiltStreams) {
  struct Case {
    const char* what;
    Bytes stream;
    Bytes expected;
  };
  const Case cases[] = {
      {"a reference to position 0 reads the zeroed ring", {0x00, 0x00, 0x00}, Bytes(3, 0)},
      {"a reference overlapping its own output repeats the last byte",
       {0x01, 'A', 0xEE, 0xFF}, Bytes(19, 'A')},
      {"two literals then a reference of 4 overlapping them", {0x03, 'a', 'b', 0xEE, 0xF1}, Str("ababab")},
      {"a reference reaching before the first write reads zeros then output",
       {0x01, 'X', 0xED, 0xF0}, Bytes{'X', 0, 'X', 0}},
      {"nine literals span two groups", {0xFF, '1', '2', '3', '4', '5', '6', '7', '8', 0x01, '9'}, Str("123456789")},
      {"flag bits run least significant first", {0x02, 0x00, 0x00, 'z'}, Bytes{0, 0, 0, 'z'}},
      {"a reference of the longest length names its length in the low nibble",
       {0x01, 'q', 0xEE, 0xFF, 0x00}, Bytes(19, 'q')},
  };
  for (const Case& c : cases) {
    Decoded d = Decode(c.stream, static_cast<uint32_t>(c.expected.size()));
    EXPECT_EQ(d.result, 0) << c.what;
    EXPECT_EQ(d.data, c.expected) << c.what;
  }
}

TEST(LzssDecode, StopsAtTheCountEvenInsideAReference) {
  Decoded d = Decode({0x01, 'A', 0xEE, 0xFF}, 5);
  EXPECT_EQ(d.result, 0);
  EXPECT_EQ(d.data, Bytes(5, 'A'));
}

TEST(LzssDecode, SizeZeroDoesNothing) {
  auto state = std::make_unique<LzssState>();
  uint8_t dst[4] = {9, 9, 9, 9};
  const uint8_t src[] = {0xFF, 1, 2, 3};
  EXPECT_EQ(LzssDecode(dst, src, sizeof src, *state, 0), 1);
  EXPECT_EQ(dst[0], 9);
}

TEST(LzssDecode, StreamEndingEarlyFails) {
  struct Case {
    const char* what;
    Bytes stream;
    uint32_t size;
  };
  const Case cases[] = {
      {"empty stream", {}, 1},
      {"flag byte only", {0xFF}, 1},
      {"literals run out", {0xFF, 'a', 'b'}, 3},
      {"reference cut after its first byte", {0x00, 0xEE}, 3},
      {"reference too short for the size", {0x00, 0x00, 0x00}, 4},
      {"second group missing", {0xFF, '1', '2', '3', '4', '5', '6', '7', '8'}, 9},
  };
  for (const Case& c : cases) EXPECT_EQ(Decode(c.stream, c.size).result, 2) << c.what;
}

TEST(LzssDecode, AgreesWithThePlainRingDecoder) {
  // Random streams exercise every reference distance, the ring wrap and references to
  // positions not yet written.
  std::mt19937 rng(12345);
  for (int round = 0; round < 300; ++round) {
    Bytes stream(1 + rng() % 3000);
    for (auto& b : stream) b = static_cast<uint8_t>(rng());
    const uint32_t size = 1 + rng() % 9000;
    Bytes expected;
    const bool complete = RingDecode(stream, size, expected);
    Decoded d = Decode(stream, size);
    ASSERT_EQ(d.result, complete ? 0 : 2) << "round " << round;
    if (complete) {
      ASSERT_EQ(d.data, expected) << "round " << round;
    }
  }
}

TEST(LzssDecode, AgreesWithThePlainRingDecoderOnRunsAndNearReferences) {
  // Long outputs from streams of whole-literal groups, whole-reference groups and references a
  // few bytes back (overlapping their own output), the mix a packed picture has, crossing from
  // the decoder's group-at-a-time path to its checked tail at every offset.
  std::mt19937 rng(777);
  for (int round = 0; round < 200; ++round) {
    Bytes stream;
    uint32_t produced = 0;
    const uint32_t groups = 1 + rng() % 400;
    for (uint32_t g = 0; g < groups; ++g) {
      const uint32_t kind = rng() % 4;
      const uint8_t flags = kind == 0 ? 0xFF : kind == 1 ? 0x00 : static_cast<uint8_t>(rng());
      stream.push_back(flags);
      for (int bit = 0; bit < 8; ++bit) {
        if (flags & (1 << bit)) {
          stream.push_back(static_cast<uint8_t>(rng()));
          ++produced;
          continue;
        }
        const uint32_t n = 3 + rng() % 16;
        const uint32_t back = rng() % 2 ? 1 + rng() % 24 : 1 + rng() % 4096;
        const uint32_t p = (0xFEE + produced - back) % 4096;
        stream.push_back(static_cast<uint8_t>(p & 0xFF));
        stream.push_back(static_cast<uint8_t>(((p >> 4) & 0xF0) | (n - 3)));
        produced += n;
      }
    }
    const uint32_t size = 1 + rng() % produced;
    Bytes expected;
    ASSERT_TRUE(RingDecode(stream, size, expected));
    Decoded d = Decode(stream, size);
    ASSERT_EQ(d.result, 0) << "round " << round;
    ASSERT_EQ(d.data, expected) << "round " << round;
  }
}

TEST(LzssDecode, EveryShortPeriodAndLengthPastTheFirstRing) {
  // Past the first ring's length the decoder copies whole groups in wide steps; a reference 1 to
  // 7 bytes back repeats a period shorter than a step. Every period with every length, each
  // after a literal run that moves the output's alignment on, against the plain decoder.
  // The items in order (literal or not, and their bytes); the flag bytes are made from them.
  std::vector<std::pair<bool, std::vector<uint8_t>>> items;
  for (uint32_t i = 0; i < 4200; ++i) items.push_back({true, {static_cast<uint8_t>(i * 13 + 5)}});
  uint32_t produced = 4200;
  for (uint32_t d = 1; d <= 7; ++d)
    for (uint32_t n = 3; n <= 18; ++n) {
      for (uint32_t k = 0; k < (n + d) % 5; ++k) items.push_back({true, {static_cast<uint8_t>(produced++ * 7)}});
      const uint32_t p = (0xFEE + produced - d) % 4096;
      items.push_back({false, {static_cast<uint8_t>(p & 0xFF), static_cast<uint8_t>(((p >> 4) & 0xF0) | (n - 3))}});
      produced += n;
    }
  // Literals after them, so that every reference lies before the checked tail.
  for (uint32_t i = 0; i < 400; ++i) items.push_back({true, {static_cast<uint8_t>(produced++ * 3)}});
  Bytes stream;
  for (size_t i = 0; i < items.size(); i += 8) {
    uint8_t f = 0;
    for (size_t k = 0; k < 8 && i + k < items.size(); ++k)
      if (items[i + k].first) f = static_cast<uint8_t>(f | (1u << k));
    stream.push_back(f);
    for (size_t k = 0; k < 8 && i + k < items.size(); ++k)
      stream.insert(stream.end(), items[i + k].second.begin(), items[i + k].second.end());
  }
  Bytes expected;
  ASSERT_TRUE(RingDecode(stream, produced, expected));
  Decoded d = Decode(stream, produced);
  ASSERT_EQ(d.result, 0);
  EXPECT_EQ(d.data, expected);
}

TEST(LzssDecode, ReferencesAcrossTheRingWrap) {
  // 4,100 literals overwrite the ring's start; a reference to 0xFEE then reads output 4,096, and a
  // reference to the position about to be written reads the byte 4,096 back.
  Bytes stream;
  Bytes literals(4100);
  for (size_t i = 0; i < literals.size(); ++i) literals[i] = static_cast<uint8_t>(i * 7 + 1);
  for (size_t i = 0; i < literals.size(); i += 8) {
    size_t n = std::min<size_t>(8, literals.size() - i);
    stream.push_back(static_cast<uint8_t>((1u << n) - 1));
    stream.insert(stream.end(), literals.begin() + i, literals.begin() + i + n);
  }
  // The last group holds 4 literals; its clear flag bits 4 and 5 make the next two items references.
  const uint32_t r = (0xFEE + 4100 + 3) % 4096;
  stream.insert(stream.end(), {0xEE, 0xF0, static_cast<uint8_t>(r & 0xFF),
                               static_cast<uint8_t>(((r >> 4) & 0xF0) | 0x01)});
  Decoded d = Decode(stream, 4100 + 3 + 4);
  ASSERT_EQ(d.result, 0);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(d.data[4100 + k], literals[4096 + k]);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(d.data[4103 + k], d.data[4103 + k - 4096]);
}

Bytes Encode(const Bytes& src) {
  auto state = std::make_unique<LzssState>();
  Bytes dst(LzssMaxPackedSize(src.size()));
  uint32_t packed = 0;
  EXPECT_EQ(LzssEncode(src.data(), dst.data(), static_cast<uint32_t>(src.size()), &packed, *state), 0);
  uint32_t counted = 0;
  EXPECT_EQ(LzssEncode(src.data(), nullptr, static_cast<uint32_t>(src.size()), &counted, *state), 0);
  EXPECT_EQ(counted, packed) << "counting alone gives another size";
  dst.resize(packed);
  return dst;
}

TEST(LzssEncode, RefusesEmptyInput) {
  auto state = std::make_unique<LzssState>();
  uint8_t dst[8];
  uint32_t packed = 77;
  const uint8_t one = 1;
  EXPECT_EQ(LzssEncode(nullptr, dst, 4, &packed, *state), 1);
  EXPECT_EQ(LzssEncode(&one, dst, 0, &packed, *state), 1);
  EXPECT_EQ(packed, 77u);
}

TEST(LzssEncode, ShortInputsAreLiterals) {
  EXPECT_EQ(Encode(Str("aaa")), (Bytes{0x07, 'a', 'a', 'a'}));
  EXPECT_EQ(Encode(Str("x")), (Bytes{0x01, 'x'}));
}

TEST(LzssEncode, RoundTrips) {
  std::mt19937 rng(99);
  auto random = [&](size_t n) {
    Bytes b(n);
    for (auto& x : b) x = static_cast<uint8_t>(rng());
    return b;
  };
  std::string text;
  const char* words[] = {"the ", "message ", "window ", "shows ", "ruby ", "text ", "voice ", "\n"};
  while (text.size() < 20000) text += words[rng() % 8];
  Bytes long_period;  // repeats with a period just under the ring, so matches reach far back
  Bytes unit = random(4000);
  for (int i = 0; i < 4; ++i) long_period.insert(long_period.end(), unit.begin(), unit.end());
  struct Case {
    const char* what;
    Bytes data;
  };
  const Case cases[] = {
      {"one byte", {42}},
      {"18 bytes", Str("abcdefghijklmnopqr")},
      {"18 zero bytes", Bytes(18, 0)},
      {"19 bytes", Str("abcabcabcabcabcabca")},
      {"a run of 1,000", Bytes(1000, 0x55)},
      {"random 10,000", random(10000)},
      {"text", Str(text)},
      {"period under the ring", long_period},
      {"5,792 bytes", random(5792)},
  };
  for (const Case& c : cases) {
    Bytes packed = Encode(c.data);
    EXPECT_LE(packed.size(), LzssMaxPackedSize(c.data.size())) << c.what;
    Decoded d = Decode(packed, static_cast<uint32_t>(c.data.size()));
    EXPECT_EQ(d.result, 0) << c.what;
    EXPECT_EQ(d.data, c.data) << c.what;
    Bytes plain;
    EXPECT_TRUE(RingDecode(packed, static_cast<uint32_t>(c.data.size()), plain)) << c.what;
    EXPECT_EQ(plain, c.data) << c.what;
  }
  EXPECT_LT(Encode(Bytes(1000, 0x55)).size(), 150u);
  EXPECT_LT(Encode(Str(text)).size(), text.size() / 3);
}

}  // namespace
}  // namespace velmora
