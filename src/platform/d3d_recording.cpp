// The recording drawing device: byte-array textures and back buffer, every call kept for tests.
#include "platform/d3d_recording.h"

#include <algorithm>
#include <cstring>

namespace velmora {

// Stands in for a drawing device and its render system without drawing triangles: calls are
// checked, counted and copied into public records. A texture is made in system memory, filled
// there, copied to a device texture by its dirty rectangle, bound, and named by the draws that
// follow. Draws need an open scene and a device state of Ok; that state gates most calls, and a
// reset brings it back to Ok once the device textures are released. Methods return 0 for success
// and a non-zero code for refusal. The render system answers capability questions from its
// configuration and hands each new device a copy of it.
RecordingGraphicsDevice::RecordingGraphicsDevice(const GraphicsConfig& config, const PresentParameters& parameters,
                                             int32_t device_type, uint32_t behaviour)
    : config_(config), parameters_(parameters), device_type_(device_type), behaviour_(behaviour) {
  BackBuffer.assign(static_cast<size_t>(parameters_.BackBufferWidth) * parameters_.BackBufferHeight *
                        FormatBytesPerPixel(parameters_.BackBufferFormat),
                    0);
}

RecordingGraphicsDevice::~RecordingGraphicsDevice() = default;

DeviceCaps RecordingGraphicsDevice::GetCaps() const { return config_.Caps; }

// System-memory textures can be made in any device state and are not tracked; device-memory ones
// need state Ok and are remembered weakly, so Reset can tell whether one is still alive.
int32_t RecordingGraphicsDevice::CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                                             int32_t format, uint32_t pool, std::shared_ptr<IDeviceTexture>* out) {
  if (!out) return 1;
  // Emptied before the checks, so a refused request leaves the caller with null and not an earlier
  // texture.
  out->reset();
  int32_t check = CheckTextureRequest(config_.Caps, config_.RefusedTextureFormats, width, height, levels, format, pool);
  if (check) return check;
  if (pool == kPoolDefault && state_ != DeviceState::Ok) return 2;
  auto texture = std::make_shared<MemoryTexture>(width, height, format, pool, usage, this, generation_);
  if (pool == kPoolDefault) {
    // Expired entries are dropped at each creation, so the list does not grow with every texture
    // ever made.
    std::erase_if(device_textures_, [](const std::weak_ptr<MemoryTexture>& w) { return w.expired(); });
    device_textures_.push_back(texture);
  }
  *out = texture;
  return 0;
}

size_t RecordingGraphicsDevice::LiveDeviceTextures() const {
  size_t n = 0;
  for (const auto& w : device_textures_)
    if (!w.expired()) ++n;
  return n;
}

// Returns 1 for a wrong pair of textures or a locked source, and 2 when the device or destination
// is lost. These checks come before the dirty region is taken, so a refused upload keeps it for a
// later try.
int32_t RecordingGraphicsDevice::UpdateTexture(IDeviceTexture* source, IDeviceTexture* destination) {
  auto* src = dynamic_cast<MemoryTexture*>(source);
  auto* dst = dynamic_cast<MemoryTexture*>(destination);
  if (!src || !dst || src->Pool() != kPoolSystemMem || dst->Pool() != kPoolDefault) return 1;
  if (dst->Owner() != this || src->Width() != dst->Width() || src->Height() != dst->Height() ||
      src->Format() != dst->Format())
    return 1;
  if (state_ != DeviceState::Ok || dst->IsLost()) return 2;
  std::lock_guard<std::mutex> lock(src->Mutex());
  if (src->IsLocked()) return 1;
  DeviceRect r = src->TakeDirty();
  if (!IsEmptyRect(r)) {
    const uint32_t bpp = FormatBytesPerPixel(src->Format());
    for (int32_t y = r.top; y < r.bottom; ++y) {
      // One offset serves both textures because their size and format are equal. With 2-byte
      // pixels, a pitch of 16 and a dirty area from left 2 to right 5, row 3 starts at 3 x 16 + 2
      // x 2 = 52 and copies 6 bytes.
      size_t offset = static_cast<size_t>(y) * src->Pitch() + static_cast<size_t>(r.left) * bpp;
      std::memcpy(dst->Pixels().data() + offset, src->Pixels().data() + offset,
                  static_cast<size_t>(r.right - r.left) * bpp);
    }
  }
  // Recorded even when nothing was dirty, so tests can also see uploads that copied nothing.
  Uploads.push_back(RecordedUpload{src->Id(), dst->Id(), r});
  return 0;
}

int32_t RecordingGraphicsDevice::SetViewport(uint32_t x, uint32_t y, uint32_t width, uint32_t height, float, float) {
  // Counted before the checks, so refused calls are included.
  ++ViewportCalls;
  if (config_.FailViewport) return 1;
  // Summed in 64 bits: in 32 bits, x = 0xFFFFFFFF with width 2 would wrap to 1 and pass.
  if (uint64_t{x} + width > parameters_.BackBufferWidth || uint64_t{y} + height > parameters_.BackBufferHeight)
    return 1;
  return 0;
}

