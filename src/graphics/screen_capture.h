// The thumbnail of the screen: the back buffer (which still holds the last drawn frame)
// shrunk by exact area averaging into a visual's system-memory pixels, then uploaded.
#pragma once
#include <cstdint>

#include "platform/d3d_device.h"

namespace velmora {

class CVisual;

constexpr uint32_t kThumbnailWidth = 96;
constexpr uint32_t kThumbnailHeight = 72;

// The least common multiple of two positive integers; 0 when either is 0.
uint64_t Lcm(uint64_t a, uint64_t b);
// The truncated averages of the blue, green and red bytes of a width x height block of 32-bit
// pixels, as 0x00RRGGBB (0 for an empty block).
uint32_t AverageBlock(const uint8_t* pixels, uint32_t pitch, uint32_t width, uint32_t height);

// Captures the back buffer into `visual`: the result is rect's right x bottom (the back buffer's
// size without a rectangle), written only where it lies inside the visual. 0 ok; 1 no visual;
// 2 no back buffer; 3 its description cannot be used; 4 the rectangle is larger than the back
// buffer; 5 out of memory; 6 the back-buffer lock failed; 7 the visual's lock failed; 8 the upload
// failed. A failed capture leaves the visual's pixels as they were.
int32_t CaptureScreen(CVisual* visual, const DeviceRect* rect);

}  // namespace velmora
