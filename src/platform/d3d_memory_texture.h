// A texture held as a byte array: every system-memory texture, and every texture of the
// recording device. Rows are Width x bytes-per-pixel apart; new textures are zero-filled.
#pragma once
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/d3d_device.h"

namespace velmora {

class MemoryTexture : public IDeviceTexture {
 public:
  // `owner` tells which device made it (textures of another device are refused); `generation`
  // is the device's reset count when it was made.
  MemoryTexture(uint32_t width, uint32_t height, int32_t format, uint32_t pool, uint32_t usage, const void* owner,
                uint64_t generation);

  uint32_t Width() const override { return width_; }
  uint32_t Height() const override { return height_; }
  int32_t Format() const override { return format_; }
  uint32_t Pool() const override { return pool_; }
  uint32_t Usage() const override { return usage_; }
  uint64_t Id() const override { return id_; }
  int32_t Lock(const DeviceRect* rect, uint32_t flags, LockedRect* out) override;
  int32_t Unlock() override;
  void AddDirtyRect(const DeviceRect* rect) override;

  const void* Owner() const { return owner_; }
  uint64_t Generation() const { return generation_; }
  // A device texture of a device that was reset since it was made cannot be used.
  void MarkLost() { lost_ = true; }
  bool IsLost() const { return lost_; }
  bool IsLocked() const { return locked_; }
  uint32_t Pitch() const { return pitch_; }
  std::vector<uint8_t>& Pixels() { return pixels_; }
  const std::vector<uint8_t>& Pixels() const { return pixels_; }
  // The dirty region (empty when right <= left), and taking it (leaves it empty).
  DeviceRect Dirty() const;
  DeviceRect TakeDirty();
  // Held while the pixels are read for an upload, so a locking thread waits.
  std::mutex& Mutex() { return mutex_; }

 private:
  uint32_t width_, height_;
  int32_t format_;
  uint32_t pool_, usage_;
  const void* owner_;
  uint64_t generation_;
  uint64_t id_;
  uint32_t pitch_;
  std::vector<uint8_t> pixels_;
  bool locked_ = false;
  bool lost_ = false;
  DeviceRect dirty_{};
  std::mutex mutex_;
};

// Makes a new texture identity (shared by every kind of texture).
uint64_t NextTextureId();

// Widens one pixel of a lockable format to A8R8G8B8 (A4 nibbles x 17, 5- and 6-bit channels
// replicated into the low bits, X8 and X1 read as opaque). Unknown formats give 0.
uint32_t PixelToArgb8888(int32_t format, const uint8_t* pixel);
// Converts a rectangle of rows in `format` into A8R8G8B8 rows (destination pitch in bytes).
void ConvertRowsToArgb8888(int32_t format, const uint8_t* source, uint32_t source_pitch, uint32_t width,
                           uint32_t height, uint8_t* destination, uint32_t destination_pitch);
// Packs an A8R8G8B8 colour into a format (used by Clear of a 16-bit back buffer).
void ArgbToPixel(int32_t format, uint32_t argb, uint8_t* pixel);

// Checks a texture request against the caps and the refused formats: 0 ok, 1 bad arguments,
// 2 refused (too large, not square on a square-only device, a refused format).
int32_t CheckTextureRequest(const DeviceCaps& caps, const std::vector<int32_t>& refused, uint32_t width,
                            uint32_t height, uint32_t levels, int32_t format, uint32_t pool);

// The union of two rectangles (an empty one is ignored).
DeviceRect UnionRect(const DeviceRect& a, const DeviceRect& b);
inline bool IsEmptyRect(const DeviceRect& r) { return r.right <= r.left || r.bottom <= r.top; }

}  // namespace velmora
