// One single-level texture of the drawing device that remembers how it was made, so that a
// device-memory texture can be released before a device reset and made again (empty) after it.
#pragma once
#include <cstdint>
#include <memory>

#include "app/direct3d.h"
#include "platform/d3d_device.h"

namespace velmora {

class CTexture : public ID3DNotify {
 public:
  CTexture() = default;
  // Releases the texture and always leaves the device's listener list.
  ~CTexture() override;
  CTexture(const CTexture&) = delete;
  CTexture& operator=(const CTexture&) = delete;

  // 0: release a device-memory texture; 1: make it again (empty) with the remembered size;
  // 2: nothing (the owner refills it).
  void OnDeviceNotify(int32_t code) override;
  virtual bool IsMovie() const { return false; }

  // 0 ok, 1 no device, 2 too large for the device, 3 creation failed. The actual size is the
  // power of two at least the size asked for (square on a square-only device). New textures are
  // zero-filled.
  int32_t Create(uint32_t width, uint32_t height, int32_t format, uint32_t pool, uint32_t usage);
  // 1 no device or no texture; else unbinds, drops the texture, leaves the listener list, 0.
  // The creation parameters stay.
  int32_t Release();
  // 1 no device or texture, 2 binding failed; else bound to stage 0, 0.
  int32_t Bind();
  // 1 no device, no texture or not bound; 2 failed; else 0.
  int32_t Unbind();
  // Locks level 0 (the whole actual texture when rect is null). 1 no texture, 2 already locked,
  // 3 the lock failed (not lockable, or the rectangle is outside the texture).
  int32_t Lock(const DeviceRect* rect, uint32_t flags);
  // 1 no texture, 2 not locked, 3 failed.
  int32_t Unlock();
  // The level-0 surface, shared with the caller. 1 no texture, 2 locked.
  int32_t GetSurface(std::shared_ptr<IDeviceTexture>* out);
  // Marks all of the texture dirty for the next upload.
  void AddDirtyRect();

  // The device texture (null when not made, released, or its re-creation failed).
  IDeviceTexture* GetDeviceTexture() const { return texture_.get(); }
  bool HasTexture() const { return texture_ != nullptr; }
  // The size asked for (the picture's) and the power-of-two size made.
  uint32_t GetWidth() const { return width_; }
  uint32_t GetHeight() const { return height_; }
  uint32_t GetActualWidth() const { return actual_width_; }
  uint32_t GetActualHeight() const { return actual_height_; }
  int32_t GetFormat() const { return format_; }
  uint32_t GetPool() const { return pool_; }
  uint32_t GetUsage() const { return usage_; }
  int32_t GetBoundStage() const { return bound_stage_; }
  bool IsLocked() const { return locked_ != 0; }
  // The locked rectangle: the first pixel and the bytes from one row to the next.
  uint8_t* GetBits() const { return locked_rect_.Bits; }
  int32_t GetPitch() const { return locked_rect_.Pitch; }

 private:
  void Register();
  void Unregister();

  std::shared_ptr<IDeviceTexture> texture_;
  int32_t bound_stage_ = -1;
  uint32_t width_ = 0;
  uint32_t height_ = 0;
  int32_t format_ = kFormatUnknown;
  uint32_t levels_ = 1;
  uint32_t pool_ = kPoolDefault;
  uint32_t usage_ = kUsageNone;
  uint32_t actual_width_ = 0;
  uint32_t actual_height_ = 0;
  LockedRect locked_rect_;
  uint8_t locked_ = 0;
  bool registered_ = false;
};

// The smallest power of two at least `size` (1 for 0 and 1).
uint32_t NextPowerOfTwo(uint32_t size);

}  // namespace velmora
