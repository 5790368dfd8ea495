// The recording test double of the drawing device: textures are byte arrays, every draw call is
// kept with its vertices, texture and blend mode, and the back buffer is a byte array that tests
// may fill. No pixels are rasterised; pixel tests use the SDL device (d3d_sdl.h).
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/d3d_device.h"
#include "platform/d3d_memory_texture.h"

namespace velmora {

struct RecordedDraw {
  std::vector<DeviceVertex> Vertices;
  std::vector<uint16_t> Indices;
  // The bound texture (null: vertex colour only) and its identity, kept even after it is freed.
  const IDeviceTexture* Texture = nullptr;
  uint64_t TextureId = 0;
  DeviceBlendMode Blend = DeviceBlendMode::Alpha;
};

struct RecordedUpload {
  uint64_t SourceId = 0;
  uint64_t DestinationId = 0;
  DeviceRect Rect;  // the dirty region copied (empty when nothing was dirty)
};

class RecordingGraphicsDevice : public IGraphicsDevice {
 public:
  RecordingGraphicsDevice(const GraphicsConfig& config, const PresentParameters& parameters,
                        int32_t device_type, uint32_t behaviour);
  ~RecordingGraphicsDevice() override;

  DeviceCaps GetCaps() const override;
  const PresentParameters& GetPresentParameters() const override { return parameters_; }
  int32_t CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, int32_t format,
                        uint32_t pool, std::shared_ptr<IDeviceTexture>* out) override;
  int32_t UpdateTexture(IDeviceTexture* source, IDeviceTexture* destination) override;
  int32_t SetViewport(uint32_t x, uint32_t y, uint32_t width, uint32_t height, float min_z, float max_z) override;
  int32_t Clear(uint32_t colour) override;
  int32_t BeginScene() override;
  int32_t EndScene() override;
  int32_t Present() override;
  void InvalidateFrame() override { ++Invalidations; }
  // It keeps no frame: every frame's calls are made and recorded.
  int32_t RepeatLastFrame() override { return 1; }
  DeviceState TestCooperativeLevel() override;
  int32_t Reset(const PresentParameters& parameters) override;
  int32_t SetTexture(IDeviceTexture* texture) override;
  IDeviceTexture* GetTexture() const override { return bound_; }
  void SetBlendMode(DeviceBlendMode mode) override { blend_ = mode; }
  DeviceBlendMode GetBlendMode() const override { return blend_; }
  int32_t DrawIndexedTriangles(const DeviceVertex* vertices, uint32_t vertex_count, const uint16_t* indices,
                               uint32_t triangle_count) override;
  int32_t LockBackBuffer(BackBufferDesc* desc, LockedRect* out) override;
  int32_t UnlockBackBuffer() override;
  void SimulateDeviceState(DeviceState state) override;

  // What was recorded.
  std::vector<RecordedDraw> Draws;
  std::vector<RecordedUpload> Uploads;
  uint32_t Clears = 0;
  uint32_t LastClearColour = 0;
  uint32_t Scenes = 0;  // completed BeginScene/EndScene pairs
  uint32_t Presents = 0;
  uint32_t Resets = 0;
  uint32_t ViewportCalls = 0;
  uint32_t Invalidations = 0;  // InvalidateFrame calls
  void ClearRecord();

  int32_t DeviceType() const { return device_type_; }
  uint32_t Behaviour() const { return behaviour_; }
  // Device-memory textures now alive.
  size_t LiveDeviceTextures() const;

  // The back buffer in the present parameters' format (4 or 2 bytes per pixel), rows of
  // width x bytes per pixel. Clear fills it; tests may write it before a capture.
  std::vector<uint8_t> BackBuffer;
  // When set, the next Present fails once (the device itself stays well).
  uint8_t FailNextPresent = 0;

 private:
  GraphicsConfig config_;
  PresentParameters parameters_;
  int32_t device_type_;
  uint32_t behaviour_;
  DeviceState state_ = DeviceState::Ok;
  bool in_scene_ = false;
  bool back_locked_ = false;
  IDeviceTexture* bound_ = nullptr;
  uint64_t bound_id_ = 0;
  DeviceBlendMode blend_ = DeviceBlendMode::Alpha;
  uint64_t generation_ = 1;  // device textures of an older generation are lost
  std::vector<std::weak_ptr<MemoryTexture>> device_textures_;
};

class RecordingGraphicsSystem : public IGraphicsSystem {
 public:
  explicit RecordingGraphicsSystem(GraphicsConfig config = {}) : config_(std::move(config)) {}

  int32_t GetDeviceCaps(int32_t device_type, DeviceCaps* out) override;
  int32_t GetAdapterDisplayMode(DisplayMode* out) override;
  std::vector<DisplayMode> EnumAdapterModes(int32_t format) override;
  int32_t CheckDeviceType(int32_t device_type, int32_t display_format, int32_t back_buffer_format,
                          bool windowed) override;
  int32_t CheckDeviceFormat(int32_t device_type, int32_t adapter_format, uint32_t usage,
                            int32_t texture_format) override;
  int32_t CreateDevice(int32_t device_type, RenderWindow window, uint32_t behaviour,
                       const PresentParameters& parameters, std::shared_ptr<IGraphicsDevice>* out) override;
  DisplayMode GetDesktopMode() override;
  std::vector<DisplayMode> EnumDisplaySettings() override;

  GraphicsConfig& Config() { return config_; }
  // The last device made (null before the first).
  std::shared_ptr<RecordingGraphicsDevice> LastDevice() const { return last_device_.lock(); }
  // Every CreateDevice call as (device kind, behaviour asked for).
  std::vector<std::pair<int32_t, uint32_t>> CreateAttempts;

 private:
  GraphicsConfig config_;
  std::weak_ptr<RecordingGraphicsDevice> last_device_;
};

}  // namespace velmora
