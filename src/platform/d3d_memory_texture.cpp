// Byte-array textures, pixel format conversion and rectangle helpers of the drawing device.
#include "platform/d3d_memory_texture.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace velmora {

// Keeps texture pixels in plain byte arrays and converts them between the supported formats and
// 32-bit ARGB. CheckTextureRequest judges a request, MemoryTexture allocates the pixels, and Lock
// hands out a pointer into them while growing one dirty rectangle, which TakeDirty returns and
// empties. The converters work on raw bytes and share no state with the textures. A result of 0
// here marks an unknown format, and CheckTextureRequest and ConvertRowsToArgb8888 rely on that.
uint32_t FormatBytesPerPixel(int32_t format) {
  switch (format) {
    case kFormatA8R8G8B8:
    case kFormatX8R8G8B8:
      return 4;
    case kFormatR5G6B5:
    case kFormatX1R5G5B5:
    case kFormatA1R5G5B5:
    case kFormatA4R4G4B4:
      return 2;
    default:
      return 0;
  }
}

uint64_t NextTextureId() {
  // Counting starts at 1, leaving 0 free for "no texture" as in FrameCommand. Relaxed order is
  // enough because only uniqueness matters.
  static std::atomic<uint64_t> next{1};
  return next.fetch_add(1, std::memory_order_relaxed);
}

DeviceRect UnionRect(const DeviceRect& a, const DeviceRect& b) {
  // An empty rectangle must not take part in the min and max: joining the default {0,0,0,0} with
  // {10,10,20,20} would otherwise stretch the result to the origin.
  if (IsEmptyRect(a)) return b;
  if (IsEmptyRect(b)) return a;
  return DeviceRect{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                    std::max(a.bottom, b.bottom)};
}

int32_t CheckTextureRequest(const DeviceCaps& caps, const std::vector<int32_t>& refused, uint32_t width,
                            uint32_t height, uint32_t levels, int32_t format, uint32_t pool) {
  // Malformed requests (1) are sorted out before device refusals (2), so a zero width in a refused
  // format still returns 1.
  if (width == 0 || height == 0 || levels != 1 || FormatBytesPerPixel(format) == 0) return 1;
  if (pool != kPoolDefault && pool != kPoolSystemMem) return 1;
  if (std::find(refused.begin(), refused.end(), format) != refused.end()) return 2;
  if (width > caps.MaxTextureWidth || height > caps.MaxTextureHeight) return 2;
  if (caps.SquareOnly && width != height) return 2;
  return 0;
}

// Rows are packed without padding, so a 16-bit texture 100 pixels wide has a pitch of 200 bytes.
// The size of pixels_ is computed from pitch_, so pitch_ must be declared before pixels_ in the
// class, since members are initialised in declaration order.
MemoryTexture::MemoryTexture(uint32_t width, uint32_t height, int32_t format, uint32_t pool, uint32_t usage,
                             const void* owner, uint64_t generation)
    : width_(width),
      height_(height),
      format_(format),
      pool_(pool),
      usage_(usage),
      owner_(owner),
      generation_(generation),
      id_(NextTextureId()),
      pitch_(width * FormatBytesPerPixel(format)),
      pixels_(static_cast<size_t>(pitch_) * height, 0) {}

int32_t MemoryTexture::Lock(const DeviceRect* rect, uint32_t flags, LockedRect* out) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (lost_) return 1;
  if (pool_ == kPoolDefault && (usage_ & kUsageDynamic) == 0) return 1;
  if (locked_) return 2;
  DeviceRect r{0, 0, static_cast<int32_t>(width_), static_cast<int32_t>(height_)};
  if (rect) {
    // A rectangle that sticks out is rejected here, while AddDirtyRect clips it. Returning before
    // locked_ is set leaves the texture unlocked and its dirty region unchanged.
    if (rect->left < 0 || rect->top < 0 || rect->right > r.right || rect->bottom > r.bottom || IsEmptyRect(*rect))
      return 3;
    r = *rect;
  }
  if (out) {
    out->Pitch = static_cast<int32_t>(pitch_);
    // For a 16-bit texture 64 pixels wide, a rectangle at left 3, top 2 starts at byte 2 * 128 + 3
    // * 2 = 262.
    out->Bits = pixels_.data() + static_cast<size_t>(r.top) * pitch_ +
                static_cast<size_t>(r.left) * FormatBytesPerPixel(format_);
  }
  locked_ = true;
  // Marked now because Unlock receives neither the rectangle nor the flags.
  if ((flags & kLockReadOnly) == 0) dirty_ = UnionRect(dirty_, r);
  return 0;
}

int32_t MemoryTexture::Unlock() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!locked_) return 2;
  locked_ = false;
  return 0;
}

void MemoryTexture::AddDirtyRect(const DeviceRect* rect) {
  std::lock_guard<std::mutex> lock(mutex_);
  DeviceRect all{0, 0, static_cast<int32_t>(width_), static_cast<int32_t>(height_)};
  if (!rect) {
    dirty_ = all;
    return;
  }
  // Clips to the texture: {-5,-5,10,10} becomes {0,0,10,10}.
  DeviceRect r{std::max(rect->left, 0), std::max(rect->top, 0), std::min(rect->right, all.right),
               std::min(rect->bottom, all.bottom)};
  dirty_ = UnionRect(dirty_, r);
}

