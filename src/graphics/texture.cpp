// Single-level textures that follow the device through resets.
#include "graphics/texture.h"

#include <algorithm>

#include "base/log.h"

namespace velmora {

namespace {
// Keeps one device texture together with the parameters it was made from, so that it can be made
// anew. Create stores those parameters and joins the device's listener list; Lock supplies the
// address and pitch that hold until Unlock; Bind and Unbind track the use of stage 0 in
// bound_stage_. Around a reset OnDeviceNotify drops and re-creates a device-memory texture, so
// between the two notices, or after a failed re-creation, the object lives on with a null
// texture_.
IGraphicsDevice* CurrentDevice() { return CDirect3D::GetInstance()->Device(); }
}  // namespace

uint32_t NextPowerOfTwo(uint32_t size) {
  // The loop stops at 0x80000000 because one more shift would give 0 and it would never end; a
  // size above that is returned unchanged. 640 gives 1024.
  uint32_t p = 1;
  while (p < size && p < 0x80000000u) p <<= 1;
  return p < size ? size : p;
}

CTexture::~CTexture() {
  Release();
  // Always leave the listener list, even when Release could not run (no device): a texture
  // that stayed registered would be called after it is gone.
  Unregister();
}

void CTexture::Register() {
  // After a failed re-creation the object is still listed but has no texture, so Release returns
  // early and Create comes here again; the flag prevents a second entry.
  if (registered_) return;
  CDirect3D::GetInstance()->AddNotify(this);
  registered_ = true;
}

void CTexture::Unregister() {
  if (!registered_) return;
  CDirect3D::GetInstance()->RemoveNotify(this);
  registered_ = false;
}

int32_t CTexture::Create(uint32_t width, uint32_t height, int32_t format, uint32_t pool, uint32_t usage) {
  IGraphicsDevice* device = CurrentDevice();
  if (!device) return 1;
  // Runs before the size checks, so a Create that returns 2 or 3 has already dropped the previous
  // texture.
  Release();
  uint32_t actual_width = NextPowerOfTwo(width);
  uint32_t actual_height = NextPowerOfTwo(height);
  const DeviceCaps caps = CDirect3D::GetInstance()->GetCaps();
  // 640 x 480 rounds to 1024 x 512, and on a square-only device becomes 1024 x 1024; the limits
  // are checked against these sizes.
  if (caps.SquareOnly) actual_width = actual_height = std::max(actual_width, actual_height);
  if (actual_width > caps.MaxTextureWidth || actual_height > caps.MaxTextureHeight) return 2;
  std::shared_ptr<IDeviceTexture> made;
  if (device->CreateTexture(actual_width, actual_height, 1, usage, format, pool, &made) != 0 || !made) return 3;
  texture_ = std::move(made);
  width_ = width;
  height_ = height;
  format_ = format;
  levels_ = 1;
  pool_ = pool;
  usage_ = usage;
  actual_width_ = actual_width;
  actual_height_ = actual_height;
  bound_stage_ = -1;
  locked_ = 0;
  locked_rect_ = LockedRect{};
  Register();
  return 0;
}

int32_t CTexture::Release() {
  IGraphicsDevice* device = CurrentDevice();
  if (!device || !texture_) return 1;
  if (bound_stage_ >= 0) {
    // Another texture may have been set since, and that binding must stay.
    if (device->GetTexture() == texture_.get()) device->SetTexture(nullptr);
    bound_stage_ = -1;
  }
  if (locked_) texture_->Unlock();
  texture_.reset();
  locked_ = 0;
  locked_rect_ = LockedRect{};
  Unregister();
  return 0;
}

int32_t CTexture::Bind() {
  IGraphicsDevice* device = CurrentDevice();
  if (!device || !texture_) return 1;
  if (bound_stage_ >= 0) Unbind();
  if (device->SetTexture(texture_.get()) != 0) return 2;
  bound_stage_ = 0;
  return 0;
}

int32_t CTexture::Unbind() {
  IGraphicsDevice* device = CurrentDevice();
  if (!device || !texture_ || bound_stage_ < 0) return 1;
  if (device->SetTexture(nullptr) != 0) return 2;
  bound_stage_ = -1;
  return 0;
}

int32_t CTexture::Lock(const DeviceRect* rect, uint32_t flags) {
  if (!texture_) return 1;
  if (locked_) return 2;
  LockedRect out;
  if (texture_->Lock(rect, flags, &out) != 0) return 3;
  locked_rect_ = out;
  locked_ = 1;
  return 0;
}

int32_t CTexture::Unlock() {
  if (!texture_) return 1;
  if (!locked_) return 2;
  if (texture_->Unlock() != 0) return 3;
  // locked_rect_ keeps its last values, so GetBits and GetPitch mean something only while IsLocked
  // is true.
  locked_ = 0;
  return 0;
}

int32_t CTexture::GetSurface(std::shared_ptr<IDeviceTexture>* out) {
  if (out) out->reset();
  if (!texture_) return 1;
  if (locked_) return 2;
  if (out) *out = texture_;
  return 0;
}

void CTexture::AddDirtyRect() {
  if (texture_) texture_->AddDirtyRect(nullptr);
}

void CTexture::OnDeviceNotify(int32_t code) {
  IGraphicsDevice* device = CurrentDevice();
  if (code == kNotifyBeforeReset) {
    if (pool_ != kPoolDefault || !texture_) return;
    if (bound_stage_ >= 0 && device && device->GetTexture() == texture_.get()) device->SetTexture(nullptr);
    bound_stage_ = -1;
    if (locked_) texture_->Unlock();
    locked_ = 0;
    locked_rect_ = LockedRect{};
    texture_.reset();
  } else if (code == kNotifyAfterReset) {
    if (texture_ || width_ == 0 || height_ == 0 || !device) return;
    std::shared_ptr<IDeviceTexture> made;
    if (device->CreateTexture(actual_width_, actual_height_, levels_, usage_, format_, pool_, &made) != 0 || !made) {
      // texture_ stays null but the object stays listed, so the next after-reset notice tries
      // again.
      Log(u"CTexture >> CreateTexture(restore)で失敗");
      return;
    }
    texture_ = std::move(made);
    bound_stage_ = -1;
  }
}

}  // namespace velmora
