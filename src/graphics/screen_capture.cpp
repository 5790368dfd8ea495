// Screen capture: each result pixel is the exact area average of the back-buffer area it covers.
// The averages are taken with integer overlap weights in 64 bits straight from the locked back
// buffer, which gives the same truncated values as enlarging the back buffer to the least common
// multiple of both sizes and averaging whole blocks, without that (17 MB) buffer.
#include "graphics/screen_capture.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "app/direct3d.h"
#include "base/log.h"
#include "graphics/texture.h"
#include "graphics/visual.h"

namespace velmora {

// Shrinks the locked back buffer into a visual's system-memory texture and then uploads it.
// CaptureScreen checks the buffer's description, has Spans work out per column and per row which
// source cells a result cell covers, and sums the SourcePixel values by the product of both
// weights. It writes to the visual only after the full result is ready, and the back buffer stays
// locked until it returns. Lcm and AverageBlock are free-standing integer helpers outside that
// path.
uint64_t Lcm(uint64_t a, uint64_t b) {
  if (a == 0 || b == 0) return 0;
  uint64_t x = a, y = b;
  while (y != 0) {
    const uint64_t t = x % y;
    x = y;
    y = t;
  }
  // x now holds the greatest common divisor, and dividing before multiplying keeps the
  // intermediate value small: for 96 and 640 x ends at 32, giving 3 * 640 = 1920.
  return a / x * b;
}

uint32_t AverageBlock(const uint8_t* pixels, uint32_t pitch, uint32_t width, uint32_t height) {
  if (!pixels || width == 0 || height == 0) return 0;
  uint64_t b = 0, g = 0, r = 0;
  for (uint32_t y = 0; y < height; ++y) {
    const uint8_t* row = pixels + static_cast<size_t>(y) * pitch;
    for (uint32_t x = 0; x < width; ++x) {
      b += row[x * 4];
      g += row[x * 4 + 1];
      r += row[x * 4 + 2];
    }
  }
  const uint64_t n = uint64_t{width} * height;
  return static_cast<uint32_t>((r / n) << 16 | (g / n) << 8 | (b / n));
}

namespace {

// One back-buffer pixel as 0x00RRGGBB.
uint32_t SourcePixel(int32_t format, const uint8_t* p) {
  switch (format) {
    case kFormatR5G6B5: {
      const uint32_t v = uint32_t{p[0]} | uint32_t{p[1]} << 8;
      // Each channel moves to the top of its byte and the low bits stay zero, so a full five-bit
      // 31 becomes 248 and a full six-bit 63 becomes 252, not 255.
      return ((v >> 11) & 0x1F) << 3 << 16 | ((v >> 5) & 0x3F) << 2 << 8 | (v & 0x1F) << 3;
    }
    case kFormatX1R5G5B5:
    case kFormatA1R5G5B5: {
      const uint32_t v = uint32_t{p[0]} | uint32_t{p[1]} << 8;
      return ((v >> 10) & 0x1F) << 3 << 16 | ((v >> 5) & 0x1F) << 3 << 8 | (v & 0x1F) << 3;
    }
    default:
      // CaptureScreen reaches this case only with the two 32-bit formats, because BytesPerPixel
      // gives 0 for unlisted ones; the fourth byte is ignored.
      return (uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16);
  }
}

uint32_t BytesPerPixel(int32_t format) {
  switch (format) {
    case kFormatA8R8G8B8:
    case kFormatX8R8G8B8:
      return 4;
    case kFormatR5G6B5:
    case kFormatX1R5G5B5:
    case kFormatA1R5G5B5:
      return 2;
    default:
      return 0;
  }
}

// The source cells of result cell i of n over a source of `size` cells: in units where a source
// cell is n long and a result cell `size` long, the first cell and each cell's overlap.
struct Span {
  uint32_t first = 0;
  std::vector<uint64_t> weights;
};

// With n = 2 and size = 3, cell 0 covers 0 to 3 and gets first 0 with weights 2 and 1; cell 1
// covers 3 to 6 and gets first 1 with weights 1 and 2. A cell's weights add up to size, which is
// why the caller can divide by width times height. size must not be zero, as size - 1 would wrap.
std::vector<Span> Spans(uint32_t n, uint32_t size) {
  std::vector<Span> spans(n);
  for (uint32_t i = 0; i < n; ++i) {
    const uint64_t lo = uint64_t{i} * size, hi = lo + size;
    const uint32_t first = static_cast<uint32_t>(lo / n);
    // hi is exclusive, so hi - 1 keeps a cell that ends exactly on a source boundary from taking
    // in the next source cell.
    const uint32_t last = static_cast<uint32_t>(std::min<uint64_t>((hi - 1) / n, size - 1));
    spans[i].first = first;
    for (uint32_t c = first; c <= last; ++c) {
      const uint64_t a = std::max<uint64_t>(lo, uint64_t{c} * n), b = std::min<uint64_t>(hi, uint64_t{c + 1} * n);
      spans[i].weights.push_back(b > a ? b - a : 0);
    }
  }
  return spans;
}

}  // namespace

int32_t CaptureScreen(CVisual* visual, const DeviceRect* rect) {
  if (!visual) return 1;
  IGraphicsDevice* device = CDirect3D::GetInstance()->Device();
  if (!device) {
    Log(u"CVisual >> GetBackBufferで失敗");
    return 2;
  }
  BackBufferDesc desc;
  LockedRect locked;
  if (device->LockBackBuffer(&desc, &locked) != 0) {
    Log(u"CVisual >> Surface Lockで失敗");
    return 6;
  }
  // Made only after the lock succeeded, so each later return unlocks the back buffer exactly once.
  struct Unlock {
    IGraphicsDevice* d;
    ~Unlock() { d->UnlockBackBuffer(); }
  } unlock{device};
  const uint32_t bpp = BytesPerPixel(desc.Format);
  const uint32_t w = desc.Width, h = desc.Height;
  if (bpp == 0 || w == 0 || h == 0 || !locked.Bits || locked.Pitch < 0 ||
      static_cast<uint64_t>(locked.Pitch) < uint64_t{w} * bpp) {
    Log(u"CVisual >> GetDescで失敗");
    return 3;
  }
  int64_t bw = w, bh = h;
  if (rect) {
    bw = rect->right;
    bh = rect->bottom;
  }
  if (bw <= 0 || bh <= 0 || bw > w || bh > h) return 4;

  std::shared_ptr<CTexture> texture = visual->GetSystemTexture();
  const int32_t format = visual->GetFormat();
  if (!texture || !texture->HasTexture() || (format != kFormatA8R8G8B8 && format != kFormatA4R4G4B4)) return 7;
  // Only what lies inside the visual is written.
  const uint32_t out_w = static_cast<uint32_t>(std::min<int64_t>(bw, texture->GetWidth()));
  const uint32_t out_h = static_cast<uint32_t>(std::min<int64_t>(bh, texture->GetHeight()));

  std::vector<Span> columns, rows;
  std::vector<uint32_t> result;
  try {
    // Built over the full requested size, not out_w and out_h: a small visual gets the top-left
    // part of the picture at the same scale, not a smaller picture.
    columns = Spans(static_cast<uint32_t>(bw), w);
    rows = Spans(static_cast<uint32_t>(bh), h);
    result.resize(static_cast<size_t>(out_w) * out_h);
  } catch (const std::bad_alloc&) {
    Log(u"CVisual >> メモリ確保に失敗");
    return 5;
  }
  const uint64_t area = uint64_t{w} * h;
  for (uint32_t y = 0; y < out_h; ++y) {
    const Span& ry = rows[y];
    for (uint32_t x = 0; x < out_w; ++x) {
      const Span& cx = columns[x];
      uint64_t r = 0, g = 0, b = 0;
      for (size_t j = 0; j < ry.weights.size(); ++j) {
        const uint8_t* row = locked.Bits + static_cast<size_t>(ry.first + j) * static_cast<size_t>(locked.Pitch);
        for (size_t i = 0; i < cx.weights.size(); ++i) {
          const uint64_t weight = ry.weights[j] * cx.weights[i];
          const uint32_t v = SourcePixel(desc.Format, row + static_cast<size_t>(cx.first + i) * bpp);
          r += weight * (v >> 16 & 0xFF);
          g += weight * (v >> 8 & 0xFF);
          b += weight * (v & 0xFF);
        }
      }
      result[static_cast<size_t>(y) * out_w + x] = static_cast<uint32_t>((r / area) << 16 | (g / area) << 8 | (b / area));
    }
  }

  // Nothing has been written to the visual up to here, so a failing lock leaves its old pixels.
  if (texture->Lock(nullptr, kLockNone) != 0) return 7;
  uint8_t* bits = texture->GetBits();
  const size_t pitch = static_cast<size_t>(texture->GetPitch());
  for (uint32_t y = 0; y < out_h; ++y) {
    uint8_t* line = bits + y * pitch;
    for (uint32_t x = 0; x < out_w; ++x) {
      const uint32_t v = result[static_cast<size_t>(y) * out_w + x];
      if (format == kFormatA8R8G8B8) {
        const uint32_t argb = 0xFF000000u | v;
        std::memcpy(line + x * 4, &argb, 4);
      } else {
        // Keeps the top four bits of each channel under full alpha, so 0x00C86432 becomes 0xFC63.
        const uint16_t p = static_cast<uint16_t>(0xF000u | ((v >> 20) & 0xF) << 8 | ((v >> 12) & 0xF) << 4 | ((v >> 4) & 0xF));
        std::memcpy(line + x * 2, &p, 2);
      }
    }
  }
  texture->Unlock();
  if (visual->UpdateTexture() != 0) {
    Log(u"UpdateTextureで失敗");
    return 8;
  }
  return 0;
}

}  // namespace velmora
