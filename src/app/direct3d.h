// The one drawing device of the program and the listeners that hear when it is reset.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "base/singleton.h"
#include "platform/d3d_device.h"

namespace velmora {

// Device notifications: 0 the device is about to be reset (release what lives in device memory),
// 1 it has been reset (recreate it), 2 the back buffer is cleared and drawable (refill contents).
constexpr int32_t kNotifyBeforeReset = 0;
constexpr int32_t kNotifyAfterReset = 1;
constexpr int32_t kNotifyRefill = 2;

class ID3DNotify {
 public:
  virtual ~ID3DNotify() = default;
  virtual void OnDeviceNotify(int32_t code) = 0;
};

// The desktop mode as recorded at start-up.
struct DesktopModeRecord {
  uint32_t BitsPerPixel = 0;
  uint32_t Width = 0;
  uint32_t Height = 0;
  uint32_t DisplayFrequency = 0;
  uint32_t Fields = 0;  // which of the above are set: kModeBitsPerPixel | ...
};
constexpr uint32_t kModeBitsPerPixel = 0x40000;
constexpr uint32_t kModeWidth = 0x80000;
constexpr uint32_t kModeHeight = 0x100000;
constexpr uint32_t kModeFrequency = 0x400000;

class CDirect3D : public singleton<CDirect3D> {
 public:
  ~CDirect3D() override;

  // Chooses the render system the next Initialize uses (tests pass a recording system); without
  // one Initialize makes the SDL render system. Kept across Release.
  void UseGraphicsSystem(std::shared_ptr<IGraphicsSystem> system);
  // The same through a maker, which may fail by returning null (Initialize then gives 1).
  void UseGraphicsSystemFactory(std::function<std::shared_ptr<IGraphicsSystem>()> factory);

  // 0 ready; 1 the render system could not be made; 2 no caps for either device kind; 3 setting
  // up the present parameters failed; 4 no device could be made; 6 setting the viewport failed.
  int32_t Initialize(RenderWindow window);
  // Releases the device and the render system and clears every field but the listeners.
  void Release();
  // 0 the device is drawable; 1 not (still lost, or no device).
  int32_t RestoreDevice();
  int32_t GetDesktopMode();
  // 0 with an 800 x 600 full-screen mode at the desktop's depth; 1 none.
  int32_t FindDisplayMode(DesktopModeRecord* out);
  // 0; 1 reading the adapter's mode failed; 2 no mode of that size in the current format;
  // 3 (before the first device only) neither device kind accepts the format.
  int32_t SetupPresentParameters(RenderWindow window, uint32_t width, uint32_t height, bool windowed);
  bool IsTextureFormatSupported(int32_t format);

  void AddNotify(ID3DNotify* listener);
  void RemoveNotify(ID3DNotify* listener);
  // 1 with no listener; else 0 after calling every listener in registration order.
  int32_t NotifyAll(int32_t code);

  // Null until initialised.
  std::shared_ptr<IGraphicsDevice> GetDevice() const { return device_; }
  IGraphicsDevice* Device() const { return device_.get(); }
  const PresentParameters& GetPresentParameters() const { return present_; }
  const DeviceCaps& GetCaps() const { return caps_; }
  int32_t GetDeviceType() const { return device_type_; }
  uint32_t GetBehaviour() const { return behaviour_; }
  RenderWindow GetWindow() const { return window_; }
  bool IsInitialized() const { return initialized_ != 0; }
  const DesktopModeRecord& DesktopMode() const { return desktop_; }
  size_t ListenerCount() const { return listeners_.size(); }

 private:
  friend class singleton<CDirect3D>;
  CDirect3D() = default;

  std::function<std::shared_ptr<IGraphicsSystem>()> factory_;
  std::shared_ptr<IGraphicsSystem> system_;
  std::shared_ptr<IGraphicsDevice> device_;
  PresentParameters present_;
  DeviceCaps caps_;
  int32_t device_type_ = kDeviceNone;
  uint32_t behaviour_ = 0;
  RenderWindow window_;
  uint32_t width_ = 0;
  uint32_t height_ = 0;
  uint8_t initialized_ = 0;
  DesktopModeRecord desktop_;
  std::vector<ID3DNotify*> listeners_;
};

}  // namespace velmora
