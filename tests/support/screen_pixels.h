// Reading what the rendering device drew, for the pixel tests: 32-bit blue green red (alpha)
// rows turned into 0x00RRGGBB values, the back buffer read that way, and a colour check with a
// tolerance per channel.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/d3d_device.h"

namespace velmora::test {

// `width` x `height` pixels of 4 bytes (blue, green, red, unused) in rows `pitch` bytes apart, as
// 0x00RRGGBB, row after row.
inline std::vector<uint32_t> RgbPixels(const uint8_t* bits, size_t pitch, uint32_t width, uint32_t height) {
  std::vector<uint32_t> out(size_t{width} * height);
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) {
      const uint8_t* p = bits + y * pitch + size_t{x} * 4;
      out[size_t{y} * width + x] = uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16;
    }
  return out;
}

// The back buffer as it stands (what a capture or a thumbnail reads), 0x00RRGGBB per pixel: the
// lock and the unlock are expected to succeed; empty when the lock gives no pixels. The lock's
// description in `*desc` when it is given.
inline std::vector<uint32_t> ReadBackBuffer(IGraphicsDevice& device, BackBufferDesc* desc = nullptr) {
  BackBufferDesc d;
  LockedRect lr;
  EXPECT_EQ(device.LockBackBuffer(&d, &lr), 0);
  if (desc) *desc = d;
  if (!lr.Bits) return {};
  std::vector<uint32_t> out = RgbPixels(lr.Bits, static_cast<size_t>(lr.Pitch), d.Width, d.Height);
  EXPECT_EQ(device.UnlockBackBuffer(), 0);
  return out;
}

// Each of red, green and blue of `got` within `tolerance` of `want`'s.
inline void ExpectRgbNear(uint32_t got, uint32_t want, int tolerance, const std::string& what) {
  for (int shift : {0, 8, 16}) {
    const int g = static_cast<int>((got >> shift) & 0xFF), w = static_cast<int>((want >> shift) & 0xFF);
    EXPECT_LE(std::abs(g - w), tolerance) << what << std::hex << " got " << got << " want " << want;
  }
}

}  // namespace velmora::test