int32_t RecordingGraphicsDevice::Clear(uint32_t colour) {
  if (state_ != DeviceState::Ok) return 1;
  ++Clears;
  LastClearColour = colour;
  const uint32_t bpp = FormatBytesPerPixel(parameters_.BackBufferFormat);
  if (bpp) {
    uint8_t pixel[4];
    ArgbToPixel(parameters_.BackBufferFormat, colour, pixel);
    // Filled by doubling copies: a pixel at a time, the clear was most of a test frame's time.
    const size_t whole = BackBuffer.size() / bpp * bpp;
    if (whole) std::memcpy(BackBuffer.data(), pixel, bpp);
    // Each pass copies the filled front part behind itself, at most `done` bytes, so source and
    // destination never overlap. For 10 bytes of 2-byte pixels the filled length goes 2, 4, 8,
    // then 10, the last pass being cut to the 2 bytes left.
    for (size_t done = bpp; done < whole; done *= 2)
      std::memcpy(&BackBuffer[done], BackBuffer.data(), std::min(done, whole - done));
  }
  return 0;
}

int32_t RecordingGraphicsDevice::BeginScene() {
  if (state_ != DeviceState::Ok || in_scene_) return 1;
  in_scene_ = true;
  return 0;
}

// The device state is not checked, so a scene opened before the device was lost can still be
// closed.
int32_t RecordingGraphicsDevice::EndScene() {
  if (!in_scene_) return 1;
  in_scene_ = false;
  ++Scenes;
  return 0;
}

int32_t RecordingGraphicsDevice::Present() {
  // Tested before the device state, so the one-time failure is used up even when the device is
  // lost.
  if (FailNextPresent) {
    FailNextPresent = 0;
    return 1;
  }
  if (state_ != DeviceState::Ok) return 1;
  ++Presents;
  return 0;
}

DeviceState RecordingGraphicsDevice::TestCooperativeLevel() { return state_; }

// Refused while the state is Lost or a device texture is alive. All checks come before the first
// change, so a refused reset leaves the device as it was.
int32_t RecordingGraphicsDevice::Reset(const PresentParameters& parameters) {
  if (state_ == DeviceState::Lost) return 1;
  if (LiveDeviceTextures() > 0) return 1;
  if (parameters.BackBufferWidth == 0 || parameters.BackBufferHeight == 0) return 1;
  parameters_ = parameters;
  BackBuffer.assign(static_cast<size_t>(parameters_.BackBufferWidth) * parameters_.BackBufferHeight *
                        FormatBytesPerPixel(parameters_.BackBufferFormat),
                    0);
  // Textures made from here on carry the new number.
  ++generation_;
  state_ = DeviceState::Ok;
  in_scene_ = false;
  // Bindings are plain pointers that own nothing, and no device texture is alive here, so a kept
  // one would dangle.
  bound_ = nullptr;
  bound_id_ = 0;
  ++Resets;
  return 0;
}

int32_t RecordingGraphicsDevice::SetTexture(IDeviceTexture* texture) {
  if (texture) {
    auto* t = dynamic_cast<MemoryTexture*>(texture);
    if (!t || t->Owner() != this || t->Pool() != kPoolDefault) return 1;
  }
  bound_ = texture;
  bound_id_ = texture ? texture->Id() : 0;
  return 0;
}

int32_t RecordingGraphicsDevice::DrawIndexedTriangles(const DeviceVertex* vertices, uint32_t vertex_count,
                                                    const uint16_t* indices, uint32_t triangle_count) {
  // Arguments are checked before the scene, so a bad index gives 1 even outside a scene, where a
  // good call gives 2.
  if (!vertices || !indices || vertex_count == 0 || triangle_count == 0) return 1;
  for (uint32_t i = 0; i < triangle_count * 3; ++i)
    if (indices[i] >= vertex_count) return 1;
  if (!in_scene_ || state_ != DeviceState::Ok) return 2;
  RecordedDraw draw;
  // Copied, so the caller may reuse its arrays at once.
  draw.Vertices.assign(vertices, vertices + vertex_count);
  draw.Indices.assign(indices, indices + triangle_count * 3);
  draw.Texture = bound_;
  // Taken from the number saved at binding, without reading through the texture pointer.
  draw.TextureId = bound_id_;
  draw.Blend = blend_;
  Draws.push_back(std::move(draw));
  return 0;
}

int32_t RecordingGraphicsDevice::LockBackBuffer(BackBufferDesc* desc, LockedRect* out) {
  if (state_ != DeviceState::Ok) return 1;
  if (back_locked_) return 2;
  back_locked_ = true;
  if (desc) *desc = BackBufferDesc{parameters_.BackBufferFormat, parameters_.BackBufferWidth, parameters_.BackBufferHeight};
  if (out) {
    out->Pitch = static_cast<int32_t>(parameters_.BackBufferWidth * FormatBytesPerPixel(parameters_.BackBufferFormat));
    // Points into the back buffer itself, not a copy: writes through it show in later reads, and a
    // Reset may move the memory.
    out->Bits = BackBuffer.data();
  }
  return 0;
}

