// The screen capture on the recording device's back buffer: exact area averages against a
// reference that enlarges the back buffer to the common multiple of the sizes, the 16-bit
// formats, the rectangles, and a result larger than its visual.
#include "graphics/screen_capture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "graphics/visual.h"
#include "graphics/visuals_fixture.h"

namespace velmora {
namespace {

using test::RecordingD3D;

// Fills an 800 x 600 back buffer with a pattern, captures it into a visual and compares the result
// with averages worked out a slower second way. The pattern is a pure function of x and y, so
// expected values come from coordinates and are never read back from the device. The usual order
// is device, back buffer, visual, capture, then reading the pixels out through CopyBits. Averages
// are expected to round down, and a refused or failed capture must leave the visual's pixels as
// they were.
constexpr uint32_t kW = 800, kH = 600;

// Each channel mixes x and y differently and wraps at 256, which makes a swapped axis or channel
// visible. Pixel (1, 2) has red 7 + 6 = 13, green 1 ^ 10 = 11 and blue 2 + 11 = 13, giving
// 0xFF0D0B0D.
uint32_t PatternPixel(uint32_t x, uint32_t y) {
  return 0xFF000000u | ((x * 7 + y * 3) & 0xFF) << 16 | ((x ^ (y * 5)) & 0xFF) << 8 | ((x * y + 11) & 0xFF);
}

// Needs a 32-bit back buffer whose rows are exactly kW * 4 bytes apart; the 16-bit formats are
// filled by hand in their own test.
void FillPattern(RecordingGraphicsDevice& device) {
  for (uint32_t y = 0; y < kH; ++y)
    for (uint32_t x = 0; x < kW; ++x) {
      const uint32_t v = PatternPixel(x, y);
      std::memcpy(&device.BackBuffer[(static_cast<size_t>(y) * kW + x) * 4], &v, 4);
    }
}

// The long way: every pixel repeated up to the common multiple of both sizes, then whole blocks.
uint32_t Reference(uint32_t bw, uint32_t bh, uint32_t x, uint32_t y) {
  // For a 96 x 72 result both multiples are three times the back buffer (2400 x 1800), and each
  // result pixel covers a block of 25 x 25 enlarged pixels.
  const uint64_t lw = Lcm(kW, bw), lh = Lcm(kH, bh);
  const uint64_t block_w = lw / bw, block_h = lh / bh;
  uint64_t r = 0, g = 0, b = 0;
  for (uint64_t j = 0; j < block_h; ++j)
    for (uint64_t i = 0; i < block_w; ++i) {
      // Dividing by the repeat count maps an enlarged column back to its source. With 96 columns,
      // x = 1 covers enlarged columns 25 to 49, which are source columns 8 to 16, with 8 and 16
      // counted twice and the rest three times.
      const uint32_t sx = static_cast<uint32_t>((x * block_w + i) / (lw / kW));
      const uint32_t sy = static_cast<uint32_t>((y * block_h + j) / (lh / kH));
      const uint32_t v = PatternPixel(sx, sy);
      r += v >> 16 & 0xFF;
      g += v >> 8 & 0xFF;
      b += v & 0xFF;
    }
  const uint64_t n = block_w * block_h;
  // Each channel is divided on its own and rounded down; a mean of bytes cannot exceed 255, so no
  // channel spills into its neighbour.
  return static_cast<uint32_t>(0xFF000000u | (r / n) << 16 | (g / n) << 8 | (b / n));
}

// Works for 32-bit visuals, since the destination rows are w * 4 bytes with no padding. EXPECT is
// used because gtest's ASSERT macros cannot return from a function that has a value.
std::vector<uint32_t> Pixels(CVisual& visual) {
  uint32_t w = 0, h = 0;
  visual.GetSize(&w, &h);
  std::vector<uint32_t> out(static_cast<size_t>(w) * h);
  EXPECT_EQ(visual.CopyBits(reinterpret_cast<uint8_t*>(out.data()), w * 4, w, h), 0);
  return out;
}

TEST(ScreenCapture, LcmAndBlockAverage) {
  EXPECT_EQ(Lcm(800, 96), 2400u);
  EXPECT_EQ(Lcm(600, 72), 1800u);
  EXPECT_EQ(Lcm(0, 5), 0u);
  EXPECT_EQ(Lcm(7, 7), 7u);
  const uint8_t block[2 * 8] = {10, 20, 30, 0, 11, 21, 31, 0, 13, 23, 33, 0, 0, 0, 0, 0};
  // Truncated: blue (10 + 11) / 2 = 10; the second row starts one pitch further.
  EXPECT_EQ(AverageBlock(block, 8, 2, 1), 0x001E140Au);
  // One pixel wide and two high: blue (10 + 13) / 2 = 11, green (20 + 23) / 2 = 21, red (30 + 33)
  // / 2 = 31, each rounded down.
  EXPECT_EQ(AverageBlock(block, 8, 1, 2), 0x001F150Bu);
}

TEST(ScreenCapture, ThumbnailIsTheExactAreaAverage) {
  RecordingD3D d3d;
  ASSERT_EQ(d3d.result, 0);
  FillPattern(*d3d.device);
  CVisual thumb;
  ASSERT_EQ(thumb.CreateTexture(96, 72, kFormatA8R8G8B8, true), 0);
  const DeviceRect rect{0, 0, 96, 72};
  ASSERT_EQ(CaptureScreen(&thumb, &rect), 0);
  const std::vector<uint32_t> got = Pixels(thumb);
  for (uint32_t y = 0; y < 72; y += 7)
    for (uint32_t x = 0; x < 96; x += 5) ASSERT_EQ(got[y * 96 + x], Reference(96, 72, x, y)) << x << "," << y;
  // The grid above stops at row 70, so the last row and the far corner are checked separately.
  EXPECT_EQ(got[71 * 96 + 95], Reference(96, 72, 95, 71));
}

// At equal sizes the averaged block is a single pixel, so every sampled value must come through
// unchanged.
TEST(ScreenCapture, FullSizeCopiesTheBackBuffer) {
  RecordingD3D d3d;
  FillPattern(*d3d.device);
  CVisual full;
  ASSERT_EQ(full.CreateTexture(kW, kH, kFormatA8R8G8B8, false), 0);
  const DeviceRect rect{0, 0, 800, 600};
  ASSERT_EQ(CaptureScreen(&full, &rect), 0);
  const std::vector<uint32_t> got = Pixels(full);
  for (uint32_t y = 0; y < kH; y += 37)
    for (uint32_t x = 0; x < kW; x += 41) ASSERT_EQ(got[y * kW + x], PatternPixel(x, y));
}

TEST(ScreenCapture, UniformColoursInEachBackBufferFormat) {
  struct Case {
    int32_t format;
    uint32_t bpp;
    uint8_t lo, hi;   // one pixel of the back buffer
    uint32_t expect;  // the thumbnail's pixels
  };
  // The 5-bit and 6-bit channels are widened by shifting alone: 31 << 3 = 248 and 63 << 2 = 252,
  // which is why white does not reach 255. Alpha is opaque in every expected value, even where the
  // source's top byte or bit is 0.
  const Case cases[] = {
      {kFormatX8R8G8B8, 4, 0, 0, 0xFF336699u},
      {kFormatR5G6B5, 2, 0xFF, 0xFF, 0xFFF8FCF8u},    // white: R 248, G 252, B 248
      {kFormatX1R5G5B5, 2, 0xFF, 0x7F, 0xFFF8F8F8u},  // white
      {kFormatA1R5G5B5, 2, 0x1F, 0x00, 0xFF0000F8u},  // blue only
  };
  for (const Case& c : cases) {
    GraphicsConfig config;
    config.DesktopFormat = c.format;
    config.DesktopBitsPerPixel = c.bpp * 8;
    RecordingD3D d3d(config);
    ASSERT_EQ(d3d.result, 0) << c.format;
    for (size_t i = 0; i + c.bpp <= d3d.device->BackBuffer.size(); i += c.bpp) {
      if (c.bpp == 4) {
        const uint32_t v = 0x00336699u;
        std::memcpy(&d3d.device->BackBuffer[i], &v, 4);
      } else {
        d3d.device->BackBuffer[i] = c.lo;
        d3d.device->BackBuffer[i + 1] = c.hi;
      }
    }
    CVisual thumb;
    ASSERT_EQ(thumb.CreateTexture(96, 72, kFormatA8R8G8B8, true), 0);
    const DeviceRect rect{0, 0, 96, 72};
    ASSERT_EQ(CaptureScreen(&thumb, &rect), 0) << c.format;
    for (uint32_t v : Pixels(thumb)) ASSERT_EQ(v, c.expect) << c.format;
  }
}

TEST(ScreenCapture, RefusedRectanglesAndAResultLargerThanTheVisual) {
  RecordingD3D d3d;
  FillPattern(*d3d.device);
  CVisual thumb;
  ASSERT_EQ(thumb.CreateTexture(96, 72, kFormatA8R8G8B8, true), 0);
  const std::vector<uint32_t> before = Pixels(thumb);
  const DeviceRect too_wide{0, 0, 801, 600}, too_tall{0, 0, 800, 601}, empty{0, 0, 0, 72};
  EXPECT_EQ(CaptureScreen(&thumb, &too_wide), 4);
  EXPECT_EQ(CaptureScreen(&thumb, &too_tall), 4);
  EXPECT_EQ(CaptureScreen(&thumb, &empty), 4);
  // The rectangle is also too wide, so result 1 shows that the missing visual is checked first.
  EXPECT_EQ(CaptureScreen(nullptr, &too_wide), 1);
  EXPECT_EQ(Pixels(thumb), before);
  // A 200 x 150 result fills only the visual's 96 x 72 (the rest is never written).
  const DeviceRect larger{0, 0, 200, 150};
  // Each result pixel averages 4 x 4 back-buffer pixels. The capture is cut off at the visual's
  // edge and not scaled to it: visual pixel (95, 71) comes from columns 380 to 383 and rows 284 to
  // 287.
  ASSERT_EQ(CaptureScreen(&thumb, &larger), 0);
  const std::vector<uint32_t> got = Pixels(thumb);
  EXPECT_EQ(got[0], Reference(200, 150, 0, 0));
  EXPECT_EQ(got[71 * 96 + 95], Reference(200, 150, 95, 71));
  // Back-buffer lock and the device are released: a second capture works.
  EXPECT_EQ(CaptureScreen(&thumb, nullptr), 0);
}

TEST(ScreenCapture, LostDeviceFailsAndKeepsThePixels) {
  RecordingD3D d3d;
  CVisual thumb;
  ASSERT_EQ(thumb.CreateTexture(96, 72, kFormatA8R8G8B8, true), 0);
  d3d.device->SimulateDeviceState(DeviceState::Lost);
  const DeviceRect rect{0, 0, 96, 72};
  EXPECT_EQ(CaptureScreen(&thumb, &rect), 6);
  // The new visual starts zeroed, so any pixel written before the failure would show here.
  for (uint32_t v : Pixels(thumb)) ASSERT_EQ(v, 0u);
}

}  // namespace
}  // namespace velmora