DeviceRect MemoryTexture::Dirty() const { return dirty_; }

DeviceRect MemoryTexture::TakeDirty() {
  DeviceRect r = dirty_;
  dirty_ = DeviceRect{};
  return r;
}

namespace {
// Repeats the top bits in the freed low bits so the full range is reached: 31 becomes 255 and 16
// becomes 132, where a plain shift would stop at 248.
inline uint32_t Expand5(uint32_t v) { return (v << 3) | (v >> 2); }
inline uint32_t Expand6(uint32_t v) { return (v << 2) | (v >> 4); }
}  // namespace

uint32_t PixelToArgb8888(int32_t format, const uint8_t* p) {
  switch (format) {
    case kFormatA8R8G8B8:
      return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
    case kFormatX8R8G8B8:
      return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | 0xFF000000u;
    case kFormatA4R4G4B4: {
      uint32_t v = uint32_t{p[0]} | uint32_t{p[1]} << 8;
      // Multiplying by 17 repeats the nibble, so 8 becomes 0x88 and 15 becomes 255.
      return ((v >> 12) & 15) * 17 << 24 | ((v >> 8) & 15) * 17 << 16 | ((v >> 4) & 15) * 17 << 8 | (v & 15) * 17;
    }
    case kFormatR5G6B5: {
      uint32_t v = uint32_t{p[0]} | uint32_t{p[1]} << 8;
      return 0xFF000000u | Expand5((v >> 11) & 31) << 16 | Expand6((v >> 5) & 63) << 8 | Expand5(v & 31);
    }
    case kFormatX1R5G5B5:
    case kFormatA1R5G5B5: {
      uint32_t v = uint32_t{p[0]} | uint32_t{p[1]} << 8;
      // The X format ignores its top bit and is opaque; the A format turns that bit into alpha 0
      // or 255.
      uint32_t a = (format == kFormatX1R5G5B5 || (v & 0x8000)) ? 0xFF000000u : 0;
      return a | Expand5((v >> 10) & 31) << 16 | Expand5((v >> 5) & 31) << 8 | Expand5(v & 31);
    }
    default:
      return 0;
  }
}

void ConvertRowsToArgb8888(int32_t format, const uint8_t* source, uint32_t source_pitch, uint32_t width,
                           uint32_t height, uint8_t* destination, uint32_t destination_pitch) {
  const uint32_t bpp = FormatBytesPerPixel(format);
  for (uint32_t y = 0; y < height; ++y) {
    const uint8_t* s = source + static_cast<size_t>(y) * source_pitch;
    uint8_t* d = destination + static_cast<size_t>(y) * destination_pitch;
    // This format already has the destination's byte layout. Rows are copied one by one because
    // the two pitches may differ.
    if (format == kFormatA8R8G8B8) {
      std::memcpy(d, s, static_cast<size_t>(width) * 4);
      continue;
    }
    for (uint32_t x = 0; x < width; ++x) {
      // An unknown format yields zero pixels without reading the source.
      uint32_t v = bpp ? PixelToArgb8888(format, s + static_cast<size_t>(x) * bpp) : 0;
      d[x * 4 + 0] = static_cast<uint8_t>(v);
      d[x * 4 + 1] = static_cast<uint8_t>(v >> 8);
      d[x * 4 + 2] = static_cast<uint8_t>(v >> 16);
      d[x * 4 + 3] = static_cast<uint8_t>(v >> 24);
    }
  }
}

// Narrows by dropping low bits, without rounding: 0x80FF4020 in A4R4G4B4 becomes 0x8F42, stored as
// 0x42, 0x8F. An unknown format leaves the bytes at p untouched.
void ArgbToPixel(int32_t format, uint32_t argb, uint8_t* p) {
  const uint32_t a = argb >> 24, r = (argb >> 16) & 255, g = (argb >> 8) & 255, b = argb & 255;
  uint32_t v = 0;
  switch (format) {
    case kFormatA8R8G8B8:
    case kFormatX8R8G8B8:
      p[0] = static_cast<uint8_t>(b);
      p[1] = static_cast<uint8_t>(g);
      p[2] = static_cast<uint8_t>(r);
      p[3] = static_cast<uint8_t>(a);
      return;
    case kFormatA4R4G4B4:
      v = (a >> 4) << 12 | (r >> 4) << 8 | (g >> 4) << 4 | (b >> 4);
      break;
    case kFormatR5G6B5:
      v = (r >> 3) << 11 | (g >> 2) << 5 | (b >> 3);
      break;
    case kFormatX1R5G5B5:
    case kFormatA1R5G5B5:
      // One alpha bit remains, set from 128 upwards. It is written for the X format too, where
      // PixelToArgb8888 ignores it.
      v = (a >= 128 ? 0x8000u : 0) | (r >> 3) << 10 | (g >> 3) << 5 | (b >> 3);
      break;
    default:
      return;
  }
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

}  // namespace velmora