int32_t RecordingGraphicsDevice::UnlockBackBuffer() {
  if (!back_locked_) return 2;
  back_locked_ = false;
  return 0;
}

void RecordingGraphicsDevice::SimulateDeviceState(DeviceState state) { state_ = state; }

// Leaves the last clear colour, the back buffer, the bindings and the device state as they are.
void RecordingGraphicsDevice::ClearRecord() {
  Draws.clear();
  Uploads.clear();
  Clears = Scenes = Presents = Resets = ViewportCalls = Invalidations = 0;
}

// --- the render system ---

int32_t RecordingGraphicsSystem::GetDeviceCaps(int32_t device_type, DeviceCaps* out) {
  bool ok = (device_type == kDeviceHardware && config_.HardwareAvailable) ||
            (device_type == kDeviceReference && config_.ReferenceAvailable);
  if (!ok) return 1;
  if (out) *out = config_.Caps;
  return 0;
}

int32_t RecordingGraphicsSystem::GetAdapterDisplayMode(DisplayMode* out) {
  if (config_.FailDisplayMode) return 1;
  if (out) *out = GetDesktopMode();
  return 0;
}

std::vector<DisplayMode> RecordingGraphicsSystem::EnumAdapterModes(int32_t format) {
  std::vector<DisplayMode> modes;
  if (format != config_.DesktopFormat) return modes;
  modes.push_back(DisplayMode{640, 480, config_.DesktopRefreshRate, format, config_.DesktopBitsPerPixel});
  if (config_.List800x600)
    modes.push_back(DisplayMode{800, 600, config_.DesktopRefreshRate, format, config_.DesktopBitsPerPixel});
  // Added without looking for duplicates: a 640 x 480 desktop is listed twice.
  modes.push_back(GetDesktopMode());
  return modes;
}

int32_t RecordingGraphicsSystem::CheckDeviceType(int32_t device_type, int32_t display_format, int32_t back_buffer_format,
                                               bool) {
  if (FormatBytesPerPixel(display_format) == 0 || FormatBytesPerPixel(back_buffer_format) == 0) return 1;
  if (device_type == kDeviceHardware) return config_.HardwareAcceptsFormat ? 0 : 1;
  if (device_type == kDeviceReference) return config_.ReferenceAcceptsFormat ? 0 : 1;
  return 1;
}

int32_t RecordingGraphicsSystem::CheckDeviceFormat(int32_t device_type, int32_t, uint32_t, int32_t texture_format) {
  if (device_type != kDeviceHardware && device_type != kDeviceReference) return 1;
  if (FormatBytesPerPixel(texture_format) == 0) return 1;
  const auto& refused = config_.RefusedTextureFormats;
  return std::find(refused.begin(), refused.end(), texture_format) != refused.end() ? 1 : 0;
}

int32_t RecordingGraphicsSystem::CreateDevice(int32_t device_type, RenderWindow, uint32_t behaviour,
                                            const PresentParameters& parameters, std::shared_ptr<IGraphicsDevice>* out) {
  // Noted before any check, with the behaviour bits as asked for, so failed attempts show as well.
  CreateAttempts.emplace_back(device_type, behaviour);
  if (!out) return 1;
  out->reset();
  // A null output makes this a plain test of whether the device kind is available.
  if (GetDeviceCaps(device_type, nullptr)) return 1;
  if (device_type == kDeviceHardware && (behaviour & kBehaviourHardwareVertex) && config_.FailHardwareVertexDevice)
    return 1;
  if (device_type == kDeviceHardware && (behaviour & kBehaviourSoftwareVertex) && config_.FailSoftwareVertexDevice)
    return 1;
  if (device_type == kDeviceReference && config_.FailReferenceDevice) return 1;
  if (parameters.BackBufferWidth == 0 || parameters.BackBufferHeight == 0) return 1;
  // The device copies the configuration, so later changes to the system's own do not reach it. The
  // multithreaded bit is removed from the behaviour it reports.
  auto device = std::make_shared<RecordingGraphicsDevice>(config_, parameters, device_type,
                                                        behaviour & ~kBehaviourMultithreaded);
  // Held weakly: the caller alone keeps the device alive, and a failed attempt leaves the earlier
  // device here.
  last_device_ = device;
  *out = device;
  return 0;
}

DisplayMode RecordingGraphicsSystem::GetDesktopMode() {
  return DisplayMode{config_.DesktopWidth, config_.DesktopHeight, config_.DesktopRefreshRate, config_.DesktopFormat,
                     config_.DesktopBitsPerPixel};
}

std::vector<DisplayMode> RecordingGraphicsSystem::EnumDisplaySettings() { return EnumAdapterModes(config_.DesktopFormat); }

}  // namespace velmora
